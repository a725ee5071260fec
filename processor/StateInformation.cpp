#include "TessaformAudioProcessor.h"

#include "ProcessorPresetManager.h"
#include "StateChunkReader.h"

#include <cmath>
#include <optional>

namespace
{
    const juce::Identifier stateType ("Compressor");
    const juce::Identifier parameterType ("PARAM");
    const juce::Identifier idProperty ("id");
    const juce::Identifier valueProperty ("value");
} // namespace

void TessaformAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState first writes the latest parameter values into the tree: the framework
    // otherwise does that only on its next timer tick, and a host that saves right after
    // changing a parameter would store the old value.
    //
    // The window may be using the tree on the message thread while a host saves on another
    // thread. Only while the preset manager is being built (it saves the default preset)
    // is there no lock yet; no other thread can reach the processor then.
    std::optional<const juce::ScopedLock> lock;

    if (presetManager != nullptr)
        lock.emplace (presetManager->stateLock);

    juce::MemoryOutputStream stream (destData, false);
    valueTreeState->copyState().writeToStream (stream);
}

void TessaformAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Only a complete tree of our own type replaces the state: a damaged chunk, or one
    // written by another plug-in, leaves everything as it was.
    auto tree = StateChunkReader::read (data, static_cast<size_t> (juce::jmax (0, sizeInBytes)), stateType);

    if (! tree.isValid())
        return;

    completeRestoredTree (tree);

    // Hosts may restore on a thread of their own while the window binds to the tree.
    const juce::ScopedLock lock (presetManager->stateLock);
    valueTreeState->replaceState (tree);
}

void TessaformAudioProcessor::completeRestoredTree (juce::ValueTree& tree) const
{
    // The framework would pass a value that is not a number straight to its parameter, from
    // whichever child names it (a damaged tree may name a parameter more than once).
    for (auto child : tree)
    {
        if (! child.hasProperty (valueProperty) || std::isfinite (static_cast<float> (child.getProperty (valueProperty))))
            continue;

        if (auto* parameter = valueTreeState->getParameter (child.getProperty (idProperty).toString()))
            child.setProperty (valueProperty, parameter->convertFrom0to1 (parameter->getValue()), nullptr);
        else
            child.removeProperty (valueProperty, nullptr);
    }

    // The framework would reset a parameter whose child is missing to its default.
    for (auto* parameter : getParameters())
    {
        if (auto* withID = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto& id = withID->getParameterID();

            if (! tree.getChildWithProperty (idProperty, id).isValid())
                tree.appendChild (juce::ValueTree (parameterType, { { idProperty, id }, { valueProperty, getRawValue (id.toRawUTF8()) } }), nullptr);
        }
    }
}

juce::File TessaformAudioProcessor::getPresetsFolder()
{
    auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    documents.setReadOnly (false, false);
    return documents.getChildFile ("Drovenmark/Presets/Crundel3/");
}
