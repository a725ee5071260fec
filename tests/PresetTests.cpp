#include "ProcessorTestHelpers.h"

#include "ParameterIDs.h"

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>

using namespace crundel::test;
namespace ID = ParameterIDs;

namespace
{
    const juce::Identifier currentPreset ("Current_Selected_Preset");
    const juce::Identifier presetModified ("Preset_Has_Been_Modified");

    juce::MemoryBlock fileBytes (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    /** Replaces the preset manager's dialogs: answers with a fixed file and records what was asked. */
    struct FakeDialog
    {
        explicit FakeDialog (ProcessorPresetManager& manager, juce::File answerToGive = {})
            : answer (std::move (answerToGive))
        {
            manager.askUserForFile = [this] (bool forSaving, const juce::File& initial)
            {
                ++timesAsked;
                askedForSaving = forSaving;
                initialFile = initial;
                return answer;
            };
        }

        juce::File answer, initialFile;
        int timesAsked = 0;
        bool askedForSaving = false;
    };

    /** Makes writes beyond a few bytes fail, as on a full disk, while it lives. */
    struct ScopedFullDisk
    {
        ScopedFullDisk()
        {
            getrlimit (RLIMIT_FSIZE, &previous);
            previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            rlimit limit { 16, previous.rlim_max };
            setrlimit (RLIMIT_FSIZE, &limit);
        }

        ~ScopedFullDisk()
        {
            setrlimit (RLIMIT_FSIZE, &previous);
            std::signal (SIGXFSZ, previousHandler);
        }

        rlimit previous {};
        void (*previousHandler) (int) = nullptr;
    };
} // namespace

TEST (Presets, ConstructionCreatesTheFolderAndTheDefaultPreset)
{
    ScopedTemporaryHome home;
    const auto defaultPreset = home.getPresets().getChildFile ("Default.rcp");

    {
        TessaformAudioProcessor neverPrepared;
        EXPECT_EQ (neverPrepared.getValueTreeState().state.getProperty (currentPreset), juce::var ("Default"));
        EXPECT_EQ (neverPrepared.getValueTreeState().state.getProperty (presetModified), juce::var (false));
    }

    ASSERT_TRUE (defaultPreset.existsAsFile());

    // Loading it gives every parameter its default.
    TessaformAudioProcessor p;
    setParameter (p, ID::driveKnob, 2.0f);
    setParameter (p, ID::typeFbutton, 1.0f);
    p.getPresetManager().loadPreset (defaultPreset);
    EXPECT_EQ (getParameter (p, ID::driveKnob), 0.0f);
    EXPECT_EQ (getParameter (p, ID::typeFbutton), 0.0f);
    EXPECT_EQ (getParameter (p, ID::typeAbutton), 1.0f);

    // A deleted default preset, or a deleted folder, comes back with the next processor.
    defaultPreset.deleteFile();
    { TessaformAudioProcessor again; }
    EXPECT_TRUE (defaultPreset.existsAsFile());

    home.getDocuments().getChildFile ("Drovenmark").deleteRecursively();
    { TessaformAudioProcessor again; }
    EXPECT_TRUE (defaultPreset.existsAsFile());

    // An existing default preset is never overwritten.
    const juce::MemoryBlock custom ("custom", 6);
    defaultPreset.replaceWithData (custom.getData(), custom.getSize());
    { TessaformAudioProcessor again; }
    EXPECT_EQ (fileBytes (defaultPreset), custom);
}

TEST (Presets, SaveWritesTheChunkWithItsOwnNameAndReplacesOldContent)
{
    ScopedTemporaryHome home;
    TessaformAudioProcessor p;
    auto& manager = p.getPresetManager();
    const auto file = home.getPresets().getChildFile ("Crunchy.rcp");

    const juce::String longOldContent = juce::String::repeatedString ("old bytes ", 1000);
    file.replaceWithText (longOldContent);

    setParameter (p, ID::bitrateKnob, 9.0f);
    p.getValueTreeState().state.setProperty (presetModified, true, nullptr);
    manager.savePreset (nullptr, file);

    EXPECT_EQ (p.getValueTreeState().state.getProperty (currentPreset), juce::var ("Crunchy"));
    EXPECT_EQ (p.getValueTreeState().state.getProperty (presetModified), juce::var (false));
    EXPECT_EQ (fileBytes (file), getState (p));

    const auto inFile = juce::ValueTree::readFromData (fileBytes (file).getData(), fileBytes (file).getSize());
    EXPECT_EQ (inFile.getProperty (currentPreset), juce::var ("Crunchy"));
    EXPECT_EQ (inFile.getProperty (presetModified), juce::var (false));

    // Only the new file is left in the folder: no temporary files behind.
    EXPECT_EQ (home.getPresets().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 2);
}

TEST (Presets, SaveExcludesTheGivenListener)
{
    ScopedTemporaryHome home;
    TessaformAudioProcessor p;

    struct Counter : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++changes; }
        int changes = 0;
    } excluded, other;

    p.getValueTreeState().state.addListener (&excluded);
    p.getValueTreeState().state.addListener (&other);
    p.getPresetManager().savePreset (&excluded, home.getPresets().getChildFile ("Quiet.rcp"));
    p.getValueTreeState().state.removeListener (&excluded);
    p.getValueTreeState().state.removeListener (&other);

    EXPECT_EQ (excluded.changes, 0);
    EXPECT_GT (other.changes, 0);
}

TEST (Presets, SaveDialogProposesTheNextFreeName)
{
    ScopedTemporaryHome home;
    TessaformAudioProcessor p;
    auto& manager = p.getPresetManager();
    FakeDialog dialog (manager);

    manager.savePreset (nullptr, {});
    EXPECT_TRUE (dialog.askedForSaving);
    EXPECT_EQ (dialog.initialFile, home.getPresets().getChildFile ("New Preset.rcp"));

    home.getPresets().getChildFile ("New Preset.rcp").create();
    home.getPresets().getChildFile ("New Preset(2).rcp").create();
    manager.savePreset (nullptr, {});
    EXPECT_EQ (dialog.initialFile, home.getPresets().getChildFile ("New Preset(3).rcp"));

    // The chosen file is written.
    dialog.answer = home.getPresets().getChildFile ("Chosen.rcp");
    manager.savePreset (nullptr, {});
    EXPECT_TRUE (dialog.answer.existsAsFile());
    EXPECT_EQ (p.getValueTreeState().state.getProperty (currentPreset), juce::var ("Chosen"));
}

TEST (Presets, DismissedSaveDialogChangesNothing)
{
    ScopedTemporaryHome home;
    TessaformAudioProcessor p;
    auto& manager = p.getPresetManager();
    FakeDialog dialog (manager);

    p.getValueTreeState().state.setProperty (presetModified, true, nullptr);
    const auto filesBefore = home.getPresets().findChildFiles (juce::File::findFiles, true);

    manager.savePreset (nullptr, {});

    EXPECT_EQ (dialog.timesAsked, 1);
    EXPECT_EQ (p.getValueTreeState().state.getProperty (currentPreset), juce::var ("Default"));
    EXPECT_EQ (p.getValueTreeState().state.getProperty (presetModified), juce::var (true));
    EXPECT_EQ (home.getPresets().findChildFiles (juce::File::findFiles, true), filesBefore);
}

TEST (Presets, FailedWriteKeepsTheOldPresetAndTheOldName)
{
    ScopedTemporaryHome home;
    TessaformAudioProcessor p;
    auto& manager = p.getPresetManager();
    const auto file = home.getPresets().getChildFile ("Keep.rcp");

    setParameter (p, ID::driveKnob, 1.0f);
    manager.savePreset (nullptr, file);
    const auto saved = fileBytes (file);

    setParameter (p, ID::driveKnob, 2.0f);
    p.getValueTreeState().state.setProperty (currentPreset, "Something else", nullptr);
    p.getValueTreeState().state.setProperty (presetModified, true, nullptr);

    {
        ScopedFullDisk fullDisk;
        manager.savePreset (nullptr, file);
    }

    EXPECT_EQ (fileBytes (file), saved);
    EXPECT_EQ (p.getValueTreeState().state.getProperty (currentPreset), juce::var ("Something else"));
    EXPECT_EQ (p.getValueTreeState().state.getProperty (presetModified), juce::var (true));

    // A preset in a folder that cannot exist is not written either.
    manager.savePreset (nullptr, file.getChildFile ("inside-a-file.rcp"));
    EXPECT_EQ (p.getValueTreeState().state.getProperty (currentPreset), juce::var ("Something else"));
}

TEST (Presets, LoadingBadOrMissingFilesChangesNothing)
{
    ScopedTemporaryHome home;
    TessaformAudioProcessor p;
    auto& manager = p.getPresetManager();
    FakeDialog dialog (manager);
    setParameter (p, ID::driveKnob, 0.3f);
    const auto before = getState (p);

    auto makeFile = [&home] (const char* name, const juce::MemoryBlock& content)
    {
        auto file = home.getPresets().getChildFile (name);
        file.create();

        if (content.getSize() > 0)
            file.replaceWithData (content.getData(), content.getSize());
        return file;
    };

    juce::MemoryBlock noise (3000);
    juce::Random (5).fillBitsRandomly (noise.getData(), noise.getSize());

    juce::ValueTree foreign ("Reverb");
    juce::MemoryOutputStream foreignStream;
    foreign.writeToStream (foreignStream);

    const juce::File files[] = {
        makeFile ("Empty.rcp", {}),
        makeFile ("Noise.rcp", noise),
        makeFile ("Foreign.rcp", foreignStream.getMemoryBlock()),
        makeFile ("Truncated.rcp", juce::MemoryBlock (before.getData(), before.getSize() / 2)),
        home.getPresets(), // a folder
    };

    for (const auto& file : files)
    {
        manager.loadPreset (file);
        EXPECT_EQ (getState (p), before) << file.getFileName();
    }

    // A preset too large to be one of ours is not read.
    auto huge = home.getPresets().getChildFile ("Huge.rcp");
    {
        juce::FileOutputStream out (huge);
        out.write (before.getData(), before.getSize());
        juce::MemoryBlock zeros (2 << 20, true);
        out.write (zeros.getData(), zeros.getSize());
    }
    manager.loadPreset (huge);
    EXPECT_EQ (getState (p), before);

    // A file that vanished asks the user; a dismissed dialog changes nothing.
    EXPECT_EQ (dialog.timesAsked, 0);
    manager.loadPreset (home.getPresets().getChildFile ("Gone.rcp"));
    EXPECT_EQ (dialog.timesAsked, 1);
    EXPECT_FALSE (dialog.askedForSaving);
    EXPECT_EQ (dialog.initialFile, home.getPresets());
    EXPECT_EQ (getState (p), before);
}

TEST (Presets, UnusableDocumentsFolderLeavesTheProcessorWorking)
{
    ScopedTemporaryHome home;
    home.getDocuments().replaceWithText ("a file where the documents folder should be");

    TessaformAudioProcessor p;
    EXPECT_FALSE (home.getPresets().exists());
    EXPECT_EQ (p.getValueTreeState().state.getProperty (currentPreset), juce::var ("Default"));

    prepare (p, 44100.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::Random random (1);
    fillNoise (buffer, random);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    setParameter (p, ID::driveKnob, 1.0f);
    const auto state = getState (p);
    TessaformAudioProcessor other;
    other.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FLOAT_EQ (getParameter (other, ID::driveKnob), 1.0f);
}

TEST (Presets, ReadOnlyDocumentsFolderIsMadeWritableForThePresets)
{
    ScopedTemporaryHome home;
    home.getDocuments().createDirectory();
    home.getDocuments().setReadOnly (true);

    TessaformAudioProcessor p;

    EXPECT_TRUE (home.getDocuments().hasWriteAccess());
    EXPECT_TRUE (home.getPresets().getChildFile ("Default.rcp").existsAsFile());
}

// Every processor a host constructs (a plug-in scan included) makes sure the presets can
// be written, and must leave the user's folder otherwise as it was.
TEST (Presets, DocumentsFolderGainsAtMostItsOwnersWritePermission)
{
    checkDocumentsFolderAfter ([]
    {
        TessaformAudioProcessor p;
        TessaformAudioProcessor again;
    });
}

TEST (Presets, LongNamesSaveAndAFailedSaveSaysSoOnce)
{
    ScopedTemporaryHome home;
    TessaformAudioProcessor p;
    auto& manager = p.getPresetManager();
    FakeDialog dialog (manager);

    juce::Array<juce::File> reported;
    manager.reportSaveFailure = [&reported] (const juce::File& file) { reported.add (file); };

    // With the extension, these names fill a file name's 255 bytes.
    for (int length : { 240, 251 })
    {
        const auto name = juce::String::repeatedString ("n", length);
        dialog.answer = home.getPresets().getChildFile (name + ".rcp");
        manager.savePreset (nullptr, {});

        EXPECT_TRUE (dialog.answer.existsAsFile()) << length;
        EXPECT_EQ (p.getValueTreeState().state.getProperty (currentPreset), juce::var (name)) << length;
    }

    EXPECT_TRUE (reported.isEmpty());

    // One more cannot be written: the user is told once, and nothing else changes.
    p.getValueTreeState().state.setProperty (presetModified, true, nullptr);
    const auto stateBefore = getState (p);
    const auto filesBefore = home.getPresets().findChildFiles (juce::File::findFilesAndDirectories, true);

    dialog.answer = home.getPresets().getChildFile (juce::String::repeatedString ("n", 252) + ".rcp");
    manager.savePreset (nullptr, {});

    EXPECT_EQ (reported, juce::Array<juce::File> { dialog.answer });
    EXPECT_EQ (getState (p), stateBefore);
    EXPECT_EQ (home.getPresets().findChildFiles (juce::File::findFilesAndDirectories, true), filesBefore);
}

// A crash in the middle of a save (here: the file size limit's signal, which ends the
// process while the bytes are being written) leaves nothing the list would show.
TEST (Presets, SaveCutShortLeavesNoPresetBehind)
{
    ScopedTemporaryHome home;
    TessaformAudioProcessor p;
    const auto defaultPreset = home.getPresets().getChildFile ("Default.rcp");
    const auto file = home.getPresets().getChildFile ("Interrupted.rcp");

    auto saveBeyondTheSizeLimit = [&]
    {
        rlimit noCoreFile { 0, 0 };
        setrlimit (RLIMIT_CORE, &noCoreFile);
        rlimit sizeLimit {};
        getrlimit (RLIMIT_FSIZE, &sizeLimit);
        sizeLimit.rlim_cur = 0; // the first byte written raises the signal
        setrlimit (RLIMIT_FSIZE, &sizeLimit);
        std::signal (SIGXFSZ, SIG_DFL);
        sigset_t signals;
        sigemptyset (&signals);
        sigaddset (&signals, SIGXFSZ);
        pthread_sigmask (SIG_UNBLOCK, &signals, nullptr);

        p.getPresetManager().savePreset (nullptr, file);
        std::_Exit (0);
    };

    EXPECT_EXIT (saveBeyondTheSizeLimit(), ::testing::KilledBySignal (SIGXFSZ), "");

    EXPECT_FALSE (file.exists());
    EXPECT_EQ (home.getPresets().findChildFiles (juce::File::findFiles, true, "*.rcp"), juce::Array<juce::File> { defaultPreset });

    // The bytes cut short are left in a plain file that the list does not show: not a
    // folder (a sub-menu) and without the preset extension in any case.
    const auto leftOver = home.getPresets().findChildFiles (juce::File::findFilesAndDirectories, true);
    ASSERT_EQ (leftOver.size(), 2);
    const auto& cutShort = leftOver[0] == defaultPreset ? leftOver[1] : leftOver[0];
    EXPECT_TRUE (cutShort.existsAsFile()) << cutShort.getFullPathName();
    EXPECT_FALSE (cutShort.hasFileExtension (".rcp")) << cutShort.getFullPathName();
    EXPECT_LT (cutShort.getSize(), (juce::int64) getState (p).getSize());
}

TEST (Presets, PresetsFolderThatIsAFileIsLeftAlone)
{
    ScopedTemporaryHome home;
    home.getPresets().getParentDirectory().createDirectory();
    home.getPresets().replaceWithText ("somebody's file");

    TessaformAudioProcessor p;
    auto& manager = p.getPresetManager();
    FakeDialog dialog (manager);
    juce::Array<juce::File> reported;
    manager.reportSaveFailure = [&reported] (const juce::File& file) { reported.add (file); };

    EXPECT_EQ (home.getPresets().loadFileAsString(), "somebody's file");

    // A save to a given file fails quietly; one the user chose is reported to the user,
    // once. Neither renames the current preset.
    EXPECT_FALSE (manager.savePreset (nullptr, home.getPresets().getChildFile ("New.rcp")));
    EXPECT_TRUE (reported.isEmpty());

    dialog.answer = home.getPresets().getChildFile ("Chosen.rcp");
    EXPECT_FALSE (manager.savePreset (nullptr, {}));
    ASSERT_EQ (reported.size(), 1);
    EXPECT_EQ (reported[0].getFullPathName(), dialog.answer.getFullPathName());

    EXPECT_EQ (p.getValueTreeState().state.getProperty (currentPreset), juce::var ("Default"));
    EXPECT_EQ (home.getPresets().loadFileAsString(), "somebody's file");

    // The processor keeps working: it sounds exactly as one whose presets folder is fine.
    ScopedTemporaryHome otherHome;
    TessaformAudioProcessor withFolder;
    ASSERT_TRUE (otherHome.getPresets().getChildFile ("Default.rcp").existsAsFile());

    juce::Random random (8);
    juce::AudioBuffer<float> input (2, 128);
    fillNoise (input, random);
    juce::MidiBuffer midi;

    juce::AudioBuffer<float> output (input), reference (input);
    prepare (p, 48000.0, 128);
    prepare (withFolder, 48000.0, 128);
    p.processBlock (output, midi);
    withFolder.processBlock (reference, midi);

    EXPECT_TRUE (buffersEqual (output, reference));
    EXPECT_FALSE (buffersEqual (output, input));
}
