#include "TessaformAudioProcessor.h"

#include "BitReduction.h"
#include "ParameterIDs.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr float twoOverPi = 0.63661975f;

    /** Beyond this magnitude a sample is no audio. The chain amplifies a sample by less than
        64 in all (input and output gain of up to +10 dB each, the mix, the crossover and the
        width stage), so anything larger could pass the largest float on its way, and an
        infinity would stay in the filters' states for good. */
    constexpr float largestSample = std::numeric_limits<float>::max() / 64.0f;

    /** Sets every sample that is not a number, infinite or beyond largestSample to 0, so that
        the chain treats it as silence (a broken plug-in upstream or a feedback loop can send
        such samples); every other sample keeps its bits. */
    void silenceWhatIsNoAudio (float* samples, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = std::abs (samples[i]) <= largestSample ? samples[i] : 0.0f;
    }
}

void TessaformAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    const auto numSamples = buffer.getNumSamples();
    holdMeterLevels (numSamples);

    if (! isPrepared || numSamples <= preparedBlockSize)
    {
        processSlice (buffer, midiMessages);
        return;
    }

    // Some hosts send a block longer than they announced in prepareToPlay. The oversamplers,
    // convolutions and copy buffers hold only the prepared size, so the block goes through
    // in slices of it, as if the host had sent them one by one. A slice refers to the
    // block's own channels (the framework allocates nothing for fewer than 32 of them, and
    // our buses have at most two); asking for the write pointers marks the whole block as
    // written.
    auto* const* channels = buffer.getArrayOfWritePointers();

    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        juce::AudioBuffer<float> slice (channels, buffer.getNumChannels(), start, juce::jmin (preparedBlockSize, numSamples - start));
        processSlice (slice, midiMessages);
    }
}

void TessaformAudioProcessor::processSlice (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    namespace ID = ParameterIDs;

    if (! isPrepared)
        return;

    juce::ScopedNoDenormals noDenormals;

    //==============================================================================
    // Targets: set in every block, also while the gate below is closed.
    const auto sampleRate = getSampleRate();
    const auto targetRate = (sampleRate - static_cast<double> (minimumRate)) * static_cast<double> (getRawValue (ID::sampleRatioKnob))
                          + static_cast<double> (minimumRate);

    for (auto& reducer : sampleRateReducers)
    {
        const auto shiftHz = getRawValue (ID::shiftKnob) * 1000.0f;
        const auto reducerRate = static_cast<double> (juce::roundToInt (juce::jmax (1.0, targetRate + static_cast<double> (shiftHz))));
        reducer.setTargetRate (reducerRate);
    }

    lowPassFilter.setMode (juce::dsp::LadderFilterMode::LPF12);
    highPassFilter.setMode (juce::dsp::LadderFilterMode::HPF12);

    struct MachineSwitch
    {
        const char* id;
        int family, variant;
    };

    static constexpr MachineSwitch machineSwitches[] = {
        { ID::typeAbutton, 0, 0 }, { ID::typeBbutton, 0, 1 }, { ID::typeCbutton, 1, 0 },
        { ID::typeDbutton, 1, 1 }, { ID::typeEbutton, 2, 0 }, { ID::typeFbutton, 2, 1 },
    };

    bool machineOn[std::size (machineSwitches)];

    for (size_t i = 0; i < std::size (machineSwitches); ++i)
        machineOn[i] = getRawValue (machineSwitches[i].id) != 0.0f;

    const bool powerOn = getRawValue (ID::powerPower) != 0.0f;
    const bool machineStageOn = getRawValue (ID::MpowerPower) != 0.0f;
    const bool diskOn = getRawValue (ID::diskPower) != 0.0f;

    machineBank.setOversamplingOrder (1);
    machineBank.setSolver (HysteresisModel::NR4);
    machineBank.setEnabled (machineStageOn);

    // Several machine switches may be on at once (hosts automate them independently): the
    // last one, in the order A to F, wins; with none on the selection stays.
    for (size_t i = 0; i < std::size (machineSwitches); ++i)
        if (machineOn[i])
            machineBank.selectMachine (machineSwitches[i].family, machineSwitches[i].variant);

    const auto normalisedWidth = juce::jlimit (0.0f, 1.0f, valueTreeState->getParameterRange (ID::widthKnob).convertTo0to1 (getRawValue (ID::widthKnob)));

    const auto bits = getRawValue (ID::bitrateKnob);
    const auto drive = getRawValue (ID::driveKnob);
    const auto lowPassCutoff = getRawValue (ID::lpfKnob);
    const auto lowPassResonance = getRawValue (ID::lpfresKnob);
    const auto highPassCutoff = getRawValue (ID::hpfKnob);
    const auto highPassResonance = getRawValue (ID::hpfresKnob);
    const auto wet = getRawValue (ID::mixGainKnob) / 100.0f;

    dryGain.setGainLinear (1.0f - wet);
    wetGain.setGainLinear (wet);
    inputGain.setGainDecibels (getRawValue (ID::inputGainKnob));
    outputGain.setGainDecibels (getRawValue (ID::outputGainKnob));

    const bool lowPassOn = getRawValue (ID::lpfPower) != 0.0f;
    const bool highPassOn = getRawValue (ID::hpfPower) != 0.0f;

    const auto driveFactor = static_cast<float> (static_cast<double> (drive) + 0.9);
    const auto driveQ = static_cast<float> (1.0 / (static_cast<double> (driveFactor) * 2.2));
    const auto driveMakeup = std::exp (driveQ);
    const bool driveOn = driveFactor > 1.0f;
    const auto quantisationStep = BitReduction::stepForBits (bits);

    lowPassFilter.setCutoffFrequencyHz (lowPassCutoff);
    lowPassFilter.setResonance (lowPassResonance);
    highPassFilter.setCutoffFrequencyHz (highPassCutoff);
    highPassFilter.setResonance (highPassResonance);

    //==============================================================================
    // The gate: with power or disk off the block passes untouched and nothing advances.
    // No signal is processed, so the levels the meter shows are 0.
    if (! powerOn || ! diskOn)
    {
        meterLevelLeft.store (0.0f, std::memory_order_relaxed);
        meterLevelRight.store (0.0f, std::memory_order_relaxed);
        return;
    }

    // One sample that is no audio would otherwise stay in every state it reaches (the
    // hysteresis, the oversamplers, the filters, the reducers and the level followers) and
    // silence the channel, or leave it at a runaway level, for good.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        silenceWhatIsNoAudio (buffer.getWritePointer (ch), buffer.getNumSamples());

    // The bank crossfades the machine stage in and out itself, and leaves the block
    // untouched while the stage is off.
    machineBank.process (buffer);

    dryBuffer.makeCopyOf (buffer, true);

    juce::dsp::AudioBlock<float> block (buffer);
    inputGain.process (juce::dsp::ProcessContextReplacing<float> (block));

    const bool isStereo = getTotalNumOutputChannels() >= 2 && buffer.getNumChannels() >= 2;
    const auto numChannels = juce::jmin (isStereo ? 2 : 1, buffer.getNumChannels());
    const auto numSamples = buffer.getNumSamples();

    if (numChannels > 0)
    {
        auto* const* channels = buffer.getArrayOfWritePointers();

        // The bit reduction and the drive work on each sample alone, so they run channel by
        // channel over the block; the reducers and followers then go sample by sample.
        for (int ch = 0; ch < numChannels; ++ch)
        {
            BitReduction::truncate (channels[ch], numSamples, quantisationStep);

            if (driveOn)
                for (int i = 0; i < numSamples; ++i)
                    channels[ch][i] = (std::atan (channels[ch][i] * driveFactor) * twoOverPi) * driveMakeup;
        }

        for (int i = 0; i < numSamples; ++i)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                channels[ch][i] = sampleRateReducers[(size_t) ch].processSample (channels[ch][i]);

            // Relaxed: each level is read on its own and publishes nothing else, and a
            // sequentially consistent store costs a locked exchange per sample.
            meterLevelLeft.store (levelFollowers[0]->process (channels[0][i]), std::memory_order_relaxed);
            meterLevelRight.store (levelFollowers[1]->process (channels[numChannels > 1 ? 1 : 0][i]), std::memory_order_relaxed);
        }
    }

    if (lowPassOn)
        lowPassFilter.process (juce::dsp::ProcessContextReplacing<float> (block));

    if (highPassOn)
        highPassFilter.process (juce::dsp::ProcessContextReplacing<float> (block));

    juce::dsp::AudioBlock<float> dryBlock (dryBuffer);
    dryGain.process (juce::dsp::ProcessContextReplacing<float> (dryBlock));
    wetGain.process (juce::dsp::ProcessContextReplacing<float> (block));
    outputGain.process (juce::dsp::ProcessContextReplacing<float> (block));
    block.add (dryBlock);

    //==============================================================================
    // Two-band width: the low band's width is capped at unchanged, the high band takes it all.
    if (getTotalNumOutputChannels() >= 2 && buffer.getNumChannels() >= 2)
    {
        bandBuffer.makeCopyOf (buffer, true);
        juce::dsp::AudioBlock<float> bandBlock (bandBuffer);

        for (size_t ch = 0; ch < 2; ++ch)
        {
            auto low = block.getSingleChannelBlock (ch);
            crossoverLow[ch].process (juce::dsp::ProcessContextReplacing<float> (low));
            crossoverLow[ch].snapToZero();

            auto high = bandBlock.getSingleChannelBlock (ch);
            crossoverHigh[ch].process (juce::dsp::ProcessContextReplacing<float> (high));
            crossoverHigh[ch].snapToZero();
        }

        applyStereoWidth (block, juce::jlimit (0.0f, 0.5f, normalisedWidth));
        applyStereoWidth (bandBlock, normalisedWidth);
        block.add (bandBlock);
    }
}

void TessaformAudioProcessor::applyStereoWidth (juce::dsp::AudioBlock<float>& block, float width)
{
    width = juce::jlimit (0.0f, 1.0f, width);

    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);
    const auto numSamples = static_cast<int> (block.getNumSamples());

    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = left[i];
        const auto r = right[i];
        left[i] = l + r;
        right[i] = l - r;
    }

    juce::FloatVectorOperations::multiply (right, 2.0f * width, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto mid = left[i];
        const auto side = right[i];
        left[i] = (mid + side) * 0.5f;
        right[i] = (mid - side) * 0.5f;
    }
}
