#pragma once

#include "controller/MainController.h"

namespace mivo
{
/** Turns host blocks of any length into engine blocks whose length is a multiple of 8 and at
    most the prepared block size.

    Long blocks are split; odd lengths render ahead to the next multiple of 8 and keep the
    surplus (0-7 samples) for the next call, so the output stays contiguous without latency.
    MIDI that falls outside the rendered part is moved into it.
*/
class MainController::BlockSizeAdapter
{
public:
    static constexpr int maxLeftoverChannels = 16;

    explicit BlockSizeAdapter(MainController& mc);

    /** Rounds the block size up to a multiple of 8 and prepares the controller. */
    void prepareToPlay(double sampleRate, int blockSize);

    /** One host block, on the audio thread. */
    void process(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

    /** Forgets the samples rendered ahead and the events waiting for the next block, so the
        next block starts from silence. Never while a block runs; allocates nothing. */
    void reset() noexcept;

    /** Silences the samples rendered ahead and keeps their count: a reset inside a running block,
        whose copy still counts on them. */
    void silenceLeftover() noexcept;

    bool wasBlockSizeRounded() const noexcept { return blockSizeWasRounded; }
    int getNumLeftoverSamples() const noexcept { return numLeftover; }

private:
    void processInRaster(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

    bool blockSizeWasRounded = false;
    MainController& mc;
    juce::MidiBuffer splitMidi, rebuiltMidi, splitOutput;
    MivoEventBuffer pendingEvents;
    int pendingOffset = 0;

    float leftover[maxLeftoverChannels][8] {};
    int numLeftover = 0;

    juce::AudioBuffer<float> renderBuffer;
};
} // namespace mivo
