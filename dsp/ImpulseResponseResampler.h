#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/**
    Brings an impulse response stored at one sample rate to another, ready to hand to a
    convolution that runs at the new rate.

    The resampling is band-limited: libsoxr at its very-high quality, which passes
    everything up to 91 % of the lower Nyquist frequency within 0.01 dB and keeps every
    image and alias of a tone at least 160 dB down (161 to 180 dB measured for the rates
    the plug-in meets). Its filter is minimum-phase: the machines' responses are
    minimum-phase by design and start on their first sample, and a linear-phase filter
    would spread those sharp onsets into pre-ringing up to a millisecond ahead of it, which
    cannot be kept without delaying the response and cannot be cut off without raising the
    stop-bands by 20 to 35 dB. A click comes out rising to its peak within 6 periods of the
    lower of the two rates (0.14 ms at 44.1 kHz) and ringing only after it; the library puts
    that rise ahead of the position of the source's first sample, and it is kept down to
    80 dB below the response's peak, which makes the response longer by at most 7 periods
    of the lower rate.

    The result is scaled by the ratio of the rates, so that the response's frequency
    response keeps its level.
*/
namespace ImpulseResponseResampler
{
    /** Returns the first numChannels channels of a response resampled from sourceRate to
        targetRate; at equal rates an unchanged copy. Runs off the audio thread: it allocates. */
    juce::AudioBuffer<float> resample (const juce::AudioBuffer<float>& response,
                                       int numChannels,
                                       double sourceRate,
                                       double targetRate);

    /** How far the resampled response may reach ahead of the position of the source's first
        sample: whatever lies more than this far below its peak there is left out, in dB. */
    constexpr float leadInFloorDb = -80.0f;
}
