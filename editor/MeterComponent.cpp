/*
 * Builds the stereo meter from two 15-frame film strips loaded from embedded images. Both strips
 * share one freshness deadline, so they fall to rest together. Each fills the same 156 x 274 area
 * at full opacity, and the right strip, added after the left, paints on top of it.
 */
#include "MeterComponent.h"

#include <BinaryData.h>

namespace
{
    constexpr std::uint64_t vuFrameCount = 15;
    constexpr int vuFrameWidth = 156;
    constexpr int vuFrameHeight = 274;
} // namespace

MeterComponent::MeterComponent (const std::atomic<float>* leftLevel, const std::atomic<float>* rightLevel,
                                const std::atomic<double>* levelsFreshUntil)
    : leftStrip (leftLevel, 1.0f, levelsFreshUntil)
    , rightStrip (rightLevel, 1.0f, levelsFreshUntil)
{
    auto leftImage = juce::ImageCache::getFromMemory (BinaryData::Vertical_VU_Left_156x274px_png, BinaryData::Vertical_VU_Left_156x274px_pngSize);
    auto rightImage = juce::ImageCache::getFromMemory (BinaryData::Vertical_VU_Right_156x274px_png, BinaryData::Vertical_VU_Right_156x274px_pngSize);

    leftStrip.setImage (leftImage, vuFrameCount);
    rightStrip.setImage (rightImage, vuFrameCount);

    addAndMakeVisible (leftStrip);
    addAndMakeVisible (rightStrip);
}

MeterComponent::~MeterComponent() = default;

void MeterComponent::resized()
{
    // These bounds ignore the meter's own size; the editor scales the whole meter with a
    // transform.
    leftStrip.setBounds (0, 0, vuFrameWidth, vuFrameHeight);
    rightStrip.setBounds (0, 0, vuFrameWidth, vuFrameHeight);
}
