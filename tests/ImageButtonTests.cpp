/*
 * Checks that image-strip buttons paint the right frame of their strip for each toggle state, that
 * the preset icon disappears only while held down, and that buttons with no image draw nothing yet
 * still respond to clicks. paintState sets the toggle state, paints the button into a transparent
 * image of its own size and returns it. Each test then compares that image, pixel by pixel, with
 * crops of the source strip or with an all-transparent image.
 */
#include "EditorTestHelpers.h"

#include "Machinetogglebutton.h"
#include "NarvoCircuitSimpleButton.h"
#include "Narvotogglebutton.h"

#include <BinaryData.h>

using namespace crundel::test;

namespace
{
    juce::Image resourceImage (const char* data, int size)
    {
        // If a resource fails to decode, the image has height 0, so the frame-height assertion
        // below fails instead of letting the comparisons pass on empty images.
        return juce::ImageCache::getFromMemory (data, size);
    }

    /** Paints a button at one frame's size in every combination of toggle state and mouse flags. */
    template <typename ButtonType>
    juce::Image paintState (ButtonType& button, bool on, bool highlighted, bool down)
    {
        // Setting the state without notification keeps painting a state from firing click
        // callbacks.
        button.setToggleState (on, juce::dontSendNotification);
        // The image starts cleared, so any pixel the button leaves untouched stays transparent and
        // matches the empty image.
        juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
        juce::Graphics g (image);
        button.paintButton (g, highlighted, down);
        return image;
    }
} // namespace

// Each strip's two frames are exactly its two halves (75, 117, 146, 173 and 178 rows):
// switches show the upper half on, machine buttons the lower half on, whatever the mouse does.
TEST (ImageButtons, SwitchesAndMachineButtonsDrawTheHalfOfTheirState)
{
    struct Case
    {
        const char* data;
        int size;
        int frameHeight;
    };

    const Case cases[] = {
        { BinaryData::HighLow_Pass_Switch_png, BinaryData::HighLow_Pass_Switch_pngSize, 75 },
        { BinaryData::Power_Switch_png, BinaryData::Power_Switch_pngSize, 117 },
        { BinaryData::Machine_Switch_png, BinaryData::Machine_Switch_pngSize, 146 },
        { BinaryData::DiskDrive_618x173px_png, BinaryData::DiskDrive_618x173px_pngSize, 173 },
        { BinaryData::MachineButton_A_167x178px_png, BinaryData::MachineButton_A_167x178px_pngSize, 178 },
    };

    for (const auto& c : cases)
    {
        const auto strip = resourceImage (c.data, c.size);
        // The strip holds two stacked frames, so its height must be exactly twice the frame; a
        // 234-row strip, for example, gives 117.
        ASSERT_EQ (strip.getHeight() / 2, c.frameHeight);

        const auto upper = cropOf (strip, 0, 0, strip.getWidth(), c.frameHeight);
        const auto lower = cropOf (strip, 0, c.frameHeight, strip.getWidth(), c.frameHeight);
        // Without this check, a strip with identical halves would pass even if the on and off
        // frames were swapped.
        ASSERT_FALSE (samePixels (upper, lower));

        Narvotogglebutton toggle ("switch");
        toggle.image = strip;
        toggle.setSize (strip.getWidth(), c.frameHeight);

        Machinetogglebutton machine ("machine");
        machine.image = strip;
        machine.setSize (strip.getWidth(), c.frameHeight);

        // Every combination of mouse flags is tried, so highlight or press can never change which
        // half is drawn.
        for (const bool highlighted : { false, true })
        {
            for (const bool down : { false, true })
            {
                SCOPED_TRACE (testing::Message() << "frame " << c.frameHeight << " highlighted " << highlighted << " down " << down);
                EXPECT_TRUE (samePixels (paintState (toggle, true, highlighted, down), upper));
                EXPECT_TRUE (samePixels (paintState (toggle, false, highlighted, down), lower));
                EXPECT_TRUE (samePixels (paintState (machine, true, highlighted, down), lower));
                EXPECT_TRUE (samePixels (paintState (machine, false, highlighted, down), upper));
            }
        }
    }
}

TEST (ImageButtons, PresetIconVanishesOnlyWhileHeldDown)
{
    const auto icon = resourceImage (BinaryData::Save_Icon_png, BinaryData::Save_Icon_pngSize);
    const juce::Image empty (juce::Image::ARGB, icon.getWidth(), icon.getHeight(), true);

    NarvoCircuitSimpleButton button ("Save Button");
    button.image = icon;
    button.setSize (icon.getWidth(), icon.getHeight());

    const auto whole = cropOf (icon, 0, 0, icon.getWidth(), icon.getHeight());
    EXPECT_TRUE (samePixels (paintState (button, false, false, false), whole));
    EXPECT_TRUE (samePixels (paintState (button, false, true, false), whole));
    // Only the pressed flag hides the icon; highlight alone still draws the whole image.
    EXPECT_TRUE (samePixels (paintState (button, false, false, true), empty));
    EXPECT_TRUE (samePixels (paintState (button, false, true, true), empty));
}

TEST (ImageButtons, WithoutAnImageNothingIsDrawnAndClicksStillWork)
{
    Narvotogglebutton toggle ("switch");
    toggle.setSize (20, 20);
    const juce::Image empty (juce::Image::ARGB, 20, 20, true);

    EXPECT_TRUE (samePixels (paintState (toggle, true, false, false), empty));
    EXPECT_TRUE (samePixels (paintState (toggle, false, false, false), empty));

    int clicks = 0;
    NarvoCircuitSimpleButton push ("Delete Button");
    push.onClick = [&clicks] { ++clicks; };
    push.setSize (20, 20);
    EXPECT_TRUE (samePixels (renderComponent (push), empty));

    // Starting the toggle off means a working click must turn it on.
    toggle.setToggleState (false, juce::dontSendNotification);
    toggle.triggerClick();
    push.triggerClick();
    // Pending messages are dispatched before checking the click count, so that any queued click
    // handling has run.
    dispatchPendingMessages();
    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_EQ (clicks, 1);
    // A click fires onClick but leaves this push button untoggled.
    EXPECT_FALSE (push.getToggleState());
}
