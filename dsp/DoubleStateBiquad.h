#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

/**
    A second-order IIR filter for one or two channels, each with its own state, whose
    coefficients are a single-precision design of the framework's and whose state is kept
    in double precision.

    The machine stage's low-frequency filters (a 10 Hz high-pass, a 25 Hz low shelf) have
    their poles close to 1. A single-precision state there amplifies its own rounding, and
    any one-ulp difference in its input, into errors above 1e-4 on full-scale audio (7e-4
    for the high-pass at 44.1 kHz, 2e-2 at 192 kHz), so that the output also depended on
    how the host split the audio into blocks. In double precision that noise stays below
    the output's own rounding, and the response is the single-precision design's, since
    the coefficients are the same numbers.

    The state is not snapped to zero at the end of a block either (that too depended on
    the block size); the audio callback flushes denormals.
*/
class DoubleStateBiquad
{
public:
    static constexpr int maximumChannels = 2;

    /** Takes the coefficients of a second-order design as they are (normalised by a0). The state is kept. */
    void setCoefficients (const juce::dsp::IIR::Coefficients<float>& coefficients) noexcept;

    /** Clears the state of both channels. */
    void reset() noexcept;

    /** Filters the block's channels (at most two) in place, each with its own state. */
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

private:
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    std::array<std::array<double, 2>, maximumChannels> state {};
};
