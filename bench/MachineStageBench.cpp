#include <benchmark/benchmark.h>

#include <BinaryData.h>
#include <juce_dsp/juce_dsp.h>

#include "MachineModel.h"

#include <cmath>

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
        juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>> shelf;
        *shelf.state = *juce::dsp::IIR::Coefficients<float>::makeLowShelf (sampleRate, 25.0f, 0.70710677f, 0.06309573f);
        shelf.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });

        timeOnBlock (state, [&] (juce::dsp::AudioBlock<float>& block) { shelf.process (juce::dsp::ProcessContextReplacing<float> (block)); });
    }

    // state.range (0): 0 for machine A's 5032-frame response at 44.1 kHz, 2 for machine C's
    // 60328 frames at 96 kHz, the shortest and the longest.
    void BM_Stage_Convolution (benchmark::State& state)
    {
        const auto machine = (int) state.range (0);
        juce::dsp::Convolution convolution { juce::dsp::Convolution::Latency { 0 } };
        convolution.loadImpulseResponse (machine == 0 ? BinaryData::MPC60A_wav : BinaryData::SP1200_1_dc_wav,
                                         (size_t) (machine == 0 ? BinaryData::MPC60A_wavSize : BinaryData::SP1200_1_dc_wavSize),
                                         juce::dsp::Convolution::Stereo::yes, juce::dsp::Convolution::Trim::no, 0,
                                         juce::dsp::Convolution::Normalise::no);

        for (int attempt = 0; attempt < 4000 && convolution.getCurrentIRSize() <= 1; ++attempt)
        {
            convolution.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
            juce::Thread::sleep (5);
        }

        if (convolution.getCurrentIRSize() <= 1)
        {
            state.SkipWithError ("impulse response did not load");
            return;
        }

        timeOnBlock (state, [&] (juce::dsp::AudioBlock<float>& block) { convolution.process (juce::dsp::ProcessContextReplacing<float> (block)); });
    }
}

BENCHMARK (BM_Stage_Oversampling)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Stage_Hysteresis)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Stage_LowShelf)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Stage_Convolution)->ArgName ("machine")->Arg (0)->Arg (2)->Unit (benchmark::kMicrosecond);
