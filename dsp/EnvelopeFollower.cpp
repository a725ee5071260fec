/*
 * Rectifies each sample and smooths it with a one-pole filter: it jumps up at once and decays with
 * a 0.1 s time constant.
 */
#include "EnvelopeFollower.h"

#include <cmath>

EnvelopeFollower::EnvelopeFollower (float sampleRate) noexcept
{
    setSampleRate (sampleRate);
}

void EnvelopeFollower::setSampleRate (float sampleRate) noexcept
{
    envelope = 0.0f;
    attackCoefficient = 1.0f;
    const auto a = std::exp (-1.0f / (sampleRate * releaseTime));
    // At 48 kHz, a is exp (-1 / 4800), so each sample closes about 0.02 % of the gap.
    releaseCoefficient = 1.0f - a;
}

float EnvelopeFollower::process (float sample) noexcept
{
    const auto x = std::abs (sample);
    const auto c = x > envelope ? attackCoefficient : releaseCoefficient;
    envelope = (x - envelope) * c + envelope;
    return envelope;
}
