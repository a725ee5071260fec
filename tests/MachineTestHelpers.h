#pragma once

#include <juce_core/juce_core.h>

#include "MachineBank.h"
#include "MachineModel.h"

#include <cmath>

namespace machine_test
{
    /** A response of one sample is the framework's placeholder until the real one has loaded. */
    inline bool hasLoaded (const MachineModel& model)
    {
        return model.getImpulseResponseSize() > 1;
    }

    inline bool hasLoaded (const MachineBank& bank)
    {
        for (int i = 0; i < MachineBank::numMachines; ++i)
            if (! hasLoaded (bank.getMachine (i)))
                return false;

        return true;
    }

    /**
        Prepares until every impulse response is in use, polling for at most about 20
        seconds (a preparation hands the response over and the convolution installs it
        before returning, so the first one normally suffices). The last prepare leaves the
        convolution with the loaded response and no pending engine change.
    */
    template <typename Processor>
    bool prepareWithImpulseResponses (Processor& processor, double sampleRate, int blockSize)
    {
        for (int attempt = 0; attempt < 4000; ++attempt)
        {
            processor.prepare (sampleRate, blockSize);

            if (hasLoaded (processor))
                return true;

            juce::Thread::sleep (5);
        }

        return false;
    }

    /** Fills a buffer with a two-tone test signal, differently per channel, starting at a sample index. */
    inline void fillTestSignal (juce::AudioBuffer<float>& buffer, int startSample, double sampleRate)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const auto f1 = channel == 0 ? 220.0 : 330.0;
            const auto f2 = channel == 0 ? 1750.0 : 2900.0;

            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto t = (startSample + i) / sampleRate;
                buffer.setSample (channel, i, (float) (0.6 * std::sin (2.0 * M_PI * f1 * t)
                                                        + 0.25 * std::sin (2.0 * M_PI * f2 * t)));
            }
        }
    }
}
