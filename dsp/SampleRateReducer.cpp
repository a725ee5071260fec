#include "SampleRateReducer.h"

void SampleRateReducer::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    sampleRate = spec.sampleRate;
    period = 1.0 / spec.sampleRate;
}

void SampleRateReducer::setTargetRate (double rate) noexcept
{
    // Written as a negated equality so that a NaN on either side also counts as a change.
    if (! (rate == targetRate))
    {
        targetRate = rate;
        counter = 0;
        lastIndex = 0;
        heldSample = 0.0f;
    }
}

float SampleRateReducer::processSample (float sample) noexcept
{
    if (targetRate == sampleRate)
        return sample;

    // The time within the cycle is deliberately rounded to single precision: the
    // slightly irregular hold pattern that follows is part of the sound.
    const auto t = static_cast<float> (static_cast<double> (counter) * period);
    const auto ticks = targetRate * static_cast<double> (t);

    // Truncation to a signed 32-bit index; out-of-range or NaN tick counts (only possible
    // for nonsensical target rates) are pinned so that the conversion stays defined.
    const auto index = ticks >= 0.0 && ticks < 2147483647.0 ? static_cast<std::int32_t> (ticks) : 0;

    float output;

    if (index == 0 || static_cast<std::uint32_t> (index) > lastIndex)
    {
        heldSample = sample;
        lastIndex = static_cast<std::uint32_t> (index);
        output = sample;
    }
    else
    {
        output = heldSample;
    }

    ++counter;

    if (counter > static_cast<std::uint32_t> (static_cast<std::int64_t> (sampleRate)))
    {
        counter = 0;
        lastIndex = 0;
    }

    return output;
}
