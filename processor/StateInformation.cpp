#include "TessaformAudioProcessor.h"

#include "ProcessorPresetManager.h"
#include "StateChunkReader.h"

#include <algorithm>
#include <cmath>
#include <optional>

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
    const juce::Identifier stateType ("Compressor");
    const juce::Identifier parameterType ("PARAM");
    const juce::Identifier idProperty ("id");
    const juce::Identifier valueProperty ("value");

    /** True for a double that is not a finite number, or an array holding one anywhere. */
    bool holdsNonFiniteNumber (const juce::var& value)
    {
        if (value.isDouble())
            return ! std::isfinite (static_cast<double> (value));

        if (const auto* items = value.getArray())
            return std::any_of (items->begin(), items->end(), holdsNonFiniteNumber);

        return false;
    }

    /** Removes every property of the node and of its descendants that holds a number that
        is not finite: the framework turns properties into text, and its conversion of such
        a number is undefined. (A chunk's nesting depth is bounded by the chunk reader.) */
    void removeNonFiniteNumbers (juce::ValueTree node)
    {
        for (int i = node.getNumProperties(); --i >= 0;)
        {
            const auto name = node.getPropertyName (i);

            if (holdsNonFiniteNumber (node.getProperty (name)))
                node.removeProperty (name, nullptr);
        }

        for (auto child : node)
            removeNonFiniteNumbers (child);
    }

    /** Lets the owner create files in the folder when the owner's write permission is
        missing; no other permission bit (group, others, setgid, sticky) changes. Only a
        real folder (not a link to one) that belongs to the process's own user is changed:
        never one of another user, which a process run as the administrator could change. */
    void makeWritableForOwner (const juce::File& folder)
    {
       #if JUCE_WINDOWS
        // On Windows this clears the read-only attribute only.
        folder.setReadOnly (false, false);
       #else
        const auto path = folder.getFullPathName();

        if (path.isEmpty())
            return;

        // The folder is opened first and then checked and changed through what was opened,
        // so that it cannot be swapped for another between the check and the change.
        const auto fd = open (path.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

        if (fd < 0)
            return;

        struct stat info;

        if (fstat (fd, &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == geteuid() && (info.st_mode & S_IWUSR) == 0)
            fchmod (fd, (info.st_mode & 07777) | S_IWUSR);

        close (fd);
       #endif
    }

    /** True when the tree holds the value of at least one of the processor's parameters:
        a tree without any is another program's, however its root is named. */
    bool holdsAParameterOf (const juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters)
    {
        for (const auto& child : tree)
        {
            const auto& id = child.getProperty (idProperty);

            if (child.hasType (parameterType) && id.isString() && parameters.getParameter (id.toString()) != nullptr)
                return true;
        }

        return false;
    }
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
    // Only a complete tree of our own type that holds our parameters replaces the state: a
    // damaged chunk, or one written by another plug-in, leaves everything as it was.
    auto tree = StateChunkReader::read (data, static_cast<size_t> (juce::jmax (0, sizeInBytes)), stateType);

    if (! tree.isValid() || ! holdsAParameterOf (tree, *valueTreeState))
        return;

    completeRestoredTree (tree);

    // Completing adds a child for each parameter the tree lacked: a tree that has then
    // grown beyond the reader's limits is refused too, so that every state this plug-in
    // saves reads back.
    if (! StateChunkReader::isWithinLimits (tree))
        return;

    // Hosts may restore on a thread of their own while the window binds to the tree.
    // A restored state names its preset but not the preset's file.
    const juce::ScopedLock lock (presetManager->stateLock);
    presetManager->currentPresetFile = juce::File();
    presetManager->currentPresetFileName = juce::String();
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

        const auto id = child.getProperty (idProperty);
        auto* parameter = holdsNonFiniteNumber (id) ? nullptr : valueTreeState->getParameter (id.toString());

        if (parameter != nullptr)
            child.setProperty (valueProperty, parameter->convertFrom0to1 (parameter->getValue()), nullptr);
        else
            child.removeProperty (valueProperty, nullptr);
    }

    // Any other such number, ids included, goes as well: a child without a usable id names
    // no parameter, and the parameter it might have named is completed below.
    removeNonFiniteNumbers (tree);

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
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    makeWritableForOwner (documents);
    return documents.getChildFile ("Drovenmark/Presets/Crundel3/");
}
