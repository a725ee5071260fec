#include <benchmark/benchmark.h>

#include "TessaformAudioProcessor.h"

#include <cmath>
#include <memory>

namespace
{
    const char* const machineButtons[] = { "typeAbutton", "typeBbutton", "typeCbutton",
                                           "typeDbutton", "typeEbutton", "typeFbutton" };

    void setSwitch (TessaformAudioProcessor& processor, const char* parameterID, bool on)
    {
        if (auto* parameter = processor.getValueTreeState().getParameter (parameterID))
            parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
    }

    /**
        The whole processBlock on stereo blocks of range 2's size with default settings,
        for each machine (0 to 5 for A to F) or with the machine stage off (-1). The
        realtime factor is seconds of audio processed per second of processing.
    */
    void BM_ProcessBlock (benchmark::State& state)
    {
        const auto machine = (int) state.range (0);
        const auto sampleRate = (double) state.range (1);
        const auto blockSize = (int) state.range (2);

        auto processor = std::make_unique<TessaformAudioProcessor>();

        for (int i = 0; i < 6; ++i)
            setSwitch (*processor, machineButtons[i], i == machine);

        setSwitch (*processor, "MpowerPower", machine >= 0);

        processor->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> input (2, blockSize), buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                input.setSample (channel, i, (float) (0.5 * std::sin (2.0 * M_PI * (220.0 + 110.0 * channel) * i / sampleRate)));

        // A second of audio first, so that the gain ramps have settled and the impulse
        // responses have had time to load in the background.
        for (int block = 0; block < (int) sampleRate / blockSize; ++block)
        {
            buffer.makeCopyOf (input, true);
            processor->processBlock (buffer, midi);
        }

        for (auto _ : state)
        {
            buffer.makeCopyOf (input, true);
            processor->processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        state.counters["realtime_factor"] = benchmark::Counter (blockSize / sampleRate,
                                                                benchmark::Counter::kIsIterationInvariantRate);
        processor->releaseResources();
    }
}

BENCHMARK (BM_ProcessBlock)
    ->ArgNames ({ "machine", "rate", "block" })
    ->ArgsProduct ({ { -1, 0, 1, 2, 3, 4, 5 }, { 44100, 48000, 96000 }, { 512 } })
    ->Unit (benchmark::kMicrosecond);

// Small host blocks, with the shortest and the longest response.
BENCHMARK (BM_ProcessBlock)
    ->ArgNames ({ "machine", "rate", "block" })
    ->ArgsProduct ({ { 0, 2 }, { 48000, 96000 }, { 64 } })
    ->Unit (benchmark::kMicrosecond);
