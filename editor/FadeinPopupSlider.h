#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A knob that shows its value in a small bubble on its left while the mouse pointer is
    over it; the bubble fades in and out over 200 ms. The bubble is sized in the window's
    design units and takes the knob's transform, so it scales with the window.
*/
class FadeinPopupSlider : public juce::Slider
{
public:
    /** Creates the knob with its style and text box position, and its (hidden) bubble. */
    FadeinPopupSlider (juce::Slider::SliderStyle style, juce::Slider::TextEntryBoxPosition textBoxPosition);
    ~FadeinPopupSlider() override;

    /** Puts the bubble into the knob's parent at the knob's left and fades it in. */
    void mouseEnter (const juce::MouseEvent& event) override;

    /** Fades the bubble out and takes it out of the knob's parent. */
    void mouseExit (const juce::MouseEvent& event) override;

    /** The value bubble: the slider's own text in orange-red on a black bubble. */
    class NumberPopup : public juce::BubbleComponent,
                        private juce::Slider::Listener
    {
    public:
        /** Shows the value of the given slider, which must outlive the bubble. */
        explicit NumberPopup (juce::Slider& owner);
        ~NumberPopup() override;

        /** The text area: 138 x 50 design units. */
        void getContentSize (int& width, int& height) override;

        /** Draws the slider's text for its current value, 30 units high, centred on one line. */
        void paintContent (juce::Graphics& g, int width, int height) override;

    private:
        friend class FadeinPopupSlider;

        void sliderValueChanged (juce::Slider*) override;

        juce::ComponentAnimator animator;
        juce::Slider& slider;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NumberPopup)
    };

    /** Returns the bubble, for the window and for tests. */
    NumberPopup& getNumberPopup() noexcept { return numberPopup; }

private:
    NumberPopup numberPopup;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FadeinPopupSlider)
};
