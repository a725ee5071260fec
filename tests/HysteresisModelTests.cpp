#include <gtest/gtest.h>

#include "HysteresisKernel.h"
#include "HysteresisModel.h"
#include "HysteresisReference.h"
#include "MachineModel.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace
{
    constexpr double quiet_NaN = std::numeric_limits<double>::quiet_NaN();

    double reversibility (const HysteresisModel& model)
    {
        return 1.0 - model.oneMinusC;
    }
}

//==============================================================================
TEST (HysteresisModel, ConstructedWithDefaultMaterialAndRate)
{
    const HysteresisModel model;

    EXPECT_DOUBLE_EQ (model.T, 1.0 / 48000.0);
    EXPECT_NEAR (model.nrStep, 1.0964912280701755e-05, 1e-20);
    EXPECT_EQ (model.M_s, 1.0);
    EXPECT_EQ (model.a, 0.25);
    EXPECT_EQ (model.alpha, 0.0016);
    EXPECT_EQ (model.k, 0.47875);
    EXPECT_EQ (model.upperLimit, 20.0);
    EXPECT_DOUBLE_EQ (reversibility (model), 0.17);
    EXPECT_DOUBLE_EQ (model.MsOverAAlpha, 0.0064);
    EXPECT_DOUBLE_EQ (model.cMsOverA, 0.68);
    EXPECT_DOUBLE_EQ (model.cMsOverAAlpha, 0.001088);
    EXPECT_DOUBLE_EQ (model.cMsAlphaOverA2, 0.004352);
    EXPECT_DOUBLE_EQ (model.cMsAlpha2OverA2, 6.9632e-06);
    EXPECT_EQ (model.M_n1, 0.0);
    EXPECT_EQ (model.H_n1, 0.0);
    EXPECT_EQ (model.H_d_n1, 0.0);
}

TEST (HysteresisModel, MachineSettingsGiveTheirMaterial)
{
    struct Case { float drive, width, saturation; double M_s, a, c; };

    const Case cases[] = {
        { 0.82f, 0.65f, 0.7f, 0.95, 0.192698, 0.581608 },
        { 0.82f, 0.7f,  0.6f, 1.1,  0.223124, 0.537723 },
        { 0.82f, 0.1f,  0.6f, 1.1,  0.223124, 0.938683 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "width " << c.width << ", saturation " << c.saturation);

        HysteresisModel model;
        model.k = 1.0;
        model.upperLimit = 5.0;
        model.setParameters (c.drive, c.width, c.saturation);

        EXPECT_NEAR (model.M_s, c.M_s, 5e-7);
        EXPECT_NEAR (model.a, c.a, 5e-7);
        EXPECT_NEAR (reversibility (model), c.c, 5e-7);
        EXPECT_EQ (model.alpha, 0.0016);
        EXPECT_EQ (model.k, 0.47875);
        EXPECT_EQ (model.upperLimit, 20.0);

        // The cached products must agree with the quotients they stand for.
        const auto cc = reversibility (model);
        EXPECT_NEAR (model.MsOverAAlpha, model.M_s / model.a * model.alpha, 1e-15);
        EXPECT_NEAR (model.cMsOverA, cc * model.M_s / model.a, 1e-14);
        EXPECT_NEAR (model.cMsOverAAlpha, cc * model.M_s / model.a * model.alpha, 1e-16);
        EXPECT_NEAR (model.cMsAlphaOverA2, cc * model.M_s * model.alpha / (model.a * model.a), 1e-15);
        EXPECT_NEAR (model.cMsAlpha2OverA2, cc * model.M_s * model.alpha * model.alpha / (model.a * model.a), 1e-18);
    }
}

TEST (HysteresisModel, SampleRateSetsPeriodAndNewtonStepButKeepsState)
{
    HysteresisModel model;
    model.M_n1 = 0.3;
    model.H_n1 = 0.2;
    model.H_d_n1 = -4.0;

    model.setSampleRate (88200.0);

    EXPECT_DOUBLE_EQ (model.T, 1.0 / 88200.0);
    EXPECT_NEAR (model.nrStep, 5.967299e-06, 5e-13);
    EXPECT_EQ (model.M_n1, 0.3);
    EXPECT_EQ (model.H_n1, 0.2);
    EXPECT_EQ (model.H_d_n1, -4.0);
}

TEST (HysteresisModel, SolverMapping)
{
    using Step = HysteresisModel::Step;
    struct Case { int value; Step step; int iterations; };

    const Case cases[] = {
        { 0, Step::rungeKutta2, 0 },
        { 1, Step::rungeKutta4, 0 },
        { 2, Step::newtonRaphson, 4 },
        { 3, Step::newtonRaphson, 8 },
        { 7, Step::rungeKutta2, 0 },
        { -1, Step::rungeKutta2, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        HysteresisModel model;
        model.setSolver (c.value);
        EXPECT_EQ (model.getStep(), c.step);
        EXPECT_EQ (model.getNumIterations(), c.iterations);
    }

    // Leaving RK4 for NR4 must also restore the Newton step, not just the count.
    HysteresisModel model;
    model.setSolver (1);
    model.setSolver (2);
    EXPECT_EQ (model.getStep(), Step::newtonRaphson);
    EXPECT_EQ (model.getNumIterations(), 4);

    model.setSolver (3);
    model.setSolver (-1);
    EXPECT_EQ (model.getStep(), Step::rungeKutta2);
    EXPECT_EQ (model.getNumIterations(), 0);
}

TEST (HysteresisModel, NeverSetSolverReturnsPreviousMagnetisation)
{
    HysteresisModel model;

    for (const auto& [H, H_d] : { std::pair { 0.5, 1000.0 }, { -1.0, -5.0e4 }, { 0.0, 0.0 } })
        EXPECT_EQ (model.solveNR (H, H_d), 0.0);

    std::vector<float> samples { 0.9f, -0.4f, 0.1f, 0.7f };
    MachineModel::processHysteresis (model, samples.data(), samples.size());

    for (auto s : samples)
        EXPECT_EQ (s, 0.0f);
}

//==============================================================================
TEST (HysteresisModel, SmallQBoundsAreExclusive)
{
    // With a = 1 and M = 0, Q equals H exactly.
    struct Case { double H; bool small; };
    const Case cases[] = { { 0.0, true }, { 0.000999, true }, { -0.000999, true },
                           { 0.001, false }, { -0.001, false }, { quiet_NaN, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.H);
        HysteresisModel model;
        model.a = 1.0;
        model.dMdt (0.0, c.H, 1.0);

        if (! std::isnan (c.H))
        {
            EXPECT_EQ (model.Q, c.H) << "Q must be H here";
        }

        EXPECT_EQ (model.smallQ, c.small);

        if (c.small)
        {
            EXPECT_EQ (model.L_prime, 0.3333333333333333);
        }
        else if (! std::isnan (c.H))
        {
            // About 1/3 - H^2/15, whose second term is 6.7e-8 here: compared with the
            // closed form in long double, with a tolerance far below that term and far
            // above the 7.4e-13 that double precision leaves here.
            const auto exact = HysteresisReferenceOf<long double>::langevinD1 (static_cast<long double> (c.H));
            EXPECT_NEAR (model.L_prime, static_cast<double> (exact), 1e-10);
        }
    }

    // Just above the threshold the closed form is used, not the constant.
    HysteresisModel model;
    model.a = 1.0;
    model.dMdt (0.0, 0.001, 1.0);
    EXPECT_NE (model.L_prime, 0.3333333333333333);
}

TEST (HysteresisModel, ZeroFieldIsFiniteAndRestingFieldGivesNoChange)
{
    HysteresisModel model;
    model.setParameters (0.82f, 0.65f, 0.7f);

    // Q = 0: coth is infinite, yet the small-Q forms keep the result finite.
    const auto rising = model.dMdt (0.0, 0.0, 100.0);
    EXPECT_TRUE (std::isinf (model.coth));
    EXPECT_TRUE (std::isfinite (rising));
    EXPECT_NEAR (rising, model.cMsOverA / 3.0 * 100.0 / (1.0 - model.cMsOverAAlpha / 3.0), 1e-9);

    for (const auto& [M, H] : { std::pair { 0.0, 0.0 }, { 0.3, 0.1 }, { -0.5, 0.7 }, { 0.2, -0.9 } })
    {
        SCOPED_TRACE (testing::Message() << "M " << M << ", H " << H);
        EXPECT_EQ (model.dMdt (M, H, 0.0), 0.0);

        // H_d = 0 counts as rising.
        EXPECT_DOUBLE_EQ (model.f1_denom, model.oneMinusC * model.k - model.M_diff * model.alpha);
    }
}

TEST (HysteresisModel, IrreversibleTermActsOnlyWhenFieldAndDistanceAgree)
{
    HysteresisModel model;
    model.setParameters (0.82f, 0.65f, 0.7f);

    // M_diff > 0 at (M = -0.5, H = 0.2), M_diff < 0 at (M = 0.5, H = -0.2), M_diff = 0 at (0, 0).
    struct Case { double M, H, H_d; bool acts; };
    const Case cases[] = {
        { -0.5,  0.2,  10.0, true },
        { -0.5,  0.2,   0.0, true },
        { -0.5,  0.2, -10.0, false },
        {  0.5, -0.2, -10.0, true },
        {  0.5, -0.2,  10.0, false },
        {  0.5, -0.2,   0.0, false },
        {  0.0,  0.0,  10.0, false },
        {  0.0,  0.0, -10.0, false },
        { -0.5,  0.2, quiet_NaN, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "M " << c.M << ", H " << c.H << ", H_d " << c.H_d);
        model.dMdt (c.M, c.H, c.H_d);
        EXPECT_EQ (model.k1, c.acts ? model.oneMinusC : 0.0);
    }
}

//==============================================================================
// Each solver against the plain reference evaluation, through the owner's per-sample
// protocol (differentiator, step, guard, state), on a loud two-tone signal at the
// oversampled rate of the machines.
TEST (HysteresisModel, SolversMatchStraightforwardEvaluation)
{
    struct Case { int solver; HysteresisReference::Solver reference; };
    const Case cases[] = { { 0, HysteresisReference::RK2 }, { 1, HysteresisReference::RK4 },
                           { 2, HysteresisReference::NR4 }, { 3, HysteresisReference::NR8 } };

    struct Material { float width, saturation; };
    const Material materials[] = { { 0.65f, 0.7f }, { 0.7f, 0.6f }, { 0.1f, 0.6f } };

    constexpr double rate = 88200.0;
    constexpr int numSamples = 4096;

    std::vector<float> input ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
        input[(size_t) i] = (float) (0.9 * std::sin (2.0 * M_PI * 110.0 * i / rate)
                                     + 0.3 * std::sin (2.0 * M_PI * 3100.0 * i / rate));

    for (const auto& material : materials)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "solver " << c.solver << ", width " << material.width);

            HysteresisModel model;
            model.setParameters (0.82f, material.width, material.saturation);
            model.setSolver (c.solver);
            model.setSampleRate (rate);

            HysteresisReference reference;
            reference.setMaterial (0.82f, material.width, material.saturation);
            reference.T = 1.0 / rate;

            auto samples = input;
            MachineModel::processHysteresis (model, samples.data(), samples.size());

            double largest = 0.0;

            for (int i = 0; i < numSamples; ++i)
            {
                const auto expected = reference.process (c.reference, (double) input[(size_t) i]);
                largest = std::max (largest, std::abs (expected));

                // Tolerance: 1e-6 absolute on the float output, a few float ulps at |M| < 2.
                ASSERT_NEAR (samples[(size_t) i], expected, 1e-6) << "sample " << i;
            }

            // Tolerance: 1e-9 relative on the final double state.
            EXPECT_NEAR (model.M_n1, reference.Mp, 1e-9 * std::max (1.0, std::abs (reference.Mp)));
            EXPECT_GT (largest, 0.1) << "the signal must actually drive the material";
        }
    }
}

//==============================================================================
namespace
{
    constexpr double testRate = 88200.0;
    constexpr int signalLength = 4096;

    struct TestSignal
    {
        const char* name;
        double tolerance; // absolute, full scale being 1
        std::vector<float> samples;
    };

    std::vector<float> makeSignal (const std::function<double (int)>& sample)
    {
        std::vector<float> signal ((size_t) signalLength);

        for (int i = 0; i < signalLength; ++i)
            signal[(size_t) i] = (float) sample (i);

        return signal;
    }

    double sine (double frequency, int i)     { return std::sin (2.0 * M_PI * frequency * i / testRate); }

    /** The signals the two-lane path is held to, as a machine feeds them to its hysteresis:
        after its input gain of 0.3, at its oversampled rate. */
    std::vector<TestSignal> testSignals()
    {
        // A fixed linear congruential generator, so the noise is the same everywhere.
        std::uint32_t seed = 12345;
        const auto noise = [&seed] (int)
        {
            seed = seed * 1664525u + 1013904223u;
            return (double) seed / 2147483648.0 - 1.0;
        };

        const auto twoTone = [] (int i) { return 0.9 * sine (110.0, i) + 0.3 * sine (3100.0, i); };

        constexpr double inputGain = 0.3;

        // The tolerances are above what double rounding alone does to the plain formulas
        // (the reference against itself in long double): up to 1.6e-11 for the bench
        // signal, 1.3e-11 for the 19 kHz sine and 3.2e-10 for the noise, whose large field
        // derivatives amplify last-bit differences in the small-Q cancellations.
        return {
            { "bench signal", 5e-11, makeSignal ([&] (int i) { return inputGain * twoTone (i); }) },
            { "-40 dBFS sine", 1e-11, makeSignal ([] (int i) { return inputGain * 0.01 * sine (997.0, i); }) },
            { "full-scale 19 kHz sine", 5e-11, makeSignal ([] (int i) { return inputGain * sine (19000.0, i); }) },
            { "loud noise", 1e-9, makeSignal ([&] (int i) { return inputGain * noise (i); }) },
            { "10x hot two-tone", 1e-9, makeSignal ([&] (int i) { return inputGain * 10.0 * twoTone (i); }) },
        };
    }

    struct SolverCase { int solver; HysteresisReference::Solver reference; const char* name; };
    const SolverCase solverCases[] = { { 0, HysteresisReference::RK2, "RK2" }, { 1, HysteresisReference::RK4, "RK4" },
                                       { 2, HysteresisReference::NR4, "NR4" }, { 3, HysteresisReference::NR8, "NR8" } };

    struct MaterialCase { float width, saturation; };
    const MaterialCase materialCases[] = { { 0.65f, 0.7f }, { 0.7f, 0.6f }, { 0.1f, 0.6f } };

    using ExactReference = HysteresisReferenceOf<long double>;

    HysteresisModel makeModel (const MaterialCase& material, int solver)
    {
        HysteresisModel model;
        model.setParameters (0.82f, material.width, material.saturation);
        model.setSolver (solver);
        model.setSampleRate (testRate);
        return model;
    }

    HysteresisReference makeReference (const MaterialCase& material)
    {
        HysteresisReference reference;
        reference.setMaterial (0.82f, material.width, material.saturation);
        reference.T = 1.0 / testRate;
        return reference;
    }
}

// Every double-precision result of the two-lane step, in stereo (a different signal in
// each channel) and for a single channel, against the plain formulas, for every solver
// and material. One sample per call, so that each result can be read from the state
// before the next step.
TEST (HysteresisModel, TwoLaneStepMatchesReferenceOnEverySample)
{
    const auto signals = testSignals();

    for (const auto& material : materialCases)
    {
        for (const auto& solver : solverCases)
        {
            for (size_t s = 0; s < signals.size(); ++s)
            {
                const auto& left = signals[s];
                const auto& right = signals[(s + 1) % signals.size()];
                SCOPED_TRACE (testing::Message() << solver.name << ", width " << material.width << ", " << left.name);

                auto leftModel = makeModel (material, solver.solver);
                auto rightModel = leftModel;
                auto monoModel = leftModel;
                auto leftReference = makeReference (material);
                auto rightReference = leftReference;
                auto monoReference = leftReference;

                ExactReference exactReference;
                exactReference.setMaterial (0.82f, material.width, material.saturation);
                exactReference.T = 1.0L / testRate;

                double largest = 0.0, oursFromExact = 0.0, referenceFromExact = 0.0;

                for (size_t i = 0; i < (size_t) signalLength; ++i)
                {
                    auto l = left.samples[i], r = right.samples[i], m = left.samples[i];
                    MachineModel::processHysteresis (leftModel, rightModel, &l, &r, 1);
                    MachineModel::processHysteresis (monoModel, &m, 1);

                    const auto expectedLeft = leftReference.process (solver.reference, (double) left.samples[i]);
                    const auto expectedRight = rightReference.process (solver.reference, (double) right.samples[i]);
                    const auto expectedMono = monoReference.process (solver.reference, (double) left.samples[i]);
                    largest = std::max (largest, std::abs (expectedLeft));

                    ASSERT_NEAR (leftModel.M_n1, expectedLeft, left.tolerance) << "left, sample " << i;
                    ASSERT_NEAR (rightModel.M_n1, expectedRight, right.tolerance) << "right, sample " << i;
                    ASSERT_NEAR (monoModel.M_n1, expectedMono, left.tolerance) << "mono, sample " << i;

                    // Against the same formulas in long double, the two-lane step must be
                    // about as accurate as the reference is in double.
                    const auto exact = exactReference.process ((ExactReference::Solver) solver.reference, (long double) left.samples[i]);
                    oursFromExact = std::max (oursFromExact, (double) std::abs (leftModel.M_n1 - exact));
                    referenceFromExact = std::max (referenceFromExact, (double) std::abs (expectedLeft - exact));
                }

                EXPECT_GT (largest, 1e-3) << "the signal must move the magnetisation";
                EXPECT_LE (oursFromExact, 3.0 * referenceFromExact + 1e-12);
            }
        }
    }
}

// A whole block in one call computes exactly what one sample per call does, and each
// channel of a stereo block exactly what that channel alone gives: the lanes share nothing.
TEST (HysteresisModel, BlocksAndLanesAreBitExactAndIndependent)
{
    const auto signals = testSignals();
    const auto& left = signals[0].samples;
    const auto& right = signals[3].samples;

    for (const auto& solver : solverCases)
    {
        SCOPED_TRACE (solver.name);
        const auto prototype = makeModel (materialCases[1], solver.solver);

        auto blockLeft = prototype, blockRight = prototype;
        auto leftBlock = left, rightBlock = right;
        MachineModel::processHysteresis (blockLeft, blockRight, leftBlock.data(), rightBlock.data(), leftBlock.size());

        auto singleLeft = prototype, singleRight = prototype;
        auto leftAlone = left, rightAlone = right;
        MachineModel::processHysteresis (singleLeft, leftAlone.data(), leftAlone.size());

        for (auto& sample : rightAlone)
            MachineModel::processHysteresis (singleRight, &sample, 1);

        EXPECT_EQ (leftBlock, leftAlone);
        EXPECT_EQ (rightBlock, rightAlone);
        EXPECT_EQ (blockLeft.M_n1, singleLeft.M_n1);
        EXPECT_EQ (blockRight.M_n1, singleRight.M_n1);
        EXPECT_EQ (blockRight.H_d_n1, singleRight.H_d_n1);
        EXPECT_NE (leftBlock, rightBlock);
    }
}

// The sample loop (built for the x86-64 baseline and, where the CPU has them, for AVX2 and
// AVX-512, whichever this CPU runs) computes bit for bit what the model's own steps, built
// for the baseline only, compute under the owner's protocol: differentiator, step, guard,
// state update. In stereo (a different signal per channel) and for a single channel.
TEST (HysteresisModel, SampleLoopComputesExactlyTheModelsOwnSteps)
{
    const auto signals = testSignals();

    const auto stepByHand = [] (HysteresisModel& model, int solver, float sample)
    {
        const auto H = (double) sample;
        const auto H_d = (HysteresisKernel::differentiatorGain / model.T) * (H - model.H_n1)
                       + model.H_d_n1 * HysteresisKernel::differentiatorFeedback;
        auto M = solver == 0 ? model.solveRK2 (H, H_d) : (solver == 1 ? model.solveRK4 (H, H_d) : model.solveNR (H, H_d));

        if (! (std::abs (M) <= model.upperLimit))
            M = 0.0;

        model.M_n1 = M;
        model.H_n1 = H;
        model.H_d_n1 = H_d;
        return (float) M;
    };

    for (const auto& material : materialCases)
    {
        for (const auto& solver : solverCases)
        {
            for (size_t s = 0; s < signals.size(); ++s)
            {
                const auto& left = signals[s].samples;
                const auto& right = signals[(s + 2) % signals.size()].samples;
                SCOPED_TRACE (testing::Message() << solver.name << ", width " << material.width << ", " << signals[s].name);

                auto loopLeft = makeModel (material, solver.solver);
                auto loopRight = loopLeft, loopMono = loopLeft, handLeft = loopLeft, handRight = loopLeft;
                auto leftOut = left, rightOut = right, monoOut = left;
                MachineModel::processHysteresis (loopLeft, loopRight, leftOut.data(), rightOut.data(), leftOut.size());
                MachineModel::processHysteresis (loopMono, monoOut.data(), monoOut.size());

                for (size_t i = 0; i < left.size(); ++i)
                {
                    const auto expectedLeft = stepByHand (handLeft, solver.solver, left[i]);
                    const auto expectedRight = stepByHand (handRight, solver.solver, right[i]);
                    ASSERT_EQ (leftOut[i], expectedLeft) << "left, sample " << i;
                    ASSERT_EQ (rightOut[i], expectedRight) << "right, sample " << i;
                    ASSERT_EQ (monoOut[i], expectedLeft) << "mono, sample " << i;
                }

                for (const auto* loop : { &loopLeft, &loopMono })
                {
                    EXPECT_EQ (loop->M_n1, handLeft.M_n1);
                    EXPECT_EQ (loop->H_d_n1, handLeft.H_d_n1);
                }

                EXPECT_EQ (loopRight.M_n1, handRight.M_n1);
            }
        }
    }
}

// A magnetisation far beyond saturation (reachable after a diverged step that stays within
// the guard's limit) takes the full exponential in its own lane; the other lane keeps
// computing exactly what it computes alone.
TEST (HysteresisModel, LaneFarFromSaturationStaysExactAndAlone)
{
    const auto signal = testSignals()[0].samples;

    for (const auto& solver : solverCases)
    {
        SCOPED_TRACE (solver.name);

        auto normal = makeModel (materialCases[0], solver.solver);
        auto alone = normal;
        auto far = normal;
        far.M_n1 = -15.0;

        auto reference = makeReference (materialCases[0]);
        reference.Mp = -15.0;

        for (size_t i = 0; i < 64; ++i)
        {
            auto l = signal[i], r = signal[i], a = signal[i];
            MachineModel::processHysteresis (normal, far, &l, &r, 1);
            MachineModel::processHysteresis (alone, &a, 1);

            ASSERT_NEAR (far.M_n1, reference.process (solver.reference, (double) signal[i]), 1e-11) << "sample " << i;
            ASSERT_LT (far.M_n1, -2.0) << "sample " << i; // still far from saturation
            ASSERT_EQ (normal.M_n1, alone.M_n1) << "sample " << i;
        }
    }
}
