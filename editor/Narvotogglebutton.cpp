/*
 * Paints one half of a two-frame strip chosen by toggle state; unlike the machine button, on takes
 * the upper half.
 */
#include "Narvotogglebutton.h"

Narvotogglebutton::Narvotogglebutton (const juce::String& name)
    : juce::ToggleButton (name)
{
}

Narvotogglebutton::~Narvotogglebutton() = default;

void Narvotogglebutton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto half = image.getHeight() / 2;
    g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, getToggleState() ? 0 : half, image.getWidth(), half, false);
}
