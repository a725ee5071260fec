#include "PresetBox.h"

#include "ProcessorPresetManager.h"

#include <algorithm>
#include <filesystem>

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

    /** The folder's path with every link resolved, or its own path when that fails. */
    juce::String resolvedPath (const juce::File& folder)
    {
        std::error_code error;
        const auto canonical = std::filesystem::canonical (folder.getFullPathName().toStdString(), error);
        return error ? folder.getFullPathName() : juce::String (canonical.string());
    }
} // namespace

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
    manager.presetFiles.clear();
    juce::PopupMenu menu;
    addPresetsInFolder (menu, presetFolder);
    nextItemId = 1;

    juce::String name;
    bool isModified = false;
    juce::File knownFile;

    {
        const juce::ScopedLock lock (manager.stateLock);
        name = currentPresetValue.toString();
        isModified = static_cast<bool> (modifiedValue.getValue());
        knownFile = manager.currentPresetFile;
    }

    // With no name there is nothing to mark: the box keeps its nothing-selected text.
    const auto isMarked = isModified && name.isNotEmpty();
    const auto shownIndex = isMarked ? -1 : findShownPreset (name, knownFile);

    // No step notifies: a rebuilt list loads nothing. A text that selects nothing is set
    // while the box has no items yet, so that it cannot select an item of that text.
    clear (juce::dontSendNotification);

    if (shownIndex < 0)
        setText (isMarked ? name + "*" : name, juce::dontSendNotification);

    *getRootMenu() = std::move (menu);

    if (shownIndex >= 0)
        setSelectedItemIndex (shownIndex, juce::dontSendNotification);

    shownItemId = getSelectedId();
}

int PresetBox::findShownPreset (const juce::String& name, const juce::File& knownFile) const
{
    const auto& files = manager.presetFiles;

    // The file itself, when the current state came from it and still carries its name.
    if (knownFile != juce::File() && knownFile.getFileNameWithoutExtension() == name)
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

void PresetBox::addPresetsInFolder (juce::PopupMenu& menu, const juce::File& folder)
{
    foldersBeingScanned.push_back (resolvedPath (folder));

    juce::Array<juce::File> presets;
    PathOrder order;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto file = entry.getFile();

        if (file.hasFileExtension (presetExtension))
        {
            presets.addSorted (order, file);
        }
        else if (entry.isDirectory())
        {
            const auto isInsideAlready = std::find (foldersBeingScanned.begin(), foldersBeingScanned.end(), resolvedPath (file))
                                      != foldersBeingScanned.end();

            if (isInsideAlready)
                continue;

            juce::PopupMenu subMenu;
            addPresetsInFolder (subMenu, file);
            menu.addSubMenu (file.getFileNameWithoutExtension(), subMenu, true);
        }
    }

    for (const auto& file : presets)
    {
        menu.addItem (nextItemId++, file.getFileNameWithoutExtension(), true, false);
        manager.presetFiles.add (file);
    }

    foldersBeingScanned.pop_back();
}

void PresetBox::loadSelectedPreset()
{
    // The framework sends its change notification later, for any change of the selection:
    // also for one the box made itself, which must load nothing.
    const auto itemId = getSelectedId();

    if (itemId == 0 || itemId == shownItemId)
        return;

    const auto wasLoading = isLoadingPreset.exchange (true);
    manager.loadPreset (manager.presetFiles[getSelectedItemIndex()], this);
    isLoadingPreset = wasLoading;

    shownItemId = getSelectedId();
}

void PresetBox::savePreset()
{
    if (manager.savePreset (this, juce::File()))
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
    }

    refreshPresetList();
}

void PresetBox::nextPreset()
{
    const auto numItems = getNumItems();

    if (numItems == 0)
        return;

    setSelectedItemIndex ((getSelectedItemIndex() + 1) % numItems, juce::sendNotificationAsync);
}

void PresetBox::previousPreset()
{
    auto index = getSelectedItemIndex();

    if (index <= 0)
        index = getNumItems();

    setSelectedItemIndex (index - 1, juce::sendNotificationAsync);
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
