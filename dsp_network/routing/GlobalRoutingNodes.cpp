/*
 * Connects nodes to shared slots that a routing manager looks up by name, so audio and control
 * values can travel between nodes that are not wired together. When the connection property
 * changes, connectionChanged() leaves the old slot and joins the new one under the node's write
 * lock. Send nodes push blocks into a signal slot, receive nodes add them from a read offset kept
 * per voice, and cable nodes pass single values. Processing only tries the read side of the lock,
 * so it drops a block or value instead of waiting for a reconnection.
 */
#include "dsp_network/routing/GlobalRoutingNodes.h"

#include "controller/MainController.h"
#include "dsp_network/core/NodeFlagRegistry.h"
#include "dsp_network/network/DspNetwork.h"
#include "dsp_network/network/NodeProfiler.h"
#include "dsp_network/network/NodeViews.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace scriptnode::routing
{
using ScopedRead = mivo::ReadWriteSpinLock::ScopedReadLock;
using ScopedWrite = mivo::ReadWriteSpinLock::ScopedWriteLock;
using ScopedTryRead = mivo::ReadWriteSpinLock::ScopedTryRead;

namespace
{
GlobalRoutingManager::Ptr getManagerFor (DspNetwork* n)
{
    return GlobalRoutingManager::getOrCreate (n != nullptr ? n->getMainController() : nullptr);
}

// The callback gets obj back as an untyped pointer and casts it to a fixed class. Callers must
// therefore pass a pointer of exactly the type that f casts to, not one to another base of the
// node.
parameter::description makeValueParameter (void* obj, parameter::callback::Function f)
{
    parameter::description p ("Value");
    p.index = 0;
    p.setDefaultValue (1.0);
    p.setCallback (obj, f);
    return p;
}

void setColourFor (NodeBase& n, const juce::String& id)
{
    // No undo manager is passed, so the colour change does not become an undo step of its own.
    n.getValueTree().setProperty (GraphIds::NodeColour, (juce::int64) getSlotColour (id), nullptr);
}

// Network "synth" with node "send1" gives "synth.send1 (Node)"; without a network the text starts
// with the dot.
juce::String getTargetText (const NodeBase& n)
{
    auto* network = n.getRootNetwork();
    return (network != nullptr ? network->getId() : juce::String()) + "." + n.getId() + " (Node)";
}
} // namespace

juce::uint32 getSlotColour (const juce::String& slotId)
{
    // hash = hash x 31 + code point, in 32-bit arithmetic (JUCE's String hash is exactly that).
    const auto hash = (juce::uint32) slotId.hashCode();
    // Saturation, brightness and the final alpha are fixed, so slots differ by hue only. The top
    // hash byte passes through alpha and has no effect on the result.
    auto c = juce::Colour (hash).withSaturation (0.6f).withAlpha ((juce::uint8) (hash >> 24));
    c = c.withAlpha (1.0f).withBrightness (0.7f).withAlpha (1.0f);
    return c.getARGB();
}

//==============================================================================
GlobalRoutingNodeBase::GlobalRoutingNodeBase (DspNetwork* n, juce::ValueTree d, bool isSendNode)
    : WrapperNode (n, std::move (d)), manager (getManagerFor (n)), source (isSendNode)
{
    lock.setEnabled (true);
}

GlobalRoutingNodeBase::~GlobalRoutingNodeBase()
{
    // The callback captures this, so it is removed before the node starts to come apart.
    slotId.changeCallback = nullptr;

    if (currentSlot != nullptr)
    {
        if (isSource())
            currentSlot->releaseSendNode (this);
        else
            currentSlot->removeReceiveNode (this);
    }
}

// Runs after construction because the parameter callback ends in the pure virtual setValue(),
// which needs the derived class to be in place.
void GlobalRoutingNodeBase::initialiseNode()
{
    // The registry gets the id without its factory: a path "routing.global_send" is added as
    // "global_send".
    NodeFlagRegistry::addNodeId (getFactoryPath().fromFirstOccurrenceOf (".", false, false), NodeFlagRegistry::Flags::UncompileableNode);

    // The callback has to be set before initialise(), which connects at once to the slot stored in
    // the property.
    slotId.changeCallback = [this] (juce::Identifier, juce::var v) { connectionChanged (v.toString()); };
    slotId.initialise (this);

    ParameterDataList list;
    list.add (makeValueParameter (this, setValueStatic));
    buildParameters (list);
}

juce::String GlobalRoutingNodeBase::getTargetId() const { return getTargetText (*this); }

juce::String GlobalRoutingNodeBase::getLastError() const
{
    // The message is a string written while connecting or preparing and read elsewhere, so it is
    // copied out under its own lock, apart from the slot lock.
    const juce::ScopedLock sl (errorLock);
    return lastError;
}

void GlobalRoutingNodeBase::setLastError (const juce::String& e)
{
    const juce::ScopedLock sl (errorLock);
    lastError = e;
}

void GlobalRoutingNodeBase::connectionChanged (const juce::String& newId)
{
    {
        ScopedWrite sl (lock);
        setColourFor (*this, newId);

        // A send node that leaves frees the old slot for other senders.
        if (currentSlot != nullptr)
        {
            if (isSource())
                currentSlot->releaseSendNode (this);
            else
                currentSlot->removeReceiveNode (this);
        }

        if (newId.isNotEmpty())
        {
            // The slot is assigned to a reference-counted pointer within this statement, so the
            // node holds its own reference before the slot is used below.
            currentSlot = dynamic_cast<GlobalRoutingManager::Signal*> (manager->getSlotBase (newId, GlobalRoutingManager::SlotBase::SlotType::Signal).get());
            setLastError (isSource() ? currentSlot->setSendNode (this, lastSpecs) : currentSlot->addReceiveNode (this, lastSpecs));
        }
        else
        {
            currentSlot = nullptr;
            setLastError ("Unconnected");
        }
    }

    // Runs after the write lock is released, so the clean-up does not make process() skip further
    // blocks.
    manager->removeUnconnectedSlots (GlobalRoutingManager::SlotBase::SlotType::Signal);
}

void GlobalRoutingNodeBase::prepare (PrepareSpecs ps)
{
    // A block size of 1 means frame processing, which these nodes do not support: processFrame()
    // is empty. The throw comes before any state changes.
    if (ps.blockSize == 1)
        Error::throwError (Error::IllegalFrameCall);

    snex::Types::throwIfTooManyChannels (ps);
    NodeBase::prepare (ps);
    lastSpecs = ps;

    ScopedRead sl (lock);

    // Registers again with the slot already held, so that it learns the new specs; the outcome
    // replaces the last error.
    if (currentSlot != nullptr)
        setLastError (isSource() ? currentSlot->setSendNode (this, lastSpecs) : currentSlot->addReceiveNode (this, lastSpecs));
}

//==============================================================================
juce::Identifier GlobalSendNode::getStaticId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("global_send");
    return id;
}

NodeBase* GlobalSendNode::createNode (DspNetwork* n, juce::ValueTree d)
{
    auto* node = new GlobalSendNode (n, d);
    node->initialiseNode();
    return node;
}

void GlobalSendNode::process (ProcessDataDyn& data)
{
    NodeProfiler np (this, data.getNumSamples());
    ScopedTryRead sl (lock);

    // The gain goes to the slot with the data, which leaves scaling to push().
    if (sl.ok() && currentSlot != nullptr && ! isBypassed())
        currentSlot->push (data, gain.load());
}

void GlobalSendNode::reset()
{
    ScopedTryRead sl (lock);

    if (sl.ok() && currentSlot != nullptr)
        currentSlot->clear();
}

//==============================================================================
template <int NV>
juce::Identifier GlobalReceiveNode<NV>::getStaticId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("global_receive");
    return id;
}

template <int NV>
NodeBase* GlobalReceiveNode<NV>::createNode (DspNetwork* n, juce::ValueTree d)
{
    auto* node = new GlobalReceiveNode<NV> (n, d);
    node->initialiseNode();
    return node;
}

template <int NV>
void GlobalReceiveNode<NV>::prepare (PrepareSpecs ps)
{
    // The base stores lastSpecs and registers with the slot first. The per-voice data must be
    // prepared before reset() walks through it.
    GlobalRoutingNodeBase::prepare (ps);
    gain.prepare (ps);
    readPosition.prepare (ps);

    // If a link in this chain is null, the previous rate stays. It starts at 0, which keeps
    // handleMivoEvent() from dividing by it.
    if (auto* network = getRootNetwork())
        if (auto* mc = network->getMainController())
            if (auto* root = mc->getMainSynthChain())
                rootSampleRate = root->getSampleRate();

    reset();
}

template <int NV>
void GlobalReceiveNode<NV>::process (ProcessDataDyn& data)
{
    NodeProfiler np (this, data.getNumSamples());
    ScopedTryRead sl (lock);

    if (! sl.ok() || currentSlot == nullptr || isBypassed())
        return;

    // The offset belongs to the current voice; pull() returns where that voice continues in its
    // next block.
    auto& pos = readPosition.get();
    pos = currentSlot->pull (data, gain.get().load(), pos, lastSpecs);
}

template <int NV>
void GlobalReceiveNode<NV>::handleMivoEvent (mivo::MivoEvent& e)
{
    if constexpr (NV > 1)
    {
        // Converts the timestamp from the root sample rate to this node's rate, so a voice starts
        // reading at its note's position. With a root rate of 48000 and a node rate of 96000,
        // timestamp 64 becomes offset 128.
        if (e.isNoteOn() && rootSampleRate > 0.0)
            readPosition.get() = juce::roundToInt ((double) e.getTimestamp() * lastSpecs.sampleRate / rootSampleRate);
    }
    else
    {
        juce::ignoreUnused (e);
    }
}

template <int NV>
void GlobalReceiveNode<NV>::reset()
{
    for (auto& p : readPosition)
        p = 0;
}

// The template bodies live in this source file, so other code can link only against these two
// versions. The one with a single voice ignores events.
template class GlobalReceiveNode<1>;
template class GlobalReceiveNode<256>;

//==============================================================================
GlobalCableNode::GlobalCableNode (DspNetwork* n, juce::ValueTree d) : ModulationSourceNode (n, std::move (d)), manager (getManagerFor (n))
{
    lock.setEnabled (true);
}

GlobalCableNode::~GlobalCableNode()
{
    slotId.changeCallback = nullptr;

    if (currentCable != nullptr)
        currentCable->removeTarget (this);

    // Drops this node's reference first, so that it no longer counts when the manager looks for
    // unconnected slots.
    currentCable = nullptr;
    manager->removeUnconnectedSlots (GlobalRoutingManager::SlotBase::SlotType::Cable);
}

juce::Identifier GlobalCableNode::getStaticId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("global_cable");
    return id;
}

NodeBase* GlobalCableNode::createNode (DspNetwork* n, juce::ValueTree d)
{
    auto* node = new GlobalCableNode (n, d);
    NodeFlagRegistry::addNodeId (getStaticId(), NodeFlagRegistry::Flags::UncompileableNode);

    // A captured raw pointer is enough here because the destructor clears the callback before the
    // node goes away.
    node->slotId.changeCallback = [node] (juce::Identifier, juce::var v) { node->connectionChanged (v.toString()); };
    node->slotId.initialise (node);

    ParameterDataList list;
    list.add (makeValueParameter (node, setValueStatic));
    node->buildParameters (list);
    node->initSource();
    return node;
}

juce::String GlobalCableNode::getTargetId() const { return getTargetText (*this); }

void GlobalCableNode::setValueStatic (void* obj, double v)
{
    auto& n = *static_cast<GlobalCableNode*> (obj);
    // Stored before the lock is tried, so a value that is skipped below is still there for
    // connectionChanged() to offer to the next cable.
    n.lastValue.store (v);

    // Any thread, the audio thread included: a reconnection in progress skips the value.
    ScopedTryRead sl (n.lock);

    if (sl.ok() && n.currentCable != nullptr)
        n.currentCable->sendValue (&n, v);
}

void GlobalCableNode::connectionChanged (const juce::String& newId)
{
    {
        ScopedWrite sl (lock);
        setColourFor (*this, newId);

        if (currentCable != nullptr)
            currentCable->removeTarget (this);

        if (newId.isNotEmpty())
        {
            currentCable = dynamic_cast<GlobalRoutingManager::Cable*> (manager->getSlotBase (newId, GlobalRoutingManager::SlotBase::SlotType::Cable).get());
            // The value is offered before this node joins as a target, while the cable's state
            // does not yet include it.
            currentCable->adoptValueIfUnused (lastValue.load());
            currentCable->addTarget (this);
        }
        else
        {
            currentCable = nullptr;
        }
    }

    manager->removeUnconnectedSlots (GlobalRoutingManager::SlotBase::SlotType::Cable);
}

NodeComponent* GlobalCableNode::createComponent()
{
    return NodeView<GlobalCableNode>::createFor (*this);
}

juce::Rectangle<int> GlobalCableNode::getExtraComponentBounds() const
{
    return NodeView<GlobalCableNode>::getExtraBounds (*this);
}

NodeComponent* GlobalRoutingNodeBase::createComponent()
{
    // The view is chosen by the base class, so send and receive nodes share one editor.
    return NodeView<GlobalRoutingNodeBase>::createFor (*this);
}

juce::Rectangle<int> GlobalRoutingNodeBase::getExtraComponentBounds() const
{
    return NodeView<GlobalRoutingNodeBase>::getExtraBounds (*this);
}
} // namespace scriptnode::routing
