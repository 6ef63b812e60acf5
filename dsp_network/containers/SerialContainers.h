/*
 * Defines node types that run their children in series and differ in the specs, audio and events
 * they pass down. A reduced block size and rate are reported through two getters, while silent or
 * faded channels use scratch buffers sized in prepare. Audio arrives as blocks or as single
 * frames, and where a type handles both, the two paths run the same children.
 */
#pragma once

#include "dsp_network/containers/NodeContainer.h"
#include "dsp_network/network/SpecChecks.h"

namespace scriptnode
{
/** Runs its children in series; bypassed, it passes the signal and no events. */
class ChainNode : public SerialNode
{
public:
    using SerialNode::SerialNode;
    static juce::Identifier getStaticId() { return "chain"; }
    juce::String getNodeDescription() const override { return "A container for serial processing of nodes"; }

    void process (ProcessDataDyn& d) override;
    void processFrame (float* frame, int numChannels) override;
    void processMonoFrame (float* frame) override { processChildrenFrame (frame, 1); }
    void processStereoFrame (float* frame) override { processChildrenFrame (frame, 2); }
    void handleMivoEvent (mivo::MivoEvent& e) override;
};

/** A mono chain for modulation sources at an eighth of the rate; its audio is discarded. */
class ModulationChainNode : public SerialNode
{
public:
    using SerialNode::SerialNode;
    static juce::Identifier getStaticId() { return "modchain"; }
    juce::String getNodeDescription() const override { return "a serial chain optimized for modulation sources"; }
    juce::uint32 getContainerColour() const override { return 0xFFBE952C; }

    void prepare (PrepareSpecs ps) override;
    void process (ProcessDataDyn& d) override;
    void processFrame (float* frame, int numChannels) override;
    // Not tied to the bypass state, unlike the plain chain's version.
    void handleMivoEvent (mivo::MivoEvent& e) override { handleChildEvents (e); }
    int getBlockSizeForChildNodes() const override;
    double getSampleRateForChildNodes() const override;

private:
    // True for a block size of 1. The children then run at the full rate, and prepare leaves the
    // buffer alone.
    bool isProcessingFrames = false;
    // One channel, prepared for at least 2 samples; its content never leaves the node.
    ScratchBuffer buffer;
};

/** Delivers the block's events to its children sample-accurately, between pieces of audio. */
class MidiChainNode : public SerialNode
{
public:
    using SerialNode::SerialNode;
    static juce::Identifier getStaticId() { return "midichain"; }
    juce::String getNodeDescription() const override { return "Sends MIDI events to child nodes"; }
    juce::uint32 getContainerColour() const override { return 0xFFC65638; }

    void prepare (PrepareSpecs ps) override;
    void process (ProcessDataDyn& d) override;
    void processFrame (float* frame, int numChannels) override { processChildrenFrame (frame, numChannels); }
    void handleMivoEvent (mivo::MivoEvent& e) override { handleChildEvents (e); }
};

/** Keeps every event away from its children. */
class NoMidiChainNode : public SerialNode
{
public:
    using SerialNode::SerialNode;
    static juce::Identifier getStaticId() { return "no_midi"; }
    juce::String getNodeDescription() const override { return "Prevents child nodes from processing MIDI events"; }

    void process (ProcessDataDyn& d) override { processChildren (d); }
    void processFrame (float* frame, int numChannels) override { processChildrenFrame (frame, numChannels); }
};

/** Prepares and resets its children but never runs them on the audio path. */
class OfflineChainNode : public SerialNode
{
public:
    using SerialNode::SerialNode;
    static juce::Identifier getStaticId() { return "offline"; }

    void process (ProcessDataDyn& d) override;
    void processFrame (float*, int) override {}
};

/** Doubles the channel count with silent channels for its children; their second half is dropped. */
class SidechainNode : public SerialNode
{
public:
    using SerialNode::SerialNode;
    static juce::Identifier getStaticId() { return "sidechain"; }
    juce::String getNodeDescription() const override { return "Creates a empty audio by duplicating the channel amount for sidechain routing."; }
    // Counts what the children see, so a stereo signal shows as 4 channels.
    int getNumChannelsToDisplay() const override { return currentSpecs.numChannels * 2; }

    void prepare (PrepareSpecs ps) override;
    void process (ProcessDataDyn& d) override;
    void processFrame (float*, int) override {}
    void handleMivoEvent (mivo::MivoEvent& e) override { handleChildEvents (e); }

private:
    // Holds the silent half only, as the real channels are used in place. Emptied for a block size
    // of 1.
    ScratchBuffer buffer;
};

/** Bypass with a short crossfade, so switching does not click. */
class SoftBypassNode : public SerialNode
{
public:
    static constexpr int maxSmoothingTime = 1000;

    SoftBypassNode (DspNetwork* n, juce::ValueTree d);
    static juce::Identifier getStaticId() { return "soft_bypass"; }
    juce::String getNodeDescription() const override { return "Allows soft bypassing without clicks"; }

    void prepare (PrepareSpecs ps) override;
    void process (ProcessDataDyn& d) override;
    void processFrame (float* frame, int numChannels) override;
    void handleMivoEvent (mivo::MivoEvent& e) override { handleChildEvents (e); }
    void reset() override;
    void setBypassed (bool shouldBeBypassed) override;

    // In samples; 0 before prepare and when switching is immediate.
    int getRampLength() const noexcept { return stepCount; }
    // 1 is fully active and 0 fully bypassed; values between occur during a fade.
    float getCurrentGain() const noexcept { return current; }

private:
    // Computes only the length and its reciprocal. The callers follow with jumpToTarget, since a
    // running fade would keep the step of the old length.
    void prepareRamp();
    void jumpToTarget() noexcept;
    float advance() noexcept;

    NodePropertyT<int> smoothingTime { GraphIds::SmoothingTime, 20 };
    double sampleRate = 0.0;
    // The clamped copy of the property, from which prepareRamp computes the length.
    int smoothingMs = 20;
    // target is 1 when active and 0 when bypassed; step is negative while fading out.
    float current = 1.0f, target = 1.0f, step = 0.0f, reciprocal = 0.0f;
    // samplesLeft counts down from stepCount and is above 0 only during a fade, which is how the
    // process calls choose between the fading and the plain path.
    int stepCount = 0, samplesLeft = 0;
    // The state the ramp is heading for or has reached. setBypassed compares with it, so a
    // repeated call does not restart the fade.
    bool rampBypassed = false;
    // copy holds the faded input of all channels, gains one value per sample. Both are prepared
    // for block sizes other than 1.
    ScratchBuffer copy, gains;
};
} // namespace scriptnode
