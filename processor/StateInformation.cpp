#include "TessaformAudioProcessor.h"

#include "StateChunkReader.h"

#include <cmath>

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
    valueTreeState->replaceState (tree);
}

void TessaformAudioProcessor::completeRestoredTree (juce::ValueTree& tree) const
{
    for (auto* parameter : getParameters())
    {
        auto* withID = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (withID == nullptr)
            continue;

        const auto& id = withID->getParameterID();
        const auto current = getRawValue (id.toRawUTF8());
        auto child = tree.getChildWithProperty (idProperty, id);

        // The framework would reset a parameter whose child is missing to its default, and
        // would pass a value that is not a number straight to the parameter.
        if (! child.isValid())
            tree.appendChild (juce::ValueTree (parameterType, { { idProperty, id }, { valueProperty, current } }), nullptr);
        else if (child.hasProperty (valueProperty) && ! std::isfinite (static_cast<float> (child.getProperty (valueProperty))))
            child.setProperty (valueProperty, current, nullptr);
    }
}

juce::File TessaformAudioProcessor::getPresetsFolder()
{
    auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    documents.setReadOnly (false, false);
    return documents.getChildFile ("Drovenmark/Presets/Crundel3/");
}
