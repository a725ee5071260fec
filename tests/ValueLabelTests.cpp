#include "EditorTestHelpers.h"

#include "ParameterIDs.h"
#include "SliderAttachedLabel.h"

using namespace crundel::test;
namespace ID = ParameterIDs;

namespace
{
    /** A fader attached to a parameter, with its value label, as the window builds them. */
    struct AttachedFader
    {
        AttachedFader (TessaformAudioProcessor& p, const char* id)
            : label (slider)
        {
            slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
            slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            label.setSize (200, 40);
            attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (p.getValueTreeState(), id, slider);
        }

        juce::Label& text() { return *dynamic_cast<juce::Label*> (label.getChildComponent (0)); }

        /** Types text into the label's editor and commits it with Return. */
        void type (const juce::String& typed)
        {
            text().showEditor();
            auto* editor = text().getCurrentTextEditor();
            ASSERT_NE (editor, nullptr);
            editor->setText (typed, false);
            editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            dispatchPendingMessages(); // the editor reports Return asynchronously
        }

        juce::Slider slider;
        SliderAttachedLabel label;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };
} // namespace

TEST (ValueLabel, ShowsTheSliderTextFromItsFirstChange)
{
    ScopedTemporaryHome home;
    TessaformAudioProcessor p;
    setParameter (p, ID::bitrateKnob, 4.0f);

    // A new slider moves silently to 4, so attaching at 4 is no change: the label stays empty.
    AttachedFader fader (p, ID::bitrateKnob);
    EXPECT_EQ (fader.text().getText(), "");
    EXPECT_EQ (fader.text().getFont().getHeight(), 28.0f);
    EXPECT_EQ (fader.text().findColour (juce::Label::textColourId), juce::Colours::orangered);
    EXPECT_FALSE (fader.text().isEditableOnSingleClick());
    EXPECT_TRUE (fader.text().isEditableOnDoubleClick());
    EXPECT_FALSE (fader.text().doesLossOfFocusDiscardChanges());

    setParameter (p, ID::bitrateKnob, 12.0f);
    EXPECT_EQ (fader.text().getText(), "12");
}

TEST (ValueLabel, TypedValues)
{
    ScopedTemporaryHome home;
    TessaformAudioProcessor p;

    struct Case
    {
        const char* id;
        const char* typed;
        float expectedValue;
        const char* expectedText;
    };

    const Case cases[] = {
        { ID::bitrateKnob, "12", 12.0f, "12" },
        { ID::bitrateKnob, "30", 24.0f, "24" },    // beyond the range: its nearest end
        { ID::bitrateKnob, "-3", 4.0f, "4" },
        { ID::driveKnob, "1.5", 1.5f, "1.50" },
        { ID::driveKnob, "0.5", 0.5f, "0.50" },     // same value written differently
        { ID::driveKnob, "loud", 0.0f, "0.00" },    // text that does not parse
    };

    for (const auto& c : cases)
    {
        setParameter (p, ID::bitrateKnob, 8.0f);
        setParameter (p, ID::driveKnob, 0.5f);
        AttachedFader fader (p, c.id);
        fader.slider.setValue (fader.slider.getValue() + fader.slider.getInterval(), juce::sendNotificationSync);
        fader.slider.setValue (fader.slider.getValue() - fader.slider.getInterval(), juce::sendNotificationSync);

        fader.type (c.typed);
        EXPECT_FLOAT_EQ (getParameter (p, c.id), c.expectedValue) << c.typed;
        EXPECT_EQ (fader.text().getText(), c.expectedText) << c.typed;
        EXPECT_FALSE (fader.text().isBeingEdited());
    }
}

TEST (ValueLabel, FocusLossCommitsEscapeDiscardsAndAMoveEndsTyping)
{
    ScopedTemporaryHome home;
    TessaformAudioProcessor p;
    setParameter (p, ID::driveKnob, 0.5f);
    AttachedFader fader (p, ID::driveKnob);
    setParameter (p, ID::driveKnob, 0.6f);
    ASSERT_EQ (fader.text().getText(), "0.60");

    fader.text().showEditor();
    fader.text().getCurrentTextEditor()->setText ("1.2", false);
    fader.text().getCurrentTextEditor()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    dispatchPendingMessages();
    EXPECT_FALSE (fader.text().isBeingEdited());
    EXPECT_FLOAT_EQ (getParameter (p, ID::driveKnob), 0.6f);
    EXPECT_EQ (fader.text().getText(), "0.60");

    fader.text().showEditor();
    fader.text().getCurrentTextEditor()->setText ("1.2", false);
    fader.text().getCurrentTextEditor()->focusLost (juce::Component::focusChangedByMouseClick);
    dispatchPendingMessages();
    EXPECT_FLOAT_EQ (getParameter (p, ID::driveKnob), 1.2f);
    EXPECT_EQ (fader.text().getText(), "1.20");

    // The value changing while the user types: the label shows it at once and the typing is lost.
    fader.text().showEditor();
    fader.text().getCurrentTextEditor()->setText ("2", false);
    setParameter (p, ID::driveKnob, 0.3f);
    EXPECT_FALSE (fader.text().isBeingEdited());
    EXPECT_EQ (fader.text().getText(), "0.30");
    EXPECT_FLOAT_EQ (getParameter (p, ID::driveKnob), 0.3f);
}
