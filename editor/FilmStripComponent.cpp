#include "FilmStripComponent.h"

FilmStripComponent::FilmStripComponent (const std::atomic<float>* levelToShow, float alphaToUse,
                                        const std::atomic<double>* levelFreshUntil)
    : level (levelToShow)
    , freshUntil (levelFreshUntil)
    , alpha (alphaToUse)
{
}

FilmStripComponent::~FilmStripComponent() = default;

void FilmStripComponent::setImage (juce::Image image, std::uint64_t frameCount)
{
    filmStrip = std::move (image);
    numFrames = frameCount;
    paintedFrame = -1;
    startTimerHz (30);
}

int FilmStripComponent::getFrameForLevel (float levelToShow, std::uint64_t frameCount) noexcept
{
    if (frameCount == 0)
        return 0;

    // Written so that not-a-number reads as 0: it then shows the empty frame.
    const auto v = levelToShow > 0.0f ? levelToShow : 0.0f;
    const auto scaled = v * static_cast<float> (frameCount);

    // Compared before converting, so a level too large for an int picks the last frame
    // instead of an undefined one.
    if (! (scaled < static_cast<float> (frameCount)))
        return static_cast<int> (frameCount - 1);

    return static_cast<int> (scaled);
}

int FilmStripComponent::getFrameToShow() const noexcept
{
    if (level == nullptr)
        return 0;

    if (freshUntil != nullptr && juce::Time::getMillisecondCounterHiRes() >= freshUntil->load (std::memory_order_relaxed))
        return 0;

    return getFrameForLevel (level->load (std::memory_order_relaxed), numFrames);
}

void FilmStripComponent::paint (juce::Graphics& g)
{
    const auto frame = getFrameToShow();
    paintedFrame = frame;

    if (! filmStrip.isValid() || numFrames == 0 || level == nullptr)
        return;

    const auto frameHeight = static_cast<int> (static_cast<std::uint64_t> (filmStrip.getHeight()) / numFrames);

    g.setOpacity (alpha);
    g.drawImage (filmStrip, 0, 0, getWidth(), getHeight(), 0, frame * frameHeight, filmStrip.getWidth(), frameHeight, false);
}

void FilmStripComponent::timerCallback()
{
    // A level that stays where it was (the meter at rest above all) costs no repaint.
    if (getFrameToShow() != paintedFrame)
        repaint();
}
