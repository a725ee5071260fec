#include "BitReduction.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>

float BitReduction::stepForBits (float bits) noexcept
{
    return 1.0f / static_cast<float> (juce::roundToInt (std::exp2 (bits - 3.0f)));
}

void BitReduction::truncate (float* samples, int numSamples, float step) noexcept
{
    // fmod (s, q) = s - n q with n = trunc (s / q) taken exactly, so the result wanted is
    // n q rounded once to single precision (n = 0 giving +0, as s - s does). Up to 2^23
    // steps, n q and (n +- 1) q are exact in double precision: n is estimated from a
    // product, which can only be one off, and then checked against |s|.
    const auto q = static_cast<double> (step);
    const auto stepsPerUnit = 1.0 / q;
    constexpr double exactLimit = 8388608.0;
    bool anyBeyond = false;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto s = samples[i];
        const auto magnitude = static_cast<double> (std::abs (s));
        const auto estimate = magnitude * stepsPerUnit;
        const bool within = estimate < exactLimit; // false for not-a-number and infinity

        auto multiple = static_cast<double> (static_cast<std::int32_t> (within ? estimate : 0.0)) * q;
        multiple = multiple > magnitude ? multiple - q : (multiple + q <= magnitude ? multiple + q : multiple);

        const auto truncated = static_cast<float> (multiple);
        samples[i] = within ? (s < 0.0f ? -truncated : truncated) + 0.0f : s;
        anyBeyond = anyBeyond || ! within;
    }

    // Huge samples, infinities and not-a-number take the C library's path, so they too
    // come out exactly as fmod leaves them.
    if (anyBeyond)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            auto& s = samples[i];

            if (! (static_cast<double> (std::abs (s)) * stepsPerUnit < exactLimit))
                s = s - std::fmod (s, step);
        }
    }
}
