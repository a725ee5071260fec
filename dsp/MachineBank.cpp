#include "MachineBank.h"

MachineBank::MachineBank()
    : models { { { 0, 0 }, { 0, 1 }, { 1, 0 }, { 1, 1 }, { 2, 0 }, { 2, 1 } } }
{
}

void MachineBank::selectMachine (int family, int variant) noexcept
{
    // Families 0 to 2 with variants 0 and 1 are the machines A to F, in order.
    if (juce::isPositiveAndBelow (family, 3) && juce::isPositiveAndBelow (variant, 2))
        currentIndex = family * 2 + variant;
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

    previousIndex = currentIndex;

    crossfadeBuffer.setSize (2, maximumBlockSize, false, false, true);

    *dcBlocker.state = *juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, 10.0f);
    dcBlocker.prepare ({ sampleRate, (juce::uint32) maximumBlockSize, 2 });
}

void MachineBank::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numSamples = buffer.getNumSamples();

    if (currentIndex == previousIndex)
    {
        models[(size_t) currentIndex].process (buffer);
    }
    else
    {
        crossfadeBuffer.makeCopyOf (buffer, true);

        models[(size_t) currentIndex].process (buffer);
        models[(size_t) previousIndex].process (crossfadeBuffer);

        if (numSamples > 0)
        {
            buffer.applyGainRamp (0, numSamples, 0.0f, 1.0f);
            crossfadeBuffer.applyGainRamp (0, numSamples, 1.0f, 0.0f);

            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                buffer.addFrom (channel, 0, crossfadeBuffer, channel, 0, numSamples);
        }

        previousIndex = currentIndex;
    }

    juce::dsp::AudioBlock<float> block (buffer);
    dcBlocker.process (juce::dsp::ProcessContextReplacing<float> (block));
}
