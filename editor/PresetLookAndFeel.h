#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The preset box's look: a transparent closed box with large text, and a black
    drop-down list whose rows are drawn in orange-red.
*/
class PresetLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Makes the closed box's background and outline transparent. */
    PresetLookAndFeel();
    ~PresetLookAndFeel() override;

    /** Fills the whole list window with black. */
    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;

    /** Draws one row: orange-red text at height 25 after an empty (or ticked) 25-unit column. */
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                            bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;

    /** The box's own text is drawn at height 28, whatever the box's size. */
    juce::Font getComboBoxFont (juce::ComboBox& box) override;

private:
    float cornerSize = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetLookAndFeel)
};
