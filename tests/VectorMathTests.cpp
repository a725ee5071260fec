#include <gtest/gtest.h>

#include "HysteresisModel.h"
#include "VectorMath.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace
{
    /** Distance from a long-double reference in units of the last place of the double nearest to it. */
    double ulpError (double value, long double reference)
    {
        const auto nearest = (double) reference;
        const auto magnitude = std::abs (nearest);
        const auto ulp = std::nextafter (magnitude, std::numeric_limits<double>::infinity()) - magnitude;
        return (double) (std::abs ((long double) value - reference) / (long double) ulp);
    }

    struct Worst
    {
        double error = 0.0;
        double at = 0.0;
    };

    /** The largest error of a two-lane function over arguments, each lane checked. */
    Worst worstError (const std::vector<double>& arguments,
                      const std::function<Double2 (Double2)>& function,
                      const std::function<long double (long double)>& reference)
    {
        Worst worst;

        for (size_t i = 0; i + 1 < arguments.size(); i += 2)
        {
            const auto result = function (Double2::fromLanes (arguments[i], arguments[i + 1]));

            for (int lane = 0; lane < 2; ++lane)
            {
                const auto x = arguments[i + (size_t) lane];
                const auto error = ulpError (result.get (lane), reference ((long double) x));

                if (! (error <= worst.error))
                    worst = { error, x };
            }
        }

        return worst;
    }

    /** Both signs of a geometric sweep from tiny to large, plus a dense uniform sweep. */
    std::vector<double> hyperbolicArguments()
    {
        std::vector<double> xs;

        for (auto x = 1.0e-300; x < 30.0; x *= 1.0007)
        {
            xs.push_back (x);
            xs.push_back (-x);
        }

        for (auto x = -22.0; x <= 22.0; x += 1.0 / 4096.0 + 1.0e-9)
            xs.push_back (x);

        // Either side of the switch between the two forms.
        for (auto edge : { 0.625, 20.0 })
            for (auto x = edge, y = edge, i = 0.0; i < 64; ++i, x = std::nextafter (x, 0.0), y = std::nextafter (y, 100.0))
                xs.insert (xs.end(), { x, y, -x, -y });

        if (xs.size() % 2 != 0)
            xs.push_back (0.5);

        return xs;
    }
}

//==============================================================================
// The worst errors found, each where a search of 10^9 arguments found it (dense where the
// error is largest: just above the switch between the two forms of tanh and coth, at the
// edges of expNearZero's domain); the documentation of VectorMath states the same figures.
namespace worst
{
    constexpr double expError = 1.0234, expAt = 425.25029051953129;
    constexpr double expNearZeroError = 1.6978, expNearZeroAt = -0.031180203663498884;
    constexpr double tanhError = 1.4722, tanhAt = 0.62531947867732107;
    constexpr double cothError = 1.5142, cothAt = 0.62538811375337633;

    // cothGivenExp as the hysteresis step uses it: machines D and E's material, the field
    // and the magnetisation below, Q = M alpha / a + H / a.
    constexpr double cothGivenExpError = 3.8706, cothGivenExpH = 0.14125414192676544, cothGivenExpM = -0.24383630190172031;
}

TEST (VectorMath, ExpWithinItsMeasuredErrorOverTheNormalRange)
{
    std::vector<double> xs { worst::expAt, -worst::expAt };

    for (auto x = -708.0; x <= 709.0; x += 0.0013)
        xs.push_back (x);

    for (auto x = 1.0e-300; x < 1.0; x *= 1.01)
        xs.insert (xs.end(), { x, -x });

    const auto full = worstError (xs, [] (Double2 x) { return VectorMath::exp (x); },
                                  [] (long double x) { return std::exp (x); });
    const auto fast = worstError (xs, [] (Double2 x) { return VectorMath::expWithinNormalRange (x); },
                                  [] (long double x) { return std::exp (x); });

    EXPECT_NEAR (full.error, worst::expError, 1.0e-4) << "at " << full.at;
    EXPECT_EQ (full.at, worst::expAt);

    // Where the result is a normal number, both forms give the same bits.
    for (const auto x : xs)
        ASSERT_EQ (VectorMath::exp (Double2 (x)).get (0), VectorMath::expWithinNormalRange (Double2 (x)).get (0)) << x;

    EXPECT_EQ (fast.error, full.error);
}

TEST (VectorMath, ExpReturnsWhatTheLibraryReturnsBeyondTheNormalRange)
{
    constexpr auto inf = std::numeric_limits<double>::infinity();
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();

    // Overflow, underflow and the infinities, exactly.
    for (const auto x : { 709.78271289338409, 709.9, 710.0, 1000.0, 1.0e300, inf,
                          -745.2, -746.0, -1000.0, -1.0e300, -inf })
    {
        SCOPED_TRACE (x);
        EXPECT_EQ (VectorMath::exp (Double2::fromLanes (x, nan)).get (0), std::exp (x));
    }

    EXPECT_TRUE (std::isnan (VectorMath::exp (Double2::fromLanes (1.0, nan)).get (1)));

    // Just below overflow, and through the subnormal results: within half an ulp of the
    // subnormal spacing more than the normal range allows.
    std::vector<double> xs { 709.78271289338397, 709.5, -745.13321910194111 };

    for (auto x = -708.3; x > -745.2; x -= 0.0007)
        xs.push_back (x);

    for (const auto x : xs)
    {
        const auto value = VectorMath::exp (Double2 (x)).get (0);
        const auto reference = std::exp ((long double) x);
        const auto spacing = std::nextafter (std::abs ((double) reference), inf) - std::abs ((double) reference);
        ASSERT_LE (std::abs ((long double) value - reference), (worst::expError + 0.5) * spacing) << x;
    }
}

TEST (VectorMath, ExpNearZeroWithinItsMeasuredError)
{
    std::vector<double> xs { worst::expNearZeroAt, -worst::expNearZeroAt };

    for (auto x = -1.0 / 32.0; x <= 1.0 / 32.0; x += 1.0e-6)
        xs.push_back (x);

    const auto result = worstError (xs, [] (Double2 x) { return VectorMath::expNearZero (x); },
                                    [] (long double x) { return std::exp (x); });
    EXPECT_NEAR (result.error, worst::expNearZeroError, 1.0e-4) << "at " << result.at;
    EXPECT_EQ (result.at, worst::expNearZeroAt);
}

TEST (VectorMath, TanhAndCothWithinTheirMeasuredErrorsEverywhere)
{
    auto xs = hyperbolicArguments();
    xs.insert (xs.end(), { worst::tanhAt, worst::cothAt });

    const auto tanhWorst = worstError (xs, [] (Double2 x) { return VectorMath::tanh (x); },
                                       [] (long double x) { return std::tanh (x); });
    EXPECT_NEAR (tanhWorst.error, worst::tanhError, 1.0e-4) << "tanh at " << tanhWorst.at;
    EXPECT_EQ (tanhWorst.at, worst::tanhAt);

    const auto cothWorst = worstError (xs, [] (Double2 x) { return VectorMath::coth (x); },
                                       [] (long double x) { return 1.0L / std::tanh (x); });
    EXPECT_NEAR (cothWorst.error, worst::cothError, 1.0e-4) << "coth at " << cothWorst.at;
    EXPECT_EQ (cothWorst.at, worst::cothAt);
}

// The hysteresis step takes e^(-2Q) as e^(-2H/a) times expNearZero (-2 alpha M / a), so
// the E that cothGivenExp gets carries both functions' errors and that of their product.
TEST (VectorMath, CothGivenTheStepsExponentialWithinItsMeasuredError)
{
    struct Argument { double H, M; int material; };
    std::vector<Argument> arguments { { worst::cothGivenExpH, worst::cothGivenExpM, 2 } };

    // The three machine materials, fields that put Q across the switch at 0.625 and
    // everywhere else, and magnetisations as far as the step takes this form.
    std::array<HysteresisModel, 3> materials;
    materials[0].setParameters (0.82f, 0.65f, 0.7f);
    materials[1].setParameters (0.82f, 0.7f, 0.6f);
    materials[2].setParameters (0.82f, 0.1f, 0.6f);

    std::mt19937_64 generator (7);
    const auto uniform = [&generator] { return (double) (generator() >> 11) * 0x1.0p-53; };
    const auto symmetric = [&uniform] { return 2.0 * uniform() - 1.0; };

    for (int i = 0; i < 400000; ++i)
    {
        const auto material = i % 3;
        const auto a = materials[(size_t) material].a;
        const auto M = symmetric() * 0.03125 * a / (2.0 * 0.0016);
        const auto Q = i % 4 == 0 ? symmetric() * 30.0 : (0.625 + 0.08 * uniform()) * (i % 8 < 4 ? 1.0 : -1.0);
        arguments.push_back ({ (double) (float) ((Q - M * 0.0016 / a) * a), M, material });
    }

    Worst result;

    for (const auto& argument : arguments)
    {
        const auto& model = materials[(size_t) argument.material];
        const auto invA = Double2 (1.0) / Double2 (model.a);
        const auto alphaOverA = Double2 (model.alpha) * invA;
        const auto HOverA = Double2 (argument.H) * invA;
        const auto Q = Double2 (argument.M) * alphaOverA + HOverA;
        const auto y = Double2 (argument.M) * (alphaOverA * -2.0);

        if (! (std::abs (y.get (0)) <= 1.0 / 32.0))
            continue;

        const auto E = VectorMath::expMinusTwice (HOverA) * VectorMath::expNearZero (y);
        const auto error = ulpError (VectorMath::cothGivenExp (Q, E).get (0), 1.0L / std::tanh ((long double) Q.get (0)));

        if (! (error <= result.error))
            result = { error, argument.H };
    }

    EXPECT_NEAR (result.error, worst::cothGivenExpError, 1.0e-4) << "at H = " << result.at;
    EXPECT_EQ (result.at, worst::cothGivenExpH);
}

TEST (VectorMath, SpecialValuesAndLaneIndependence)
{
    constexpr auto inf = std::numeric_limits<double>::infinity();
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();

    struct Case { double x, tanh, coth; };
    const Case cases[] = {
        { 0.0, 0.0, inf },
        { -0.0, -0.0, -inf },
        { inf, 1.0, 1.0 },
        { -inf, -1.0, -1.0 },
        { 1.0e6, 1.0, 1.0 },
        { -25.0, -1.0, -1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);

        // The other lane holds not-a-number: it must not leak into this one.
        const auto t = VectorMath::tanh (Double2::fromLanes (c.x, nan));
        const auto ct = VectorMath::coth (Double2::fromLanes (nan, c.x));

        EXPECT_EQ (t.get (0), c.tanh);
        EXPECT_EQ (std::signbit (t.get (0)), std::signbit (c.tanh));
        EXPECT_EQ (ct.get (1), c.coth);
        EXPECT_TRUE (std::isnan (t.get (1)));
        EXPECT_TRUE (std::isnan (ct.get (0)));
    }

    EXPECT_TRUE (std::isnan (VectorMath::exp (Double2 (nan)).get (0)));
    EXPECT_EQ (VectorMath::exp (Double2 (0.0)).get (1), 1.0);
}
