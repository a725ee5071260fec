#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A switch drawn from a two-frame strip: the upper half shows it on (lit), the lower
    half off. The frame follows the toggle state only, never the mouse.
*/
class Narvotogglebutton : public juce::ToggleButton
{
public:
    /** Creates the switch with its component name; assign `image` before it is shown. */
    explicit Narvotogglebutton (const juce::String& name);
    ~Narvotogglebutton() override;

    /** Draws the frame of the current toggle state stretched over the whole button. */
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Image image;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Narvotogglebutton)
};
