#pragma once

#include "HomeFolderSupport.h"
#include "ProcessorPresetManager.h"
#include "TessaformAudioProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <vector>

/** Reaches the processor's private members that tests observe. */
struct TessaformAudioProcessorTestAccess
{
    static const EnvelopeFollower* follower (const TessaformAudioProcessor& p, size_t index)
    {
        return p.levelFollowers[index].get();
    }

    static const MachineBank& machineBank (const TessaformAudioProcessor& p)
    {
        return p.machineBank;
    }
};

namespace crundel::test
{
    /** Prepares the processor as a host's wrapper does: rate and block size first, then prepareToPlay. */
    inline void prepare (TessaformAudioProcessor& p, double sampleRate, int blockSize)
    {
        p.setRateAndBufferSizeDetails (sampleRate, blockSize);
        p.prepareToPlay (sampleRate, blockSize);
    }

    /** Sets a parameter to a value in its own range, as a host would. */
    inline void setParameter (TessaformAudioProcessor& p, const char* id, float value)
    {
        auto* parameter = p.getValueTreeState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    inline float getParameter (TessaformAudioProcessor& p, const char* id)
    {
        return p.getValueTreeState().getRawParameterValue (id)->load();
    }

    inline juce::MemoryBlock getState (TessaformAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    inline void setMono (TessaformAudioProcessor& p)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::mono());
        ASSERT_TRUE (p.setBusesLayout (layout));
    }

    /** Fills a buffer with reproducible noise in -0.5..0.5. */
    inline void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, random.nextFloat() - 0.5f);
    }

    /** Runs silence through the processor until the gains' fade-in has finished. */
    inline void settle (TessaformAudioProcessor& p, int numSamples = 2048)
    {
        juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), numSamples);
        buffer.clear();
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
    }

    /** Records what a preset manager tells the user, instead of showing message boxes. */
    struct PresetReports
    {
        struct Report
        {
            juce::File file;
            juce::String reason;
        };

        explicit PresetReports (ProcessorPresetManager& manager)
        {
            manager.reportSaveFailure = [this] (const juce::File& file, const juce::String& reason) { add (saves, file, reason); };
            manager.reportLoadFailure = [this] (const juce::File& file, const juce::String& reason) { add (loads, file, reason); };
        }

        /** The reasons given, in order and joined by " | ", for the file or for every file. */
        juce::String reasons (const std::vector<Report>& reports, const juce::File& file = {}) const
        {
            const std::lock_guard<std::mutex> lock (mutex);
            juce::StringArray result;

            for (const auto& r : reports)
                if (file == juce::File() || r.file == file)
                    result.add (r.reason);

            return result.joinIntoString (" | ");
        }

        std::vector<Report> saves, loads;

    private:
        void add (std::vector<Report>& reports, const juce::File& file, const juce::String& reason)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            reports.push_back ({ file, reason });
        }

        mutable std::mutex mutex;
    };

    inline bool buffersEqual (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;

        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;

        return true;
    }
} // namespace crundel::test
