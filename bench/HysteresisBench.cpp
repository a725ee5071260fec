/*
 * Times the hysteresis stage on one fixed 1024-sample signal at 88.2 kHz for each of four solvers,
 * in three forms: our model on one channel, our model on two channels in one pass, and the test
 * reference run sample by sample. Each timed pass first restores the input, because processing is
 * in place. Every benchmark reports time per channel-sample, so the three forms compare directly.
 * Registration runs once during static initialisation, through the lambda that sets registered.
 */
#include <benchmark/benchmark.h>

#include "HysteresisModel.h"
#include "MachineModel.h"
#include "../tests/HysteresisReference.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
    // The model gets this rate through setSampleRate and the reference gets it as T = 1 / rate, so
    // both step at the same size.
    constexpr double oversampledRate = 88200.0;
    constexpr int numSamples = 1024;

    std::vector<float> makeSignal()
    {
        std::vector<float> signal ((size_t) numSamples);

        // A 110 Hz tone plus a weaker 3100 Hz tone; the peak is at most 0.3 × (0.9 + 0.3) = 0.36.
        for (int i = 0; i < numSamples; ++i)
            signal[(size_t) i] = (float) (0.3 * (0.9 * std::sin (2.0 * M_PI * 110.0 * i / oversampledRate)
                                                 + 0.3 * std::sin (2.0 * M_PI * 3100.0 * i / oversampledRate)));

        return signal;
    }

    /** Reports nanoseconds per processed channel-sample next to the usual timings. */
    void reportPerSample (benchmark::State& state, int numChannels = 1)
    {
        // Counts items as iterations × 1024 × channels; for example, 100 stereo iterations count
        // 204800 items.
        state.SetItemsProcessed ((int64_t) state.iterations() * numSamples * numChannels);
        // Iteration-invariant rate gives samples per second over all iterations, and kInvert turns
        // that into seconds per sample.
        state.counters["time_per_sample"] = benchmark::Counter ((double) (numSamples * numChannels),
                                                              benchmark::Counter::kIsIterationInvariantRate
                                                                  | benchmark::Counter::kInvert);
    }

    HysteresisModel makeModel (int solver)
    {
        HysteresisModel model;
        model.setParameters (0.82f, 0.65f, 0.7f);
        model.setSolver (solver);
        model.setSampleRate (oversampledRate);
        return model;
    }

    // state.range (0): solver value 0 RK2, 1 RK4, 2 NR4, 3 NR8.
    void BM_HysteresisModel (benchmark::State& state)
    {
        const auto input = makeSignal();
        auto samples = input;

        auto model = makeModel ((int) state.range (0));

        for (auto _ : state)
        {
            // Without this copy, each pass would process the previous pass's output rather than
            // the same input.
            std::copy (input.begin(), input.end(), samples.begin());
            MachineModel::processHysteresis (model, samples.data(), samples.size());
            benchmark::DoNotOptimize (samples.data());
            benchmark::ClobberMemory();
        }

        reportPerSample (state);
    }

    // Both channels of a machine in one pass; the time is per channel-sample, as the
    // reference's is, so the two compare directly.
    void BM_HysteresisStereo (benchmark::State& state)
    {
        const auto input = makeSignal();
        auto left = input, right = input;

        auto leftModel = makeModel ((int) state.range (0));
        // A copy of the left model, so both channels start with identical settings.
        auto rightModel = leftModel;

        for (auto _ : state)
        {
            std::copy (input.begin(), input.end(), left.begin());
            std::copy (input.begin(), input.end(), right.begin());
            MachineModel::processHysteresis (leftModel, rightModel, left.data(), right.data(), left.size());
            benchmark::DoNotOptimize (left.data());
            benchmark::DoNotOptimize (right.data());
            benchmark::ClobberMemory();
        }

        reportPerSample (state, 2);
    }

    void BM_HysteresisReference (benchmark::State& state)
    {
        const auto input = makeSignal();
        auto samples = input;
        // The model and the reference receive the same index, so the two sides line up by position
        // in the solver list.
        const auto solver = (HysteresisReference::Solver) state.range (0);

        HysteresisReference reference;
        reference.setMaterial (0.82f, 0.65f, 0.7f);
        reference.T = 1.0 / oversampledRate;

        for (auto _ : state)
        {
            // The reference converts each sample to double and back.
            for (size_t i = 0; i < input.size(); ++i)
                samples[i] = (float) reference.process (solver, (double) input[i]);

            benchmark::DoNotOptimize (samples.data());
            benchmark::ClobberMemory();
        }

        reportPerSample (state);
    }

    // Ours (one channel, and two channels in one pass) and the reference side by side for
    // each solver.
    const bool registered = []
    {
        // The index into this array is also the argument passed to all three benchmarks.
        const char* solverNames[] = { "RK2", "RK4", "NR4", "NR8" };

        for (int solver = 0; solver < 4; ++solver)
        {
            const auto prefix = std::string ("Hysteresis/") + solverNames[solver];
            benchmark::RegisterBenchmark ((prefix + "/model").c_str(), BM_HysteresisModel)->Arg (solver);
            benchmark::RegisterBenchmark ((prefix + "/stereo").c_str(), BM_HysteresisStereo)->Arg (solver);
            benchmark::RegisterBenchmark ((prefix + "/reference").c_str(), BM_HysteresisReference)->Arg (solver);
        }

        return true;
    }();
}
