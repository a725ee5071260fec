#include "HostTestHelpers.h"
#include "../BadSamples.h"

#include <array>

using namespace crundel::host;
using crundel::test::badSamples;

// What a strict plug-in validator does to a plug-in, through the built bundle.
namespace
{
    const char* const machineNames[] = { "Type A", "Type B", "Type C", "Type D", "Type E", "Type F" };

    void selectOnlyMachine (juce::AudioPluginInstance& plugin, int machine)
    {
        for (int i = 0; i < 6; ++i)
            findParameter (plugin, machineNames[i])->setValueNotifyingHost (i == machine ? 1.0f : 0.0f);
    }

    /** Runs about numSamples of noise through the plug-in in blocks of the given sizes, in
        turn, and adds what it gives to the level. */
    ::testing::AssertionResult processNoise (juce::AudioPluginInstance& plugin, int numSamples,
                                             std::initializer_list<int> blockSizes, juce::Random& random,
                                             OutputLevel& level)
    {
        juce::AudioBuffer<float> storage (2, 1024);
        juce::MidiBuffer midi;
        int done = 0;

        while (done < numSamples)
        {
            for (const auto size : blockSizes)
            {
                juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), plugin.getTotalNumOutputChannels(), size);
                fillNoise (block, random);
                plugin.processBlock (block, midi);

                if (auto result = allSamplesNormal (block); ! result)
                    return result << " (block of " << size << " after " << done << " samples)";

                level.add (block);
                done += size;
            }
        }

        return ::testing::AssertionSuccess();
    }
} // namespace

TEST (Vst3Stress, EveryRateBlockSizeAndMachineGivesNormalSamples)
{
    juce::Random random (101);

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto plugin = createInstance (rate, 1024);
        ASSERT_NE (plugin, nullptr);
        auto* drive = findParameter (*plugin, "Drive Knob");
        drive->setValueNotifyingHost (0.8f);

        // The drive, the last stage that shapes the level while the filters are off and the
        // gains, mix and width leave it as it is, keeps every sample below e^Q, with the
        // drive factor J = drive + 0.9 and Q = 1 / (2.2 J).
        const auto j = drive->getText (drive->getValue(), 100).getDoubleValue() + 0.9;
        const auto ceiling = std::exp (1.0 / (2.2 * j));
        ASSERT_GT (j, 2.0);

        for (int machine = 0; machine < 6; ++machine)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, machine " + juce::String (machine));
            selectOnlyMachine (*plugin, machine);

            // Hosts may release between prepares, or prepare again without releasing.
            if (machine % 2 == 0)
                plugin->releaseResources();

            plugin->prepareToPlay (rate, 1024);

            OutputLevel level;
            EXPECT_TRUE (processNoise (*plugin, (int) rate / 8, { 64, 128, 256, 512, 1024, 1, 17, 333, 1023 }, random, level));

            // Every machine gives a sound of about the input's level (0.07 to 0.18 RMS for
            // noise of 0.29 RMS), never silence, and nothing runs away.
            EXPECT_GT (level.getRms(), 0.1 * noiseRms);
            EXPECT_LT (level.peak, ceiling);
        }

        plugin->releaseResources();
    }
}

// What a host sends for automation reaches the plug-in between blocks (the framework's
// VST3 sides apply each parameter change at the start of a block): here between blocks of
// 32 samples.
TEST (Vst3Stress, RandomAutomationBetween32SampleBlocks)
{
    auto plugin = createInstance (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    juce::Random random (202);
    juce::AudioBuffer<float> block (2, 32);
    juce::MidiBuffer midi;
    const auto& parameters = plugin->getParameters();
    OutputLevel level;

    for (int i = 0; i < 48000 / 32; ++i)
    {
        for (int n = 0; n < 3; ++n)
            parameters[random.nextInt (numOwnParameters)]->setValueNotifyingHost (random.nextFloat());

        fillNoise (block, random);
        plugin->processBlock (block, midi);
        ASSERT_TRUE (allSamplesNormal (block)) << "block " << i;
        level.add (block);
    }

    plugin->releaseResources();

    // Whatever the settings, a second of them is not silent (0.25 RMS here, for noise of 0.29).
    EXPECT_GT (level.getRms(), 0.1 * noiseRms);
}

TEST (Vst3Stress, RandomStatesRoundTripExactly)
{
    auto plugin = createInstance();
    ASSERT_NE (plugin, nullptr);
    juce::Random random (303);
    const auto& parameters = plugin->getParameters();

    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE (round);
        randomiseParameters (*plugin, random);

        // The host side keeps the value it sent until the plug-in reports its snapped value
        // back, so compare what each value shows, which is always the snapped value.
        juce::StringArray expected;
        for (int i = 0; i < numOwnParameters; ++i)
            expected.add (parameters[i]->getCurrentValueAsText());

        const auto saved = getState (*plugin);

        randomiseParameters (*plugin, random);
        plugin->setStateInformation (saved.getData(), (int) saved.getSize());

        for (int i = 0; i < numOwnParameters; ++i)
            EXPECT_EQ (parameters[i]->getCurrentValueAsText(), expected[i]) << parameters[i]->getName (100);

        EXPECT_EQ (getState (*plugin), saved);
    }
}

TEST (Vst3Stress, ParameterTextsRoundTrip)
{
    auto plugin = createInstance (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    juce::Random random (404);

    for (int i = 0; i < numOwnParameters; ++i)
    {
        auto* p = plugin->getParameters()[i];
        SCOPED_TRACE (p->getName (100));

        for (int n = 0; n < 50; ++n)
        {
            p->setValueNotifyingHost (random.nextFloat());
            const auto value = p->getValue();
            const auto text = p->getCurrentValueAsText();

            // The text, read back, gives a value that shows the same text.
            const auto parsed = p->getValueForText (text);
            ASSERT_TRUE (parsed >= 0.0f && parsed <= 1.0f) << text;
            p->setValueNotifyingHost (parsed);
            EXPECT_EQ (p->getCurrentValueAsText(), text) << "from " << value;
        }
    }

    plugin->releaseResources();
}

TEST (Vst3Stress, ParametersChangeWhileAnotherThreadProcesses)
{
    auto plugin = createInstance (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);

    BackgroundAudio audio (*plugin, 256, 505);
    juce::Random random (506);

    // The changes go on while blocks are processed: from the first block to the 200th.
    while (audio.getNumBlocks() == 0)
        std::this_thread::yield();

    for (int i = 0; i < 2000 || audio.getNumBlocks() < 200; ++i)
        plugin->getParameters()[random.nextInt (numOwnParameters)]->setValueNotifyingHost (random.nextFloat());

    audio.stop();
    plugin->releaseResources();

    EXPECT_TRUE (audio.allSamplesWereNormal());
    EXPECT_GE (audio.getNumBlocks(), 200);
    EXPECT_GT (audio.getLevel().getRms(), 0.1 * noiseRms);
}

TEST (Vst3Stress, InstancesShareNothing)
{
    // Many in a row...
    for (int i = 0; i < 10; ++i)
    {
        auto plugin = createInstance();
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (44100.0, 256);
        plugin->releaseResources();
    }

    // ...and side by side, each with its own settings and its own signal state.
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;

    for (int i = 0; i < 6; ++i)
    {
        plugins.push_back (createInstance (44100.0, 256));
        ASSERT_NE (plugins.back(), nullptr);
        selectOnlyMachine (*plugins.back(), i);
        findParameter (*plugins.back(), "Drive Knob")->setValueNotifyingHost ((float) i / 6.0f);
        plugins.back()->prepareToPlay (44100.0, 256);
    }

    juce::Random random (606);
    juce::AudioBuffer<float> input (2, 256);
    juce::MidiBuffer midi;
    std::vector<juce::AudioBuffer<float>> outputs;

    // Two instances with the same settings give the same output whatever the others do.
    auto twin = createInstance (44100.0, 256);
    selectOnlyMachine (*twin, 2);
    findParameter (*twin, "Drive Knob")->setValueNotifyingHost (2.0f / 6.0f);
    twin->prepareToPlay (44100.0, 256);

    for (int block = 0; block < 20; ++block)
    {
        fillNoise (input, random);
        outputs.clear();

        for (auto& plugin : plugins)
        {
            outputs.emplace_back (input);
            plugin->processBlock (outputs.back(), midi);
        }

        juce::AudioBuffer<float> twinOutput (input);
        twin->processBlock (twinOutput, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (twinOutput.getSample (ch, i), outputs[2].getSample (ch, i));
    }

    for (size_t i = 0; i < outputs.size(); ++i)
    {
        EXPECT_NEAR (findParameter (*plugins[i], "Drive Knob")->getValue(), (float) i / 6.0f, 0.01f);

        for (size_t j = i + 1; j < outputs.size(); ++j)
            EXPECT_NE (outputs[i].getSample (0, 200), outputs[j].getSample (0, 200)) << i << " and " << j;
    }
}

// One sample that is no audio (far out of range, infinite or not a number), as a broken
// plug-in upstream may send, is followed by 1 s of a 0.25 sine at 1 kHz: the output must
// neither stay loud nor fall silent, but end as it did for the same sine while the
// instance was fresh, for every machine and with the machine stage off and the filters on.
TEST (Vst3Stress, OneBadSampleNeitherSticksNorSilences)
{
    constexpr int blockSize = 512;

    struct Setting
    {
        int machine; // -1: the machine stage off, the filters on and the gains at their highest
        double rate;
    };

    for (const auto setting : { Setting { 0, 44100.0 }, Setting { 1, 44100.0 }, Setting { 2, 44100.0 }, Setting { 3, 44100.0 },
                                Setting { 4, 44100.0 }, Setting { 5, 44100.0 }, Setting { -1, 44100.0 }, Setting { 3, 192000.0 } })
    {
        SCOPED_TRACE ("machine " + juce::String (setting.machine) + " at " + juce::String (setting.rate) + " Hz");
        auto plugin = createInstance (setting.rate, blockSize);
        ASSERT_NE (plugin, nullptr);

        const bool stageOn = setting.machine >= 0;
        selectOnlyMachine (*plugin, stageOn ? setting.machine : 0);

        findParameter (*plugin, "Machine Power")->setValueNotifyingHost (stageOn ? 1.0f : 0.0f);

        // With the stage off: both filters on, and the gains and the width at their highest.
        if (! stageOn)
            for (const auto* name : { "Lpf Power", "Hpf Power", "Input Gain Knob", "Output Gain Knob", "Width Knob" })
                findParameter (*plugin, name)->setValueNotifyingHost (1.0f);

        plugin->prepareToPlay (setting.rate, blockSize);

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> first (2, blockSize);

        // Plays the first block, then the sine; returns the level of the sine's last 100 ms per channel, in dB.
        const auto play = [&] (float bad)
        {
            first.clear();
            first.setSample (0, blockSize / 2, bad);
            first.setSample (1, blockSize / 2, bad);
            plugin->processBlock (first, midi);

            const auto length = (int) setting.rate, tail = length / 10;
            juce::AudioBuffer<float> block (2, blockSize);
            std::array<double, 2> sumOfSquares {};
            bool finite = true;

            for (int start = 0; start < length; start += blockSize)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        block.setSample (ch, i, (float) (0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (start + i) / setting.rate)));

                plugin->processBlock (block, midi);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const auto s = (double) block.getSample (ch, i);
                        finite = finite && std::isfinite (s);

                        if (start + i >= length - tail && start + i < length)
                            sumOfSquares[(size_t) ch] += s * s;
                    }
            }

            EXPECT_TRUE (finite);
            std::array<double, 2> levels {};

            for (size_t ch = 0; ch < 2; ++ch)
                levels[ch] = 10.0 * std::log10 (sumOfSquares[ch] / tail + 1.0e-40);

            return levels;
        };

        // Silence first: the instance is fresh for this sine.
        const auto fresh = play (0.0f);

        for (const auto bad : badSamples)
        {
            SCOPED_TRACE ("bad sample " + juce::String (bad));
            const auto levels = play (bad);

            for (size_t ch = 0; ch < 2; ++ch)
                EXPECT_NEAR (levels[ch], fresh[ch], 1.0) << "channel " << ch;
        }

        plugin->releaseResources();
    }
}
