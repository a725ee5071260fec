/*
 * Builds the layout the host sees: the sample-ratio float with its own text conversion, eleven
 * floats from a spec table, then eleven switches. They are added in that order, which sets their
 * order in the host. Every parameter is built through the two helpers, with ID version 0 and its
 * ID as its label. The sample-ratio conversions map the normalised 0–1 value onto whole Hz, from
 * minimumRate up to the effective sample rate, and map typed text back the same way.
 */
#include "TessaformAudioProcessor.h"

#include "ParameterIDs.h"

#include <cmath>

namespace
{
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

    // start, end, interval and skew feed a NormalisableRange. A skew below 1 gives the low end
    // more travel: at skew 0.22 over 20–20000, half the travel sits near 875 Hz.
    struct FloatSpec
    {
        const char* id;
        const char* name;
        float start, end, interval, skew, defaultValue;
    };

    struct SwitchSpec
    {
        const char* id;
        const char* name;
        bool defaultValue;
    };

    // Reads typed text as the number at its start, as the framework does, except that text
    // it would read as not-a-number ("nan") counts as no number at all.
    float numberFromText (const juce::String& text)
    {
        const auto value = text.getFloatValue();
        return std::isnan (value) ? 0.0f : value;
    }

    // Every parameter's label, the unit text a host shows beside its value, is its own ID.
    std::unique_ptr<juce::AudioParameterFloat> makeFloat (const FloatSpec& p,
                                                          std::function<juce::String (float, int)> stringFromValue = nullptr,
                                                          std::function<float (const juce::String&)> valueFromString = numberFromText)
    {
        // A null stringFromValue leaves value text to the framework's default.
        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { p.id, 0 },
                                                            p.name,
                                                            juce::NormalisableRange<float> (p.start, p.end, p.interval, p.skew),
                                                            p.defaultValue,
                                                            p.id,
                                                            juce::AudioProcessorParameter::genericParameter,
                                                            std::move (stringFromValue),
                                                            std::move (valueFromString));
    }

    std::unique_ptr<juce::AudioParameterBool> makeSwitch (const SwitchSpec& p)
    {
        return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { p.id, 0 }, p.name, p.defaultValue, p.id);
    }
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout TessaformAudioProcessor::generateLayout()
{
    namespace ID = ParameterIDs;

    Layout layout;

    // The lambdas capture this, so the text depends on the effective sample rate at the moment the
    // host asks, not when the layout was built.
    layout.add (makeFloat ({ ID::sampleRatioKnob, "Sample Ratio Knob", 0.0f, 1.0f, 0.00001f, 1.0f, 1.0f },
                           [this] (float value, int maximumStringLength) { return sampleRatioStringFromValue (value, maximumStringLength); },
                           [this] (const juce::String& text) { return sampleRatioValueFromString (text); }));

    // An interval of 1, as for the bit rate, limits a parameter to whole steps: 4, 5, … 24.
    const FloatSpec continuous[] = {
        { ID::bitrateKnob, "Bit Rate Knob", 4.0f, 24.0f, 1.0f, 1.0f, 24.0f },
        { ID::shiftKnob, "Shift Knob", -24.0f, 24.0f, 0.001f, 1.0f, 0.0f },
        { ID::driveKnob, "Drive Knob", 0.0f, 2.1f, 0.01f, 1.0f, 0.0f },
        { ID::widthKnob, "Width Knob", -1.0f, 1.0f, 0.01f, 1.0f, 0.0f },
        { ID::lpfKnob, "Low Pass Knob", 20.0f, 20000.0f, 0.1f, 0.22f, 20000.0f },
        { ID::lpfresKnob, "Low Pass Res Knob", 0.0f, 1.0f, 0.01f, 1.0f, 0.082f },
        { ID::hpfKnob, "High Pass Knob", 20.0f, 10000.0f, 0.1f, 0.22f, 20.0f },
        { ID::hpfresKnob, "High Pass Res Knob", 0.0f, 1.0f, 0.01f, 1.0f, 0.082f },
        { ID::mixGainKnob, "Mix Knob", 0.0f, 100.0f, 0.01f, 1.0f, 100.0f },
        { ID::inputGainKnob, "Input Gain Knob", -48.0f, 10.0f, 0.01f, 1.0f, 0.0f },
        { ID::outputGainKnob, "Output Gain Knob", -48.0f, 10.0f, 0.01f, 1.0f, 0.0f },
    };

    for (const auto& p : continuous)
        layout.add (makeFloat (p));

    // Only Type A among the type buttons starts on. The filter switches start off, and the three
    // power switches start on.
    const SwitchSpec switches[] = {
        { ID::lpfPower, "Lpf Power", false },
        { ID::hpfPower, "Hpf Power", false },
        { ID::powerPower, "Main Power", true },
        { ID::MpowerPower, "Machine Power", true },
        { ID::diskPower, "Disk Power", true },
        { ID::typeAbutton, "Type A", true },
        { ID::typeBbutton, "Type B", false },
        { ID::typeCbutton, "Type C", false },
        { ID::typeDbutton, "Type D", false },
        { ID::typeEbutton, "Type E", false },
        { ID::typeFbutton, "Type F", false },
    };

    for (const auto& p : switches)
        layout.add (makeSwitch (p));

    return layout;
}

//==============================================================================
juce::String TessaformAudioProcessor::sampleRatioStringFromValue (float value, int) const
{
    const auto rate = getEffectiveSampleRate();
    // With an effective rate of 48000 and a minimum of 1000, the value 0.5 gives 1000 + 0.5 ×
    // 47000 = 24500.
    const auto hz = static_cast<double> (value) * (rate - static_cast<double> (minimumRate)) + static_cast<double> (minimumRate);
    // Rounded to whole Hz, so that typing a shown text back in maps to the rate that text names.
    return juce::String (static_cast<double> (juce::roundToInt (hz)));
}

float TessaformAudioProcessor::sampleRatioValueFromString (const juce::String& text) const
{
    // The same rate as the text shown for a value, so that typing a shown text gives back its value.
    const auto numerator = text.getFloatValue() - minimumRate;
    // Zero when the effective rate equals the minimum. Every text then maps to 0 instead of
    // dividing by zero.
    const auto denominator = getEffectiveSampleRate() - static_cast<double> (minimumRate);

    if (denominator == 0.0)
        return 0.0f;

    // Text naming a rate below the minimum or above the effective rate gives a value outside 0–1,
    // returned as it is.
    const auto value = static_cast<float> (static_cast<double> (numerator) / denominator);

    // A rate beyond what a float holds (or typed as infinity) stands for the end of the
    // range it points past, as the parameter would clamp it.
    if (std::isinf (value))
        return value > 0.0f ? 1.0f : 0.0f;

    // NaN, for example from typed "nan", becomes 0.
    return std::isnan (value) ? 0.0f : value;
}
