#pragma once

#include <juce_data_structures/juce_data_structures.h>

/**
    Reads a state chunk (the framework's binary value-tree stream) without trusting it.

    The framework's reader believes every count and size it finds in the stream, so a
    damaged chunk can make it loop for billions of iterations, allocate gigabytes or
    recurse until the stack runs out. The chunk is therefore walked first, checking that
    every string ends, every count and size fits in the bytes that are left and the
    nesting stays shallow; only a chunk that passes is handed to the framework.
*/
namespace StateChunkReader
{
    /** True when the bytes hold one complete, well-formed value tree at their start. */
    bool isWellFormed (const void* data, size_t numBytes);

    /** Returns the tree held by the bytes when it is well formed and of the given type, or an invalid tree. */
    juce::ValueTree read (const void* data, size_t numBytes, const juce::Identifier& expectedType);
} // namespace StateChunkReader
