/*
 * Checks that each custom look paints a rotary slider as a single frame cut from a vertical strip
 * of 129 frames, with the frame chosen by the value within the range. FrameFinder gives a slider
 * the size of one frame and one of the looks, renders it, and compares the result pixel for pixel
 * with frames cropped from the strip. lookCases supplies each look's strip, frame size, range and
 * value-to-frame table. The tests cover the table, drawing in a larger slider, and sliders
 * attached to the processor's parameters.
 */
#include "EditorTestHelpers.h"

#include "CustomLookAndFeel.h"
#include "ParameterIDs.h"

#include <BinaryData.h>

#include <memory>
#include <vector>

using namespace crundel::test;

namespace
{
    // Frames are indexed 0 to 128, so each strip must be exactly 129 frame heights tall.
    constexpr int stripFrames = 129;

    // Describes one look: a factory for it, its strip image in binary data and the frame size. It
    // also holds the slider range and the frames expected at chosen values.
    struct LookCase
    {
        const char* name;
        std::function<std::unique_ptr<juce::LookAndFeel>()> create;
        const char* data;
        int size;
        int frameWidth, frameHeight;
        double minimum, maximum;
        // Pairs of slider value and expected frame index, checked in order.
        std::vector<std::pair<double, int>> valueToFrame;
    };

    // Wraps construction in a factory so that each FrameFinder owns a fresh look.
    template <typename Look>
    std::function<std::unique_ptr<juce::LookAndFeel>()> maker()
    {
        return [] { return std::make_unique<Look>(); };
    }

    /** Finds which frame of the strip a slider painted with the look shows; -1 when none matches. */
    class FrameFinder
    {
    public:
        // The look is created before the slider is styled, because the look member is declared
        // before the slider.
        FrameFinder (const LookCase& c)
            : look (c.create()),
              strip (juce::ImageCache::getFromMemory (c.data, c.size)),
              frameWidth (c.frameWidth),
              frameHeight (c.frameHeight)
        {
            slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
            // With no text box, only the knob paints, so the render can equal one frame.
            slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            slider.setRange (c.minimum, c.maximum);
            // The slider is exactly one frame in size, so a whole render can be compared with a
            // whole crop.
            slider.setSize (frameWidth, frameHeight);
            slider.setLookAndFeel (look.get());
        }

        ~FrameFinder() { slider.setLookAndFeel (nullptr); }

        // Frame i starts i frame heights down the strip; for example, frame 64 of a 474-pixel-high
        // strip starts at y 30336.
        juce::Image frame (int index) const { return cropOf (strip, 0, index * frameHeight, frameWidth, frameHeight); }

        int frameShownAt (double value, int expected)
        {
            slider.setValue (value, juce::dontSendNotification);
            // Confirms that the range did not snap or clamp the value, so any mismatch comes from
            // painting rather than from the slider.
            EXPECT_EQ (slider.getValue(), value);
            return frameShown (expected);
        }

        /** The frame the slider shows now, looked for first at the expected one. */
        int frameShown (int expected)
        {
            // The expected frame is tried first as a shortcut. The full scan then reports which
            // frame was really shown, so a failure names it.
            const auto painted = renderComponent (slider);

            if (samePixels (painted, frame (expected)))
                return expected;

            for (int i = 0; i < stripFrames; ++i)
                if (samePixels (painted, frame (i)))
                    return i;

            // Returned when the render matches no frame, for example when it was scaled or offset.
            return -1;
        }

        // Declared before the slider, so the look is destroyed after it.
        std::unique_ptr<juce::LookAndFeel> look;
        juce::Image strip;
        int frameWidth, frameHeight;
        juce::Slider slider;
    };

    std::vector<LookCase> lookCases()
    {
        using namespace BinaryData;

        // Values just above a minimum already leave frame 0. In "A bits", value 5 gives (5 − 4) /
        // (24 − 4) × 128 = 6.4, and the table expects frame 7.
        return {
            { "A bits", maker<CustomLookAndFeelA>(), Fader_Bit_143x474px_png, Fader_Bit_143x474px_pngSize, 143, 474, 4, 24,
              { { 4, 0 }, { 5, 7 }, { 6, 13 }, { 7, 20 }, { 8, 26 }, { 9, 32 }, { 10, 39 }, { 11, 45 }, { 12, 52 }, { 13, 58 }, { 14, 64 },
                { 15, 71 }, { 16, 77 }, { 17, 84 }, { 18, 90 }, { 19, 96 }, { 20, 103 }, { 21, 109 }, { 22, 116 }, { 23, 122 }, { 24, 128 } } },
            { "B sample ratio", maker<CustomLookAndFeelB>(), Fader_Sample_Rate_142x474px_png, Fader_Sample_Rate_142x474px_pngSize, 142, 474, 0, 1,
              { { 0, 0 }, { 0.00001, 1 }, { 0.5, 64 }, { 1, 128 } } },
            { "C shift", maker<CustomLookAndFeelC>(), Fader_Shift_142x472px_png, Fader_Shift_142x472px_pngSize, 142, 472, -24, 24,
              { { -24, 0 }, { -23.999, 1 }, { 0, 64 }, { 24, 128 } } },
            { "D drive", maker<CustomLookAndFeelD>(), Fader_Drive_142x474px_png, Fader_Drive_142x474px_pngSize, 142, 474, 0, 2.1,
              { { 0, 0 }, { 0.01, 1 }, { 2.1, 128 } } },
            { "E width", maker<CustomLookAndFeelE>(), Fader_Width_142x474px_png, Fader_Width_142x474px_pngSize, 142, 474, -1, 1,
              { { -1, 0 }, { -0.99, 1 }, { 0, 64 }, { 1, 128 } } },
            { "2A low-pass cut-off", maker<CustomLookAndFeel2A>(), Knob_Low_CutOff_153x153px_png, Knob_Low_CutOff_153x153px_pngSize, 153, 153, 20, 20000,
              { { 20, 0 }, { 20.1, 2 }, { 100, 18 }, { 500, 33 }, { 1000, 43 }, { 2999.9, 64 }, { 3000, 65 }, { 5000, 78 }, { 10000, 100 }, { 20000, 128 } } },
            { "2B low-pass resonance", maker<CustomLookAndFeel2B>(), Knob_Low_Res_155x154px_png, Knob_Low_Res_155x154px_pngSize, 155, 154, 0, 1,
              { { 0, 0 }, { 0.01, 2 }, { 0.5, 64 }, { 1, 128 } } },
            { "2C high-pass cut-off", maker<CustomLookAndFeel2C>(), Knob_High_CutOff_154x152px_png, Knob_High_CutOff_154x152px_pngSize, 154, 152, 20, 10000,
              { { 20, 0 }, { 20.1, 10 }, { 100, 43 }, { 500, 64 }, { 500.1, 65 }, { 1000, 76 }, { 5000, 110 }, { 10000, 128 } } },
            { "2D high-pass resonance", maker<CustomLookAndFeel2D>(), Knob_High_Res_155x151px_png, Knob_High_Res_155x151px_pngSize, 155, 151, 0, 1,
              { { 0, 0 }, { 0.01, 2 }, { 0.5, 64 }, { 1, 128 } } },
            { "2E input", maker<CustomLookAndFeel2E>(), Knob_Input_166x151px_png, Knob_Input_166x151px_pngSize, 166, 151, -48, 10,
              { { -48, 0 }, { -47.99, 1 }, { -24, 6 }, { -12, 23 }, { -6, 40 }, { -0.01, 64 }, { 0, 65 }, { 6, 99 }, { 10, 128 } } },
            { "2F output", maker<CustomLookAndFeel2F>(), Knob_Output_165x151px_png, Knob_Output_165x151px_pngSize, 165, 151, -48, 10,
              { { -48, 0 }, { -47.99, 1 }, { -24, 6 }, { -12, 23 }, { -6, 40 }, { -0.01, 64 }, { 0, 65 }, { 6, 99 }, { 10, 128 } } },
            { "2G mix", maker<CustomLookAndFeel2G>(), Knob_Mix_173x149px_png, Knob_Mix_173x149px_pngSize, 173, 149, 0, 100,
              { { 0, 0 }, { 0.01, 1 }, { 50, 64 }, { 100, 128 } } },
        };
    }
} // namespace

TEST (FilmStripLooks, EachLookShowsTheFrameOfItsValue)
{
    // A FrameFinder is built for each case, and its strip size is checked before any frame is
    // cropped.
    for (const auto& c : lookCases())
    {
        FrameFinder finder (c);
        // ASSERT stops the whole test at the first strip of the wrong size, because crops from it
        // would be meaningless.
        ASSERT_EQ (finder.strip.getWidth(), c.frameWidth) << c.name;
        ASSERT_EQ (finder.strip.getHeight(), stripFrames * c.frameHeight) << c.name;

        for (const auto& [value, frame] : c.valueToFrame)
            EXPECT_EQ (finder.frameShownAt (value, frame), frame) << c.name << " at " << value;
    }
}

// Only the value and the range choose the frame: a larger slider shows the frame unscaled
// at its top-left, and the rotary angles change nothing.
TEST (FilmStripLooks, FrameIsDrawnAtItsOwnSizeWhateverTheSlider)
{
    // Case 5 is the 153×153 low-pass cut-off knob, where 3000 maps to frame 65.
    const auto c = lookCases()[5];
    FrameFinder finder (c);
    // Rotary angles that differ from the defaults must leave the chosen frame unchanged.
    finder.slider.setRotaryParameters (0.0f, 1.0f, true);
    finder.slider.setSize (300, 200);
    finder.slider.setValue (3000.0, juce::dontSendNotification);

    const auto painted = renderComponent (finder.slider);
    EXPECT_TRUE (samePixels (cropOf (painted, 0, 0, 153, 153), finder.frame (65)));

    // A cleared ARGB image is fully transparent, so the slider's area right of the frame must have
    // no paint.
    const juce::Image nothing (juce::Image::ARGB, 300 - 153, 200, true);
    EXPECT_TRUE (samePixels (cropOf (painted, 153, 0, 300 - 153, 200), nothing));
}

// Attached to its parameter, each control at the centre of its travel (the middle of a
// linear range, the mid value of a curved one) shows the frame of that point whatever float
// noise the parameter's grid leaves in the value: 0 on the shift fader's 0.001 grid comes
// back as 1.9e-6. The curved knobs keep the frames their single-precision exponents give.
TEST (FilmStripLooks, AttachedControlsAtTheirCentreShowTheCentreFrame)
{
    namespace ID = ParameterIDs;

    struct Centre
    {
        // Selects the look whose range and strip belong to this parameter.
        size_t look; // index into lookCases()
        const char* id;
        float value;
        int frame;
    };

    // The curved knobs expect frame 65 at 3000 Hz and at 0 dB, which agrees with their lookCases
    // tables.
    const Centre centres[] = {
        { 0, ID::bitrateKnob, 14.0f, 64 },   { 1, ID::sampleRatioKnob, 0.5f, 64 }, { 2, ID::shiftKnob, 0.0f, 64 },
        { 3, ID::driveKnob, 1.05f, 64 },     { 4, ID::widthKnob, 0.0f, 64 },       { 5, ID::lpfKnob, 3000.0f, 65 },
        { 6, ID::lpfresKnob, 0.5f, 64 },     { 7, ID::hpfKnob, 500.0f, 64 },       { 8, ID::hpfresKnob, 0.5f, 64 },
        { 9, ID::inputGainKnob, 0.0f, 65 },  { 10, ID::outputGainKnob, 0.0f, 65 }, { 11, ID::mixGainKnob, 50.0f, 64 },
    };

    // Keeps whatever the processor writes under the documents folder inside a temporary home.
    ScopedTemporaryHome home;
    TessaformAudioProcessor p;
    const auto looks = lookCases();

    for (const auto& c : centres)
    {
        // At the centre when the control is attached, and again after the host moved it away and back.
        setParameter (p, c.id, c.value);
        // Built after the parameter is set, so the attachment passes the parameter's current value
        // to the slider.
        FrameFinder finder (looks[c.look]);
        // Declared after the finder, so the attachment is destroyed before the slider it drives.
        juce::AudioProcessorValueTreeState::SliderAttachment attachment (p.getValueTreeState(), c.id, finder.slider);
        EXPECT_EQ (finder.frameShown (c.frame), c.frame) << looks[c.look].name << " when attached";

        // Sends the parameter to the slider's maximum and back. The second check then sees a value
        // that returned through the parameter's grid.
        setParameter (p, c.id, (float) finder.slider.getMaximum());
        setParameter (p, c.id, c.value);
        EXPECT_EQ (finder.frameShown (c.frame), c.frame) << looks[c.look].name << " after a move";
    }
}
