#pragma once

#include <limits>

namespace crundel::test
{
    /** Samples that are no audio, as a broken plug-in upstream or a feedback loop may send
        them: far out of range either way, the largest sample the chain still takes as audio
        (its gains must not carry it past the largest float), the largest float, not a
        number and infinities. */
    inline constexpr float badSamples[] = { -100.0f, 1.0e6f, -1.0e6f, 1.0e30f, std::numeric_limits<float>::max() / 64.0f,
                                            std::numeric_limits<float>::max(),
                                            std::numeric_limits<float>::quiet_NaN(),
                                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };
}
