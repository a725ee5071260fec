#include <BinaryData.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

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
    image,
    wav,
    font
};

struct CatalogueEntry
{
    const char* name;
    const char* originalFilename;
    Kind kind;
    int width = 0;       // images: pixel width
    int frameHeight = 0; // images: height of one frame (the whole image for single images)
    int frames = 0;      // images: number of frames stacked vertically
    int channels = 0;    // wav
    double sampleRate = 0.0;
    juce::int64 lengthInFrames = 0;
};

CatalogueEntry image (const char* name, const char* file, int w, int frameH, int frames)
{
    return { name, file, Kind::image, w, frameH, frames };
}

CatalogueEntry wav (const char* name, const char* file, int channels, double rate, juce::int64 frames)
{
    CatalogueEntry e { name, file, Kind::wav };
    e.channels = channels;
    e.sampleRate = rate;
    e.lengthInFrames = frames;
    return e;
}

const std::vector<CatalogueEntry>& catalogue()
{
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
    return data != nullptr ? juce::ImageFileFormat::loadFrom (data, (size_t) size) : juce::Image();
}

//==============================================================================
// Impulse responses: decoding and measuring.
struct DecodedWav
{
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

    if (data == nullptr)
        return result;

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));

    if (reader == nullptr)
        return result;

    result.channels = (int) reader->numChannels;
    result.sampleRate = reader->sampleRate;
    result.bitsPerSample = reader->bitsPerSample;
    result.length = reader->lengthInSamples;
    result.samples.setSize (result.channels, (int) result.length);
    reader->read (&result.samples, 0, (int) result.length, 0, true, true);
    return result;
}

/** Format tag of the 'fmt ' chunk, found by walking the RIFF chunks; -1 if there is none. */
int wavFormatTag (const char* name)
{
    int size = 0;
    auto* data = reinterpret_cast<const unsigned char*> (BinaryData::getNamedResource (name, size));

    if (data == nullptr || size < 12 || std::memcmp (data, "RIFF", 4) != 0 || std::memcmp (data + 8, "WAVE", 4) != 0)
        return -1;

    for (int pos = 12; pos + 8 <= size;)
    {
        const auto chunkSize = (int) juce::ByteOrder::littleEndianInt (data + pos + 4);

        if (std::memcmp (data + pos, "fmt ", 4) == 0 && pos + 10 <= size)
            return juce::ByteOrder::littleEndianShort (data + pos + 8);

        pos += 8 + chunkSize + (chunkSize & 1);
    }

    return -1;
}

/** Magnitude response of one channel from a zero-padded FFT. */
class Spectrum
{
public:
    Spectrum (const juce::AudioBuffer<float>& buffer, int channel, double rate)
        : sampleRate (rate)
    {
        int order = 17;

        while ((1 << order) < 4 * buffer.getNumSamples())
            ++order;

        size = 1 << order;
        magnitudes.assign ((size_t) (2 * size), 0.0f);
        std::copy (buffer.getReadPointer (channel), buffer.getReadPointer (channel) + buffer.getNumSamples(),
                   magnitudes.begin());
        juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (magnitudes.data(), true);
        reference = at (1000.0);
    }

    float at (double hz) const { return magnitudes[(size_t) bin (hz)]; }

    /** Level at a frequency in dB relative to the 1 kHz gain. */
    double relativeDb (double hz) const { return toDb (at (hz) / reference); }

    double absoluteDb (double hz) const { return toDb (at (hz)); }

    double bandMaxDb (double lo, double hi) const
    {
        float largest = 0.0f;

        for (int b = bin (lo); b <= bin (hi); ++b)
            largest = std::max (largest, magnitudes[(size_t) b]);

        return toDb (largest / reference);
    }

    double bandMinDb (double lo, double hi) const
    {
        float smallest = std::numeric_limits<float>::max();

        for (int b = bin (lo); b <= bin (hi); ++b)
            smallest = std::min (smallest, magnitudes[(size_t) b]);

        return toDb (smallest / reference);
    }

    /** First frequency above 1 kHz where the response falls 3 dB below its 1 kHz gain. */
    double minus3DbPoint() const
    {
        const auto limit = reference * std::pow (10.0f, -3.0f / 20.0f);

        for (int b = bin (1000.0); b <= size / 2; ++b)
            if (magnitudes[(size_t) b] < limit)
                return b * sampleRate / size;

        return sampleRate / 2;
    }

    double sampleRate;
    int size = 0;
    std::vector<float> magnitudes;
    float reference = 1.0f;

private:
    int bin (double hz) const { return juce::jlimit (0, size / 2, (int) std::lround (hz * size / sampleRate)); }
    static double toDb (double gain) { return 20.0 * std::log10 (std::max (gain, 1.0e-30)); }
};

float peakOf (const juce::AudioBuffer<float>& buffer)
{
    float peak = 0.0f;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        peak = std::max (peak, buffer.getMagnitude (ch, 0, buffer.getNumSamples()));

    return peak;
}
} // namespace

//==============================================================================
TEST (ResourcesCatalogue, LookupEdgeCases)
{
    int size = 123;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);

    size = 123;
    EXPECT_EQ (BinaryData::getNamedResource ("", size), nullptr);
    EXPECT_EQ (size, 0);

    size = 123;
    EXPECT_EQ (BinaryData::getNamedResource ("save_icon_png", size), nullptr);
    EXPECT_EQ (size, 0);

    EXPECT_EQ (BinaryData::getNamedResource ("Save_Icon_png", size), BinaryData::Save_Icon_png);
    EXPECT_EQ (size, BinaryData::Save_Icon_pngSize);
    EXPECT_GT (size, 0);

    size = 123;
    EXPECT_EQ (BinaryData::getNamedResource ("Not_A_Resource_png", size), nullptr);
    EXPECT_EQ (size, 0);

    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("Fader_Sample_Rate_142x474px_png"),
                  "Fader_Sample Rate_142x474px.png");
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("Not_A_Resource_png"), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("save_icon_png"), nullptr);
}

TEST (ResourcesCatalogue, HoldsExactlyTheListedFilesInOrder)
{
    const auto& entries = catalogue();
    ASSERT_EQ (BinaryData::namedResourceListSize, (int) entries.size());

    for (size_t i = 0; i < entries.size(); ++i)
    {
        SCOPED_TRACE (entries[i].name);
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
        EXPECT_EQ (std::memcmp (bytes, "\x89PNG\r\n\x1a\n", 8), 0);
        EXPECT_EQ (bytes[24], 8);
        EXPECT_EQ (bytes[25], 3);

        const auto img = loadImage (e.name);
        ASSERT_TRUE (img.isValid());
        EXPECT_EQ (img.getWidth(), e.width);
        EXPECT_EQ (img.getHeight(), e.frameHeight * e.frames);
        EXPECT_EQ (img.getHeight() % e.frameHeight, 0);
    }
}

TEST (ResourcesImages, FilmStripsChangeFromFirstToLastFrame)
{
    for (const auto& e : catalogue())
    {
        if (e.kind != Kind::image || e.frames < 2)
            continue;

        SCOPED_TRACE (e.name);
        const auto img = loadImage (e.name);
        ASSERT_TRUE (img.isValid());
        const auto last = (e.frames - 1) * e.frameHeight;
        int differing = 0;

        for (int y = 0; y < e.frameHeight; ++y)
            for (int x = 0; x < e.width; ++x)
                if (img.getPixelAt (x, y) != img.getPixelAt (x, last + y))
                    ++differing;

        EXPECT_GT (differing, 50);
    }
}

TEST (ResourcesImages, MeterStripsLightTheirOwnColumnsOnly)
{
    struct Case
    {
        const char* name;
        int barFirst, barLast;
    };

    for (const auto& c : { Case { "Vertical_VU_Left_156x274px_png", 38, 75 }, Case { "Vertical_VU_Right_156x274px_png", 78, 115 } })
    {
        SCOPED_TRACE (c.name);
        const auto img = loadImage (c.name);
        ASSERT_EQ (img.getHeight(), 15 * 274);

        // Frame 0 is fully transparent, so a silent meter shows the panel behind it.
        for (int y = 0; y < 274; ++y)
            for (int x = 0; x < 156; ++x)
                ASSERT_EQ (img.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;

        const auto centre = (c.barFirst + c.barLast) / 2;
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
        EXPECT_EQ (w.sampleRate, e.sampleRate);
        EXPECT_EQ (w.bitsPerSample, 24u);
        EXPECT_EQ (w.length, e.lengthInFrames);
        EXPECT_LT (peakOf (w.samples), 1.0f);
    }
}

TEST (ResourcesImpulseResponses, MeetTheirDesignFigures)
{
    using Check = std::function<void (const DecodedWav&, const std::vector<Spectrum>&)>;

    struct Case
    {
        const char* name;
        double levelAt1kHz;
        Check check;
    };

    const auto inRange = [] (double v, double lo, double hi) { return v >= lo && v <= hi; };

    const std::vector<Case> cases {
        { "MPC60A_wav", -6.0, [&] (const DecodedWav& w, const std::vector<Spectrum>& s)
          {
              EXPECT_TRUE (inRange (s[0].minus3DbPoint(), 17000.0, 18000.0)) << s[0].minus3DbPoint();
              EXPECT_LE (s[0].bandMaxDb (20000.0, 22000.0), -60.0);
              EXPECT_TRUE (inRange (s[0].relativeDb (60.0), 0.3, 1.0)) << s[0].relativeDb (60.0);

              const auto peak = peakOf (w.samples);
              EXPECT_LE (peak, 0.5f);
              const auto tailStart = (int) w.length - (int) (0.010 * w.sampleRate);
              EXPECT_LE (w.samples.getMagnitude (0, tailStart, (int) w.length - tailStart), peak * std::pow (10.0f, -90.0f / 20.0f));
          } },
        { "AKAI_S1000_wav", 0.0, [&] (const DecodedWav&, const std::vector<Spectrum>& s)
          {
              for (const auto& c : s)
              {
                  EXPECT_GE (c.relativeDb (20000.0), -0.8);
                  EXPECT_TRUE (inRange (c.minus3DbPoint(), 20200.0, 20700.0)) << c.minus3DbPoint();
                  EXPECT_LE (c.relativeDb (22050.0), -25.0);
                  EXPECT_LE (c.bandMaxDb (24100.0, 48000.0), -70.0);
              }

              double worst = 0.0;
              for (double f = 20.0; f <= 18000.0; f += 10.0)
                  worst = std::max (worst, std::abs (s[0].absoluteDb (f) - s[1].absoluteDb (f)));
              EXPECT_LE (worst, 0.1);
          } },
        { "SP1200_1_dc_wav", 0.0, [&] (const DecodedWav& w, const std::vector<Spectrum>& s)
          {
              EXPECT_TRUE (inRange (s[0].bandMaxDb (6000.0, 6500.0), 1.8, 2.6)) << s[0].bandMaxDb (6000.0, 6500.0);
              EXPECT_TRUE (inRange (s[0].minus3DbPoint(), 9500.0, 10500.0)) << s[0].minus3DbPoint();
              EXPECT_TRUE (inRange (s[0].relativeDb (13020.0), -13.0, -8.0));
              EXPECT_TRUE (inRange (s[0].relativeDb (20000.0), -30.0, -20.0));
              EXPECT_LE (s[0].relativeDb (26000.0), -35.0);
              EXPECT_TRUE (inRange (s[0].relativeDb (20.0), 0.5, 2.0)) << s[0].relativeDb (20.0);
              EXPECT_EQ (std::memcmp (w.samples.getReadPointer (0), w.samples.getReadPointer (1), sizeof (float) * (size_t) w.length), 0);
          } },
        { "EPS16_11_8K_wav", -2.28, [&] (const DecodedWav&, const std::vector<Spectrum>& s)
          {
              for (const auto& c : s)
              {
                  // The design ripples by its full 0.5 dB; the noise tail and rounding add thousandths.
                  EXPECT_LE (c.bandMaxDb (20.0, 7500.0) - c.bandMinDb (20.0, 7500.0), 0.51);
                  EXPECT_TRUE (inRange (c.minus3DbPoint(), 8000.0, 8300.0)) << c.minus3DbPoint();
                  EXPECT_LE (c.relativeDb (9000.0), -35.0);
                  EXPECT_LE (c.bandMaxDb (10000.0, 22000.0), -55.0);
              }
          } },
        { "ROLANDS550_wav", 1.94, [&] (const DecodedWav&, const std::vector<Spectrum>& s)
          {
              EXPECT_TRUE (inRange (s[0].relativeDb (13000.0), -2.5, -1.5)) << s[0].relativeDb (13000.0);
              EXPECT_TRUE (inRange (s[0].minus3DbPoint(), 13300.0, 13800.0)) << s[0].minus3DbPoint();
              EXPECT_LE (s[0].bandMaxDb (15000.0, 22000.0), -50.0);
              EXPECT_TRUE (inRange (s[0].relativeDb (180.0), 0.7, 1.3)) << s[0].relativeDb (180.0);
          } },
        { "SK200line_wav", 18.4, [&] (const DecodedWav& w, const std::vector<Spectrum>& s)
          {
              EXPECT_TRUE (inRange (s[0].minus3DbPoint(), 4200.0, 4600.0)) << s[0].minus3DbPoint();
              EXPECT_TRUE (inRange (s[0].relativeDb (5500.0), -9.0, -5.0)) << s[0].relativeDb (5500.0);
              EXPECT_TRUE (inRange (s[0].relativeDb (7000.0), -16.0, -10.0)) << s[0].relativeDb (7000.0);
              EXPECT_LE (s[0].relativeDb (10100.0), -22.0);
              EXPECT_TRUE (inRange (s[0].relativeDb (50.0), -4.0, -2.0)) << s[0].relativeDb (50.0);
              EXPECT_LE (peakOf (w.samples), 0.9f);
              EXPECT_EQ (std::memcmp (w.samples.getReadPointer (0), w.samples.getReadPointer (1), sizeof (float) * (size_t) w.length), 0);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto w = decodeWav (c.name);
        ASSERT_GT (w.length, 0);

        std::vector<Spectrum> spectra;
        for (int ch = 0; ch < w.channels; ++ch)
        {
            spectra.emplace_back (w.samples, ch, w.sampleRate);
            EXPECT_NEAR (spectra.back().absoluteDb (1000.0), c.levelAt1kHz, 0.1) << "channel " << ch;
        }

        c.check (w, spectra);
    }
}

//==============================================================================
TEST (ResourcesFont, LoadsAsTheDigitTypeface)
{
    auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::_01_Digit_ttf, (size_t) BinaryData::_01_Digit_ttfSize);
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "01 Digit");

    // Every character a value label shows has a real glyph of its own.
    juce::Font font (typeface);
    font.setHeight (28.0f);
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    const juce::String text ("0123456789.-+ %:AZaz");
    font.getGlyphPositions (text, glyphs, offsets);
    ASSERT_EQ (glyphs.size(), text.length());

    for (int i = 0; i < glyphs.size(); ++i)
        EXPECT_GT (glyphs[i], 0) << "character " << i;

    EXPECT_GT (font.getStringWidthFloat ("44100 Hz "), 0.0f);
}
