#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "MachineBank.h"
#include "MachineModel.h"
#include "MachineTestHelpers.h"

#include <array>
#include <memory>

namespace
{
    constexpr double rate = 44100.0;
    constexpr int maximumBlockSize = 64;

    /**
        A bank next to standalone machines A and B that see the same input, plus the
        10 Hz high-pass that the bank's output should equal, so that each block's
        expected result can be built by hand.
    */
    class MachineBankFixture : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (machine_test::prepareWithImpulseResponses (bank, rate, maximumBlockSize));
            ASSERT_TRUE (machine_test::prepareWithImpulseResponses (machineA, rate, maximumBlockSize));
            ASSERT_TRUE (machine_test::prepareWithImpulseResponses (machineB, rate, maximumBlockSize));

            auto coefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (rate, 10.0f);

            for (auto& filter : highPass)
            {
                filter.coefficients = coefficients;
                filter.prepare ({ rate, (juce::uint32) maximumBlockSize, 1 });
            }
        }

        juce::AudioBuffer<float> nextInput (int numSamples)
        {
            juce::AudioBuffer<float> buffer (2, numSamples);
            machine_test::fillTestSignal (buffer, position, rate);
            position += numSamples;
            return buffer;
        }

        juce::AudioBuffer<float> run (MachineModel& machine, const juce::AudioBuffer<float>& input)
        {
            juce::AudioBuffer<float> output;
            output.makeCopyOf (input);
            machine.process (output);
            return output;
        }

        void highPassInPlace (juce::AudioBuffer<float>& buffer)
        {
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (channel, i, highPass[(size_t) channel].processSample (buffer.getSample (channel, i)));
        }

        /** Processes one block through the bank and checks it against the expected pre-high-pass signal. */
        void expectBlock (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float> expected)
        {
            highPassInPlace (expected);

            juce::AudioBuffer<float> actual;
            actual.makeCopyOf (input);
            bank.process (actual);

            for (int channel = 0; channel < input.getNumChannels(); ++channel)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    ASSERT_NEAR (actual.getSample (channel, i), expected.getSample (channel, i), 1e-6f)
                        << "channel " << channel << ", sample " << i;
        }

        /** Machine A alone, as the bank should run it while A stays selected. */
        void expectMachineAAlone (int numSamples)
        {
            const auto input = nextInput (numSamples);
            expectBlock (input, run (machineA, input));
        }

        MachineBank bank;
        MachineModel machineA { 0, 0 };
        MachineModel machineB { 0, 1 };
        std::array<juce::dsp::IIR::Filter<float>, 2> highPass;
        int position = 0;
    };
}

//==============================================================================
TEST (MachineBank, SelectionMapsPairsAndIgnoresOthers)
{
    MachineBank bank;
    EXPECT_EQ (bank.getCurrentMachine(), 0);

    struct Case { int family, variant, machine; };
    const Case cases[] = { { 0, 1, 1 }, { 1, 0, 2 }, { 1, 1, 3 }, { 2, 0, 4 }, { 2, 1, 5 }, { 0, 0, 0 },
                           { 0, 2, 0 }, { 6, 1, 0 }, { -1, 0, 0 }, { 3, 0, 0 }, { 1, -1, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "(" << c.family << ", " << c.variant << ")");
        bank.selectMachine (c.family, c.variant);
        EXPECT_EQ (bank.getCurrentMachine(), c.machine);
    }
}

TEST_F (MachineBankFixture, FirstBlockAfterPrepareRunsMachineAAlone)
{
    expectMachineAAlone (maximumBlockSize);
    expectMachineAAlone (maximumBlockSize);
}

TEST_F (MachineBankFixture, SelectionChangeCrossfadesOverOneBlockThenOldMachineFreezes)
{
    for (int block = 0; block < 20; ++block)
        expectMachineAAlone (maximumBlockSize);

    // Four samples: B weighted 0, 0.25, 0.5, 0.75 plus A weighted 1, 0.75, 0.5, 0.25.
    bank.selectMachine (0, 1);
    {
        const auto input = nextInput (4);
        auto expected = run (machineB, input);
        const auto fromA = run (machineA, input);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 4; ++i)
                expected.setSample (channel, i, expected.getSample (channel, i) * (float) i / 4.0f
                                                    + fromA.getSample (channel, i) * (1.0f - (float) i / 4.0f));

        expectBlock (input, expected);
    }

    // From the next block on, B alone at full gain.
    for (int block = 0; block < 10; ++block)
    {
        const auto input = nextInput (maximumBlockSize);
        expectBlock (input, run (machineB, input));
    }

    // A resumes from the state in which it stopped, ten blocks ago.
    bank.selectMachine (0, 0);
    {
        const auto input = nextInput (maximumBlockSize);
        auto expected = run (machineA, input);
        const auto fromB = run (machineB, input);
        expected.applyGainRamp (0, maximumBlockSize, 0.0f, 1.0f);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < maximumBlockSize; ++i)
                expected.addSample (channel, i, fromB.getSample (channel, i) * (1.0f - (float) i / (float) maximumBlockSize));

        expectBlock (input, expected);
    }

    expectMachineAAlone (maximumBlockSize);
}

TEST_F (MachineBankFixture, NoCrossfadeWhenSelectionReturnsOrPrepareIntervenes)
{
    expectMachineAAlone (maximumBlockSize);

    // B and back to A before the next block: only the last selection counts.
    bank.selectMachine (0, 1);
    bank.selectMachine (0, 0);
    expectMachineAAlone (maximumBlockSize);

    // A change followed by a preparation: the new machine runs alone.
    bank.selectMachine (0, 1);
    bank.prepare (rate, maximumBlockSize);
    machineB.prepare (rate, maximumBlockSize);
    for (auto& filter : highPass)
        filter.reset();

    const auto input = nextInput (maximumBlockSize);
    expectBlock (input, run (machineB, input));
}

TEST_F (MachineBankFixture, EmptyBlockCompletesAPendingChange)
{
    expectMachineAAlone (maximumBlockSize);

    bank.selectMachine (0, 1);
    juce::AudioBuffer<float> empty (2, 0);
    bank.process (empty);

    const auto input = nextInput (maximumBlockSize);
    expectBlock (input, run (machineB, input));
}

//==============================================================================
TEST (MachineBank, ConstantInputSettlesToZero)
{
    MachineBank bank;
    bank.setOversamplingOrder (1);
    bank.setSolver (2);
    ASSERT_TRUE (machine_test::prepareWithImpulseResponses (bank, 48000.0, 480));

    for (int machine = 0; machine < MachineBank::numMachines; ++machine)
    {
        SCOPED_TRACE (machine);
        bank.selectMachine (machine / 2, machine % 2);

        juce::AudioBuffer<float> buffer (2, 480);
        float firstPeak = 0.0f;

        // Two seconds of a constant 0.5 on both channels.
        for (int block = 0; block < 200; ++block)
        {
            for (int channel = 0; channel < 2; ++channel)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 0.5f, 480);

            bank.process (buffer);

            if (block == 0)
                firstPeak = buffer.getMagnitude (0, 480);
        }

        EXPECT_GT (firstPeak, 1.0e-3f) << "the step must come through before it settles";
        // What remains is the single-precision noise floor of the chain (about -72 dB
        // below the step of about 0.19 that comes through first).
        EXPECT_LT (buffer.getMagnitude (0, 480), 2.0e-4f);
    }
}

TEST (MachineBank, ProcessDoesNotAllocate)
{
    if (! crundel::test::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is not available in this build";

    MachineBank bank;
    bank.setOversamplingOrder (1);
    bank.setSolver (2);
    ASSERT_TRUE (machine_test::prepareWithImpulseResponses (bank, 44100.0, 512));

    juce::AudioBuffer<float> stereo (2, 512);
    juce::AudioBuffer<float> mono (1, 512);
    juce::AudioBuffer<float> shorter (2, 100);

    // Let the convolution settle on its loaded response before counting.
    for (int block = 0; block < 8; ++block)
    {
        machine_test::fillTestSignal (stereo, block * 512, 44100.0);
        bank.process (stereo);
    }

    crundel::test::AllocationCounter counter;

    for (int block = 0; block < 48; ++block)
    {
        bank.setOversamplingOrder (block % MachineModel::numOversamplingOrders);
        bank.setSolver (block % 5);
        bank.selectMachine ((block / 3) % 3, (block / 2) % 2);

        auto& buffer = block % 7 == 3 ? mono : (block % 5 == 2 ? shorter : stereo);
        machine_test::fillTestSignal (buffer, block * 512, 44100.0);
        bank.process (buffer);
    }

    EXPECT_EQ (counter.getCount(), 0);
}
