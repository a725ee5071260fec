#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "EnvelopeFollower.h"
#include "MachineBank.h"
#include "SampleRateReducer.h"

#include <array>
#include <atomic>
#include <memory>

class ProcessorPresetManager;

/**
    The plug-in's processor: one per plug-in instance. It owns the parameters, the
    signal chain, the host state and the preset manager, and creates the window.
*/
class TessaformAudioProcessor : public juce::AudioProcessor
{
public:
    TessaformAudioProcessor();
    ~TessaformAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    /** Builds the 23 parameters in the order the host sees them. */
    juce::AudioProcessorValueTreeState::ParameterLayout generateLayout();

    /** Returns the folder holding the preset files, under the user's documents folder. */
    static juce::File getPresetsFolder();

    /** Returns the parameter state, whose tree is the host state and the preset content. */
    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return *valueTreeState; }

    /** Returns the preset manager that saves and loads preset files. */
    ProcessorPresetManager& getPresetManager() noexcept { return *presetManager; }

    /** The rate of the latest prepareToPlay (0 before the first); safe to read on any thread. */
    double getPreparedSampleRate() const noexcept { return preparedSampleRate.load(); }

    /** Shows a normalised sample-ratio value as the rate in Hz it reduces to. */
    juce::String sampleRatioStringFromValue (float value, int maximumStringLength) const;

    /** Turns a rate in Hz typed by the user into a normalised sample-ratio value. */
    float sampleRatioValueFromString (const juce::String& text) const;

    //==============================================================================
    /** Levels of the signal leaving the sample-rate reducers, written on the audio thread for the meter. */
    std::atomic<float> meterLevelLeft { 0.0f };
    std::atomic<float> meterLevelRight { 0.0f };

    /** Until when the levels above still tell of the audio, on the framework's
        high-resolution millisecond counter (juce::Time::getMillisecondCounterHiRes): every
        block moves it on, so when the host stops processing the levels go stale. 0 until
        the first block. */
    std::atomic<double> meterLevelsFreshUntil { 0.0 };

    /** How long a block's levels stay fresh: this long, or twice the block's duration for
        longer blocks, so that a meter does not fall to rest between two blocks. */
    static constexpr double meterLevelHoldMilliseconds = 100.0;

private:
    /** Runs the chain on one block of at most the prepared size. */
    void processSlice (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages);

    /** Marks the levels fresh for a block of this many samples that has just arrived. */
    void holdMeterLevels (int numSamples) noexcept;

    /** Mid/side width on channels 0 and 1: 0 makes them mono, 0.5 leaves them, 1 is widest. */
    void applyStereoWidth (juce::dsp::AudioBlock<float>& block, float width);

    /** The host rate, or 48000 Hz while the host has not told us one yet. */
    double getEffectiveSampleRate() const;

    float getRawValue (const char* parameterID) const;

    /** Gives every parameter a finite value in the tree: a missing child or a value that
        is not a number takes the parameter's current value. */
    void completeRestoredTree (juce::ValueTree& tree) const;

    //==============================================================================
    std::array<juce::dsp::IIR::Filter<float>, 2> crossoverLow;
    std::array<juce::dsp::IIR::Filter<float>, 2> crossoverHigh;

    std::unique_ptr<juce::AudioProcessorValueTreeState> valueTreeState;
    std::unique_ptr<ProcessorPresetManager> presetManager;

    juce::dsp::LadderFilter<float> lowPassFilter;
    juce::dsp::LadderFilter<float> highPassFilter;

    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> bandBuffer;

    std::array<std::unique_ptr<EnvelopeFollower>, 2> levelFollowers;

    float minimumRate = 2000.0f;

    std::array<SampleRateReducer, 2> sampleRateReducers;

    juce::dsp::Gain<float> inputGain;
    juce::dsp::Gain<float> outputGain;
    juce::dsp::Gain<float> dryGain;
    juce::dsp::Gain<float> wetGain;

    MachineBank machineBank;

    bool isPrepared = false;

    /** The largest block of the latest prepareToPlay: longer blocks are processed in slices of it. */
    int preparedBlockSize = 0;

    /** Lets the window see, from its own thread, that the host has prepared at another rate. */
    std::atomic<double> preparedSampleRate { 0.0 };

    friend struct TessaformAudioProcessorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessaformAudioProcessor)
};
