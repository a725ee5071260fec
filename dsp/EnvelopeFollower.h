#pragma once

/**
    Follows the magnitude of a signal with an instant attack and an exponential
    release (time constant 0.1 s); feeds the level meter.
*/
class EnvelopeFollower
{
public:
    /** Builds a follower for the given sample rate, with a level of 0. */
    explicit EnvelopeFollower (float sampleRate) noexcept;

    /** Re-rates the follower and clears its level. */
    void setSampleRate (float sampleRate) noexcept;

    /** Feeds one sample and returns the new level. */
    float process (float sample) noexcept;

private:
    float envelope = 0.0f;
    float attackCoefficient = 1.0f;
    float releaseCoefficient = 0.0f;
    float releaseTime = 0.1f;
};
