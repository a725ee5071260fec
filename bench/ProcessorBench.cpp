#include <benchmark/benchmark.h>

#include "BlockTimes.h"
#include "TessaformAudioProcessor.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
    const char* const machineButtons[] = { "typeAbutton", "typeBbutton", "typeCbutton",
                                           "typeDbutton", "typeEbutton", "typeFbutton" };

    void setSwitch (TessaformAudioProcessor& processor, const char* parameterID, bool on)
    {
        if (auto* parameter = processor.getValueTreeState().getParameter (parameterID))
            parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
    }

    /** A processor with one machine (0 to 5 for A to F) or the machine stage off (-1),
        prepared for stereo blocks. */
    std::unique_ptr<TessaformAudioProcessor> preparedProcessor (int machine, double sampleRate, int blockSize)
    {
        auto processor = std::make_unique<TessaformAudioProcessor>();

        for (int i = 0; i < 6; ++i)
            setSwitch (*processor, machineButtons[i], i == machine);

        setSwitch (*processor, "MpowerPower", machine >= 0);

        processor->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        return processor;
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

        auto processor = preparedProcessor (machine, sampleRate, blockSize);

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

    /**
        The whole processBlock as BM_ProcessBlock runs it, timed block by block: what a
        host's deadline sees. Every 128 blocks (a whole number of cycles of any tail
        partition of the convolution) make one iteration; the heaviest block is the
        median cost of the most expensive block of that cycle (see reportBlockTimes).
    */
    void BM_ProcessBlockTimes (benchmark::State& state)
    {
        const auto machine = (int) state.range (0);
        const auto sampleRate = (double) state.range (1);
        const auto blockSize = (int) state.range (2);
        constexpr int cycleLength = 128;

        auto processor = preparedProcessor (machine, sampleRate, blockSize);

        juce::AudioBuffer<float> input (2, blockSize * cycleLength), buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (channel, i, (float) (0.5 * std::sin (2.0 * M_PI * (220.0 + 110.0 * channel) * i / sampleRate)));

        // A second of audio first, as in BM_ProcessBlock, in whole cycles.
        const auto settleBlocks = ((int) sampleRate / blockSize / cycleLength + 1) * cycleLength;

        for (int block = 0; block < settleBlocks; ++block)
        {
            buffer.copyFrom (0, 0, input, 0, (block % cycleLength) * blockSize, blockSize);
            buffer.copyFrom (1, 0, input, 1, (block % cycleLength) * blockSize, blockSize);
            processor->processBlock (buffer, midi);
        }

        std::vector<float> blockTimes;
        blockTimes.reserve (1 << 20);

        for (auto _ : state)
        {
            for (int block = 0; block < cycleLength; ++block)
            {
                buffer.copyFrom (0, 0, input, 0, block * blockSize, blockSize);
                buffer.copyFrom (1, 0, input, 1, block * blockSize, blockSize);

                const auto began = std::chrono::steady_clock::now();
                processor->processBlock (buffer, midi);

                if (blockTimes.size() < blockTimes.capacity())
                    blockTimes.push_back ((float) std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - began).count());

                benchmark::DoNotOptimize (buffer.getReadPointer (0));
            }
        }

        reportBlockTimes (state, blockTimes, 1.0e6 * blockSize / sampleRate, cycleLength);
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

// Single blocks at small block sizes and high rates, where a tail partition of the
// convolution falls into one block: machine C (the longest response) and machine A.
BENCHMARK (BM_ProcessBlockTimes)
    ->ArgNames ({ "machine", "rate", "block" })
    ->ArgsProduct ({ { 2 }, { 96000, 192000 }, { 32, 64, 128, 256 } })
    ->Unit (benchmark::kMillisecond);

BENCHMARK (BM_ProcessBlockTimes)
    ->ArgNames ({ "machine", "rate", "block" })
    ->ArgsProduct ({ { 0 }, { 96000 }, { 32 } })
    ->Unit (benchmark::kMillisecond);
