#pragma once

#include "controller/MainController.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace mivo
{
class TemporaryRootChain;

/** The plug-in's audio processor as the host sees it, and at the same time the engine's
    controller for this instance. It owns the root synth chain and hands every host block to
    the controller through the block-size adapter, so host blocks of any length reach the
    engine as multiples of 8.

    To be completed: construction from the product data, pools, settings, editor and the
    suspend timer arrive with the services they rest on. */
class FrontendProcessor : public juce::AudioProcessor, public MainController
{
public:
    /** What one preparation handed the engine. */
    struct PrepareReport
    {
        double hostSampleRate = 0.0;
        int hostBlockSize = 0;
        bool blockSizeRounded = false;
        /** The block size the controller was prepared with (a multiple of 8, at most its maximum). */
        int controllerBlockSize = 0;
        int processingBlockSize = 0;
        double processingSampleRate = 0.0;
    };

    static constexpr const char* rootChainId = "Master Chain";

    FrontendProcessor();
    ~FrontendProcessor() override;

    // juce::AudioProcessor ---------------------------------------------------------------

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }

    // The editor comes with the interface; until then the plug-in shows the host's own view.
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return "Default"; }
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // mivo::MainController ---------------------------------------------------------------

    ModulatorSynthChain* getMainSynthChain() override;
    const ModulatorSynthChain* getMainSynthChain() const override;
    juce::AudioPlayHead* getHostPlayHead() override { return getPlayHead(); }

    // State ------------------------------------------------------------------------------

    /** The state chunk as a tree: root "ControlData". */
    juce::ValueTree exportState() const;

    /** Restores from a chunk tree; a tree that is not "ControlData" changes nothing. */
    bool restoreState(const juce::ValueTree& state);

    int getStoredProgram() const noexcept { return currentProgram; }
    int getMidiChannelFilterData() const noexcept { return midiChannelFilterData; }
    double getHostTempo() const noexcept { return hostTempo; }

    // Diagnostics ------------------------------------------------------------------------

    PrepareReport getPrepareReport() const;

    /** The report of the latest preparation of any instance in this process: the plug-in
        module hands it to test hosts, which cannot reach an instance's controller. */
    static PrepareReport getLastPrepareReportOfAnyInstance();

private:
    static BusesProperties createBusLayout();

    std::unique_ptr<TemporaryRootChain> rootChain;

    bool blockSizeRounded = false;
    int currentProgram = 0;
    // Bit 0: all channels pass; bit n: channel n passes.
    int midiChannelFilterData = 1;
    double hostTempo = -1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FrontendProcessor)
};
} // namespace mivo
