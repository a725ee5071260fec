#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include "BitReduction.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
    std::uint32_t bitsOf (float x)
    {
        std::uint32_t b;
        std::memcpy (&b, &x, sizeof (b));
        return b;
    }

    float fromBits (std::uint32_t b)
    {
        float x;
        std::memcpy (&x, &b, sizeof (x));
        return x;
    }

    /** Values that sit on, just below and just above some multiples of the step, in both
        signs: where a remainder is zero, almost the step, or where the multiple stops
        fitting into single precision (2^23 and 2^24 steps). */
    void addMultiplesOf (float step, std::vector<float>& inputs)
    {
        const auto n = std::round (1.0 / (double) step);

        for (const auto k : { 1.0, 2.0, 3.0, 7.0, n - 1.0, n, n + 1.0, 3.0 * n + 1.0,
                              8388607.0, 8388608.0, 8388609.0, 16777216.0 })
        {
            const auto multiple = (float) (k * (double) step);

            for (const auto x : { multiple,
                                  std::nextafter (multiple, 0.0f),
                                  std::nextafter (multiple, std::numeric_limits<float>::infinity()) })
            {
                inputs.push_back (x);
                inputs.push_back (-x);
            }
        }
    }

    std::vector<float> specialValues()
    {
        const auto inf = std::numeric_limits<float>::infinity();
        std::vector<float> values { 0.0f, std::numeric_limits<float>::denorm_min(), fromBits (0x007fffff),
                                    std::numeric_limits<float>::min(), 1.0f, 0.99999994f, 1.0e10f,
                                    std::numeric_limits<float>::max(), inf };

        for (auto& v : std::vector<float> (values))
            values.push_back (-v);

        // Not-a-number of both signs, quiet and signalling, with and without a payload.
        for (const auto bits : { 0x7fc00000u, 0xffc00000u, 0x7fc01234u, 0x7fa00000u, 0xff800001u })
            values.push_back (fromBits (bits));

        return values;
    }

    /** Expects the bit reduction of every input to give exactly the bits of s - fmod (s, step). */
    void expectSameAsFmod (const std::vector<float>& inputs, float step)
    {
        auto outputs = inputs;
        BitReduction::truncate (outputs.data(), (int) outputs.size(), step);

        for (size_t i = 0; i < inputs.size(); ++i)
        {
            const auto s = inputs[i];
            const auto expected = s - std::fmod (s, step);

            ASSERT_EQ (bitsOf (outputs[i]), bitsOf (expected))
                << "input " << s << " (0x" << std::hex << bitsOf (s) << std::dec << "), step 1/" << std::round (1.0 / (double) step);
        }
    }
}

// Every step is 1 / N in single precision. The knob moves in whole bits (N a power of two),
// but a host may automate it to any value in between, so every N from 2 to 2^21 can occur.
TEST (BitReduction, StepsAreReciprocalsOfWholeNumbersFromTwoToTwoToThe21)
{
    EXPECT_EQ (BitReduction::stepForBits (4.0f), 0.5f);
    EXPECT_EQ (BitReduction::stepForBits (24.0f), 1.0f / 2097152.0f);

    for (float bits = 4.0f; bits <= 24.0f; bits += 0.0009765625f)
    {
        const auto step = BitReduction::stepForBits (bits);
        const auto n = std::round (1.0 / (double) step);
        ASSERT_EQ (step, 1.0f / (float) n) << bits;
        ASSERT_GE (n, 2.0);
        ASSERT_LE (n, 2097152.0);
    }
}

// Bit for bit what s - fmod (s, step) gives, with denormals flushed as in the audio callback
// and without: at every whole bit over a sweep of all float bit patterns, and for a dense
// choice of the in-between steps around their multiples, at random and at special values.
TEST (BitReduction, GivesExactlyTheBitsOfFmodForEveryInputAndStep)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> audio (-4.0f, 4.0f);
    std::uniform_int_distribution<std::uint32_t> anyBits;

    std::vector<float> wholeBitSweep;

    for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 65521u)
        wholeBitSweep.push_back (fromBits ((std::uint32_t) bits));

    std::vector<int> steps;

    for (int n = 2; n <= 4096; ++n)
        steps.push_back (n);

    for (int n = 4097; n <= 2097152; n += 61)
        steps.push_back (n);

    for (int power = 12; power <= 21; ++power)
        for (int offset = -2; offset <= 2; ++offset)
            steps.push_back ((1 << power) + offset);

    steps.push_back (2097152);

    for (const bool flushDenormals : { true, false })
    {
        SCOPED_TRACE (flushDenormals ? "denormals flushed" : "denormals kept");
        std::unique_ptr<juce::ScopedNoDenormals> noDenormals (flushDenormals ? new juce::ScopedNoDenormals() : nullptr);

        for (int bits = 4; bits <= 24; ++bits)
        {
            const auto step = BitReduction::stepForBits ((float) bits);
            auto inputs = wholeBitSweep;

            for (int i = 0; i < 4096; ++i)
                inputs.push_back (audio (random));

            expectSameAsFmod (inputs, step);
        }

        for (const auto n : steps)
        {
            if (n > 2097152)
                continue;

            const auto step = 1.0f / (float) n;
            auto inputs = specialValues();
            addMultiplesOf (step, inputs);

            for (int i = 0; i < 8; ++i)
            {
                inputs.push_back (audio (random));
                inputs.push_back (fromBits (anyBits (random)));
            }

            expectSameAsFmod (inputs, step);

            if (testing::Test::HasFatalFailure())
                return;
        }
    }
}
