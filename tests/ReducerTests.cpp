#include "SampleRateReducer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    SampleRateReducer makeReducer (double hostRate, double targetRate)
    {
        SampleRateReducer reducer;
        reducer.prepare ({ hostRate, 512, 1 });
        reducer.setTargetRate (targetRate);
        return reducer;
    }

    // Feeds 0, 1, 2, ... and returns what comes out.
    std::vector<float> rampThrough (SampleRateReducer& reducer, int numSamples, int start = 0)
    {
        std::vector<float> out;

        for (int i = 0; i < numSamples; ++i)
            out.push_back (reducer.processSample (static_cast<float> (start + i)));

        return out;
    }

    int countHeld (SampleRateReducer& reducer, int numSamples)
    {
        int held = 0;

        for (int i = 0; i < numSamples; ++i)
            if (reducer.processSample (static_cast<float> (i + 1)) != static_cast<float> (i + 1))
                ++held;

        return held;
    }
} // namespace

TEST (SampleRateReducer, HalfRateFollowsTheSinglePrecisionClock)
{
    auto reducer = makeReducer (48000.0, 24000.0);
    const std::vector<float> expected { 0, 1, 2, 3, 3, 5, 6, 6, 6, 9, 10, 10, 12, 12, 12, 15, 15, 17, 18, 18 };
    EXPECT_EQ (rampThrough (reducer, 20), expected);
}

TEST (SampleRateReducer, PassesThroughWhereNoTickIsMissed)
{
    struct Case
    {
        double hostRate, targetRate;
        int expectedHeld;
    };

    // Equal rates freeze the cycle; 1 Hz takes only ticks 0 and 1; 100 Hz and more above
    // the host rate advances the tick count on every sample.
    const Case cases[] = {
        { 44100.0, 44100.0, 0 },
        { 48000.0, 48000.0, 0 },
        { 48000.0, 1.0, 0 },
        { 48000.0, 48100.0, 0 },
        { 48000.0, 60000.0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.targetRate);
        auto reducer = makeReducer (c.hostRate, c.targetRate);
        EXPECT_EQ (countHeld (reducer, 2 * 48001 + 10), c.expectedHeld);
    }
}

TEST (SampleRateReducer, TargetJustAboveTheHostRateHoldsIsolatedSamples)
{
    auto reducer = makeReducer (48000.0, 48024.0);
    EXPECT_EQ (countHeld (reducer, 96000), 32);
}

TEST (SampleRateReducer, LowTargetHoldsRunsAndRestartsEachCycle)
{
    auto reducer = makeReducer (48000.0, 1000.0);
    const auto out = rampThrough (reducer, 48001 + 100);

    // The first target period of a cycle passes unchanged, then runs of about 48 samples hold.
    for (int i = 0; i < 49; ++i)
        EXPECT_EQ (out[(size_t) i], static_cast<float> (i));

    EXPECT_EQ (out[49], 48.0f);
    EXPECT_EQ (out[60], 48.0f);

    // A cycle lasts 48001 samples; its last sample and the next cycle's first are taken.
    EXPECT_EQ (out[48000], 48000.0f);
    EXPECT_EQ (out[48001], 48001.0f);
    EXPECT_EQ (out[48002], 48002.0f);
}

TEST (SampleRateReducer, NewRateRestartsTheCycleButTheSameRateDoesNot)
{
    auto reducer = makeReducer (48000.0, 1000.0);
    rampThrough (reducer, 100);

    reducer.setTargetRate (1000.0); // unchanged: the hold goes on
    EXPECT_EQ (reducer.processSample (-1.0f), 96.0f);

    reducer.setTargetRate (2000.0); // changed: the next sample has index 0 and is taken
    EXPECT_EQ (reducer.processSample (-2.0f), -2.0f);
}

TEST (SampleRateReducer, EqualRatesFreezeTheCycleWhereItStood)
{
    auto reducer = makeReducer (48000.0, 1000.0);
    rampThrough (reducer, 60); // in the middle of a hold of sample 48

    reducer.prepare ({ 1000.0, 512, 1 }); // host rate now equals the target: pass-through
    EXPECT_EQ (reducer.processSample (5.0f), 5.0f);

    reducer.prepare ({ 48000.0, 512, 1 }); // the frozen cycle resumes
    EXPECT_EQ (reducer.processSample (7.0f), 48.0f);
}

TEST (SampleRateReducer, ShorterCycleAfterPrepareEndsOnTheNextSample)
{
    auto reducer = makeReducer (48000.0, 1000.0);
    rampThrough (reducer, 45000);

    reducer.prepare ({ 44100.0, 512, 1 });
    EXPECT_EQ (reducer.processSample (-3.0f), -3.0f); // index far above the last: taken, cycle ends
    EXPECT_EQ (reducer.processSample (-4.0f), -4.0f); // new cycle, index 0
}
