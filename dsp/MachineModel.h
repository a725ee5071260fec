#pragma once

#include <juce_dsp/juce_dsp.h>

#include "DoubleStateBiquad.h"
#include "HysteresisModel.h"

#include <array>
#include <memory>

/**
    The colouration of one sampler machine, processing one or two channels in place:
    input gain, upsampling, Jiles-Atherton magnetisation per oversampled sample,
    downsampling, a 25 Hz low shelf of -24 dB, the machine's impulse response and its
    output gain.

    The machine is chosen at construction by its (family, variant) pair. All five
    oversamplers are prepared up front, so the order can change between blocks without
    allocating.

    The embedded impulse response is decoded once, at the first preparation, and brought
    to the host rate by a band-limited resampler whenever a preparation changes the rate;
    the convolution gets it at the host rate, so it never resamples it itself.

    The convolution has no latency. It partitions the response at the host's block size,
    except where that takes more than maximumUniformPartitions partitions (long responses,
    small blocks): there the response's head is partitioned at the block size and the rest
    at the head size (convolutionHeadSizeFor), which costs far less on average but computes
    a whole tail partition within one block every head-size samples.
*/
class MachineModel
{
public:
    /** Number of oversampling orders (factors 1, 2, 4, 8 and 16). */
    static constexpr int numOversamplingOrders = 5;

    /** The most partitions of the host's block size the convolution uses for the whole response. */
    static constexpr int maximumUniformPartitions = 200;

    /** Returns the head size for a response of this length at this block size, or 0 when the
        whole response is partitioned at the block size. */
    static int convolutionHeadSizeFor (int responseLength, int blockSize) noexcept;

    /** Builds the machine for a (family, variant) pair; its impulse response loads when it is prepared. */
    MachineModel (int family, int variant);

    /** Selects the oversampling order (0 to 4) used from the next block on. */
    void setOversamplingOrder (int order) noexcept;

    /** Passes a hysteresis solver value to both channels' models. */
    void setSolver (int solver) noexcept;

    /** Prepares the oversamplers, the convolution (with the impulse response at this rate) and the low shelf. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Processes a buffer of one or two channels in place. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** Clears every signal state (magnetisation, oversamplers, low shelf, convolution tail), as if newly prepared. */
    void reset() noexcept;

    /** Returns the length of the impulse response that the convolution currently uses, in samples. */
    int getImpulseResponseSize() const noexcept     { return convolution != nullptr ? convolution->getCurrentIRSize() : 0; }

    /** Returns the head size of a response partitioned in two, or 0 when it is partitioned at the block size alone. */
    int getConvolutionHeadSize() const noexcept     { return convolutionHead; }

    /** Returns the impulse response handed to the convolution by the last preparation, at
        that preparation's rate, before the convolution's own trimming. */
    const juce::AudioBuffer<float>& getLoadedImpulseResponse() const noexcept   { return loadedResponse; }

    /** Returns the rate of the response from getLoadedImpulseResponse (0 before the first preparation). */
    double getLoadedImpulseResponseRate() const noexcept    { return loadedResponseRate; }

    /** Returns whether this machine loads its response with the convolution's trimming. */
    bool trimsImpulseResponse() const noexcept      { return responseTrim == juce::dsp::Convolution::Trim::yes; }

    /** Returns the gain that this machine applies after the convolution. */
    float getOutputGain() const noexcept            { return outputGain; }

    /** Returns the hysteresis model of a channel (0 or 1). */
    const HysteresisModel& getHysteresis (int channel) const noexcept   { return hysteresis[(size_t) channel]; }

    /** Runs oversampled samples of one channel through a hysteresis model: differentiator, step, guard and state update. */
    static void processHysteresis (HysteresisModel& model, float* samples, size_t numSamples) noexcept;

    /** Runs two channels through their own hysteresis models side by side, as processHysteresis() runs one. */
    static void processHysteresis (HysteresisModel& left, HysteresisModel& right,
                                   float* leftSamples, float* rightSamples, size_t numSamples) noexcept;

private:
    /** Brings the impulse response to a rate, decoding and resampling it when needed;
        returns whether it changed. */
    bool resampleImpulseResponse (double rate);

    /** Hands the convolution the impulse response at the rate it was last resampled to. */
    void loadImpulseResponse();

    std::array<HysteresisModel, 2> hysteresis;
    std::array<std::unique_ptr<juce::dsp::Oversampling<float>>, numOversamplingOrders> oversamplers;
    float sampleRate = 44100.0f;
    int oversamplingFactor = 1;
    int oversamplingOrder = 0;
    int activeOversamplingOrder = 0;
    DoubleStateBiquad lowShelf;
    std::unique_ptr<juce::dsp::Convolution> convolution;
    int convolutionHead = 0;
    float inputGain = 0.3f;
    float outputGain = 1.0f;
    float shelfFrequency = 25.0f;
    float shelfGain = 0.06309573f;

    const char* responseData = nullptr;
    int responseDataSize = 0;
    juce::dsp::Convolution::Stereo responseStereo = juce::dsp::Convolution::Stereo::yes;
    juce::dsp::Convolution::Trim responseTrim = juce::dsp::Convolution::Trim::no;
    juce::AudioBuffer<float> fileResponse;
    double fileResponseRate = 0.0;
    juce::AudioBuffer<float> loadedResponse;
    double loadedResponseRate = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MachineModel)
};
