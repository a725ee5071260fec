#include "EditorTestHelpers.h"

#include "ParameterIDs.h"
#include "PresetBox.h"

#include <thread>

using namespace crundel::test;
namespace ID = ParameterIDs;

namespace
{
    PresetBox* findPresetBox (juce::Component& editor)
    {
        for (auto* child : editor.getChildren())
            if (auto* box = dynamic_cast<PresetBox*> (child))
                return box;

        return nullptr;
    }
} // namespace

TEST (EditorStress, StateRestoredFromAnotherThreadWhileTheWindowOpens)
{
    ScopedTemporaryHome home;
    ScopedWindowSettings settings;

    TessaformAudioProcessor processor;
    setParameter (processor, ID::driveKnob, 1.5f);
    setParameter (processor, ID::typeAbutton, 0.0f);
    setParameter (processor, ID::typeEbutton, 1.0f);
    processor.getValueTreeState().state.setProperty ("Current_Selected_Preset", "Restored", nullptr);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE (round);

        // Other values before every round, so that only this round's restore can bring
        // the saved ones back.
        setParameter (processor, ID::driveKnob, 0.0f);
        setParameter (processor, ID::typeEbutton, 0.0f);
        setParameter (processor, ID::typeAbutton, 1.0f);
        processor.getValueTreeState().state.setProperty ("Current_Selected_Preset", "Other", nullptr);
        ASSERT_FLOAT_EQ (getParameter (processor, ID::driveKnob), 0.0f);

        std::atomic<bool> started { false };

        std::thread host ([&]
        {
            started = true;

            for (int i = 0; i < 20; ++i)
                processor.setStateInformation (saved.getData(), (int) saved.getSize());
        });

        while (! started.load())
            std::this_thread::yield();

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ScopedDesktopWindow window (*editor);

        host.join();

        // The window shows the restored state, and its preset box follows the live tree.
        EXPECT_FLOAT_EQ (getParameter (processor, ID::driveKnob), 1.5f);
        EXPECT_EQ (getParameter (processor, ID::typeEbutton), 1.0f);
        EXPECT_EQ (getParameter (processor, ID::typeAbutton), 0.0f);

        auto* box = findPresetBox (*editor);
        ASSERT_NE (box, nullptr);

        // The box rebinds on the message thread; give it time on a slow machine.
        for (int waited = 0; waited < 5000 && ! box->getText().startsWith ("Restored"); waited += 20)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        EXPECT_TRUE (box->getText().startsWith ("Restored")) << box->getText();

        processor.editorBeingDeleted (editor.get());
    }
}

// A host saving its state on its own thread (an autosave) while the user turns knobs and
// saves presets in the window: the host's save writes pending values into the tree and so
// marks the preset from that thread, while the window reads and renames the preset.
TEST (EditorStress, StateSavedFromAnotherThreadWhileTheWindowEditsIt)
{
    ScopedTemporaryHome home;
    ScopedWindowSettings settings;

    TessaformAudioProcessor processor;
    auto& manager = processor.getPresetManager();
    const auto presetFile = manager.presetFolder.getChildFile ("Edited.rcp");
    manager.askUserForFile = [presetFile] (bool, const juce::File&) { return presetFile; };

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ScopedDesktopWindow window (*editor);
    auto* box = findPresetBox (*editor);
    ASSERT_NE (box, nullptr);

    std::atomic<bool> done { false };
    std::atomic<int> saves { 0 };

    std::thread host ([&]
    {
        while (! done.load())
        {
            juce::MemoryBlock chunk;
            processor.getStateInformation (chunk);
            ++saves;
        }
    });

    juce::Random random (7);

    for (int i = 0; i < 300; ++i)
    {
        setParameter (processor, ID::driveKnob, 2.1f * random.nextFloat());
        setParameter (processor, ID::bitrateKnob, (float) random.nextInt ({ 4, 25 }));

        if (i % 60 == 0)
            box->savePreset();

        box->refreshPresetList();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    while (saves.load() < 100)
        std::this_thread::yield();

    done = true;
    host.join();

    // The last save names the preset and holds exactly the state; an edit after it marks it.
    box->savePreset();
    dispatchPendingMessages();
    EXPECT_EQ (box->getText(), "Edited");
    EXPECT_TRUE (presetFile.existsAsFile());

    juce::MemoryBlock saved;
    presetFile.loadFileAsData (saved);
    EXPECT_EQ (saved, getState (processor));

    setParameter (processor, ID::driveKnob, getParameter (processor, ID::driveKnob) > 1.0f ? 0.5f : 1.5f);
    getState (processor); // a host save writes the change into the tree at once

    for (int waited = 0; waited < 5000 && box->getText() != "Edited*"; waited += 20)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        box->refreshPresetList();
    }

    EXPECT_EQ (box->getText(), "Edited*");
}
