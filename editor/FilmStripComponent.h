#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>

/**
    Shows one frame of a vertical film strip, chosen from a level that another thread
    keeps changing. Its 30 Hz timer repaints it whenever the frame to show has changed,
    and nothing more; a paint reads the level once.
*/
class FilmStripComponent : public juce::Component,
                           private juce::Timer
{
public:
    /** Shows the frame for the level that `levelToShow` points at, drawn with the given
        opacity. When `levelFreshUntil` is given, the level counts as 0 from the moment the
        framework's high-resolution millisecond counter reaches the value it points at. */
    FilmStripComponent (const std::atomic<float>* levelToShow, float alphaToUse,
                        const std::atomic<double>* levelFreshUntil = nullptr);
    ~FilmStripComponent() override;

    /** Sets the strip and its frame count, and starts the 30 Hz checks. */
    void setImage (juce::Image image, std::uint64_t frameCount);

    /** Returns the frame a level shows: 0 for levels up to 0 (and for not-a-number), the last for full scale and above. */
    static int getFrameForLevel (float level, std::uint64_t frameCount) noexcept;

    /** Draws the frame for the current level stretched over the whole component. */
    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override;

    /** The frame for the level as it stands now, a stale level counting as 0. */
    int getFrameToShow() const noexcept;

    const std::atomic<float>* level;
    const std::atomic<double>* freshUntil;
    juce::Image filmStrip;
    std::uint64_t numFrames = 0;
    float alpha;

    /** The frame of the latest paint; -1 before the first. */
    int paintedFrame = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripComponent)
};
