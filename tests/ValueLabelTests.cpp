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

// Texts typed into the window's own value labels and committed with Return. Text that holds
// no number leaves the value as it was; a decimal comma reads as a point; on the sample-rate
// label, which shows Hz, "Hz" and "kHz" read with their meaning; numbers keep the range's limits.
TEST (ValueLabel, TypedTexts)
{
    ScopedTemporaryHome home;
    ScopedWindowSettings settings;
    TessaformAudioProcessor p; // not prepared: the sample-rate label reads at 48000 Hz

    struct Case
    {
        const char* id;
        float start;
        const char* typed;
        const char* shown;
    };

    const Case cases[] = {
        { ID::bitrateKnob, 8.0f, "12", "12" },
        { ID::bitrateKnob, 8.0f, "30", "24" },            // beyond the range: its nearest end
        { ID::bitrateKnob, 8.0f, "-3", "4" },
        { ID::bitrateKnob, 8.0f, "abc", "8" },            // no number: unchanged
        { ID::bitrateKnob, 8.0f, "", "8" },
        { ID::bitrateKnob, 8.0f, "x12", "8" },            // no number at the start
        { ID::driveKnob, 1.0f, "1.5", "1.50" },
        { ID::driveKnob, 1.0f, "0,5", "0.50" },           // decimal comma
        { ID::driveKnob, 1.0f, ",25", "0.25" },
        { ID::driveKnob, 1.0f, "+0.7", "0.70" },
        { ID::driveKnob, 1.0f, "2,5", "2.10" },
        { ID::driveKnob, 1.0f, "nan", "1.00" },
        { ID::driveKnob, 1.0f, "inf", "1.00" },
        { ID::driveKnob, 1.0f, "-", "1.00" },
        { ID::driveKnob, 1.0f, " . ", "1.00" },
        { ID::driveKnob, 1.0f, "loud", "1.00" },
        { ID::widthKnob, 0.5f, "-0,4", "-0.40" },
        { ID::shiftKnob, 2.0f, "-3,25", "-3.250" },
        { ID::sampleRatioKnob, 1.0f, "12 kHz", "12000 Hz " },
        { ID::sampleRatioKnob, 1.0f, "12kHz", "12000 Hz " },
        { ID::sampleRatioKnob, 1.0f, "12 KHZ", "12000 Hz " },
        { ID::sampleRatioKnob, 1.0f, "8,5 kHz", "8500 Hz " },
        { ID::sampleRatioKnob, 1.0f, "23050 Hz", "23050 Hz " },
        { ID::sampleRatioKnob, 1.0f, "23050", "23050 Hz " },
        { ID::sampleRatioKnob, 1.0f, "100 kHz", "48000 Hz " },  // limited to the host rate
        { ID::sampleRatioKnob, 1.0f, "1 kHz", "2000 Hz " },     // and to its 2000 Hz floor
        { ID::sampleRatioKnob, 0.5f, "kHz", "25000 Hz " },
        { ID::sampleRatioKnob, 0.5f, "Hz", "25000 Hz " },
        { ID::sampleRatioKnob, 0.5f, "", "25000 Hz " },
    };

    auto editor = std::make_unique<TessaformAudioProcessorEditor> (p);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + ": \"" + c.typed + "\"");
        setParameter (p, c.id, c.start);

        // Each label is the child right after its fader, whose name is its parameter ID.
        juce::Component* fader = nullptr;
        for (auto* child : editor->getChildren())
            if (child->getName() == c.id)
                fader = child;

        ASSERT_NE (fader, nullptr);
        auto* label = dynamic_cast<juce::Label*> (editor->getChildComponent (editor->getIndexOfChildComponent (fader) + 1)->getChildComponent (0));
        ASSERT_NE (label, nullptr);
        const auto before = getState (p);

        label->showEditor();
        auto* typing = label->getCurrentTextEditor();
        ASSERT_NE (typing, nullptr);
        typing->setText (c.typed, false);
        typing->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        dispatchPendingMessages(); // the editor reports Return asynchronously

        EXPECT_FALSE (label->isBeingEdited());
        EXPECT_EQ (label->getText(), juce::String (c.shown));
        EXPECT_EQ (p.getValueTreeState().getParameter (c.id)->getCurrentValueAsText() + (juce::String (c.id) == ID::sampleRatioKnob ? " Hz " : ""),
                   juce::String (c.shown));

        // Text without a number writes nothing at all.
        if (juce::String (c.shown) == dynamic_cast<juce::Slider&> (*fader).getTextFromValue (c.start))
        {
            EXPECT_TRUE (getState (p) == before) << "the state changed";
        }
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
