#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A push button drawn as one icon. While it is held down the icon is not drawn, which
    is the only feedback the press gives; hovering changes nothing.
*/
class NarvoCircuitSimpleButton : public juce::Button
{
public:
    /** Creates the button with its component name; assign `image` before it is shown. */
    explicit NarvoCircuitSimpleButton (const juce::String& name);
    ~NarvoCircuitSimpleButton() override;

    /** Draws the whole icon, or nothing while the button is held down. */
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Image image;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NarvoCircuitSimpleButton)
};
