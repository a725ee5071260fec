#pragma once

#include <cmath>

/**
    A plain, deliberately naive evaluation of the Jiles-Atherton step, written straight
    from the formulas: no cached products, no scratch reuse, every quotient divided out
    where it appears. The tests compare HysteresisModel against it, and the benchmarks
    time it next to the optimised model.

    Real is double for the comparisons; with long double the same formulas (and the same
    double constants) show how far double-precision rounding alone moves a result.
*/
template <typename Real>
struct HysteresisReferenceOf
{
    enum Solver { RK2, RK4, NR4, NR8 };

using HysteresisReference = HysteresisReferenceOf<double>;

    // Material.
    Real Ms = 1.0, a = 0.25, alpha = 0.0016, k = 0.47875, c = 0.17;
    Real T = 1.0 / 48000.0;

    // Previous accepted sample.
    Real Mp = 0.0, Hp = 0.0, Hdp = 0.0;

    void setMaterial (float drive, float width, float saturation)
    {
        Ms = (1.0 - (Real) saturation) * 1.5 + 0.5;
        a = Ms / ((Real) drive * 6.0 + 0.01);
        c = std::sqrt (1.0 - (Real) width) - 0.01;
    }

    static bool isSmall (Real q)      { return -0.001 < q && q < 0.001; }

    static Real langevin (Real q)
    {
        return isSmall (q) ? q / 3.0 : 1.0 / std::tanh (q) - 1.0 / q;
    }

    static Real langevinD1 (Real q)
    {
        if (isSmall (q))
            return 1.0 / 3.0;

        const auto ct = 1.0 / std::tanh (q);
        return 1.0 / (q * q) - ct * ct + 1.0;
    }

    static Real langevinD2 (Real q)
    {
        if (isSmall (q))
            return -2.0 * q / 15.0;

        const auto ct = 1.0 / std::tanh (q);
        return 2.0 * ct * (ct * ct - 1.0) - 2.0 / (q * q * q);
    }

    static Real sign (Real x)       { return x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0); }

    /** dM/dt, and (optionally) its derivative with respect to M for constant delta and delta_M. */
    Real f (Real M, Real H, Real Hd, Real* dfdM = nullptr) const
    {
        const auto q = (H + alpha * M) / a;
        const auto Mdiff = Ms * langevin (q) - M;
        const auto delta = Hd >= 0.0 ? 1.0 : (Hd < 0.0 ? -1.0 : 0.0);
        const auto deltaM = sign (delta) == sign (Mdiff) ? 1.0 : 0.0;
        const auto Lp = langevinD1 (q);

        const auto denom = (1.0 - c) * delta * k - alpha * Mdiff;
        const auto irreversible = (1.0 - c) * deltaM * Mdiff / denom;
        const auto reversible = c * Ms / a * Lp;
        const auto common = 1.0 - c * alpha * Ms / a * Lp;
        const auto result = Hd * (reversible + irreversible) / common;

        if (dfdM != nullptr)
        {
            const auto L2 = langevinD2 (q);
            const auto dMdiff = alpha * Ms / a * Lp - 1.0;
            const auto dIrreversible = (1.0 - c) * deltaM * (dMdiff / denom + alpha * Mdiff * dMdiff / (denom * denom));
            *dfdM = Hd * (c * Ms * alpha / (a * a) * L2 + dIrreversible) / common
                  + result * c * Ms * alpha * alpha / (a * a) * L2 / common;
        }

        return result;
    }

    Real step (Solver solver, Real H, Real Hd) const
    {
        const auto Hm = 0.5 * (H + Hp);
        const auto Hdm = 0.5 * (Hd + Hdp);

        if (solver == RK2)
        {
            const auto s1 = T * f (Mp, Hp, Hdp);
            return Mp + T * f (Mp + 0.5 * s1, Hm, Hdm);
        }

        if (solver == RK4)
        {
            const auto s1 = T * f (Mp, Hp, Hdp);
            const auto s2 = T * f (Mp + 0.5 * s1, Hm, Hdm);
            const auto s3 = T * f (Mp + 0.5 * s2, Hm, Hdm);
            const auto s4 = T * f (Mp + s3, H, Hd);
            return Mp + (s1 + 2.0 * s2 + 2.0 * s3 + s4) / 6.0;
        }

        // Trapezoidal rule with a step of T / 1.9, solved by Newton's method.
        const auto h = T / 1.9;
        const auto fPrevious = f (Mp, Hp, Hdp);
        auto M = Mp;

        for (int i = 0; i < (solver == NR4 ? 4 : 8); ++i)
        {
            Real dfdM = 0.0;
            const auto fM = f (M, H, Hd, &dfdM);
            const auto residual = M - Mp - h * (fM + fPrevious);
            M -= residual / (1.0 - h * dfdM);
        }

        return M;
    }

    /** One owner step: alpha-transform differentiator, solver, guard, state update. */
    Real process (Solver solver, Real H)
    {
        const auto Hd = (1.0 + 0.8) / T * (H - Hp) - 0.8 * Hdp;
        auto M = step (solver, H, Hd);

        if (! (std::abs (M) <= 20.0))
            M = 0.0;

        Mp = M;
        Hp = H;
        Hdp = Hd;
        return M;
    }
};

using HysteresisReference = HysteresisReferenceOf<double>;
