#include "ProcessorPresetManager.h"

#include "PresetBox.h"

namespace
{
    constexpr int streamBufferSize = 16384;

    // A preset is a couple of kilobytes; anything far larger is not one of ours and is not
    // read into memory.
    constexpr juce::int64 maximumPresetFileSize = 1 << 20;

    /** Writes the bytes beside the file and moves them over it only once they are all
        written, so a failed write leaves the old file as it was. */
    bool replaceFileContent (const juce::File& file, const juce::MemoryBlock& content)
    {
        juce::TemporaryFile temporary (file);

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

void ProcessorPresetManager::savePreset (juce::ValueTree::Listener* listenerToExclude, juce::File file)
{
    if (file == juce::File())
    {
        file = askUserForFile (true, getProposedPresetFile());

        if (file == juce::File())
            return; // dismissed: nothing is renamed and nothing is written
    }

    const juce::ScopedLock lock (stateLock);
    const auto tree = valueTreeState.state;
    const auto previousName = tree.getProperty (currentPresetId);
    const auto previousModified = tree.getProperty (presetModifiedId);

    // The chunk is taken after the properties change, so the file carries its own name.
    setPresetProperties (file.getFileNameWithoutExtension(), false, listenerToExclude);

    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);

    // A preset that could not be written must not be shown as the saved current preset.
    if (! replaceFileContent (file, chunk))
        setPresetProperties (previousName, previousModified, listenerToExclude);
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

    processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));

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
