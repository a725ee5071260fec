/*
 * Checks EnvelopeFollower: it has an instant attack on the sample's magnitude and an exponential
 * release whose time constant is 0.1 s. setSampleRate must clear the level.
 */
#include "EnvelopeFollower.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (EnvelopeFollower, InstantAttackAndExponentialRelease)
{
    EnvelopeFollower follower (48000.0f);
    // At 48 kHz, 1 − exp(−1/4800) ≈ 0.000208 of the gap is released per sample.
    const auto release = 1.0f - std::exp (-1.0f / (48000.0f * 0.1f));

    EXPECT_FLOAT_EQ (follower.process (0.5f), 0.5f);
    // Falling from 0.5 toward 0.2 closes only the release fraction of the 0.3 gap.
    EXPECT_FLOAT_EQ (follower.process (0.2f), 0.5f - 0.3f * release);
    EXPECT_FLOAT_EQ (follower.process (-0.9f), 0.9f); // magnitude counts
}

TEST (EnvelopeFollower, SilenceDecaysToOneOverEInATenthOfASecond)
{
    EnvelopeFollower follower (48000.0f);
    follower.process (1.0f);

    float level = 0.0f;

    // 4800 samples at 48 kHz is the 0.1 s time constant, so the level should reach e⁻¹.
    for (int i = 0; i < 4800; ++i)
        level = follower.process (0.0f);

    EXPECT_NEAR (level, std::exp (-1.0f), 1.0e-3f);
}

TEST (EnvelopeFollower, ReleaseCoefficientFollowsTheRate)
{
    struct Case
    {
        float rate, coefficient;
    };

    for (const auto& c : { Case { 44100.0f, 0.000227f }, Case { 48000.0f, 0.000208f }, Case { 96000.0f, 0.000104f } })
    {
        EnvelopeFollower follower (c.rate);
        follower.process (1.0f);
        // One silent sample after a level of 1 leaves 1 − coefficient, which exposes the
        // coefficient directly.
        EXPECT_NEAR (1.0f - follower.process (0.0f), c.coefficient, 1.0e-6f) << c.rate;
    }
}

TEST (EnvelopeFollower, SetSampleRateClearsTheLevel)
{
    EnvelopeFollower follower (44100.0f);
    follower.process (0.8f);

    follower.setSampleRate (96000.0f);
    // A level left over from the earlier 0.8 would show up here as a nonzero release.
    EXPECT_FLOAT_EQ (follower.process (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (follower.process (-0.8f), 0.8f);
}
