#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>
#include <cmath>

/** Finds numbers that are not finite in a state tree: shared by the state tests and the
    state fuzzers, which must both see that none gets past a restore. */
namespace crundel::test
{
    /** True when the value, or any item of it, is a number that is not finite. */
    inline bool holdsNonFiniteNumber (const juce::var& value)
    {
        if (value.isDouble())
            return ! std::isfinite (static_cast<double> (value));

        if (const auto* items = value.getArray())
            return std::any_of (items->begin(), items->end(), holdsNonFiniteNumber);

        return false;
    }

    /** Names the first property, anywhere in the tree, that holds a number that is not finite. */
    inline juce::String findNonFiniteNumber (const juce::ValueTree& node)
    {
        for (int i = 0; i < node.getNumProperties(); ++i)
            if (holdsNonFiniteNumber (node.getProperty (node.getPropertyName (i))))
                return node.getType().toString() + "." + node.getPropertyName (i).toString();

        for (const auto& child : node)
        {
            const auto found = findNonFiniteNumber (child);

            if (found.isNotEmpty())
                return found;
        }

        return {};
    }
} // namespace crundel::test
