#include "TessaformAudioProcessor.h"

#include "StateChunkReader.h"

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
    auto tree = StateChunkReader::read (data,
                                        static_cast<size_t> (juce::jmax (0, sizeInBytes)),
                                        valueTreeState->state.getType());

    if (! tree.isValid())
        return;

    // A parameter the chunk does not mention keeps its current value. The framework would
    // reset it to its default when it adds the missing child, so add it here first.
    for (auto* parameter : getParameters())
    {
        if (auto* withID = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto& id = withID->getParameterID();

            if (! tree.getChildWithProperty ("id", id).isValid())
                tree.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", getRawValue (id.toRawUTF8()) } }), nullptr);
        }
    }

    valueTreeState->replaceState (tree);
}

juce::File TessaformAudioProcessor::getPresetsFolder()
{
    auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    documents.setReadOnly (false, false);
    return documents.getChildFile ("Drovenmark/Presets/Crundel3/");
}
