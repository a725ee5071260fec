#include "TessaformAudioProcessorEditor.h"

#include "ParameterIDs.h"
#include "TessaformAudioProcessor.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
    constexpr double defaultSizeRatio = 0.5;

    // A fader's cap moves between 64 units below the top of its frame (at the maximum) and
    // 64 units above its bottom (at the minimum). A drag over that distance takes the fader
    // over its whole range, so the cap follows the pointer; the slider measures the drag in
    // design units, so this holds at every window size.
    constexpr int faderCapInset = 64;

    constexpr int faderCapTravel (int frameHeight)
    {
        return frameHeight - 2 * faderCapInset;
    }

    juce::Image loadImage (const char* data, int size)
    {
        return juce::ImageCache::getFromMemory (data, size);
    }

    /** A stored ratio made safe to open the window with: within 478 / 1914 .. 1. */
    double limitSizeRatio (double ratio)
    {
        constexpr auto smallest = (double) TessaformAudioProcessorEditor::minimumWidth / (double) TessaformAudioProcessorEditor::designWidth;

        // Not-a-number reads as a text that is not a number does: the smallest window.
        if (std::isnan (ratio))
            return smallest;

        return juce::jlimit (smallest, 1.0, ratio);
    }
} // namespace

TessaformAudioProcessorEditor::TessaformAudioProcessorEditor (TessaformAudioProcessor& processorToUse)
    : juce::AudioProcessorEditor (processorToUse)
    , tessaformProcessor (processorToUse)
    , backgroundImage (loadImage (BinaryData::Crundel_BG_png, BinaryData::Crundel_BG_pngSize))
    , presetBox (processorToUse.getPresetManager())
    , levelMeter (&processorToUse.meterLevelLeft, &processorToUse.meterLevelRight, &processorToUse.meterLevelsFreshUntil)
{
    namespace ID = ParameterIDs;

    auto makeFader = [this] (std::unique_ptr<juce::Slider>& fader, std::unique_ptr<SliderAttachedLabel>& label,
                             const char* name, juce::LookAndFeel& look, int frameHeight, const char* suffix)
    {
        fader = std::make_unique<juce::Slider> (name);
        addAndMakeVisible (*fader);
        fader->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        fader->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        fader->setMouseDragSensitivity (faderCapTravel (frameHeight));
        fader->setLookAndFeel (&look);

        if (suffix != nullptr)
            fader->setTextValueSuffix (suffix);

        label = std::make_unique<SliderAttachedLabel> (*fader);
        addAndMakeVisible (*label);
    };

    makeFader (bitrateFader, bitrateLabel, ID::bitrateKnob, customLookAndFeelA, 474, nullptr);
    makeFader (sampleRatioFader, sampleRatioLabel, ID::sampleRatioKnob, customLookAndFeelB, 474, " Hz ");
    makeFader (shiftFader, shiftLabel, ID::shiftKnob, customLookAndFeelC, 472, nullptr);
    makeFader (driveFader, driveLabel, ID::driveKnob, customLookAndFeelD, 474, nullptr);
    makeFader (widthFader, widthLabel, ID::widthKnob, customLookAndFeelE, 474, nullptr);

    auto makeKnob = [this] (std::unique_ptr<FadeinPopupSlider>& knob, juce::LookAndFeel& look, const char* suffix)
    {
        knob = std::make_unique<FadeinPopupSlider> (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        addAndMakeVisible (*knob);
        knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob->setLookAndFeel (&look);

        if (suffix != nullptr)
            knob->setTextValueSuffix (suffix);
    };

    makeKnob (lowPassKnob, customLookAndFeel2A, " Hz");
    makeKnob (lowPassResKnob, customLookAndFeel2B, nullptr);
    makeKnob (highPassKnob, customLookAndFeel2C, " Hz");
    makeKnob (highPassResKnob, customLookAndFeel2D, nullptr);
    makeKnob (mixKnob, customLookAndFeel2G, " %");
    makeKnob (inputKnob, customLookAndFeel2E, " dB");
    makeKnob (outputKnob, customLookAndFeel2F, " dB");

    addAndMakeVisible (levelMeter);
    addAndMakeVisible (presetBox);
    presetBox.setLookAndFeel (&presetLookAndFeel);

    saveButton.image = loadImage (BinaryData::Save_Icon_png, BinaryData::Save_Icon_pngSize);
    saveButton.onClick = [this] { presetBox.savePreset(); };
    addAndMakeVisible (saveButton);

    deleteButton.image = loadImage (BinaryData::Delete_Icon_png, BinaryData::Delete_Icon_pngSize);
    deleteButton.onClick = [this] { presetBox.deletePreset(); };
    addAndMakeVisible (deleteButton);

    previousPresetButton.image = loadImage (BinaryData::Left_Icon_png, BinaryData::Left_Icon_pngSize);
    previousPresetButton.onClick = [this] { presetBox.previousPreset(); };
    addAndMakeVisible (previousPresetButton);

    nextPresetButton.image = loadImage (BinaryData::Right_Icon_png, BinaryData::Right_Icon_pngSize);
    nextPresetButton.onClick = [this] { presetBox.nextPreset(); };
    addAndMakeVisible (nextPresetButton);

    // The switches get no click handlers: their attachments do everything.
    hpfButton.image = loadImage (BinaryData::HighLow_Pass_Switch_png, BinaryData::HighLow_Pass_Switch_pngSize);
    addAndMakeVisible (hpfButton);
    lpfButton.image = loadImage (BinaryData::HighLow_Pass_Switch_png, BinaryData::HighLow_Pass_Switch_pngSize);
    addAndMakeVisible (lpfButton);
    diskButton.image = loadImage (BinaryData::DiskDrive_618x173px_png, BinaryData::DiskDrive_618x173px_pngSize);
    addAndMakeVisible (diskButton);
    powerButton.image = loadImage (BinaryData::Power_Switch_png, BinaryData::Power_Switch_pngSize);
    addAndMakeVisible (powerButton);
    machinePowerButton.image = loadImage (BinaryData::Machine_Switch_png, BinaryData::Machine_Switch_pngSize);
    addAndMakeVisible (machinePowerButton);

    const std::pair<Machinetogglebutton*, juce::Image> machines[] = {
        { &typeAButton, loadImage (BinaryData::MachineButton_A_167x178px_png, BinaryData::MachineButton_A_167x178px_pngSize) },
        { &typeBButton, loadImage (BinaryData::MachineButton_B_178x178px_png, BinaryData::MachineButton_B_178x178px_pngSize) },
        { &typeCButton, loadImage (BinaryData::MachineButton_C_178x178px_png, BinaryData::MachineButton_C_178x178px_pngSize) },
        { &typeDButton, loadImage (BinaryData::MachineButton_D_178x178px_png, BinaryData::MachineButton_D_178x178px_pngSize) },
        { &typeEButton, loadImage (BinaryData::MachineButton_E_178x178px_png, BinaryData::MachineButton_E_178x178px_pngSize) },
        { &typeFButton, loadImage (BinaryData::MachineButton_F_178x178px_png, BinaryData::MachineButton_F_178x178px_pngSize) },
    };

    for (const auto& [button, image] : machines)
    {
        button->image = image;
        button->setClickingTogglesState (true);
        button->setRadioGroupId (machineRadioGroup, juce::sendNotification);
        addAndMakeVisible (*button);
    }

    auto& state = processorToUse.getValueTreeState();

    // Read before the sample-rate label's first text is made, so a prepare from here on
    // is seen by the timer.
    shownSampleRate = processorToUse.getPreparedSampleRate();

    sampleRatioAttachment = std::make_unique<SliderAttachment> (state, ID::sampleRatioKnob, *sampleRatioFader);
    bitrateAttachment = std::make_unique<SliderAttachment> (state, ID::bitrateKnob, *bitrateFader);
    shiftAttachment = std::make_unique<SliderAttachment> (state, ID::shiftKnob, *shiftFader);
    driveAttachment = std::make_unique<SliderAttachment> (state, ID::driveKnob, *driveFader);
    widthAttachment = std::make_unique<SliderAttachment> (state, ID::widthKnob, *widthFader);
    lpfAttachment = std::make_unique<SliderAttachment> (state, ID::lpfKnob, *lowPassKnob);
    lpfResAttachment = std::make_unique<SliderAttachment> (state, ID::lpfresKnob, *lowPassResKnob);
    hpfAttachment = std::make_unique<SliderAttachment> (state, ID::hpfKnob, *highPassKnob);
    hpfResAttachment = std::make_unique<SliderAttachment> (state, ID::hpfresKnob, *highPassResKnob);
    mixGainAttachment = std::make_unique<SliderAttachment> (state, ID::mixGainKnob, *mixKnob);
    inputGainAttachment = std::make_unique<SliderAttachment> (state, ID::inputGainKnob, *inputKnob);
    outputGainAttachment = std::make_unique<SliderAttachment> (state, ID::outputGainKnob, *outputKnob);

    // A label takes a text when its fader's value changes, and an attachment that finds its
    // parameter at the fader's starting value (0, or 4 for the bit fader once its range is
    // set) changes nothing. So every label is filled here, whatever the value, without
    // moving a fader or writing a parameter. (Where a host builds the window on a thread of
    // its own, the attachments' first updates arrive later, as messages, and refill a label
    // when they move its fader.)
    for (auto* label : { bitrateLabel.get(), sampleRatioLabel.get(), shiftLabel.get(), driveLabel.get(), widthLabel.get() })
        label->showSliderValue();

    // Made in A to F order: with several machine parameters on, the radio group leaves
    // only the last of them on.
    hpfPowerAttachment = std::make_unique<ButtonAttachment> (state, ID::hpfPower, hpfButton);
    lpfPowerAttachment = std::make_unique<ButtonAttachment> (state, ID::lpfPower, lpfButton);
    powerAttachment = std::make_unique<ButtonAttachment> (state, ID::powerPower, powerButton);
    machinePowerAttachment = std::make_unique<ButtonAttachment> (state, ID::MpowerPower, machinePowerButton);
    diskAttachment = std::make_unique<ButtonAttachment> (state, ID::diskPower, diskButton);
    typeAAttachment = std::make_unique<ButtonAttachment> (state, ID::typeAbutton, typeAButton);
    typeBAttachment = std::make_unique<ButtonAttachment> (state, ID::typeBbutton, typeBButton);
    typeCAttachment = std::make_unique<ButtonAttachment> (state, ID::typeCbutton, typeCButton);
    typeDAttachment = std::make_unique<ButtonAttachment> (state, ID::typeDbutton, typeDButton);
    typeEAttachment = std::make_unique<ButtonAttachment> (state, ID::typeEbutton, typeEButton);
    typeFAttachment = std::make_unique<ButtonAttachment> (state, ID::typeFbutton, typeFButton);

    applicationProperties.setStorageParameters (getSettingsOptions());

    constexpr auto aspectRatio = (double) designWidth / (double) designHeight;

    if (auto* sizeRules = getConstrainer())
    {
        sizeRules->setFixedAspectRatio (aspectRatio);
        sizeRules->setSizeLimits (minimumWidth, minimumHeight, designWidth, designHeight);
    }

    auto ratio = defaultSizeRatio;

    if (auto* settings = applicationProperties.getCommonSettings (true))
        ratio = limitSizeRatio (settings->getDoubleValue (sizeRatioKey, defaultSizeRatio));

    setResizable (true, true);

    // The stored ratio is the width / 1914 in single precision, a hair off the width it was
    // made from: rounded, it gives that width back exactly (truncated, it lost a pixel on
    // every reopening). The height follows from the width as the constrainer makes it, so a
    // size the corner or the host gave the window comes back as it was. Limited as well, so
    // that the smallest ratio cannot fall a pixel short.
    const auto width = juce::jlimit (minimumWidth, designWidth, juce::roundToInt (designWidth * ratio));
    const auto height = juce::jlimit (minimumHeight, designHeight, juce::roundToInt (width / aspectRatio));
    setSize (width, height);

    startTimerHz (30);
}

TessaformAudioProcessorEditor::~TessaformAudioProcessorEditor()
{
    stopTimer();
    presetBox.setLookAndFeel (nullptr);
}

void TessaformAudioProcessorEditor::timerCallback()
{
    // The sample-rate label's text depends on the host rate, which changes without any
    // parameter moving. The host prepares on a thread of its own; here, on the message
    // thread, the label is brought up to date.
    const auto rate = tessaformProcessor.getPreparedSampleRate();

    if (rate != shownSampleRate)
    {
        shownSampleRate = rate;
        sampleRatioLabel->showSliderValue();
    }
}

juce::PropertiesFile::Options TessaformAudioProcessorEditor::getSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Crundel3";
    options.filenameSuffix = "settings";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = true;
    return options;
}

void TessaformAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour());
    g.setColour (juce::Colours::black);
    g.drawImage (backgroundImage, 0, 0, getWidth(), getHeight(), 0, 0, designWidth, designHeight, false);
}

void TessaformAudioProcessorEditor::setDesignBounds (juce::Component& component, int x, int y, int w, int h, float ratio)
{
    component.setBounds (x, y, w, h);
    component.setTransform (juce::AffineTransform::scale (ratio));
}

void TessaformAudioProcessorEditor::resized()
{
    const auto r = (float) getWidth() / (float) designWidth;

    if (auto* settings = applicationProperties.getCommonSettings (true))
        settings->setValue (sizeRatioKey, (double) r);

    setDesignBounds (*bitrateFader, 166, 296, 143, 474, r);
    setDesignBounds (*sampleRatioFader, 376, 296, 142, 474, r);
    setDesignBounds (*shiftFader, 587, 296, 142, 474, r);
    setDesignBounds (*driveFader, 799, 296, 142, 474, r);
    setDesignBounds (*widthFader, 1008, 296, 142, 474, r);

    setDesignBounds (*bitrateLabel, 150, 224, 200, 40, r);
    setDesignBounds (*sampleRatioLabel, 358, 224, 200, 40, r);
    setDesignBounds (*shiftLabel, 565, 224, 200, 40, r);
    setDesignBounds (*driveLabel, 770, 224, 200, 40, r);
    setDesignBounds (*widthLabel, 977, 224, 200, 40, r);

    setDesignBounds (*lowPassKnob, 1329, 276, 153, 153, r);
    setDesignBounds (*lowPassResKnob, 1592, 201, 155, 154, r);
    setDesignBounds (*highPassKnob, 1328, 643, 154, 152, r);
    setDesignBounds (*highPassResKnob, 1592, 565, 155, 151, r);
    setDesignBounds (*mixKnob, 1590, 885, 173, 149, r);
    setDesignBounds (*inputKnob, 1325, 935, 166, 151, r);
    setDesignBounds (*outputKnob, 1325, 1168, 165, 151, r);

    setDesignBounds (presetBox, 170, 1316, 350, 40, r);
    setDesignBounds (saveButton, 649, 1314, 44, 44, r);
    setDesignBounds (deleteButton, 721, 1314, 44, 44, r);
    setDesignBounds (previousPresetButton, 548, 1324, 20, 25, r);
    setDesignBounds (nextPresetButton, 578, 1324, 20, 25, r);

    setDesignBounds (lpfButton, 1736, 427, 75, 75, r);
    setDesignBounds (hpfButton, 1458, 535, 75, 75, r);
    setDesignBounds (powerButton, 920, 1269, 137, 137, r);
    setDesignBounds (machinePowerButton, 128, 847, 117, 146, r);
    setDesignBounds (diskButton, 141, 1082, 618, 173, r);

    setDesignBounds (typeAButton, 248, 831, 167, 178, r);
    setDesignBounds (typeBButton, 390, 831, 178, 178, r);
    setDesignBounds (typeCButton, 544, 831, 178, 178, r);
    setDesignBounds (typeDButton, 697, 831, 178, 178, r);
    setDesignBounds (typeEButton, 848, 831, 178, 178, r);
    setDesignBounds (typeFButton, 999, 831, 178, 178, r);

    setDesignBounds (levelMeter, 1599, 1097, 156, 274, r);
}
