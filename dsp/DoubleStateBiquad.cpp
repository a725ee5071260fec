/*
 * Runs a second-order filter in place on at most two channels, taking its coefficients from the
 * framework's design and keeping a double-precision state per channel that carries over from one
 * process call to the next.
 */
#include "DoubleStateBiquad.h"

void DoubleStateBiquad::setCoefficients (const juce::dsp::IIR::Coefficients<float>& coefficients) noexcept
{
    jassert (coefficients.getFilterOrder() == 2);
    // The raw array is read as b0, b1, b2, a1, a2, so the order assertion guards these five
    // indices.
    const auto* c = coefficients.getRawCoefficients();

    b0 = c[0];
    b1 = c[1];
    b2 = c[2];
    a1 = c[3];
    a2 = c[4];
}

void DoubleStateBiquad::reset() noexcept
{
    for (auto& channel : state)
        channel.fill (0.0);
}

void DoubleStateBiquad::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    // Any channels past the second are left untouched, since only two states exist.
    const auto numChannels = juce::jmin ((size_t) maximumChannels, block.getNumChannels());
    const auto numSamples = block.getNumSamples();

    for (size_t channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = block.getChannelPointer (channel);
        auto s1 = state[channel][0];
        auto s2 = state[channel][1];

        // Transposed direct form II, as the framework's filter computes it.
        for (size_t i = 0; i < numSamples; ++i)
        {
            const auto x = (double) samples[i];
            const auto y = x * b0 + s1;
            s1 = (x * b1) - (y * a1) + s2;
            s2 = (x * b2) - (y * a2);
            samples[i] = (float) y;
        }

        // The state is stored after every block, so the next call picks up where this one stopped
        // and the output does not depend on block size.
        state[channel] = { s1, s2 };
    }
}
