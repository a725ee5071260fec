#include "SliderAttachedLabel.h"

#include <BinaryData.h>

#include <optional>

namespace
{
    /** True when the text starts with a number as the framework reads one: an optional
        sign, then a digit, or a point and a digit. */
    bool startsWithNumber (const juce::String& text)
    {
        auto t = text.getCharPointer();

        if (*t == '+' || *t == '-')
            ++t;

        if (*t == '.')
            ++t;

        return juce::CharacterFunctions::isDigit (*t);
    }

    /** Typed text made ready for the slider's own reading: a decimal comma becomes a
        point, and on a label whose slider shows its value in Hz, "Hz" and "kHz" are read
        with their meaning. Nothing when the text holds no number. */
    std::optional<juce::String> readTypedText (const juce::String& typed, const juce::Slider& slider)
    {
        auto text = typed.trim().replaceCharacter (',', '.');
        auto factor = 1.0;

        if (slider.getTextValueSuffix().trim().equalsIgnoreCase ("Hz"))
        {
            if (text.endsWithIgnoreCase ("kHz"))
            {
                text = text.dropLastCharacters (3).trimEnd();
                factor = 1000.0;
            }
            else if (text.endsWithIgnoreCase ("Hz"))
            {
                text = text.dropLastCharacters (2).trimEnd();
            }
        }

        if (! startsWithNumber (text))
            return std::nullopt;

        if (factor != 1.0)
            text = juce::String (text.getDoubleValue() * factor, 3);

        return text;
    }
} // namespace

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
    // Text that holds no number leaves the value as it was; a number goes through the
    // slider's own reading, which limits it to the range.
    if (const auto text = readTypedText (label.getText (true), slider))
        slider.setValue (slider.getValueFromText (*text), juce::sendNotificationSync);

    // Either way, and when the value did not change, the label ends up with the slider's own text.
    showSliderValue();
}
