#pragma once

#include <juce_dsp/juce_dsp.h>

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
*/
class MachineModel
{
public:
    /** Number of oversampling orders (factors 1, 2, 4, 8 and 16). */
    static constexpr int numOversamplingOrders = 5;

    /** Builds the machine for a (family, variant) pair and requests its impulse response load. */
    MachineModel (int family, int variant);

    /** Selects the oversampling order (0 to 4) used from the next block on. */
    void setOversamplingOrder (int order) noexcept;

    /** Passes a hysteresis solver value to both channels' models. */
    void setSolver (int solver) noexcept;

    /** Prepares the oversamplers, the convolution and the low shelf for a rate and block size. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Processes a buffer of one or two channels in place. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** Returns the length of the impulse response that the convolution currently uses, in samples. */
    int getImpulseResponseSize() const noexcept     { return convolution.getCurrentIRSize(); }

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
    using FilterDuplicator = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>,
                                                            juce::dsp::IIR::Coefficients<float>>;

    std::array<HysteresisModel, 2> hysteresis;
    std::array<std::unique_ptr<juce::dsp::Oversampling<float>>, numOversamplingOrders> oversamplers;
    float sampleRate = 44100.0f;
    int oversamplingFactor = 1;
    int oversamplingOrder = 0;
    int activeOversamplingOrder = 0;
    FilterDuplicator lowShelf;
    juce::dsp::Convolution convolution { juce::dsp::Convolution::Latency { 0 } };
    float inputGain = 0.3f;
    float outputGain = 1.0f;
    float shelfFrequency = 25.0f;
    float shelfGain = 0.06309573f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MachineModel)
};
