#include "EditorTestHelpers.h"

#include "FilmStripComponent.h"
#include "MeterComponent.h"

#include <BinaryData.h>

#include <limits>

using namespace crundel::test;

TEST (FilmStrip, FrameForLevelWithFifteenFrames)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto infinity = std::numeric_limits<float>::infinity();

    const std::pair<float, int> cases[] = {
        { -0.5f, 0 }, { 0.0f, 0 }, { 0.0666f, 0 }, { 0.0667f, 1 }, { 0.5f, 7 }, { 0.9333f, 13 },
        { 0.95f, 14 }, { 1.0f, 14 }, { 3.0f, 14 },
        // Levels that pick no defined frame otherwise: not a number shows the empty frame,
        // anything beyond the integer range the full one.
        { nan, 0 }, { -nan, 0 }, { 1.0e30f, 14 }, { infinity, 14 }, { -infinity, 0 },
    };

    for (const auto& [level, frame] : cases)
        EXPECT_EQ (FilmStripComponent::getFrameForLevel (level, 15), frame) << "level " << level;

    EXPECT_EQ (FilmStripComponent::getFrameForLevel (0.5f, 0), 0);
}

// A strip of 4 frames of 3 rows, each frame one colour, with one row left over at the bottom.
TEST (FilmStrip, PaintsTheFrameOfTheLevelReadAtPaintTime)
{
    const juce::Colour colours[] = { juce::Colours::red, juce::Colours::green, juce::Colours::blue, juce::Colours::white };
    juce::Image strip (juce::Image::ARGB, 2, 13, true);

    for (int frame = 0; frame < 4; ++frame)
        strip.clear ({ 0, frame * 3, 2, 3 }, colours[frame]);

    strip.clear ({ 0, 12, 2, 1 }, juce::Colours::yellow);

    std::atomic<float> level { 0.0f };
    FilmStripComponent component (&level, 1.0f);
    component.setSize (2, 3);

    // Without an image nothing is drawn, whatever the level.
    level = 0.9f;
    EXPECT_TRUE (samePixels (renderComponent (component), juce::Image (juce::Image::ARGB, 2, 3, true)));

    component.setImage (strip, 4);

    const std::pair<float, int> cases[] = { { 0.0f, 0 }, { 0.3f, 1 }, { 0.5f, 2 }, { 0.99f, 3 }, { 7.0f, 3 } };

    for (const auto& [value, frame] : cases)
    {
        level = value;
        const auto painted = renderComponent (component);
        EXPECT_EQ (painted.getPixelAt (0, 0), colours[frame]) << "level " << value;
        EXPECT_EQ (painted.getPixelAt (1, 2), colours[frame]) << "level " << value;
    }
}

// A level whose freshness mark has passed counts as 0: the strip shows its empty frame.
TEST (FilmStrip, AStaleLevelShowsTheEmptyFrame)
{
    juce::Image strip (juce::Image::ARGB, 1, 2, true);
    strip.clear ({ 0, 0, 1, 1 }, juce::Colours::red);
    strip.clear ({ 0, 1, 1, 1 }, juce::Colours::green);

    std::atomic<float> level { 0.9f };
    std::atomic<double> freshUntil { 0.0 };
    FilmStripComponent component (&level, 1.0f, &freshUntil);
    component.setSize (1, 1);
    component.setImage (strip, 2);

    const auto now = juce::Time::getMillisecondCounterHiRes();
    const std::pair<double, juce::Colour> cases[] = {
        { 0.0, juce::Colours::red },             // no block yet
        { now - 1.0, juce::Colours::red },       // the last block is past its hold
        { now + 60000.0, juce::Colours::green }, // still fresh
    };

    for (const auto& [mark, colour] : cases)
    {
        freshUntil = mark;
        EXPECT_EQ (renderComponent (component).getPixelAt (0, 0), colour) << mark - now;
    }
}

namespace
{
    struct CountingStrip : FilmStripComponent
    {
        using FilmStripComponent::FilmStripComponent;
        void paint (juce::Graphics& g) override
        {
            ++paints;
            FilmStripComponent::paint (g);
        }
        int paints = 0;
    };
} // namespace

// At rest (a level of 0, or a level gone stale) the 30 Hz timer checks the frame and paints
// nothing; a frame that changes is painted.
TEST (FilmStrip, RepaintsOnlyWhenTheFrameChanges)
{
    std::atomic<float> level { 0.0f };
    std::atomic<double> freshUntil { juce::Time::getMillisecondCounterHiRes() + 60000.0 };
    CountingStrip strip (&level, 1.0f, &freshUntil);
    strip.setSize (20, 20);
    strip.setImage (juce::Image (juce::Image::ARGB, 20, 40, true), 2);
    ScopedDesktopWindow window (strip);

    auto paintsDuring = [&strip] (int milliseconds)
    {
        const auto before = strip.paints;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
        return strip.paints - before;
    };

    // The window's first paint arrives when the X server has mapped it, which on a busy
    // machine can take longer than a frame or two: wait until it has come and gone.
    for (auto waited = 0; waited < 5000; waited += 100)
        if (paintsDuring (100) == 0 && strip.paints > 0)
            break;

    EXPECT_EQ (paintsDuring (300), 0) << "level 0";

    level = 0.7f;
    EXPECT_GT (paintsDuring (300), 0);
    EXPECT_EQ (paintsDuring (300), 0) << "level 0.7, unchanged";

    freshUntil = 0.0;
    EXPECT_GT (paintsDuring (300), 0);
    EXPECT_EQ (paintsDuring (300), 0) << "a stale level";
}

TEST (FilmStrip, RepaintsOnItsOwnWhenTheLevelChanges)
{
    std::atomic<float> level { 0.0f };
    CountingStrip strip (&level, 1.0f);
    strip.setSize (20, 20);
    strip.setImage (juce::Image (juce::Image::ARGB, 20, 40, true), 2);
    ScopedDesktopWindow window (strip);

    // Nothing else happens to the component: only its 30 Hz timer can make it paint again.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    const auto paintsBefore = strip.paints;
    level = 0.7f;

    for (int i = 0; i < 100 && strip.paints == paintsBefore; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    EXPECT_GT (strip.paints, paintsBefore);
}

TEST (Meter, ShowsBothChannelsInOneRectangle)
{
    std::atomic<float> left { 0.0f }, right { 0.0f };
    MeterComponent meter (&left, &right);

    // Any meter size leaves both strips at the frame's size.
    for (const auto& size : { juce::Rectangle<int> (0, 0, 156, 274), juce::Rectangle<int> (0, 0, 400, 500), juce::Rectangle<int> (0, 0, 50, 60) })
    {
        meter.setBounds (size);
        ASSERT_EQ (meter.getNumChildComponents(), 2);
        EXPECT_EQ (meter.getChildComponent (0)->getBounds(), juce::Rectangle<int> (0, 0, 156, 274));
        EXPECT_EQ (meter.getChildComponent (1)->getBounds(), juce::Rectangle<int> (0, 0, 156, 274));
    }

    meter.setBounds (0, 0, 156, 274);
    const juce::Image nothing (juce::Image::ARGB, 156, 274, true);
    EXPECT_TRUE (samePixels (renderComponent (meter), nothing));

    const auto leftStrip = juce::ImageCache::getFromMemory (BinaryData::Vertical_VU_Left_156x274px_png, BinaryData::Vertical_VU_Left_156x274px_pngSize);
    const auto rightStrip = juce::ImageCache::getFromMemory (BinaryData::Vertical_VU_Right_156x274px_png, BinaryData::Vertical_VU_Right_156x274px_pngSize);

    // Full scale on the left only: frame 14 of the left strip, nothing of the right one.
    left = 1.0f;
    EXPECT_TRUE (samePixels (renderComponent (meter), cropOf (leftStrip, 0, 14 * 274, 156, 274)));

    // Level 0.5 on the right (frame 7) drawn above the left.
    right = 0.5f;
    juce::Image expected (juce::Image::ARGB, 156, 274, true);
    {
        juce::Graphics g (expected);
        g.drawImage (leftStrip, 0, 0, 156, 274, 0, 14 * 274, 156, 274, false);
        g.drawImage (rightStrip, 0, 0, 156, 274, 0, 7 * 274, 156, 274, false);
    }
    EXPECT_TRUE (samePixels (renderComponent (meter), expected));
}
