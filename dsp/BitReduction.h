#pragma once

/**
    The bit reduction of the audio callback: every sample s becomes s - fmod (s, step),
    the multiple of the step next to it towards zero, with the step 1 / N for a whole
    number N.

    The C library's fmod finds the remainder one bit at a time, with a branch per bit that
    real signals make unpredictable. Here the multiple comes from one product in double
    precision, checked exactly; the result is the same bits for every input.
*/
namespace BitReduction
{
    /** The step for a bit depth (a parameter value from 4 to 24): 1 / N in single
        precision, N being the nearest integer to 2^(bits - 3). */
    float stepForBits (float bits) noexcept;

    /** Replaces every sample s by s - std::fmod (s, step), bit for bit, for any positive
        normal step. */
    void truncate (float* samples, int numSamples, float step) noexcept;
}
