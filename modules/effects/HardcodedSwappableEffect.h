#pragma once

#include "controller/services/DllBoundaryTempoSyncer.h"
#include "dsp_network/core/OpaqueNode.h"
#include "dsp_network/core/PolyHandler.h"
#include "modules/core/HotswappableProcessor.h"
#include "networks/ProjectFactory.h"
#include "toolkit/ReadWriteSpinLock.h"
#include "toolkit/RelaxedValue.h"

#include <atomic>
#include <functional>
#include <memory>

namespace mivo
{
class MainController;
class MivoEvent;

/** Runs one compiled network of the product's factory, chosen by id while audio runs; the
    network's parameters are the module's attributes.

    A new network is built, prepared and given its defaults on the calling thread. The audio
    thread then crossfades from the old network to the new one over swapFadeSeconds, and the old
    one is deleted on the message side once the audio thread has let it go. The audio path holds
    the read side of networkLock for a block; the write side is held only for the hand-over.

    It is the second base of a module whose first base is a Processor.
*/
class HardcodedSwappableEffect : public HotswappableProcessor
{
public:
    /** Parameter values are kept for this many parameters; networks with more are refused. */
    static constexpr int NumParameterValues = 16;
    static constexpr double swapFadeSeconds = 0.02;

    /** Runs the networks of the product's shared list, or of a list of the caller's that
        outlives the module (a test's own networks), so that the shared list stays fixed. */
    HardcodedSwappableEffect(MainController* mc, bool isPolyphonic, project::Factory* networks = nullptr);
    ~HardcodedSwappableEffect() override;

    // HotswappableProcessor ---------------------------------------------------------------------

    bool setEffect(const juce::String& id, bool synchronously) override;
    bool swap(HotswappableProcessor* other) override;
    juce::StringArray getModuleList() const override;
    Processor* getCurrentEffect() override;
    const Processor* getCurrentEffect() const override;
    /** Any thread: the editor and the host read it while the loading thread swaps the network. */
    juce::String getCurrentEffectId() const override
    {
        const juce::SpinLock::ScopedLockType sl(idLock);
        return currentId;
    }
    juce::var getParameterProperties() const override;

    // Network ------------------------------------------------------------------------------------

    /** Rebuilds the routed channels; true when a network is loaded and its channel count matches. */
    virtual bool checkChannelCount();

    /** Stores the value (indices 0..15) and sets the network's parameter at that index: at once
        when no block runs the network, else the next block sets it (the nodes are the audio
        thread's while it renders). */
    void setNetworkParameter(int index, float value);
    float getNetworkParameter(int index) const noexcept;

    bool hasNetwork() const noexcept { return network != nullptr; }
    bool networkHasTail() const;
    int getNumNetworkParameters() const;

    /** The text of the last load that failed (a network that cannot run here); empty after a good load. */
    juce::String getLastError() const { return lastError; }

    juce::ValueTree writeNetworkState(juce::ValueTree tree) const;

    /** What writeNetworkState adds to a tree, written as the properties of a node: start(n) is
        called with their number (to start the node and write its properties before them), then
        they follow. False, with nothing written, where writeNetworkState would not add them so
        (a state kept as it came, or a parameter id another property of the node has). */
    bool writeNetworkProperties(ValueTreeConverters::BinaryTreeWriter& writer,
                                const juce::Array<juce::Identifier>& namesBefore,
                                const std::function<void(int numProperties)>& start) const;
    void restoreNetworkState(const juce::ValueTree& tree);

    /** Deletes the networks the audio thread has let go of (message thread). */
    void collectRetiredNetworks();
    bool isSwapPending() const noexcept;

    scriptnode::PolyHandler& getVoiceIndexHandler() noexcept { return voiceIndex; }
    snex::Types::DllBoundaryTempoSyncer& getTempoSyncer() noexcept { return tempoSyncer; }
    mivo::ReadWriteSpinLock& getNetworkLock() noexcept { return networkLock; }

protected:
    /** Prepares a network for the module's rate and block size (nothing before prepareToPlay);
        false, with the error text kept, when the network refuses the configuration. */
    virtual bool prepareNetwork(scriptnode::OpaqueNode* n, int numChannels);

    /** Audio thread, under the read side: runs the network on the routed channels of the range and
        crossfades from a network that is being replaced. False when nothing ran. */
    bool renderNetwork(juce::AudioSampleBuffer& buffer, MivoEvent* events, int numEvents, int startSample, int numSamples);

    /** Audio thread, under the read side: gives the network the values set while a block ran. */
    void applyPendingParameters() noexcept;

    /** Runs the loaded network on the record (audio thread, under the read side); a voice host
        wraps it in its per-voice silence handling. */
    virtual void processNetwork(scriptnode::ProcessDataDyn& d) { network->process(d); }

    /** A loaded network that was prepared for this host and matches its channels. */
    bool isNetworkRunnable() const noexcept { return network != nullptr && channelCountMatches && preparedRate > 0.0; }

    /** Called after a network was loaded or exchanged (master effects set their chain modes). */
    virtual void networkChanged() {}

    /** The module's attribute names become the network's parameter ids. */
    virtual void setAttributeNames(const juce::StringArray&) {}

    /** Stores the rate and block size networks are prepared for, and prepares the loaded one. */
    void prepareHost(double sampleRate, int blockSize);
    void resetNetwork();
    void sendEventToNetwork(const MivoEvent& e);

    Processor& getProcessor();
    const Processor& getProcessor() const;

    mutable mivo::ReadWriteSpinLock networkLock;
    std::unique_ptr<scriptnode::OpaqueNode> network;
    /** The product's networks, one list for every host: it never changes once made. */
    project::Factory& factory;
    /** Set from any thread; the audio thread reads them for the modulated parameters. */
    RelaxedValue<float> parameterValues[NumParameterValues] {};
    /** One bit per value in parameterValues that the network has not been given yet. */
    std::atomic<uint32_t> pendingParameters { 0 };
    bool channelCountMatches = false;
    int numRoutedChannels = 2;

    /** The buffer channel of each network channel, in order (the first ones by default). */
    int routedChannels[scriptnode::NumMaxChannels] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };

    /** A replaced network fades out over swapFadeSeconds; a voice host, whose networks keep
        state per voice, replaces it at once. Set in the subclass constructor. */
    bool crossfadeSwaps = true;

private:
    /** Exchanges the networks and everything that belongs to them (both write sides held). */
    void exchangeWith(HardcodedSwappableEffect& other);
    void installNetwork(std::unique_ptr<scriptnode::OpaqueNode> n);

    MainController* mainController;
    snex::Types::DllBoundaryTempoSyncer tempoSyncer;
    scriptnode::PolyHandler voiceIndex;
    juce::String currentId { "No network" }; // written through setCurrentId() only
    mutable juce::SpinLock idLock;

    void setCurrentId(const juce::String& id)
    {
        const juce::SpinLock::ScopedLockType sl(idLock);
        currentId = id;
    }
    juce::String lastError;
    juce::ValueTree storedState;
    bool stateIsLive = true;

    double preparedRate = 0.0;
    int preparedBlockSize = 0;

    // The network being faded out, owned here; the audio thread marks it done.
    std::unique_ptr<scriptnode::OpaqueNode> fadingNetwork;
    std::atomic<bool> fadeDone { true };
    int fadePosition = 0;
    int fadeLength = 0;
    juce::AudioSampleBuffer fadeBuffer;

    JUCE_DECLARE_NON_COPYABLE(HardcodedSwappableEffect)
};
} // namespace mivo
