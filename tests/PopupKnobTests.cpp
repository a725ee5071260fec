#include "EditorTestHelpers.h"

#include "FadeinPopupSlider.h"

using namespace crundel::test;

namespace
{
    struct KnobInWindow
    {
        explicit KnobInWindow (float scale = 0.4f)
        {
            window.setSize (800, 600);
            knob = std::make_unique<FadeinPopupSlider> (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
            window.addAndMakeVisible (*knob);
            knob->setRange (0.0, 100.0, 0.01);
            knob->setTextValueSuffix (" %");

            // Placed and scaled as the window places its knobs.
            knob->setBounds (1590, 885, 173, 149);
            knob->setTransform (juce::AffineTransform::scale (scale));
        }

        FadeinPopupSlider::NumberPopup& bubble() { return knob->getNumberPopup(); }

        juce::Component window;
        std::unique_ptr<FadeinPopupSlider> knob;
    };
} // namespace

// The bubble is measured in the window's design units and takes the knob's scale: at every
// size it covers the same part of the window, its arrow tip (20 beyond the 138 x 50 content
// and its 30-unit margin) on the knob's left edge.
TEST (PopupKnob, BubbleSitsLeftOfTheKnobAndScalesWithIt)
{
    for (const auto scale : { 0.25f, 0.4f, 1.0f })
    {
        SCOPED_TRACE (scale);
        KnobInWindow k (scale);
        EXPECT_EQ (k.bubble().getParentComponent(), nullptr);

        k.knob->mouseEnter (mouseEventOn (*k.knob));
        ASSERT_EQ (k.bubble().getParentComponent(), &k.window);
        EXPECT_TRUE (k.bubble().isVisible());
        EXPECT_EQ (k.window.getIndexOfChildComponent (&k.bubble()), k.window.getNumChildComponents() - 1);

        const auto designArea = juce::Rectangle<float> (1590.0f - 188.0f, 885.0f + 74.0f - 55.0f, 198.0f, 110.0f);
        const auto shown = k.window.getLocalArea (&k.bubble(), k.bubble().getLocalBounds().toFloat());
        const auto expected = designArea * scale;
        EXPECT_NEAR (shown.getX(), expected.getX(), 1.0e-3f);
        EXPECT_NEAR (shown.getY(), expected.getY(), 1.0e-3f);
        EXPECT_NEAR (shown.getRight(), expected.getRight(), 1.0e-3f);
        EXPECT_NEAR (shown.getBottom(), expected.getBottom(), 1.0e-3f);

        int w = 0, h = 0;
        k.bubble().getContentSize (w, h);
        EXPECT_EQ (w, 138);
        EXPECT_EQ (h, 50);

        k.knob->mouseExit (mouseEventOn (*k.knob));
        EXPECT_EQ (k.bubble().getParentComponent(), nullptr);
        EXPECT_FALSE (k.bubble().isVisible());
    }
}

TEST (PopupKnob, FadesInAndOutAndStartsAgainFromTransparent)
{
    KnobInWindow k;
    ScopedDesktopWindow desktop (k.window);

    // The fades take 200 ms of the framework's animator; a slow machine (or a sanitizer
    // build) may need longer, so wait for the end state with a generous bound.
    auto pumpUntil = [] (auto&& condition)
    {
        for (int waited = 0; waited < 5000 && ! condition(); waited += 20)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        return condition();
    };

    k.knob->mouseEnter (mouseEventOn (*k.knob));
    EXPECT_EQ (k.bubble().getAlpha(), 0.0f);
    EXPECT_TRUE (pumpUntil ([&k] { return k.bubble().getAlpha() == 1.0f; }));

    // Leaving hides the bubble at once; a fading snapshot stays behind in the window meanwhile.
    k.knob->mouseExit (mouseEventOn (*k.knob));
    EXPECT_FALSE (k.bubble().isVisible());
    EXPECT_GT (k.window.getNumChildComponents(), 1);

    k.knob->mouseEnter (mouseEventOn (*k.knob));
    EXPECT_TRUE (k.bubble().isVisible());
    EXPECT_EQ (k.bubble().getAlpha(), 0.0f);

    k.knob->mouseExit (mouseEventOn (*k.knob));
    EXPECT_TRUE (pumpUntil ([&k] { return k.window.getNumChildComponents() == 1; }));
}

TEST (PopupKnob, BubbleShowsTheCurrentTextOnOneLine)
{
    KnobInWindow k;
    k.knob->setValue (42.5, juce::dontSendNotification);
    k.knob->mouseEnter (mouseEventOn (*k.knob));

    auto drawnText = [&k]
    {
        juce::Image image (juce::Image::ARGB, 138, 50, true);
        juce::Graphics g (image);
        k.bubble().paintContent (g, 138, 50);
        return image;
    };

    auto expectedText = [] (const juce::String& text)
    {
        juce::Image image (juce::Image::ARGB, 138, 50, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::orangered);
        g.setFont (30.0f);
        g.drawFittedText (text, 0, 0, 138, 50, juce::Justification::centred, 1, 0.0f);
        return image;
    };

    EXPECT_TRUE (samePixels (drawnText(), expectedText ("42.50 %")));

    // Turning the knob changes the text at once.
    k.knob->setValue (7.0, juce::sendNotificationSync);
    EXPECT_TRUE (samePixels (drawnText(), expectedText ("7.00 %")));

    // A text wider than the bubble stays on one line.
    k.knob->setTextValueSuffix (" percent of the wet signal");
    EXPECT_TRUE (samePixels (drawnText(), expectedText ("7.00 percent of the wet signal")));
}

TEST (PopupKnob, ClosingTheWindowOverAKnobLeavesNoBubble)
{
    KnobInWindow k;
    k.knob->mouseEnter (mouseEventOn (*k.knob));
    ASSERT_EQ (k.window.getNumChildComponents(), 2);

    k.knob.reset();
    EXPECT_EQ (k.window.getNumChildComponents(), 0);
}
