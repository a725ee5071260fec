#pragma once

#include "HysteresisModel.h"
#include "VectorMath.h"

/**
    The arithmetic of HysteresisModel, written once for two lanes: the left and right
    channel of a machine step together in one register, and a single channel runs the
    same code with its lanes alike. Everything is inline, so that the sample loop that
    uses it sees the whole step.

    Divisions are kept off the per-sample path where a product does the same: 1/a comes
    from the block's material, 1/Q is formed once per evaluation (1/Q^2 and 1/Q^3 are its
    products), dM/dt multiplies by 1/f1_denom and 1/f3, and each Newton update is taken
    over one common denominator, so it divides once.
*/
namespace HysteresisKernel
{
    /** Below this magnitude of Q the closed forms of the Langevin function lose all
        precision (and coth (0) is infinite), so their Taylor forms are used instead. */
    constexpr double smallQLimit = 0.001;

    /** The alpha transform with alpha = 0.8: H_d = (1 + alpha) / T * (H - H_n1) - alpha * H_d_n1,
        a differentiator that stays well behaved near the Nyquist frequency. */
    constexpr double differentiatorGain = 1.8;
    constexpr double differentiatorFeedback = -0.8;

    //==============================================================================
    /** The material, its reciprocals and the previous accepted sample of two models, one per lane. */
    struct Lanes
    {
        Lanes (const HysteresisModel& lane0, const HysteresisModel& lane1) noexcept
        {
            const auto both = [&] (double HysteresisModel::*member)
            {
                return Double2::fromLanes (lane0.*member, lane1.*member);
            };

            alpha = both (&HysteresisModel::alpha);
            invA = Double2 (1.0) / both (&HysteresisModel::a);
            alphaOverA = alpha * invA;
            minusTwoAlphaOverA = alphaOverA * -2.0;
            M_s = both (&HysteresisModel::M_s);
            alphaM_s = alpha * M_s;
            oneMinusC = both (&HysteresisModel::oneMinusC);
            k = both (&HysteresisModel::k);
            MsOverAAlpha = both (&HysteresisModel::MsOverAAlpha);
            cMsOverA = both (&HysteresisModel::cMsOverA);
            cMsOverAAlpha = both (&HysteresisModel::cMsOverAAlpha);
            cMsAlphaOverA2 = both (&HysteresisModel::cMsAlphaOverA2);
            cMsAlpha2OverA2 = both (&HysteresisModel::cMsAlpha2OverA2);
            T = both (&HysteresisModel::T);
            nrStep = both (&HysteresisModel::nrStep);
            upperLimit = both (&HysteresisModel::upperLimit);
            differentiatorFactor = Double2 (differentiatorGain) / T;

            M_n1 = both (&HysteresisModel::M_n1);
            H_n1 = both (&HysteresisModel::H_n1);
            H_d_n1 = both (&HysteresisModel::H_d_n1);
        }

        /** Writes the state of lane 0 (and of lane 1 when it belongs to a second model) back. */
        void storeState (HysteresisModel& lane0, HysteresisModel* lane1) const noexcept
        {
            lane0.M_n1 = M_n1.get (0);
            lane0.H_n1 = H_n1.get (0);
            lane0.H_d_n1 = H_d_n1.get (0);

            if (lane1 != nullptr)
            {
                lane1->M_n1 = M_n1.get (1);
                lane1->H_n1 = H_n1.get (1);
                lane1->H_d_n1 = H_d_n1.get (1);
            }
        }

        Double2 alpha, invA, alphaOverA, minusTwoAlphaOverA, M_s, oneMinusC, k, alphaM_s;
        Double2 MsOverAAlpha, cMsOverA, cMsOverAAlpha, cMsAlphaOverA2, cMsAlpha2OverA2;
        Double2 T, nrStep, upperLimit, differentiatorFactor;
        Double2 M_n1, H_n1, H_d_n1;
    };

    //==============================================================================
    /** What depends on the field alone, worked out once for all evaluations at that field. */
    struct Field
    {
        CRUNDEL_ALWAYS_INLINE Field (const Lanes& m, Double2 fieldH, Double2 fieldH_d) noexcept
            : H (fieldH), H_d (fieldH_d), HOverA (fieldH * m.invA),
              expMinusTwoHOverA (VectorMath::expMinusTwice (HOverA))
        {
            // A rising or resting field counts as rising; a field derivative that is not a
            // number gives no direction at all.
            rising = H_d >= Double2 (0.0);
            falling = H_d < Double2 (0.0);
            still = ! (rising || falling);
            const auto delta = select (rising, Double2 (1.0), select (falling, Double2 (-1.0), Double2 (0.0)));
            deltaOneMinusCK = (delta * m.oneMinusC) * m.k;
        }

        Double2 H, H_d, HOverA, expMinusTwoHOverA, deltaOneMinusCK;
        Double2::Mask rising, falling, still;
    };

    /** dM/dt at one magnetisation, with the intermediate values a Newton update reuses. */
    struct Evaluation
    {
        Double2 dMdt, Q, coth, invQ, M_diff, L_prime, k1, f1Denom, f3;
        Double2::Mask smallQ;
    };

    /** The Langevin function's second derivative at the evaluation's Q. */
    CRUNDEL_ALWAYS_INLINE Double2 langevinSecondDerivative (const Evaluation& e) noexcept
    {
        const auto closedForm = (e.coth * e.coth - 1.0) * (e.coth * 2.0) - (e.invQ * e.invQ) * (e.invQ * 2.0);
        return select (e.smallQ, e.Q * -0.13333333333333333, closedForm);
    }

    /** The terms of dM/dt at magnetisation M in a field, up to its two denominators
        (f1Denom and f3), which are left undivided. */
    CRUNDEL_ALWAYS_INLINE Evaluation evaluateTerms (const Lanes& m, Double2 M, const Field& field) noexcept
    {
        Evaluation e;
        e.Q = M * m.alphaOverA + field.HOverA;

        // e^(-2Q) = e^(-2H/a) e^(-2 alpha M / a): the first factor is the field's, worked out
        // once per sample, and the second is close to 1 while |M| stays within a few M_s,
        // which leaves a short chain on the path from M. Beyond, the full exponential.
        const auto y = M * m.minusTwoAlphaOverA;

        // The branch only adds work; each lane's result depends on that lane alone.
        const auto nearZero = abs (y) <= Double2 (0.03125);
        e.coth = VectorMath::cothGivenExp (e.Q, field.expMinusTwoHOverA * VectorMath::expNearZero (y));

        if (! allOf (nearZero))
            e.coth = select (nearZero, e.coth, VectorMath::coth (e.Q));

        e.invQ = Double2 (1.0) / e.Q;
        e.smallQ = (e.Q > Double2 (-smallQLimit)) && (e.Q < Double2 (smallQLimit));

        const auto langevin = select (e.smallQ, e.Q * 0.3333333333333333, e.coth - e.invQ);
        e.M_diff = m.M_s * langevin - M;

        // The irreversible term acts where the field's direction and the distance from the
        // anhysteretic curve have the same sign (zero and not-a-number count as no sign).
        const auto above = e.M_diff > Double2 (0.0);
        const auto below = e.M_diff < Double2 (0.0);
        const auto agree = (field.rising && above) || (field.falling && below) || andNot (field.still, above || below);
        e.k1 = keepWhere (agree, m.oneMinusC);

        e.L_prime = select (e.smallQ, Double2 (0.3333333333333333), (e.invQ * e.invQ - e.coth * e.coth) + 1.0);

        // = deltaOneMinusCK - alpha M_diff, arranged to wait for the Langevin value only.
        e.f1Denom = (field.deltaOneMinusCK + m.alpha * M) - m.alphaM_s * langevin;
        e.f3 = Double2 (1.0) - e.L_prime * m.cMsOverAAlpha;
        return e;
    }

    /** dM/dt at magnetisation M in a field. */
    CRUNDEL_ALWAYS_INLINE Evaluation evaluate (const Lanes& m, Double2 M, const Field& field) noexcept
    {
        auto e = evaluateTerms (m, M, field);
        const auto invF1Denom = Double2 (1.0) / e.f1Denom;
        const auto invF3 = Double2 (1.0) / e.f3;

        const auto f1 = (e.k1 * e.M_diff) * invF1Denom;
        const auto f2 = m.cMsOverA * e.L_prime;
        e.dMdt = (f2 + f1) * (field.H_d * invF3);
        return e;
    }

    /**
        One Newton-Raphson update of the trapezoidal rule at M: M - r / (1 - h dr), with the
        residual r = (M - M_n1) - h f_n1 - h dM/dt and dr the derivative of dM/dt with
        respect to M, h being the step (nrStep). stepF_n1 is h f_n1 and stepH_d is h H_d.

        With F = f1Denom, G = f3 and P = f2 F + k1 M_diff, dM/dt = P H_d / (F G) and
            dr = ((c2 L'' F^2 + k1 D (F + alpha M_diff)) G + c3 L'' P F) H_d / (F G)^2,
        (D = M_s alpha / a L' - 1, c2 = c M_s alpha / a^2, c3 = c2 alpha), so the update
        takes one division instead of three in a row:
            M - (((M - M_n1) - h f_n1) F G - h H_d P) F G / ((F G)^2 - h H_d (...)).
    */
    CRUNDEL_ALWAYS_INLINE Double2 newtonUpdate (const Lanes& m, Double2 M, const Field& field,
                                                Double2 stepF_n1, Double2 stepH_d) noexcept
    {
        const auto e = evaluateTerms (m, M, field);
        const auto F = e.f1Denom;
        const auto FG = F * e.f3;
        const auto P = (m.cMsOverA * e.L_prime) * F + e.k1 * e.M_diff;
        const auto residualFG = ((M - m.M_n1) - stepF_n1) * FG - stepH_d * P;

        const auto L2 = langevinSecondDerivative (e);
        const auto k1D = e.k1 * (m.MsOverAAlpha * e.L_prime - 1.0);
        const auto slope = ((m.cMsAlphaOverA2 * L2) * (F * F) + k1D * (F + m.alpha * e.M_diff)) * e.f3
                         + (m.cMsAlpha2OverA2 * L2) * (P * F);

        return M - (residualFG * FG) / (FG * FG - stepH_d * slope);
    }

    //==============================================================================
    /** One midpoint Runge-Kutta step from the previous sample to the field. */
    CRUNDEL_ALWAYS_INLINE Double2 solveRK2 (const Lanes& m, const Field& previous, const Field& field) noexcept
    {
        const Field middle (m, (field.H + m.H_n1) * 0.5, (field.H_d + m.H_d_n1) * 0.5);
        const auto s1 = m.T * evaluate (m, m.M_n1, previous).dMdt;
        return m.M_n1 + m.T * evaluate (m, m.M_n1 + s1 * 0.5, middle).dMdt;
    }

    /** One classic fourth-order Runge-Kutta step from the previous sample to the field. */
    CRUNDEL_ALWAYS_INLINE Double2 solveRK4 (const Lanes& m, const Field& previous, const Field& field) noexcept
    {
        const Field middle (m, (field.H + m.H_n1) * 0.5, (field.H_d + m.H_d_n1) * 0.5);
        const auto s1 = m.T * evaluate (m, m.M_n1, previous).dMdt;
        const auto s2 = m.T * evaluate (m, m.M_n1 + s1 * 0.5, middle).dMdt;
        const auto s3 = m.T * evaluate (m, m.M_n1 + s2 * 0.5, middle).dMdt;
        const auto s4 = m.T * evaluate (m, m.M_n1 + s3, field).dMdt;

        constexpr double sixth = 1.0 / 6.0, third = 1.0 / 3.0;
        return (((m.M_n1 + s1 * sixth) + s2 * third) + s3 * third) + s4 * sixth;
    }

    /** The trapezoidal rule (with a step of T / 1.9) solved by a fixed number of Newton-Raphson updates. */
    template <int fixedIterations>
    CRUNDEL_ALWAYS_INLINE Double2 solveNR (const Lanes& m, const Field& previous, const Field& field, int iterations = fixedIterations) noexcept
    {
        const auto stepF_n1 = m.nrStep * evaluate (m, m.M_n1, previous).dMdt;
        const auto stepH_d = m.nrStep * field.H_d;
        auto M = m.M_n1;

        // No convergence test and no damping: the update count is fixed, and the owner
        // discards a diverging result.
        for (int i = 0; i < (fixedIterations > 0 ? fixedIterations : iterations); ++i)
            M = newtonUpdate (m, M, field, stepF_n1, stepH_d);

        return M;
    }
}
