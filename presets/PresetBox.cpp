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
    clear();
    addPresetsInFolder (*getRootMenu(), presetFolder);
    nextItemId = 1;

    juce::String name;
    bool isModified = false;

    {
        const juce::ScopedLock lock (manager.stateLock);
        name = currentPresetValue.toString();
        isModified = static_cast<bool> (modifiedValue.getValue());
    }

    setText (name, juce::dontSendNotification);

    // With no name there is nothing to mark: the box keeps its nothing-selected text.
    if (isModified && name.isNotEmpty())
        setText (name + "*", juce::dontSendNotification);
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
    const auto wasLoading = isLoadingPreset.exchange (true);

    const auto index = getSelectedItemIndex();

    if (index != -1)
        manager.loadPreset (manager.presetFiles[index], this);

    isLoadingPreset = wasLoading;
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

    if (! file.existsAsFile())
        return;

    file.deleteFile();

    {
        const juce::ScopedLock lock (manager.stateLock);
        modifiedValue = false;
        currentPresetValue = juce::String();
    }

    refreshPresetList();
    setSelectedItemIndex (-1, juce::sendNotificationSync);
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
    // A host restoring a state replaces the tree: follow it, so that the mark and Delete
    // never act on the tree that was replaced. A host may do that on a thread of its own.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        bindStateValues();
    else
        asyncRebind.triggerAsyncUpdate();
}
