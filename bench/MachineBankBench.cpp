#include <benchmark/benchmark.h>

#include <juce_core/juce_core.h>

#include "MachineBank.h"

#include <cmath>

namespace
{
    constexpr int blockSize = 512;

    /**
        The machine stage alone, as the audio callback drives it: oversampling order 1,
        NR4, one machine selected, stereo blocks of 512 samples. The realtime factor is
        seconds of audio processed per second of processing.
    */
    void BM_MachineBank (benchmark::State& state)
    {
        const auto machine = (int) state.range (0);
        const auto sampleRate = (double) state.range (1);

        MachineBank bank;
        bank.setOversamplingOrder (1);
        bank.setSolver (2);
        bank.selectMachine (machine / 2, machine % 2);

        // Wait (bounded) until every impulse response has loaded, so that the real
        // convolution is measured rather than the one-sample placeholder.
        bool loaded = false;

        for (int attempt = 0; attempt < 4000 && ! loaded; ++attempt)
        {
            bank.prepare (sampleRate, blockSize);
            loaded = bank.getMachine (machine).getImpulseResponseSize() > 1;

            if (! loaded)
                juce::Thread::sleep (5);
        }

        if (! loaded)
        {
            state.SkipWithError ("impulse response did not load");
            return;
        }

        juce::AudioBuffer<float> input (2, blockSize), buffer (2, blockSize);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                input.setSample (channel, i, (float) (0.5 * std::sin (2.0 * M_PI * (220.0 + 110.0 * channel) * i / sampleRate)));

        for (auto _ : state)
        {
            buffer.makeCopyOf (input, true);
            bank.process (buffer);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        state.counters["realtime_factor"] = benchmark::Counter (blockSize / sampleRate,
                                                                benchmark::Counter::kIsIterationInvariantRate);
    }
}

BENCHMARK (BM_MachineBank)
    ->ArgNames ({ "machine", "rate" })
    ->ArgsProduct ({ { 0, 1, 2, 3, 4, 5 }, { 44100, 48000, 96000 } })
    ->Unit (benchmark::kMicrosecond);
