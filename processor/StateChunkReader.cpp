#include "StateChunkReader.h"

#include <cstring>

namespace
{
    // Markers of the framework's var stream format.
    enum VarMarker : juce::uint8
    {
        markerInt = 1,
        markerBoolTrue = 2,
        markerBoolFalse = 3,
        markerDouble = 4,
        markerString = 5,
        markerInt64 = 6,
        markerArray = 7,
        markerBinary = 8,
        markerUndefined = 9
    };

    // A real state is two levels deep; anything far deeper is damage, and the framework's
    // reader recurses once per level.
    constexpr int maximumDepth = 32;

    class Walker
    {
    public:
        Walker (const void* data, size_t numBytes)
            : bytes (static_cast<const juce::uint8*> (data)), size (data != nullptr ? numBytes : 0)
        {
        }

        bool tree (int depth)
        {
            if (depth > maximumDepth || ! name())
                return false;

            if (++numNodes > StateChunkReader::maximumNodes)
                return false;

            int numProperties = 0;

            if (! count (numProperties, 3)) // a property takes at least a name and a size byte
                return false;

            totalProperties += numProperties;

            if (totalProperties > StateChunkReader::maximumProperties)
                return false;

            for (int i = 0; i < numProperties; ++i)
                if (! name() || ! var (depth))
                    return false;

            int numChildren = 0;

            if (! count (numChildren, 4)) // an empty child takes at least four bytes
                return false;

            for (int i = 0; i < numChildren; ++i)
                if (! tree (depth + 1))
                    return false;

            return true;
        }

    private:
        size_t remaining() const noexcept { return size - position; }

        bool byte (juce::uint8& result)
        {
            if (remaining() < 1)
                return false;

            result = bytes[position++];
            return true;
        }

        bool skip (size_t numBytes)
        {
            if (remaining() < numBytes)
                return false;

            position += numBytes;
            return true;
        }

        // The framework's compressed integer: a size byte (top bit = negative) and up to four
        // little-endian bytes.
        bool compressedInt (int& result)
        {
            juce::uint8 sizeByte = 0;

            if (! byte (sizeByte))
                return false;

            const auto numBytes = static_cast<int> (sizeByte & 0x7f);

            if (numBytes > 4 || remaining() < static_cast<size_t> (numBytes))
                return false;

            juce::uint32 value = 0;

            for (int i = 0; i < numBytes; ++i)
                value |= static_cast<juce::uint32> (bytes[position++]) << (8 * i);

            if (value > static_cast<juce::uint32> (std::numeric_limits<int>::max()))
                return false;

            result = (sizeByte & 0x80) != 0 ? -static_cast<int> (value) : static_cast<int> (value);
            return true;
        }

        // A count of items that each take at least minimumItemSize bytes.
        bool count (int& result, size_t minimumItemSize)
        {
            return compressedInt (result) && result >= 0
                && static_cast<size_t> (result) <= remaining() / minimumItemSize;
        }

        bool nonEmptyString()
        {
            const auto start = position;

            while (position < size)
                if (bytes[position++] == 0)
                    return position - start > 1;

            return false;
        }

        // True when the framework writes the text out again as the same bytes. It keeps the
        // bytes it reads as they are, but reads their characters, and writes them, as UTF-8:
        // other bytes (not UTF-8, or an overlong zero) read as other characters than they
        // are written as, so the text means one thing once read and another once saved.
        static bool readsBackAsItself (const char* text, size_t length)
        {
            const auto decoded = juce::String::fromUTF8 (text, static_cast<int> (length));
            const auto numBytes = decoded.getNumBytesAsUTF8();

            if (numBytes != length)
                return false;

            juce::HeapBlock<char> written (numBytes + 1);
            decoded.copyToUTF8 (written, numBytes + 1);
            return std::memcmp (written, text, length) == 0;
        }

        // A type or property name, which the framework keeps only if it reads back as the
        // same text: other bytes become another name, often an empty one, which the
        // framework then writes out and this reader refuses.
        bool name()
        {
            const auto start = position;

            if (! nonEmptyString())
                return false;

            return readsBackAsItself (reinterpret_cast<const char*> (bytes + start), position - start - 1);
        }

        // A text value: its characters up to the first zero must read back as themselves,
        // or the value (a parameter's, or a preset's name) would change with every save.
        bool text (size_t payload)
        {
            const auto* start = reinterpret_cast<const char*> (bytes + position);

            if (! skip (payload))
                return false;

            const auto* zero = static_cast<const char*> (std::memchr (start, 0, payload));
            return readsBackAsItself (start, zero != nullptr ? static_cast<size_t> (zero - start) : payload);
        }

        bool var (int depth)
        {
            int numBytes = 0;

            if (! compressedInt (numBytes) || numBytes < 0 || static_cast<size_t> (numBytes) > remaining())
                return false;

            if (numBytes == 0)
                return true;

            juce::uint8 marker = 0;
            byte (marker);
            const auto payload = static_cast<size_t> (numBytes - 1);

            switch (marker)
            {
                case markerInt:         return payload == 4 && skip (payload);
                case markerDouble:
                case markerInt64:       return payload == 8 && skip (payload);
                case markerBoolTrue:
                case markerBoolFalse:
                case markerUndefined:   return payload == 0;
                case markerString:      return text (payload);
                case markerBinary:      return skip (payload);

                case markerArray:
                {
                    if (depth > maximumDepth)
                        return false;

                    const auto end = position + payload;
                    int numItems = 0;

                    if (! count (numItems, 1))
                        return false;

                    totalArrayItems += numItems;

                    if (totalArrayItems > StateChunkReader::maximumArrayItems)
                        return false;

                    for (int i = 0; i < numItems; ++i)
                        if (! var (depth + 1))
                            return false;

                    return position <= end;
                }

                default:                return skip (payload);
            }
        }

        const juce::uint8* bytes;
        size_t size;
        size_t position = 0;

        // Counted before the items are walked, so that a count far beyond a limit is
        // refused at once. Each is at most its limit plus one count (below 2^31), so the
        // sums cannot overflow.
        int numNodes = 0;
        juce::int64 totalProperties = 0;
        juce::int64 totalArrayItems = 0;
    };
} // namespace

namespace
{
    juce::int64 countArrayItems (const juce::var& value)
    {
        juce::int64 count = 0;

        if (const auto* items = value.getArray())
            for (const auto& item : *items)
                count += 1 + countArrayItems (item);

        return count;
    }

    void countContent (const juce::ValueTree& node, juce::int64& nodes, juce::int64& properties, juce::int64& arrayItems)
    {
        ++nodes;
        properties += node.getNumProperties();

        for (int i = 0; i < node.getNumProperties(); ++i)
            arrayItems += countArrayItems (node.getProperty (node.getPropertyName (i)));

        for (const auto& child : node)
            countContent (child, nodes, properties, arrayItems);
    }
} // namespace

bool StateChunkReader::isWithinLimits (const juce::ValueTree& tree)
{
    juce::int64 nodes = 0, properties = 0, arrayItems = 0;
    countContent (tree, nodes, properties, arrayItems);
    return nodes <= maximumNodes && properties <= maximumProperties && arrayItems <= maximumArrayItems;
}

bool StateChunkReader::isWellFormed (const void* data, size_t numBytes)
{
    return Walker (data, numBytes).tree (0);
}

juce::ValueTree StateChunkReader::read (const void* data, size_t numBytes, const juce::Identifier& expectedType)
{
    if (! isWellFormed (data, numBytes))
        return {};

    auto tree = juce::ValueTree::readFromData (data, numBytes);

    if (! tree.hasType (expectedType))
        return {};

    return tree;
}
