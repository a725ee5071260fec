#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "CustomLookAndFeel.h"
#include "FadeinPopupSlider.h"
#include "Machinetogglebutton.h"
#include "MeterComponent.h"
#include "NarvoCircuitSimpleButton.h"
#include "Narvotogglebutton.h"
#include "PresetBox.h"
#include "PresetLookAndFeel.h"
#include "SliderAttachedLabel.h"

#include <memory>

class TessaformAudioProcessor;

/**
    The plug-in's window: one panel of artwork with five faders, seven knobs, the preset
    box and its buttons, five switches, six machine buttons and the level meter.

    Every child keeps its bounds in the 1914 x 1522 design space and is scaled by the
    window width / 1914; the window keeps that aspect ratio and remembers its size.
*/
class TessaformAudioProcessorEditor : public juce::AudioProcessorEditor,
                                      private juce::Timer
{
public:
    /** Builds the window on the processor's parameters, presets and meter levels. */
    explicit TessaformAudioProcessorEditor (TessaformAudioProcessor& processor);
    ~TessaformAudioProcessorEditor() override;

    /** Draws the background stretched over the whole window. */
    void paint (juce::Graphics& g) override;

    /** Stores the size ratio and places and scales every child. */
    void resized() override;

    /** Design size of the panel; the window's width : height stays at this ratio. */
    static constexpr int designWidth = 1914;
    static constexpr int designHeight = 1522;

    /** The smallest and largest window the corner and the host may set. */
    static constexpr int minimumWidth = 478;
    static constexpr int minimumHeight = 380;

    /** Radio group shared by the six machine buttons. */
    static constexpr int machineRadioGroup = 42;

    /** The settings key holding the window width / 1914. */
    static constexpr const char* sizeRatioKey = "sizeRatio";

    /** The framework's properties-file options of the window's settings. */
    static juce::PropertiesFile::Options getSettingsOptions();

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    void setDesignBounds (juce::Component& component, int x, int y, int w, int h, float ratio);

    /** Refreshes the sample-rate label when the host has prepared at another rate. */
    void timerCallback() override;

    TessaformAudioProcessor& tessaformProcessor;

    juce::Image backgroundImage;
    PresetBox presetBox;

    CustomLookAndFeelA customLookAndFeelA;
    CustomLookAndFeelB customLookAndFeelB;
    CustomLookAndFeelC customLookAndFeelC;
    CustomLookAndFeelD customLookAndFeelD;
    CustomLookAndFeelE customLookAndFeelE;

    CustomLookAndFeel2A customLookAndFeel2A;
    CustomLookAndFeel2B customLookAndFeel2B;
    CustomLookAndFeel2C customLookAndFeel2C;
    CustomLookAndFeel2D customLookAndFeel2D;
    CustomLookAndFeel2E customLookAndFeel2E;
    CustomLookAndFeel2F customLookAndFeel2F;
    CustomLookAndFeel2G customLookAndFeel2G;

    PresetLookAndFeel presetLookAndFeel;

    NarvoCircuitSimpleButton saveButton { "Save Button" };
    NarvoCircuitSimpleButton deleteButton { "Delete Button" };
    NarvoCircuitSimpleButton previousPresetButton { "Previous Preset Button" };
    NarvoCircuitSimpleButton nextPresetButton { "Next Preset Button" };

    Narvotogglebutton lpfButton { "lpf Button" };
    Narvotogglebutton hpfButton { "hpf Button" };

    Machinetogglebutton typeAButton { "typeA Button" };
    Machinetogglebutton typeBButton { "typeB Button" };
    Machinetogglebutton typeCButton { "typeC Button" };
    Machinetogglebutton typeDButton { "typeD Button" };
    Machinetogglebutton typeEButton { "typeE Button" };
    Machinetogglebutton typeFButton { "typeF Button" };

    Narvotogglebutton powerButton { "poweR Button" };
    Narvotogglebutton machinePowerButton { "MpoweR Button" };
    Narvotogglebutton diskButton { "disk Button" };

    std::unique_ptr<juce::Slider> sampleRatioFader;
    std::unique_ptr<SliderAttachedLabel> sampleRatioLabel;
    std::unique_ptr<juce::Slider> bitrateFader;
    std::unique_ptr<SliderAttachedLabel> bitrateLabel;
    std::unique_ptr<juce::Slider> shiftFader;
    std::unique_ptr<SliderAttachedLabel> shiftLabel;
    std::unique_ptr<juce::Slider> driveFader;
    std::unique_ptr<SliderAttachedLabel> driveLabel;
    std::unique_ptr<juce::Slider> widthFader;
    std::unique_ptr<SliderAttachedLabel> widthLabel;

    std::unique_ptr<FadeinPopupSlider> highPassKnob;
    std::unique_ptr<FadeinPopupSlider> lowPassKnob;
    std::unique_ptr<FadeinPopupSlider> highPassResKnob;
    std::unique_ptr<FadeinPopupSlider> lowPassResKnob;
    std::unique_ptr<FadeinPopupSlider> inputKnob;
    std::unique_ptr<FadeinPopupSlider> outputKnob;
    std::unique_ptr<FadeinPopupSlider> mixKnob;

    std::unique_ptr<SliderAttachment> sampleRatioAttachment;
    std::unique_ptr<SliderAttachment> bitrateAttachment;
    std::unique_ptr<SliderAttachment> shiftAttachment;
    std::unique_ptr<SliderAttachment> driveAttachment;
    std::unique_ptr<SliderAttachment> widthAttachment;
    std::unique_ptr<SliderAttachment> hpfAttachment;
    std::unique_ptr<SliderAttachment> lpfAttachment;
    std::unique_ptr<SliderAttachment> hpfResAttachment;
    std::unique_ptr<SliderAttachment> lpfResAttachment;
    std::unique_ptr<SliderAttachment> inputGainAttachment;
    std::unique_ptr<SliderAttachment> mixGainAttachment;
    std::unique_ptr<SliderAttachment> outputGainAttachment;

    std::unique_ptr<ButtonAttachment> hpfPowerAttachment;
    std::unique_ptr<ButtonAttachment> lpfPowerAttachment;
    std::unique_ptr<ButtonAttachment> typeAAttachment;
    std::unique_ptr<ButtonAttachment> typeBAttachment;
    std::unique_ptr<ButtonAttachment> typeCAttachment;
    std::unique_ptr<ButtonAttachment> typeDAttachment;
    std::unique_ptr<ButtonAttachment> typeEAttachment;
    std::unique_ptr<ButtonAttachment> typeFAttachment;
    std::unique_ptr<ButtonAttachment> powerAttachment;
    std::unique_ptr<ButtonAttachment> machinePowerAttachment;
    std::unique_ptr<ButtonAttachment> diskAttachment;

    MeterComponent levelMeter;

    juce::ApplicationProperties applicationProperties;

    /** The prepared rate the sample-rate label's text was made for. */
    double shownSampleRate = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessaformAudioProcessorEditor)
};
