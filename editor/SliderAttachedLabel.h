#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The numeric read-out above a fader: shows the fader's own text for its value in the
    digit font, and takes a typed value after a double-click (Return or focus loss
    commits, Escape discards). Typed text that holds no number leaves the value as it
    was; a decimal comma reads as a point; where the fader's text shows Hz, "Hz" and
    "kHz" read with their meaning.
*/
class SliderAttachedLabel : public juce::Component,
                            private juce::Slider::Listener
{
public:
    /** Follows the slider, which must outlive the label. The text stays empty until the slider's value first changes or showSliderValue is called. */
    explicit SliderAttachedLabel (juce::Slider& sliderToFollow);
    ~SliderAttachedLabel() override;

    /** Draws nothing: the child label draws the text. */
    void paint (juce::Graphics& g) override;

    /** Lets the child label fill the component. */
    void resized() override;

    /** Shows the slider's own text for its current value now, changed or not. */
    void showSliderValue();

private:
    void sliderValueChanged (juce::Slider*) override;
    void onLabelTextChange();

    juce::Slider& slider;
    juce::Label label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderAttachedLabel)
};
