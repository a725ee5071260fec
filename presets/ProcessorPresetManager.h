#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

class PresetBox;

/**
    Saves the processor's state as preset files and loads preset files back into it.

    A preset file holds exactly the bytes of the host state chunk. The current preset's
    name and whether it has been modified live in the parameter state tree itself, so
    they travel with the host's project and with every preset file.
*/
class ProcessorPresetManager
{
    juce::AudioProcessor& processor;

public:
    /** Creates the presets folder and the "Default" preset when they are missing. */
    ProcessorPresetManager (juce::AudioProcessor& processor,
                            juce::AudioProcessorValueTreeState& valueTreeState,
                            juce::File presetFolder,
                            juce::String presetExtension);

    /** Hands the current state to any save whose dialog is still open (the instance was
        closed meanwhile), which writes it when the user confirms. */
    ~ProcessorPresetManager();

    /** Writes the current state to the file; an empty file asks the user for one. The
        file is given the preset extension when it lacks it. Returns true when the preset
        was written; a dismissed dialog or a failed write changes nothing, and a failed
        write of a file the user chose is reported to the user with the reason. The
        listener, when given, is not told of the name and flag changes the save makes.

        The window, and even this manager, may be deleted while a dialog is open: the
        preset is still written when the user confirms, and nothing else is touched. */
    bool savePreset (juce::ValueTree::Listener* listenerToExclude, juce::File file);

    /** Loads the state from the file; a file that does not exist asks the user for one.
        Returns true when the file replaced the state. A file that cannot be read, or
        that does not hold a state of this plug-in, changes nothing and is reported to the
        user with the reason; a dismissed dialog is not. The box, when given and still
        there, is rebound to the state tree afterwards, whether or not the file replaced
        the tree. */
    bool loadPreset (juce::File file, PresetBox* presetBox = nullptr);

    /** The file the save dialog proposes: "New Preset", numbered in brackets when taken. */
    juce::File getProposedPresetFile() const;

    /** Creates the presets folder when it is missing (it may be removed while the window
        is open). Returns true when the folder exists afterwards. */
    bool createPresetFolderIfMissing() const;

    /** Asks the user for a file to save (true) or to load (false), starting at the given
        file or folder; returns an empty file when the dialog is dismissed. Defaults to
        the native file dialogs; tests replace it. */
    std::function<juce::File (bool forSaving, const juce::File& initialFileOrFolder)> askUserForFile;

    /** Asks the user whether an existing preset file may be replaced; true replaces it.
        Asked when the name typed into the save dialog lacked the extension, so the dialog
        could not ask about the file that is really written. Defaults to the framework's
        modal message box; tests replace it. */
    std::function<bool (const juce::File& existingFile)> askUserToReplace;

    /** Tells the user that the chosen file could not be written, and why, without waiting
        for an answer. Defaults to the framework's asynchronous message box; tests replace it. */
    std::function<void (const juce::File& fileNotWritten, const juce::String& reason)> reportSaveFailure;

    /** Tells the user that a preset could not be loaded, and why, without waiting for an
        answer. Defaults to the framework's asynchronous message box; tests replace it. */
    std::function<void (const juce::File& fileNotLoaded, const juce::String& reason)> reportLoadFailure;

    juce::AudioProcessorValueTreeState& valueTreeState;
    const juce::Identifier presetModifiedId { "Preset_Has_Been_Modified" };
    const juce::Identifier currentPresetId { "Current_Selected_Preset" };
    juce::Array<juce::File> presetFiles;
    const juce::File presetFolder;
    const juce::String presetExtension;

    /** The file the current state was last saved to or loaded from, so that the preset
        box shows that file even where several presets share its name, or where the file's
        name differs from the name stored inside it (a copy made outside the plug-in).
        Empty when only the stored name is known: after a host restored a state, or after
        a delete. Guarded by stateLock. */
    juce::File currentPresetFile;

    /** The preset name the state carried when it was saved to or loaded from that file:
        the file stays the current preset's only while the state still carries this name.
        Guarded by stateLock. */
    juce::String currentPresetFileName;

    /** Held by all code that reads or changes the state tree outside the framework's own
        calls, and by the processor while it saves or replaces the tree. A host may save
        or restore its state on a thread of its own while the window uses the tree on the
        message thread. Never held across a dialog, and never taken inside a tree
        listener's callback (the framework calls those with its own lock held). */
    juce::CriticalSection stateLock;

private:
    void writeDefaultPresetIfMissing();
    void setPresetProperties (const juce::var& name, const juce::var& modified, juce::ValueTree::Listener* listenerToExclude);

    /** Writes the state to the file, with the file's name and no modified mark; on success
        the file becomes the current preset. */
    juce::Result writePreset (const juce::File& file, juce::ValueTree::Listener* listenerToExclude);

    /** The content of a preset file: the state, named after the file and not modified. */
    static juce::MemoryBlock presetContent (juce::ValueTree state, const juce::String& name,
                                            const juce::Identifier& nameId, const juce::Identifier& modifiedId);

    static juce::File withExtension (const juce::File& file, const juce::String& extension);

    static juce::File runFileDialog (bool forSaving, const juce::File& initialFileOrFolder, const juce::String& extension);
    static bool runReplaceQuestion (const juce::File& existingFile);
    static void showSaveFailure (const juce::File& fileNotWritten, const juce::String& reason);
    static void showLoadFailure (const juce::File& fileNotLoaded, const juce::String& reason);

    // The states that saves with an open dialog write should the manager go first.
    std::vector<std::shared_ptr<juce::ValueTree>> statesForOpenSaveDialogs;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProcessorPresetManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorPresetManager)
};
