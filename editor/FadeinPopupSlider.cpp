#include "FadeinPopupSlider.h"

namespace
{
    constexpr int fadeMilliseconds = 200;
    constexpr int distanceFromKnob = 15;
    constexpr int arrowLength = 10;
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
    auto* topLevel = getTopLevelComponent();

    if (topLevel == this)
        return;

    topLevel->addChildComponent (numberPopup);
    numberPopup.setPosition (this, distanceFromKnob, arrowLength);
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
    width = 69;
    height = 25;
}

void FadeinPopupSlider::NumberPopup::paintContent (juce::Graphics& g, int width, int height)
{
    const auto text = slider.getTextFromValue (slider.getValue());
    g.setColour (juce::Colours::orangered);
    g.drawFittedText (text, 0, 0, width, height, juce::Justification::centred, 1, 0.0f);
}

void FadeinPopupSlider::NumberPopup::sliderValueChanged (juce::Slider*)
{
    repaint();
}
