#include "ProcessorPresetManager.h"

#include "PresetBox.h"
#include "PresetFiles.h"

#include <algorithm>
#include <cerrno>

namespace
{
    // File systems take names of at most this many bytes.
    constexpr int maximumFileNameBytes = 255;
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
    reportLoadFailure = showLoadFailure;

    createPresetFolderIfMissing();
    setPresetProperties ("Default", false, nullptr);
    writeDefaultPresetIfMissing();
}

ProcessorPresetManager::~ProcessorPresetManager()
{
    if (statesForOpenSaveDialogs.empty())
        return;

    const juce::ScopedLock lock (stateLock);

    for (auto& state : statesForOpenSaveDialogs)
        *state = valueTreeState.copyState();
}

void ProcessorPresetManager::writeDefaultPresetIfMissing()
{
    const auto defaultPreset = presetFolder.getChildFile ("Default" + presetExtension);

    if (defaultPreset.exists())
        return;

    // Created only if no file of that name exists at that moment: another instance may be
    // saving the user's own Default at the same time, and that one is never replaced.
    const juce::ScopedLock lock (stateLock);

    if (PresetFiles::createNew (defaultPreset, presetContent (valueTreeState.copyState(), "Default", currentPresetId, presetModifiedId)))
    {
        currentPresetFile = defaultPreset;
        currentPresetFileName = "Default";
    }
}

juce::File ProcessorPresetManager::getProposedPresetFile() const
{
    return presetFolder.getNonexistentChildFile ("New Preset", presetExtension, true);
}

bool ProcessorPresetManager::createPresetFolderIfMissing() const
{
    return PresetFiles::createFolder (presetFolder).wasOk();
}

bool ProcessorPresetManager::savePreset (juce::ValueTree::Listener* listenerToExclude, juce::File file)
{
    if (file != juce::File())
        return writePreset (withExtension (file, presetExtension), listenerToExclude).wasOk();

    createPresetFolderIfMissing();

    // The dialogs run a modal loop, in which the host may close the window or even the
    // whole instance. What is needed after a dialog is copied before it, and the manager
    // itself is used afterwards only while it exists; should it go first, it leaves the
    // state of its last moment for this save.
    const juce::WeakReference<ProcessorPresetManager> manager (this);
    const auto askForFile = askUserForFile;
    const auto askToReplace = askUserToReplace;
    const auto reportFailure = reportSaveFailure;
    const auto extension = presetExtension;
    const auto nameId = currentPresetId;
    const auto modifiedId = presetModifiedId;

    const auto stateAtClose = std::make_shared<juce::ValueTree>();
    statesForOpenSaveDialogs.push_back (stateAtClose);

    const juce::ScopeGuard forgetState { [&manager, &stateAtClose]
    {
        if (auto* self = manager.get())
        {
            auto& states = self->statesForOpenSaveDialogs;
            states.erase (std::remove (states.begin(), states.end(), stateAtClose), states.end());
        }
    } };

    const auto chosen = askForFile (true, getProposedPresetFile());

    if (chosen == juce::File())
        return false; // dismissed: nothing is renamed and nothing is written

    file = withExtension (chosen, extension);

    if (file.getFileName().getNumBytesAsUTF8() > (size_t) maximumFileNameBytes)
    {
        reportFailure (file, PresetFiles::describeError (ENAMETOOLONG));
        return false;
    }

    // The dialog asked about overwriting the name as typed, not this one.
    if (file != chosen && file.exists() && ! askToReplace (file))
        return false;

    juce::Result result = juce::Result::ok();

    if (manager != nullptr)
        result = writePreset (file, listenerToExclude);
    else if (stateAtClose->isValid())
        result = PresetFiles::replace (file, presetContent (*stateAtClose, file.getFileNameWithoutExtension(), nameId, modifiedId));
    else
        return false;

    // Outside the lock: the report must not hold up a host's thread.
    if (result.failed())
        reportFailure (file, result.getErrorMessage());

    return result.wasOk();
}

juce::Result ProcessorPresetManager::writePreset (const juce::File& file, juce::ValueTree::Listener* listenerToExclude)
{
    const auto name = file.getFileNameWithoutExtension();
    const juce::ScopedLock lock (stateLock);

    // The file gets a copy of the state that carries its own name and no modified mark.
    // Copying writes pending parameter values into the tree first (values that changed
    // while the dialog was open); the preset box marks the live tree modified for them,
    // but the copy is named and unmarked after that, so the file never is.
    const auto result = PresetFiles::replace (file, presetContent (valueTreeState.copyState(), name, currentPresetId, presetModifiedId));

    // Only a preset that was written becomes the current one.
    if (result.wasOk())
    {
        setPresetProperties (name, false, listenerToExclude);
        currentPresetFile = file;
        currentPresetFileName = name;
    }

    return result;
}

juce::MemoryBlock ProcessorPresetManager::presetContent (juce::ValueTree state, const juce::String& name,
                                                         const juce::Identifier& nameId, const juce::Identifier& modifiedId)
{
    state.setProperty (nameId, name, nullptr);
    state.setProperty (modifiedId, false, nullptr);

    juce::MemoryBlock content;
    juce::MemoryOutputStream stream (content, false);
    state.writeToStream (stream);
    stream.flush();
    return content;
}

juce::File ProcessorPresetManager::withExtension (const juce::File& file, const juce::String& extension)
{
    // Some save dialogs return the name as typed; a preset without the extension would
    // never be listed. The check ignores case, as the list does.
    if (file.hasFileExtension (extension))
        return file;

    return file.getSiblingFile (file.getFileName() + extension);
}

bool ProcessorPresetManager::loadPreset (juce::File file, PresetBox* presetBox)
{
    // The box may be deleted while the dialog is open.
    const juce::Component::SafePointer<PresetBox> box (presetBox);

    if (! file.exists())
    {
        const juce::WeakReference<ProcessorPresetManager> manager (this);
        const auto askForFile = askUserForFile;
        const auto folder = presetFolder;

        file = askForFile (false, folder);

        // A dismissed dialog loads nothing, and a closed instance has nothing to load into.
        if (manager == nullptr || file == juce::File())
            return false;
    }

    juce::MemoryBlock content;
    auto result = PresetFiles::read (file, content);
    auto replaced = false;

    if (result.wasOk())
    {
        // Held across the restore, so that no host restore slips in between: a file whose
        // bytes replaced the state is the current preset's file.
        const juce::ScopedLock lock (stateLock);
        const auto treeBefore = valueTreeState.state;

        processor.setStateInformation (content.getData(), static_cast<int> (content.getSize()));

        replaced = valueTreeState.state != treeBefore;

        if (replaced)
        {
            currentPresetFile = file;
            currentPresetFileName = valueTreeState.state.getProperty (currentPresetId).toString();
        }
        else
            result = juce::Result::fail ("It does not hold a preset of this plug-in, or it is damaged.");
    }

    if (result.failed())
        reportLoadFailure (file, result.getErrorMessage());

    if (box != nullptr)
        box->bindStateValues();

    return replaced;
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

void ProcessorPresetManager::showSaveFailure (const juce::File& fileNotWritten, const juce::String& reason)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                            "Preset not saved",
                                            "The preset \"" + fileNotWritten.getFileNameWithoutExtension() + "\" could not be written to\n"
                                                + fileNotWritten.getFullPathName() + "\n\n" + reason + "\n\nNothing was saved.");
}

void ProcessorPresetManager::showLoadFailure (const juce::File& fileNotLoaded, const juce::String& reason)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                            "Preset not loaded",
                                            "The preset \"" + fileNotLoaded.getFileNameWithoutExtension() + "\" could not be loaded from\n"
                                                + fileNotLoaded.getFullPathName() + "\n\n" + reason + "\n\nThe current settings are unchanged.");
}
