#pragma once

#include "NonFiniteNumbers.h"
#include "ParameterIDs.h"
#include "ProcessorPresetManager.h"
#include "TessaformAudioProcessor.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

/**
    What every fuzz target shares: a home folder of its own, the framework set up once,
    and one processor that all inputs run through.
*/
namespace crundel::fuzz
{
    /** Reports a broken expectation as a crash, which libFuzzer records with its input. */
    [[noreturn]] inline void fail (const juce::String& what)
    {
        std::fprintf (stderr, "\n*** Fuzz oracle failed: %s\n", what.toRawUTF8());
        std::abort();
    }

    /** Points HOME at a fresh folder, so that no real preset or setting is ever touched,
        and removes the folder when the fuzzer exits normally. */
    inline void useTemporaryHome()
    {
        static char homeTemplate[] = "/tmp/crundel-fuzz-XXXXXX";

        if (mkdtemp (homeTemplate) == nullptr)
            fail ("cannot create a temporary home folder");

        setenv ("HOME", homeTemplate, 1);
        unsetenv ("XDG_CONFIG_HOME");

        std::atexit ([] { juce::File (juce::CharPointer_UTF8 (homeTemplate)).deleteRecursively(); });
    }

    /** The framework, set up once for the whole run and never torn down: objects that are
        still reachable at exit are not leaks to the leak checker. */
    inline TessaformAudioProcessor& getProcessor()
    {
        static auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
        static auto* processor = new TessaformAudioProcessor();
        juce::ignoreUnused (initialiser);
        return *processor;
    }

    /** Everything a host or a preset can change: the saved state and every parameter's value. */
    struct Snapshot
    {
        juce::MemoryBlock state;
        std::vector<float> values;

        bool operator== (const Snapshot& other) const { return state == other.state && values == other.values; }
        bool operator!= (const Snapshot& other) const { return ! operator== (other); }
    };

    inline Snapshot takeSnapshot (TessaformAudioProcessor& processor)
    {
        Snapshot snapshot;
        processor.getStateInformation (snapshot.state);

        for (auto* parameter : processor.getParameters())
            snapshot.values.push_back (parameter->getValue());

        return snapshot;
    }

    /** Whatever was loaded, every parameter holds a normalised value a host can use. */
    inline void checkParameterValues (TessaformAudioProcessor& processor, const Snapshot& snapshot)
    {
        const auto& parameters = processor.getParameters();

        for (int i = 0; i < parameters.size(); ++i)
        {
            const auto value = snapshot.values[static_cast<size_t> (i)];

            if (! (value >= 0.0f && value <= 1.0f))
                fail (parameters[i]->getName (100) + " holds " + juce::String (value) + ", which is NaN or outside 0..1");
        }
    }

    /** Whatever an input left, the state is one a host can save and restore: its tree holds
        no number that is not finite, restoring the saved bytes and saving again gives the
        same bytes, and after the processor has moved to other values (every parameter and
        the preset name), restoring them brings back the same values and name. A plug-in
        that ignored states, or restored only part of one, fails here. */
    inline void checkStateRoundTrips (TessaformAudioProcessor& processor, const Snapshot& current)
    {
        const auto tree = juce::ValueTree::readFromData (current.state.getData(), current.state.getSize());

        if (! tree.isValid())
            fail ("the processor's own state does not read back as a tree");

        const auto nonFinite = crundel::test::findNonFiniteNumber (tree);

        if (nonFinite.isNotEmpty())
            fail ("the state holds a number that is not finite in " + nonFinite);

        const auto restore = [&processor] (const juce::MemoryBlock& state)
        {
            processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
            return takeSnapshot (processor);
        };

        if (restore (current.state) != current)
            fail ("saving, restoring and saving again gives other bytes or values");

        const juce::Identifier presetName ("Current_Selected_Preset");

        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (parameter->getValue() < 0.5f ? 1.0f : 0.0f);

        processor.getValueTreeState().state.setProperty (presetName, "moved away", nullptr);
        const auto movedAway = takeSnapshot (processor);

        if (movedAway.values == current.values)
            fail ("the parameters did not move away from the state");

        const auto restored = restore (current.state);

        if (restored.values != current.values)
            fail ("restoring a saved state over other values gives other parameter values");

        const auto restoredTree = juce::ValueTree::readFromData (restored.state.getData(), restored.state.getSize());

        if (restoredTree.getProperty (presetName) != tree.getProperty (presetName))
            fail ("restoring a saved state over another preset name keeps that name");
    }

    /** The framework's own verdict on the bytes: a valid tree of the processor's type.
        Call it only for bytes the plug-in accepted, as the framework's reader trusts the
        sizes it reads. */
    inline bool frameworkAcceptsState (const void* data, size_t size)
    {
        const auto tree = juce::ValueTree::readFromData (data, size);
        return tree.isValid() && tree.hasType ("Compressor");
    }

    /** Puts the processor back to the state it started with, so that every input starts
        from the same place and a failure is reproduced by its input alone. */
    inline void resetToStartingState (TessaformAudioProcessor& processor)
    {
        static const auto startingState = takeSnapshot (processor).state;
        processor.setStateInformation (startingState.getData(), static_cast<int> (startingState.getSize()));
    }
} // namespace crundel::fuzz
