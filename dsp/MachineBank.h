#pragma once

#include <juce_dsp/juce_dsp.h>

#include "MachineModel.h"

#include <array>

/**
    The machine stage: one MachineModel per machine A to F. It runs the selected machine
    over each block, blends the outgoing and incoming machines linearly over one block
    when the selection changes, and removes DC and subsonic content with a 10 Hz
    high-pass per channel.

    An unselected machine keeps its signal state frozen until it is selected again, but
    its oversampling order and solver follow the fan-out setters.
*/
class MachineBank
{
public:
    /** Number of machines in the bank. */
    static constexpr int numMachines = 6;

    /** Builds the six machines, each requesting its impulse response; machine A is selected. */
    MachineBank();

    /** Selects the machine for a (family, variant) pair; other pairs leave the selection unchanged. */
    void selectMachine (int family, int variant) noexcept;

    /** Sets the oversampling order (0 to 4) of all machines. */
    void setOversamplingOrder (int order) noexcept;

    /** Sets the hysteresis solver of all machines. */
    void setSolver (int solver) noexcept;

    /** Prepares every machine and the DC blocker; a pending selection change takes effect without a crossfade. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Processes a buffer of one or two channels in place. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** Returns the index (0 to 5, machines A to F) of the selected machine. */
    int getCurrentMachine() const noexcept                  { return currentIndex; }

    /** Returns a machine by index (0 to 5, machines A to F). */
    const MachineModel& getMachine (int index) const noexcept   { return models[(size_t) index]; }

private:
    using FilterDuplicator = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>,
                                                            juce::dsp::IIR::Coefficients<float>>;

    std::array<MachineModel, numMachines> models;
    int currentIndex = 0;
    int previousIndex = 0;
    juce::AudioBuffer<float> crossfadeBuffer;
    FilterDuplicator dcBlocker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MachineBank)
};
