#include "EditorTestHelpers.h"

#include "ParameterIDs.h"
#include "PresetBox.h"

#include <thread>

using namespace crundel::test;
namespace ID = ParameterIDs;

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

    setParameter (processor, ID::driveKnob, 0.0f);
    setParameter (processor, ID::typeEbutton, 0.0f);
    setParameter (processor, ID::typeAbutton, 1.0f);

    for (int round = 0; round < 4; ++round)
    {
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

        PresetBox* box = nullptr;

        for (auto* child : editor->getChildren())
            if (box == nullptr)
                box = dynamic_cast<PresetBox*> (child);

        ASSERT_NE (box, nullptr);

        // The box rebinds on the message thread; give it time on a slow machine.
        for (int waited = 0; waited < 5000 && ! box->getText().startsWith ("Restored"); waited += 20)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        EXPECT_TRUE (box->getText().startsWith ("Restored")) << box->getText();

        processor.editorBeingDeleted (editor.get());
    }
}
