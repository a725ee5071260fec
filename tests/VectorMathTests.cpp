#include <gtest/gtest.h>

#include "VectorMath.h"

#include <cmath>
#include <functional>
#include <limits>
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
TEST (VectorMath, ExpWithinOneUlpOverItsDomain)
{
    std::vector<double> xs;

    for (auto x = -708.0; x <= 709.0; x += 0.0013)
        xs.push_back (x);

    for (auto x = 1.0e-300; x < 1.0; x *= 1.01)
        xs.insert (xs.end(), { x, -x });

    const auto worst = worstError (xs, [] (Double2 x) { return VectorMath::exp (x); },
                                   [] (long double x) { return std::exp (x); });
    EXPECT_LE (worst.error, 1.0) << "at " << worst.at;
}

TEST (VectorMath, TanhAndCothWithinOneAndAHalfUlpEverywhere)
{
    const auto xs = hyperbolicArguments();

    const auto tanhWorst = worstError (xs, [] (Double2 x) { return VectorMath::tanh (x); },
                                       [] (long double x) { return std::tanh (x); });
    EXPECT_LE (tanhWorst.error, 1.5) << "tanh at " << tanhWorst.at;

    const auto cothWorst = worstError (xs, [] (Double2 x) { return VectorMath::coth (x); },
                                       [] (long double x) { return 1.0L / std::tanh (x); });
    EXPECT_LE (cothWorst.error, 1.5) << "coth at " << cothWorst.at;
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
