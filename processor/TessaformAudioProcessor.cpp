#include "TessaformAudioProcessor.h"

#include "ParameterIDs.h"
#include "ProcessorPresetManager.h"
#include "TessaformAudioProcessorEditor.h"

namespace
{
    // The width stage's crossover is designed once for this rate and corner and never
    // redesigned, so its split follows the host rate (300 Hz at 44100 Hz, 326.5 Hz at 48000 Hz).
    constexpr double crossoverDesignRate = 44100.0;
    constexpr float crossoverDesignFrequency = 300.0f;

    juce::dsp::IIR::Filter<float> makeCrossoverLow()
    {
        return juce::dsp::IIR::Filter<float> (juce::dsp::IIR::Coefficients<float>::makeFirstOrderLowPass (crossoverDesignRate, crossoverDesignFrequency));
    }

    juce::dsp::IIR::Filter<float> makeCrossoverHigh()
    {
        return juce::dsp::IIR::Filter<float> (juce::dsp::IIR::Coefficients<float>::makeFirstOrderHighPass (crossoverDesignRate, crossoverDesignFrequency));
    }

    constexpr double gainRampSeconds = 0.02;
} // namespace

//==============================================================================
TessaformAudioProcessor::TessaformAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , crossoverLow { makeCrossoverLow(), makeCrossoverLow() }
    , crossoverHigh { makeCrossoverHigh(), makeCrossoverHigh() }
{
    valueTreeState = std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr, "Compressor", generateLayout());
    presetManager = std::make_unique<ProcessorPresetManager> (*this, *valueTreeState, getPresetsFolder(), ".rcp");
}

TessaformAudioProcessor::~TessaformAudioProcessor() = default;

//==============================================================================
const juce::String TessaformAudioProcessor::getName() const { return "Crundel3"; }
double TessaformAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool TessaformAudioProcessor::acceptsMidi() const { return false; }
bool TessaformAudioProcessor::producesMidi() const { return false; }
bool TessaformAudioProcessor::isMidiEffect() const { return false; }

int TessaformAudioProcessor::getNumPrograms() { return 1; }
int TessaformAudioProcessor::getCurrentProgram() { return 0; }
void TessaformAudioProcessor::setCurrentProgram (int) {}
const juce::String TessaformAudioProcessor::getProgramName (int) { return {}; }
void TessaformAudioProcessor::changeProgramName (int, const juce::String&) {}

bool TessaformAudioProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* TessaformAudioProcessor::createEditor()
{
    return new TessaformAudioProcessorEditor (*this);
}

//==============================================================================
void TessaformAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const auto numChannels = getTotalNumOutputChannels();

    // The audio callback cuts longer blocks into slices of this size, so the chain never
    // sees more than it was prepared for; a host announcing 0 still gets 1-sample slices.
    preparedBlockSize = juce::jmax (1, maximumExpectedSamplesPerBlock);

    const juce::dsp::ProcessSpec spec { sampleRate,
                                        static_cast<juce::uint32> (preparedBlockSize),
                                        static_cast<juce::uint32> (numChannels) };

    lowPassFilter.reset();
    lowPassFilter.prepare (spec);
    highPassFilter.reset();
    highPassFilter.prepare (spec);

    for (auto& reducer : sampleRateReducers)
        reducer.prepare (spec);

    for (auto& follower : levelFollowers)
    {
        if (follower == nullptr)
            follower = std::make_unique<EnvelopeFollower> (static_cast<float> (sampleRate));
        else
            follower->setSampleRate (static_cast<float> (sampleRate));
    }

    // A preparation starts the machine stage settled in the switch's current position.
    machineBank.setEnabled (getRawValue (ParameterIDs::MpowerPower) != 0.0f);
    machineBank.prepare (sampleRate, preparedBlockSize);

    for (auto* gain : { &inputGain, &outputGain, &dryGain, &wetGain })
    {
        gain->prepare (spec);
        gain->setRampDurationSeconds (gainRampSeconds);
    }

    for (auto* filter : { &crossoverLow[0], &crossoverLow[1], &crossoverHigh[0], &crossoverHigh[1] })
        filter->reset();

    // The audio callback copies each slice into these; sizing them here keeps it free of
    // allocation. Hosts may hand over a buffer with as many channels as the larger of the
    // two buses.
    const auto bufferChannels = juce::jmax (2, getTotalNumInputChannels(), numChannels);
    dryBuffer.setSize (bufferChannels, preparedBlockSize, false, false, true);
    bandBuffer.setSize (bufferChannels, preparedBlockSize, false, false, true);

    preparedSampleRate.store (sampleRate);
    isPrepared = true;
}

void TessaformAudioProcessor::releaseResources()
{
    lowPassFilter.reset();
    highPassFilter.reset();

    isPrepared = false;

    for (auto* filter : { &crossoverLow[0], &crossoverLow[1], &crossoverHigh[0], &crossoverHigh[1] })
        filter->reset();
}

void TessaformAudioProcessor::holdMeterLevels (int numSamples) noexcept
{
    if (! isPrepared)
        return;

    const auto rate = getSampleRate();
    const auto blockMilliseconds = rate > 0.0 ? 1000.0 * static_cast<double> (numSamples) / rate : 0.0;
    const auto hold = juce::jmax (meterLevelHoldMilliseconds, 2.0 * blockMilliseconds);

    // Relaxed: the meter reads it on its own, like the levels.
    meterLevelsFreshUntil.store (juce::Time::getMillisecondCounterHiRes() + hold, std::memory_order_relaxed);
}

bool TessaformAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    const auto in = layouts.getMainInputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return in == out;
}

double TessaformAudioProcessor::getEffectiveSampleRate() const
{
    const auto rate = getSampleRate();
    return rate < 100.0 ? 48000.0 : rate;
}

float TessaformAudioProcessor::getRawValue (const char* parameterID) const
{
    return valueTreeState->getRawParameterValue (parameterID)->load();
}

//==============================================================================
// This creates new instances of the plug-in.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TessaformAudioProcessor();
}
