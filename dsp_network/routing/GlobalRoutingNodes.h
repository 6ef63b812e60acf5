#pragma once

#include "toolkit/identifiers/IdentifierTable.h"
#include "dsp_network/connections/ModulationSourceNode.h"
#include "dsp_network/core/PolyData.h"
#include "dsp_network/network/InterpretedNode.h"
#include "dsp_network/network/NodeProperty.h"
#include "dsp_network/routing/GlobalRoutingManager.h"

namespace scriptnode::routing
{
namespace RoutingIds
{
inline const juce::Identifier Connection = ::mivo::IdentifierTable::get("Connection");
}

/** The colour every node bound to the slot id shows: from the id's text hash, brightness 0.7. */
juce::uint32 getSlotColour (const juce::String& slotId);

/** The base of the global send and receive nodes: binds the node to the signal slot named by its
    "Connection" property. The slot is swapped under the node's write lock; processing only tries
    the read side and skips a block while a connection changes. */
class GlobalRoutingNodeBase : public WrapperNode, public GlobalRoutingManager::SelectableTargetBase
{
public:
    GlobalRoutingNodeBase (DspNetwork* n, juce::ValueTree d, bool isSendNode);
    ~GlobalRoutingNodeBase() override;

    /** Binds the "Connection" property (connecting at once) and builds the "Value" parameter. */
    void initialiseNode();

    virtual float getGain() const = 0;
    bool isSource() const noexcept { return source; }

    void* getWrappedObject() override { return this; }
    void prepare (PrepareSpecs ps) override;
    void processFrame (float*, int) override {}

    juce::String getNodeDescription() const override { return "Send the signal anywhere in MIVO!"; }
    juce::String getTargetId() const override;

    juce::String getLastError() const;
    GlobalRoutingManager::Signal* getCurrentSlot() const noexcept { return currentSlot.get(); }
    GlobalRoutingManager& getManager() noexcept { return *manager; }

    /** The slot selector, meter and connection text in the node's box (the graph editor builds it). */
    class Editor;
    NodeComponent* createComponent() override;
    juce::Rectangle<int> getExtraComponentBounds() const override;

protected:
    virtual void setValue (double v) = 0;
    static void setValueStatic (void* obj, double v) { static_cast<GlobalRoutingNodeBase*> (obj)->setValue (v); }

    void connectionChanged (const juce::String& newId);
    void setLastError (const juce::String& e);

    mivo::ReadWriteSpinLock lock;
    GlobalRoutingManager::Signal::Ptr currentSlot;
    GlobalRoutingManager::Ptr manager;
    NodePropertyT<juce::String> slotId { RoutingIds::Connection, juce::String() };
    PrepareSpecs lastSpecs;
    const bool source;

private:
    juce::String lastError { "Unconnected" };
    mutable juce::CriticalSection errorLock;
};

/** Sends its input, times its "Value", into the slot; its own block passes unchanged. */
class GlobalSendNode : public GlobalRoutingNodeBase
{
public:
    GlobalSendNode (DspNetwork* n, juce::ValueTree d) : GlobalRoutingNodeBase (n, std::move (d), true) {}

    static juce::Identifier getStaticId();
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d);

    float getGain() const override { return 1.0f; }

    void process (ProcessDataDyn& data) override;
    void reset() override;

    float getSendGain() const noexcept { return gain.load(); }

protected:
    void setValue (double v) override { gain.store ((float) v); }

private:
    std::atomic<float> gain { 1.0f };
};

/** Adds the slot's block, times its gain, onto its own block; gain and read offset per voice. */
template <int NV>
class GlobalReceiveNode : public GlobalRoutingNodeBase
{
public:
    GlobalReceiveNode (DspNetwork* n, juce::ValueTree d) : GlobalRoutingNodeBase (n, std::move (d), false), gain (1.0f) {}

    static juce::Identifier getStaticId();
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d);

    float getGain() const override { return gain.getVoice (0).load(); }
    bool isPolyphonic() const override { return NV > 1; }
    bool isProcessingMivoEvent() const override { return NV > 1; }

    void prepare (PrepareSpecs ps) override;
    void process (ProcessDataDyn& data) override;
    void handleMivoEvent (mivo::MivoEvent& e) override;
    void reset() override;

    int getReadPosition (int voice) const noexcept { return readPosition.getVoice (voice); }

protected:
    void setValue (double v) override
    {
        for (auto& g : gain)
            g = (float) v;
    }

private:
    PolyData<relaxed_value<float>, NV> gain;
    PolyData<int, NV> readPosition;
    double rootSampleRate = 0.0;
};

/** A control node bound to a value cable both ways: its "Value" goes into the cable, and every
    value that arrives from the cable drives its modulation output. */
class GlobalCableNode : public ModulationSourceNode, public GlobalRoutingManager::CableTargetBase
{
public:
    GlobalCableNode (DspNetwork* n, juce::ValueTree d);
    ~GlobalCableNode() override;

    static juce::Identifier getStaticId();
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d);

    void* getWrappedObject() override { return this; }
    void prepare (PrepareSpecs ps) override { ModulationSourceNode::prepare (ps); }
    void process (ProcessDataDyn&) override {}
    void processFrame (float*, int) override {}
    void reset() override {}

    // CableTargetBase: a value from the cable, on the sender's thread.
    void sendValue (double v) override { parameterHolder->call (v); }
    juce::String getTargetId() const override;

    /** The modulation output: what is connected to the node's modulation targets. */
    parameter::dynamic_base_holder& getParameterHolder() noexcept { return *parameterHolder; }

    // The cable's values reach the "ModulationTargets" through the holder, scaled into each range.
    parameter::dynamic_base_holder* getCallbackReceiver() override { return parameterHolder.get(); }
    bool usesScaledModulation() const override { return true; }
    GlobalRoutingManager::Cable* getCurrentCable() const noexcept { return currentCable.get(); }
    double getLastValue() const noexcept { return lastValue.load(); }

    /** The cable selector, meter and drag handle in the node's box (the graph editor builds it). */
    class Editor;
    NodeComponent* createComponent() override;
    juce::Rectangle<int> getExtraComponentBounds() const override;

private:
    static void setValueStatic (void* obj, double v);
    void connectionChanged (const juce::String& newId);

    mivo::ReadWriteSpinLock lock;
    GlobalRoutingManager::Cable::Ptr currentCable;
    GlobalRoutingManager::Ptr manager;
    NodePropertyT<juce::String> slotId { RoutingIds::Connection, juce::String() };
    juce::ReferenceCountedObjectPtr<parameter::dynamic_base_holder> parameterHolder { new parameter::dynamic_base_holder() };
    std::atomic<double> lastValue { 0.0 };
};
} // namespace scriptnode::routing
