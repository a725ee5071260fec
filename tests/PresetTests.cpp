#include "ProcessorTestHelpers.h"

#include "ParameterIDs.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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

    /** A processor in a temporary home whose preset manager's dialogs and reports are
        replaced, as most tests of the manager want it. */
    struct ManagerFixture
    {
        juce::File folder() const { return home.getPresets(); }

        ScopedTemporaryHome home;
        TessaformAudioProcessor p;
        ProcessorPresetManager& manager = p.getPresetManager();
        FakeDialog dialog { manager };
        PresetReports reports { manager };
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
    PresetReports reports (manager);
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

    // Another program's tree under our root type, with no parameter of ours.
    juce::ValueTree sameType ("Compressor", { { "Current_Selected_Preset", "Theirs" } });
    sameType.appendChild (juce::ValueTree ("PARAM", { { "id", "threshold" }, { "value", -12.0 } }), nullptr);
    juce::MemoryOutputStream sameTypeStream;
    sameType.writeToStream (sameTypeStream);

    const juce::String damaged = "It does not hold a preset of this plug-in, or it is damaged.";

    const std::pair<juce::File, juce::String> files[] = {
        { makeFile ("Empty.rcp", {}), damaged },
        { makeFile ("Noise.rcp", noise), damaged },
        { makeFile ("Foreign.rcp", foreignStream.getMemoryBlock()), damaged },
        { makeFile ("Same Type.rcp", sameTypeStream.getMemoryBlock()), damaged },
        { makeFile ("Truncated.rcp", juce::MemoryBlock (before.getData(), before.getSize() / 2)), damaged },
        { home.getPresets(), "It is not a regular file." }, // a folder
    };

    // Each is told to the user once, with the reason.
    for (const auto& [file, reason] : files)
    {
        EXPECT_FALSE (manager.loadPreset (file)) << file.getFileName();
        EXPECT_EQ (getState (p), before) << file.getFileName();
        EXPECT_EQ (reports.reasons (reports.loads, file), reason) << file.getFileName();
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
    EXPECT_EQ (reports.reasons (reports.loads, huge), juce::String ("It is larger than 1 MB, too large to be a preset."));

    // A file that vanished asks the user; a dismissed dialog changes nothing and says nothing.
    EXPECT_EQ (dialog.timesAsked, 0);
    const auto numReports = reports.loads.size();
    manager.loadPreset (home.getPresets().getChildFile ("Gone.rcp"));
    EXPECT_EQ (dialog.timesAsked, 1);
    EXPECT_FALSE (dialog.askedForSaving);
    EXPECT_EQ (dialog.initialFile, home.getPresets());
    EXPECT_EQ (getState (p), before);
    EXPECT_EQ (reports.loads.size(), numReports);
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

// A documents folder set to the root of the file system: nothing is created there, and
// the processor works without presets.
TEST (Presets, NothingIsCreatedInTheFileSystemRoot)
{
    const juce::File vendorFolder ("/Drovenmark");

    if (vendorFolder.exists())
        GTEST_SKIP() << "/Drovenmark exists already";

    ScopedTemporaryHome home;
    const auto settings = home.getHome().getChildFile (".config/user-dirs.dirs");
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());
    ASSERT_TRUE (settings.replaceWithText ("XDG_DOCUMENTS_DIR=\"/\"\n"));

    {
        TessaformAudioProcessor p;
        EXPECT_EQ (p.getPresetManager().presetFolder, juce::File ("/Drovenmark/Presets/Crundel3"));
        setParameter (p, ID::driveKnob, 1.0f);
        EXPECT_FLOAT_EQ (getParameter (p, ID::driveKnob), 1.0f);
    }

    const auto created = vendorFolder.exists();
    vendorFolder.deleteRecursively();
    EXPECT_FALSE (created);
}

TEST (Presets, LongNamesSaveAndAFailedSaveSaysSoOnce)
{
    ScopedTemporaryHome home;
    TessaformAudioProcessor p;
    auto& manager = p.getPresetManager();
    FakeDialog dialog (manager);

    juce::Array<juce::File> reported;
    juce::String reasons;
    manager.reportSaveFailure = [&] (const juce::File& file, const juce::String& reason)
    {
        reported.add (file);
        reasons += reason;
    };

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
    EXPECT_EQ (reasons, juce::String ("File name too long"));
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
    juce::String reason;
    manager.reportSaveFailure = [&] (const juce::File& file, const juce::String& why)
    {
        reported.add (file);
        reason = why;
    };

    EXPECT_EQ (home.getPresets().loadFileAsString(), "somebody's file");

    // A save to a given file fails quietly; one the user chose is reported to the user,
    // once. Neither renames the current preset.
    EXPECT_FALSE (manager.savePreset (nullptr, home.getPresets().getChildFile ("New.rcp")));
    EXPECT_TRUE (reported.isEmpty());

    dialog.answer = home.getPresets().getChildFile ("Chosen.rcp");
    EXPECT_FALSE (manager.savePreset (nullptr, {}));
    ASSERT_EQ (reported.size(), 1);
    EXPECT_EQ (reported[0].getFullPathName(), dialog.answer.getFullPathName());
    EXPECT_EQ (reason, "Not a directory");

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

namespace
{
    /** The parameter values of the two files in tests/fixtures, written by an earlier
        version of the plug-in: a host chunk and a preset file. */
    const std::pair<const char*, float> fixtureValues[] = {
        { ID::sampleRatioKnob, 0.43217f }, { ID::bitrateKnob, 11.0f }, { ID::shiftKnob, -3.25f },
        { ID::widthKnob, -0.42f }, { ID::lpfKnob, 6543.2f }, { ID::lpfresKnob, 0.61f }, { ID::hpfKnob, 187.5f },
        { ID::hpfresKnob, 0.33f }, { ID::mixGainKnob, 72.5f }, { ID::inputGainKnob, -6.5f }, { ID::outputGainKnob, 3.25f },
        { ID::lpfPower, 1.0f }, { ID::hpfPower, 1.0f }, { ID::powerPower, 1.0f }, { ID::MpowerPower, 0.0f },
        { ID::diskPower, 1.0f }, { ID::typeAbutton, 0.0f }, { ID::typeBbutton, 0.0f }, { ID::typeCbutton, 0.0f },
        { ID::typeDbutton, 1.0f }, { ID::typeEbutton, 0.0f }, { ID::typeFbutton, 0.0f },
    };

    juce::File fixture (const char* name)
    {
        return juce::File (CRUNDEL_TEST_FIXTURES).getChildFile (name);
    }
} // namespace

// Projects and presets saved by earlier versions load with the same values and names, and
// are written back byte for byte.
TEST (Presets, ChunksAndPresetsOfEarlierVersionsLoadAsTheyWere)
{
    ScopedTemporaryHome home;

    struct Case
    {
        const char* file;
        bool isPreset, modified;
        float drive;
    };

    for (const auto& c : { Case { "host-state.bin", false, true, 0.52f }, Case { "Tape Keys.rcp", true, false, 1.37f } })
    {
        SCOPED_TRACE (c.file);
        TessaformAudioProcessor p;
        const auto file = fixture (c.file);
        const auto bytes = fileBytes (file);
        ASSERT_GT (bytes.getSize(), 0u);

        if (c.isPreset)
            EXPECT_TRUE (p.getPresetManager().loadPreset (file));
        else
            p.setStateInformation (bytes.getData(), (int) bytes.getSize());

        for (const auto& [id, value] : fixtureValues)
            EXPECT_NEAR (getParameter (p, id), value, 1.0e-4f * juce::jmax (1.0f, std::abs (value))) << id;

        EXPECT_NEAR (getParameter (p, ID::driveKnob), c.drive, 1.0e-5f);
        EXPECT_EQ (p.getValueTreeState().state.getProperty (currentPreset), juce::var ("Tape Keys"));
        EXPECT_EQ (p.getValueTreeState().state.getProperty (presetModified), juce::var (c.modified));
        EXPECT_EQ (getState (p), bytes);
    }
}

// The host may close the window, or the whole instance, while a dialog runs its modal
// loop. A save the user then confirms still writes the state the instance had last; a
// load has nothing left to load into.
TEST (Presets, DialogsOutliveTheirInstance)
{
    ScopedTemporaryHome home;
    const auto folder = home.getPresets();
    const auto file = folder.getChildFile ("Closed Meanwhile.rcp");

    enum class Closed { duringFileDialog, duringReplaceQuestion };

    for (const auto closed : { Closed::duringFileDialog, Closed::duringReplaceQuestion })
    {
        SCOPED_TRACE (closed == Closed::duringFileDialog ? "file dialog" : "replace question");
        file.replaceWithText ("an older preset");

        auto p = std::make_unique<TessaformAudioProcessor>();
        setParameter (*p, ID::driveKnob, 1.25f);
        auto& manager = p->getPresetManager();
        int questions = 0;

        // The name is typed without the extension, so that the replace question is asked.
        manager.askUserForFile = [&] (bool, const juce::File&)
        {
            setParameter (*p, ID::widthKnob, -0.5f);

            if (closed == Closed::duringFileDialog)
                p.reset();

            return folder.getChildFile ("Closed Meanwhile");
        };

        manager.askUserToReplace = [&] (const juce::File&)
        {
            ++questions;
            p.reset();
            return true;
        };

        EXPECT_TRUE (manager.savePreset (nullptr, {}));
        EXPECT_EQ (p, nullptr);
        EXPECT_EQ (questions, closed == Closed::duringFileDialog ? 0 : 1);

        const auto saved = juce::ValueTree::readFromData (fileBytes (file).getData(), fileBytes (file).getSize());
        EXPECT_EQ (saved.getProperty (currentPreset), juce::var ("Closed Meanwhile"));
        EXPECT_EQ (saved.getProperty (presetModified), juce::var (false));
        EXPECT_FLOAT_EQ ((float) saved.getChildWithProperty ("id", ID::driveKnob).getProperty ("value"), 1.25f);
        EXPECT_FLOAT_EQ ((float) saved.getChildWithProperty ("id", ID::widthKnob).getProperty ("value"), -0.5f);
    }

    auto p = std::make_unique<TessaformAudioProcessor>();
    auto& manager = p->getPresetManager();

    manager.askUserForFile = [&] (bool, const juce::File&)
    {
        p.reset();
        return file;
    };

    EXPECT_FALSE (manager.loadPreset (folder.getChildFile ("Gone.rcp")));
    EXPECT_EQ (p, nullptr);
}

namespace
{
    /** Runs the load on a thread of its own and waits a generous while for it. A load that
        blocks on a named pipe is released by opening the pipe's other end, so that the
        test reports the fault instead of hanging. */
    ::testing::AssertionResult loadsWithoutBlocking (ProcessorPresetManager& manager, const juce::File& file, const juce::File& pipe)
    {
        std::atomic<bool> finished { false };
        std::thread loading ([&] { manager.loadPreset (file); finished = true; });

        for (int waited = 0; waited < 10000 && ! finished; waited += 10)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        const auto blocked = ! finished.load();

        if (blocked)
        {
            // Opening and closing the writing end lets the reader's open return and its
            // read end.
            const auto writer = open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);

            if (writer >= 0)
                close (writer);
        }

        loading.join();

        if (blocked)
            return ::testing::AssertionFailure() << "loading " << file.getFileName() << " blocked";

        return ::testing::AssertionSuccess();
    }
} // namespace

// Preset entries copied or linked in a file manager may lead anywhere.
TEST (Presets, OnlyRegularFilesAreReadAndReadingNeverBlocks)
{
    ManagerFixture f;
    auto& [home, p, manager, dialog, reports] = f;
    const auto folder = f.folder();

    const auto pipe = folder.getChildFile ("Pipe.rcp");
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_TRUE (makeLink (folder.getChildFile ("Pipe Link.rcp"), pipe));
    ASSERT_TRUE (makeLink (folder.getChildFile ("Zero.rcp"), juce::File ("/dev/zero")));

    setParameter (p, ID::driveKnob, 0.4f);
    const auto before = getState (p);

    for (const auto* name : { "Pipe.rcp", "Pipe Link.rcp", "Zero.rcp" })
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (loadsWithoutBlocking (manager, file, pipe));
        EXPECT_EQ (getState (p), before) << name;
        EXPECT_EQ (reports.reasons (reports.loads, file), juce::String ("It is not a regular file.")) << name;
    }

    // A link to a real preset is one.
    setParameter (p, ID::driveKnob, 1.5f);
    manager.savePreset (nullptr, folder.getChildFile ("Real.rcp"));
    setParameter (p, ID::driveKnob, 0.4f);
    ASSERT_TRUE (makeLink (folder.getChildFile ("Real Link.rcp"), folder.getChildFile ("Real.rcp")));
    EXPECT_TRUE (manager.loadPreset (folder.getChildFile ("Real Link.rcp")));
    EXPECT_FLOAT_EQ (getParameter (p, ID::driveKnob), 1.5f);
    EXPECT_EQ (dialog.timesAsked, 0);
}

// Instances built (a project loading, a plug-in scan) while the user saves a Default of
// their own, where there was none: the factory Default must never take its place. Each
// round lets the save land at another moment of the instances' construction; repeated
// until the race shows, for a bounded number of rounds.
TEST (Presets, TheFactoryDefaultNeverReplacesTheUsersDefault)
{
    ScopedTemporaryHome home;
    const auto defaultPreset = home.getPresets().getChildFile ("Default.rcp");

    TessaformAudioProcessor user;
    setParameter (user, ID::driveKnob, 1.7f);
    ASSERT_TRUE (user.getPresetManager().savePreset (nullptr, defaultPreset));
    const auto usersDefault = fileBytes (defaultPreset);

    const auto started = std::chrono::steady_clock::now();
    { TessaformAudioProcessor timed; }
    const auto constructionTime = std::chrono::steady_clock::now() - started;

    juce::Random random (77);
    int roundsReplaced = 0, rounds = 0;

    for (; rounds < 300 && roundsReplaced == 0; ++rounds)
    {
        ASSERT_TRUE (defaultPreset.deleteFile());

        std::atomic<bool> go { false };
        auto build = [&go]
        {
            while (! go)
                std::this_thread::yield();

            TessaformAudioProcessor another;
        };

        std::thread first (build), second (build);
        go = true;

        std::this_thread::sleep_for (constructionTime * random.nextDouble() * 1.2);
        user.getPresetManager().savePreset (nullptr, defaultPreset);

        first.join();
        second.join();

        if (fileBytes (defaultPreset) != usersDefault)
            ++roundsReplaced;
    }

    EXPECT_EQ (roundsReplaced, 0) << "after " << rounds << " rounds";
}

// Instances saving at the same moment (their default presets while a host builds them on
// several threads) each write their own bytes, through temporary files of their own.
TEST (Presets, SavesOnSeveralThreadsAtOnceWriteTheirOwnFiles)
{
    ScopedTemporaryHome home;
    constexpr int numThreads = 6, savesPerThread = 40;

    std::vector<std::unique_ptr<TessaformAudioProcessor>> processors;

    for (int i = 0; i < numThreads; ++i)
    {
        processors.push_back (std::make_unique<TessaformAudioProcessor>());
        setParameter (*processors.back(), ID::driveKnob, 0.1f * (float) (i + 1));
    }

    std::atomic<int> failures { 0 };
    std::atomic<bool> go { false };
    std::vector<std::thread> threads;

    for (int i = 0; i < numThreads; ++i)
    {
        threads.emplace_back ([&, i]
        {
            while (! go)
                std::this_thread::yield();

            const auto file = home.getPresets().getChildFile ("Thread " + juce::String (i) + ".rcp");

            for (int n = 0; n < savesPerThread; ++n)
                if (! processors[(size_t) i]->getPresetManager().savePreset (nullptr, file))
                    ++failures;
        });
    }

    go = true;

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (failures, 0);

    for (int i = 0; i < numThreads; ++i)
    {
        const auto file = home.getPresets().getChildFile ("Thread " + juce::String (i) + ".rcp");
        const auto saved = juce::ValueTree::readFromData (fileBytes (file).getData(), fileBytes (file).getSize());
        EXPECT_FLOAT_EQ ((float) saved.getChildWithProperty ("id", ID::driveKnob).getProperty ("value"), 0.1f * (float) (i + 1)) << i;
    }

    // No temporary file is left behind.
    EXPECT_EQ (home.getPresets().getNumberOfChildFiles (juce::File::findFiles), numThreads + 1);
}

namespace
{
    mode_t modeOf (const juce::File& file)
    {
        struct stat info {};
        lstat (file.getFullPathName().toRawUTF8(), &info);
        return info.st_mode;
    }
} // namespace

// Saving over a preset that is a link writes to the link's target, and a file keeps its
// permissions; a file nobody may write is not replaced, and the user is told why.
TEST (Presets, OverwritingFollowsLinksAndKeepsPermissions)
{
    ManagerFixture f;
    auto& [home, p, manager, dialog, reports] = f;
    const auto folder = f.folder();

    auto driveIn = [] (const juce::File& file)
    {
        const auto bytes = fileBytes (file);
        return (float) juce::ValueTree::readFromData (bytes.getData(), bytes.getSize()).getChildWithProperty ("id", ID::driveKnob).getProperty ("value");
    };

    const auto library = folder.getChildFile ("Library/Lead.rcp");
    ASSERT_TRUE (library.getParentDirectory().createDirectory());
    ASSERT_TRUE (manager.savePreset (nullptr, library));
    const auto linked = folder.getChildFile ("Linked.rcp");
    ASSERT_TRUE (makeLink (linked, library));

    setParameter (p, ID::driveKnob, 1.1f);
    dialog.answer = linked; // the user agreed to overwrite it in the dialog
    EXPECT_TRUE (manager.savePreset (nullptr, {}));
    EXPECT_TRUE (S_ISLNK (modeOf (linked)));
    EXPECT_FLOAT_EQ (driveIn (library), 1.1f);
    EXPECT_TRUE (reports.saves.empty());

    struct Case
    {
        mode_t mode;
        bool replaced;
    };

    for (const auto& c : { Case { 0640, true }, Case { 0604, true }, Case { 0444, false }, Case { 0400, false } })
    {
        SCOPED_TRACE (octal (c.mode).toStdString());
        const auto file = folder.getChildFile ("Mode " + octal (c.mode) + ".rcp");
        setParameter (p, ID::driveKnob, 0.3f);
        ASSERT_TRUE (manager.savePreset (nullptr, file));
        ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), c.mode), 0);
        const auto nameBefore = p.getValueTreeState().state.getProperty (currentPreset);
        p.getValueTreeState().state.setProperty (currentPreset, "Other", nullptr);

        setParameter (p, ID::driveKnob, 1.9f);
        dialog.answer = file;
        EXPECT_EQ (manager.savePreset (nullptr, {}), c.replaced);
        EXPECT_EQ (modeOf (file) & 07777, c.mode);
        EXPECT_FLOAT_EQ (driveIn (file), c.replaced ? 1.9f : 0.3f);
        EXPECT_EQ (p.getValueTreeState().state.getProperty (currentPreset), c.replaced ? juce::var (file.getFileNameWithoutExtension()) : juce::var ("Other"));
        EXPECT_EQ (reports.reasons (reports.saves, file), juce::String (c.replaced ? "" : "Permission denied"));
    }
}

// The presets folder removed while the window is open comes back with the next save.
TEST (Presets, SaveRecreatesARemovedPresetsFolder)
{
    ScopedTemporaryHome home;
    TessaformAudioProcessor p;
    auto& manager = p.getPresetManager();
    FakeDialog dialog (manager, home.getPresets().getChildFile ("After.rcp"));
    PresetReports reports (manager);

    ASSERT_TRUE (home.getDocuments().getChildFile ("Drovenmark").deleteRecursively());

    EXPECT_TRUE (manager.savePreset (nullptr, {}));
    EXPECT_EQ (dialog.initialFile, home.getPresets().getChildFile ("New Preset.rcp"));
    EXPECT_TRUE (dialog.answer.existsAsFile());
    EXPECT_EQ (reports.reasons (reports.saves), juce::String());
}

// What a failed save tells the user: the system's reason, once.
TEST (Presets, AFailedSaveSaysWhy)
{
    ManagerFixture f;
    auto& [home, p, manager, dialog, reports] = f;
    const auto folder = f.folder();

    const auto readOnly = folder.getChildFile ("Read Only.rcp");
    ASSERT_TRUE (manager.savePreset (nullptr, readOnly));
    ASSERT_EQ (chmod (readOnly.getFullPathName().toRawUTF8(), 0444), 0);
    ASSERT_TRUE (folder.getChildFile ("A File").replaceWithText ("not a folder"));

    struct Case
    {
        const char* what;
        juce::File chosen;
        const char* reason;
        bool fullDisk;
    };

    const Case cases[] = {
        { "full disk", folder.getChildFile ("Full.rcp"), "File too large", true },
        { "read-only preset", readOnly, "Permission denied", false },
        { "folder that is a file", folder.getChildFile ("A File/Inside.rcp"), "Not a directory", false },
        { "name too long with the extension", folder.getChildFile (juce::String::repeatedString ("n", 252)), "File name too long", false },
    };

    int questions = 0;
    manager.askUserToReplace = [&questions] (const juce::File&) { ++questions; return true; };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        dialog.answer = c.chosen;
        const auto numReports = reports.saves.size();

        {
            std::optional<ScopedFullDisk> fullDisk;

            if (c.fullDisk)
                fullDisk.emplace();

            EXPECT_FALSE (manager.savePreset (nullptr, {}));
        }

        ASSERT_EQ (reports.saves.size(), numReports + 1);
        EXPECT_EQ (reports.saves.back().reason, c.reason);
    }

    EXPECT_EQ (questions, 0);
}
