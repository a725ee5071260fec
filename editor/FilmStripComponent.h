#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>

/**
    Shows one frame of a vertical film strip, chosen from a level that another thread
    keeps changing. It repaints itself 30 times a second and reads the level once per
    paint.
*/
class FilmStripComponent : public juce::Component,
                           private juce::Timer
{
public:
    /** Shows the frame for the level that `levelToShow` points at, drawn with the given opacity. */
    FilmStripComponent (const std::atomic<float>* levelToShow, float alphaToUse);
    ~FilmStripComponent() override;

    /** Sets the strip and its frame count, and starts the 30 Hz repaints. */
    void setImage (juce::Image image, std::uint64_t frameCount);

    /** Returns the frame a level shows: 0 for levels up to 0 (and for not-a-number), the last for full scale and above. */
    static int getFrameForLevel (float level, std::uint64_t frameCount) noexcept;

    /** Draws the frame for the current level stretched over the whole component. */
    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override;

    const std::atomic<float>* level;
    juce::Image filmStrip;
    std::uint64_t numFrames = 0;
    float alpha;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripComponent)
};
