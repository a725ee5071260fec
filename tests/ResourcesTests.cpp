/*
 * Checks the embedded resources against a catalogue written out by hand: every name, original
 * filename and list position, plus what the users of each kind rely on. Images must be 8-bit
 * palette PNGs that decode to the listed width and stacked frame layout. Film strips must differ
 * between their first and last frames, and the two meter strips must light only their own columns.
 * Each WAV must be 24-bit PCM at its listed channel count, rate and length, and must pass the
 * impulse-response design checks from the ir_test helpers, per channel and trimmed where the
 * design says so. The font must load and give every label character a glyph of its own.
 */
#include <BinaryData.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include "ImpulseResponseTestHelpers.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{
//==============================================================================
// The catalogue: every embedded file with what its users rely on.
enum class Kind
{
    // Decides which of an entry's size fields mean anything and which tests look at the entry;
    // fonts use none of them.
    image,
    wav,
    font
};

struct CatalogueEntry
{
    // Identifier passed to BinaryData::getNamedResource, and expected at the same index of
    // namedResourceList.
    const char* name;
    // The name the file had before embedding; it may hold spaces where the identifier has
    // underscores.
    const char* originalFilename;
    Kind kind;
    int width = 0;       // images: pixel width
    int frameHeight = 0; // images: height of one frame (the whole image for single images)
    int frames = 0;      // images: number of frames stacked vertically
    int channels = 0;    // wav
    // WAV only; compared for exact equality with the decoder's rate.
    double sampleRate = 0.0;
    // WAV only: the number of samples per channel.
    juce::int64 lengthInFrames = 0;
};

// Brace initialisation fills the first six fields in declaration order and leaves the WAV fields
// at 0.
CatalogueEntry image (const char* name, const char* file, int w, int frameH, int frames)
{
    return { name, file, Kind::image, w, frameH, frames };
}

CatalogueEntry wav (const char* name, const char* file, int channels, double rate, juce::int64 frames)
{
    // The WAV fields come after the image fields, so they are set by name and the image fields
    // stay at 0.
    CatalogueEntry e { name, file, Kind::wav };
    e.channels = channels;
    e.sampleRate = rate;
    e.lengthInFrames = frames;
    return e;
}

const std::vector<CatalogueEntry>& catalogue()
{
    // Built once on first use, and its order must match namedResourceList entry for entry. For a
    // film strip the decoded height is frameHeight x frames, for example 474 x 129 = 61146 rows
    // for the bit fader.
    static const std::vector<CatalogueEntry> entries {
        { "_01_Digit_ttf", "01 Digit.ttf", Kind::font },
        image ("Crundel_BG_png", "Crundel_BG.png", 1914, 1522, 1),
        image ("Delete_Icon_png", "Delete_Icon.png", 44, 44, 1),
        image ("Save_Icon_png", "Save_Icon.png", 44, 44, 1),
        image ("Left_Icon_png", "Left_Icon.png", 20, 25, 1),
        image ("Right_Icon_png", "Right_Icon.png", 20, 25, 1),
        image ("DiskDrive_618x173px_png", "DiskDrive_618x173px.png", 618, 173, 2),
        image ("HighLow_Pass_Switch_png", "HighLow Pass_Switch.png", 75, 75, 2),
        image ("Machine_Switch_png", "Machine_Switch.png", 117, 146, 2),
        image ("Power_Switch_png", "Power_Switch.png", 137, 117, 2),
        image ("MachineButton_A_167x178px_png", "MachineButton_A_167x178px.png", 167, 178, 2),
        image ("MachineButton_B_178x178px_png", "MachineButton_B_178x178px.png", 178, 178, 2),
        image ("MachineButton_C_178x178px_png", "MachineButton_C_178x178px.png", 178, 178, 2),
        image ("MachineButton_D_178x178px_png", "MachineButton_D_178x178px.png", 178, 178, 2),
        image ("MachineButton_E_178x178px_png", "MachineButton_E_178x178px.png", 178, 178, 2),
        image ("MachineButton_F_178x178px_png", "MachineButton_F_178x178px.png", 178, 178, 2),
        image ("Fader_Bit_143x474px_png", "Fader_Bit_143x474px.png", 143, 474, 129),
        image ("Fader_Sample_Rate_142x474px_png", "Fader_Sample Rate_142x474px.png", 142, 474, 129),
        image ("Fader_Shift_142x472px_png", "Fader_Shift_142x472px.png", 142, 472, 129),
        image ("Fader_Drive_142x474px_png", "Fader_Drive_142x474px.png", 142, 474, 129),
        image ("Fader_Width_142x474px_png", "Fader_Width_142x474px.png", 142, 474, 129),
        image ("Knob_Low_CutOff_153x153px_png", "Knob_Low CutOff_153x153px.png", 153, 153, 129),
        image ("Knob_Low_Res_155x154px_png", "Knob_Low Res_155x154px.png", 155, 154, 129),
        image ("Knob_High_CutOff_154x152px_png", "Knob_High CutOff_154x152px.png", 154, 152, 129),
        image ("Knob_High_Res_155x151px_png", "Knob_High Res_155x151px.png", 155, 151, 129),
        image ("Knob_Input_166x151px_png", "Knob_Input_166x151px.png", 166, 151, 129),
        image ("Knob_Output_165x151px_png", "Knob_Output_165x151px.png", 165, 151, 129),
        image ("Knob_Mix_173x149px_png", "Knob_Mix_173x149px.png", 173, 149, 129),
        image ("Vertical_VU_Left_156x274px_png", "Vertical_VU_Left_156x274px.png", 156, 274, 15),
        image ("Vertical_VU_Right_156x274px_png", "Vertical_VU_Right_156x274px.png", 156, 274, 15),
        wav ("MPC60A_wav", "MPC60A.wav", 1, 44100.0, 5032),
        wav ("AKAI_S1000_wav", "AKAI S1000.wav", 2, 96000.0, 10194),
        wav ("SP1200_1_dc_wav", "SP1200_1_dc.wav", 2, 96000.0, 60328),
        wav ("EPS16_11_8K_wav", "EPS16_11_8K.wav", 2, 44100.0, 4429),
        wav ("ROLANDS550_wav", "ROLANDS550.wav", 1, 44100.0, 6337),
        wav ("SK200line_wav", "SK200line.wav", 2, 44100.0, 3387),
    };
    return entries;
}

juce::Image loadImage (const char* name)
{
    int size = 0;
    auto* data = BinaryData::getNamedResource (name, size);
    // An unknown name yields an invalid image instead of reaching the decoder, so callers assert
    // isValid.
    return data != nullptr ? juce::ImageFileFormat::loadFrom (data, (size_t) size) : juce::Image();
}

//==============================================================================
// Impulse responses: decoding and measuring.
struct DecodedWav
{
    // Left at 0 when the resource is missing or cannot be decoded, so the comparisons in the tests
    // fail.
    int channels = 0;
    double sampleRate = 0.0;
    unsigned int bitsPerSample = 0;
    juce::int64 length = 0;
    juce::AudioBuffer<float> samples;
};

DecodedWav decodeWav (const char* name)
{
    DecodedWav result;
    int size = 0;
    auto* data = BinaryData::getNamedResource (name, size);

    // An unknown resource gives an empty result, with channels, rate and length all 0.
    if (data == nullptr)
        return result;

    juce::WavAudioFormat format;
    // The stream reads the embedded bytes in place without copying them. The reader takes
    // ownership of the stream, and passing true has it deleted even when no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));

    if (reader == nullptr)
        return result;

    result.channels = (int) reader->numChannels;
    result.sampleRate = reader->sampleRate;
    result.bitsPerSample = reader->bitsPerSample;
    result.length = reader->lengthInSamples;
    // The buffer holds the whole file; the 64-bit length is narrowed to int, which the listed
    // lengths fit.
    result.samples.setSize (result.channels, (int) result.length);
    // Reads the whole length into the buffer, starting at frame 0 of both the buffer and the file.
    reader->read (&result.samples, 0, (int) result.length, 0, true, true);
    return result;
}

/** Format tag of the 'fmt ' chunk, found by walking the RIFF chunks; -1 if there is none. */
int wavFormatTag (const char* name)
{
    int size = 0;
    auto* data = reinterpret_cast<const unsigned char*> (BinaryData::getNamedResource (name, size));

    // A RIFF file starts with "RIFF", a 4-byte size and "WAVE"; anything shorter than these 12
    // bytes, or with other tags, has no format chunk to find.
    if (data == nullptr || size < 12 || std::memcmp (data, "RIFF", 4) != 0 || std::memcmp (data + 8, "WAVE", 4) != 0)
        return -1;

    // Each chunk header is 8 bytes, an ASCII id and a little-endian size, and the walk stops once
    // a full header no longer fits.
    for (int pos = 12; pos + 8 <= size;)
    {
        const auto chunkSize = (int) juce::ByteOrder::littleEndianInt (data + pos + 4);

        // The format tag is the first 2 bytes of the chunk's data, at offset 8, so pos + 10 must
        // still lie within the file.
        if (std::memcmp (data + pos, "fmt ", 4) == 0 && pos + 10 <= size)
            return juce::ByteOrder::littleEndianShort (data + pos + 8);

        // A chunk of odd size is followed by one pad byte: a 17-byte chunk moves pos on by 8 + 17
        // + 1 = 26.
        pos += 8 + chunkSize + (chunkSize & 1);
    }

    return -1;
}

} // namespace

//==============================================================================
TEST (ResourcesCatalogue, LookupEdgeCases)
{
    // Each miss starts with size at 123, so the test proves the lookup writes 0 instead of leaving
    // the old size.
    int size = 123;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);

    size = 123;
    EXPECT_EQ (BinaryData::getNamedResource ("", size), nullptr);
    EXPECT_EQ (size, 0);

    size = 123;
    // Lookup is case-sensitive: the lower-case spelling of a real name misses.
    EXPECT_EQ (BinaryData::getNamedResource ("save_icon_png", size), nullptr);
    EXPECT_EQ (size, 0);

    // A hit returns the very array that backs the resource, together with its byte count.
    EXPECT_EQ (BinaryData::getNamedResource ("Save_Icon_png", size), BinaryData::Save_Icon_png);
    EXPECT_EQ (size, BinaryData::Save_Icon_pngSize);
    EXPECT_GT (size, 0);

    size = 123;
    EXPECT_EQ (BinaryData::getNamedResource ("Not_A_Resource_png", size), nullptr);
    EXPECT_EQ (size, 0);

    // The original filename keeps the space that the identifier turns into an underscore.
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("Fader_Sample_Rate_142x474px_png"),
                  "Fader_Sample Rate_142x474px.png");
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("Not_A_Resource_png"), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("save_icon_png"), nullptr);
}

TEST (ResourcesCatalogue, HoldsExactlyTheListedFilesInOrder)
{
    const auto& entries = catalogue();
    // Asserted rather than expected, so the loop below cannot index past the list.
    ASSERT_EQ (BinaryData::namedResourceListSize, (int) entries.size());

    for (size_t i = 0; i < entries.size(); ++i)
    {
        SCOPED_TRACE (entries[i].name);
        // Checked position by position, so reordering the embedded files fails here.
        EXPECT_STREQ (BinaryData::namedResourceList[i], entries[i].name);
        EXPECT_STREQ (BinaryData::originalFilenames[i], entries[i].originalFilename);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (entries[i].name), entries[i].originalFilename);

        int size = 0;
        EXPECT_NE (BinaryData::getNamedResource (entries[i].name, size), nullptr);
        EXPECT_GT (size, 0);
    }
}

TEST (ResourcesImages, DecodeAtTheirSizesAndFrameLayouts)
{
    for (const auto& e : catalogue())
    {
        if (e.kind != Kind::image)
            continue;

        SCOPED_TRACE (e.name);
        int size = 0;
        auto* bytes = reinterpret_cast<const unsigned char*> (BinaryData::getNamedResource (e.name, size));
        ASSERT_NE (bytes, nullptr);

        // PNG with an 8-bit palette: IHDR's bit depth 8 and colour type 3.
        ASSERT_GT (size, 26);
        // After the 8-byte signature comes IHDR, whose data starts at offset 16 after its length
        // and type. Width and height take 8 bytes there, so bit depth sits at 24 and colour type
        // at 25.
        EXPECT_EQ (std::memcmp (bytes, "\x89PNG\r\n\x1a\n", 8), 0);
        EXPECT_EQ (bytes[24], 8);
        EXPECT_EQ (bytes[25], 3);

        const auto img = loadImage (e.name);
        ASSERT_TRUE (img.isValid());
        EXPECT_EQ (img.getWidth(), e.width);
        // Frames are stacked vertically, so the full height is one frame's height times the frame
        // count.
        EXPECT_EQ (img.getHeight(), e.frameHeight * e.frames);
        EXPECT_EQ (img.getHeight() % e.frameHeight, 0);
    }
}

TEST (ResourcesImages, FilmStripsChangeFromFirstToLastFrame)
{
    for (const auto& e : catalogue())
    {
        // Single images have no second frame to compare.
        if (e.kind != Kind::image || e.frames < 2)
            continue;

        SCOPED_TRACE (e.name);
        const auto img = loadImage (e.name);
        ASSERT_TRUE (img.isValid());
        // Top row of the last frame; for a 129-frame fader 474 rows high, that is 128 x 474 =
        // 60672.
        const auto last = (e.frames - 1) * e.frameHeight;
        int differing = 0;

        for (int y = 0; y < e.frameHeight; ++y)
            for (int x = 0; x < e.width; ++x)
                if (img.getPixelAt (x, y) != img.getPixelAt (x, last + y))
                    ++differing;

        // More than 50 differing pixels rules out a strip whose frames are all alike.
        EXPECT_GT (differing, 50);
    }
}

TEST (ResourcesImages, MeterStripsLightTheirOwnColumnsOnly)
{
    struct Case
    {
        const char* name;
        // Inclusive range of the pixel columns that hold this strip's bar.
        int barFirst, barLast;
    };

    for (const auto& c : { Case { "Vertical_VU_Left_156x274px_png", 38, 75 }, Case { "Vertical_VU_Right_156x274px_png", 78, 115 } })
    {
        SCOPED_TRACE (c.name);
        const auto img = loadImage (c.name);
        // 15 frames of 274 rows each, 4110 rows in all.
        ASSERT_EQ (img.getHeight(), 15 * 274);

        // Frame 0 is fully transparent, so a silent meter shows the panel behind it.
        for (int y = 0; y < 274; ++y)
            for (int x = 0; x < 156; ++x)
                ASSERT_EQ (img.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;

        // Middle column of the bar: 56 for the left strip, 96 for the right.
        const auto centre = (c.barFirst + c.barLast) / 2;
        // Rows count from the top of the given frame, and a pixel counts as lit only when its
        // alpha is above 200.
        const auto opaque = [&img] (int frame, int x, int row) { return img.getPixelAt (x, frame * 274 + row).getAlpha() > 200; };

        // Frame 14 lights the bar from row 252 up to row 22; frame 1 only its lowest step.
        EXPECT_TRUE (opaque (14, centre, 252));
        EXPECT_TRUE (opaque (14, centre, 22));
        EXPECT_TRUE (opaque (1, centre, 248));
        EXPECT_FALSE (opaque (1, centre, 200));
        EXPECT_FALSE (opaque (14, centre, 10));

        // The other strip's bar columns stay clear, so the two strips overlay cleanly.
        const auto otherCentre = c.barFirst == 38 ? 96 : 56;
        EXPECT_FALSE (opaque (14, otherCentre, 150));
    }
}

//==============================================================================
TEST (ResourcesImpulseResponses, DecodeIn24BitPcmAtTheirFormats)
{
    for (const auto& e : catalogue())
    {
        if (e.kind != Kind::wav)
            continue;

        SCOPED_TRACE (e.name);
        EXPECT_EQ (wavFormatTag (e.name), 1); // WAVE_FORMAT_PCM

        const auto w = decodeWav (e.name);
        EXPECT_EQ (w.channels, e.channels);
        // Compared exactly: the decoded rate must equal the listed rate, not merely come close.
        EXPECT_EQ (w.sampleRate, e.sampleRate);
        EXPECT_EQ (w.bitsPerSample, 24u);
        EXPECT_EQ (w.length, e.lengthInFrames);
        // The peak of every channel must stay below 1.0, full scale.
        EXPECT_LT (ir_test::peakOf (w.samples), 1.0f);
    }
}

TEST (ResourcesImpulseResponses, MeetTheirDesignFigures)
{
    for (const auto& design : ir_test::designs())
    {
        SCOPED_TRACE (design.resourceName);
        const auto w = decodeWav (design.resourceName);
        ASSERT_GT (w.length, 0);
        // The design figures hold for the file's own rate, so a file at any other rate fails
        // before the checks run.
        ASSERT_EQ (w.sampleRate, design.fileRate);

        if (! design.trimmed)
        {
            // An untrimmed response is checked as one buffer holding all its channels, with the
            // file's rate passed for both rate arguments.
            ir_test::DesignChecker checker (w.samples, w.sampleRate, w.sampleRate);
            design.checks (checker);
            continue;
        }

        // A trimmed machine's response is loaded after the convolution cuts what lies below
        // -80 dB full scale at its ends; each channel must meet the design as it would be loaded.
        for (int ch = 0; ch < w.channels; ++ch)
        {
            SCOPED_TRACE ("channel " + std::to_string (ch) + ", trimmed");
            // Each channel is taken on its own and cut the way the convolution cuts it before it
            // is checked.
            const auto trimmed = ir_test::trimmedAsTheConvolutionDoes (ir_test::channelOf (w.samples, ch));
            ir_test::DesignChecker checker (trimmed, w.sampleRate, w.sampleRate);
            design.checks (checker);
        }
    }
}

//==============================================================================
TEST (ResourcesFont, LoadsAsTheDigitTypeface)
{
    // Builds the typeface straight from the embedded bytes; a null result means they did not load
    // as a font.
    auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::_01_Digit_ttf, (size_t) BinaryData::_01_Digit_ttfSize);
    ASSERT_NE (typeface, nullptr);
    // The name comes from the font data itself.
    EXPECT_EQ (typeface->getName(), "01 Digit");

    // Every character a value label shows has a real glyph of its own.
    juce::Font font (typeface);
    font.setHeight (28.0f);
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    // Digits, signs, point, space, percent, colon and the letters at both ends of each case.
    const juce::String text ("0123456789.-+ %:AZaz");
    font.getGlyphPositions (text, glyphs, offsets);
    // One glyph per character, so each index below lines up with a character of the text.
    ASSERT_EQ (glyphs.size(), text.length());

    for (int i = 0; i < glyphs.size(); ++i)
        EXPECT_GT (glyphs[i], 0) << "character " << i;

    // A sample rate label such as this one must come out with a positive width at height 28.
    EXPECT_GT (font.getStringWidthFloat ("44100 Hz "), 0.0f);
}
