#include <gtest/gtest.h>

#include <BinaryData.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "HysteresisReference.h"
#include "ImpulseResponseTestHelpers.h"
#include "MachineModel.h"
#include "MachineTestHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

namespace
{
    struct MachineRow
    {
        const char* name;
        int family, variant;
        const char* impulseResponse;
        int impulseResponseSize;
        bool monoResponse;
        bool trimmed;
        float width, saturation, outputGain;
    };

    const MachineRow machineRows[] = {
        { "A", 0, 0, BinaryData::MPC60A_wav,      BinaryData::MPC60A_wavSize,      true,  false, 0.65f, 0.7f, 2.0f },
        { "B", 0, 1, BinaryData::AKAI_S1000_wav,  BinaryData::AKAI_S1000_wavSize,  false, false, 0.65f, 0.7f, 1.0f },
        { "C", 1, 0, BinaryData::SP1200_1_dc_wav, BinaryData::SP1200_1_dc_wavSize, false, false, 0.7f,  0.6f, 1.0f },
        { "D", 1, 1, BinaryData::EPS16_11_8K_wav, BinaryData::EPS16_11_8K_wavSize, true,  true,  0.1f,  0.6f, 1.3f },
        { "E", 2, 0, BinaryData::ROLANDS550_wav,  BinaryData::ROLANDS550_wavSize,  true,  false, 0.1f,  0.6f, 0.8f },
        { "F", 2, 1, BinaryData::SK200line_wav,   BinaryData::SK200line_wavSize,   false, false, 0.7f,  0.6f, 0.12f },
    };

    std::unique_ptr<juce::AudioFormatReader> readerFor (const MachineRow& row)
    {
        juce::WavAudioFormat wav;
        return std::unique_ptr<juce::AudioFormatReader> (
            wav.createReaderFor (new juce::MemoryInputStream (row.impulseResponse, (size_t) row.impulseResponseSize, false), true));
    }

    /** Whether the row's file holds two different channels. */
    bool fileHasTwoDifferentChannels (const MachineRow& row)
    {
        auto reader = readerFor (row);

        if (reader == nullptr || reader->numChannels < 2)
            return false;

        juce::AudioBuffer<float> data (2, (int) reader->lengthInSamples);
        reader->read (&data, 0, data.getNumSamples(), 0, true, true);

        for (int i = 0; i < data.getNumSamples(); ++i)
            if (data.getSample (0, i) != data.getSample (1, i))
                return true;

        return false;
    }

    /** The file as the framework's WAV reader decodes it, and its rate. */
    juce::AudioBuffer<float> decodeFile (const MachineRow& row, double& rate)
    {
        auto reader = readerFor (row);
        juce::AudioBuffer<float> data ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&data, 0, data.getNumSamples(), 0, true, true);
        rate = reader->sampleRate;
        return data;
    }

    bool channelsEqual (const juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (buffer.getSample (0, i) != buffer.getSample (1, i))
                return false;

        return true;
    }

    struct State { double M, H, H_d; };

    State stateOf (const HysteresisModel& h)    { return { h.M_n1, h.H_n1, h.H_d_n1 }; }

    void expectSameState (const HysteresisModel& h, State s)
    {
        EXPECT_EQ (h.M_n1, s.M);
        EXPECT_EQ (h.H_n1, s.H);
        EXPECT_EQ (h.H_d_n1, s.H_d);
    }
}

//==============================================================================
TEST (MachineModel, EachMachineHasItsMaterialGainAndSolver)
{
    for (const auto& row : machineRows)
    {
        SCOPED_TRACE (row.name);
        MachineModel model (row.family, row.variant);

        HysteresisModel expected;
        expected.setParameters (0.82f, row.width, row.saturation);

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto& h = model.getHysteresis (channel);
            EXPECT_EQ (h.M_s, expected.M_s);
            EXPECT_EQ (h.a, expected.a);
            EXPECT_EQ (h.oneMinusC, expected.oneMinusC);
            EXPECT_EQ (h.getStep(), HysteresisModel::Step::newtonRaphson);
            EXPECT_EQ (h.getNumIterations(), 4);
        }

        EXPECT_EQ (model.getOutputGain(), row.outputGain);
    }
}

TEST (MachineModel, ImpulseResponseLoadedAsItsRowSays)
{
    constexpr double rate = 44100.0;
    constexpr int blockSize = 512;

    for (const auto& row : machineRows)
    {
        SCOPED_TRACE (row.name);
        MachineModel model (row.family, row.variant);
        ASSERT_TRUE (machine_test::prepareWithImpulseResponses (model, rate, blockSize));

        // A mono response is handed over as one channel; the convolution trims it if the row says so.
        const auto& loaded = model.getLoadedImpulseResponse();
        ASSERT_EQ (loaded.getNumChannels(), row.monoResponse ? 1 : 2);
        EXPECT_EQ (model.trimsImpulseResponse(), row.trimmed);
        EXPECT_EQ (model.getImpulseResponseSize(),
                   row.trimmed ? ir_test::trimmedAsTheConvolutionDoes (loaded).getNumSamples() : loaded.getNumSamples());

        // The same signal on both channels: a mono response convolves both with the same
        // response, a stereo one with a different response per channel.
        juce::AudioBuffer<float> buffer (2, blockSize);
        bool equal = true;
        float peak = 0.0f;

        for (int block = 0; block < 8; ++block)
        {
            machine_test::fillTestSignal (buffer, block * blockSize, rate);
            buffer.copyFrom (1, 0, buffer, 0, 0, blockSize);
            model.process (buffer);
            equal = equal && channelsEqual (buffer);
            peak = std::max (peak, buffer.getMagnitude (0, blockSize));

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i)));
        }

        EXPECT_EQ (equal, row.monoResponse || ! fileHasTwoDifferentChannels (row));
        EXPECT_GT (peak, 1.0e-3f);
    }
}

TEST (MachineModel, ImpulseResponsesAsLoadedMeetTheirDesignAtEveryHostRate)
{
    const auto& designs = ir_test::designs();
    ASSERT_EQ (designs.size(), std::size (machineRows));

    for (size_t machine = 0; machine < designs.size(); ++machine)
    {
        const auto& row = machineRows[machine];
        const auto& design = designs[machine];
        MachineModel model (row.family, row.variant);
        ASSERT_EQ (model.trimsImpulseResponse(), design.trimmed);

        double fileRate = 0.0;
        const auto file = decodeFile (row, fileRate);

        // One model through every rate: each preparation at a new rate swaps the response.
        for (const auto rate : { 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        {
            SCOPED_TRACE (juce::String (row.name) + " at " + juce::String (rate) + " Hz");
            model.prepare (rate, 512);
            ASSERT_EQ (model.getLoadedImpulseResponseRate(), rate);

            // At the file's own rate the response is handed over exactly as decoded.
            if (rate == fileRate)
            {
                const auto& loaded = model.getLoadedImpulseResponse();
                ASSERT_EQ (loaded.getNumSamples(), file.getNumSamples());

                for (int channel = 0; channel < loaded.getNumChannels(); ++channel)
                    EXPECT_EQ (std::memcmp (loaded.getReadPointer (channel), file.getReadPointer (channel),
                                            sizeof (float) * (size_t) file.getNumSamples()), 0);
            }

            // What the convolution works with: the response it was handed, after its trimming.
            auto response = model.getLoadedImpulseResponse();

            if (design.trimmed)
                response = ir_test::trimmedAsTheConvolutionDoes (response);

            ASSERT_EQ (model.getImpulseResponseSize(), response.getNumSamples());

            ir_test::DesignChecker checker (response, rate, design.fileRate);
            design.checks (checker);
        }
    }
}

// Long responses at small host blocks are split into a head at the block size and a tail
// at the head size; elsewhere the whole response is partitioned at the block size.
TEST (MachineModel, ConvolutionSplitsOnlyResponsesLongerThanItsUniformPartitions)
{
    // Machine C's response has 60328 samples at 96 kHz and 30164 at 48 kHz, machine A's
    // 10955 at 96 kHz and 5478 at 48 kHz, machine D's 4429 at 44.1 kHz before trimming.
    struct Case { int machine; double rate; int blockSize; int headSize; };
    const Case cases[] = {
        { 2, 96000.0, 512, 0 }, { 2, 96000.0, 256, 1024 }, { 2, 48000.0, 256, 0 }, { 2, 48000.0, 128, 512 },
        { 2, 96000.0, 64, 512 }, { 2, 96000.0, 32, 512 }, { 0, 96000.0, 64, 0 }, { 0, 96000.0, 32, 512 },
        { 0, 48000.0, 32, 0 }, { 3, 44100.0, 16, 512 }, { 3, 44100.0, 32, 0 }, { 2, 192000.0, 512, 2048 },
        { 2, 192000.0, 128, 512 },
    };

    for (const auto& c : cases)
    {
        const auto& row = machineRows[c.machine];
        SCOPED_TRACE (testing::Message() << row.name << " at " << c.rate << " Hz, blocks of " << c.blockSize);

        // Through a block size with the other choice first, so that the engine is replaced.
        MachineModel model (row.family, row.variant);
        model.prepare (c.rate, c.headSize > 0 ? 8192 : 1);
        ASSERT_TRUE (machine_test::prepareWithImpulseResponses (model, c.rate, c.blockSize));

        const auto length = model.getLoadedImpulseResponse().getNumSamples();
        EXPECT_EQ (MachineModel::convolutionHeadSizeFor (length, c.blockSize), c.headSize) << length << " samples";
        EXPECT_EQ (model.getConvolutionHeadSize(), c.headSize);
        EXPECT_EQ (model.getImpulseResponseSize(),
                   model.trimsImpulseResponse() ? ir_test::trimmedAsTheConvolutionDoes (model.getLoadedImpulseResponse()).getNumSamples()
                                                : length);
    }
}

// The split partition computes the same convolution as the uniform one, to within single-
// precision rounding, at every block length up to the prepared one: machine C's response
// (the longest, stereo) and machine D's (mono and trimmed), over several tail partitions.
TEST (MachineModel, SplitConvolutionMatchesTheUniformOne)
{
    struct Case { int machine; double rate; int blockSize; };
    const Case cases[] = { { 2, 96000.0, 32 }, { 2, 96000.0, 256 }, { 2, 48000.0, 128 }, { 3, 44100.0, 16 } };

    for (const auto& c : cases)
    {
        const auto& row = machineRows[c.machine];
        SCOPED_TRACE (testing::Message() << row.name << " at " << c.rate << " Hz, blocks of " << c.blockSize);

        MachineModel model (row.family, row.variant);
        model.prepare (c.rate, c.blockSize);
        const auto& response = model.getLoadedImpulseResponse();

        juce::dsp::Convolution uniform (juce::dsp::Convolution::Latency { 0 });
        const auto headSize = MachineModel::convolutionHeadSizeFor (response.getNumSamples(), c.blockSize);
        ASSERT_GT (headSize, 0);
        juce::dsp::Convolution split (juce::dsp::Convolution::NonUniform { headSize });
        const juce::dsp::ProcessSpec spec { c.rate, (juce::uint32) c.blockSize, 2 };

        for (auto* convolution : { &uniform, &split })
        {
            convolution->loadImpulseResponse (juce::AudioBuffer<float> (response), c.rate,
                                              response.getNumChannels() == 1 ? juce::dsp::Convolution::Stereo::no : juce::dsp::Convolution::Stereo::yes,
                                              model.trimsImpulseResponse() ? juce::dsp::Convolution::Trim::yes : juce::dsp::Convolution::Trim::no,
                                              juce::dsp::Convolution::Normalise::no);
            convolution->prepare (spec);
            ASSERT_EQ (convolution->getCurrentIRSize(), model.getImpulseResponseSize());
        }

        const auto numSamples = 6 * headSize + 100;
        juce::AudioBuffer<float> input (2, numSamples);
        juce::Random random (11);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < numSamples; ++i)
                input.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

        juce::AudioBuffer<float> outputs[] = { input, input };
        const int lengths[] = { c.blockSize, 1, c.blockSize - 1, 7, c.blockSize / 2, c.blockSize, 3 };

        for (auto* convolution : { &uniform, &split })
        {
            auto& output = outputs[convolution == &uniform ? 0 : 1];
            juce::dsp::AudioBlock<float> whole (output);

            for (int start = 0, n = 0; start < numSamples; ++n)
            {
                const auto length = juce::jmin (lengths[(size_t) n % std::size (lengths)], numSamples - start);
                auto block = whole.getSubBlock ((size_t) start, (size_t) length);
                convolution->process (juce::dsp::ProcessContextReplacing<float> (block));
                start += length;
            }
        }

        // Tolerance: float rounding of two FFT convolutions, relative to the output's peak.
        const auto peak = outputs[0].getMagnitude (0, numSamples);
        ASSERT_GT (peak, 0.1f);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < numSamples; ++i)
                ASSERT_NEAR (outputs[1].getSample (channel, i), outputs[0].getSample (channel, i), 2.0e-6f * peak)
                    << "channel " << channel << ", sample " << i;
    }
}

//==============================================================================
TEST (MachineModel, OversamplingOrderSetsHysteresisRateAndKeepsState)
{
    MachineModel model (0, 0);
    model.prepare (44100.0, 256);

    const auto expectPeriod = [&model] (double rate)
    {
        EXPECT_DOUBLE_EQ (model.getHysteresis (0).T, 1.0 / rate);
        EXPECT_DOUBLE_EQ (model.getHysteresis (1).T, 1.0 / rate);
    };

    expectPeriod (44100.0);

    juce::AudioBuffer<float> buffer (2, 256);
    machine_test::fillTestSignal (buffer, 0, 44100.0);
    model.process (buffer);

    const auto before = stateOf (model.getHysteresis (0));
    ASSERT_NE (before.M, 0.0);

    model.setOversamplingOrder (1);
    expectPeriod (88200.0);
    model.setOversamplingOrder (1);
    expectPeriod (88200.0);
    model.setOversamplingOrder (4);
    expectPeriod (16 * 44100.0);
    model.setOversamplingOrder (0);
    expectPeriod (44100.0);

    expectSameState (model.getHysteresis (0), before);

    // A new preparation runs the hysteresis at the requested order's rate and keeps its state.
    model.setOversamplingOrder (2);
    model.prepare (48000.0, 256);
    expectPeriod (4 * 48000.0);
    expectSameState (model.getHysteresis (0), before);

    // Orders outside 0 to 4 are held to that range rather than indexing past the oversamplers.
    model.setOversamplingOrder (9);
    expectPeriod (16 * 48000.0);
    model.setOversamplingOrder (-3);
    expectPeriod (48000.0);

    // Each order runs the hysteresis on its own upsampled stream at its own rate: the
    // framework's oversampler as this model is documented to use it (half-band polyphase
    // IIR, maximum quality, integer latency; unused until now) and the plain reference
    // step at 2^order x 48 kHz, from the state the model had, must end where the model
    // ends after the block.
    for (int order = 0; order < MachineModel::numOversamplingOrders; ++order)
    {
        SCOPED_TRACE (order);
        model.setOversamplingOrder (order);
        machine_test::fillTestSignal (buffer, 0, 48000.0);

        juce::dsp::Oversampling<float> oversampler (2, (size_t) order, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
        oversampler.setUsingIntegerLatency (true);
        oversampler.initProcessing ((size_t) buffer.getNumSamples());

        juce::AudioBuffer<float> scaled (buffer);
        scaled.applyGain (0.3f);
        juce::dsp::AudioBlock<float> block (scaled);
        const auto upsampled = oversampler.processSamplesUp (block);
        ASSERT_EQ ((int) upsampled.getNumSamples(), buffer.getNumSamples() << order);

        HysteresisReference references[2];

        for (size_t ch = 0; ch < 2; ++ch)
        {
            const auto& h = model.getHysteresis ((int) ch);
            references[ch].setMaterial (0.82f, 0.65f, 0.7f);
            references[ch].T = 1.0 / (48000.0 * (1 << order));
            references[ch].Mp = h.M_n1;
            references[ch].Hp = h.H_n1;
            references[ch].Hdp = h.H_d_n1;

            for (size_t i = 0; i < upsampled.getNumSamples(); ++i)
                references[ch].process (HysteresisReference::NR4, (double) upsampled.getSample ((int) ch, (int) i));
        }

        model.process (buffer);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& h = model.getHysteresis (ch);
            const auto& reference = references[ch];
            EXPECT_EQ (h.H_n1, reference.Hp) << "channel " << ch;
            EXPECT_NEAR (h.M_n1, reference.Mp, 1e-9 * std::max (1.0, std::abs (reference.Mp))) << "channel " << ch;
            EXPECT_GT (std::abs (reference.Mp), 0.01) << "channel " << ch;
        }

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
    }
}

TEST (MachineModel, MonoAndEmptyBuffersLeaveOtherStateAlone)
{
    MachineModel model (1, 1);
    model.setOversamplingOrder (1);
    model.prepare (44100.0, 256);

    juce::AudioBuffer<float> mono (1, 256);
    machine_test::fillTestSignal (mono, 0, 44100.0);
    model.process (mono);

    EXPECT_NE (model.getHysteresis (0).M_n1, 0.0);
    expectSameState (model.getHysteresis (1), { 0.0, 0.0, 0.0 });

    const auto state = stateOf (model.getHysteresis (0));
    juce::AudioBuffer<float> empty (2, 0);
    model.process (empty);
    expectSameState (model.getHysteresis (0), state);
    expectSameState (model.getHysteresis (1), { 0.0, 0.0, 0.0 });
}

//==============================================================================
// A model whose solver was never set returns its previous magnetisation, which lets the
// tests put any "solver result" in front of the guard.
TEST (MachineModel, GuardDiscardsDivergedResultsEitherWay)
{
    constexpr auto inf = std::numeric_limits<double>::infinity();

    struct Case { double result; double accepted; };
    const Case cases[] = {
        { 25.0, 0.0 },
        { 20.000001, 0.0 },
        { std::numeric_limits<double>::quiet_NaN(), 0.0 },
        { inf, 0.0 },
        { 20.0, 20.0 },
        { -20.0, -20.0 },
        { -19.5, -19.5 },
        // A runaway negative result would otherwise grow with every half-cycle.
        { -20.000001, 0.0 },
        { -25.0, 0.0 },
        { -1.0e6, 0.0 },
        { -inf, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.result);
        HysteresisModel model;
        model.M_n1 = c.result;

        float samples[] = { 0.5f, 0.25f, 0.0f };
        MachineModel::processHysteresis (model, samples, 3);

        // The accepted value becomes the state, so the next steps start from it.
        for (auto s : samples)
            EXPECT_EQ (s, (float) c.accepted);

        EXPECT_EQ (model.M_n1, c.accepted);
    }
}

TEST (MachineModel, FieldDerivativeIsAlphaTransform)
{
    HysteresisModel model;
    model.setSampleRate (88200.0);

    const float input[] = { 1.0f, 0.0f, 0.0f, 0.5f, -0.5f };
    double H_previous = 0.0, H_d = 0.0;

    for (auto x : input)
    {
        float sample = x;
        MachineModel::processHysteresis (model, &sample, 1);

        H_d = 1.8 * 88200.0 * ((double) x - H_previous) - 0.8 * H_d;
        H_previous = x;

        EXPECT_NEAR (model.H_d_n1, H_d, 1e-9 * std::abs (H_d));
        EXPECT_EQ (model.H_n1, (double) x);
    }
}

//==============================================================================
// A click through each machine peaks at the same moment at every host rate: the response
// brought to the host rate starts where the file's does, without pre-ringing that delays it.
//
// What still moves the peak with the rate: the oversampler's latency of 4 host samples
// (0.091 ms at 44.1 kHz, 0.021 ms at 192 kHz) and the rise of the minimum-phase filter that
// band-limits a response away from its file's rate (0.05 to 0.1 ms). For the two 96 kHz
// files both add up at 44.1 kHz (0.066 ms more for the filter than at 96 kHz, where the file
// is used as it is), 0.115 ms in all; for the 44.1 kHz files they offset each other.
//
// The click is soft (-20 dBFS): a loud one leaves a remanent magnetisation whose slow step
// response can outgrow the lobe a click peaks in through machine F's dispersed response.
TEST (MachineModel, ClickPeaksAtTheSameTimeAtEveryHostRate)
{
    const double rates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    constexpr float clickLevel = 0.1f;
    constexpr int blockSize = 512;

    for (const auto& row : machineRows)
    {
        const auto fromA96kHzFile = row.impulseResponse == BinaryData::AKAI_S1000_wav
                                 || row.impulseResponse == BinaryData::SP1200_1_dc_wav;
        std::vector<double> peakTimes;

        for (const auto rate : rates)
        {
            MachineModel model (row.family, row.variant);
            model.setOversamplingOrder (1);
            model.setSolver (HysteresisModel::NR4);
            ASSERT_TRUE (machine_test::prepareWithImpulseResponses (model, rate, blockSize));

            // 20 ms of silence, the click, and 30 ms to find its peak in.
            const auto clickAt = (int) (0.02 * rate);
            juce::AudioBuffer<float> buffer (2, clickAt + (int) (0.03 * rate));
            buffer.clear();
            buffer.setSample (0, clickAt, clickLevel);
            buffer.setSample (1, clickAt, clickLevel);

            for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
            {
                juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start,
                                                juce::jmin (blockSize, buffer.getNumSamples() - start));
                model.process (block);
            }

            const auto* output = buffer.getReadPointer (0);
            const auto peakAt = (int) (std::max_element (output + clickAt, output + buffer.getNumSamples(),
                                                         [] (float a, float b) { return std::abs (a) < std::abs (b); }) - output);

            // Between samples: where a parabola through the largest one and its neighbours peaks.
            const auto before = std::abs (output[peakAt - 1]), at = std::abs (output[peakAt]), after = std::abs (output[peakAt + 1]);
            const auto offset = 0.5 * (before - after) / (before - 2.0 * at + after);
            peakTimes.push_back ((peakAt + offset - clickAt) / rate);
        }

        const auto [earliest, latest] = std::minmax_element (peakTimes.begin(), peakTimes.end());
        juce::String times;

        for (size_t i = 0; i < peakTimes.size(); ++i)
            times << rates[i] << " Hz: " << juce::String (peakTimes[i] * 1000.0, 4) << " ms  ";

        EXPECT_LE (*latest - *earliest, fromA96kHzFile ? 0.125e-3 : 0.1e-3) << row.name << ": " << times;
    }
}
