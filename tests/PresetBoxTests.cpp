#include "EditorTestHelpers.h"

#include "ParameterIDs.h"
#include "PresetBox.h"

#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace crundel::test;
namespace ID = ParameterIDs;

namespace
{
    const juce::Identifier currentPreset ("Current_Selected_Preset");
    const juce::Identifier presetModified ("Preset_Has_Been_Modified");

    /** A processor in a temporary home, with helpers to write presets into its folder. */
    struct PresetFixture
    {
        PresetFixture()
        {
            p.getPresetManager().askUserForFile = [this] (bool forSaving, const juce::File&)
            {
                ++dialogs;
                return forSaving ? fileToSave : juce::File();
            };
        }

        juce::File folder() const { return home.getPresets(); }

        /** Saves the current state with drive at the given value as a preset file. */
        juce::File writePreset (const juce::String& relativePath, float drive)
        {
            const auto file = folder().getChildFile (relativePath);
            file.getParentDirectory().createDirectory();
            const auto previous = getParameter (p, ID::driveKnob);
            setParameter (p, ID::driveKnob, drive);
            p.getPresetManager().savePreset (nullptr, file);
            setParameter (p, ID::driveKnob, previous);
            state().setProperty (currentPreset, "Default", nullptr);
            return file;
        }

        juce::ValueTree state() { return p.getValueTreeState().state; }

        /** Marks the state modified as any parameter change does once it reaches the tree. */
        void changeAParameterInTheTree()
        {
            state().getChildWithProperty ("id", ID::widthKnob).setProperty ("value", 0.37f, nullptr);
        }

        ScopedTemporaryHome home;
        TessaformAudioProcessor p;
        juce::File fileToSave;
        int dialogs = 0;
    };

    /** The menu as text: sub-menus as "name[ ... ]", items as "text=id". */
    juce::String describe (const juce::PopupMenu& menu)
    {
        juce::StringArray parts;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();

            if (item.subMenu != nullptr)
                parts.add (item.text + "[" + describe (*item.subMenu) + "]");
            else
                parts.add (item.text + "=" + juce::String (item.itemID));
        }

        return parts.joinIntoString (" ");
    }

    juce::StringArray fileNames (const juce::Array<juce::File>& files)
    {
        juce::StringArray names;
        for (const auto& f : files)
            names.add (f.getFileName());
        return names;
    }
} // namespace

TEST (PresetBox, ListsPresetsSortedAfterTheSubMenus)
{
    PresetFixture f;

    for (const auto* name : { "Pad", "Lead_old", "Lead", "lead 2" })
        f.writePreset (juce::String (name) + ".rcp", 0.5f);

    f.writePreset ("Drums/Kick.rcp", 0.5f);
    f.folder().getChildFile ("Archive.old").createDirectory();
    f.writePreset ("Archive.old/Old Snare.RCP", 0.5f);
    f.folder().getChildFile ("Notes.txt").replaceWithText ("not a preset");

    PresetBox box (f.p.getPresetManager());

    // Sub-menus come first (in file-system order), then the folder's presets sorted.
    auto menu = describe (*box.getRootMenu());
    const juce::String root = "Default=3 lead 2=4 Lead=5 Lead_old=6 Pad=7";
    EXPECT_TRUE (menu == "Drums[Kick=1] Archive[Old Snare=2] " + root
                 || menu == "Archive[Old Snare=1] Drums[Kick=2] " + root)
        << menu;

    EXPECT_EQ (box.getNumItems(), 7);
    EXPECT_EQ (fileNames (f.p.getPresetManager().presetFiles).joinIntoString (","),
               menu.startsWith ("Drums") ? "Kick.rcp,Old Snare.RCP,Default.rcp,lead 2.rcp,Lead.rcp,Lead_old.rcp,Pad.rcp"
                                         : "Old Snare.RCP,Kick.rcp,Default.rcp,lead 2.rcp,Lead.rcp,Lead_old.rcp,Pad.rcp");

    EXPECT_EQ (box.getText(), "Default");
    EXPECT_EQ (box.getSelectedItemIndex(), 2);
}

TEST (PresetBox, DefaultAndADrumsFolder)
{
    PresetFixture f;
    f.writePreset ("Drums/Kick.rcp", 0.5f);

    PresetBox box (f.p.getPresetManager());
    EXPECT_EQ (describe (*box.getRootMenu()), "Drums[Kick=1] Default=2");
    EXPECT_EQ (fileNames (f.p.getPresetManager().presetFiles).joinIntoString (","), "Kick.rcp,Default.rcp");
}

TEST (PresetBox, ALinkBackIntoTheFolderTreeIsNotFollowed)
{
    PresetFixture f;
    f.writePreset ("Drums/Kick.rcp", 0.5f);
    ASSERT_EQ (symlink (f.folder().getFullPathName().toRawUTF8(), f.folder().getChildFile ("Drums/Loop").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink (f.folder().getChildFile ("Drums").getFullPathName().toRawUTF8(), f.folder().getChildFile ("Drums/Self").getFullPathName().toRawUTF8()), 0);

    PresetBox box (f.p.getPresetManager());
    EXPECT_EQ (describe (*box.getRootMenu()), "Drums[Kick=1] Default=2");
}

TEST (PresetBox, ModifiedMarkAppearsAfterARefresh)
{
    PresetFixture f;
    f.writePreset ("Lead.rcp", 1.0f);
    f.writePreset ("Pad.rcp", 2.0f);

    PresetBox box (f.p.getPresetManager());
    ASSERT_EQ (box.getText(), "Default");

    f.changeAParameterInTheTree();
    EXPECT_EQ (f.state().getProperty (presetModified), juce::var (true));
    EXPECT_EQ (box.getText(), "Default");

    // The window opened again shows the mark, with nothing selected.
    PresetBox reopened (f.p.getPresetManager());
    EXPECT_EQ (reopened.getText(), "Default*");
    EXPECT_EQ (reopened.getSelectedItemIndex(), -1);

    // Delete does nothing while the mark is shown.
    reopened.deletePreset();
    EXPECT_TRUE (f.folder().getChildFile ("Default.rcp").existsAsFile());

    // Next loads the first item, and the loaded flag (false) becomes the tree's.
    reopened.nextPreset();
    dispatchPendingMessages();
    EXPECT_EQ (reopened.getText(), "Default");
    EXPECT_EQ (f.state().getProperty (presetModified), juce::var (false));

    // Previous from the mark loads the last item.
    f.changeAParameterInTheTree();
    PresetBox third (f.p.getPresetManager());
    ASSERT_EQ (third.getText(), "Default*");
    third.previousPreset();
    dispatchPendingMessages();
    EXPECT_EQ (third.getText(), "Pad");
    EXPECT_FLOAT_EQ (getParameter (f.p, ID::driveKnob), 2.0f);
}

TEST (PresetBox, MarkedNameWithoutAnItemKeepsItsName)
{
    PresetFixture f;
    f.state().setProperty (currentPreset, "Ghost", nullptr);
    f.state().setProperty (presetModified, true, nullptr);

    PresetBox box (f.p.getPresetManager());
    EXPECT_EQ (box.getText(), "Ghost*");
    EXPECT_EQ (box.getSelectedItemIndex(), -1);

    // With no name at all there is nothing to mark.
    f.state().setProperty (currentPreset, "", nullptr);
    box.refreshPresetList();
    EXPECT_EQ (box.getText(), "");
}

TEST (PresetBox, NextAndPreviousWrapAndLoad)
{
    PresetFixture f;
    f.writePreset ("Lead.rcp", 1.0f);
    f.writePreset ("Pad.rcp", 2.0f);

    PresetBox box (f.p.getPresetManager());
    ASSERT_EQ (box.getNumItems(), 3);

    // Steps are taken from the preset that is loaded.
    box.setSelectedItemIndex (2, juce::sendNotificationAsync);
    dispatchPendingMessages();
    ASSERT_FLOAT_EQ (getParameter (f.p, ID::driveKnob), 2.0f);

    box.nextPreset();
    dispatchPendingMessages();
    EXPECT_EQ (box.getSelectedItemIndex(), 0);
    EXPECT_EQ (box.getText(), "Default");
    EXPECT_FLOAT_EQ (getParameter (f.p, ID::driveKnob), 0.0f);

    box.previousPreset();
    dispatchPendingMessages();
    EXPECT_EQ (box.getSelectedItemIndex(), 2);
    EXPECT_FLOAT_EQ (getParameter (f.p, ID::driveKnob), 2.0f);

    box.previousPreset();
    dispatchPendingMessages();
    EXPECT_EQ (box.getText(), "Lead");
    EXPECT_FLOAT_EQ (getParameter (f.p, ID::driveKnob), 1.0f);
    EXPECT_EQ (f.state().getProperty (currentPreset), juce::var ("Lead"));

    // Choosing the entry that is already selected loads nothing.
    setParameter (f.p, ID::driveKnob, 0.7f);
    box.setSelectedItemIndex (1, juce::sendNotificationAsync);
    dispatchPendingMessages();
    EXPECT_FLOAT_EQ (getParameter (f.p, ID::driveKnob), 0.7f);
}

TEST (PresetBox, OnePresetNextAndPreviousLoadNothing)
{
    PresetFixture f;
    PresetBox box (f.p.getPresetManager());
    ASSERT_EQ (box.getNumItems(), 1);
    ASSERT_EQ (box.getSelectedItemIndex(), 0);

    setParameter (f.p, ID::driveKnob, 0.7f);
    box.nextPreset();
    box.previousPreset();
    dispatchPendingMessages();
    EXPECT_FLOAT_EQ (getParameter (f.p, ID::driveKnob), 0.7f);
    EXPECT_EQ (f.dialogs, 0);
}

TEST (PresetBox, DeletingTheLastPresetLeavesAnEmptyList)
{
    PresetFixture f;
    PresetBox box (f.p.getPresetManager());
    ASSERT_EQ (box.getSelectedItemIndex(), 0);

    box.deletePreset();
    dispatchPendingMessages();
    EXPECT_FALSE (f.folder().getChildFile ("Default.rcp").exists());
    EXPECT_EQ (box.getNumItems(), 0);
    EXPECT_EQ (box.getText(), "");
    EXPECT_EQ (box.getTextWhenNothingSelected(), "No Preset Selected");
    EXPECT_EQ (box.getTextWhenNoChoicesAvailable(), "No Presets In Directory");
    EXPECT_EQ (f.state().getProperty (currentPreset), juce::var (""));
    EXPECT_EQ (f.state().getProperty (presetModified), juce::var (false));
    EXPECT_TRUE (f.p.getPresetManager().presetFiles.isEmpty());

    // With nothing listed, Next and Previous select nothing and ask for nothing.
    box.nextPreset();
    box.previousPreset();
    dispatchPendingMessages();
    EXPECT_EQ (box.getSelectedItemIndex(), -1);
    EXPECT_EQ (f.dialogs, 0);
}

TEST (PresetBox, SaveListsAndSelectsTheNewPreset)
{
    PresetFixture f;
    PresetBox box (f.p.getPresetManager());

    // Saved right after a change, before the framework has written it into the tree:
    // the file still holds the new value, and the saved preset is not marked.
    setParameter (f.p, ID::driveKnob, 1.5f);
    f.fileToSave = f.folder().getChildFile ("Crunch.rcp");
    box.savePreset();
    EXPECT_EQ (f.state().getProperty (presetModified), juce::var (false));

    EXPECT_TRUE (f.fileToSave.existsAsFile());
    EXPECT_EQ (box.getText(), "Crunch");
    EXPECT_EQ (box.getSelectedItemIndex(), 0);

    // The rebuilt list loads nothing: a change made right after the save stays.
    setParameter (f.p, ID::driveKnob, 0.2f);
    dispatchPendingMessages();
    EXPECT_FLOAT_EQ (getParameter (f.p, ID::driveKnob), 0.2f);
}

TEST (PresetBox, ParameterChangesMarkTheStateExceptWhileLoading)
{
    PresetFixture f;
    f.writePreset ("Lead.rcp", 1.0f);
    PresetBox box (f.p.getPresetManager());

    f.state().setProperty (presetModified, false, nullptr);
    f.state().setProperty (currentPreset, "Default", nullptr);
    EXPECT_EQ (f.state().getProperty (presetModified), juce::var (false));

    setParameter (f.p, ID::shiftKnob, 3.0f);
    // The framework writes the value into the tree on its timer: wait for it, with a generous bound.
    for (int waited = 0; waited < 5000 && f.state().getProperty (presetModified) != juce::var (true); waited += 20)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    EXPECT_EQ (f.state().getProperty (presetModified), juce::var (true));

    box.setSelectedItemIndex (1, juce::sendNotificationAsync);
    dispatchPendingMessages();
    ASSERT_EQ (box.getText(), "Lead");
    EXPECT_EQ (f.state().getProperty (presetModified), juce::var (false));
}

// A host restoring a state while the window is open replaces the tree: the box follows
// the new tree, so the mark and Delete act on it and not on the replaced one.
TEST (PresetBox, FollowsAStateRestoredByTheHost)
{
    PresetFixture f;
    f.writePreset ("Lead.rcp", 1.0f);
    PresetBox box (f.p.getPresetManager());

    auto other = f.state().createCopy();
    other.setProperty (currentPreset, "Lead", nullptr);
    other.setProperty (presetModified, true, nullptr);
    juce::MemoryOutputStream chunk;
    other.writeToStream (chunk);
    f.p.setStateInformation (chunk.getData(), (int) chunk.getDataSize());

    box.refreshPresetList();
    EXPECT_EQ (box.getText(), "Lead*");

    box.setSelectedItemIndex (1, juce::dontSendNotification);
    box.deletePreset();
    EXPECT_FALSE (f.folder().getChildFile ("Lead.rcp").exists());
    EXPECT_EQ (f.state().getProperty (currentPreset), juce::var (""));
    EXPECT_EQ (f.state().getProperty (presetModified), juce::var (false));
}

namespace
{
    /** Chooses the item of a file as the user does in the drop-down, and lets the load happen. */
    void choose (PresetBox& box, ProcessorPresetManager& manager, const juce::File& file)
    {
        ASSERT_GE (manager.presetFiles.indexOf (file), 0) << file.getFullPathName();
        box.setSelectedItemIndex (manager.presetFiles.indexOf (file), juce::sendNotificationAsync);
        dispatchPendingMessages();
    }

    /** The file of the item the box shows selected, or an empty file. */
    juce::File shownFile (PresetBox& box, ProcessorPresetManager& manager)
    {
        const auto index = box.getSelectedItemIndex();
        return index < 0 ? juce::File() : manager.presetFiles[index];
    }

    juce::ValueTree treeInFile (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
    }
} // namespace

// A change not yet marked as modified (a typed value committed by the click on Save, or
// automation while the window was closed) survives a dismissed save dialog and any rebuild.
TEST (PresetBox, DismissedSaveAndRebuiltListsLoadNothing)
{
    PresetFixture f;
    const auto lead = f.writePreset ("Lead.rcp", 1.0f);
    PresetBox box (f.p.getPresetManager());
    choose (box, f.p.getPresetManager(), lead);
    ASSERT_FLOAT_EQ (getParameter (f.p, ID::driveKnob), 1.0f);

    setParameter (f.p, ID::driveKnob, 1.5f);
    f.folder().getChildFile ("Added Meanwhile.rcp").create();
    const auto itemsBefore = describe (*box.getRootMenu());

    f.fileToSave = juce::File(); // the dialog is dismissed
    box.savePreset();
    dispatchPendingMessages();

    EXPECT_EQ (f.dialogs, 1);
    EXPECT_FLOAT_EQ (getParameter (f.p, ID::driveKnob), 1.5f);
    EXPECT_EQ (box.getText(), "Lead");
    EXPECT_EQ (describe (*box.getRootMenu()), itemsBefore);
    EXPECT_EQ (f.state().getProperty (currentPreset), juce::var ("Lead"));

    // A rebuilt list selects the shown preset again (unmarked, as before the framework
    // writes the change into the tree), and that loads nothing either.
    f.state().setProperty (presetModified, false, nullptr);
    box.refreshPresetList();
    dispatchPendingMessages();
    EXPECT_EQ (box.getText(), "Lead");
    EXPECT_FLOAT_EQ (getParameter (f.p, ID::driveKnob), 1.5f);
}

TEST (PresetBox, SavedFileAlwaysHasTheExtension)
{
    struct Case
    {
        const char* typed;
        const char* written;
    };

    for (const auto& c : { Case { "Bass", "Bass.rcp" }, Case { "Keys.RCP", "Keys.RCP" }, Case { "Pad.v2", "Pad.v2.rcp" } })
    {
        SCOPED_TRACE (c.typed);
        PresetFixture f;
        PresetBox box (f.p.getPresetManager());

        f.fileToSave = f.folder().getChildFile (c.typed);
        box.savePreset();

        const auto written = f.folder().getChildFile (c.written);
        EXPECT_TRUE (written.existsAsFile());
        EXPECT_EQ (f.folder().findChildFiles (juce::File::findFiles, false, "*").size(), 2); // and Default
        EXPECT_EQ (shownFile (box, f.p.getPresetManager()), written);
        EXPECT_EQ (box.getText(), written.getFileNameWithoutExtension());
    }
}

// The dialog asked about overwriting the name as typed; the file that is really written
// is asked about again.
TEST (PresetBox, CompletedNameOfAnExistingPresetIsReplacedOnlyWhenTheUserAgrees)
{
    PresetFixture f;
    const auto bass = f.writePreset ("Bass.rcp", 1.0f);
    juce::MemoryBlock savedBytes;
    bass.loadFileAsData (savedBytes);
    PresetBox box (f.p.getPresetManager());

    juce::Array<juce::File> asked;
    bool agree = false;
    f.p.getPresetManager().askUserToReplace = [&] (const juce::File& file)
    {
        asked.add (file);
        return agree;
    };

    setParameter (f.p, ID::driveKnob, 2.0f);
    f.fileToSave = f.folder().getChildFile ("Bass");
    box.savePreset();

    EXPECT_EQ (asked, juce::Array<juce::File> { bass });
    juce::MemoryBlock bytesNow;
    bass.loadFileAsData (bytesNow);
    EXPECT_EQ (bytesNow, savedBytes);
    EXPECT_EQ (box.getText(), "Default");

    agree = true;
    box.savePreset();
    EXPECT_EQ (asked.size(), 2);
    EXPECT_EQ (static_cast<float> (treeInFile (bass).getChildWithProperty ("id", ID::driveKnob).getProperty ("value")), 2.0f);
    EXPECT_EQ (box.getText(), "Bass");
}

// Sub-folders come first in the list, so a name alone would pick the sub-folder's preset.
TEST (PresetBox, PresetsOfOneNameInTwoFoldersAreToldApart)
{
    PresetFixture f;
    auto& manager = f.p.getPresetManager();
    const auto drumsKick = f.writePreset ("Drums/Kick.rcp", 1.5f);
    const auto rootKick = f.folder().getChildFile ("Kick.rcp");

    {
        // After Save the box shows the file just saved, loads nothing, and steps from it.
        PresetBox box (manager);
        setParameter (f.p, ID::driveKnob, 0.7f);
        f.fileToSave = rootKick;
        box.savePreset();
        dispatchPendingMessages();

        EXPECT_EQ (shownFile (box, manager), rootKick);
        EXPECT_FLOAT_EQ (getParameter (f.p, ID::driveKnob), 0.7f);

        box.nextPreset(); // from the last item to the first: Drums/Kick
        dispatchPendingMessages();
        EXPECT_EQ (shownFile (box, manager), drumsKick);
        EXPECT_FLOAT_EQ (getParameter (f.p, ID::driveKnob), 1.5f);

        box.previousPreset();
        dispatchPendingMessages();
        EXPECT_EQ (shownFile (box, manager), rootKick);
        EXPECT_FLOAT_EQ (getParameter (f.p, ID::driveKnob), 0.7f);
    }

    // A window opened again still knows which Kick was loaded.
    {
        PresetBox box (manager);
        choose (box, manager, drumsKick);
    }
    {
        PresetBox box (manager);
        EXPECT_EQ (shownFile (box, manager), drumsKick);
    }

    // A restored state names only "Kick": the root's Kick is shown, and Delete removes only it.
    juce::MemoryBlock bytes;
    rootKick.loadFileAsData (bytes);
    f.p.setStateInformation (bytes.getData(), (int) bytes.getSize());

    PresetBox box (manager);
    EXPECT_EQ (shownFile (box, manager), rootKick);
    box.deletePreset();
    EXPECT_FALSE (rootKick.exists());
    EXPECT_TRUE (drumsKick.existsAsFile());
}

// Automation may move parameters while the save dialog is open.
TEST (PresetBox, SaveWhileParametersMoveIsStoredUnmodified)
{
    PresetFixture f;
    auto& manager = f.p.getPresetManager();
    PresetBox box (manager);
    const auto file = f.folder().getChildFile ("Moving.rcp");

    manager.askUserForFile = [&] (bool, const juce::File&)
    {
        setParameter (f.p, ID::driveKnob, 1.2f);
        setParameter (f.p, ID::widthKnob, 0.3f);
        return file;
    };

    box.savePreset();

    const auto saved = treeInFile (file);
    EXPECT_EQ (saved.getProperty (presetModified), juce::var (false));
    EXPECT_EQ (saved.getProperty (currentPreset), juce::var ("Moving"));
    EXPECT_FLOAT_EQ (static_cast<float> (saved.getChildWithProperty ("id", ID::driveKnob).getProperty ("value")), 1.2f);
    EXPECT_EQ (box.getText(), "Moving");
    EXPECT_EQ (f.state().getProperty (presetModified), juce::var (false));
}

// A host restoring a state while the window is open: the box shows the restored preset,
// and Next and Delete act on it. Hosts restore on the message thread or on their own.
TEST (PresetBox, AHostRestoreShowsTheRestoredPreset)
{
    PresetFixture f;
    auto& manager = f.p.getPresetManager();
    const auto alpha = f.writePreset ("Alpha.rcp", 0.5f);
    const auto beta = f.writePreset ("Beta.rcp", 1.0f); // listed before Default

    auto restore = [&f] (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        f.p.setStateInformation (bytes.getData(), (int) bytes.getSize());
    };

    PresetBox box (manager);
    choose (box, manager, alpha);
    ASSERT_EQ (box.getText(), "Alpha");

    restore (beta);
    dispatchPendingMessages();
    EXPECT_EQ (box.getText(), "Beta");
    EXPECT_EQ (shownFile (box, manager), beta);

    box.nextPreset();
    dispatchPendingMessages();
    EXPECT_EQ (box.getText(), "Default");
    EXPECT_FLOAT_EQ (getParameter (f.p, ID::driveKnob), 0.0f);

    std::thread host ([&] { restore (alpha); });
    host.join();

    for (int waited = 0; waited < 5000 && box.getText() != "Alpha"; waited += 20)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    EXPECT_EQ (box.getText(), "Alpha");
    box.deletePreset();
    EXPECT_FALSE (alpha.exists());
    EXPECT_TRUE (beta.existsAsFile());
}

namespace
{
    /** The number of items and sub-menus in the menu and all its sub-menus. */
    int countEntries (const juce::PopupMenu& menu)
    {
        int count = 0;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            count += 1 + (it.getItem().subMenu != nullptr ? countEntries (*it.getItem().subMenu) : 0);

        return count;
    }
} // namespace

// Entries copied or linked in a file manager: only regular files (after following links)
// are presets; a device or a named pipe is never listed, so never read.
TEST (PresetBox, ListsOnlyRegularFiles)
{
    PresetFixture f;
    const auto folder = f.folder();
    const auto lead = f.writePreset ("Library/Lead.rcp", 1.0f);

    ASSERT_EQ (mkfifo (folder.getChildFile ("Pipe.rcp").getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_TRUE (makeLink (folder.getChildFile ("Pipe Link.rcp"), folder.getChildFile ("Pipe.rcp")));
    ASSERT_TRUE (makeLink (folder.getChildFile ("Zero.rcp"), juce::File ("/dev/zero")));
    ASSERT_TRUE (makeLink (folder.getChildFile ("Dangling.rcp"), folder.getChildFile ("Nowhere.rcp")));
    ASSERT_TRUE (makeLink (folder.getChildFile ("Linked.rcp"), lead));
    ASSERT_TRUE (folder.getChildFile ("Folder.rcp").createDirectory()); // a folder, listed as one

    PresetBox box (f.p.getPresetManager());
    EXPECT_EQ (describe (*box.getRootMenu()).removeCharacters ("0123456789="), "Library[Lead] Folder[] Default Linked")
        << describe (*box.getRootMenu());

    // Next from Default reaches the linked preset; nothing blocks.
    box.nextPreset();
    dispatchPendingMessages();
    EXPECT_EQ (box.getText(), "Linked");
    EXPECT_FLOAT_EQ (getParameter (f.p, ID::driveKnob), 1.0f);
    EXPECT_EQ (f.dialogs, 0);
}

// Each folder holding two links to the next one: followed naively, the scan doubles at
// every level. Each real folder is listed once, down to the depth limit.
TEST (PresetBox, EachRealFolderIsListedOnce)
{
    PresetFixture f;
    constexpr int numLevels = 12;
    auto level = f.folder();

    for (int i = 1; i <= numLevels; ++i)
    {
        const auto next = f.home.getHome().getChildFile ("Chain/Level " + juce::String (i));
        f.writePreset (next.getChildFile ("Preset " + juce::String (i) + ".rcp").getRelativePathFrom (f.folder()), 0.5f);
        ASSERT_TRUE (makeLink (level.getChildFile ("a"), next));
        ASSERT_TRUE (makeLink (level.getChildFile ("b"), next));
        level = next;
    }

    PresetBox box (f.p.getPresetManager());

    // One sub-menu and one preset per level down to the depth limit, and Default.
    constexpr int numListed = PresetBox::maximumFolderDepth;
    std::set<juce::String> names;

    for (const auto& file : f.p.getPresetManager().presetFiles)
        names.insert (file.getFileName());

    EXPECT_EQ (f.p.getPresetManager().presetFiles.size(), numListed + 1);
    EXPECT_EQ ((int) names.size(), numListed + 1);
    EXPECT_EQ (countEntries (*box.getRootMenu()), 2 * numListed + 1);
}

// A link to a huge tree costs no more than the scan's limits, and the presets folder's own
// presets and those of its sub-folders are listed all the same.
TEST (PresetBox, ALinkToAHugeTreeCostsNoMoreThanTheLimit)
{
    PresetFixture f;
    f.writePreset ("Lead.rcp", 1.0f);
    f.writePreset ("Drums/Kick.rcp", 0.5f);
    ASSERT_TRUE (makeLink (f.folder().getChildFile ("A System"), juce::File ("/usr")));

    PresetBox box (f.p.getPresetManager());
    const auto menu = describe (*box.getRootMenu());

    EXPECT_TRUE (menu.contains ("Drums[Kick=")) << menu.substring (0, 200);
    EXPECT_TRUE (menu.endsWith ("Default=" + juce::String (box.getNumItems() - 1) + " Lead=" + juce::String (box.getNumItems())));
    EXPECT_LE (countEntries (*box.getRootMenu()), PresetBox::maximumEntriesScanned);
}

// The depth limit: a chain of real folders deeper than it is listed down to it.
TEST (PresetBox, SubFoldersAreListedDownToTheDepthLimit)
{
    PresetFixture f;
    juce::String path;

    for (int depth = 1; depth <= PresetBox::maximumFolderDepth + 2; ++depth)
    {
        path += "D" + juce::String (depth) + "/";
        f.writePreset (path + "P" + juce::String (depth) + ".rcp", 0.5f);
    }

    PresetBox box (f.p.getPresetManager());
    const auto& files = f.p.getPresetManager().presetFiles;
    EXPECT_EQ (files.size(), PresetBox::maximumFolderDepth + 1); // and Default
    EXPECT_EQ (files[0].getFileName(), "P" + juce::String (PresetBox::maximumFolderDepth) + ".rcp");
}

// A preset copied in a file manager keeps the name stored inside it. The box shows the
// file the user chose, also in a window opened again, and Delete removes that file.
TEST (PresetBox, ACopiedPresetIsShownAndDeletedAsItself)
{
    PresetFixture f;
    auto& manager = f.p.getPresetManager();
    const auto lead = f.writePreset ("Lead.rcp", 1.0f);
    const auto copy = f.folder().getChildFile ("Lead copy.rcp");
    ASSERT_TRUE (lead.copyFileTo (copy));

    {
        PresetBox box (manager);
        choose (box, manager, copy);
        EXPECT_EQ (box.getText(), "Lead copy");
        EXPECT_EQ (f.state().getProperty (currentPreset), juce::var ("Lead"));
    }

    {
        PresetBox reopened (manager);
        EXPECT_EQ (reopened.getText(), "Lead copy");
        EXPECT_EQ (shownFile (reopened, manager), copy);

        // Modified, it is still the copy that is marked.
        f.changeAParameterInTheTree();
        reopened.refreshPresetList();
        EXPECT_EQ (reopened.getText(), "Lead copy*");
    }

    f.state().setProperty (presetModified, false, nullptr);
    PresetBox box (manager);
    box.deletePreset();
    EXPECT_FALSE (copy.exists());
    EXPECT_TRUE (lead.existsAsFile());

    // A state the host restores names only "Lead": that preset is shown.
    juce::MemoryBlock bytes;
    lead.loadFileAsData (bytes);
    f.p.setStateInformation (bytes.getData(), (int) bytes.getSize());
    box.refreshPresetList();
    EXPECT_EQ (shownFile (box, manager), lead);
}

// Choosing a file that cannot be loaded: the state stays, the user is told once why, and
// the box keeps showing the preset that is loaded.
TEST (PresetBox, AFileThatCannotBeLoadedIsReportedAndNotShown)
{
    PresetFixture f;
    auto& manager = f.p.getPresetManager();
    PresetReports reports (manager);
    const auto lead = f.writePreset ("Lead.rcp", 1.0f);

    juce::MemoryBlock chunk;
    lead.loadFileAsData (chunk);
    juce::MemoryBlock noise (500);
    juce::Random (3).fillBitsRandomly (noise.getData(), noise.getSize());
    juce::MemoryOutputStream foreign;
    juce::ValueTree ("Reverb").writeToStream (foreign);

    const std::pair<const char*, juce::MemoryBlock> damaged[] = {
        { "Empty", {} },
        { "Truncated", juce::MemoryBlock (chunk.getData(), chunk.getSize() / 2) },
        { "Random", noise },
        { "Foreign", foreign.getMemoryBlock() },
    };

    for (const auto& [name, content] : damaged)
    {
        const auto file = f.folder().getChildFile (juce::String (name) + ".rcp");
        ASSERT_TRUE (file.create());

        if (content.getSize() > 0)
        {
            ASSERT_TRUE (file.replaceWithData (content.getData(), content.getSize()));
        }
    }

    PresetBox box (manager);
    choose (box, manager, lead);
    const auto before = getState (f.p);

    for (const auto& [name, content] : damaged)
    {
        SCOPED_TRACE (name);
        const auto file = f.folder().getChildFile (juce::String (name) + ".rcp");
        choose (box, manager, file);

        EXPECT_EQ (getState (f.p), before);
        EXPECT_EQ (box.getText(), "Lead");
        EXPECT_EQ (shownFile (box, manager), lead);
        EXPECT_EQ (reports.reasons (reports.loads, file), juce::String ("It does not hold a preset of this plug-in, or it is damaged."));
    }

    EXPECT_EQ (f.dialogs, 0);
}

// Next and Previous read the list again and step over files removed outside the plug-in,
// also one removed between the click and the load; they never open a dialog.
TEST (PresetBox, NextAndPreviousStepOverFilesThatHaveGone)
{
    PresetFixture f;
    auto& manager = f.p.getPresetManager();
    const auto alpha = f.writePreset ("Alpha.rcp", 0.5f);
    const auto beta = f.writePreset ("Beta.rcp", 1.0f);
    const auto gamma = f.writePreset ("Gamma.rcp", 1.5f);

    PresetBox box (manager); // Alpha, Beta, Default, Gamma
    choose (box, manager, alpha);

    ASSERT_TRUE (beta.deleteFile());
    box.nextPreset();
    dispatchPendingMessages();
    EXPECT_EQ (box.getText(), "Default");
    EXPECT_FLOAT_EQ (getParameter (f.p, ID::driveKnob), 0.0f);

    box.nextPreset();
    ASSERT_TRUE (gamma.deleteFile()); // after the click, before the load
    dispatchPendingMessages();
    EXPECT_EQ (box.getText(), "Alpha");
    EXPECT_FLOAT_EQ (getParameter (f.p, ID::driveKnob), 0.5f);

    ASSERT_TRUE (manager.savePreset (nullptr, gamma));
    box.previousPreset();
    ASSERT_TRUE (gamma.deleteFile());
    dispatchPendingMessages();
    EXPECT_EQ (box.getText(), "Default");
    EXPECT_FLOAT_EQ (getParameter (f.p, ID::driveKnob), 0.0f);

    EXPECT_EQ (f.dialogs, 0);
}

// Choosing an entry whose file has gone asks for a file; a dismissed dialog leaves the
// loaded preset shown, and a file chosen in it is shown once loaded.
TEST (PresetBox, AChosenEntryWhoseFileHasGoneAsksAndShowsOnlyWhatIsLoaded)
{
    PresetFixture f;
    auto& manager = f.p.getPresetManager();
    const auto lead = f.writePreset ("Lead.rcp", 1.0f);
    const auto pad = f.writePreset ("Pad.rcp", 2.0f);

    PresetBox box (manager);
    ASSERT_TRUE (pad.deleteFile());

    choose (box, manager, pad);
    EXPECT_EQ (f.dialogs, 1);
    EXPECT_EQ (box.getText(), "Default");
    EXPECT_FLOAT_EQ (getParameter (f.p, ID::driveKnob), 0.0f);

    manager.askUserForFile = [&] (bool, const juce::File&) { return lead; };
    ASSERT_TRUE (lead.copyFileTo (pad));
    box.refreshPresetList();
    ASSERT_TRUE (pad.deleteFile());
    choose (box, manager, pad);
    EXPECT_EQ (box.getText(), "Lead");
    EXPECT_EQ (shownFile (box, manager), lead);
    EXPECT_FLOAT_EQ (getParameter (f.p, ID::driveKnob), 1.0f);
}

// The presets folder removed while the window is open comes back with the list.
TEST (PresetBox, TheListRecreatesARemovedPresetsFolder)
{
    PresetFixture f;
    PresetBox box (f.p.getPresetManager());
    ASSERT_TRUE (f.home.getDocuments().getChildFile ("Drovenmark").deleteRecursively());

    box.refreshPresetList();
    EXPECT_TRUE (f.folder().isDirectory());
    EXPECT_EQ (box.getNumItems(), 0);
}
