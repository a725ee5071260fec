#include "EditorTestHelpers.h"

#include "PresetLookAndFeel.h"

using namespace crundel::test;

namespace
{
    const juce::Colour orangered (0xffff4500);

    /** Draws one list row of the given width into a black 40-unit-high image. */
    juce::Image drawRow (PresetLookAndFeel& look, int width, bool active, bool highlighted, bool ticked, bool subMenu,
                         const juce::String& text = "Lead")
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, width), 40, true);
        juce::Graphics g (image);
        look.drawPopupMenuBackground (g, image.getWidth(), image.getHeight());
        const juce::Colour passedIn (juce::Colours::green);
        look.drawPopupMenuItem (g, { 0, 0, width, 40 }, false, active, highlighted, ticked, subMenu, text, {}, nullptr, &passedIn);
        return image;
    }

    /** The columns in which any pixel has exactly the colour: fully covered pixels only, as
        antialiased edges are blends. Empty when no pixel has it. */
    juce::Range<int> columnsWith (const juce::Image& image, juce::Colour colour)
    {
        int first = -1, last = -1;

        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt (x, y) == colour)
                {
                    if (first < 0)
                        first = x;
                    last = x;
                }

        return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
    }
} // namespace

TEST (PresetLook, ColoursAndFonts)
{
    PresetLookAndFeel look;
    EXPECT_EQ (look.findColour (juce::ComboBox::outlineColourId).getARGB(), 0x00000000u);
    EXPECT_EQ (look.findColour (juce::ComboBox::backgroundColourId).getARGB(), 0x00000000u);
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xff3e4042u);

    juce::ComboBox box;
    for (const auto height : { 10, 40, 200 })
    {
        box.setSize (350, height);
        EXPECT_FLOAT_EQ (look.getComboBoxFont (box).getHeight(), 28.0f);
    }
}

TEST (PresetLook, ListRows)
{
    PresetLookAndFeel look;

    // The list is black behind its rows, whatever the menu background colour says.
    juce::Image background (juce::Image::ARGB, 30, 30, true);
    {
        juce::Graphics g (background);
        look.drawPopupMenuBackground (g, 30, 30);
    }
    EXPECT_EQ (background.getPixelAt (0, 0), juce::Colours::black);
    EXPECT_EQ (background.getPixelAt (15, 15), juce::Colours::black);

    // An ordinary row: orange-red text starting after the 1-unit inset and the 25-unit column.
    const auto plain = drawRow (look, 300, true, false, false, false);
    const auto textColumns = columnsWith (plain, orangered);
    EXPECT_FALSE (textColumns.isEmpty());
    EXPECT_GE (textColumns.getStart(), 26);
    EXPECT_EQ (plain.getPixelAt (1, 1), juce::Colours::black);

    // Inactive rows are not dimmed and never highlighted.
    EXPECT_TRUE (samePixels (drawRow (look, 300, false, true, false, false), plain));

    // A ticked row draws its tick inside the column, reduced by a fifth of its width on each side.
    const auto tickColumns = columnsWith (drawRow (look, 300, true, false, true, false), orangered);
    ASSERT_FALSE (tickColumns.isEmpty());
    EXPECT_GE (tickColumns.getStart(), 6);
    EXPECT_LT (tickColumns.getStart(), 21);

    // The highlighted row fills the row less one unit with the highlight colour and writes in white.
    const auto highlighted = drawRow (look, 300, true, true, false, false);
    EXPECT_EQ (highlighted.getPixelAt (1, 1).getARGB(), 0xff181f22u);
    EXPECT_EQ (highlighted.getPixelAt (298, 38).getARGB(), 0xff181f22u);
    EXPECT_EQ (highlighted.getPixelAt (0, 0), juce::Colours::black);
    EXPECT_FALSE (columnsWith (highlighted, juce::Colours::white).isEmpty());

    // A sub-menu row ends in an arrow at its right edge.
    const auto subMenu = drawRow (look, 300, true, false, false, true);
    EXPECT_GT (columnsWith (subMenu, orangered).getEnd(), 285);
    EXPECT_LT (textColumns.getEnd(), 200);

    // Rows too narrow for the inset, the column and the margin leave no room for the
    // text, and rows narrower than the inset none for the highlight: nothing gets a
    // negative width, which would draw left of where it belongs.
    for (const auto width : { 0, 1, 2, 20, 28 })
    {
        SCOPED_TRACE (width);
        const auto narrow = drawRow (look, width, true, true, true, true);
        EXPECT_TRUE (samePixels (narrow, drawRow (look, width, true, true, true, true, {})));

        // Without the highlight, what is drawn is white on black: greys only.
        if (width <= 2)
        {
            for (int x = 0; x < narrow.getWidth(); ++x)
            {
                for (int y = 0; y < narrow.getHeight(); ++y)
                {
                    const auto pixel = narrow.getPixelAt (x, y);
                    EXPECT_TRUE (pixel.getRed() == pixel.getGreen() && pixel.getGreen() == pixel.getBlue())
                        << "(" << x << ", " << y << ") is " << pixel.toDisplayString (false);
                }
            }
        }
    }
}

TEST (PresetLook, ClosedBoxIsTransparentBehindItsText)
{
    PresetLookAndFeel look;
    juce::ComboBox box;
    box.setLookAndFeel (&look);
    box.setTextWhenNothingSelected ("No Preset Selected");
    box.setSize (350, 40);

    const auto painted = renderComponent (box);
    EXPECT_EQ (painted.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (painted.getPixelAt (349, 39).getAlpha(), 0);
    EXPECT_EQ (painted.getPixelAt (200, 2).getAlpha(), 0);

    box.setLookAndFeel (nullptr);
}
