#pragma once

#include <juce_data_structures/juce_data_structures.h>

/**
    Reads a state chunk (the framework's binary value-tree stream) without trusting it.

    The framework's reader believes every count and size it finds in the stream, so a
    damaged chunk can make it loop for billions of iterations, allocate gigabytes or
    recurse until the stack runs out. Even a chunk whose counts all fit costs the framework
    about fifty times its size when it is made of empty children. The chunk is therefore
    walked first, checking that every string ends, every count and size fits in the bytes
    that are left, the nesting stays shallow and the tree holds no more nodes, properties
    and array items than the limits below (far above anything this plug-in writes: 24
    nodes and 48 properties); only a chunk that passes is handed to the framework.
*/
namespace StateChunkReader
{
    /** The most nodes (the root and every child at any depth) a chunk may hold. */
    inline constexpr int maximumNodes = 1024;

    /** The most properties, summed over every node, a chunk may hold. */
    inline constexpr int maximumProperties = 4096;

    /** The most items, summed over every array property, a chunk may hold. */
    inline constexpr int maximumArrayItems = 4096;

    /** True when the tree holds no more nodes, properties and array items than the limits
        above: what the chunk of such a tree must hold to be read. */
    bool isWithinLimits (const juce::ValueTree& tree);

    /** True when the bytes hold one complete, well-formed value tree at their start. */
    bool isWellFormed (const void* data, size_t numBytes);

    /** Returns the tree held by the bytes when it is well formed and of the given type, or an invalid tree. */
    juce::ValueTree read (const void* data, size_t numBytes, const juce::Identifier& expectedType);
} // namespace StateChunkReader
