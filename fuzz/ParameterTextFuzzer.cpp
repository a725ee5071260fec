// Turns any text into a value with every parameter, as a host or the window does with
// what the user types, and checks that the text shown for that value reads back stably.
// The first byte picks the host rate (the sample ratio's text is a rate in Hz and depends
// on it); the rest is the text, as UTF-8.

#include "FuzzProcessor.h"

#include <cmath>

namespace
{
    // 0 leaves the processor as a host finds it before its first prepare. 1000 Hz lies
    // below the lowest reduction rate and 2000 Hz equals it.
    constexpr double hostRates[] = { 0.0, 44100.0, 48000.0, 96000.0, 192000.0, 22050.0, 2000.0, 1000.0 };
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    crundel::fuzz::useTemporaryHome();
    crundel::fuzz::getProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace crundel::fuzz;

    if (size == 0)
        return -1;

    auto& processor = getProcessor();
    processor.setRateAndBufferSizeDetails (hostRates[data[0] % std::size (hostRates)], 512);

    // Text reaches the parameters as a string, which is always valid UTF-8: whatever a host
    // sends (UTF-16 in VST3) or a user types is converted before. Other bytes are no text.
    const auto* utf8 = reinterpret_cast<const char*> (data + 1);
    const auto numBytes = static_cast<int> (size - 1);

    if (! juce::CharPointer_UTF8::isValidString (utf8, numBytes))
        return -1;

    const auto text = juce::String::fromUTF8 (utf8, numBytes);

    if (processor.getParameters().size() != 23)
        fail ("the processor does not have 23 parameters");

    for (auto* parameter : processor.getParameters())
    {
        const auto name = parameter->getName (100);
        const auto value = parameter->getValueForText (text);

        if (! std::isfinite (value))
            fail (name + " turned \"" + text + "\" into " + juce::String (value));

        if (value < 0.0f || value > 1.0f)
            fail (name + " turned \"" + text + "\" into " + juce::String (value) + ", outside 0..1");

        // Once a value has been shown as text, reading that text back gives a value that
        // shows the same text, and reading that again gives the same value.
        const auto shown = parameter->getText (value, 1024);
        const auto readBack = parameter->getValueForText (shown);
        const auto shownAgain = parameter->getText (readBack, 1024);

        if (shownAgain != shown)
            fail (name + " shows \"" + text + "\" as \"" + shown + "\", which reads back as \"" + shownAgain + "\"");

        if (parameter->getValueForText (shownAgain) != readBack)
            fail (name + ": \"" + shownAgain + "\" does not read back as the value it shows");
    }

    // The sample ratio's own conversion, before the parameter limits it to its range.
    const auto ratio = processor.sampleRatioValueFromString (text);

    if (! std::isfinite (ratio))
        fail ("the sample ratio turned \"" + text + "\" into " + juce::String (ratio));

    return 0;
}
