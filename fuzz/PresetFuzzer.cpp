// Loads a preset file of any content through the preset manager, as a user picking a
// damaged or foreign file would. The state may change only when the framework's own
// reader sees a valid "Compressor" tree in the file, and the state it leaves must save and
// restore exactly.

#include "FuzzProcessor.h"

namespace
{
    juce::File getPresetFile()
    {
        return crundel::fuzz::getProcessor().getPresetManager().presetFolder.getChildFile ("Fuzzed.rcp");
    }
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    crundel::fuzz::useTemporaryHome();

    // The file always exists, so no dialog is asked for; should one be, it is dismissed.
    auto& manager = crundel::fuzz::getProcessor().getPresetManager();
    manager.askUserForFile = [] (bool, const juce::File&)
    {
        crundel::fuzz::fail ("a file dialog was asked for");
        return juce::File();
    };

    // A file that is not loaded is told to the user in a message box: not here.
    manager.reportLoadFailure = [] (const juce::File&, const juce::String&) {};

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace crundel::fuzz;

    auto& processor = getProcessor();
    resetToStartingState (processor);

    const auto file = getPresetFile();

    // replaceWithData deletes the file for no bytes: an empty preset file is created instead.
    if (! (size > 0 ? file.replaceWithData (data, size) : file.deleteFile() && file.create()))
        fail ("cannot write the preset file");

    const auto before = takeSnapshot (processor);
    processor.getPresetManager().loadPreset (file);

    const auto after = takeSnapshot (processor);

    if (after != before && ! frameworkAcceptsState (data, size))
        fail ("a preset changed the state, but the file is not a valid \"Compressor\" tree");

    checkParameterValues (processor, after);
    checkStateRoundTrips (processor, after);
    return 0;
}
