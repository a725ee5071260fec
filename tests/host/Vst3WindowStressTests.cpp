#include "HostWindowHelpers.h"

using namespace crundel::host;
using crundel::test::ignoreXErrors;

namespace
{
    /** Leaves exactly one machine switch on, as in every state saved while the window is
        open: the window's machine buttons form a radio group, so opening it with several
        machines on would itself switch all but one off. */
    void keepOneMachineOn (juce::AudioPluginInstance& plugin, juce::Random& random)
    {
        constexpr int numMachines = 6;
        const auto& parameters = plugin.getParameters();
        const auto chosen = random.nextInt (numMachines);

        for (int m = 0; m < numMachines; ++m)
            parameters[numOwnParameters - numMachines + m]->setValueNotifyingHost (m == chosen ? 1.0f : 0.0f);
    }
} // namespace

TEST (Vst3WindowStress, OpensAndClosesRepeatedlyWhileAudioRunsAndParametersMove)
{
    ScopedWindowSettingsFile settings;
    ignoreXErrors();

    auto plugin = createInstance (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());
    plugin->prepareToPlay (48000.0, 256);

    BackgroundAudio audio (*plugin, 256, 707);
    juce::Random random (708);

    for (int round = 0; round < 6; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);

        for (int step = 0; step < 5; ++step)
        {
            randomiseParameters (*plugin, random);
            pump (20);
        }

        EXPECT_GT (editor->getWidth(), 0);
        EXPECT_GT (editor->getHeight(), 0);

        plugin->editorBeingDeleted (editor.get());
        editor.reset();
        pump (10);
    }

    audio.stop();
    plugin->releaseResources();

    EXPECT_TRUE (audio.allSamplesWereNormal());
    EXPECT_GT (audio.getLevel().getRms(), 0.1 * noiseRms) << "over " << audio.getNumBlocks() << " blocks";
}

// A host restoring its state on a thread of its own while the window opens and catches up
// with the state: every parameter and the saved bytes end up as restored. (The framework's
// hosting side runs each restore between two of its messages; the processor-level stress
// suite covers a restore overlapping the window's construction itself.)
TEST (Vst3WindowStress, StateRestoredOnAnotherThreadWhileTheWindowOpens)
{
    ScopedWindowSettingsFile settings;
    ignoreXErrors();

    auto plugin = createInstance (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    const auto& parameters = plugin->getParameters();
    juce::Random random (709);

    randomiseParameters (*plugin, random);
    keepOneMachineOn (*plugin, random);
    const auto restored = getState (*plugin);

    juce::StringArray expected;
    for (int i = 0; i < numOwnParameters; ++i)
        expected.add (parameters[i]->getCurrentValueAsText());

    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE (round);

        randomiseParameters (*plugin, random);
        keepOneMachineOn (*plugin, random);
        const auto other = getState (*plugin);
        plugin->setStateInformation (other.getData(), (int) other.getSize());

        std::atomic<bool> started { false }, finished { false };

        std::thread host ([&]
        {
            started = true;

            for (int i = 0; i < 20; ++i)
                plugin->setStateInformation (restored.getData(), (int) restored.getSize());

            finished = true;
        });

        while (! started.load())
            std::this_thread::yield();

        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);

        // The framework's hosting side takes the message thread's lock for each restore:
        // keep the message loop running until the host thread is done.
        while (! finished.load())
            pump (5);

        host.join();
        pump (50);

        for (int i = 0; i < numOwnParameters; ++i)
            EXPECT_EQ (parameters[i]->getCurrentValueAsText(), expected[i]) << parameters[i]->getName (100);

        EXPECT_EQ (getState (*plugin), restored);

        plugin->editorBeingDeleted (editor.get());
        editor.reset();
        pump (10);
    }
}
