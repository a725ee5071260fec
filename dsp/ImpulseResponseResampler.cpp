#include "ImpulseResponseResampler.h"

#include <soxr.h>

#include <memory>
#include <vector>

namespace
{
    // Zeros put ahead of the response, in source samples. The resampler removes its own
    // delay from the front of what it returns; with this much silence in front, what it
    // removes is silence and nothing of the response itself.
    constexpr int leadingSilence = 1024;

    juce::AudioBuffer<float> copyOf (const juce::AudioBuffer<float>& response, int numChannels)
    {
        juce::AudioBuffer<float> copy (numChannels, response.getNumSamples());

        for (int channel = 0; channel < numChannels; ++channel)
            copy.copyFrom (channel, 0, response, channel, 0, response.getNumSamples());

        return copy;
    }
}

juce::AudioBuffer<float> ImpulseResponseResampler::resample (const juce::AudioBuffer<float>& response,
                                                             int numChannels,
                                                             double sourceRate,
                                                             double targetRate)
{
    numChannels = juce::jlimit (0, response.getNumChannels(), numChannels);
    const auto length = response.getNumSamples();

    if (sourceRate == targetRate || ! (sourceRate > 0.0 && targetRate > 0.0) || length == 0 || numChannels == 0)
        return copyOf (response, numChannels);

    const auto ratio = targetRate / sourceRate;
    const auto paddedLength = leadingSilence + length;
    const auto outputLength = juce::roundToInt (paddedLength * ratio);

    juce::AudioBuffer<float> padded (numChannels, paddedLength);
    padded.clear();

    for (int channel = 0; channel < numChannels; ++channel)
        padded.copyFrom (channel, leadingSilence, response, channel, 0, length);

    juce::AudioBuffer<float> output (numChannels, outputLength);
    output.clear();

    const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    // The phase response is part of the recipe; the second argument takes the library's
    // other flags (variable rate, double precision), which are not wanted here.
    const auto quality = soxr_quality_spec (SOXR_VHQ | SOXR_MINIMUM_PHASE, 0);
    soxr_error_t error = nullptr;
    const std::unique_ptr<soxr, decltype (&soxr_delete)> resampler (
        soxr_create (sourceRate, targetRate, (unsigned) numChannels, &error, &io, &quality, nullptr), &soxr_delete);

    // The whole input, then the end of input, until the output is complete. (The library's
    // one-shot call stops short: at 2:1 it leaves out the last fifth of the output, and
    // beyond 4:1 down it gives none.)
    size_t consumed = 0, produced = 0;

    while (error == nullptr && resampler != nullptr && produced < (size_t) outputLength)
    {
        // One pointer per channel ("split" channels in the library's terms).
        std::vector<const float*> inputs;
        std::vector<float*> outputs;

        for (int channel = 0; channel < numChannels; ++channel)
        {
            inputs.push_back (padded.getReadPointer (channel, juce::jmin ((int) consumed, paddedLength - 1)));
            outputs.push_back (output.getWritePointer (channel, (int) produced));
        }

        const auto allConsumed = consumed == (size_t) paddedLength;
        size_t used = 0, done = 0;
        error = soxr_process (resampler.get(), allConsumed ? nullptr : inputs.data(), (size_t) paddedLength - consumed, &used,
                              outputs.data(), (size_t) outputLength - produced, &done);
        consumed += allConsumed ? 0 : used;
        produced += done;

        if (done == 0 && (allConsumed || used == 0))
            break; // finished (or stuck, which the library never is)
    }

    if (error != nullptr || resampler == nullptr || produced == 0)
    {
        jassertfalse; // only out of memory gets here
        return copyOf (response, numChannels);
    }

    // Where the source's first sample lands. A band-limited version of a response that
    // starts abruptly reaches a little ahead of that point; that lead-in is kept down to
    // where it falls far below the response's peak, so the spectrum stays intact.
    const auto onset = juce::jmin ((int) produced, juce::roundToInt (leadingSilence * ratio));
    const auto end = juce::jmax (onset + 1, juce::jmin ((int) produced, outputLength));

    float peak = 0.0f;

    for (int channel = 0; channel < numChannels; ++channel)
        peak = juce::jmax (peak, output.getMagnitude (channel, 0, end));

    const auto floor = peak * juce::Decibels::decibelsToGain (leadInFloorDb, -1000.0f);
    auto start = onset;

    for (int i = 0; i < onset && start == onset; ++i)
        for (int channel = 0; channel < numChannels; ++channel)
            if (std::abs (output.getSample (channel, i)) >= floor && floor > 0.0f)
                start = i;

    juce::AudioBuffer<float> result (numChannels, end - start);

    for (int channel = 0; channel < numChannels; ++channel)
        result.copyFrom (channel, 0, output, channel, start, end - start);

    // The same response spread over more (or fewer) samples per second: scaling by the
    // ratio of the rates keeps its frequency response at the level the file gives.
    result.applyGain ((float) (sourceRate / targetRate));
    return result;
}
