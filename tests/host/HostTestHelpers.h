#pragma once

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include <dlfcn.h>

/** Loading the built bundle through the framework's own VST3 hosting, as a host would. */
namespace crundel::host
{
    /** The number of parameters of our own; the wrapper adds its bypass parameter after them. */
    inline constexpr int numOwnParameters = 23;

    inline juce::File getBundle()
    {
        return juce::File (CRUNDEL_VST3_BUNDLE);
    }

    /** The plug-in's resampler library brings in the system's OpenMP runtime, which
        allocates a few bytes when it is loaded and never frees them. Unloaded with the
        plug-in, they show as a leak under LeakSanitizer, in a library that is gone by then
        and so cannot be named in a suppression. Like a host that uses the runtime itself,
        the test host keeps it loaded for its whole life. */
    inline void keepOpenMpRuntimeLoaded()
    {
        [[maybe_unused]] static const auto* runtime = dlopen ("libgomp.so.1", RTLD_NOW | RTLD_NODELETE);
    }

    inline juce::OwnedArray<juce::PluginDescription> scanBundle()
    {
        keepOpenMpRuntimeLoaded();
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, getBundle().getFullPathName());
        return found;
    }

    inline std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate = 44100.0, int blockSize = 512)
    {
        auto found = scanBundle();

        if (found.size() != 1)
            return {};

        juce::VST3PluginFormat format;
        juce::String error;
        return format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
    }

    inline juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
    {
        for (auto* p : plugin.getParameters())
            if (p->getName (100) == name)
                return p;

        return nullptr;
    }

    /** Sets every parameter of our own to a random value (switches to on or off). */
    inline void randomiseParameters (juce::AudioPluginInstance& plugin, juce::Random& random)
    {
        const auto& parameters = plugin.getParameters();

        for (int i = 0; i < numOwnParameters; ++i)
        {
            auto* p = parameters[i];
            const auto steps = p->getNumSteps();
            const auto value = steps == 2 ? (random.nextBool() ? 1.0f : 0.0f) : random.nextFloat();
            p->setValueNotifyingHost (value);
        }
    }

    inline juce::MemoryBlock getState (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock block;
        plugin.getStateInformation (block);
        return block;
    }

    inline void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float level = 0.5f)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, level * (2.0f * random.nextFloat() - 1.0f));
    }

    /** True when no sample is NaN, infinite or subnormal. */
    inline ::testing::AssertionResult allSamplesNormal (const juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto s = buffer.getSample (ch, i);
                const auto kind = std::fpclassify (s);

                if (kind == FP_NAN || kind == FP_INFINITE || kind == FP_SUBNORMAL)
                    return ::testing::AssertionFailure() << "sample " << i << " of channel " << ch << " is " << s;
            }

        return ::testing::AssertionSuccess();
    }

    /** The level of what a plug-in gave, over every sample of every channel. */
    struct OutputLevel
    {
        void add (const juce::AudioBuffer<float>& buffer)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            {
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const auto s = buffer.getSample (ch, i);
                    sumOfSquares += static_cast<double> (s) * s;
                    peak = std::max (peak, std::abs (s));
                }
            }

            numSamples += static_cast<juce::int64> (buffer.getNumChannels()) * buffer.getNumSamples();
        }

        double getRms() const { return numSamples > 0 ? std::sqrt (sumOfSquares / static_cast<double> (numSamples)) : 0.0; }

        double sumOfSquares = 0.0;
        juce::int64 numSamples = 0;
        float peak = 0.0f;
    };

    /** The RMS level of fillNoise's noise at its default level: 0.5 / sqrt (3). */
    inline const double noiseRms = 0.5 / std::sqrt (3.0);

    /** Feeds noise through a prepared plug-in on a thread of its own, as a host's audio
        thread does, until it is destroyed. */
    class BackgroundAudio
    {
    public:
        BackgroundAudio (juce::AudioPluginInstance& pluginToRun, int blockSize, juce::int64 seed)
            : plugin (pluginToRun),
              thread ([this, blockSize, seed] { run (blockSize, seed); })
        {
        }

        ~BackgroundAudio() { stop(); }

        /** Lets the block in progress finish and stops. */
        void stop()
        {
            running = false;

            if (thread.joinable())
                thread.join();
        }

        /** False once any output sample was NaN, infinite or subnormal. */
        bool allSamplesWereNormal() const noexcept { return allNormal.load(); }

        /** The number of blocks processed so far. */
        int getNumBlocks() const noexcept { return numBlocks.load(); }

        /** The level of everything the plug-in gave; read it only after stop(). */
        const OutputLevel& getLevel() const noexcept { return level; }

    private:
        void run (int blockSize, juce::int64 seed)
        {
            juce::Random random (seed);
            juce::AudioBuffer<float> block (2, blockSize);
            juce::MidiBuffer midi;

            while (running.load())
            {
                fillNoise (block, random);
                plugin.processBlock (block, midi);

                if (! allSamplesNormal (block))
                    allNormal = false;

                level.add (block);
                ++numBlocks;
            }
        }

        juce::AudioPluginInstance& plugin;
        std::atomic<bool> running { true };
        std::atomic<bool> allNormal { true };
        std::atomic<int> numBlocks { 0 };
        OutputLevel level;
        std::thread thread;
    };
} // namespace crundel::host
