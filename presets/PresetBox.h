#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>

class ProcessorPresetManager;

/**
    The window's preset selector. Its drop-down lists the preset files of the presets
    folder, every sub-folder as a sub-menu; choosing an entry loads that preset. It shows
    the current preset's name, with "*" after it when the preset has been modified (the
    mark is brought up to date when the list is rebuilt), and carries the Save, Delete,
    Previous and Next operations of the window's preset buttons.

    As a listener of the parameter state tree it marks the preset as modified whenever
    any other property of the tree changes.
*/
class PresetBox : public juce::ComboBox,
                  private juce::ValueTree::Listener
{
public:
    /** Lists the manager's presets folder; the manager must outlive the box. */
    explicit PresetBox (ProcessorPresetManager& presetManager);
    ~PresetBox() override;

    /** Binds the shown name and the modified flag to the current state tree. */
    void bindStateValues();

    /** Rebuilds the list from the presets folder (created again when it is missing) and
        the shown text from the state. While the file the current preset was loaded from or
        saved to exists, the box shows that file; where only the stored name is known (a
        state the host restored), the file of that name at the folder's root, or else the
        first one listed. A rebuilt list never loads a preset.

        Only regular files (after following links) with the preset extension are listed.
        Every real folder is listed once, however many links lead to it, and the scan is
        bounded by maximumFolderDepth and maximumEntriesScanned. */
    void refreshPresetList();

    /** Saves the state under a name the user chooses, then lists and shows the file just
        saved. A dismissed dialog or a failed save changes nothing. */
    void savePreset();

    /** Deletes the shown preset's file, without asking. */
    void deletePreset();

    /** Selects (and so loads) the next preset, wrapping from the last to the first. The
        list is read again first, and files that have gone are stepped over. */
    void nextPreset();

    /** Selects (and so loads) the previous preset, wrapping from the first to the last. The
        list is read again first, and files that have gone are stepped over. */
    void previousPreset();

    /** How many levels of sub-folders below the presets folder are listed. */
    static constexpr int maximumFolderDepth = 8;

    /** How many folder entries one scan looks at, at most: the folder's own entries are
        looked at before those of its sub-folders, level by level. */
    static constexpr int maximumEntriesScanned = 10000;

private:
    struct ScannedFolder;

    std::unique_ptr<ScannedFolder> scanPresetFolder() const;
    void addPresetsInFolder (juce::PopupMenu& menu, const ScannedFolder& folder);
    int findShownPreset (const juce::String& name, const juce::File& knownFile) const;
    void stepBy (int direction);
    void loadSelectedPreset();

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    /** Shows a state that a host restored, on the message thread, as a newly opened window would. */
    struct AsyncRestore : public juce::AsyncUpdater
    {
        explicit AsyncRestore (PresetBox& boxToUpdate) : box (boxToUpdate) {}
        void handleAsyncUpdate() override
        {
            box.bindStateValues();
            box.refreshPresetList();
        }
        PresetBox& box;
    };

    ProcessorPresetManager& manager;
    std::atomic<bool> isLoadingPreset { false }; // read by tree callbacks on a host's thread
    int nextItemId = 1;

    // The item the box itself last showed (0 for none). Only a selection that differs from
    // it (the user's choice, Next or Previous) loads a preset; one the box made does not.
    int shownItemId = 0;
    juce::File presetFolder;
    juce::String presetExtension;
    juce::Value modifiedValue;
    juce::Value currentPresetValue;

    // The direction of the Next or Previous step whose selection is about to load, or 0
    // for a choice in the drop-down.
    int stepDirection = 0;

    AsyncRestore asyncRestore { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBox)
};
