#pragma once

#include "dsp_network/core/NodeBases.h"
#include "dsp_network/core/PolyData.h"
#include "dsp_network/data/DisplayBuffer.h"
#include "dsp_network/nodes/core/ModOutputValue.h"
#include "dsp_network/nodes/fx/ParameterHelpers.h"
#include "toolkit/events/MivoEvent.h"
#include "toolkit/identifiers/IdentifierTable.h"

#include <atomic>

namespace mivo
{
class GlobalModulatorContainer;
class Modulator;
class ModulatorSynth;
class Processor;
} // namespace mivo

namespace scriptnode
{
/** What a sound generator that runs node networks offers the nodes reading its extra modulation
    chains. The generator derives from this and from the network holder; its modulation chains 2
    and 3 are the two extra chains. */
class ScriptnodeSynthesiser
{
public:
    virtual ~ScriptnodeSynthesiser() = default;

    /** The generator itself, whose chains the nodes read. */
    virtual mivo::ModulatorSynth& getScriptnodeSynth() = 0;

    /** The sample position within the block being rendered (for reads without a position). */
    virtual int getCurrentSamplePosition() const = 0;
};

namespace core
{
/** Base of the nodes that read modulation the engine computes outside the network. Each voice
    walks through the host's values of the current block in step with its own signal, keeps the
    value it read and reports it once when it changed; the audio passes unchanged.

    A missing or wrong host is reported with the node's text at prepare (the node then reads 0).
    A host block length of 0 or less (unknown or broadcast as 0) stops the reading: the last
    value stays.
*/
class mivo_mod_base : public data::display_buffer_base, public mothernode
{
public:
    static constexpr int NumVoices = snex::Types::PolyHandler::NumVoices;
    /** The error kind under which the hosting errors are shown. */
    static constexpr unsigned HostErrorKind = 21;
    static constexpr int NumDisplayBuffers = 1;

    static constexpr bool isPolyphonic() { return true; }

    mivo_mod_base() = default;
    ~mivo_mod_base() override;

    void prepare(PrepareSpecs ps) override;
    virtual void initialise(NodeBase* n);
    virtual void handleMivoEvent(mivo::MivoEvent& e);
    virtual void setIndex(double) {}

    /** The host's value at a position in its block (-1: a position-free value). */
    virtual double getModulationValue(int position) = 0;
    virtual bool isConnected() const = 0;

    /** What the display buffer shows for a value (the value itself unless a reader maps it). */
    virtual double getDisplayValue(double v) noexcept { return v; }

    void reset();
    void process(ProcessDataDyn& d) { advance(d.getNumSamples()); }

    template <int C>
    void processFrame(snex::Types::span<float, C>&)
    {
        advance(1);
    }

    bool handleModulation(double& v) noexcept { return modValues.get().getChangedValue(v); }

    double getUptimeDelta() const noexcept { return uptimeDelta.load(std::memory_order_relaxed); }
    double getWrapLength() const noexcept { return wrapLength.load(std::memory_order_relaxed); }
    double getVoicePosition(int voice) const noexcept { return uptime.getVoice(voice); }

protected:
    /** The processor whose network holds the node (the outermost network's holder), or null. */
    mivo::Processor* findHostProcessor() const;

    /** Clears or sets the node's host error; an empty text clears it. */
    void reportHostError(const juce::String& message);

    /** Takes the host's block length and rate (when both rates are known). */
    void setHostRates(double hostSampleRate, int hostBlockSize, double nodeSampleRate);

    juce::WeakReference<NodeBase> parentNode;
    PolyData<ModOutputValue, NumVoices> modValues;
    PolyData<double, NumVoices> uptime;
    // The block-length broadcast writes these on the message thread.
    std::atomic<double> uptimeDelta { 0.0 };
    std::atomic<double> wrapLength { 0.0 };

private:
    void advance(int numSamples) noexcept;

    JUCE_DECLARE_WEAK_REFERENCEABLE(mivo_mod_base)
};

/** Reads one of the two extra modulation chains of the generator that runs the network. */
class extra_mod : public mivo_mod_base
{
public:
    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("extra_mod");
        return id;
    }

    static constexpr bool isNormalisedModulation() { return true; }
    static const char* getHostErrorText() { return "the extra_mod node must only be used in a scriptnode synthesiser"; }

    extra_mod();

    void initialise(NodeBase* n) override;
    void prepare(PrepareSpecs ps) override;
    /** 0 selects chain 2 ("Extra 1"), 1 chain 3 ("Extra 2"); other values are ignored. */
    void setIndex(double v) override;
    double getModulationValue(int position) override;
    bool isConnected() const override;

    int getChainIndex() const noexcept { return chainIndex.load(std::memory_order_relaxed); }

    template <int P>
    static void setParameterStatic(void* obj, double v)
    {
        static_cast<extra_mod*>(obj)->setIndex(v);
    }

    void createParameters(ParameterDataList& list);

private:
    ScriptnodeSynthesiser* getHost() const;

    juce::WeakReference<mivo::Processor> hostProcessor;
    ScriptnodeSynthesiser* host = nullptr;
    std::atomic<int> chainIndex { 0 };
};

/** Reads the pitch modulation of the sound generator that runs the network (pitch factors, so
    its output is not normalised). */
class pitch_mod : public mivo_mod_base
{
public:
    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("pitch_mod");
        return id;
    }

    static constexpr bool isNormalisedModulation() { return false; }
    static const char* getMissingHostText() { return "the pitch_mod node must only be used in a sound generator with a pitch chain"; }
    static const char* getContainerText() { return "the pitch_mod node cannot be used in a container"; }

    pitch_mod();

    void initialise(NodeBase* n) override;
    void prepare(PrepareSpecs ps) override;
    double getModulationValue(int position) override;
    bool isConnected() const override;

    /** A pitch factor f shows as (log2(f) + 1) / 2: an octave down at 0, an octave up at 1. */
    double getDisplayValue(double f) noexcept override;

private:
    mivo::ModulatorSynth* getSynth() const;
    double lastFactor = 1.0, lastDisplayValue = 0.5;

    juce::WeakReference<mivo::Processor> synth;
    bool hostIsContainer = false;
};

/** Reads one modulator of the global modulator container: a voice-start modulator's value for
    the voice's note, or a time-variant modulator's values of the block. */
class global_mod : public mivo_mod_base
{
public:
    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("global_mod");
        return id;
    }

    static constexpr bool isNormalisedModulation() { return true; }
    static const char* getHostErrorText() { return "You need a global modulator container in your signal path"; }

    global_mod();

    void initialise(NodeBase* n) override;
    void prepare(PrepareSpecs ps) override;
    void handleMivoEvent(mivo::MivoEvent& e) override;
    /** Selects the container's modulator at the rounded index; an index without one keeps the
        previous selection. */
    void setIndex(double v) override;
    double getModulationValue(int position) override;
    bool isConnected() const override;

    mivo::Modulator* getSelectedModulator() const;
    bool isSelectedVoiceStart() const noexcept { return voiceStart; }

    template <int P>
    static void setParameterStatic(void* obj, double v)
    {
        static_cast<global_mod*>(obj)->setIndex(v);
    }

    void createParameters(ParameterDataList& list);

private:
    mivo::GlobalModulatorContainer* getContainer() const;
    void findContainer();
    void applyIndex();

    juce::WeakReference<mivo::Processor> container;
    juce::WeakReference<mivo::Processor> selected;
    bool voiceStart = false;
    int requestedIndex = 0;
    double lastValue = 0.0;
    PolyData<int, NumVoices> noteNumbers;
    // The message thread swaps the selection; the audio thread only tries it.
    juce::SpinLock selectionLock;
};
} // namespace core
} // namespace scriptnode
