#include "SliderAttachedLabel.h"

#include <BinaryData.h>

SliderAttachedLabel::SliderAttachedLabel (juce::Slider& sliderToFollow)
    : slider (sliderToFollow)
    , label ({}, {})
{
    slider.addListener (this);
    addAndMakeVisible (label);

    const auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::_01_Digit_ttf, static_cast<size_t> (BinaryData::_01_Digit_ttfSize));
    label.setFont (juce::Font (typeface).withHeight (28.0f));
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, juce::Colours::orangered);
    label.setEditable (false, true, false);
    label.onTextChange = [this] { onLabelTextChange(); };
}

SliderAttachedLabel::~SliderAttachedLabel()
{
    slider.removeListener (this);
}

void SliderAttachedLabel::paint (juce::Graphics&)
{
}

void SliderAttachedLabel::resized()
{
    label.setBounds (getLocalBounds());
}

void SliderAttachedLabel::showSliderValue()
{
    label.setText (slider.getTextFromValue (slider.getValue()), juce::dontSendNotification);
}

void SliderAttachedLabel::sliderValueChanged (juce::Slider*)
{
    showSliderValue();
}

void SliderAttachedLabel::onLabelTextChange()
{
    const auto value = slider.getValueFromText (label.getText (true));
    slider.setValue (value, juce::sendNotificationSync);

    // Text that did not parse, or gave the same value, still ends up as the slider's own text.
    showSliderValue();
}
