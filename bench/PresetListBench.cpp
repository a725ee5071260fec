#include <benchmark/benchmark.h>

#include "PresetBox.h"
#include "ProcessorPresetManager.h"
#include "TessaformAudioProcessor.h"

#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace
{
    /** A home folder of its own for the benchmark, removed afterwards. */
    struct BenchHome
    {
        BenchHome() : previous (juce::SystemStats::getEnvironmentVariable ("HOME", {}))
        {
            folder.getFile().createDirectory();
            setenv ("HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
        }

        ~BenchHome() { setenv ("HOME", previous.toRawUTF8(), 1); }

        juce::String previous;
        juce::TemporaryFile folder { juce::String(), juce::TemporaryFile::useHiddenFile };
    };

    bool makeLink (const juce::File& link, const juce::File& target)
    {
        return symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0;
    }

    /**
        Rebuilding the preset list (as opening the window, Save, Delete, Next and Previous
        do) over a presets folder that holds a few presets and either a chain of folders
        each holding two links to the next (range 0 = 0, range 1 levels), whose naive scan
        doubles at every level, or a link to /usr (range 0 = 1).
    */
    void BM_PresetList (benchmark::State& state)
    {
        BenchHome home;
        auto processor = std::make_unique<TessaformAudioProcessor>();
        auto& manager = processor->getPresetManager();
        const auto folder = manager.presetFolder;

        for (const auto* name : { "Lead", "Pad", "Drums/Kick" })
        {
            folder.getChildFile (name).getParentDirectory().createDirectory();
            manager.savePreset (nullptr, folder.getChildFile (juce::String (name) + ".rcp"));
        }

        if (state.range (0) == 0)
        {
            auto level = folder;

            for (int i = 1; i <= state.range (1); ++i)
            {
                const auto next = home.folder.getFile().getChildFile ("Chain/Level " + juce::String (i));
                next.createDirectory();
                manager.savePreset (nullptr, next.getChildFile ("Preset " + juce::String (i) + ".rcp"));
                makeLink (level.getChildFile ("a"), next);
                makeLink (level.getChildFile ("b"), next);
                level = next;
            }
        }
        else
        {
            makeLink (folder.getChildFile ("System"), juce::File ("/usr"));
        }

        PresetBox box (manager);

        for (auto _ : state)
            box.refreshPresetList();

        state.counters["listed"] = (double) manager.presetFiles.size();
    }
} // namespace

BENCHMARK (BM_PresetList)->Args ({ 0, 12 })->Args ({ 0, 24 })->Args ({ 1, 0 })->Unit (benchmark::kMillisecond);
