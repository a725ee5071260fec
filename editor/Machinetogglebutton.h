#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A machine selector drawn from a two-frame strip whose lower half shows it lit (on)
    and whose upper half shows it unlit. The frame follows the toggle state only.
*/
class Machinetogglebutton : public juce::ToggleButton
{
public:
    /** Creates the button with its component name; assign `image` before it is shown. */
    explicit Machinetogglebutton (const juce::String& name);
    ~Machinetogglebutton() override;

    /** Draws the frame of the current toggle state stretched over the whole button. */
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Image image;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Machinetogglebutton)
};
