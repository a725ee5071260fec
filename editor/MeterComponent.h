#pragma once

#include "FilmStripComponent.h"

/**
    The stereo level meter: the left and the right VU strip drawn over each other in
    one 156 x 274 rectangle, each following its own level.
*/
class MeterComponent : public juce::Component
{
public:
    /** Follows the two levels, which must outlive the meter. When `levelsFreshUntil` is
        given, the meter falls to rest once the framework's high-resolution millisecond
        counter reaches the value it points at (see FilmStripComponent). */
    MeterComponent (const std::atomic<float>* leftLevel, const std::atomic<float>* rightLevel,
                    const std::atomic<double>* levelsFreshUntil = nullptr);
    ~MeterComponent() override;

    /** Places both strips at (0, 0, 156, 274), whatever the meter's own size. */
    void resized() override;

private:
    FilmStripComponent leftStrip;
    FilmStripComponent rightStrip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterComponent)
};
