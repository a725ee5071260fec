#include "AllocationCounter.h"
#include "BadSamples.h"
#include "MachineTestHelpers.h"
#include "ProcessorTestHelpers.h"

#include "ParameterIDs.h"

#include <cmath>
#include <vector>

using namespace crundel::test;
namespace ID = ParameterIDs;

namespace
{
    /** A processor prepared at the given rate, with the machine stage off and the fade-in done. */
    struct SettledProcessor
    {
        explicit SettledProcessor (double rate = 44100.0, bool mono = false)
        {
            setParameter (processor, ID::MpowerPower, 0.0f);

            if (mono)
                setMono (processor);

            prepare (processor, rate, 4096);
            settle (processor);
        }

        juce::AudioBuffer<float> process (std::initializer_list<float> samples)
        {
            juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), (int) samples.size());

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                std::copy (samples.begin(), samples.end(), buffer.getWritePointer (ch));

            processor.processBlock (buffer, midi);
            return buffer;
        }

        void process (juce::AudioBuffer<float>& buffer) { processor.processBlock (buffer, midi); }

        TessaformAudioProcessor processor;
        juce::MidiBuffer midi;
    };

    /** Prepares until the machine stage's convolutions use their responses; the last
        prepare leaves no engine change pending. */
    bool prepareWithImpulseResponses (TessaformAudioProcessor& p, double rate, int blockSize)
    {
        for (int attempt = 0; attempt < 4000; ++attempt)
        {
            prepare (p, rate, blockSize);

            if (machine_test::hasLoaded (TessaformAudioProcessorTestAccess::machineBank (p)))
                return true;

            juce::Thread::sleep (5);
        }

        return false;
    }

    struct ParameterChange
    {
        int atSample;
        const char* id;
        float value;
    };

    /** A -18 dBFS 1 kHz sine in both channels through a processor at 44.1 kHz, in blocks of
        one length, with parameters changed before the blocks that start at given samples. */
    juce::AudioBuffer<float> renderSine (int blockSize, const std::vector<ParameterChange>& changes, int length)
    {
        constexpr double rate = 44100.0;
        TessaformAudioProcessor p;

        // Changes at sample 0 are the starting settings.
        for (const auto& c : changes)
            if (c.atSample == 0)
                setParameter (p, c.id, c.value);

        prepare (p, rate, 1024);
        settle (p, 1024);

        juce::AudioBuffer<float> output (2, length);
        juce::MidiBuffer midi;
        const auto amplitude = juce::Decibels::decibelsToGain (-18.0);

        for (int start = 0; start < length; start += blockSize)
        {
            for (const auto& c : changes)
                if (c.atSample == start && start > 0)
                    setParameter (p, c.id, c.value);

            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, std::min (blockSize, length - start));

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    block.setSample (ch, i, (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (start + i) / rate)));

            p.processBlock (block, midi);
        }

        return output;
    }

    ::testing::AssertionResult allFinite (const juce::AudioBuffer<float>& buffer, int channel)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                return ::testing::AssertionFailure() << "sample " << i << " is " << buffer.getSample (channel, i);

        return ::testing::AssertionSuccess();
    }
} // namespace

// A closed gate processes nothing, so the meter is told there is no signal; the block itself
// passes untouched, and once the gate opens the levels follow the signal again.
TEST (AudioCallback, ClosedGatePassesTheBlockBitExactAndZeroesLevels)
{
    for (const auto* gate : { ID::powerPower, ID::diskPower })
    {
        SCOPED_TRACE (gate);
        SettledProcessor s;
        setParameter (s.processor, ID::driveKnob, 2.0f);
        setParameter (s.processor, ID::bitrateKnob, 6.0f);
        juce::Random random (3);

        juce::AudioBuffer<float> buffer (2, 512);
        fillNoise (buffer, random);
        s.process (buffer);
        ASSERT_GT (s.processor.meterLevelLeft.load(), 0.05f);
        ASSERT_GT (s.processor.meterLevelRight.load(), 0.05f);

        setParameter (s.processor, gate, 0.0f);
        fillNoise (buffer, random);
        buffer.applyGain (3.0f);
        const juce::AudioBuffer<float> original (buffer);
        s.process (buffer);

        EXPECT_TRUE (buffersEqual (buffer, original));
        EXPECT_EQ (s.processor.meterLevelLeft.load(), 0.0f);
        EXPECT_EQ (s.processor.meterLevelRight.load(), 0.0f);

        setParameter (s.processor, gate, 1.0f);
        fillNoise (buffer, random);
        s.process (buffer);
        EXPECT_GT (s.processor.meterLevelLeft.load(), 0.05f);
        EXPECT_GT (s.processor.meterLevelRight.load(), 0.05f);
    }
}

// Every block keeps the levels fresh for 100 ms, or for twice its own duration when that is
// longer (a block longer than the prepared size counts whole); an unprepared processor
// leaves the mark alone.
TEST (AudioCallback, BlocksKeepTheLevelsFreshForAtLeast100Milliseconds)
{
    struct Case
    {
        double rate;
        int preparedSize, blockSize;
        double expectedHold;
    };

    const Case cases[] = {
        { 48000.0, 256, 256, 100.0 },
        { 44100.0, 2048, 2048, 100.0 },              // 46.4 ms: the 100 ms floor
        { 44100.0, 2400, 2400, 2000.0 * 2400.0 / 44100.0 },
        { 44100.0, 8192, 8192, 2000.0 * 8192.0 / 44100.0 },
        { 96000.0, 512, 12000, 250.0 },             // cut into slices, held for the whole block
        { 48000.0, 512, 0, 100.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, blocks of " + juce::String (c.blockSize));
        TessaformAudioProcessor p;
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, c.blockSize);
        buffer.clear();

        p.processBlock (buffer, midi);
        EXPECT_EQ (p.meterLevelsFreshUntil.load(), 0.0);

        prepare (p, c.rate, c.preparedSize);
        const auto before = juce::Time::getMillisecondCounterHiRes();
        p.processBlock (buffer, midi);
        const auto after = juce::Time::getMillisecondCounterHiRes();

        EXPECT_GE (p.meterLevelsFreshUntil.load(), before + c.expectedHold - 1.0e-6);
        EXPECT_LE (p.meterLevelsFreshUntil.load(), after + c.expectedHold + 1.0e-6);
    }
}

TEST (AudioCallback, FourBitsTruncateTowardsZero)
{
    SettledProcessor s (44100.0, true);
    setParameter (s.processor, ID::bitrateKnob, 4.0f);

    const auto out = s.process ({ 0.3f, -0.3f, 0.49f, 0.5f, 0.7f, -0.7f, 0.99f, -1.2f });
    const float expected[] = { 0.0f, 0.0f, 0.0f, 0.5f, 0.5f, -0.5f, 0.5f, -1.0f };

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (out.getSample (0, i), expected[i]) << i;
}

TEST (AudioCallback, DriveStartsAboveATenth)
{
    // Inputs on the 24-bit grid (the bit reduction leaves them as they are), rising, from
    // the small-signal range to far into the saturation.
    const float inputs[] = { -4.0f, -1.0f, -0.25f, 0.0f, 0.0625f, 0.25f, 0.5f, 0.75f, 1.0f, 4.0f, 1000.0f };
    constexpr auto numInputs = (int) std::size (inputs);

    for (const auto drive : { 0.1f, 0.11f, 1.0f, 2.1f })
    {
        SCOPED_TRACE (drive);
        SettledProcessor s (44100.0, true);
        setParameter (s.processor, ID::driveKnob, drive);

        juce::AudioBuffer<float> buffer (1, numInputs);
        std::copy (std::begin (inputs), std::end (inputs), buffer.getWritePointer (0));
        s.process (buffer);
        const auto* out = buffer.getReadPointer (0);

        // The drive factor J = drive + 0.9 is kept in single precision; the curve
        // atan (s J) 2/pi e^Q with Q = 1 / (2.2 J) acts only for J above 1, worked out
        // here in double precision.
        const auto j = static_cast<double> (static_cast<float> (static_cast<double> (getParameter (s.processor, ID::driveKnob)) + 0.9));
        const auto driven = j > 1.0;
        const auto ceiling = std::exp (1.0 / (2.2 * j));
        EXPECT_EQ (driven, drive > 0.1f);

        for (int i = 0; i < numInputs; ++i)
        {
            const auto x = static_cast<double> (inputs[i]);
            const auto expected = driven ? std::atan (x * j) * 2.0 / juce::MathConstants<double>::pi * ceiling : x;
            EXPECT_NEAR (out[i], expected, 1.0e-6 * std::abs (expected)) << "input " << x;

            // Odd, rising and, when driven, bounded by e^Q.
            if (i > 0)
            {
                EXPECT_LT (out[i - 1], out[i]) << "input " << x;
            }

            if (driven)
            {
                EXPECT_LT (std::abs (out[i]), ceiling) << "input " << x;
            }
        }

        EXPECT_EQ (out[0], -out[numInputs - 2]);
        EXPECT_EQ (out[1], -out[8]);
        EXPECT_EQ (out[2], -out[5]);
    }
}

TEST (AudioCallback, WidthExtremes)
{
    juce::Random random (5);
    juce::AudioBuffer<float> input (2, 1024);
    fillNoise (input, random);

    {
        SettledProcessor s;
        setParameter (s.processor, ID::widthKnob, -1.0f);
        juce::AudioBuffer<float> buffer (input);
        s.process (buffer);

        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i)) << i;
    }

    {
        SettledProcessor s;
        setParameter (s.processor, ID::widthKnob, 0.0f);
        juce::AudioBuffer<float> buffer (input);
        s.process (buffer);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 1024; ++i)
                ASSERT_NEAR (buffer.getSample (ch, i), input.getSample (ch, i), 1.0e-6f) << i;
    }
}

TEST (AudioCallback, MonoRunsChannelZeroAndFeedsBothLevels)
{
    SettledProcessor s (48000.0, true);
    juce::Random random (9);
    juce::AudioBuffer<float> buffer (1, 512);
    fillNoise (buffer, random);
    const juce::AudioBuffer<float> input (buffer);

    s.process (buffer);

    EXPECT_GT (s.processor.meterLevelLeft.load(), 0.0f);
    EXPECT_EQ (s.processor.meterLevelLeft.load(), s.processor.meterLevelRight.load());

    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR (buffer.getSample (0, i), input.getSample (0, i), 1.0e-6f);
}

TEST (AudioCallback, MixZeroKeepsOnlyTheDrySignalButLevelsStillFollow)
{
    SettledProcessor s;
    setParameter (s.processor, ID::mixGainKnob, 0.0f);
    setParameter (s.processor, ID::inputGainKnob, 10.0f);
    setParameter (s.processor, ID::outputGainKnob, -48.0f);
    setParameter (s.processor, ID::bitrateKnob, 4.0f);
    setParameter (s.processor, ID::driveKnob, 2.0f);
    setParameter (s.processor, ID::sampleRatioKnob, 0.0f);
    setParameter (s.processor, ID::lpfPower, 1.0f);
    setParameter (s.processor, ID::lpfKnob, 200.0f);
    settle (s.processor);

    juce::Random random (11);
    juce::AudioBuffer<float> buffer (2, 1024);
    fillNoise (buffer, random);
    const juce::AudioBuffer<float> input (buffer);
    s.process (buffer);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1024; ++i)
            ASSERT_NEAR (buffer.getSample (ch, i), input.getSample (ch, i), 1.0e-6f);

    EXPECT_GT (s.processor.meterLevelLeft.load(), 0.1f);
}

TEST (AudioCallback, ZeroLengthBlocksChangeNothing)
{
    // Every stage with a state on, and a change of machine and gains pending when the
    // empty block comes: the block after it must sound exactly as in a twin that never
    // got the empty block.
    TessaformAudioProcessor withEmptyBlock, twin;

    for (auto* p : { &withEmptyBlock, &twin })
    {
        setParameter (*p, ID::sampleRatioKnob, 0.3f);
        setParameter (*p, ID::driveKnob, 1.2f);
        setParameter (*p, ID::lpfPower, 1.0f);
        setParameter (*p, ID::lpfKnob, 3000.0f);
        setParameter (*p, ID::widthKnob, 0.5f);
        ASSERT_TRUE (prepareWithImpulseResponses (*p, 44100.0, 64)) << "the impulse responses did not load";
        settle (*p, 64);
    }

    juce::Random random (2);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> first (2, 64);
    fillNoise (first, random);
    juce::AudioBuffer<float> firstForTwin (first);
    withEmptyBlock.processBlock (first, midi);
    twin.processBlock (firstForTwin, midi);

    const auto left = withEmptyBlock.meterLevelLeft.load();
    const auto right = withEmptyBlock.meterLevelRight.load();

    for (auto* p : { &withEmptyBlock, &twin })
    {
        setParameter (*p, ID::typeAbutton, 0.0f);
        setParameter (*p, ID::typeCbutton, 1.0f);
        setParameter (*p, ID::outputGainKnob, -6.0f);
    }

    juce::AudioBuffer<float> empty (2, 0);
    withEmptyBlock.processBlock (empty, midi);
    EXPECT_EQ (withEmptyBlock.meterLevelLeft.load(), left);
    EXPECT_EQ (withEmptyBlock.meterLevelRight.load(), right);

    for (int block = 0; block < 4; ++block)
    {
        juce::AudioBuffer<float> next (2, 64);
        fillNoise (next, random);
        juce::AudioBuffer<float> nextForTwin (next);
        withEmptyBlock.processBlock (next, midi);
        twin.processBlock (nextForTwin, midi);

        EXPECT_TRUE (buffersEqual (next, nextForTwin)) << "block " << block;
        EXPECT_EQ (withEmptyBlock.meterLevelLeft.load(), twin.meterLevelLeft.load());
        EXPECT_EQ (withEmptyBlock.meterLevelRight.load(), twin.meterLevelRight.load());
    }
}

// Some hosts send a block longer than the size they prepared for. Every stage (the machine
// stage's oversampling and convolution included) must hear exactly what it would have heard
// had the same audio come in blocks of the prepared size, and nothing may be allocated.
TEST (AudioCallback, BlocksLongerThanPreparedSoundAsPreparedSizeBlocks)
{
    struct Case
    {
        double rate;
        int prepared, length;
        bool mono;
    };

    const Case cases[] = {
        { 44100.0, 64, 200, false }, { 48000.0, 64, 4096, false }, { 96000.0, 512, 1537, false },
        { 48000.0, 1, 7, false },   { 44100.0, 0, 5, false },      { 48000.0, 100, 350, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, prepared " + juce::String (c.prepared) + ", block " + juce::String (c.length));

        // Every stage on, and a machine change, whose crossfade falls into the first slice.
        TessaformAudioProcessor sliced, reference;

        for (auto* p : { &sliced, &reference })
        {
            if (c.mono)
                setMono (*p);

            setParameter (*p, ID::typeCbutton, 1.0f);
            setParameter (*p, ID::lpfPower, 1.0f);
            setParameter (*p, ID::hpfPower, 1.0f);
            setParameter (*p, ID::driveKnob, 1.2f);
            setParameter (*p, ID::bitrateKnob, 10.0f);
            setParameter (*p, ID::sampleRatioKnob, 0.4f);
            setParameter (*p, ID::widthKnob, 0.6f);
            setParameter (*p, ID::mixGainKnob, 70.0f);

            // Both convolutions must have their responses when the audio starts.
            ASSERT_TRUE (prepareWithImpulseResponses (*p, c.rate, c.prepared))
                << "the impulse responses did not load";
        }

        const auto numChannels = sliced.getTotalNumOutputChannels();
        const auto step = juce::jmax (1, c.prepared);
        juce::Random random (21);
        juce::MidiBuffer midi;

        // Two long blocks in a row, so that the states handed from one to the next count too.
        for (int round = 0; round < 2; ++round)
        {
            juce::AudioBuffer<float> whole (numChannels, c.length);
            fillNoise (whole, random);
            juce::AudioBuffer<float> inSteps (whole);

            {
                AllocationCounter counter;
                sliced.processBlock (whole, midi);

                if (AllocationCounter::isAvailable())
                {
                    EXPECT_EQ (counter.getCount(), 0);
                }
            }

            for (int start = 0; start < c.length; start += step)
            {
                juce::AudioBuffer<float> block (inSteps.getArrayOfWritePointers(), numChannels, start, juce::jmin (step, c.length - start));
                reference.processBlock (block, midi);
            }

            EXPECT_TRUE (buffersEqual (whole, inSteps)) << "round " << round;
            EXPECT_EQ (sliced.meterLevelLeft.load(), reference.meterLevelLeft.load());
            EXPECT_EQ (sliced.meterLevelRight.load(), reference.meterLevelRight.load());
        }
    }
}

TEST (AudioCallback, ReducerRateExtremesPassSamples)
{
    struct Case
    {
        double rate;
        float ratio, shift;
    };

    // Ratio 1 with no shift is the host rate itself; ratio 0 with -24 kHz is held at 1 Hz.
    for (const auto c : { Case { 44100.0, 1.0f, 0.0f }, Case { 48000.0, 1.0f, 0.0f }, Case { 48000.0, 0.0f, -24.0f } })
    {
        SCOPED_TRACE (c.rate);
        SettledProcessor s (c.rate, true);
        setParameter (s.processor, ID::sampleRatioKnob, c.ratio);
        setParameter (s.processor, ID::shiftKnob, c.shift);

        juce::AudioBuffer<float> buffer (1, 4096);
        juce::Random random (4);
        fillNoise (buffer, random);
        const juce::AudioBuffer<float> input (buffer);
        s.process (buffer);

        for (int i = 0; i < 4096; ++i)
            ASSERT_NEAR (buffer.getSample (0, i), input.getSample (0, i), 1.0e-6f) << i;
    }
}

TEST (AudioCallback, LowRateHoldsSamples)
{
    SettledProcessor s (48000.0, true);
    setParameter (s.processor, ID::sampleRatioKnob, 0.0f); // 2000 Hz: a tick every 24 host samples

    // Noise on the 24-bit grid, which the bit reduction leaves as it is.
    juce::AudioBuffer<float> buffer (1, 4096);
    juce::Random random (6);
    fillNoise (buffer, random);

    for (int i = 0; i < 4096; ++i)
        buffer.setSample (0, i, std::trunc (buffer.getSample (0, i) * 2097152.0f) / 2097152.0f);

    const juce::AudioBuffer<float> input (buffer);
    s.process (buffer);

    // The new rate starts a cycle with this block. The first tick period (24 samples,
    // index 0) passes unchanged; from then on each tick takes one sample, held until the
    // next: ticks 1 to 170 fall within 4096 samples (170 x 24 = 4080), so 4072 - 170 = 3902
    // samples repeat the one before.
    for (int i = 0; i < 24; ++i)
        ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i)) << i;

    int repeats = 0, lastTaken = 23;

    for (int i = 24; i < 4096; ++i)
    {
        if (buffer.getSample (0, i) == buffer.getSample (0, i - 1))
        {
            ++repeats;
            continue;
        }

        // A taken sample is the input's own; single-precision time moves a tick by one
        // sample at most.
        ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i)) << i;
        EXPECT_GE (i - lastTaken, lastTaken == 23 ? 1 : 23) << i;
        EXPECT_LE (i - lastTaken, 25) << i;
        lastTaken = i;
    }

    EXPECT_EQ (repeats, 3902);
}

TEST (AudioCallback, MachineAndStageSwitchesCrossfadeAlikeAtEveryBlockSizeWithoutAStep)
{
    constexpr int switchAt = 4096, length = 8192;
    constexpr int crossfade = 441; // 10 ms at 44.1 kHz

    struct Case
    {
        const char* name;
        std::vector<ParameterChange> changes;
    };

    const Case cases[] = {
        { "machine A to B", { { switchAt, ID::typeBbutton, 1.0f } } },
        // A is selected again after B ran for a while.
        { "machine A to B and back", { { switchAt / 2, ID::typeBbutton, 1.0f }, { switchAt, ID::typeBbutton, 0.0f } } },
        { "machine stage off", { { switchAt, ID::MpowerPower, 0.0f } } },
        { "machine stage on", { { 0, ID::MpowerPower, 0.0f }, { switchAt, ID::MpowerPower, 1.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto reference = renderSine (1024, c.changes, length);

        // The same audio and the same switch time give the same output at any block size,
        // to within the partitioned convolution's rounding, which depends on the block
        // length, where a crossfade that follows the block length differs by 1e-2.
        for (const auto blockSize : { 1, 8, 64, 512 })
        {
            const auto output = renderSine (blockSize, c.changes, length);
            float largestDifference = 0.0f;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                    largestDifference = std::max (largestDifference, std::abs (output.getSample (ch, i) - reference.getSample (ch, i)));

            EXPECT_LE (largestDifference, 1.0e-5f) << "blocks of " << blockSize;
        }

        // No step at a switch exceeds the signal's own largest step (away from the switches
        // and the sine's onset) by more than 3 dB.
        const auto nearSwitch = [&c] (int i)
        {
            for (const auto& change : c.changes)
                if (change.atSample > 0 && i >= change.atSample && i < change.atSample + crossfade + 256)
                    return true;

            return false;
        };

        float ownStep = 0.0f, switchStep = 0.0f;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 2048; i < length; ++i)
            {
                const auto step = std::abs (reference.getSample (ch, i) - reference.getSample (ch, i - 1));
                (nearSwitch (i) ? switchStep : ownStep) = std::max (nearSwitch (i) ? switchStep : ownStep, step);
            }

        EXPECT_GT (ownStep, 0.001f);
        EXPECT_LE (switchStep, ownStep * juce::Decibels::decibelsToGain (3.0f)) << "own step " << ownStep;
    }
}

// A render must not depend on how the host splits the audio into blocks. Programme
// material (a kick drum's low end under a few tones and some noise, different in each
// channel) through the whole chain, prepared at each block size as a host does, gives the
// same output in blocks of 1, 7, 64 and 4096 samples as in blocks of 512, at every machine
// and with the machine stage off.
TEST (AudioCallback, OutputDoesNotDependOnTheHostsBlockSize)
{
    constexpr double rate = 44100.0;
    constexpr int length = 22050;

    juce::AudioBuffer<float> material (2, length);
    juce::Random random (31);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
        {
            const auto t = i / rate;
            const auto beat = std::fmod (t * 2.0, 1.0);
            const auto kick = std::exp (-beat * 12.0) * std::sin (2.0 * juce::MathConstants<double>::pi * (50.0 + 80.0 * std::exp (-beat * 30.0)) * t);
            const auto tones = 0.15 * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t) + 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.5 * t + ch)
                             + 0.07 * std::sin (2.0 * juce::MathConstants<double>::pi * 1318.5 * t) + 0.04 * std::sin (2.0 * juce::MathConstants<double>::pi * 4186.0 * t);
            material.setSample (ch, i, (float) (0.35 * kick + tones + 0.03 * (2.0 * random.nextFloat() - 1.0)));
        }

    const char* const machines[] = { ID::typeAbutton, ID::typeBbutton, ID::typeCbutton, ID::typeDbutton, ID::typeEbutton, ID::typeFbutton };

    for (int machine = -1; machine < 6; ++machine)
    {
        SCOPED_TRACE (machine < 0 ? juce::String ("machine stage off") : "machine " + juce::String::charToString ((juce::juce_wchar) ('A' + machine)));

        const auto render = [&] (int blockSize)
        {
            TessaformAudioProcessor p;

            for (int m = 0; m < 6; ++m)
                setParameter (p, machines[m], m == machine ? 1.0f : 0.0f);

            // With the machine stage off, every other stage that keeps a state is on.
            if (machine < 0)
            {
                setParameter (p, ID::MpowerPower, 0.0f);
                setParameter (p, ID::lpfPower, 1.0f);
                setParameter (p, ID::lpfKnob, 8000.0f);
                setParameter (p, ID::hpfPower, 1.0f);
                setParameter (p, ID::hpfKnob, 30.0f);
                setParameter (p, ID::sampleRatioKnob, 0.5f);
                setParameter (p, ID::widthKnob, 0.5f);
                setParameter (p, ID::mixGainKnob, 80.0f);
            }

            juce::AudioBuffer<float> output (material);

            if (! prepareWithImpulseResponses (p, rate, blockSize))
            {
                ADD_FAILURE() << "the impulse responses did not load";
                return output;
            }

            juce::MidiBuffer midi;

            for (int start = 0; start < length; start += blockSize)
            {
                juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, std::min (blockSize, length - start));
                p.processBlock (block, midi);
            }

            return output;
        };

        const auto reference = render (512);

        for (const auto blockSize : { 1, 7, 64, 4096 })
        {
            const auto output = render (blockSize);
            float largestDifference = 0.0f;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                    largestDifference = std::max (largestDifference, std::abs (output.getSample (ch, i) - reference.getSample (ch, i)));

            EXPECT_LE (largestDifference, 1.0e-5f) << "blocks of " << blockSize;
        }
    }
}

// A host may pass on a sample that is no audio at all: far out of range, infinite or not a
// number (a broken plug-in upstream, a feedback loop). It must neither leave the chain stuck
// loud nor silence it: once ordinary audio follows, the output is what a fresh instance
// gives for that audio, with the machine stage on (every machine) and with it off and the
// ladder filters on. The largest float overflows only where the gains are at their highest.
TEST (AudioCallback, OneBadSampleNeitherSticksNorSilences)
{
    constexpr int blockSize = 512;

    struct Setting
    {
        const char* name;
        const char* machine;
        bool stageOn;
        double rate;
    };

    const Setting settings[] = {
        { "machine A", ID::typeAbutton, true, 44100.0 }, { "machine B", ID::typeBbutton, true, 44100.0 },
        { "machine C", ID::typeCbutton, true, 44100.0 }, { "machine D", ID::typeDbutton, true, 44100.0 },
        { "machine E", ID::typeEbutton, true, 44100.0 }, { "machine F", ID::typeFbutton, true, 44100.0 },
        { "stage off, filters on, gains at +10 dB", ID::typeAbutton, false, 44100.0 },
        { "machine D at 192 kHz", ID::typeDbutton, true, 192000.0 },
    };

    // A settled processor with the setting, then the given block, then 1 s of a 0.25 sine
    // at 1 kHz; returns the sine's output.
    const auto play = [&] (const Setting& setting, const juce::AudioBuffer<float>& first)
    {
        const auto rate = setting.rate;
        const auto sineLength = (int) rate;
        TessaformAudioProcessor p;
        setParameter (p, ID::typeAbutton, 0.0f);
        setParameter (p, setting.machine, 1.0f);
        setParameter (p, ID::MpowerPower, setting.stageOn ? 1.0f : 0.0f);
        setParameter (p, ID::lpfPower, setting.stageOn ? 0.0f : 1.0f);
        setParameter (p, ID::hpfPower, setting.stageOn ? 0.0f : 1.0f);

        // With the machine stage off, the loudest settings of the rest of the chain.
        if (! setting.stageOn)
        {
            setParameter (p, ID::inputGainKnob, 10.0f);
            setParameter (p, ID::outputGainKnob, 10.0f);
            setParameter (p, ID::widthKnob, 1.0f);
        }

        juce::AudioBuffer<float> output (2, sineLength);

        if (! prepareWithImpulseResponses (p, rate, blockSize))
        {
            ADD_FAILURE() << "the impulse responses did not load";
            return output;
        }

        settle (p, blockSize);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> block (first);
        p.processBlock (block, midi);

        for (int start = 0; start < sineLength; start += blockSize)
        {
            juce::AudioBuffer<float> slice (output.getArrayOfWritePointers(), 2, start, std::min (blockSize, sineLength - start));

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < slice.getNumSamples(); ++i)
                    slice.setSample (ch, i, (float) (0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (start + i) / rate)));

            p.processBlock (slice, midi);
        }

        EXPECT_TRUE (std::isfinite (p.meterLevelLeft.load()) && std::isfinite (p.meterLevelRight.load()));
        return output;
    };

    // The level of the last 100 ms, in dB.
    const auto tailLevel = [] (const juce::AudioBuffer<float>& b, int ch)
    {
        const auto tail = b.getNumSamples() / 10;
        return juce::Decibels::gainToDecibels (b.getRMSLevel (ch, b.getNumSamples() - tail, tail), -400.0f);
    };

    for (const auto& setting : settings)
    {
        SCOPED_TRACE (setting.name);
        juce::AudioBuffer<float> silence (2, blockSize);
        silence.clear();
        const auto fresh = play (setting, silence);

        for (const auto bad : badSamples)
        {
            SCOPED_TRACE ("bad sample " + juce::String (bad));
            juce::AudioBuffer<float> first (silence);
            first.setSample (0, blockSize / 2, bad);
            first.setSample (1, blockSize / 2, bad);
            const auto output = play (setting, first);

            for (int ch = 0; ch < 2; ++ch)
            {
                EXPECT_TRUE (allFinite (output, ch)) << "channel " << ch;
                EXPECT_NEAR (tailLevel (output, ch), tailLevel (fresh, ch), 1.0f) << "channel " << ch;
            }
        }
    }
}

TEST (AllocationCounter, SeesBothNewAndTheFrameworksHeapBlocks)
{
    if (! AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is not available in this build";

    AllocationCounter counter;
    juce::HeapBlock<float> block (4096);
    juce::AudioBuffer<float> buffer (2, 100);
    juce::String text ("long enough not to fit in any small-string buffer");

    // Keep the compiler from eliding the unused allocations.
    for (const void* p : { (const void*) block.getData(), (const void*) buffer.getReadPointer (0), (const void*) text.toRawUTF8() })
        asm volatile ("" : : "g"(p) : "memory");

    EXPECT_GE (counter.getCount(), 3);
}

TEST (AudioCallback, NeverAllocatesOncePrepared)
{
    if (! AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is not available in this build";

    for (const auto mono : { false, true })
    {
        TessaformAudioProcessor p;

        if (mono)
            setMono (p);

        setParameter (p, ID::lpfPower, 1.0f);
        setParameter (p, ID::hpfPower, 1.0f);
        setParameter (p, ID::driveKnob, 1.0f);
        setParameter (p, ID::widthKnob, 0.7f);
        setParameter (p, ID::sampleRatioKnob, 0.3f);
        prepare (p, 48000.0, 1024);

        juce::AudioBuffer<float> storage (2, 1024);
        juce::Random random (8);
        juce::MidiBuffer midi;
        long allocations = 0;
        int blockIndex = 0;

        // Hosts split blocks at automation points: any length up to the prepared maximum,
        // with parameters moving between blocks: machine changes, also several within one
        // crossfade, and the machine stage switched off (to standstill, and back before its
        // fade has ended) and on again.
        const char* const machines[] = { ParameterIDs::typeBbutton, ParameterIDs::typeCbutton, ParameterIDs::typeDbutton,
                                         ParameterIDs::typeEbutton, ParameterIDs::typeFbutton };

        for (const int length : { 1024, 17, 1, 0, 512, 1023, 64, 1024, 333, 1024, 700, 100, 100, 100, 1024, 50, 1024, 1024 })
        {
            for (size_t m = 0; m < std::size (machines); ++m)
                setParameter (p, machines[m], (size_t) blockIndex % 6 == m ? 1.0f : 0.0f);

            setParameter (p, ParameterIDs::shiftKnob, static_cast<float> (blockIndex));
            setParameter (p, ParameterIDs::MpowerPower, (blockIndex >= 6 && blockIndex < 10) || blockIndex == 15 ? 0.0f : 1.0f);
            ++blockIndex;

            juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), p.getTotalNumOutputChannels(), length);
            fillNoise (block, random);

            AllocationCounter counter;
            p.processBlock (block, midi);
            allocations += counter.getCount();
        }

        EXPECT_EQ (allocations, 0) << (mono ? "mono" : "stereo");
    }
}
