#include "NarvoCircuitSimpleButton.h"

NarvoCircuitSimpleButton::NarvoCircuitSimpleButton (const juce::String& name)
    : juce::Button (name)
{
}

NarvoCircuitSimpleButton::~NarvoCircuitSimpleButton() = default;

void NarvoCircuitSimpleButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    const auto w = image.getWidth();
    const auto h = image.getHeight();

    // Held down, the source lies wholly below the image, so the icon vanishes until release.
    g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, shouldDrawButtonAsDown ? h : 0, w, h, false);
}
