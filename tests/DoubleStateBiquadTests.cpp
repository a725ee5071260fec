#include "DoubleStateBiquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    struct FilterCase
    {
        const char* name;
        double rate;
        juce::dsp::IIR::Coefficients<float>::Ptr coefficients;
    };

    // The machine stage's two low-frequency filters, at the lowest and the highest common rate.
    std::vector<FilterCase> filterCases()
    {
        std::vector<FilterCase> cases;

        for (const auto rate : { 44100.0, 192000.0 })
        {
            cases.push_back ({ "10 Hz high-pass", rate, juce::dsp::IIR::Coefficients<float>::makeHighPass (rate, 10.0f) });
            cases.push_back ({ "25 Hz low shelf", rate, juce::dsp::IIR::Coefficients<float>::makeLowShelf (rate, 25.0f, 0.70710677f, 0.06309573f) });
        }

        return cases;
    }

    /** Two seconds of noise at a peak of 0.7 on top of a slow swell, different in each channel. */
    juce::AudioBuffer<float> programme (double rate)
    {
        juce::AudioBuffer<float> buffer (2, (int) (2.0 * rate));
        juce::Random random (17);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, (float) (0.35 * std::sin (2.0 * juce::MathConstants<double>::pi * (3.0 + ch) * i / rate)
                                                  + 0.35 * (2.0 * random.nextFloat() - 1.0)));

        return buffer;
    }
}

// The filter computes the framework's single-precision design, coefficient for coefficient,
// with a state that adds no noise of its own: its output is the exact filter's output (in
// long double, from the same coefficients) to within the output's own rounding. The
// framework's filter with the same coefficients and a single-precision state, whose
// rounding the poles near 1 amplify, misses it by more than 1e-4 (7e-4 for the high-pass
// at 44.1 kHz, 2e-2 at 192 kHz).
TEST (DoubleStateBiquad, ComputesTheSinglePrecisionDesignWithoutStateNoise)
{
    for (const auto& c : filterCases())
    {
        SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (c.rate) + " Hz");
        const auto input = programme (c.rate);
        const auto* k = c.coefficients->getRawCoefficients();

        juce::AudioBuffer<float> output (input);
        DoubleStateBiquad filter;
        filter.setCoefficients (*c.coefficients);
        filter.process (juce::dsp::AudioBlock<float> (output));

        juce::AudioBuffer<float> singleState (input);
        juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>> framework;
        *framework.state = *c.coefficients;
        framework.prepare ({ c.rate, (juce::uint32) input.getNumSamples(), 2 });
        juce::dsp::AudioBlock<float> singleStateBlock (singleState);
        framework.process (juce::dsp::ProcessContextReplacing<float> (singleStateBlock));

        float largestError = 0.0f, largestSingleStateError = 0.0f;

        for (int ch = 0; ch < 2; ++ch)
        {
            long double s1 = 0, s2 = 0;

            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                const auto x = (long double) input.getSample (ch, i);
                const auto y = x * k[0] + s1;
                s1 = x * k[1] - y * k[3] + s2;
                s2 = x * k[2] - y * k[4];

                const auto exact = (float) y;
                largestError = std::max (largestError, std::abs (output.getSample (ch, i) - exact));
                largestSingleStateError = std::max (largestSingleStateError, std::abs (singleState.getSample (ch, i) - exact));
            }
        }

        EXPECT_LE (largestError, 1.2e-7f); // an ulp at full scale
        EXPECT_GT (largestSingleStateError, 1.0e-4f);
    }
}

// Nothing happens at block ends (no snapping of small states to zero), so any split of the
// audio into blocks gives the same bits, also in the silence after the audio, where the
// states decay through the sizes that would be snapped.
TEST (DoubleStateBiquad, BlockSplitsChangeNoBit)
{
    for (const auto& c : filterCases())
    {
        SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (c.rate) + " Hz");
        auto input = programme (c.rate);
        input.clear (input.getNumSamples() / 4, input.getNumSamples() - input.getNumSamples() / 4);

        DoubleStateBiquad whole, split;
        whole.setCoefficients (*c.coefficients);
        split.setCoefficients (*c.coefficients);

        juce::AudioBuffer<float> wholeOutput (input), splitOutput (input);
        whole.process (juce::dsp::AudioBlock<float> (wholeOutput));

        juce::Random random (5);
        juce::dsp::AudioBlock<float> splitBlock (splitOutput);

        for (size_t start = 0; start < splitBlock.getNumSamples();)
        {
            const auto length = juce::jmin ((size_t) random.nextInt ({ 0, 700 }), splitBlock.getNumSamples() - start);
            split.process (splitBlock.getSubBlock (start, length));
            start += length;
        }

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (0, std::memcmp (wholeOutput.getReadPointer (ch), splitOutput.getReadPointer (ch), sizeof (float) * (size_t) input.getNumSamples()))
                << "channel " << ch;
    }
}
