/*
 * Paints one half of a two-frame strip, chosen by the toggle state alone.
 */
#include "Machinetogglebutton.h"

Machinetogglebutton::Machinetogglebutton (const juce::String& name)
    : juce::ToggleButton (name)
{
}

Machinetogglebutton::~Machinetogglebutton() = default;

void Machinetogglebutton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto half = image.getHeight() / 2;
    // On draws the lower half; with an odd image height the last row is never drawn.
    g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, getToggleState() ? half : 0, image.getWidth(), half, false);
}
