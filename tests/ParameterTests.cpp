/*
 * Checks the processor's 23 parameters against a fixed table, then the text each parameter shows
 * for a value and the value it reads back from typed text. Each test builds its own
 * TessaformAudioProcessor, so no state carries over between tests. Values are compared through
 * each parameter's normalisable range, so a change to a start, end, interval or skew shows up as a
 * failure. Only the sample-ratio cases depend on the host rate: they prepare the processor or set
 * its rate, and otherwise fall back to the 48000 Hz shown before the first prepare.
 */
#include "ProcessorTestHelpers.h"

#include "ParameterIDs.h"

using namespace crundel::test;
namespace ID = ParameterIDs;

TEST (Parameters, LayoutMatchesTheTable)
{
    // One row per parameter; start, end, interval and skew are checked only for the float knobs.
    struct Expected
    {
        const char* id;
        const char* name;
        bool isSwitch;
        float start, end, interval, skew, defaultValue;
        const char* defaultText;
    };

    // Rows are matched to parameters by index, so they must keep the order of getParameters().
    // Switches carry a 0 to 1 range with interval 1 only to fill the row.
    const Expected table[] = {
        { ID::sampleRatioKnob, "Sample Ratio Knob", false, 0.0f, 1.0f, 0.00001f, 1.0f, 1.0f, "48000" },
        { ID::bitrateKnob, "Bit Rate Knob", false, 4.0f, 24.0f, 1.0f, 1.0f, 24.0f, "24" },
        { ID::shiftKnob, "Shift Knob", false, -24.0f, 24.0f, 0.001f, 1.0f, 0.0f, "0.000" },
        { ID::driveKnob, "Drive Knob", false, 0.0f, 2.1f, 0.01f, 1.0f, 0.0f, "0.00" },
        { ID::widthKnob, "Width Knob", false, -1.0f, 1.0f, 0.01f, 1.0f, 0.0f, "0.00" },
        { ID::lpfKnob, "Low Pass Knob", false, 20.0f, 20000.0f, 0.1f, 0.22f, 20000.0f, "20000.0" },
        { ID::lpfresKnob, "Low Pass Res Knob", false, 0.0f, 1.0f, 0.01f, 1.0f, 0.082f, "0.08" },
        { ID::hpfKnob, "High Pass Knob", false, 20.0f, 10000.0f, 0.1f, 0.22f, 20.0f, "20.0" },
        { ID::hpfresKnob, "High Pass Res Knob", false, 0.0f, 1.0f, 0.01f, 1.0f, 0.082f, "0.08" },
        { ID::mixGainKnob, "Mix Knob", false, 0.0f, 100.0f, 0.01f, 1.0f, 100.0f, "100.00" },
        { ID::inputGainKnob, "Input Gain Knob", false, -48.0f, 10.0f, 0.01f, 1.0f, 0.0f, "0.00" },
        { ID::outputGainKnob, "Output Gain Knob", false, -48.0f, 10.0f, 0.01f, 1.0f, 0.0f, "0.00" },
        { ID::lpfPower, "Lpf Power", true, 0, 1, 1, 1, 0.0f, "Off" },
        { ID::hpfPower, "Hpf Power", true, 0, 1, 1, 1, 0.0f, "Off" },
        { ID::powerPower, "Main Power", true, 0, 1, 1, 1, 1.0f, "On" },
        { ID::MpowerPower, "Machine Power", true, 0, 1, 1, 1, 1.0f, "On" },
        { ID::diskPower, "Disk Power", true, 0, 1, 1, 1, 1.0f, "On" },
        { ID::typeAbutton, "Type A", true, 0, 1, 1, 1, 1.0f, "On" },
        { ID::typeBbutton, "Type B", true, 0, 1, 1, 1, 0.0f, "Off" },
        { ID::typeCbutton, "Type C", true, 0, 1, 1, 1, 0.0f, "Off" },
        { ID::typeDbutton, "Type D", true, 0, 1, 1, 1, 0.0f, "Off" },
        { ID::typeEbutton, "Type E", true, 0, 1, 1, 1, 0.0f, "Off" },
        { ID::typeFbutton, "Type F", true, 0, 1, 1, 1, 0.0f, "Off" },
    };

    TessaformAudioProcessor p;
    const auto& parameters = p.getParameters();
    // Asserting the count first keeps the loop below from indexing past either the table or the
    // parameter list.
    ASSERT_EQ (parameters.size(), 23);

    for (int index = 0; index < 23; ++index)
    {
        const auto& e = table[index];
        SCOPED_TRACE (e.id);

        auto* withID = dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
        ASSERT_NE (withID, nullptr);
        EXPECT_EQ (withID->getParameterID(), e.id);
        EXPECT_EQ (withID->getVersionHint(), 0);
        EXPECT_EQ (withID->getName (100), e.name);
        EXPECT_EQ (withID->getLabel(), e.id);
        EXPECT_EQ (withID->getCategory(), juce::AudioProcessorParameter::genericParameter);
        // The framework snaps defaults to the interval, so the resonances' 0.082 acts as 0.08.
        const auto& range = withID->getNormalisableRange();
        // With interval 0.01, a resonance default of 0.082 snaps to 0.08, and that snapped value
        // is what both the stored default and the live value must match.
        const auto snappedDefault = range.snapToLegalValue (e.defaultValue);
        EXPECT_NEAR (range.convertFrom0to1 (withID->getDefaultValue()), snappedDefault, 1.0e-5f);
        EXPECT_NEAR (getParameter (p, e.id), snappedDefault, 1.0e-5f);
        // The default's text carries the interval's decimals: interval 0.1 gives "20000.0" and
        // interval 1 gives "24".
        EXPECT_EQ (withID->getText (withID->getDefaultValue(), 100), e.defaultText);

        if (e.isSwitch)
        {
            // A switch only has to be a bool parameter; its range fields in the table are not
            // compared.
            EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (withID), nullptr);
        }
        else
        {
            auto* f = dynamic_cast<juce::AudioParameterFloat*> (withID);
            ASSERT_NE (f, nullptr);
            EXPECT_EQ (f->range.start, e.start);
            EXPECT_EQ (f->range.end, e.end);
            EXPECT_EQ (f->range.interval, e.interval);
            EXPECT_EQ (f->range.skew, e.skew);
            EXPECT_FALSE (f->range.symmetricSkew);
        }
    }
}

TEST (Parameters, SkewedCutoffs)
{
    TessaformAudioProcessor p;
    const auto lpf = p.getValueTreeState().getParameterRange (ID::lpfKnob);
    const auto hpf = p.getValueTreeState().getParameterRange (ID::hpfKnob);

    // With skew 0.22, lpf at 0.5 is 20 + 19980 * 0.5^(1 / 0.22), which is 20 + 19980 * 0.0428,
    // about 875.6. The hpf maps to 20 + 9980 * 0.0428, about 447.4.
    EXPECT_NEAR (lpf.convertFrom0to1 (0.5f), 875.6f, 0.1f);
    EXPECT_NEAR (hpf.convertFrom0to1 (0.5f), 447.4f, 0.1f);
    EXPECT_NEAR (lpf.convertFrom0to1 (0.25f), 56.6f, 0.1f);
    EXPECT_NEAR (hpf.convertFrom0to1 (0.25f), 38.3f, 0.1f);
}

TEST (Parameters, ValueTextsUseTheIntervalsDecimals)
{
    TessaformAudioProcessor p;

    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };

    const Case cases[] = {
        { ID::bitrateKnob, 12.0f, "12" },
        { ID::shiftKnob, -3.217f, "-3.217" },
        { ID::lpfKnob, 875.6f, "875.6" },
        { ID::inputGainKnob, -12.5f, "-12.50" },
        { ID::hpfPower, 1.0f, "On" },
    };

    for (const auto& c : cases)
    {
        auto* parameter = p.getValueTreeState().getParameter (c.id);
        // The text is checked one way and then read back, so a shown value must parse to within
        // 0.001 of the value it came from.
        EXPECT_EQ (parameter->getText (parameter->convertTo0to1 (c.value), 100), c.text) << c.id;
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValueForText (c.text)), c.value, 1.0e-3f) << c.id;
    }
}

TEST (Parameters, SampleRatioTextFollowsTheHostRate)
{
    struct Case
    {
        double rate; // 0: before the first prepare
        float value;
        const char* text;
    };

    // The text is 2000 + value * (rate - 2000). At 44100 Hz, 0.5 gives 2000 + 21050 = 23050. With
    // rate 0 the 48000 fallback gives 25000.
    const Case cases[] = {
        { 44100.0, 0.0f, "2000" },
        { 44100.0, 1.0f, "44100" },
        { 44100.0, 0.5f, "23050" },
        { 48000.0, 0.00001f, "2000" },
        { 48000.0, 1.0f, "48000" },
        { 96000.0, 1.0f, "96000" },
        { 96000.0, 0.5f, "49000" },
        { 0.0, 1.0f, "48000" },
        { 0.0, 0.0f, "2000" },
        { 0.0, 0.5f, "25000" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " " + c.text);
        // A fresh processor per case keeps an earlier case's prepared rate from carrying over.
        TessaformAudioProcessor p;

        if (c.rate > 0.0)
            prepare (p, c.rate, 512);

        auto* parameter = p.getValueTreeState().getParameter (ID::sampleRatioKnob);
        // getText takes a normalised value; this range is already 0 to 1, so the case value is
        // passed unchanged.
        EXPECT_EQ (parameter->getText (c.value, 100), c.text);

        // Typed text gives back the value that shows it.
        EXPECT_NEAR (parameter->getValueForText (c.text), c.value, 1.0e-4f);
    }
}

TEST (Parameters, SampleRatioTextEdgeCases)
{
    TessaformAudioProcessor p;
    auto* parameter = p.getValueTreeState().getParameter (ID::sampleRatioKnob);

    // Before the first prepare the shown rate (48000 Hz) is used both ways.
    EXPECT_EQ (parameter->getValueForText ("1000"), 0.0f);
    // Text that is not a number reads as the lowest end, and a rate above the host rate reads as
    // the top end.
    EXPECT_EQ (parameter->getValueForText ("fast"), 0.0f);
    EXPECT_EQ (parameter->getValueForText ("1e30"), 1.0f);

    // A rate beyond what a float holds, or infinity, stands for the end it points past.
    EXPECT_EQ (p.sampleRatioValueFromString ("1e999"), 1.0f);
    // These call the processor's converter directly, past the parameter wrapper.
    EXPECT_EQ (p.sampleRatioValueFromString ("-inf"), 0.0f);

    // A host rate equal to the lowest reduction rate has no span to divide by.
    p.setRateAndBufferSizeDetails (2000.0, 512);
    // Setting the rate directly, without prepare, is enough to change what the converter divides
    // by.
    EXPECT_EQ (p.sampleRatioValueFromString ("5000"), 0.0f);
    EXPECT_EQ (parameter->getValueForText ("5000"), 0.0f);
}

TEST (Parameters, TextThatReadsAsNotANumberGivesAFiniteValue)
{
    TessaformAudioProcessor p;

    for (auto* parameter : p.getParameters())
        for (const auto* text : { "nan", "-nan", "NaN Hz", "inf", "-inf" })
        {
            const auto value = parameter->getValueForText (text);
            // NaN fails both comparisons, so a not-a-number result counts as a failure here.
            EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << parameter->getName (100) << ": " << text;
        }
}
