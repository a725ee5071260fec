#include "HostWindowHelpers.h"
#include "../HomeFolderSupport.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace crundel::host;
using namespace crundel::test;

namespace
{
    /** Where the plug-in's window draws its preset box, in its design space 1914 units wide. */
    const juce::Rectangle<float> presetBoxInDesign { 170.0f, 1316.0f, 350.0f, 40.0f };
    constexpr float designWidth = 1914.0f;

    using Pixels = std::vector<std::uint32_t>;

    /** The plug-in's own state chunk inside the host's state, or an empty block. */
    juce::MemoryBlock pluginChunkOf (const juce::MemoryBlock& hostState)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
        auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
        juce::MemoryBlock chunk;

        if (component == nullptr || ! chunk.fromBase64Encoding (component->getAllSubText()))
            return {};

        return chunk;
    }

    /** The host's state with the plug-in's own state chunk inside it replaced, or an empty
        block when the host's state cannot be read. */
    juce::MemoryBlock withPluginChunk (const juce::MemoryBlock& hostState, const juce::MemoryBlock& chunk)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
        auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;

        if (component == nullptr)
            return {};

        component->deleteAllTextElements();
        component->addTextElement (chunk.toBase64Encoding());

        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (*xml, result);
        return result;
    }

    /** The plug-in's state tree inside the host's state. */
    juce::ValueTree pluginTreeOf (const juce::MemoryBlock& hostState)
    {
        const auto chunk = pluginChunkOf (hostState);
        return juce::ValueTree::readFromData (chunk.getData(), chunk.getSize());
    }

    /** The host's state with the plug-in's own state inside it naming a preset; that state
        is also written as the preset's file. Empty when the host's state cannot be read. */
    juce::MemoryBlock stateOfPreset (const juce::MemoryBlock& hostState, const juce::String& name, const juce::File& presetsFolder)
    {
        auto tree = pluginTreeOf (hostState);

        if (! tree.isValid())
            return {};

        tree.setProperty ("Current_Selected_Preset", name, nullptr);
        tree.setProperty ("Preset_Has_Been_Modified", false, nullptr);

        juce::MemoryOutputStream preset;
        tree.writeToStream (preset);

        if (! presetsFolder.getChildFile (name + ".rcp").replaceWithData (preset.getData(), preset.getDataSize()))
            return {};

        return withPluginChunk (hostState, preset.getMemoryBlock());
    }

    /** What the window shows inside its preset box. (Its edge pixels mix the box with the
        panel around it, and depend on which area of the window was last repainted.) */
    Pixels presetBoxPixels (juce::Component& window)
    {
        auto* peer = window.getPeer();

        if (peer == nullptr)
            return {};

        const auto area = (presetBoxInDesign * (static_cast<float> (window.getWidth()) / designWidth)).getSmallestIntegerContainer().reduced (2);
        return captureWindowArea (peer->getNativeHandle(), area.getX(), area.getY(), area.getWidth(), area.getHeight());
    }

    /** Runs the window until its preset box shows what the check accepts, with a generous
        bound; returns what it shows last. */
    Pixels waitForPresetBox (juce::Component& window, const std::function<bool (const Pixels&)>& isWanted)
    {
        auto pixels = presetBoxPixels (window);

        for (int waited = 0; waited < 10000 && ! isWanted (pixels); waited += 50)
        {
            pump (50);
            pixels = presetBoxPixels (window);
        }

        return pixels;
    }

    /** What a window that has just opened shows in its box once it has drawn it: not one
        colour all over, and the same twice in a row. */
    Pixels drawnPresetBox (juce::Component& window)
    {
        Pixels previous;

        return waitForPresetBox (window, [&previous] (const Pixels& pixels)
        {
            const auto isDrawn = std::adjacent_find (pixels.begin(), pixels.end(), std::not_equal_to<>()) != pixels.end();
            const auto isSteady = pixels == previous;
            previous = pixels;
            return isDrawn && isSteady;
        });
    }
} // namespace

// A host scans and loads the plug-in as often as it likes: every processor that makes
// leaves the user's documents folder as it was, but for the owner's write permission.
TEST (Vst3Presets, LoadingLeavesTheDocumentsFolderAsItWas)
{
    checkDocumentsFolderAfter ([] { EXPECT_NE (createInstance(), nullptr); });
}

// A host restoring a state while the window is open: the preset box shows the restored
// preset as a window opened on that state does, whether the host restores on its message
// thread or on a thread of its own.
TEST (Vst3Presets, AStateRestoredWhileTheWindowIsOpenIsShownInIt)
{
    ScopedWindowSettingsFile settings;

    auto plugin = createInstance (48000.0, 256);
    ASSERT_NE (plugin, nullptr);

    const auto presets = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Drovenmark/Presets/Crundel3");
    ASSERT_TRUE (presets.isDirectory());

    // The two states differ only in the preset they name, so no control moves.
    const auto current = getState (*plugin);
    const auto alpha = stateOfPreset (current, "Alpha", presets);
    const auto beta = stateOfPreset (current, "Beta", presets);
    ASSERT_FALSE (alpha.isEmpty());
    ASSERT_FALSE (beta.isEmpty());

    auto restore = [&plugin] (const juce::MemoryBlock& state) { plugin->setStateInformation (state.getData(), static_cast<int> (state.getSize())); };

    Pixels showingBeta;
    restore (beta);

    {
        OpenWindow window (*plugin);
        ASSERT_NE (window.editor, nullptr);
        showingBeta = drawnPresetBox (*window.editor);
    }

    restore (alpha);
    OpenWindow window (*plugin);
    ASSERT_NE (window.editor, nullptr);
    auto& editor = *window.editor;
    const auto showingAlpha = drawnPresetBox (editor);
    ASSERT_FALSE (showingAlpha.empty());
    ASSERT_TRUE (showingAlpha != showingBeta);

    restore (beta);
    EXPECT_TRUE (waitForPresetBox (editor, [&showingBeta] (const Pixels& p) { return p == showingBeta; }) == showingBeta);

    std::atomic<bool> finished { false };
    std::thread host ([&]
    {
        restore (alpha);
        finished = true;
    });

    // The framework's hosting side takes the message thread's lock for each restore.
    while (! finished.load())
        pump (5);

    host.join();
    EXPECT_TRUE (waitForPresetBox (editor, [&showingAlpha] (const Pixels& p) { return p == showingAlpha; }) == showingAlpha);
}

// A host restoring a chunk crafted to be huge once built, or another program's tree under
// the same root type: the plug-in refuses it like any damaged chunk and keeps its state.
TEST (Vst3Presets, CraftedOrForeignChunksAreRefusedAndTheStateStays)
{
    ScopedTemporaryHome home;
    auto plugin = createInstance (48000.0, 256);
    ASSERT_NE (plugin, nullptr);

    findParameter (*plugin, "Drive Knob")->setValueNotifyingHost (0.6f);
    const auto state = getState (*plugin);
    const auto chunk = pluginChunkOf (state);
    ASSERT_GT (chunk.getSize(), 0u);

    std::vector<float> values;
    for (auto* p : plugin->getParameters())
        values.push_back (p->getValue());

    auto chunkOf = [] (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream stream;
        tree.writeToStream (stream);
        return stream.getMemoryBlock();
    };

    // A megabyte of empty children after the real state.
    auto padded = pluginTreeOf (state).createCopy();
    for (int i = 0; i < 250000; ++i)
        padded.appendChild (juce::ValueTree ("J"), nullptr);

    juce::ValueTree foreign ("Compressor", { { "Current_Selected_Preset", "Theirs" } });
    foreign.appendChild (juce::ValueTree ("PARAM", { { "id", "threshold" }, { "value", -12.0 } }), nullptr);

    for (const auto& [what, tree] : { std::pair { "padded", padded }, { "foreign", foreign } })
    {
        SCOPED_TRACE (what);
        const auto crafted = withPluginChunk (state, chunkOf (tree));
        ASSERT_FALSE (crafted.isEmpty());

        plugin->setStateInformation (crafted.getData(), static_cast<int> (crafted.getSize()));

        EXPECT_EQ (pluginChunkOf (getState (*plugin)), chunk);

        for (int i = 0; i < plugin->getParameters().size(); ++i)
            EXPECT_EQ (plugin->getParameters()[i]->getValue(), values[(size_t) i]) << plugin->getParameters()[i]->getName (100);
    }
}

namespace
{
    /** Where the window's Next button lies, in its design space. */
    const juce::Point<float> nextButtonInDesign { 588.0f, 1336.5f };

    /** Clicks the window's Next button through the X server, as the user does. */
    bool clickNext (juce::Component& window)
    {
        const auto at = nextButtonInDesign * (static_cast<float> (window.getWidth()) / designWidth) + window.getScreenPosition().toFloat();
        return clickOnScreen (juce::roundToInt (at.x), juce::roundToInt (at.y));
    }

    /** Restores a state holding a preset file's content, as the host does with a project. */
    bool restorePreset (juce::AudioPluginInstance& plugin, const juce::File& preset)
    {
        juce::MemoryBlock chunk;

        if (! preset.loadFileAsData (chunk))
            return false;

        const auto state = withPluginChunk (getState (plugin), chunk);
        plugin.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        return ! state.isEmpty();
    }

    float driveIn (juce::AudioPluginInstance& plugin)
    {
        return static_cast<float> (pluginTreeOf (getState (plugin)).getChildWithProperty ("id", "driveKnob").getProperty ("value"));
    }

    /** Runs the window until the check holds, with a generous bound; returns whether it held. */
    bool pumpUntil (const std::function<bool()>& holds)
    {
        for (int waited = 0; waited < 10000 && ! holds(); waited += 20)
            pump (20);

        return holds();
    }

    /** Clicks the Cancel button of the framework's file dialog: in its bottom row, to the
        left of the button that confirms. */
    bool clickCancel (unsigned long dialog)
    {
        const auto area = screenAreaOf (dialog);
        return area.has_value() && clickOnScreen (area->x + area->width - 145, area->y + area->height - 23);
    }

    /** Watches, on a thread of its own, for what would stop the test for ever: a blocked
        read of a named pipe (released by opening the pipe's other end) and a file dialog
        (closed as the user would). Records that either happened. */
    class Watchdog
    {
    public:
        Watchdog (juce::File pipeToRelease, std::string dialogTitle)
            : pipe (std::move (pipeToRelease)), title (std::move (dialogTitle)), thread ([this] { run(); })
        {
        }

        ~Watchdog()
        {
            running = false;
            thread.join();
        }

        /** Marks that the test is waiting for the plug-in from now on. */
        void startWaiting() { waitingSince = juce::Time::getMillisecondCounter(); }
        void stopWaiting() { waitingSince = 0; }

        std::atomic<bool> releasedPipe { false }, closedDialog { false };

    private:
        void run()
        {
            while (running)
            {
                for (auto window : findWindowsTitled (title))
                    closedDialog = clickCancel (window) || closedDialog;

                const auto since = waitingSince.load();

                if (since != 0 && pipe != juce::File() && juce::Time::getMillisecondCounter() - since > 20000)
                {
                    const auto writer = open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);

                    if (writer >= 0)
                    {
                        close (writer);
                        releasedPipe = true;
                    }
                }

                std::this_thread::sleep_for (std::chrono::milliseconds (50));
            }
        }

        juce::File pipe;
        std::string title;
        std::atomic<bool> running { true };
        std::atomic<juce::uint32> waitingSince { 0 };
        std::thread thread;
    };
} // namespace

// Preset entries linked to a device or a named pipe: the window lists only real presets,
// and stepping through them with Next never blocks.
TEST (Vst3Presets, NextNeverBlocksOnADeviceOrAPipe)
{
    ScopedTemporaryHome home;
    ScopedWindowSettingsFile settings;
    auto plugin = createInstance (48000.0, 256);
    ASSERT_NE (plugin, nullptr);

    const auto presets = home.getPresets();
    ASSERT_TRUE (presets.isDirectory());
    const auto defaultDrive = driveIn (*plugin);

    findParameter (*plugin, "Drive Knob")->setValueNotifyingHost (0.5f);
    ASSERT_FALSE (stateOfPreset (getState (*plugin), "Lead", presets).isEmpty());
    const auto leadDrive = driveIn (*plugin);
    ASSERT_NE (leadDrive, defaultDrive);

    const auto pipe = presets.getChildFile ("Pipe.rcp");
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_TRUE (makeLink (presets.getChildFile ("Zero.rcp"), juce::File ("/dev/zero")));

    // The window opens on the Default preset.
    ASSERT_TRUE (restorePreset (*plugin, presets.getChildFile ("Default.rcp")));

    Watchdog watchdog (pipe, "Choose preset...");
    OpenWindow window (*plugin);
    ASSERT_NE (window.editor, nullptr);
    ASSERT_FALSE (drawnPresetBox (*window.editor).empty());

    // Default, Lead, and round again: the pipe and the device are not presets.
    for (const auto expected : { leadDrive, defaultDrive, leadDrive })
    {
        watchdog.startWaiting();
        ASSERT_TRUE (clickNext (*window.editor));
        EXPECT_TRUE (pumpUntil ([&] { return driveIn (*plugin) == expected; })) << "drive " << driveIn (*plugin) << ", not " << expected;
        watchdog.stopWaiting();
    }

    EXPECT_FALSE (watchdog.releasedPipe);
    EXPECT_FALSE (watchdog.closedDialog);
}

// A preset that cannot be loaded is told to the user in a message box; the state stays and
// the box keeps showing the preset that is loaded. Next steps over a file removed outside
// the plug-in without opening a dialog.
TEST (Vst3Presets, WhatCannotBeLoadedIsToldAndNotShown)
{
    ScopedTemporaryHome home;
    ScopedWindowSettingsFile settings;
    auto plugin = createInstance (48000.0, 256);
    ASSERT_NE (plugin, nullptr);

    const auto presets = home.getPresets();
    juce::MemoryBlock junk (600);
    juce::Random (11).fillBitsRandomly (junk.getData(), junk.getSize());
    ASSERT_TRUE (presets.getChildFile ("Broken.rcp").replaceWithData (junk.getData(), junk.getSize()));

    findParameter (*plugin, "Drive Knob")->setValueNotifyingHost (0.5f);
    ASSERT_FALSE (stateOfPreset (getState (*plugin), "Gone", presets).isEmpty());

    // The window opens on Default, between Broken and Gone.
    ASSERT_TRUE (restorePreset (*plugin, presets.getChildFile ("Default.rcp")));
    const auto chunk = pluginChunkOf (getState (*plugin));

    Watchdog watchdog ({}, "Choose preset...");
    OpenWindow window (*plugin);
    ASSERT_NE (window.editor, nullptr);
    const auto showingDefault = drawnPresetBox (*window.editor);
    ASSERT_FALSE (showingDefault.empty());

    // Next: Gone has gone, so the step wraps round to Broken, which cannot be loaded.
    ASSERT_TRUE (presets.getChildFile ("Gone.rcp").deleteFile());
    ASSERT_TRUE (clickNext (*window.editor));

    std::vector<unsigned long> messageBoxes;
    EXPECT_TRUE (pumpUntil ([&] { return ! (messageBoxes = findWindowsTitled ("Preset not loaded")).empty(); }));
    EXPECT_EQ (messageBoxes.size(), 1u);
    EXPECT_FALSE (watchdog.closedDialog);
    EXPECT_EQ (pluginChunkOf (getState (*plugin)), chunk);
    EXPECT_TRUE (waitForPresetBox (*window.editor, [&showingDefault] (const Pixels& p) { return p == showingDefault; }) == showingDefault);

    // The user closes the message box with its one button.
    for (int attempt = 0; attempt < 20 && ! findWindowsTitled ("Preset not loaded").empty(); ++attempt)
    {
        for (auto box : findWindowsTitled ("Preset not loaded"))
            if (const auto area = screenAreaOf (box))
                clickOnScreen (area->x + area->width / 2, area->y + (area->height * 95) / 100 - 14);

        pump (300);
    }

    EXPECT_TRUE (findWindowsTitled ("Preset not loaded").empty());
}

// The Save button opens the framework's own save dialog from the loaded plug-in's window,
// running its modal loop inside the host's; confirming the proposed name writes the
// preset, and the window shows it.
TEST (Vst3Presets, SaveThroughTheFrameworksDialog)
{
    ScopedTemporaryHome home;
    ScopedWindowSettingsFile settings;
    auto plugin = createInstance (48000.0, 256);
    ASSERT_NE (plugin, nullptr);

    const auto file = home.getPresets().getChildFile ("New Preset.rcp");
    findParameter (*plugin, "Drive Knob")->setValueNotifyingHost (0.5f);
    const auto drive = driveIn (*plugin);

    OpenWindow window (*plugin);
    ASSERT_NE (window.editor, nullptr);
    const auto showingDefault = drawnPresetBox (*window.editor);
    ASSERT_FALSE (showingDefault.empty());

    // The user confirms the proposed name with the dialog's button at its bottom right,
    // until the dialog has closed. Should it not close, it is cancelled, so that the test
    // fails instead of waiting in the dialog's modal loop for ever.
    const std::string title ("Choose output file location...");
    std::atomic<bool> confirmed { false }, finished { false };

    std::thread user ([&]
    {
        bool seen = false;

        for (int waited = 0; waited < 30000 && ! finished && ! confirmed; waited += 100)
        {
            const auto dialogs = findWindowsTitled (title);
            confirmed = seen && dialogs.empty();
            seen = seen || ! dialogs.empty();

            for (auto dialog : dialogs)
                if (const auto area = screenAreaOf (dialog))
                    clickOnScreen (area->x + area->width - 52, area->y + area->height - 23);

            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }

        for (int waited = 0; waited < 30000 && ! finished && ! confirmed && ! findWindowsTitled (title).empty(); waited += 100)
        {
            for (auto dialog : findWindowsTitled (title))
                clickCancel (dialog);

            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
    });

    const juce::Point<float> saveButtonInDesign { 671.0f, 1336.0f };
    const auto at = saveButtonInDesign * (static_cast<float> (window.editor->getWidth()) / designWidth);
    EXPECT_TRUE (clickOnScreen (juce::roundToInt (at.x), juce::roundToInt (at.y)));
    EXPECT_TRUE (pumpUntil ([&] { return file.existsAsFile(); }));

    finished = true;
    user.join();
    EXPECT_TRUE (confirmed || file.existsAsFile());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto saved = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
    EXPECT_EQ (saved.getProperty ("Current_Selected_Preset"), juce::var ("New Preset"));
    EXPECT_FLOAT_EQ (static_cast<float> (saved.getChildWithProperty ("id", "driveKnob").getProperty ("value")), drive);
    EXPECT_EQ (pluginTreeOf (getState (*plugin)).getProperty ("Current_Selected_Preset"), juce::var ("New Preset"));
    EXPECT_FALSE (waitForPresetBox (*window.editor, [&showingDefault] (const Pixels& p) { return p != showingDefault; }) == showingDefault);
}
