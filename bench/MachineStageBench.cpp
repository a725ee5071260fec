#include <benchmark/benchmark.h>

#include <BinaryData.h>
#include <juce_dsp/juce_dsp.h>

#include "BlockTimes.h"
#include "DoubleStateBiquad.h"
#include "MachineModel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

/*
    The machine stage taken apart, one stage per benchmark, each on what it sees in one
    512-sample stereo block at 48 kHz with the machines' settings (oversampling order 1,
    NR4). Their times (microseconds per block) next to BM_ProcessBlock give the per-stage
    table of the README.
*/
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    void fillStereo (juce::AudioBuffer<float>& buffer, double rate, float gain)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, gain * (float) std::sin (2.0 * M_PI * (220.0 + 110.0 * channel) * i / rate));
    }

    /** Times a stage that works in place on a 512-sample stereo block. */
    template <typename Stage>
    void timeOnBlock (benchmark::State& state, Stage&& process)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        fillStereo (buffer, sampleRate, 0.15f);
        juce::dsp::AudioBlock<float> block (buffer);

        for (auto _ : state)
        {
            process (block);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    }

    void BM_Stage_Oversampling (benchmark::State& state)
    {
        juce::dsp::Oversampling<float> oversampler (2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
        oversampler.setUsingIntegerLatency (true);
        oversampler.initProcessing (blockSize);

        timeOnBlock (state, [&] (juce::dsp::AudioBlock<float>& block)
        {
            oversampler.processSamplesUp (block);
            oversampler.processSamplesDown (block);
        });
    }

    void BM_Stage_Hysteresis (benchmark::State& state)
    {
        HysteresisModel left, right;

        for (auto* h : { &left, &right })
        {
            h->setParameters (0.82f, 0.65f, 0.7f);
            h->setSolver (HysteresisModel::NR4);
            h->setSampleRate (2.0 * sampleRate);
        }

        juce::AudioBuffer<float> input (2, 2 * blockSize), buffer (2, 2 * blockSize);
        fillStereo (input, 2.0 * sampleRate, 0.15f);

        for (auto _ : state)
        {
            buffer.makeCopyOf (input, true);
            MachineModel::processHysteresis (left, right, buffer.getWritePointer (0), buffer.getWritePointer (1), (size_t) buffer.getNumSamples());
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    }

    void BM_Stage_LowShelf (benchmark::State& state)
    {
        DoubleStateBiquad shelf;
        shelf.setCoefficients (*juce::dsp::IIR::Coefficients<float>::makeLowShelf (sampleRate, 25.0f, 0.70710677f, 0.06309573f));

        timeOnBlock (state, [&] (juce::dsp::AudioBlock<float>& block) { shelf.process (block); });
    }

    /**
        The convolution alone, for machine A's 5032-frame response (state.range (0) = 0, the
        shortest) or machine C's 60328 frames at 96 kHz (2, the longest), brought to a host
        rate (range 1) as the machine brings it, at a host block size (range 2), with the whole
        response partitioned at the block size (range 3 = 0) or a head of that size at the
        block size and the rest in partitions of the head size. The time is per 512 samples
        whatever the block size; the block counters show how uneven the blocks are, since a
        long partition is computed within one block.
    */
    void BM_Stage_Convolution (benchmark::State& state)
    {
        const auto machine = (int) state.range (0);
        const auto rate = (double) state.range (1);
        const auto hostBlockSize = (int) state.range (2);
        const auto headSize = (int) state.range (3);

        MachineModel model (machine / 2, machine % 2);
        model.prepare (rate, hostBlockSize);
        auto response = model.getLoadedImpulseResponse();

        auto convolution = headSize == 0 ? std::make_unique<juce::dsp::Convolution> (juce::dsp::Convolution::Latency { 0 })
                                         : std::make_unique<juce::dsp::Convolution> (juce::dsp::Convolution::NonUniform { headSize });

        convolution->loadImpulseResponse (std::move (response), rate, juce::dsp::Convolution::Stereo::yes,
                                          juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);

        for (int attempt = 0; attempt < 4000 && convolution->getCurrentIRSize() <= 1; ++attempt)
        {
            convolution->prepare ({ rate, (juce::uint32) hostBlockSize, 2 });
            juce::Thread::sleep (5);
        }

        if (convolution->getCurrentIRSize() <= 1)
        {
            state.SkipWithError ("impulse response did not load");
            return;
        }

        const auto length = std::max (blockSize, hostBlockSize);
        juce::AudioBuffer<float> buffer (2, length);
        fillStereo (buffer, rate, 0.15f);
        juce::dsp::AudioBlock<float> whole (buffer);
        std::vector<float> blockTimes;
        blockTimes.reserve (1 << 20);

        for (auto _ : state)
        {
            for (int start = 0; start < length; start += hostBlockSize)
            {
                auto block = whole.getSubBlock ((size_t) start, (size_t) hostBlockSize);
                const auto began = std::chrono::steady_clock::now();
                convolution->process (juce::dsp::ProcessContextReplacing<float> (block));

                if (blockTimes.size() < blockTimes.capacity())
                    blockTimes.push_back ((float) std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - began).count());
            }

            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        reportBlockTimes (state, blockTimes, 1.0e6 * hostBlockSize / rate, std::max (1, headSize / hostBlockSize));
    }
}

BENCHMARK (BM_Stage_Oversampling)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Stage_Hysteresis)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Stage_LowShelf)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Stage_Convolution)
    ->ArgNames ({ "machine", "rate", "block", "head" })
    ->ArgsProduct ({ { 0, 2 }, { 48000, 96000 }, { 512, 64 }, { 0, 512, 1024, 2048 } })
    ->Unit (benchmark::kMicrosecond);

// Machine C's response, the longest, at small blocks and high rates: the head sizes next to
// one another, for the worst single block.
BENCHMARK (BM_Stage_Convolution)
    ->ArgNames ({ "machine", "rate", "block", "head" })
    ->ArgsProduct ({ { 2 }, { 96000, 192000 }, { 32, 64, 128, 256, 512 }, { 0, 256, 512, 1024, 2048 } })
    ->Unit (benchmark::kMicrosecond);
