#include "FadeinPopupSlider.h"

namespace
{
    constexpr int fadeMilliseconds = 200;

    // The bubble's measures in the window's design units: it scales with the window like
    // every other part of it, and at the window's default size (half the design) it
    // measures what it did unscaled: a 69 x 25 text area in a 15-pixel font, 15 pixels
    // from the knob, with a 10-pixel arrow.
    constexpr int distanceFromKnob = 30;
    constexpr int arrowLength = 20;
    constexpr int contentWidth = 138;
    constexpr int contentHeight = 50;
    constexpr float textHeight = 30.0f;
} // namespace

FadeinPopupSlider::FadeinPopupSlider (juce::Slider::SliderStyle style, juce::Slider::TextEntryBoxPosition textBoxPosition)
    : juce::Slider (style, textBoxPosition)
    , numberPopup (*this)
{
    numberPopup.setColour (juce::BubbleComponent::backgroundColourId, juce::Colours::black);
    numberPopup.setColour (juce::BubbleComponent::outlineColourId, juce::Colours::black);
    numberPopup.setAllowedPlacement (juce::BubbleComponent::left);
    addListener (&numberPopup);
}

FadeinPopupSlider::~FadeinPopupSlider() = default;

void FadeinPopupSlider::mouseEnter (const juce::MouseEvent&)
{
    auto* window = getParentComponent();

    if (window == nullptr)
        return;

    // The bubble joins the knob's parent, above everything in it, with the knob's own
    // transform (the window's scale): it is placed beside the knob's bounds in the same
    // design units and scales as the knob does.
    window->addChildComponent (numberPopup);
    numberPopup.setTransform (getTransform());
    numberPopup.setPosition (getBounds(), distanceFromKnob, arrowLength);
    numberPopup.animator.fadeIn (&numberPopup, fadeMilliseconds);
}

void FadeinPopupSlider::mouseExit (const juce::MouseEvent&)
{
    numberPopup.animator.fadeOut (&numberPopup, fadeMilliseconds);

    if (auto* parent = numberPopup.getParentComponent())
        parent->removeChildComponent (&numberPopup);
}

//==============================================================================
FadeinPopupSlider::NumberPopup::NumberPopup (juce::Slider& owner)
    : slider (owner)
{
}

FadeinPopupSlider::NumberPopup::~NumberPopup()
{
    slider.removeListener (this);
}

void FadeinPopupSlider::NumberPopup::getContentSize (int& width, int& height)
{
    width = contentWidth;
    height = contentHeight;
}

void FadeinPopupSlider::NumberPopup::paintContent (juce::Graphics& g, int width, int height)
{
    const auto text = slider.getTextFromValue (slider.getValue());
    g.setColour (juce::Colours::orangered);
    g.setFont (textHeight);
    g.drawFittedText (text, 0, 0, width, height, juce::Justification::centred, 1, 0.0f);
}

void FadeinPopupSlider::NumberPopup::sliderValueChanged (juce::Slider*)
{
    repaint();
}
