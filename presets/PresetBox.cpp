#include "PresetBox.h"

#include "PresetFiles.h"
#include "ProcessorPresetManager.h"

#include <deque>
#include <filesystem>
#include <set>
#include <string>
#include <utility>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace
{
    /** Orders files by full path, character by character upper-cased; a prefix comes first. */
    struct PathOrder
    {
        static int compareElements (const juce::File& a, const juce::File& b)
        {
            auto pa = a.getFullPathName().getCharPointer();
            auto pb = b.getFullPathName().getCharPointer();

            for (;;)
            {
                const auto ca = juce::CharacterFunctions::toUpperCase (pa.getAndAdvance());
                const auto cb = juce::CharacterFunctions::toUpperCase (pb.getAndAdvance());

                if (ca != cb)
                    return ca < cb ? -1 : 1;

                if (ca == 0)
                    return 0;
            }
        }
    };

    /** True when both name the same file, also through different paths (a linked folder). */
    bool isSameFile (const juce::File& a, const juce::File& b)
    {
        if (a == b)
            return true;

        if (a.getFileName() != b.getFileName())
            return false;

        std::error_code error;
        return std::filesystem::equivalent (a.getFullPathName().toStdString(), b.getFullPathName().toStdString(), error);
    }

    /** What tells a real folder apart, whatever path leads to it: its device and node on
        POSIX systems (one call, no path walk), its path with every link resolved elsewhere.
        Empty when the folder cannot be reached. */
    std::string folderIdentity (const std::filesystem::path& folder)
    {
       #if JUCE_WINDOWS
        std::error_code error;
        const auto canonical = std::filesystem::canonical (folder, error);
        return error ? std::string() : canonical.string();
       #else
        struct stat info;

        if (::stat (folder.c_str(), &info) != 0)
            return {};

        return std::to_string (info.st_dev) + ":" + std::to_string (info.st_ino);
       #endif
    }
} // namespace

/** A folder of the list: its sub-folders in file-system order and its presets sorted. */
struct PresetBox::ScannedFolder
{
    explicit ScannedFolder (juce::File folderToList) : folder (std::move (folderToList)) {}

    juce::File folder;
    std::vector<std::unique_ptr<ScannedFolder>> subFolders;
    juce::Array<juce::File> presets;
};

PresetBox::PresetBox (ProcessorPresetManager& presetManager)
    : juce::ComboBox (juce::String())
    , manager (presetManager)
    , presetFolder (presetManager.presetFolder)
    , presetExtension (presetManager.presetExtension)
{
    setTextWhenNothingSelected ("No Preset Selected");
    setTextWhenNoChoicesAvailable ("No Presets In Directory");

    onChange = [this] { loadSelectedPreset(); };

    {
        const juce::ScopedLock lock (manager.stateLock);
        bindStateValues();
        manager.valueTreeState.state.addListener (this);
    }

    refreshPresetList();
}

PresetBox::~PresetBox()
{
    // The two values are listeners of the tree as well: they let go of it under the lock.
    const juce::ScopedLock lock (manager.stateLock);
    manager.valueTreeState.state.removeListener (this);
    currentPresetValue.referTo (juce::Value());
    modifiedValue.referTo (juce::Value());
}

void PresetBox::bindStateValues()
{
    const juce::ScopedLock lock (manager.stateLock);
    auto tree = manager.valueTreeState.state;
    currentPresetValue.referTo (tree.getPropertyAsValue (manager.currentPresetId, nullptr, true));
    modifiedValue.referTo (tree.getPropertyAsValue (manager.presetModifiedId, nullptr, true));
}

void PresetBox::refreshPresetList()
{
    // The folder may have been removed while the window was open.
    manager.createPresetFolderIfMissing();

    manager.presetFiles.clear();
    juce::PopupMenu menu;
    addPresetsInFolder (menu, *scanPresetFolder());
    nextItemId = 1;

    juce::String name;
    bool isModified = false;
    juce::File knownFile;

    {
        const juce::ScopedLock lock (manager.stateLock);
        name = currentPresetValue.toString();
        isModified = static_cast<bool> (modifiedValue.getValue());

        // The file the state came from, while the state still carries the name it got there.
        if (name == manager.currentPresetFileName)
            knownFile = manager.currentPresetFile;
    }

    // The known file is shown under its own name, which a copy made outside the plug-in
    // does not share with the name stored inside it.
    const auto shownName = PresetFiles::isRegularFile (knownFile) ? knownFile.getFileNameWithoutExtension() : name;

    // With no name there is nothing to mark: the box keeps its nothing-selected text.
    const auto isMarked = isModified && shownName.isNotEmpty();
    const auto shownIndex = isMarked ? -1 : findShownPreset (name, knownFile);

    // No step notifies: a rebuilt list loads nothing. A text that selects nothing is set
    // while the box has no items yet, so that it cannot select an item of that text.
    clear (juce::dontSendNotification);

    if (shownIndex < 0)
        setText (isMarked ? shownName + "*" : shownName, juce::dontSendNotification);

    *getRootMenu() = std::move (menu);

    if (shownIndex >= 0)
        setSelectedItemIndex (shownIndex, juce::dontSendNotification);

    shownItemId = getSelectedId();
}

int PresetBox::findShownPreset (const juce::String& name, const juce::File& knownFile) const
{
    const auto& files = manager.presetFiles;

    // The file the current state came from, for as long as it is there.
    if (knownFile != juce::File())
    {
        for (int i = 0; i < files.size(); ++i)
            if (isSameFile (files[i], knownFile))
                return i;

        return -1;
    }

    // Only the name is known: the preset of that name at the root, or the first listed.
    int firstWithName = -1;

    for (int i = 0; i < files.size(); ++i)
    {
        if (files[i].getFileNameWithoutExtension() != name)
            continue;

        if (files[i].getParentDirectory() == presetFolder)
            return i;

        if (firstWithName < 0)
            firstWithName = i;
    }

    return firstWithName;
}

std::unique_ptr<PresetBox::ScannedFolder> PresetBox::scanPresetFolder() const
{
    // Level by level, so that the folder's own presets are always seen before a sub-folder
    // (or a link to a huge tree) can use up the scan. Each real folder is listed once,
    // however many links lead to it, and links back into the tree are not followed. The
    // entries' types come with the folder's listing; only links and folders cost a call.
    namespace fs = std::filesystem;

    auto root = std::make_unique<ScannedFolder> (presetFolder);
    std::set<std::string> listedFolders { folderIdentity (presetFolder.getFullPathName().toStdString()) };
    std::deque<std::pair<ScannedFolder*, int>> toScan { { root.get(), 0 } };
    auto entriesLeft = maximumEntriesScanned;
    PathOrder order;

    while (! toScan.empty() && entriesLeft > 0)
    {
        const auto [folder, depth] = toScan.front();
        toScan.pop_front();

        std::error_code error;
        fs::directory_iterator entries (folder->folder.getFullPathName().toStdString(), fs::directory_options::skip_permission_denied, error);

        for (; ! error && entries != fs::directory_iterator() && --entriesLeft >= 0; entries.increment (error))
        {
            const auto& entry = *entries;
            auto asFile = [&entry] { return juce::File (juce::String (juce::CharPointer_UTF8 (entry.path().c_str()))); };
            std::error_code typeError;

            if (entry.is_directory (typeError))
            {
                if (depth < maximumFolderDepth)
                {
                    const auto identity = folderIdentity (entry.path());

                    if (! identity.empty() && listedFolders.insert (identity).second)
                    {
                        folder->subFolders.push_back (std::make_unique<ScannedFolder> (asFile()));
                        toScan.emplace_back (folder->subFolders.back().get(), depth + 1);
                    }
                }
            }
            else if (juce::String (juce::CharPointer_UTF8 (entry.path().filename().c_str())).endsWithIgnoreCase (presetExtension)
                     && entry.is_regular_file (typeError))
            {
                // The extension test of juce::File::hasFileExtension, without building a File
                // for every entry. Only a regular file is a preset: a link to a device or a
                // named pipe is not.
                folder->presets.addSorted (order, asFile());
            }
        }
    }

    return root;
}

void PresetBox::addPresetsInFolder (juce::PopupMenu& menu, const ScannedFolder& folder)
{
    // A sub-folder's presets get their ids before those of the folder that holds it: ids
    // run in display order, and the sub-menus come first.
    for (const auto& subFolder : folder.subFolders)
    {
        juce::PopupMenu subMenu;
        addPresetsInFolder (subMenu, *subFolder);
        menu.addSubMenu (subFolder->folder.getFileNameWithoutExtension(), subMenu, true);
    }

    for (const auto& file : folder.presets)
    {
        menu.addItem (nextItemId++, file.getFileNameWithoutExtension(), true, false);
        manager.presetFiles.add (file);
    }
}

void PresetBox::loadSelectedPreset()
{
    // The framework sends its change notification later, for any change of the selection:
    // also for one the box made itself, which must load nothing.
    const auto direction = std::exchange (stepDirection, 0);
    auto index = getSelectedItemIndex();

    if (getSelectedId() == 0 || getSelectedId() == shownItemId)
        return;

    // A step goes over files that have gone since the list was read, and never asks.
    if (direction != 0)
    {
        const auto numItems = getNumItems();

        for (int tried = 0; tried < numItems && ! manager.presetFiles[index].exists(); ++tried)
            index = (index + direction + numItems) % numItems;

        if (! manager.presetFiles[index].exists() || getItemId (index) == shownItemId)
        {
            refreshPresetList();
            return;
        }

        setSelectedItemIndex (index, juce::dontSendNotification);
    }

    const auto file = manager.presetFiles[index];
    const juce::Component::SafePointer<PresetBox> self (this);
    const auto wasLoading = isLoadingPreset.exchange (true);
    const auto loaded = manager.loadPreset (file, this);

    // The window may have been closed while a dialog was open.
    if (self == nullptr)
        return;

    isLoadingPreset = wasLoading;

    juce::File loadedFile;

    {
        const juce::ScopedLock lock (manager.stateLock);
        loadedFile = manager.currentPresetFile;
    }

    // The box shows only what is loaded: the preset loaded before when this one could not
    // be, and the file chosen in the dialog when the item's file had gone.
    if (loaded && isSameFile (loadedFile, file))
        shownItemId = getSelectedId();
    else
        refreshPresetList();
}

void PresetBox::savePreset()
{
    const juce::Component::SafePointer<PresetBox> self (this);
    const auto saved = manager.savePreset (this, juce::File());

    // The window may have been closed while the dialog was open.
    if (saved && self != nullptr)
        refreshPresetList();
}

void PresetBox::deletePreset()
{
    const auto index = getSelectedItemIndex();
    const auto file = index == -1 ? juce::File() : manager.presetFiles[index];

    if (! file.existsAsFile() || ! file.deleteFile())
        return;

    {
        const juce::ScopedLock lock (manager.stateLock);
        modifiedValue = false;
        currentPresetValue = juce::String();
        manager.currentPresetFile = juce::File();
        manager.currentPresetFileName = juce::String();
    }

    refreshPresetList();
}

void PresetBox::nextPreset()
{
    stepBy (1);
}

void PresetBox::previousPreset()
{
    stepBy (-1);
}

void PresetBox::stepBy (int direction)
{
    // The list is read again, so that files removed or added outside the plug-in are
    // known; this shows the loaded preset, from which the step is taken.
    refreshPresetList();

    const auto numItems = getNumItems();

    if (numItems == 0)
        return;

    const auto index = getSelectedItemIndex();
    const auto target = direction > 0 ? (index + 1) % numItems
                                      : (index <= 0 ? numItems : index) - 1;

    if (target == index)
        return;

    stepDirection = direction;
    setSelectedItemIndex (target, juce::sendNotificationAsync);
}

void PresetBox::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // Called by whoever changes the tree, with its lock held: the framework's own (its
    // timer, or a host saving on another thread) or the manager's.
    if (isLoadingPreset)
        return;

    if (property == manager.currentPresetId || property == manager.presetModifiedId)
        return;

    auto tree = manager.valueTreeState.state;

    if (! static_cast<bool> (tree.getProperty (manager.presetModifiedId)))
        tree.getPropertyAsValue (manager.presetModifiedId, nullptr, true) = true;
}

void PresetBox::valueTreeRedirected (juce::ValueTree&)
{
    // A restore replaces the tree: follow it at once where possible, so that the mark and
    // Delete never act on the tree that was replaced. A host may restore on a thread of
    // its own; the box then follows on the message thread.
    const auto isMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();

    if (isMessageThread)
        bindStateValues();

    // A load through the box shows the item the user chose; any other restore is shown as
    // a newly opened window would show it.
    if (! (isMessageThread && isLoadingPreset))
        asyncRestore.triggerAsyncUpdate();
}
