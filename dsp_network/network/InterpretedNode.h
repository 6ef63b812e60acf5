#pragma once

#include "dsp_network/data/DataCounts.h"
#include "dsp_network/network/NodeBase.h"
#include "dsp_network/network/NodeEditorTags.h"

#include <memory>

namespace scriptnode
{
class OpaqueNodeDataHolder;

/** A node that puts a compiled object behind the node interface and builds the node's
    parameters from the object's parameter descriptions. */
class WrapperNode : public NodeBase
{
public:
    WrapperNode (DspNetwork* n, juce::ValueTree d);
    ~WrapperNode() override;

    virtual void* getWrappedObject() = 0;

    /** Creates the data slots of a compiled object that declares data objects and binds them. */
    void setupDataHolder (OpaqueNode& o);
    /** The slots of the wrapped object; null when it declares no data objects. */
    OpaqueNodeDataHolder* getDataHolder() const noexcept { return dataHolder.get(); }
    /** The slots go before the object they bind to: derived nodes call this in their destructor. */
    void releaseDataHolder();

private:
    std::unique_ptr<OpaqueNodeDataHolder> dataHolder;

public:

    /** Matches the descriptions with the "Parameters" tree by name (reporting a list that differs
        as an initialisation error), creates missing trees and one parameter per description. */
    void buildParameters (const ParameterDataList& descriptions);

    /** The editor the node's creator installed for the node's extra view. */
    void setExtraEditor (editors::ExtraEditor e) noexcept { extraEditor = e; }
    const editors::ExtraEditor& getExtraEditor() const noexcept { return extraEditor; }

    /** Builds the extra view from the wrapped object; null when the type has none. */
    juce::Component* createExtraComponent (mivo::PooledUIUpdater* updater);

    /** The extra view's width and height + 10, measured once by building it (0 x 0 without one). */
    juce::Rectangle<int> getExtraComponentBounds() const override;
    /** The next size query measures the extra view again. */
    void invalidateExtraComponentSize() noexcept { cachedExtraSize = { -1, -1 }; }
    /** The knob grid (columns from the parameter count), the extra view below it, and the
        displayed-box rules of the node base. */
    juce::Rectangle<int> getPositionInCanvas (juce::Point<int> topLeft) const override;
    NodeComponent* createComponent() override;
    /** Knob columns for a parameter count: 7 gives 4; else 5, 4, 3 or 2 for a count divisible by
        them, 1 for one, 5 for the other odd counts. */
    static int getNumColumns (int numParameters);

private:
    editors::ExtraEditor extraEditor;
    mutable juce::Point<int> cachedExtraSize { -1, -1 };
};

/** The part of an interpreted node that owns the compiled object holder. */
template <typename T>
struct InterpretedNodeBase
{
    virtual ~InterpretedNodeBase() = default;
    virtual void setupParameters() = 0;

    T obj;
};

/** Prepares a node's wrapped object; an error it raises is stored for the node instead of
    stopping the network's preparation. */
void prepareWrappedObject (NodeBase& node, OpaqueNode& obj, PrepareSpecs ps);

/** An audio or utility node around a compiled node type, with a bypass switch. */
class InterpretedNode : public WrapperNode, public InterpretedNodeBase<OpaqueNode>
{
public:
    InterpretedNode (DspNetwork* n, juce::ValueTree d) : WrapperNode (n, std::move (d)) {}
    ~InterpretedNode() override { releaseDataHolder(); }

    /** The creator that a factory registers for node type T. */
    template <typename T, typename Editor = editors::none>
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)
    {
        auto* node = new InterpretedNode (n, d);
        node->setExtraEditor (editors::get<Editor>());
        node->obj.template create<T>();
        node->setStereoFrameCall (node->obj.getStereoFrameValueFunction(), node->obj.getObjectPointer());
        node->setFrameOperation (node->obj.frameOperation);
        data::setDataCountsOf<T> (node->obj);
        node->obj.initialise (node);
        node->setupParameters();
        node->setupDataHolder (node->obj);
        return node;
    }

    void setupParameters() override { buildParameters (obj.getParameterList()); }
    void* getWrappedObject() override { return obj.getExposedObject(); }

    void prepare (PrepareSpecs ps) override;
    void process (ProcessDataDyn& data) override;
    void processFrame (float* frame, int numChannels) override;
    void processMonoFrame (float* frame) override;
    void processStereoFrame (float* frame) override;
    void handleMivoEvent (mivo::MivoEvent& e) override { obj.handleMivoEvent (e); }
    void reset() override;

    juce::String getNodeDescription() const override { return obj.description; }
    bool isPolyphonic() const override { return obj.isPolyphonic; }
    bool isProcessingMivoEvent() const override { return obj.isProcessingMivoEvent; }
};
} // namespace scriptnode
