#pragma once

#include "Double2.h"

/**
    Exponential, hyperbolic tangent and cotangent on two lanes, written out in plain IEEE
    operations so that every machine computes the same bits (the C library's versions
    pick a code path by CPU at run time). Compile them without floating-point contraction.

    Errors against long-double references: the worst found in searches of 10^9 arguments
    each, dense where the error is largest (VectorMathTests measures each one at the
    argument where it was found):
    - exp: 1.0234 ulp, at 425.25029051953129;
    - expNearZero: 1.6978 ulp, at -0.031180203663498884;
    - tanh: 1.4722 ulp, at 0.62531947867732107;
    - coth: 1.5142 ulp, at 0.62538811375337633;
    - cothGivenExp as the hysteresis step calls it, with e^(-2Q) formed as e^(-2H/a) times
      expNearZero (-2 alpha M / a), whose errors it inherits: 3.8706 ulp, in machines D and
      E's material at H = 0.14125414192676544 and M = -0.24383630190172031.
    The largest errors of tanh and coth lie just above |x| = 0.625, where their forms from
    e^(-2x) take over.
*/
namespace VectorMath
{
    /** e^r - 1 - r for |r| <= ln 2 / 2, by its Taylor series to r^13 (the first term left
        out is below 0.03 ulp of e^r), in Estrin's scheme. */
    CRUNDEL_ALWAYS_INLINE Double2 expMinusOneMinusX (Double2 r) noexcept
    {
        const auto r2 = r * r;
        const auto r4 = r2 * r2;

        // (e^r - 1 - r) / r^2 = sum of r^j / (j + 2)!, j = 0..11.
        const auto p0 = Double2 (0.5) + r * 0.16666666666666666;
        const auto p1 = Double2 (0.041666666666666664) + r * 0.008333333333333333;
        const auto p2 = Double2 (0.001388888888888889) + r * 0.0001984126984126984;
        const auto p3 = Double2 (2.48015873015873e-05) + r * 2.7557319223985893e-06;
        const auto p4 = Double2 (2.755731922398589e-07) + r * 2.505210838544172e-08;
        const auto p5 = Double2 (2.08767569878681e-09) + r * 1.6059043836821613e-10;

        const auto q = (p0 + r2 * p1) + r4 * ((p2 + r2 * p3) + r4 * (p4 + r2 * p5));
        return r2 * q;
    }

    /** x = n ln 2 + r with n whole and |r| <= ln 2 / 2 (ln 2 split in two, so that n ln 2 is
        exact for |n| < 2^11); n is 0 where x is not a number. */
    CRUNDEL_ALWAYS_INLINE void reduce (Double2 x, Double2& n, Double2& r) noexcept
    {
        constexpr double log2e = 1.4426950408889634;
        constexpr double ln2High = 0.6931467056274414;       // ln 2 to 21 bits
        constexpr double ln2Low = 4.7493250390316726e-07;    // ln 2 - ln2High
        constexpr double shifter = 6755399441055744.0;       // 1.5 * 2^52: adding it rounds to an integer

        n = (x * log2e + shifter) - Double2 (shifter);
        n = keepWhere (n == n, n); // not-a-number keeps its exponent
        r = (x - n * ln2High) - n * ln2Low;
    }

    /**
        e^x per lane where the result is a normal number, -708 <= x <= 709 (outside, the
        result is meaningless; not-a-number stays not-a-number): e^r from its series, then
        the exponent raised by n directly. The hysteresis step's form (its arguments stay
        within +-40).
    */
    CRUNDEL_ALWAYS_INLINE Double2 expWithinNormalRange (Double2 x) noexcept
    {
        Double2 n, r;
        reduce (x, n, r);
        return scaleByPowerOfTwo (Double2 (1.0) + (r + expMinusOneMinusX (r)), n);
    }

    /**
        e^x per lane over all doubles, as the C library's exp gives it: +infinity above
        about 709.78 (and at +infinity), a subnormal number from about -708.4 down to about
        -745.13, 0 below (and at -infinity), not-a-number for not-a-number. Where the result
        is a normal number it has the bits of expWithinNormalRange: the scale by 2^n is taken
        as two exact products, and only the last one rounds, to a subnormal or to infinity.
    */
    CRUNDEL_ALWAYS_INLINE Double2 exp (Double2 x) noexcept
    {
        // Beyond +-800 e^x is 0 or infinite all the same; held there, n stays small enough
        // for two normal factors of about 2^(n/2) each.
        const auto held = select (x > Double2 (800.0), Double2 (800.0), select (x < Double2 (-800.0), Double2 (-800.0), x));

        Double2 n, r;
        reduce (held, n, r);

        constexpr double shifter = 6755399441055744.0;
        const auto half = (n * 0.5 + shifter) - Double2 (shifter);
        const auto first = scaleByPowerOfTwo (Double2 (1.0), half);
        const auto second = scaleByPowerOfTwo (Double2 (1.0), n - half);
        return ((Double2 (1.0) + (r + expMinusOneMinusX (r))) * first) * second;
    }

    /**
        e^x per lane for |x| <= 1/32, by its Taylor series to x^7 (the first term left out
        is below 0.1 ulp): a short chain for a factor close to 1.
    */
    CRUNDEL_ALWAYS_INLINE Double2 expNearZero (Double2 x) noexcept
    {
        const auto x2 = x * x;
        const auto x4 = x2 * x2;
        const auto low = (Double2 (1.0) + x) + x2 * (Double2 (0.5) + x * 0.16666666666666666);
        const auto high = (Double2 (0.041666666666666664) + x * 0.008333333333333333)
                        + x2 * (Double2 (0.001388888888888889) + x * 0.0001984126984126984);
        return low + x4 * high;
    }

    /**
        The pieces of tanh x and coth x, given x and E = e^(-2x) (with x held within
        +-20 for E; beyond, both functions are +-1 to double precision).

        Below |x| = 0.625 E is not used: there they come from the seventh convergent of
        Lambert's continued fraction of tanh, with u = x^2,
            coth x = 1 / x + x C / B,   tanh x = x - x u C / (B + u C),
            B = 2027025 + 270270 u + 6930 u^2 + 36 u^3,  C = 675675 + 45045 u + 594 u^2 + u^3,
        accurate to 6e-18; the leading term 1 / x or x is rounded once and the small
        correction barely adds to it. Above, with E <= 0.29 for positive x and E >= 3.49 for
        negative x, no sum cancels:
            coth x = 1 + 2 E / (1 - E)  or  -1 + 2 / (1 - E),
            tanh x = 1 - 2 E / (1 + E)  or  -1 + 2 / (1 + E).
    */
    struct HyperbolicParts
    {
        Double2 u, b, c, twoOrTwoE;
        Double2::Mask isSmall, isPositive;

        CRUNDEL_ALWAYS_INLINE HyperbolicParts (Double2 x, Double2 E) noexcept
        {
            u = x * x;
            const auto u2 = u * u;
            b = (Double2 (2027025.0) + u * 270270.0) + u2 * (Double2 (6930.0) + u * 36.0);
            c = (Double2 (675675.0) + u * 45045.0) + u2 * (Double2 (594.0) + u);

            isSmall = abs (x) < Double2 (0.625);
            isPositive = x > Double2 (0.0);
            twoOrTwoE = select (isPositive, E + E, Double2 (2.0));
        }

        /** Plus or minus one, by the sign of x, where x is not small. */
        Double2 unit() const noexcept    { return select (isPositive, Double2 (1.0), Double2 (-1.0)); }
    };

    /** e^(-2x), with x held within +-20 (not-a-number stays so). */
    CRUNDEL_ALWAYS_INLINE Double2 expMinusTwice (Double2 x) noexcept
    {
        const auto clamped = select (x > Double2 (20.0), Double2 (20.0), select (x < Double2 (-20.0), Double2 (-20.0), x));
        return expWithinNormalRange (clamped * -2.0);
    }

    /** Hyperbolic cotangent per lane, given E = e^(-2x) as expMinusTwice() gives it (or within a
        few ulp of it, whose error it carries on: see above). */
    CRUNDEL_ALWAYS_INLINE Double2 cothGivenExp (Double2 x, Double2 E) noexcept
    {
        const HyperbolicParts p (x, E);
        const auto base = select (p.isSmall, Double2 (1.0) / x, p.unit());
        const auto numerator = select (p.isSmall, x * p.c, p.twoOrTwoE);
        const auto denominator = select (p.isSmall, p.b, Double2 (1.0) - E);
        return base + numerator / denominator;
    }

    /** Hyperbolic cotangent per lane: +-infinity at +-0, +-1 beyond +-20, not-a-number stays so. */
    CRUNDEL_ALWAYS_INLINE Double2 coth (Double2 x) noexcept
    {
        return cothGivenExp (x, expMinusTwice (x));
    }

    /** Hyperbolic tangent per lane: odd (also at -0), +-1 beyond +-20, not-a-number stays so. */
    CRUNDEL_ALWAYS_INLINE Double2 tanh (Double2 x) noexcept
    {
        const auto ax = abs (x);
        const auto E = expMinusTwice (ax);
        const HyperbolicParts p (ax, E);
        const auto base = select (p.isSmall, ax, Double2 (1.0));
        const auto numerator = select (p.isSmall, ax * p.u * p.c, E + E);
        const auto denominator = select (p.isSmall, p.b + p.u * p.c, Double2 (1.0) + E);
        return withSignOf (base - numerator / denominator, x);
    }
}
