/*
 * Restyles the preset combo box and its list: a transparent closed box with large text, a black
 * list, orange-red rows and square corners. Each row keeps a tick column on the left and a submenu
 * chevron on the right, then fits its text on one line.
 */
#include "PresetLookAndFeel.h"

namespace
{
    constexpr float itemFontHeight = 25.0f;
    constexpr float boxFontHeight = 28.0f;
    constexpr int iconColumnWidth = 25;
    constexpr int rightMargin = 3;
} // namespace

PresetLookAndFeel::PresetLookAndFeel()
{
    // Zero makes every fill that uses it a plain rectangle, both the list background and the
    // highlight.
    cornerSize = 0.0f;
    setColour (juce::ComboBox::outlineColourId, juce::Colour::fromFloatRGBA (0.0f, 0.0f, 0.0f, 0.0f));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour::fromFloatRGBA (0.0f, 0.0f, 0.0f, 0.0f));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (62, 64, 66));
}

PresetLookAndFeel::~PresetLookAndFeel() = default;

void PresetLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, cornerSize);
}

void PresetLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                           bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                           bool hasSubMenu, const juce::String& text, const juce::String&,
                                           const juce::Drawable*, const juce::Colour*)
{
    // The preset list holds neither separators, icons nor shortcuts: a separator is left blank.
    if (isSeparator)
        return;

    // The one-unit inset leaves a gap between adjacent highlight bars.
    auto r = area.reduced (1);

    // Only active rows get a highlight; inactive rows are drawn the same as ordinary ones.
    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle (r.toFloat(), cornerSize);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (juce::Colours::orangered);
    }

    g.setFont (getPopupMenuFont().withHeight (itemFontHeight));

    // This column is taken whether or not the row is ticked, so every row's text starts at the
    // same x.
    const auto iconArea = r.removeFromLeft (iconColumnWidth).toFloat();

    if (isTicked)
    {
        auto tick = getTickShape (1.0f);
        // A fifth of the width comes off each side: 25 units leave a 15-unit box, and the tick is
        // scaled to fit it with its proportions kept.
        const auto tickArea = iconArea.reduced (iconArea.getWidth() / 5.0f, 0.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (tickArea, true));
    }

    if (hasSubMenu)
    {
        // Sized from the default popup font's ascent, not from the 25-unit item font.
        const auto arrowH = 0.6f * getPopupMenuFont().getAscent();
        const auto x = (float) r.removeFromRight ((int) arrowH).getX();
        const auto cy = (float) (r.getY() + r.getHeight() / 2);

        juce::Path path;
        path.startNewSubPath (x, cy - arrowH * 0.5f);
        path.lineTo (x + arrowH * 0.6f, cy);
        path.lineTo (x, cy + arrowH * 0.5f);
        g.strokePath (path, juce::PathStrokeType (2.0f));
    }

    r.removeFromRight (rightMargin);
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);
}

juce::Font PresetLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return getPopupMenuFont().withHeight (boxFontHeight);
}
