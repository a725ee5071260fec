#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

/** Measuring the machines' impulse responses against their design figures, as files and as loaded. */
namespace ir_test
{
    /** Magnitude response of one channel from a zero-padded FFT. */
    class Spectrum
    {
    public:
        Spectrum (const juce::AudioBuffer<float>& buffer, int channel, double rate)
            : sampleRate (rate)
        {
            int order = 17;

            while ((1 << order) < 4 * buffer.getNumSamples())
                ++order;

            size = 1 << order;
            magnitudes.assign ((size_t) (2 * size), 0.0f);
            std::copy (buffer.getReadPointer (channel), buffer.getReadPointer (channel) + buffer.getNumSamples(),
                       magnitudes.begin());
            juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (magnitudes.data(), true);
            reference = at (1000.0);
        }

        float at (double hz) const { return magnitudes[(size_t) bin (hz)]; }

        /** Level at a frequency in dB relative to the 1 kHz gain. */
        double relativeDb (double hz) const { return toDb (at (hz) / reference); }

        double absoluteDb (double hz) const { return toDb (at (hz)); }

        double bandMaxDb (double lo, double hi) const
        {
            float largest = 0.0f;

            for (int b = bin (lo); b <= bin (hi); ++b)
                largest = std::max (largest, magnitudes[(size_t) b]);

            return toDb (largest / reference);
        }

        double bandMinDb (double lo, double hi) const
        {
            float smallest = std::numeric_limits<float>::max();

            for (int b = bin (lo); b <= bin (hi); ++b)
                smallest = std::min (smallest, magnitudes[(size_t) b]);

            return toDb (smallest / reference);
        }

        /** First frequency above 1 kHz where the response falls 3 dB below its 1 kHz gain. */
        double minus3DbPoint() const
        {
            const auto limit = reference * std::pow (10.0f, -3.0f / 20.0f);

            for (int b = bin (1000.0); b <= size / 2; ++b)
                if (magnitudes[(size_t) b] < limit)
                    return b * sampleRate / size;

            return sampleRate / 2;
        }

        double sampleRate;
        int size = 0;
        std::vector<float> magnitudes;
        float reference = 1.0f;

    private:
        int bin (double hz) const { return juce::jlimit (0, size / 2, (int) std::lround (hz * size / sampleRate)); }
        static double toDb (double gain) { return 20.0 * std::log10 (std::max (gain, 1.0e-30)); }
    };

    inline float peakOf (const juce::AudioBuffer<float>& buffer)
    {
        float peak = 0.0f;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            peak = std::max (peak, buffer.getMagnitude (ch, 0, buffer.getNumSamples()));

        return peak;
    }

    /** The convolution's trimming: cuts what lies below -80 dB full scale at both ends, in
        every channel alike (a channel that is silent throughout leaves one zero sample). */
    inline juce::AudioBuffer<float> trimmedAsTheConvolutionDoes (const juce::AudioBuffer<float>& buffer)
    {
        const auto threshold = juce::Decibels::decibelsToGain (-80.0f);
        const auto length = buffer.getNumSamples();
        int begin = length, end = 0;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            const auto* data = buffer.getReadPointer (ch);

            for (int i = 0; i < length; ++i)
                if (std::abs (data[i]) >= threshold)
                {
                    begin = std::min (begin, i);
                    end = std::max (end, i + 1);
                }
        }

        if (begin >= end)
        {
            juce::AudioBuffer<float> silent (buffer.getNumChannels(), 1);
            silent.clear();
            return silent;
        }

        juce::AudioBuffer<float> trimmed (buffer.getNumChannels(), end - begin);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            trimmed.copyFrom (ch, 0, buffer, ch, begin, end - begin);

        return trimmed;
    }

    /** One channel of a buffer as a buffer of its own. */
    inline juce::AudioBuffer<float> channelOf (const juce::AudioBuffer<float>& buffer, int channel)
    {
        juce::AudioBuffer<float> single (1, buffer.getNumSamples());
        single.copyFrom (0, 0, buffer, channel, 0, buffer.getNumSamples());
        return single;
    }

    /**
        The design checks, applied to a response at a host rate. A check at a frequency
        above the lower of the file's and the host's Nyquist frequency does not apply (a band
        is cut off there); above the file's Nyquist frequency the response must stay at least
        60 dB below its 1 kHz level. Failures are reported as test failures.

        A response resampled from its file's rate is band-limited from 91 % of the lower
        Nyquist frequency on (the resampler's passband edge), so the channels are compared
        only up to there, and its samples are scaled by the ratio of the rates (its spectrum
        keeps its level), so its peak is held to the file's limit scaled the same way.
    */
    class DesignChecker
    {
    public:
        DesignChecker (const juce::AudioBuffer<float>& responseToCheck, double rate, double fileRate)
            : response (responseToCheck),
              sampleRate (rate),
              lowerNyquist (std::min (rate, fileRate) / 2),
              keptBand (rate == fileRate ? rate / 2 : 0.91 * lowerNyquist),
              sampleScale (fileRate / rate)
        {
            for (int ch = 0; ch < response.getNumChannels(); ++ch)
                spectra.emplace_back (response, ch, rate);

            if (rate > fileRate)
            {
                for (const auto& s : spectra)
                    EXPECT_LE (s.bandMaxDb (fileRate / 2, rate / 2), -60.0) << "above the file's Nyquist frequency";
            }
        }

        /** Absolute level at 1 kHz, every channel, in dB. */
        void levelAt1kHz (double db, double tolerance = 0.1)
        {
            for (const auto& s : spectra)
                EXPECT_NEAR (s.absoluteDb (1000.0), db, tolerance) << "1 kHz";
        }

        /** Level relative to 1 kHz at a frequency, every channel. */
        void levelAt (double hz, double lo, double hi)
        {
            if (hz <= lowerNyquist)
            {
                for (const auto& s : spectra)
                    expectIn (s.relativeDb (hz), lo, hi, juce::String (hz) + " Hz");
            }
        }

        /** Largest level relative to 1 kHz in a band, every channel. */
        void bandAtMost (double lo, double hi, double db)
        {
            if (lo <= lowerNyquist)
            {
                for (const auto& s : spectra)
                    EXPECT_LE (s.bandMaxDb (lo, std::min (hi, lowerNyquist)), db) << lo << " to " << hi << " Hz";
            }
        }

        /** Largest level relative to 1 kHz in a band lies in a range, every channel. */
        void bandPeakIn (double lo, double hi, double dbLo, double dbHi)
        {
            if (hi <= lowerNyquist)
            {
                for (const auto& s : spectra)
                    expectIn (s.bandMaxDb (lo, hi), dbLo, dbHi, juce::String (lo) + " to " + juce::String (hi) + " Hz peak");
            }
        }

        /** Difference between the largest and smallest level in a band, every channel. */
        void rippleAtMost (double lo, double hi, double db)
        {
            if (hi <= lowerNyquist)
            {
                for (const auto& s : spectra)
                    EXPECT_LE (s.bandMaxDb (lo, hi) - s.bandMinDb (lo, hi), db) << "ripple " << lo << " to " << hi << " Hz";
            }
        }

        /** The -3 dB point lies in a range, every channel. */
        void minus3DbPointIn (double lo, double hi)
        {
            if (hi <= lowerNyquist)
            {
                for (const auto& s : spectra)
                    expectIn (s.minus3DbPoint(), lo, hi, "-3 dB point");
            }
        }

        /** The two channels differ by at most this much below a frequency. */
        void channelsMatchBelow (double hz, double db)
        {
            ASSERT_EQ (spectra.size(), 2u);
            double worst = 0.0;

            for (double f = 20.0; f <= std::min (hz, keptBand); f += 10.0)
                worst = std::max (worst, std::abs (spectra[0].absoluteDb (f) - spectra[1].absoluteDb (f)));

            EXPECT_LE (worst, db) << "channel match";
        }

        void channelsIdentical()
        {
            ASSERT_EQ (response.getNumChannels(), 2);
            EXPECT_EQ (std::memcmp (response.getReadPointer (0), response.getReadPointer (1),
                                    sizeof (float) * (size_t) response.getNumSamples()), 0) << "channels identical";
        }

        void peakAtMost (float limit)
        {
            EXPECT_LE (peakOf (response), limit * sampleScale) << "peak";
        }

        /** The last stretch of the response lies this far below its peak. */
        void tailBelowPeak (double seconds, double db)
        {
            const auto peak = peakOf (response);
            const auto tail = (int) (seconds * sampleRate);
            const auto start = response.getNumSamples() - tail;

            for (int ch = 0; ch < response.getNumChannels(); ++ch)
                EXPECT_LE (response.getMagnitude (ch, start, tail), peak * std::pow (10.0f, (float) db / 20.0f)) << "tail";
        }

    private:
        static void expectIn (double value, double lo, double hi, const juce::String& what)
        {
            EXPECT_TRUE (value >= lo && value <= hi) << what << ": " << value << " not in " << lo << " to " << hi;
        }

        const juce::AudioBuffer<float>& response;
        double sampleRate, lowerNyquist, keptBand, sampleScale;
        std::vector<Spectrum> spectra;
    };

    /** A machine's response design: the embedded resource, whether the machine loads it
        with the convolution's trimming, and its checks. */
    struct Design
    {
        const char* resourceName;
        double fileRate;
        bool trimmed;
        std::function<void (DesignChecker&)> checks;
    };

    /** The design figures of the six responses, machines A to F. */
    inline const std::vector<Design>& designs()
    {
        static const std::vector<Design> all {
            { "MPC60A_wav", 44100.0, false, [] (DesignChecker& c)
              {
                  c.levelAt1kHz (-6.0);
                  c.minus3DbPointIn (17000.0, 18000.0);
                  c.bandAtMost (20000.0, 22000.0, -60.0);
                  c.levelAt (60.0, 0.3, 1.0);
                  c.peakAtMost (0.5f);
                  c.tailBelowPeak (0.010, -90.0);
              } },
            { "AKAI_S1000_wav", 96000.0, false, [] (DesignChecker& c)
              {
                  c.levelAt1kHz (0.0);
                  c.levelAt (20000.0, -0.8, 1000.0);
                  c.minus3DbPointIn (20200.0, 20700.0);
                  c.levelAt (22050.0, -1000.0, -25.0);
                  c.bandAtMost (24100.0, 48000.0, -70.0);
                  c.channelsMatchBelow (18000.0, 0.1);
              } },
            { "SP1200_1_dc_wav", 96000.0, false, [] (DesignChecker& c)
              {
                  c.levelAt1kHz (0.0);
                  c.bandPeakIn (6000.0, 6500.0, 1.8, 2.6);
                  c.minus3DbPointIn (9500.0, 10500.0);
                  c.levelAt (13020.0, -13.0, -8.0);
                  c.levelAt (20000.0, -30.0, -20.0);
                  c.levelAt (26000.0, -1000.0, -35.0);
                  c.levelAt (20.0, 0.5, 2.0);
                  c.channelsIdentical();
              } },
            { "EPS16_11_8K_wav", 44100.0, true, [] (DesignChecker& c)
              {
                  c.levelAt1kHz (-2.28);
                  c.rippleAtMost (20.0, 7500.0, 0.5);
                  c.minus3DbPointIn (8000.0, 8300.0);
                  c.levelAt (9000.0, -1000.0, -35.0);
                  c.bandAtMost (10000.0, 22000.0, -55.0);
              } },
            { "ROLANDS550_wav", 44100.0, false, [] (DesignChecker& c)
              {
                  c.levelAt1kHz (1.94);
                  c.levelAt (13000.0, -2.5, -1.5);
                  c.minus3DbPointIn (13300.0, 13800.0);
                  c.bandAtMost (15000.0, 22000.0, -50.0);
                  c.levelAt (180.0, 0.7, 1.3);
              } },
            { "SK200line_wav", 44100.0, false, [] (DesignChecker& c)
              {
                  c.levelAt1kHz (18.4);
                  c.minus3DbPointIn (4200.0, 4600.0);
                  c.levelAt (5500.0, -9.0, -5.0);
                  c.levelAt (7000.0, -16.0, -10.0);
                  c.levelAt (10100.0, -1000.0, -22.0);
                  c.levelAt (50.0, -4.0, -2.0);
                  c.peakAtMost (0.9f);
                  c.channelsIdentical();
              } },
        };

        return all;
    }
} // namespace ir_test
