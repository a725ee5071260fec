#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*
    The film-strip looks of the window's five faders and seven knobs. Each class draws
    its slider as one frame of its own 129-frame strip, chosen from the slider's value
    and range: linearly, or, for the cut-off and gain knobs, along a power curve that
    puts the class's mid value in the middle of the strip. Frames are drawn at their own
    size at the slider's top-left corner; the window's scale applies on top.
*/

//==============================================================================
/** The film-strip look of the bit-depth fader. */
class CustomLookAndFeelA : public juce::LookAndFeel_V4
{
public:
    /** Decodes the strip once. */
    CustomLookAndFeelA();
    ~CustomLookAndFeelA() override;

    /** Draws the frame for the slider's value; only the context, x, y and the slider are used. */
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;

private:
    juce::Image filmStripImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeelA)
};

//==============================================================================
/** The film-strip look of the sample-ratio fader. */
class CustomLookAndFeelB : public juce::LookAndFeel_V4
{
public:
    /** Decodes the strip once. */
    CustomLookAndFeelB();
    ~CustomLookAndFeelB() override;

    /** Draws the frame for the slider's value; only the context, x, y and the slider are used. */
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;

private:
    juce::Image filmStripImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeelB)
};

//==============================================================================
/** The film-strip look of the shift fader. */
class CustomLookAndFeelC : public juce::LookAndFeel_V4
{
public:
    /** Decodes the strip once. */
    CustomLookAndFeelC();
    ~CustomLookAndFeelC() override;

    /** Draws the frame for the slider's value; only the context, x, y and the slider are used. */
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;

private:
    juce::Image filmStripImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeelC)
};

//==============================================================================
/** The film-strip look of the drive fader. */
class CustomLookAndFeelD : public juce::LookAndFeel_V4
{
public:
    /** Decodes the strip once. */
    CustomLookAndFeelD();
    ~CustomLookAndFeelD() override;

    /** Draws the frame for the slider's value; only the context, x, y and the slider are used. */
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;

private:
    juce::Image filmStripImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeelD)
};

//==============================================================================
/** The film-strip look of the width fader. */
class CustomLookAndFeelE : public juce::LookAndFeel_V4
{
public:
    /** Decodes the strip once. */
    CustomLookAndFeelE();
    ~CustomLookAndFeelE() override;

    /** Draws the frame for the slider's value; only the context, x, y and the slider are used. */
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;

private:
    juce::Image filmStripImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeelE)
};

//==============================================================================
/** The film-strip look of the low-pass cut-off knob. */
class CustomLookAndFeel2A : public juce::LookAndFeel_V4
{
public:
    /** Decodes the strip once. */
    CustomLookAndFeel2A();
    ~CustomLookAndFeel2A() override;

    /** Draws the frame for the slider's value; only the context, x, y and the slider are used. */
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;

private:
    juce::Image filmStripImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel2A)
};

//==============================================================================
/** The film-strip look of the low-pass resonance knob. */
class CustomLookAndFeel2B : public juce::LookAndFeel_V4
{
public:
    /** Decodes the strip once. */
    CustomLookAndFeel2B();
    ~CustomLookAndFeel2B() override;

    /** Draws the frame for the slider's value; only the context, x, y and the slider are used. */
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;

private:
    juce::Image filmStripImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel2B)
};

//==============================================================================
/** The film-strip look of the high-pass cut-off knob. */
class CustomLookAndFeel2C : public juce::LookAndFeel_V4
{
public:
    /** Decodes the strip once. */
    CustomLookAndFeel2C();
    ~CustomLookAndFeel2C() override;

    /** Draws the frame for the slider's value; only the context, x, y and the slider are used. */
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;

private:
    juce::Image filmStripImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel2C)
};

//==============================================================================
/** The film-strip look of the high-pass resonance knob. */
class CustomLookAndFeel2D : public juce::LookAndFeel_V4
{
public:
    /** Decodes the strip once. */
    CustomLookAndFeel2D();
    ~CustomLookAndFeel2D() override;

    /** Draws the frame for the slider's value; only the context, x, y and the slider are used. */
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;

private:
    juce::Image filmStripImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel2D)
};

//==============================================================================
/** The film-strip look of the input gain knob. */
class CustomLookAndFeel2E : public juce::LookAndFeel_V4
{
public:
    /** Decodes the strip once. */
    CustomLookAndFeel2E();
    ~CustomLookAndFeel2E() override;

    /** Draws the frame for the slider's value; only the context, x, y and the slider are used. */
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;

private:
    juce::Image filmStripImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel2E)
};

//==============================================================================
/** The film-strip look of the output gain knob. */
class CustomLookAndFeel2F : public juce::LookAndFeel_V4
{
public:
    /** Decodes the strip once. */
    CustomLookAndFeel2F();
    ~CustomLookAndFeel2F() override;

    /** Draws the frame for the slider's value; only the context, x, y and the slider are used. */
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;

private:
    juce::Image filmStripImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel2F)
};

//==============================================================================
/** The film-strip look of the mix knob. */
class CustomLookAndFeel2G : public juce::LookAndFeel_V4
{
public:
    /** Decodes the strip once. */
    CustomLookAndFeel2G();
    ~CustomLookAndFeel2G() override;

    /** Draws the frame for the slider's value; only the context, x, y and the slider are used. */
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;

private:
    juce::Image filmStripImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel2G)
};
