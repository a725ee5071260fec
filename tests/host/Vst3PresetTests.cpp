#include "HostWindowHelpers.h"
#include "../HomeFolderSupport.h"

#include <algorithm>
#include <functional>

using namespace crundel::host;
using namespace crundel::test;

namespace
{
    /** Where the plug-in's window draws its preset box, in its design space 1914 units wide. */
    const juce::Rectangle<float> presetBoxInDesign { 170.0f, 1316.0f, 350.0f, 40.0f };
    constexpr float designWidth = 1914.0f;

    using Pixels = std::vector<std::uint32_t>;

    /** The host's state with the plug-in's own state inside it naming a preset; that state
        is also written as the preset's file. Empty when the host's state cannot be read. */
    juce::MemoryBlock stateOfPreset (const juce::MemoryBlock& hostState, const juce::String& name, const juce::File& presetsFolder)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
        auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
        juce::MemoryBlock chunk;

        if (component == nullptr || ! chunk.fromBase64Encoding (component->getAllSubText()))
            return {};

        auto tree = juce::ValueTree::readFromData (chunk.getData(), chunk.getSize());
        tree.setProperty ("Current_Selected_Preset", name, nullptr);
        tree.setProperty ("Preset_Has_Been_Modified", false, nullptr);

        juce::MemoryOutputStream preset;
        tree.writeToStream (preset);

        if (! presetsFolder.getChildFile (name + ".rcp").replaceWithData (preset.getData(), preset.getDataSize()))
            return {};

        component->deleteAllTextElements();
        component->addTextElement (preset.getMemoryBlock().toBase64Encoding());

        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (*xml, result);
        return result;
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
