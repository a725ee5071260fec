#include <gtest/gtest.h>

#include "ImpulseResponseResampler.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace
{
    struct RatePair { double source, target; };

    /** The machines' file rates to every host rate the plug-in meets, and two rare ones. */
    std::vector<RatePair> ratePairs()
    {
        std::vector<RatePair> pairs;

        for (const auto source : { 44100.0, 96000.0 })
            for (const auto target : { 8000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0 })
                if (source != target)
                    pairs.push_back ({ source, target });

        return pairs;
    }

    juce::String describe (RatePair p)
    {
        return juce::String (p.source) + " Hz to " + juce::String (p.target) + " Hz";
    }

    /** Magnitude of the DFT of a window at a whole number of cycles (Goertzel, in double). */
    double amplitudeAt (const float* samples, int length, long cycles)
    {
        const auto w = 2.0 * M_PI * (double) cycles / length;
        double re = 0.0, im = 0.0;

        for (int i = 0; i < length; ++i)
        {
            re += samples[i] * std::cos (w * i);
            im -= samples[i] * std::sin (w * i);
        }

        return 2.0 * std::hypot (re, im) / length;
    }

    /**
        A sine through the resampler, both ends sampled coherently: the input repeats every
        sourcePeriod samples, which is exactly targetPeriod samples at the target rate, and
        the sine has a whole number of cycles in it, so every image or alias of it lands on
        a whole number of cycles of the output's period too and is measured without leakage.
    */
    struct CoherentSine
    {
        CoherentSine (RatePair rates)
        {
            const auto divisor = std::gcd ((long) rates.source, (long) rates.target);
            const auto repeats = juce::jmax (1L, 8192L / ((long) rates.target / divisor));
            sourcePeriod = (long) rates.source / divisor * repeats;
            targetPeriod = (long) rates.target / divisor * repeats;
        }

        /** The output's period in steady state, for a sine of this many cycles per period. */
        std::vector<float> run (RatePair rates, long cycles) const
        {
            juce::AudioBuffer<float> input (1, (int) (6 * sourcePeriod));

            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (0, i, (float) std::sin (2.0 * M_PI * (double) cycles * i / (double) sourcePeriod));

            const auto output = ImpulseResponseResampler::resample (input, 1, rates.source, rates.target);
            const auto* start = output.getReadPointer (0, (int) (2 * targetPeriod));
            return { start, start + targetPeriod };
        }

        long sourcePeriod = 0, targetPeriod = 0;
    };

    /** Where a component of the output at these cycles per period shows, folded into the output's band. */
    long folded (long cycles, long period)
    {
        cycles = ((cycles % period) + period) % period;
        return cycles > period / 2 ? period - cycles : cycles;
    }
}

//==============================================================================
// Everything up to 91 % of the lower Nyquist frequency passes at the level the response
// had (the gain for the new rate included); every image and alias of a tone lies far down.
TEST (ImpulseResponseResampler, PassesTheBandAndRejectsImagesAndAliases)
{
    for (const auto rates : ratePairs())
    {
        SCOPED_TRACE (describe (rates));
        const CoherentSine sine (rates);
        const auto gain = rates.source / rates.target; // a response keeps its spectrum's level
        const auto lowerNyquist = std::min (rates.source, rates.target) / 2;
        const auto cyclesAt = [&] (double hz) { return std::lround (hz * (double) sine.sourcePeriod / rates.source); };

        double worstPassband = 0.0, worstRejection = -1000.0, worstAt = 0.0;

        for (const auto fraction : { 0.01, 0.1, 0.3, 0.5, 0.7, 0.85, 0.91 })
        {
            const auto cycles = cyclesAt (fraction * lowerNyquist);
            const auto output = sine.run (rates, cycles);
            const auto level = amplitudeAt (output.data(), (int) output.size(), cycles) / gain;
            worstPassband = std::max (worstPassband, std::abs (juce::Decibels::gainToDecibels (level, -300.0)));
        }

        // Tones across the source's band, above the lower Nyquist frequency when it is the
        // target's (aliases) and below it (images of an upsampling): every component other
        // than the tone itself, up to the fifth image.
        for (const auto fraction : { 0.05, 0.3, 0.6, 0.85, 0.95, 0.99 })
        {
            const auto hz = fraction * rates.source / 2;
            const auto cycles = cyclesAt (hz);
            const auto output = sine.run (rates, cycles);

            for (long image = -5; image <= 5; ++image)
                for (const auto sign : { -1L, 1L })
                {
                    const auto at = folded (sign * cycles + image * sine.sourcePeriod, sine.targetPeriod);

                    if (hz < rates.target / 2 && at == cycles)
                        continue; // the tone itself

                    const auto level = juce::Decibels::gainToDecibels (amplitudeAt (output.data(), (int) output.size(), at) / gain, -300.0);

                    if (level > worstRejection)
                    {
                        worstRejection = level;
                        worstAt = hz;
                    }
                }
        }

        EXPECT_LE (worstPassband, 0.01) << "passband";
        EXPECT_LE (worstRejection, -160.0) << "from a tone at " << worstAt << " Hz";
    }
}

// A click comes out as a minimum-phase filter makes it: it rises to its peak and rings
// only after it, so nothing of the response is heard ahead of its onset.
TEST (ImpulseResponseResampler, ClickRisesToItsPeakWithoutRingingAhead)
{
    for (const auto rates : ratePairs())
    {
        SCOPED_TRACE (describe (rates));
        juce::AudioBuffer<float> click (1, 2000);
        click.clear();
        click.setSample (0, 0, 1.0f);

        const auto response = ImpulseResponseResampler::resample (click, 1, rates.source, rates.target);
        const auto* samples = response.getReadPointer (0);
        const auto peakAt = (int) (std::max_element (samples, samples + response.getNumSamples(),
                                                     [] (float a, float b) { return std::abs (a) < std::abs (b); }) - samples);

        // The first sample, before the peak, that breaks a rise of one sign.
        int brokenAt = 0;

        for (int i = 1; i <= peakAt && brokenAt == 0; ++i)
            if (samples[i] * samples[peakAt] < 0.0f || std::abs (samples[i]) < std::abs (samples[i - 1]))
                brokenAt = i;

        EXPECT_EQ (brokenAt, 0) << "ringing ahead of the peak, which comes " << peakAt << " samples after the start";
        EXPECT_LE (peakAt / rates.target, 6.0 / std::min (rates.source, rates.target)) << "peak " << peakAt << " samples after the start";
    }
}

// The whole response comes through, at its length in time: a constant stretch keeps its
// level up to its end, whatever the ratio (2:1 down and more than 4:1 down included).
TEST (ImpulseResponseResampler, KeepsTheWholeResponse)
{
    for (const auto rates : ratePairs())
    {
        for (const auto length : { 2000, 4429 })
        {
            SCOPED_TRACE (describe (rates) + ", " + juce::String (length) + " samples");
            juce::AudioBuffer<float> constant (1, length);
            juce::FloatVectorOperations::fill (constant.getWritePointer (0), 0.5f, length);

            const auto response = ImpulseResponseResampler::resample (constant, 1, rates.source, rates.target);
            const auto expectedLength = length * rates.target / rates.source;

            // Longer by at most the filter's rise ahead of the onset.
            ASSERT_GE (response.getNumSamples(), expectedLength - 1.0);
            ASSERT_LE (response.getNumSamples(), expectedLength + 7.0 * rates.target / std::min (rates.source, rates.target));

            const auto gain = rates.source / rates.target;
            const auto nearTheEnd = response.getNumSamples() - 1 - (int) (0.001 * rates.target);
            EXPECT_NEAR (response.getSample (0, nearTheEnd) / gain, 0.5, 1.0e-4);
        }
    }
}
