#include "MachineBank.h"

void MachineBank::Fade::rampTo (float newTarget, int numSamples) noexcept
{
    start = gain;
    target = newTarget;
    position = 0;
    length = gain == newTarget ? 0 : juce::jmax (1, numSamples);
}

void MachineBank::Fade::fill (float* gains, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        // Computed from the position rather than accumulated, so the gains of a crossfade
        // sum to one to within rounding and a finished fade is exactly 0 or 1.
        if (position < length)
        {
            ++position;
            gain = position == length ? target : start + (target - start) * ((float) position / (float) length);
        }

        gains[i] = gain;
    }
}

//==============================================================================
MachineBank::MachineBank()
    : models { { { 0, 0 }, { 0, 1 }, { 1, 0 }, { 1, 1 }, { 2, 0 }, { 2, 1 } } }
{
    machineFade.snapTo (1.0f);
    stageFade.snapTo (1.0f);
}

void MachineBank::selectMachine (int family, int variant) noexcept
{
    // Families 0 to 2 with variants 0 and 1 are the machines A to F, in order.
    if (juce::isPositiveAndBelow (family, 3) && juce::isPositiveAndBelow (variant, 2))
        currentIndex = family * 2 + variant;
}

void MachineBank::setEnabled (bool shouldBeEnabled) noexcept
{
    enabled = shouldBeEnabled;
}

void MachineBank::setOversamplingOrder (int order) noexcept
{
    for (auto& model : models)
        model.setOversamplingOrder (order);
}

void MachineBank::setSolver (int solver) noexcept
{
    for (auto& model : models)
        model.setSolver (solver);
}

void MachineBank::prepare (double sampleRate, int maximumBlockSize)
{
    for (auto& model : models)
        model.prepare (sampleRate, maximumBlockSize);

    crossfadeLength = juce::jmax (1, juce::roundToInt (crossfadeSeconds * sampleRate));

    // Every buffer the crossfades need is sized here; longer blocks are processed in
    // slices of this length, so processing never allocates.
    maximumSliceLength = juce::jmax (1, maximumBlockSize);
    inputCopy.setSize (2, maximumSliceLength, false, false, true);
    machineOutput.setSize (2, maximumSliceLength, false, false, true);
    gainRamp.setSize (1, maximumSliceLength, false, false, true);

    snapToSelection (false);
    stageFade.snapTo (enabled ? 1.0f : 0.0f);

    dcBlocker.setCoefficients (*juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, 10.0f));
    dcBlocker.reset();
}

void MachineBank::snapToSelection (bool startCleared) noexcept
{
    if (startCleared || (currentIndex != activeIndex && currentIndex != outgoingIndex))
        models[(size_t) currentIndex].reset();

    activeIndex = currentIndex;
    outgoingIndex = -1;
    machineFade.snapTo (1.0f);
}

void MachineBank::followSelection() noexcept
{
    if (currentIndex == activeIndex)
        return;

    if (currentIndex == outgoingIndex)
    {
        // Back to the machine that is fading out: it carries on from where it is, and the
        // crossfade turns round from the current mix, taking the full length again.
        std::swap (activeIndex, outgoingIndex);
        machineFade.snapTo (1.0f - machineFade.gain);
        machineFade.rampTo (1.0f, crossfadeLength);
    }
    else if (outgoingIndex < 0)
    {
        // The incoming machine was silent: it starts afresh rather than from the state it
        // was left in.
        models[(size_t) currentIndex].reset();
        outgoingIndex = activeIndex;
        activeIndex = currentIndex;
        machineFade.snapTo (0.0f);
        machineFade.rampTo (1.0f, crossfadeLength);
    }

    // Otherwise a third machine: it waits until the crossfade under way has ended.
}

void MachineBank::process (juce::AudioBuffer<float>& buffer) noexcept
{
    jassert (maximumSliceLength > 0); // prepare first

    if (enabled && stageFade.target != 1.0f)
    {
        // Back on after standing still: the selected machine and the DC blocker start
        // from a cleared state, and no machine crossfade is left over.
        if (stageFade.isSilent())
        {
            snapToSelection (true);
            dcBlocker.reset();
        }

        stageFade.rampTo (1.0f, crossfadeLength);
    }
    else if (! enabled && stageFade.target != 0.0f)
    {
        stageFade.rampTo (0.0f, crossfadeLength);
    }

    // Settled off: the block passes untouched and nothing advances.
    if (stageFade.isSilent() || maximumSliceLength == 0)
        return;

    const auto numChannels = juce::jmin (2, buffer.getNumChannels());
    const auto numSamples = buffer.getNumSamples();

    for (int start = 0; start < numSamples; start += maximumSliceLength)
    {
        followSelection();

        juce::AudioBuffer<float> slice (buffer.getArrayOfWritePointers(), numChannels, start,
                                        juce::jmin (maximumSliceLength, numSamples - start));
        processSlice (slice);
    }
}

void MachineBank::processSlice (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    const bool stageSettled = stageFade.isSettledAt (1.0f);
    const bool oneMachine = outgoingIndex < 0;
    auto* gains = gainRamp.getWritePointer (0);

    if (! stageSettled || ! oneMachine)
        for (int channel = 0; channel < numChannels; ++channel)
            inputCopy.copyFrom (channel, 0, buffer, channel, 0, numSamples);

    models[(size_t) activeIndex].process (buffer);

    if (! oneMachine)
    {
        // The outgoing machine runs the same input, and the mix moves from it to the
        // active machine's output.
        juce::AudioBuffer<float> outgoing (machineOutput.getArrayOfWritePointers(), numChannels, numSamples);

        for (int channel = 0; channel < numChannels; ++channel)
            outgoing.copyFrom (channel, 0, inputCopy, channel, 0, numSamples);

        models[(size_t) outgoingIndex].process (outgoing);
        machineFade.fill (gains, numSamples);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* mix = buffer.getWritePointer (channel);
            const auto* from = outgoing.getReadPointer (channel);

            for (int i = 0; i < numSamples; ++i)
                mix[i] = from[i] * (1.0f - gains[i]) + mix[i] * gains[i];
        }

        if (! machineFade.isRamping())
            outgoingIndex = -1;
    }

    dcBlocker.process (juce::dsp::AudioBlock<float> (buffer));

    // The stage's own crossfade, between the machines' output and the untouched input.
    if (! stageSettled)
    {
        stageFade.fill (gains, numSamples);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* wet = buffer.getWritePointer (channel);
            const auto* dry = inputCopy.getReadPointer (channel);

            for (int i = 0; i < numSamples; ++i)
                wet[i] = dry[i] + gains[i] * (wet[i] - dry[i]);
        }
    }
}
