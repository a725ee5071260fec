#include "MachineModel.h"

#include "ImpulseResponseResampler.h"

#include <BinaryData.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <limits>

namespace
{
    struct MachineSettings
    {
        int family;
        int variant;
        const char* impulseResponse;
        int impulseResponseSize;
        juce::dsp::Convolution::Stereo stereo;
        juce::dsp::Convolution::Trim trim;
        float width;
        float saturation;
        float outputGain;
    };

    using Stereo = juce::dsp::Convolution::Stereo;
    using Trim = juce::dsp::Convolution::Trim;

    // Machines A to F.
    const MachineSettings machineTable[] =
    {
        { 0, 0, BinaryData::MPC60A_wav,      BinaryData::MPC60A_wavSize,      Stereo::yes, Trim::no,  0.65f, 0.7f, 2.0f  },
        { 0, 1, BinaryData::AKAI_S1000_wav,  BinaryData::AKAI_S1000_wavSize,  Stereo::yes, Trim::no,  0.65f, 0.7f, 1.0f  },
        { 1, 0, BinaryData::SP1200_1_dc_wav, BinaryData::SP1200_1_dc_wavSize, Stereo::yes, Trim::no,  0.7f,  0.6f, 1.0f  },
        { 1, 1, BinaryData::EPS16_11_8K_wav, BinaryData::EPS16_11_8K_wavSize, Stereo::no,  Trim::yes, 0.1f,  0.6f, 1.3f  },
        { 2, 0, BinaryData::ROLANDS550_wav,  BinaryData::ROLANDS550_wavSize,  Stereo::yes, Trim::no,  0.1f,  0.6f, 0.8f  },
        { 2, 1, BinaryData::SK200line_wav,   BinaryData::SK200line_wavSize,   Stereo::yes, Trim::no,  0.7f,  0.6f, 0.12f }
    };

    constexpr float machineDrive = 0.82f;

    const MachineSettings& findMachine (int family, int variant) noexcept
    {
        for (const auto& machine : machineTable)
            if (machine.family == family && machine.variant == variant)
                return machine;

        jassertfalse; // not one of the six machines
        return machineTable[0];
    }

    // The alpha transform with alpha = 0.8: H_d = (1 + alpha) / T * (H - H_n1) - alpha * H_d_n1,
    // a differentiator that stays well behaved near the Nyquist frequency, unlike the
    // bilinear transform.
    constexpr double differentiatorGain = 1.8;
    constexpr double differentiatorFeedback = -0.8;

    // The most negative magnetisation that still converts to a finite sample.
    constexpr double lowestSample = -(double) std::numeric_limits<float>::max();

    template <double (HysteresisModel::*solverStep) (double, double) noexcept>
    void runHysteresis (HysteresisModel& h, float* samples, size_t numSamples) noexcept
    {
        const auto gain = differentiatorGain / h.T;
        const auto upperLimit = h.upperLimit;

        for (size_t i = 0; i < numSamples; ++i)
        {
            const auto H = (double) samples[i];
            const auto H_d = gain * (H - h.H_n1) + h.H_d_n1 * differentiatorFeedback;

            auto M = (h.*solverStep) (H, H_d);

            // Keeps a diverging step (not a number, runaway, or beyond what a sample can
            // hold) from becoming the state of the next sample and reaching the filters.
            if (! (M <= upperLimit) || M < lowestSample)
                M = 0.0;

            h.M_n1 = M;
            h.H_n1 = H;
            h.H_d_n1 = H_d;
            samples[i] = (float) M;
        }
    }
}

//==============================================================================
MachineModel::MachineModel (int family, int variant)
{
    const auto& machine = findMachine (family, variant);

    responseData = machine.impulseResponse;
    responseDataSize = machine.impulseResponseSize;
    responseStereo = machine.stereo;
    responseTrim = machine.trim;

    outputGain = machine.outputGain;

    for (size_t order = 0; order < oversamplers.size(); ++order)
    {
        oversamplers[order] = std::make_unique<juce::dsp::Oversampling<float>> (
            2, order, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
        oversamplers[order]->setUsingIntegerLatency (true);
    }

    for (auto& h : hysteresis)
    {
        h.setParameters (machineDrive, machine.width, machine.saturation);
        h.setSolver (HysteresisModel::NR4);
    }
}

void MachineModel::setOversamplingOrder (int order) noexcept
{
    oversamplingOrder = juce::jlimit (0, numOversamplingOrders - 1, order);

    if (oversamplingOrder != activeOversamplingOrder)
    {
        oversamplingFactor = 1 << oversamplingOrder;
        activeOversamplingOrder = oversamplingOrder;

        const auto rate = (double) ((float) oversamplingFactor * sampleRate);

        for (auto& h : hysteresis)
            h.setSampleRate (rate);
    }
}

void MachineModel::setSolver (int solver) noexcept
{
    for (auto& h : hysteresis)
        h.setSolver (solver);
}

void MachineModel::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = (float) newSampleRate;
    oversamplingFactor = 1 << oversamplingOrder;

    for (auto& oversampler : oversamplers)
        oversampler->initProcessing ((size_t) maximumBlockSize);

    activeOversamplingOrder = oversamplingOrder;

    for (auto& h : hysteresis)
        h.setSampleRate ((double) oversamplingFactor * newSampleRate);

    // The framework's prepare first runs whatever load is queued, on this thread, and then
    // builds the engine for the new specification, so the response at this rate is in use
    // when prepare returns; the audio thread only picks up the finished engine.
    loadImpulseResponse (newSampleRate);

    const juce::dsp::ProcessSpec spec { newSampleRate, (juce::uint32) maximumBlockSize, 2 };
    convolution.prepare (spec);

    *lowShelf.state = *juce::dsp::IIR::Coefficients<float>::makeLowShelf (newSampleRate,
                                                                          shelfFrequency,
                                                                          0.70710677f,
                                                                          shelfGain);
    lowShelf.prepare (spec);
}

void MachineModel::loadImpulseResponse (double rate)
{
    if (rate == loadedResponseRate)
        return;

    if (fileResponse.getNumSamples() == 0)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (
            new juce::MemoryInputStream (responseData, (size_t) responseDataSize, false), true));

        if (reader == nullptr)
            return; // the embedded files are valid WAV data; the convolution keeps its pass-through

        fileResponse.setSize ((int) juce::jmin (2u, reader->numChannels), (int) reader->lengthInSamples);
        reader->read (&fileResponse, 0, fileResponse.getNumSamples(), 0, true, true);
        fileResponseRate = reader->sampleRate;
    }

    // A mono response uses only the first channel: the other is never resampled.
    const auto channelsUsed = responseStereo == juce::dsp::Convolution::Stereo::yes ? 2 : 1;
    loadedResponse = ImpulseResponseResampler::resample (fileResponse, channelsUsed, fileResponseRate, rate);
    loadedResponseRate = rate;

    // Handed over at the host rate, which is the rate the convolution is prepared at, so
    // the framework neither resamples nor rescales it; it still applies the trimming.
    convolution.loadImpulseResponse (juce::AudioBuffer<float> (loadedResponse),
                                     rate,
                                     responseStereo,
                                     responseTrim,
                                     juce::dsp::Convolution::Normalise::no);
}

void MachineModel::reset() noexcept
{
    for (auto& h : hysteresis)
    {
        h.M_n1 = 0.0;
        h.H_n1 = 0.0;
        h.H_d_n1 = 0.0;
    }

    for (auto& oversampler : oversamplers)
        oversampler->reset();

    lowShelf.reset();
    convolution.reset();
}

void MachineModel::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numChannels = buffer.getNumChannels();
    jassert (numChannels <= 2);

    if (buffer.getNumSamples() == 0 || numChannels == 0)
        return;

    buffer.applyGain (inputGain);

    juce::dsp::AudioBlock<float> block (buffer);
    auto& oversampler = *oversamplers[(size_t) oversamplingOrder];
    auto upsampled = oversampler.processSamplesUp (block);

    for (int channel = 0; channel < numChannels; ++channel)
        processHysteresis (hysteresis[(size_t) channel],
                           upsampled.getChannelPointer ((size_t) channel),
                           upsampled.getNumSamples());

    oversampler.processSamplesDown (block);

    juce::dsp::ProcessContextReplacing<float> context (block);
    lowShelf.process (context);
    convolution.process (context);

    buffer.applyGain (outputGain);
}

void MachineModel::processHysteresis (HysteresisModel& model, float* samples, size_t numSamples) noexcept
{
    // The solver is chosen once here, so that the per-sample loop calls its step inline.
    switch (model.getStep())
    {
        case HysteresisModel::Step::rungeKutta2:    runHysteresis<&HysteresisModel::solveRK2> (model, samples, numSamples); break;
        case HysteresisModel::Step::rungeKutta4:    runHysteresis<&HysteresisModel::solveRK4> (model, samples, numSamples); break;
        case HysteresisModel::Step::newtonRaphson:  runHysteresis<&HysteresisModel::solveNR>  (model, samples, numSamples); break;
    }
}
