#pragma once

#include "dsp_network/connections/ConnectionSource.h"
#include "dsp_network/network/InterpretedNode.h"

namespace scriptnode
{
/** A node that produces a control value of its own and sends it to other nodes' parameters
    through its "ModulationTargets" list. The callback object is built once the node is prepared
    and rebuilt on every change of the list or a target's range; the receiver swaps it under its
    own lock, so the audio thread sees the old or the new object, never half of one. */
class ModulationSourceNode : public WrapperNode, public ConnectionSourceManager
{
public:
    ModulationSourceNode (DspNetwork* n, juce::ValueTree d);
    ~ModulationSourceNode() override;

    /** The node's "ModulationTargets", created when missing. */
    juce::ValueTree getTargetsTree();

    void prepare (PrepareSpecs ps) override;
    void updateTargetCallback() override;
    juce::var addModulationConnection (const juce::var& source, Parameter* target) override;

    /** Whether connections convert the value into each target's range. */
    virtual bool usesScaledModulation() const = 0;
    /** The holder the wrapped object sends through; null when it sends nothing. */
    virtual parameter::dynamic_base_holder* getCallbackReceiver() { return nullptr; }

    bool isPrepared() const noexcept { return prepared; }

    /** Call at the end of the most derived construction (the receiver must exist by then). */
    void initSource();

private:
    bool prepared = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ModulationSourceNode)
};

/** A compiled modulation node type in a network: after each block (or frame) the value it
    reports through handleModulation goes to its targets. */
class InterpretedModNode : public ModulationSourceNode, public InterpretedNodeBase<OpaqueNode>
{
public:
    InterpretedModNode (DspNetwork* n, juce::ValueTree d);
    ~InterpretedModNode() override { releaseDataHolder(); }

    template <typename T, typename Editor = editors::none>
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)
    {
        auto* node = new InterpretedModNode (n, d);
        node->setExtraEditor (editors::get<Editor>());
        node->obj.template create<T>();
        data::setDataCountsOf<T> (node->obj);
        node->obj.initialise (node);
        node->setupParameters();
        node->setupDataHolder (node->obj);
        node->initSource();
        return node;
    }

    void setupParameters() override { buildParameters (obj.getParameterList()); }
    void* getWrappedObject() override { return obj.getExposedObject(); }

    bool usesScaledModulation() const override { return obj.isNormalisedModulation; }
    parameter::dynamic_base_holder* getCallbackReceiver() override { return receiver.get(); }

    void prepare (PrepareSpecs ps) override;
    void process (ProcessDataDyn& data) override;
    void processFrame (float* frame, int numChannels) override;
    void handleMivoEvent (mivo::MivoEvent& e) override;
    void reset() override;

    juce::String getNodeDescription() const override { return obj.description; }
    bool isPolyphonic() const override { return obj.isPolyphonic; }
    bool isProcessingMivoEvent() const override { return obj.isProcessingMivoEvent; }

    /** The value last sent (for displays and tests). */
    double getLastModValue() const { return receiver->getLastValue(); }

private:
    void sendModulation();

    juce::ReferenceCountedObjectPtr<parameter::dynamic_base_holder> receiver { new parameter::dynamic_base_holder() };
};

/** A compiled control (cable) node type: its object sends through its own parameter holder. */
class InterpretedCableNode : public ModulationSourceNode, public InterpretedNodeBase<OpaqueNode>
{
public:
    using ReceiverFunction = parameter::dynamic_base_holder* (*) (void*);

    InterpretedCableNode (DspNetwork* n, juce::ValueTree d);
    ~InterpretedCableNode() override { releaseDataHolder(); }

    template <typename T, typename Editor = editors::none>
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)
    {
        auto* node = new InterpretedCableNode (n, d);
        node->setExtraEditor (editors::get<Editor>());
        node->obj.template create<T>();

        if constexpr (std::is_base_of_v<control::pimpl::parameter_node_base, T>)
            node->receiverFunction = [] (void* o) { return &static_cast<T*> (o)->getParameter(); };

        data::setDataCountsOf<T> (node->obj);
        node->obj.initialise (node);
        node->setupParameters();
        node->setupDataHolder (node->obj);
        node->initSource();
        return node;
    }

    void setupParameters() override { buildParameters (obj.getParameterList()); }
    void* getWrappedObject() override { return obj.getExposedObject(); }

    bool usesScaledModulation() const override { return obj.isNormalisedModulation; }
    parameter::dynamic_base_holder* getCallbackReceiver() override;

    void prepare (PrepareSpecs ps) override;
    void process (ProcessDataDyn& data) override { obj.process (data); }
    void processFrame (float* frame, int numChannels) override { obj.processFrame (frame, numChannels); }
    void handleMivoEvent (mivo::MivoEvent& e) override { obj.handleMivoEvent (e); }
    void reset() override { obj.reset(); }

    juce::String getNodeDescription() const override { return obj.description; }
    bool isPolyphonic() const override { return obj.isPolyphonic; }
    bool isProcessingMivoEvent() const override { return obj.isProcessingMivoEvent; }

private:
    ReceiverFunction receiverFunction = nullptr;
};
} // namespace scriptnode
