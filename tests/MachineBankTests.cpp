#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "MachineBank.h"
#include "MachineModel.h"
#include "MachineTestHelpers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
    constexpr double rate = 44100.0;
    constexpr int maximumBlockSize = 64;

    /** The machines of a mix and the gain of each, as a crossfade should move them: at a
        change, every gain heads linearly from where it is to 1 (the selected machine) or
        0 (every other) over the crossfade length. */
    class ReferenceMix
    {
    public:
        explicit ReferenceMix (int fadeLength) : length (fadeLength) {}

        /** The first machine selected is the one that plays alone at the start. */
        void select (MachineModel& machine)
        {
            if (voices.empty())
            {
                voices.push_back ({ &machine, 1.0, 1.0, 1.0 });
                return;
            }

            bool present = false;

            for (auto& v : voices)
            {
                present = present || v.machine == &machine;
                v.startFrom = v.gain;
                v.target = v.machine == &machine ? 1.0 : 0.0;
            }

            if (! present)
                voices.push_back ({ &machine, 0.0, 0.0, 1.0 });

            done = 0;
        }

        /** The mix of a block: every machine runs it, weighted by its gain at each sample. */
        template <typename Run>
        juce::AudioBuffer<float> mix (const juce::AudioBuffer<float>& input, Run&& run)
        {
            juce::AudioBuffer<float> out (input.getNumChannels(), input.getNumSamples());
            out.clear();

            for (auto& v : voices)
            {
                const auto output = run (*v.machine, input);

                for (int i = 0; i < input.getNumSamples(); ++i)
                {
                    const auto progress = std::min (1.0, (double) (done + i + 1) / length);
                    v.gain = v.startFrom + (v.target - v.startFrom) * progress;

                    for (int channel = 0; channel < input.getNumChannels(); ++channel)
                        out.addSample (channel, i, (float) v.gain * output.getSample (channel, i));
                }
            }

            done += input.getNumSamples();
            return out;
        }

    private:
        struct Voice
        {
            MachineModel* machine;
            double gain, startFrom, target;
        };

        int length, done = 0;
        std::vector<Voice> voices;
    };

    /**
        A bank next to standalone machines that see the same input, plus the 10 Hz
        high-pass that the bank's output should equal, so that each block's expected result
        can be built by hand. A freshly prepared standalone machine stands for a machine
        that starts from a cleared state.
    */
    class MachineBankFixture : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (machine_test::prepareWithImpulseResponses (bank, rate, maximumBlockSize));
            ASSERT_TRUE (machine_test::prepareWithImpulseResponses (machineA, rate, maximumBlockSize));
            ASSERT_TRUE (machine_test::prepareWithImpulseResponses (machineB, rate, maximumBlockSize));
            resetHighPass();
        }

        void resetHighPass()
        {
            highPass.setCoefficients (*juce::dsp::IIR::Coefficients<float>::makeHighPass (rate, 10.0f));
            highPass.reset();
        }

        /** A machine (0 to 5) in a cleared state, prepared like the bank's. */
        MachineModel& freshMachine (int index)
        {
            fresh.push_back (std::make_unique<MachineModel> (index / 2, index % 2));
            fresh.back()->prepare (rate, maximumBlockSize);
            return *fresh.back();
        }

        juce::AudioBuffer<float> nextInput (int numSamples)
        {
            juce::AudioBuffer<float> buffer (2, numSamples);
            machine_test::fillTestSignal (buffer, position, rate);
            position += numSamples;
            return buffer;
        }

        static juce::AudioBuffer<float> run (MachineModel& machine, const juce::AudioBuffer<float>& input)
        {
            juce::AudioBuffer<float> output;
            output.makeCopyOf (input);
            machine.process (output);
            return output;
        }

        juce::AudioBuffer<float> highPassed (juce::AudioBuffer<float> buffer)
        {
            highPass.process (juce::dsp::AudioBlock<float> (buffer));
            return buffer;
        }

        /** Processes one block through the bank and checks it against what is expected. */
        void expectOutput (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& expected)
        {
            juce::AudioBuffer<float> actual;
            actual.makeCopyOf (input);
            bank.process (actual);

            for (int channel = 0; channel < input.getNumChannels(); ++channel)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    ASSERT_NEAR (actual.getSample (channel, i), expected.getSample (channel, i), tolerance)
                        << "channel " << channel << ", sample " << i;
        }

        /** Checks one block against the expected signal before the bank's high-pass. */
        void expectBlock (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float> expected)
        {
            expectOutput (input, highPassed (std::move (expected)));
        }

        /** One machine alone, as the bank should run it while it stays selected. */
        void expectAlone (MachineModel& machine, int numSamples)
        {
            const auto input = nextInput (numSamples);
            expectBlock (input, run (machine, input));
        }

        void expectMachineAAlone (int numSamples)    { expectAlone (machineA, numSamples); }

        /** Blocks through a crossfade, until it has certainly ended. */
        void expectCrossfade (ReferenceMix& reference, int numSamples)
        {
            for (int done = 0; done < numSamples; done += maximumBlockSize)
            {
                const auto input = nextInput (maximumBlockSize);
                expectBlock (input, reference.mix (input, run));
            }
        }

        MachineBank bank;
        MachineModel machineA { 0, 0 };
        MachineModel machineB { 0, 1 };
        std::vector<std::unique_ptr<MachineModel>> fresh;
        DoubleStateBiquad highPass;
        int position = 0;
        // A crossfade's gains, computed here in another way, round differently; the bank's
        // high-pass and the test's keep that within a few ulps (their state is double).
        static constexpr float tolerance = 1.0e-6f;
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

TEST_F (MachineBankFixture, SelectionChangeCrossfadesOverTenMillisecondsIntoAClearedMachine)
{
    const auto length = bank.getCrossfadeLength();
    ASSERT_EQ (length, 441);

    for (int block = 0; block < 20; ++block)
        expectMachineAAlone (maximumBlockSize);

    // A fades out and B fades in, linearly, over 441 samples spread across seven blocks.
    bank.selectMachine (0, 1);
    ReferenceMix toB (length);
    toB.select (machineA);
    toB.select (machineB);
    expectCrossfade (toB, 8 * maximumBlockSize);

    for (int block = 0; block < 10; ++block)
        expectAlone (machineB, maximumBlockSize);

    // A selected again starts from a cleared state, not from where it stopped.
    bank.selectMachine (0, 0);
    auto& clearedA = freshMachine (0);
    ReferenceMix backToA (length);
    backToA.select (machineB);
    backToA.select (clearedA);
    expectCrossfade (backToA, 8 * maximumBlockSize);
    expectAlone (clearedA, maximumBlockSize);
}

TEST_F (MachineBankFixture, ChangeDuringACrossfadeWaitsForItToEndUnlessItTurnsItRound)
{
    for (int block = 0; block < 4; ++block)
        expectMachineAAlone (maximumBlockSize);

    ReferenceMix reference (bank.getCrossfadeLength());
    reference.select (machineA);

    // Three blocks into A to B, C and then D are chosen: A to B runs on to its end, and
    // neither of them is computed meanwhile.
    bank.selectMachine (0, 1);
    reference.select (machineB);
    expectCrossfade (reference, 3 * maximumBlockSize);

    bank.selectMachine (1, 0);
    bank.selectMachine (1, 1);
    const auto fadeEnds = bank.getCrossfadeLength() - 3 * maximumBlockSize;
    expectCrossfade (reference, fadeEnds);

    for (const auto waiting : { 2, 3 })
        EXPECT_EQ (bank.getMachine (waiting).getHysteresis (0).H_n1, 0.0) << "machine " << waiting << " computed";

    // D, the latest choice, comes in from the first block after the end.
    reference.select (freshMachine (3));
    expectCrossfade (reference, 3 * maximumBlockSize);
    EXPECT_EQ (bank.getMachine (2).getHysteresis (0).H_n1, 0.0) << "machine C computed";

    // Back to B while it is still fading out: the crossfade turns round at once, and B
    // carries on with its own state.
    bank.selectMachine (0, 1);
    reference.select (machineB);
    expectCrossfade (reference, 8 * maximumBlockSize);
    expectAlone (machineB, maximumBlockSize);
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
    highPass.reset();

    const auto input = nextInput (maximumBlockSize);
    expectBlock (input, run (machineB, input));
}

TEST_F (MachineBankFixture, StageSwitchCrossfadesWithTheUnprocessedSignalAndRestartsCleared)
{
    const auto length = bank.getCrossfadeLength();

    for (int block = 0; block < 4; ++block)
        expectMachineAAlone (maximumBlockSize);

    /** The machine path (after the high-pass) faded against the untouched input. */
    const auto expectStageFade = [&] (MachineModel& machine, double from, double to, int numSamples)
    {
        for (int done = 0; done < numSamples; done += maximumBlockSize)
        {
            const auto input = nextInput (maximumBlockSize);
            auto expected = highPassed (run (machine, input));

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < maximumBlockSize; ++i)
                {
                    const auto gain = from + (to - from) * std::min (1.0, (double) (done + i + 1) / length);
                    const auto dry = input.getSample (channel, i);
                    expected.setSample (channel, i, dry + (float) gain * (expected.getSample (channel, i) - dry));
                }

            expectOutput (input, expected);
        }
    };

    // Off, and on again two blocks later: the fade turns back from where it is, and A
    // carries on as it was.
    bank.setEnabled (false);
    expectStageFade (machineA, 1.0, 0.0, 2 * maximumBlockSize);
    bank.setEnabled (true);
    const auto reached = 1.0 - 2.0 * maximumBlockSize / length;
    expectStageFade (machineA, reached, 1.0, 8 * maximumBlockSize);
    expectMachineAAlone (maximumBlockSize);

    // Off for good: after the fade the blocks pass bit for bit and A stands still.
    bank.setEnabled (false);
    expectStageFade (machineA, 1.0, 0.0, 8 * maximumBlockSize);
    const auto frozen = bank.getMachine (0).getHysteresis (0).M_n1;

    for (int block = 0; block < 4; ++block)
    {
        auto buffer = nextInput (maximumBlockSize);
        const auto input = buffer;
        bank.process (buffer);

        for (int channel = 0; channel < 2; ++channel)
            ASSERT_EQ (std::memcmp (buffer.getReadPointer (channel), input.getReadPointer (channel), sizeof (float) * maximumBlockSize), 0);
    }

    EXPECT_EQ (bank.getMachine (0).getHysteresis (0).M_n1, frozen);

    // A machine chosen meanwhile comes in alone when the stage is switched on, with it and
    // the high-pass starting from a cleared state.
    bank.selectMachine (0, 1);
    bank.setEnabled (true);
    resetHighPass();
    expectStageFade (machineB, 0.0, 1.0, 8 * maximumBlockSize);
    expectAlone (machineB, maximumBlockSize);
}

//==============================================================================
// Machines chosen in every block, far faster than the crossfade: no block computes more
// than two machines, and the output moves on without a step.
TEST (MachineBank, RapidChangesComputeAtMostTwoMachinesWithoutAStep)
{
    constexpr double hostRate = 176400.0;
    constexpr int blockSize = 128;

    MachineBank bank;
    bank.setOversamplingOrder (1);
    bank.setSolver (2);
    ASSERT_TRUE (machine_test::prepareWithImpulseResponses (bank, hostRate, blockSize));

    const auto render = [&] (auto&& choose, int numBlocks, auto&& eachBlock)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        float previous = 0.0f, largestStep = 0.0f;

        for (int block = 0; block < numBlocks; ++block)
        {
            choose (block);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, 0.5f * (float) std::sin (2.0 * M_PI * 150.0 * (block * blockSize + i) / hostRate));

            std::array<double, MachineBank::numMachines> before;

            for (int m = 0; m < MachineBank::numMachines; ++m)
                before[(size_t) m] = bank.getMachine (m).getHysteresis (0).H_n1;

            bank.process (buffer);

            int computed = 0;

            for (int m = 0; m < MachineBank::numMachines; ++m)
                computed += bank.getMachine (m).getHysteresis (0).H_n1 != before[(size_t) m] ? 1 : 0;

            eachBlock (computed);

            // After the first 20 ms, once the high-pass has settled.
            for (int i = 0; i < blockSize; ++i)
            {
                if (block * blockSize > 0.02 * hostRate)
                    largestStep = std::max (largestStep, std::abs (buffer.getSample (0, i) - previous));

                previous = buffer.getSample (0, i);
            }
        }

        return largestStep;
    };

    // Each machine alone on the same input: the largest step its own output takes.
    float largestAlone = 0.0f;

    for (int machine = 0; machine < MachineBank::numMachines; ++machine)
    {
        bank.selectMachine (machine / 2, machine % 2);
        bank.prepare (hostRate, blockSize);
        largestAlone = std::max (largestAlone, render ([] (int) {}, 40, [] (int) {}));
    }

    bank.prepare (hostRate, blockSize);
    juce::Random random (5);
    int mostComputed = 0;

    const auto largestStep = render ([&] (int) { const auto m = random.nextInt (MachineBank::numMachines); bank.selectMachine (m / 2, m % 2); },
                                     600, [&] (int computed) { mostComputed = std::max (mostComputed, computed); });

    EXPECT_EQ (mostComputed, 2);
    EXPECT_LE (largestStep, 1.5f * largestAlone);
}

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
        // What remains is the rounding noise of the single-precision stages before the
        // high-pass, far below the step of about 0.19 that comes through first.
        EXPECT_LT (buffer.getMagnitude (0, 480), 1.0e-6f);
    }
}

TEST (MachineBank, ProcessDoesNotAllocate)
{
    if (! crundel::test::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is not available in this build";

    // At 44.1 kHz and 512 samples every response is partitioned at the block size; at
    // 96 kHz and 32 samples every one is split into a head and a tail.
    struct Preparation { double rate; int blockSize; };

    for (const auto preparation : { Preparation { 44100.0, 512 }, Preparation { 96000.0, 32 } })
    {
        const auto hostRate = preparation.rate;
        SCOPED_TRACE (hostRate);

        MachineBank bank;
        bank.setOversamplingOrder (1);
        bank.setSolver (2);
        ASSERT_TRUE (machine_test::prepareWithImpulseResponses (bank, hostRate, preparation.blockSize));
        ASSERT_EQ (bank.getMachine (2).getConvolutionHeadSize() > 0, preparation.blockSize == 32);

        juce::AudioBuffer<float> stereo (2, 512);
        juce::AudioBuffer<float> mono (1, 512);
        juce::AudioBuffer<float> shorter (2, 100);
        juce::AudioBuffer<float> longer (2, 1500); // beyond the prepared size: processed in slices

        // Let the convolution settle on its loaded response before counting.
        for (int block = 0; block < 8; ++block)
        {
            machine_test::fillTestSignal (stereo, block * 512, hostRate);
            bank.process (stereo);
        }

        crundel::test::AllocationCounter counter;

        // Machine changes in every block, several during one crossfade (100-sample blocks),
        // and the stage switched off and on, also before a fade has finished.
        for (int block = 0; block < 96; ++block)
        {
            bank.setOversamplingOrder (block % MachineModel::numOversamplingOrders);
            bank.setSolver (block % 5);
            bank.selectMachine ((block / 3) % 3, (block / 2) % 2);
            bank.setEnabled (block % 16 < 6 || block % 16 == 9 || block % 16 > 12);

            auto& buffer = block % 7 == 3 ? mono : (block % 5 == 2 || block % 16 > 9 ? shorter : (block % 11 == 4 ? longer : stereo));
            machine_test::fillTestSignal (buffer, block * 512, hostRate);
            bank.process (buffer);
        }

        EXPECT_EQ (counter.getCount(), 0);
    }
}
