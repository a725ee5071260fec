// Hands any bytes to setStateInformation, as a host restoring a damaged project would.
// The state may change only when the framework's own reader sees a valid "Compressor"
// tree in the bytes; otherwise it must stay exactly as it was. Whatever the bytes did, the
// state they leave must save and restore exactly.

#include "FuzzProcessor.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    crundel::fuzz::useTemporaryHome();
    crundel::fuzz::getProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace crundel::fuzz;

    if (size > static_cast<size_t> (std::numeric_limits<int>::max()))
        return -1;

    auto& processor = getProcessor();
    resetToStartingState (processor);

    const auto before = takeSnapshot (processor);
    processor.setStateInformation (data, static_cast<int> (size));

    const auto after = takeSnapshot (processor);

    if (after != before && ! frameworkAcceptsState (data, size))
        fail ("the state changed, but the bytes are not a valid \"Compressor\" tree");

    checkParameterValues (processor, after);
    checkStateRoundTrips (processor, after);
    return 0;
}
