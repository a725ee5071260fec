/*
 * Drives the processor the way a host does and checks the results. The tests cover its fixed
 * answers, the buses it declares and the layouts it accepts, and what processBlock does before
 * prepare and after release. They also cover the gain fade-in that only the first prepare starts,
 * the level followers kept across prepares, and a crossover corner that scales with the host rate.
 * Each test builds its own processor and uses the helpers' prepare, which sets rate and block size
 * before prepareToPlay. The fade-in and crossover tests turn the power parameter to 0 first.
 */
#include "ProcessorTestHelpers.h"

#include "ParameterIDs.h"

using namespace crundel::test;
namespace ID = ParameterIDs;

TEST (Processor, FixedAnswers)
{
    TessaformAudioProcessor p;

    EXPECT_EQ (p.getName(), "Crundel3");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_EQ (p.getNumPrograms(), 1);

    // Indices outside the single program, negative or far past it, are all answered as program 0
    // with an empty name, and renaming any of them has no effect.
    for (int index : { -1, 0, 1, 1000 })
    {
        p.setCurrentProgram (index);
        EXPECT_EQ (p.getCurrentProgram(), 0);
        EXPECT_TRUE (p.getProgramName (index).isEmpty());
        p.changeProgramName (index, "Renamed");
        EXPECT_TRUE (p.getProgramName (index).isEmpty());
    }
}

TEST (Processor, DeclaresOneStereoInputAndOutputBus)
{
    TessaformAudioProcessor p;

    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);

    // Both directions share one default: a stereo bus, enabled by default, named Input or Output.
    for (auto isInput : { true, false })
    {
        auto* bus = p.getBus (isInput, 0);
        EXPECT_EQ (bus->getName(), isInput ? "Input" : "Output");
        EXPECT_EQ (bus->getDefaultLayout(), juce::AudioChannelSet::stereo());
        EXPECT_TRUE (bus->isEnabledByDefault());
    }
}

TEST (Processor, AcceptsOnlyMonoToMonoAndStereoToStereo)
{
    TessaformAudioProcessor p;

    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    // Two discrete channels have the channel count of stereo but not its set, so this case shows
    // that acceptance goes by the set, not by the count.
    const auto discrete = juce::AudioChannelSet::discreteChannels (2);
    const auto surround = juce::AudioChannelSet::create5point1();
    const auto disabled = juce::AudioChannelSet::disabled();

    struct Case
    {
        // std::nullopt leaves the layout with no bus at all, which is a different case from a bus
        // that is present but disabled.
        std::optional<juce::AudioChannelSet> in, out;
        bool expected;
    };

    const Case cases[] = {
        { mono, mono, true },
        { stereo, stereo, true },
        { stereo, mono, false },
        { mono, stereo, false },
        { std::nullopt, mono, false },
        { disabled, stereo, false },
        { stereo, disabled, false },
        { stereo, std::nullopt, false },
        { discrete, discrete, false },
        { surround, surround, false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;

        if (c.in)
            layout.inputBuses.add (*c.in);

        if (c.out)
            layout.outputBuses.add (*c.out);

        // Labels a failure with both layouts' descriptions, or "none" where a bus is absent.
        SCOPED_TRACE ((c.in ? c.in->getDescription() : "none") + " -> " + (c.out ? c.out->getDescription() : "none"));
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.expected);
    }
}

TEST (Processor, UnpreparedOrReleasedLeavesBlocksAndLevelsUntouched)
{
    TessaformAudioProcessor p;
    juce::Random random (1);
    juce::MidiBuffer midi;

    juce::AudioBuffer<float> buffer (2, 256);
    fillNoise (buffer, random);
    juce::AudioBuffer<float> original (buffer);

    // Before any prepare, the block passes through bit for bit and the left meter stays at 0.
    p.processBlock (buffer, midi);
    EXPECT_TRUE (buffersEqual (buffer, original));
    EXPECT_EQ (p.meterLevelLeft.load(), 0.0f);

    // After prepare, the same noise lifts the left meter above 0, which shows the block was
    // processed.
    prepare (p, 44100.0, 256);
    p.processBlock (buffer, midi);
    const auto left = p.meterLevelLeft.load();
    EXPECT_GT (left, 0.0f);

    // After releaseResources, blocks pass through unchanged again, and the meter keeps the level
    // it last reported instead of falling to 0.
    p.releaseResources();
    fillNoise (buffer, random);
    original.makeCopyOf (buffer);
    p.processBlock (buffer, midi);

    EXPECT_TRUE (buffersEqual (buffer, original));
    EXPECT_EQ (p.meterLevelLeft.load(), left);
}

TEST (Processor, FadesInAfterTheFirstPrepareOnly)
{
    TessaformAudioProcessor p;
    // With power at 0, the test expects the steady output to equal the input, so only the gain
    // ramps shape the first block.
    setParameter (p, ID::MpowerPower, 0.0f);
    prepare (p, 44100.0, 2048);

    juce::AudioBuffer<float> buffer (2, 2048);
    juce::MidiBuffer midi;
    buffer.clear();
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.25f, 2048);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.25f, 2048);

    p.processBlock (buffer, midi);

    // Input, wet and output gains all rise from 0 over 0.02 s = 882 samples.
    EXPECT_LT (std::abs (buffer.getSample (0, 0)), 1.0e-6f);
    // Halfway through the ramps, at sample 441, each of the three gains is at 0.5, so the output
    // is 0.25 x 0.5^3 = 0.03125.
    EXPECT_NEAR (buffer.getSample (0, 441), 0.25f * 0.125f, 2.0e-3f);
    // Sample 880 is still inside the 882-sample ramp, so it stays below the input level.
    EXPECT_LT (buffer.getSample (0, 880), 0.25f);

    // Each ramp sample must be at least the one before it, so the fade never dips.
    for (int i = 1; i < 882; ++i)
        ASSERT_GE (buffer.getSample (0, i), buffer.getSample (0, i - 1));

    // From sample 882 on, every gain is at its target and the output matches the input.
    for (int i = 882; i < 2048; ++i)
        ASSERT_NEAR (buffer.getSample (0, i), 0.25f, 1.0e-5f);

    // A second prepare starts the gains at their targets.
    prepare (p, 44100.0, 2048);
    // Refilled because the first block overwrote the buffer in place.
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.25f, 2048);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.25f, 2048);
    p.processBlock (buffer, midi);

    EXPECT_NEAR (buffer.getSample (0, 0), 0.25f, 1.0e-5f);
}

TEST (Processor, RepeatedPreparesReuseOneFollowerPairAtTheLatestRate)
{
    TessaformAudioProcessor p;
    // Followers exist only after a prepare.
    EXPECT_EQ (TessaformAudioProcessorTestAccess::follower (p, 0), nullptr);

    prepare (p, 44100.0, 512);
    const auto* first = TessaformAudioProcessorTestAccess::follower (p, 0);
    const auto* second = TessaformAudioProcessorTestAccess::follower (p, 1);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    // A prepare at a new rate keeps the same follower objects, pointer for pointer, instead of
    // building new ones.
    prepare (p, 96000.0, 512);
    EXPECT_EQ (TessaformAudioProcessorTestAccess::follower (p, 0), first);
    EXPECT_EQ (TessaformAudioProcessorTestAccess::follower (p, 1), second);

    // At 96000 Hz the release takes twice as many samples as at 48000 Hz.
    auto copy = *first;
    // The copy is driven so that the processor's own follower stays untouched. One full-scale
    // sample followed by 9600 silent ones, 0.1 s at 96000 Hz, should fall to about e^-1 = 0.368.
    copy.process (1.0f);
    float level = 0.0f;

    for (int i = 0; i < 9600; ++i)
        level = copy.process (0.0f);

    // Reaching e^-1 after 9600 samples shows the follower was set up for 96000 Hz, not for the
    // first prepare's 44100 Hz.
    EXPECT_NEAR (level, std::exp (-1.0f), 1.0e-3f);
}

TEST (Processor, CrossoverCornerFollowsTheHostRate)
{
    // With full width, a pure side signal leaves as low band + 2 x high band; at the
    // corner of a first-order split that is |1 + 2j| / |1 + j| = sqrt (2.5).
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        TessaformAudioProcessor p;
        setParameter (p, ID::MpowerPower, 0.0f);
        setParameter (p, ID::widthKnob, 1.0f);
        // One block of 32768 samples carries the whole tone.
        prepare (p, rate, 1 << 15);

        // The corner is 300 Hz at 44100 Hz and scales with the rate: about 326.5 Hz at 48000 Hz
        // and 653.1 Hz at 96000 Hz.
        const auto corner = 300.0 * rate / 44100.0;
        const int numSamples = 1 << 15;
        juce::AudioBuffer<float> buffer (2, numSamples);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto s = 0.25f * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * corner * i / rate));
            // Opposite signs on the two channels make a signal with no mid part, only side.
            buffer.setSample (0, i, s);
            buffer.setSample (1, i, -s);
        }

        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);

        // Only the second half is measured, after the fade-in and the filter's start-up have
        // passed; getEnd is the largest sample there.
        const auto peak = buffer.findMinMax (0, numSamples / 2, numSamples / 2).getEnd();
        // sqrt (2.5) is about 1.581, so the peak should come out near 0.395.
        EXPECT_NEAR (peak / 0.25f, std::sqrt (2.5f), 0.01f);
    }
}
