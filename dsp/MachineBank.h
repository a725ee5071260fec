#pragma once

#include <juce_dsp/juce_dsp.h>

#include "DoubleStateBiquad.h"
#include "MachineModel.h"

#include <array>

/**
    The machine stage: one MachineModel per machine A to F. It runs the selected machine
    over each block and removes DC and subsonic content with a 10 Hz high-pass per channel.

    Changes crossfade linearly over a fixed time (crossfadeSeconds), whatever the block
    lengths, starting in the first block processed after the change. At most two machines
    are computed at any time, so a block never costs more than two machines:
    - a new selection fades the selected machine in and the sounding one out; the incoming
      machine starts from a cleared state;
    - a selection made during a crossfade waits until that crossfade has ended and starts
      in the next block, the latest selection winning; only a return to the machine that
      is fading out takes effect at once, turning the crossfade round from the current mix
      (that machine carries on from its own state), so the output never jumps;
    - switching the stage off fades from the machines to the unprocessed signal, after
      which blocks pass untouched and the machines stand still; switching it on fades back
      in, the bank starting from a cleared state.
*/
class MachineBank
{
public:
    /** Number of machines in the bank. */
    static constexpr int numMachines = 6;

    /** Length of every crossfade, in seconds. */
    static constexpr double crossfadeSeconds = 0.01;

    /** Builds the six machines; machine A is selected and the stage is on. */
    MachineBank();

    /** Selects the machine for a (family, variant) pair; other pairs leave the selection unchanged. */
    void selectMachine (int family, int variant) noexcept;

    /** Switches the machine stage on or off; the change crossfades from the next processed block on. */
    void setEnabled (bool shouldBeEnabled) noexcept;

    /** Sets the oversampling order (0 to 4) of all machines. */
    void setOversamplingOrder (int order) noexcept;

    /** Sets the hysteresis solver of all machines. */
    void setSolver (int solver) noexcept;

    /** Prepares every machine and the DC blocker; pending changes take effect at once, without a crossfade. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Processes a buffer of one or two channels in place; with the stage settled off it leaves it untouched. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** Returns the index (0 to 5, machines A to F) of the selected machine. */
    int getCurrentMachine() const noexcept                  { return currentIndex; }

    /** Returns a machine by index (0 to 5, machines A to F). */
    const MachineModel& getMachine (int index) const noexcept   { return models[(size_t) index]; }

    /** Returns the crossfade length at the prepared rate, in samples. */
    int getCrossfadeLength() const noexcept                 { return crossfadeLength; }

private:
    /** A gain that ramps linearly to a target, advanced one sample at a time so that it
        moves the same way however the samples are split into blocks. */
    struct Fade
    {
        float gain = 0.0f, start = 0.0f, target = 0.0f;
        int position = 0, length = 0;

        bool isRamping() const noexcept     { return position < length; }
        bool isSilent() const noexcept      { return gain == 0.0f && ! isRamping(); }
        bool isSettledAt (float value) const noexcept   { return gain == value && ! isRamping(); }
        void snapTo (float value) noexcept  { gain = start = target = value; position = length = 0; }
        void rampTo (float newTarget, int numSamples) noexcept;
        void fill (float* gains, int numSamples) noexcept;
    };

    void processSlice (juce::AudioBuffer<float>& buffer) noexcept;
    /** Starts or turns round a machine crossfade towards the selection, where one can start now. */
    void followSelection() noexcept;
    /** Ends any machine crossfade with the selected machine alone; it starts cleared if
        asked to, or if it was silent. */
    void snapToSelection (bool startCleared) noexcept;

    std::array<MachineModel, numMachines> models;
    Fade machineFade;          // the gain of the active machine; the outgoing one gets the rest
    Fade stageFade;
    int currentIndex = 0;      // the selection
    int activeIndex = 0;       // the machine that sounds, or fades in
    int outgoingIndex = -1;    // the machine that fades out, or -1
    bool enabled = true;
    int crossfadeLength = 1;
    int maximumSliceLength = 0;
    juce::AudioBuffer<float> inputCopy;
    juce::AudioBuffer<float> machineOutput;
    juce::AudioBuffer<float> gainRamp;
    DoubleStateBiquad dcBlocker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MachineBank)
};
