#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cstdint>

/**
    Imitates a lower sample rate on one channel without changing the stream's rate.

    The reducer runs in cycles of about one second. Within a cycle it takes an input
    sample whenever the tick count of the target rate advances and holds that sample
    until the count advances again.
*/
class SampleRateReducer
{
public:
    /** Takes the host sample rate from the spec; the running cycle carries on. */
    void prepare (const juce::dsp::ProcessSpec& spec) noexcept;

    /** Sets the rate to imitate, in Hz; a rate different from the current one restarts the cycle. */
    void setTargetRate (double rate) noexcept;

    /** Returns the output for one input sample. */
    float processSample (float sample) noexcept;

private:
    double sampleRate = 48000.0;
    double period = 1.0 / 48000.0;
    double targetRate = 48000.0;
    std::uint32_t counter = 0;
    std::uint32_t lastIndex = 0;
    float heldSample = 0.0f;
};
