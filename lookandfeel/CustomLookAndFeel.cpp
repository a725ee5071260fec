/*
 * Draws each of the window's faders and knobs as one frame of a vertical film strip decoded from
 * embedded image data. Each class's drawRotarySlider turns the slider's value into a frame index
 * through linearFrame or curvedFrame, which both go through proportionOf, which snaps the
 * proportion to the slider's step grid, and frameForProportion, which takes the ceiling and clamps
 * it to 0..128. drawFrame then copies that frame's rows out of the strip. Frame sizes are written
 * into each class and must equal the strip's own frame size, because frame n starts at row n *
 * frameHeight.
 */
#include "CustomLookAndFeel.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
    // The highest source row read is 128 * frameHeight, so this must match the number of frames
    // stacked in every strip, less one.
    constexpr int lastFrame = 128; // 129 frames, 0 at the minimum and 128 at the maximum

    /** Picks the frame for a proportion of the range (0 at the minimum, 1 at the maximum). */
    int frameForProportion (double proportion)
    {
        // The ceiling puts anything above a frame's point on the next frame: proportion 0.5 gives
        // 64.0 and frame 64, while 0.501 gives 64.128 and frame 65. Only an exact 0 shows frame 0.
        const auto frame = std::ceil (proportion * static_cast<double> (lastFrame));

        // A degenerate range gives not-a-number; it shows the first frame, and nothing
        // outside the strip is ever addressed.
        if (! (frame > 0.0))
            return 0;

        // Proportions above 1, from a value past the maximum or an infinite quotient, stay on the
        // last frame.
        return frame >= static_cast<double> (lastFrame) ? lastFrame : static_cast<int> (frame);
    }

    /** Where the slider's value lies in its range, 0 at the minimum and 1 at the maximum. */
    double proportionOf (const juce::Slider& slider)
    {
        const auto minimum = slider.getMinimum();
        const auto span = slider.getMaximum() - minimum;
        // A zero span makes this 0 / 0, which is NaN (frame 0), or a nonzero value over 0, which
        // is infinite and clamped to one end.
        const auto proportion = (slider.getValue() - minimum) / span;

        // A point of the parameter's grid comes back with float noise: 0 on the shift
        // fader's 0.001 grid reads 1.9e-6, which is enough to tip the frame's ceiling to the
        // next frame. When the range holds a whole number of steps (the step itself is only
        // known to float precision), the proportion goes back to its grid point.
        const auto interval = slider.getInterval();

        // An interval of 0 is a continuous slider, whose raw proportion is used as it stands.
        if (interval > 0.0)
        {
            const auto steps = span / interval;
            const auto wholeSteps = std::round (steps);

            // For the shift fader's 0.001 grid on a span of 1, steps reads about 1000 and the
            // tolerance is 1000 * 1e-6 = 0.001. A noisy 1.9e-6 becomes round(0.0019) / 1000 = 0,
            // so it shows frame 0 instead of ceil(0.00024) = 1.
            if (wholeSteps >= 1.0 && std::abs (steps - wholeSteps) <= wholeSteps * 1.0e-6)
                return std::round (proportion * wholeSteps) / wholeSteps;
        }

        // A span that is not a whole number of steps keeps its float noise, so a grid point can
        // still land one frame high.
        return proportion;
    }

    int linearFrame (const juce::Slider& slider)
    {
        return frameForProportion (proportionOf (slider));
    }

    // The mid value must lie strictly between the minimum and maximum. At either end the inner log
    // is 0 or infinite, and the exponent no longer puts the mid value in the middle.
    int curvedFrame (const juce::Slider& slider, double midValue)
    {
        const auto minimum = slider.getMinimum();
        const auto maximum = slider.getMaximum();

        // The exponent that maps the mid value to the middle of the strip, kept at single
        // precision: the mid values land on their frames (65, 64, 65) with this rounding.
        const auto exponent = static_cast<double> (static_cast<float> (std::log (0.5) / std::log ((midValue - minimum) / (maximum - minimum))));

        // Snapping comes before the curve, so grid points map exactly. For example, a mid value at
        // a quarter of the range gives exponent log 0.5 / log 0.25 = 0.5, so a proportion of 0.25
        // becomes 0.5, which is frame 64. A negative proportion raised to a fractional exponent is
        // NaN and shows frame 0.
        return frameForProportion (std::pow (proportionOf (slider), exponent));
    }

    // Draws at the strip's own frame size with no scaling of its own. An image that failed to
    // decode draws nothing, so a missing resource leaves the control blank instead of failing.
    void drawFrame (juce::Graphics& g, const juce::Image& strip, int x, int y, int frameWidth, int frameHeight, int frame)
    {
        if (! strip.isValid())
            return;

        // The source rectangle is the frame's band of rows. The false draws the image in its own
        // colours instead of filling its alpha with the context's brush.
        g.drawImage (strip, x, y, frameWidth, frameHeight, 0, frame * frameHeight, frameWidth, frameHeight, false);
    }
} // namespace

//==============================================================================
CustomLookAndFeelA::CustomLookAndFeelA()
    : filmStripImage (juce::ImageCache::getFromMemory (BinaryData::Fader_Bit_143x474px_png, BinaryData::Fader_Bit_143x474px_pngSize))
{
}

CustomLookAndFeelA::~CustomLookAndFeelA() = default;

// The width and height passed in are ignored: the frame is always 143 x 474, drawn from the
// slider's top-left corner.
void CustomLookAndFeelA::drawRotarySlider (juce::Graphics& g, int x, int y, int, int, float, float, float, juce::Slider& slider)
{
    drawFrame (g, filmStripImage, x, y, 143, 474, linearFrame (slider));
}

//==============================================================================
CustomLookAndFeelB::CustomLookAndFeelB()
    : filmStripImage (juce::ImageCache::getFromMemory (BinaryData::Fader_Sample_Rate_142x474px_png, BinaryData::Fader_Sample_Rate_142x474px_pngSize))
{
}

CustomLookAndFeelB::~CustomLookAndFeelB() = default;

void CustomLookAndFeelB::drawRotarySlider (juce::Graphics& g, int x, int y, int, int, float, float, float, juce::Slider& slider)
{
    drawFrame (g, filmStripImage, x, y, 142, 474, linearFrame (slider));
}

//==============================================================================
CustomLookAndFeelC::CustomLookAndFeelC()
    : filmStripImage (juce::ImageCache::getFromMemory (BinaryData::Fader_Shift_142x472px_png, BinaryData::Fader_Shift_142x472px_pngSize))
{
}

CustomLookAndFeelC::~CustomLookAndFeelC() = default;

void CustomLookAndFeelC::drawRotarySlider (juce::Graphics& g, int x, int y, int, int, float, float, float, juce::Slider& slider)
{
    drawFrame (g, filmStripImage, x, y, 142, 472, linearFrame (slider));
}

//==============================================================================
CustomLookAndFeelD::CustomLookAndFeelD()
    : filmStripImage (juce::ImageCache::getFromMemory (BinaryData::Fader_Drive_142x474px_png, BinaryData::Fader_Drive_142x474px_pngSize))
{
}

CustomLookAndFeelD::~CustomLookAndFeelD() = default;

void CustomLookAndFeelD::drawRotarySlider (juce::Graphics& g, int x, int y, int, int, float, float, float, juce::Slider& slider)
{
    drawFrame (g, filmStripImage, x, y, 142, 474, linearFrame (slider));
}

//==============================================================================
CustomLookAndFeelE::CustomLookAndFeelE()
    : filmStripImage (juce::ImageCache::getFromMemory (BinaryData::Fader_Width_142x474px_png, BinaryData::Fader_Width_142x474px_pngSize))
{
}

CustomLookAndFeelE::~CustomLookAndFeelE() = default;

void CustomLookAndFeelE::drawRotarySlider (juce::Graphics& g, int x, int y, int, int, float, float, float, juce::Slider& slider)
{
    drawFrame (g, filmStripImage, x, y, 142, 474, linearFrame (slider));
}

//==============================================================================
CustomLookAndFeel2A::CustomLookAndFeel2A()
    : filmStripImage (juce::ImageCache::getFromMemory (BinaryData::Knob_Low_CutOff_153x153px_png, BinaryData::Knob_Low_CutOff_153x153px_pngSize))
{
}

CustomLookAndFeel2A::~CustomLookAndFeel2A() = default;

void CustomLookAndFeel2A::drawRotarySlider (juce::Graphics& g, int x, int y, int, int, float, float, float, juce::Slider& slider)
{
    // The curve is centred on 3000, so that value sits at the strip's middle frame whatever the
    // range's ends.
    drawFrame (g, filmStripImage, x, y, 153, 153, curvedFrame (slider, 3000.0));
}

//==============================================================================
CustomLookAndFeel2B::CustomLookAndFeel2B()
    : filmStripImage (juce::ImageCache::getFromMemory (BinaryData::Knob_Low_Res_155x154px_png, BinaryData::Knob_Low_Res_155x154px_pngSize))
{
}

CustomLookAndFeel2B::~CustomLookAndFeel2B() = default;

void CustomLookAndFeel2B::drawRotarySlider (juce::Graphics& g, int x, int y, int, int, float, float, float, juce::Slider& slider)
{
    drawFrame (g, filmStripImage, x, y, 155, 154, linearFrame (slider));
}

//==============================================================================
CustomLookAndFeel2C::CustomLookAndFeel2C()
    : filmStripImage (juce::ImageCache::getFromMemory (BinaryData::Knob_High_CutOff_154x152px_png, BinaryData::Knob_High_CutOff_154x152px_pngSize))
{
}

CustomLookAndFeel2C::~CustomLookAndFeel2C() = default;

void CustomLookAndFeel2C::drawRotarySlider (juce::Graphics& g, int x, int y, int, int, float, float, float, juce::Slider& slider)
{
    // Centred on 500, so low cut-off settings take up more of the strip than a linear map would
    // give them.
    drawFrame (g, filmStripImage, x, y, 154, 152, curvedFrame (slider, 500.0));
}

//==============================================================================
CustomLookAndFeel2D::CustomLookAndFeel2D()
    : filmStripImage (juce::ImageCache::getFromMemory (BinaryData::Knob_High_Res_155x151px_png, BinaryData::Knob_High_Res_155x151px_pngSize))
{
}

CustomLookAndFeel2D::~CustomLookAndFeel2D() = default;

void CustomLookAndFeel2D::drawRotarySlider (juce::Graphics& g, int x, int y, int, int, float, float, float, juce::Slider& slider)
{
    drawFrame (g, filmStripImage, x, y, 155, 151, linearFrame (slider));
}

//==============================================================================
CustomLookAndFeel2E::CustomLookAndFeel2E()
    : filmStripImage (juce::ImageCache::getFromMemory (BinaryData::Knob_Input_166x151px_png, BinaryData::Knob_Input_166x151px_pngSize))
{
}

CustomLookAndFeel2E::~CustomLookAndFeel2E() = default;

void CustomLookAndFeel2E::drawRotarySlider (juce::Graphics& g, int x, int y, int, int, float, float, float, juce::Slider& slider)
{
    // The gain knobs centre on 0, so the middle frame is unity gain even when the range is not
    // symmetric about it.
    drawFrame (g, filmStripImage, x, y, 166, 151, curvedFrame (slider, 0.0));
}

//==============================================================================
CustomLookAndFeel2F::CustomLookAndFeel2F()
    : filmStripImage (juce::ImageCache::getFromMemory (BinaryData::Knob_Output_165x151px_png, BinaryData::Knob_Output_165x151px_pngSize))
{
}

CustomLookAndFeel2F::~CustomLookAndFeel2F() = default;

void CustomLookAndFeel2F::drawRotarySlider (juce::Graphics& g, int x, int y, int, int, float, float, float, juce::Slider& slider)
{
    drawFrame (g, filmStripImage, x, y, 165, 151, curvedFrame (slider, 0.0));
}

//==============================================================================
CustomLookAndFeel2G::CustomLookAndFeel2G()
    : filmStripImage (juce::ImageCache::getFromMemory (BinaryData::Knob_Mix_173x149px_png, BinaryData::Knob_Mix_173x149px_pngSize))
{
}

CustomLookAndFeel2G::~CustomLookAndFeel2G() = default;

void CustomLookAndFeel2G::drawRotarySlider (juce::Graphics& g, int x, int y, int, int, float, float, float, juce::Slider& slider)
{
    drawFrame (g, filmStripImage, x, y, 173, 149, linearFrame (slider));
}
