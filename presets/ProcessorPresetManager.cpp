#include "ProcessorPresetManager.h"

#include "PresetBox.h"

namespace
{
    constexpr int streamBufferSize = 16384;

    // A preset is a couple of kilobytes; anything far larger is not one of ours and is not
    // read into memory.
    constexpr juce::int64 maximumPresetFileSize = 1 << 20;

    /** A fresh name beside the file for the bytes being written. It is short, so that it
        fits wherever the file's own name fits, and it is hidden and lacks the preset
        extension, so that a save cut short by a crash never leaves a listed preset. */
    juce::File temporarySiblingOf (const juce::File& file)
    {
        const auto tag = juce::String::toHexString (juce::Random::getSystemRandom().nextInt()).paddedLeft ('0', 8);
        return file.getSiblingFile (".saving-" + tag + ".tmp").getNonexistentSibling (false);
    }

    /** Writes the bytes beside the file and moves them over it only once they are all
        written, so a failed write leaves the old file as it was. The move stays inside
        one folder, so it replaces the file in one step. */
    bool replaceFileContent (const juce::File& file, const juce::MemoryBlock& content)
    {
        juce::TemporaryFile temporary (file, temporarySiblingOf (file));

        {
            juce::FileOutputStream stream (temporary.getFile(), streamBufferSize);

            if (! stream.openedOk() || ! stream.write (content.getData(), content.getSize()))
                return false;

            stream.flush();

            if (stream.getStatus().failed())
                return false;
        }

        // A short write (a full disk) is not reported as an error by the stream: check
        // that every byte arrived before the old file is replaced.
        return temporary.getFile().getSize() == static_cast<juce::int64> (content.getSize())
            && temporary.overwriteTargetFileWithTemporary();
    }
} // namespace

ProcessorPresetManager::ProcessorPresetManager (juce::AudioProcessor& processorToUse,
                                                juce::AudioProcessorValueTreeState& stateToUse,
                                                juce::File folder,
                                                juce::String extension)
    : processor (processorToUse)
    , valueTreeState (stateToUse)
    , presetFolder (std::move (folder))
    , presetExtension (std::move (extension))
{
    askUserForFile = [ext = presetExtension] (bool forSaving, const juce::File& initialFileOrFolder)
    {
        return runFileDialog (forSaving, initialFileOrFolder, ext);
    };

    askUserToReplace = runReplaceQuestion;
    reportSaveFailure = showSaveFailure;

    if (! presetFolder.exists())
        presetFolder.createDirectory();

    setPresetProperties ("Default", false, nullptr);
    writeDefaultPresetIfMissing();
}

void ProcessorPresetManager::writeDefaultPresetIfMissing()
{
    const auto defaultPreset = presetFolder.getChildFile ("Default" + presetExtension);

    if (! defaultPreset.existsAsFile())
        savePreset (nullptr, defaultPreset);
}

juce::File ProcessorPresetManager::getProposedPresetFile() const
{
    return presetFolder.getNonexistentChildFile ("New Preset", presetExtension, true);
}

bool ProcessorPresetManager::savePreset (juce::ValueTree::Listener* listenerToExclude, juce::File file)
{
    const auto userChoosesFile = file == juce::File();

    if (userChoosesFile)
    {
        const auto chosen = askUserForFile (true, getProposedPresetFile());

        if (chosen == juce::File())
            return false; // dismissed: nothing is renamed and nothing is written

        file = withPresetExtension (chosen);

        // The dialog asked about overwriting the name as typed, not this one.
        if (file != chosen && file.exists() && ! askUserToReplace (file))
            return false;
    }
    else
    {
        file = withPresetExtension (file);
    }

    const auto name = file.getFileNameWithoutExtension();
    bool written = false;

    {
        const juce::ScopedLock lock (stateLock);

        // The file gets a copy of the state that carries its own name and no modified
        // mark. Copying writes pending parameter values into the tree first (values that
        // changed while the dialog was open); the preset box marks the live tree modified
        // for them, but the copy is named and unmarked after that, so the file never is.
        auto saved = valueTreeState.copyState();
        saved.setProperty (currentPresetId, name, nullptr);
        saved.setProperty (presetModifiedId, false, nullptr);

        juce::MemoryBlock chunk;

        {
            juce::MemoryOutputStream stream (chunk, false);
            saved.writeToStream (stream);
        }

        written = replaceFileContent (file, chunk);

        // Only a preset that was written becomes the current one.
        if (written)
        {
            setPresetProperties (name, false, listenerToExclude);
            currentPresetFile = file;
        }
    }

    // Outside the lock: the report must not hold up a host's thread.
    if (! written && userChoosesFile)
        reportSaveFailure (file);

    return written;
}

juce::File ProcessorPresetManager::withPresetExtension (const juce::File& file) const
{
    // Some save dialogs return the name as typed; a preset without the extension would
    // never be listed. The check ignores case, as the list does.
    if (file.hasFileExtension (presetExtension))
        return file;

    return file.getSiblingFile (file.getFileName() + presetExtension);
}

void ProcessorPresetManager::loadPreset (juce::File file, PresetBox* presetBox)
{
    if (! file.exists())
    {
        file = askUserForFile (false, presetFolder);

        if (file == juce::File())
            return;
    }

    juce::FileInputStream stream (file);

    if (! stream.openedOk() || stream.getTotalLength() > maximumPresetFileSize)
        return;

    juce::MemoryBlock chunk;
    stream.readIntoMemoryBlock (chunk);

    {
        // Held across the restore, so that no host restore slips in between: a file whose
        // bytes replaced the state is the current preset's file.
        const juce::ScopedLock lock (stateLock);
        const auto treeBefore = valueTreeState.state;

        processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));

        if (valueTreeState.state != treeBefore)
            currentPresetFile = file;
    }

    if (presetBox != nullptr)
        presetBox->bindStateValues();
}

void ProcessorPresetManager::setPresetProperties (const juce::var& name, const juce::var& modified, juce::ValueTree::Listener* listenerToExclude)
{
    const juce::ScopedLock lock (stateLock);
    auto tree = valueTreeState.state;

    if (listenerToExclude != nullptr)
    {
        tree.setPropertyExcludingListener (listenerToExclude, currentPresetId, name, nullptr);
        tree.setPropertyExcludingListener (listenerToExclude, presetModifiedId, modified, nullptr);
    }
    else
    {
        tree.setProperty (currentPresetId, name, nullptr);
        tree.setProperty (presetModifiedId, modified, nullptr);
    }
}

juce::File ProcessorPresetManager::runFileDialog (bool forSaving, const juce::File& initialFileOrFolder, const juce::String& extension)
{
    juce::FileChooser chooser (forSaving ? "Choose output file location..." : "Choose preset...",
                               initialFileOrFolder,
                               "*" + extension,
                               true,
                               false,
                               nullptr);

    const auto chosen = forSaving ? chooser.browseForFileToSave (true)
                                  : chooser.browseForFileToOpen (nullptr);

    return chosen ? chooser.getResult() : juce::File();
}

bool ProcessorPresetManager::runReplaceQuestion (const juce::File& existingFile)
{
    return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon,
                                               "File already exists",
                                               "There's already a preset called \"" + existingFile.getFileNameWithoutExtension() + "\".\n\n"
                                                   "Are you sure you want to overwrite it?",
                                               "Overwrite",
                                               "Cancel",
                                               nullptr,
                                               nullptr);
}

void ProcessorPresetManager::showSaveFailure (const juce::File& fileNotWritten)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                            "Preset not saved",
                                            "The preset \"" + fileNotWritten.getFileNameWithoutExtension() + "\" could not be written to\n"
                                                + fileNotWritten.getFullPathName() + "\n\nNothing was saved.");
}
