#include "NonFiniteNumbers.h"
#include "ProcessorTestHelpers.h"

#include "ParameterIDs.h"
#include "StateChunkReader.h"

#include <cmath>
#include <utility>
#include <vector>

using namespace crundel::test;
namespace ID = ParameterIDs;

namespace
{
    juce::MemoryBlock chunkOf (const juce::ValueTree& tree)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream stream (block, false);
        tree.writeToStream (stream);
        return block;
    }

    void restore (TessaformAudioProcessor& p, const juce::MemoryBlock& chunk)
    {
        p.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    }
} // namespace

TEST (State, ChunkIsTheTreesStreamAndReplacesOldContent)
{
    TessaformAudioProcessor p;
    setParameter (p, ID::driveKnob, 1.5f);

    juce::MemoryBlock block ("old content that is much longer than nothing at all", 52);
    p.getStateInformation (block);

    // The latest parameter value is in the chunk even before the framework's periodic flush.
    EXPECT_EQ (block, chunkOf (p.getValueTreeState().state));
    EXPECT_EQ (juce::ValueTree::readFromData (block.getData(), block.getSize())
                   .getChildWithProperty ("id", ID::driveKnob)
                   .getProperty ("value"),
               juce::var (1.5f));
}

TEST (State, RoundTripRestoresParametersAndPresetProperties)
{
    TessaformAudioProcessor p;
    setParameter (p, ID::driveKnob, 1.25f);
    setParameter (p, ID::typeDbutton, 1.0f);
    p.getValueTreeState().state.setProperty ("Current_Selected_Preset", "Saved", nullptr);
    const auto saved = getState (p);

    setParameter (p, ID::driveKnob, 0.0f);
    setParameter (p, ID::typeDbutton, 0.0f);
    p.getValueTreeState().state.setProperty ("Current_Selected_Preset", "Other", nullptr);

    TessaformAudioProcessor fresh;
    for (auto* target : { &p, &fresh })
    {
        restore (*target, saved);
        EXPECT_FLOAT_EQ (getParameter (*target, ID::driveKnob), 1.25f);
        EXPECT_EQ (getParameter (*target, ID::typeDbutton), 1.0f);
        EXPECT_EQ (target->getValueTreeState().state.getProperty ("Current_Selected_Preset"), juce::var ("Saved"));
        EXPECT_EQ (getState (*target), saved);
    }
}

TEST (State, MissingChildrenKeepTheirValuesAndValuelessChildrenTakeDefaults)
{
    TessaformAudioProcessor p;
    setParameter (p, ID::driveKnob, 1.0f);
    setParameter (p, ID::widthKnob, 0.5f);
    setParameter (p, ID::bitrateKnob, 8.0f);

    juce::ValueTree tree ("Compressor");
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", ID::widthKnob }, { "value", -0.25f } }), nullptr);
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", ID::bitrateKnob } }), nullptr);
    restore (p, chunkOf (tree));

    EXPECT_FLOAT_EQ (getParameter (p, ID::widthKnob), -0.25f);
    EXPECT_FLOAT_EQ (getParameter (p, ID::bitrateKnob), 24.0f);
    EXPECT_FLOAT_EQ (getParameter (p, ID::driveKnob), 1.0f);
}

TEST (State, BadChunksChangeNothing)
{
    TessaformAudioProcessor p;
    setParameter (p, ID::driveKnob, 0.7f);
    const auto before = getState (p);

    juce::Random random (42);
    std::vector<std::pair<juce::String, juce::MemoryBlock>> chunks;

    auto add = [&chunks] (juce::String name, juce::MemoryBlock block) { chunks.emplace_back (std::move (name), std::move (block)); };
    auto bytes = [] (std::initializer_list<int> values)
    {
        juce::MemoryBlock block;
        for (auto v : values)
            block.append (&v, 1);
        return block;
    };

    add ("empty", {});

    // Another program's tree, and a tree of the right type inside something else.
    add ("other root type", chunkOf (juce::ValueTree ("Reverb", { { "mix", 1.0f } })));

    // Another program's tree of the same root type, holding no parameter of ours.
    juce::ValueTree sameType ("Compressor", { { "Current_Selected_Preset", "Theirs" } });
    sameType.appendChild (juce::ValueTree ("PARAM", { { "id", "threshold" }, { "value", -12.0 } }), nullptr);
    sameType.appendChild (juce::ValueTree ("PARAM", { { "id", 5 }, { "value", 1.0 } }), nullptr);
    sameType.appendChild (juce::ValueTree ("OTHER", { { "id", ID::driveKnob }, { "value", 1.0 } }), nullptr);
    add ("same root type, no parameter of ours", chunkOf (sameType));
    add ("same root type, nothing inside", chunkOf (juce::ValueTree ("Compressor")));

    // A text value whose bytes are not UTF-8: the framework reads it as one text and saves
    // it as another, so the value would change with every save (here, from 2 to 0).
    auto withText = juce::ValueTree::readFromData (before.getData(), before.getSize());
    withText.appendChild (juce::ValueTree ("EXTRA", { { "id", ID::driveKnob }, { "value", "XXXXX" } }), nullptr);
    auto notUtf8 = chunkOf (withText);
    const char placeholder[] = "XXXXX", rawText[] = { '\xec', 'o', 'z', '2', 'd' };
    auto* bytesOfChunk = static_cast<char*> (notUtf8.getData());
    auto* at = std::search (bytesOfChunk, bytesOfChunk + notUtf8.getSize(), placeholder, placeholder + sizeof (rawText));
    ASSERT_NE (at, bytesOfChunk + notUtf8.getSize());
    std::copy (rawText, rawText + sizeof (rawText), at);
    add ("a text value that is not UTF-8", notUtf8);

    // A real state padded with a megabyte of empty children: the framework would build
    // them all, at about fifty times their size.
    auto padded = juce::ValueTree::readFromData (before.getData(), before.getSize());
    for (int i = 0; i < 250000; ++i)
        padded.appendChild (juce::ValueTree ("J"), nullptr);
    add ("a megabyte of empty children", chunkOf (padded));

    for (int length : { 1, 7, 100, 5000 })
    {
        juce::MemoryBlock noise ((size_t) length);
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        add ("random " + juce::String (length), noise);
    }

    // Every truncation of a real chunk.
    for (size_t length = 1; length < before.getSize(); length += 7)
        add ("truncated " + juce::String ((int) length), juce::MemoryBlock (before.getData(), length));

    // Counts that promise far more than the bytes hold: the framework would loop or
    // allocate for them.
    add ("huge property count", bytes ({ 'C', 'o', 'm', 'p', 'r', 'e', 's', 's', 'o', 'r', 0, 4, 0xff, 0xff, 0xff, 0x7f }));
    add ("huge child count", bytes ({ 'C', 'o', 'm', 'p', 'r', 'e', 's', 's', 'o', 'r', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f }));
    add ("huge binary", bytes ({ 'C', 'o', 'm', 'p', 'r', 'e', 's', 's', 'o', 'r', 0, 1, 1, 'x', 0, 4, 0xff, 0xff, 0xff, 0x7f, 8 }));
    add ("huge array", bytes ({ 'C', 'o', 'm', 'p', 'r', 'e', 's', 's', 'o', 'r', 0, 1, 1, 'x', 0, 1, 6, 7, 4, 0xff, 0xff, 0xff, 0x7f }));

    // Names that are not UTF-8 (a stray continuation byte, an overlong zero): the framework
    // would read them as an empty name, write that, and the state saved next would not load.
    add ("name not UTF-8", bytes ({ 'C', 'o', 'm', 'p', 'r', 'e', 's', 's', 'o', 'r', 0, 1, 1, 0x80, 'x', 0, 0, 0 }));
    add ("overlong zero in a name", bytes ({ 'C', 'o', 'm', 'p', 'r', 'e', 's', 's', 'o', 'r', 0, 1, 1, 0xc0, 0x80, 0, 0, 0 }));

    // Children nested deeper than the stack should ever be asked to follow.
    // (Written into a block of its final size: appending grows it by reallocation at every step.)
    constexpr size_t numLevels = 100000, levelSize = 14;
    juce::MemoryBlock deep (numLevels * levelSize);
    for (size_t level = 0; level < numLevels; ++level)
        deep.copyFrom ("Compressor\0\0\1\1", static_cast<int> (level * levelSize), levelSize);
    add ("deep nesting", deep);

    // A huge chunk of plausible bytes.
    juce::MemoryBlock huge (64 << 20, true);
    add ("64 MB of zeros", huge);

    for (const auto& [name, chunk] : chunks)
    {
        SCOPED_TRACE (name);
        restore (p, chunk);
        EXPECT_EQ (getState (p), before);
        EXPECT_FLOAT_EQ (getParameter (p, ID::driveKnob), 0.7f);
    }

    p.setStateInformation (nullptr, 0);
    p.setStateInformation (before.getData(), -5);
    EXPECT_EQ (getState (p), before);
}

TEST (State, WellFormedChunksOfEveryValueKindAreAccepted)
{
    juce::ValueTree tree ("Compressor");
    tree.setProperty ("int", 3, nullptr);
    tree.setProperty ("int64", (juce::int64) 1 << 40, nullptr);
    tree.setProperty ("double", 0.5, nullptr);
    tree.setProperty ("bool", true, nullptr);
    tree.setProperty ("string", "text", nullptr);
    tree.setProperty ("binary", juce::var (juce::MemoryBlock ("abc", 3)), nullptr);
    tree.setProperty ("array", juce::Array<juce::var> { 1, "two", juce::Array<juce::var> { 3.0 } }, nullptr);
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", "x" } }), nullptr);

    const auto chunk = chunkOf (tree);
    EXPECT_TRUE (StateChunkReader::isWellFormed (chunk.getData(), chunk.getSize()));
    EXPECT_TRUE (StateChunkReader::read (chunk.getData(), chunk.getSize(), "Compressor").isEquivalentTo (tree));
    EXPECT_FALSE (StateChunkReader::read (chunk.getData(), chunk.getSize(), "Other").isValid());
}

TEST (State, ValuesThatAreNotNumbersKeepTheCurrentValue)
{
    TessaformAudioProcessor p;
    setParameter (p, ID::driveKnob, 1.0f);
    setParameter (p, ID::widthKnob, 0.5f);
    setParameter (p, ID::typeBbutton, 1.0f);

    juce::ValueTree tree ("Compressor");
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", ID::driveKnob }, { "value", std::numeric_limits<double>::quiet_NaN() } }), nullptr);
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", ID::widthKnob }, { "value", "nan" } }), nullptr);
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", ID::bitrateKnob }, { "value", std::numeric_limits<double>::infinity() } }), nullptr);

    // A damaged tree may name a parameter twice; the framework reads every child, so the
    // last one decides, and its damaged value keeps the value from before the restore
    // (which is neither the first child's value nor the default).
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", ID::typeBbutton }, { "value", 0.0 } }), nullptr);
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", ID::typeBbutton }, { "value", "-nan" } }), nullptr);
    restore (p, chunkOf (tree));

    for (auto* parameter : p.getParameters())
        EXPECT_TRUE (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f) << parameter->getName (100);

    EXPECT_FLOAT_EQ (getParameter (p, ID::driveKnob), 1.0f);
    EXPECT_FLOAT_EQ (getParameter (p, ID::widthKnob), 0.5f);
    EXPECT_FLOAT_EQ (getParameter (p, ID::bitrateKnob), 24.0f);
    EXPECT_EQ (getParameter (p, ID::typeBbutton), 1.0f);
}

// The framework turns properties into text (every child's id, for one), and its text of a
// number that is not finite is undefined: no such number gets past a restore.
TEST (State, NumbersThatAreNotFiniteAnywhereAreRemoved)
{
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<double>::infinity();

    TessaformAudioProcessor p;
    setParameter (p, ID::driveKnob, 1.0f);
    setParameter (p, ID::widthKnob, 0.5f);

    juce::ValueTree tree ("Compressor", { { "Current_Selected_Preset", -inf }, { "Preset_Has_Been_Modified", nan } });
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", nan }, { "value", 0.25 } }), nullptr);
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", inf }, { "value", nan } }), nullptr);
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", ID::widthKnob }, { "value", 0.75 }, { "note", juce::Array<juce::var> { 1.0, nan } } }), nullptr);

    juce::ValueTree nested ("PARAM", { { "id", ID::bitrateKnob }, { "value", 12.0 } });
    nested.appendChild (juce::ValueTree ("EXTRA", { { "level", -inf }, { "kept", 3.5 } }), nullptr);
    tree.appendChild (nested, nullptr);

    restore (p, chunkOf (tree));

    const auto& state = p.getValueTreeState().state;
    EXPECT_EQ (findNonFiniteNumber (state), juce::String());

    // The finite rest is restored; parameters without a usable child keep their values.
    EXPECT_FLOAT_EQ (getParameter (p, ID::widthKnob), 0.75f);
    EXPECT_FLOAT_EQ (getParameter (p, ID::bitrateKnob), 12.0f);
    EXPECT_FLOAT_EQ (getParameter (p, ID::driveKnob), 1.0f);
    EXPECT_EQ (state.getChildWithProperty ("id", ID::bitrateKnob).getChildWithName ("EXTRA").getProperty ("kept"), juce::var (3.5));

    for (auto* parameter : p.getParameters())
        EXPECT_TRUE (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f) << parameter->getName (100);
}

// A chunk's tree may hold far more than this plug-in ever writes (24 nodes, 48 properties),
// up to the reader's limits; one more is refused before the framework builds anything.
TEST (State, TreesBeyondTheSizeLimitsAreRefused)
{
    TessaformAudioProcessor p;
    const auto real = p.getValueTreeState().copyState();
    const auto realNodes = 1 + real.getNumChildren();
    auto realProperties = real.getNumProperties();

    for (const auto& child : real)
        realProperties += child.getNumProperties();

    ASSERT_EQ (realNodes, 24);
    ASSERT_EQ (realProperties, 48);

    struct Case
    {
        const char* what;
        int extraNodes, extraProperties, arrayItems;
        bool accepted;
    };

    const Case cases[] = {
        { "nodes at the limit", StateChunkReader::maximumNodes - realNodes, 0, 0, true },
        { "one node more", StateChunkReader::maximumNodes - realNodes + 1, 0, 0, false },
        { "properties at the limit", 0, StateChunkReader::maximumProperties - realProperties, 0, true },
        { "one property more", 0, StateChunkReader::maximumProperties - realProperties + 1, 0, false },
        { "array items at the limit", 0, 0, StateChunkReader::maximumArrayItems, true },
        { "one array item more", 0, 0, StateChunkReader::maximumArrayItems + 1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto tree = real.createCopy();

        // Junk nodes go one level below a parameter's child, as deep as real nodes go.
        for (int i = 0; i < c.extraNodes; ++i)
            tree.getChild (i % tree.getNumChildren()).appendChild (juce::ValueTree ("J"), nullptr);

        for (int i = 0; i < c.extraProperties; ++i)
            tree.getChild (i % tree.getNumChildren()).setProperty ("p" + juce::String (i), i, nullptr);

        if (c.arrayItems > 0)
        {
            juce::Array<juce::var> items;
            items.resize (c.arrayItems);
            tree.getChild (0).removeProperty ("value", nullptr); // keeps the property count
            tree.getChild (0).setProperty ("value", items, nullptr);
        }

        const auto chunk = chunkOf (tree);
        EXPECT_EQ (StateChunkReader::isWellFormed (chunk.getData(), chunk.getSize()), c.accepted);

        TessaformAudioProcessor target;
        setParameter (target, ID::driveKnob, 0.9f);
        const auto before = getState (target);
        restore (target, chunk);
        EXPECT_EQ (getState (target) == before, ! c.accepted);

        // What the plug-in then saves reads back.
        const auto saved = getState (target);
        EXPECT_TRUE (StateChunkReader::isWellFormed (saved.getData(), saved.getSize()));
    }

    // A tree at the limit that lacks most parameters would grow beyond it once completed
    // with them, and its saved state would not read back: it is refused as well.
    juce::ValueTree sparse ("Compressor");
    sparse.appendChild (juce::ValueTree ("PARAM", { { "id", ID::driveKnob }, { "value", 1.0 } }), nullptr);

    while (1 + sparse.getNumChildren() < StateChunkReader::maximumNodes)
        sparse.appendChild (juce::ValueTree ("J"), nullptr);

    const auto chunk = chunkOf (sparse);
    ASSERT_TRUE (StateChunkReader::isWellFormed (chunk.getData(), chunk.getSize()));

    TessaformAudioProcessor target;
    const auto before = getState (target);
    restore (target, chunk);
    EXPECT_EQ (getState (target), before);
}
