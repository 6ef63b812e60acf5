#pragma once

#include "toolkit/identifiers/IdentifierTable.h"
#include "dsp_network/connections/TreePropertyWatcher.h"
#include "dsp_network/core/NodeBases.h"
#include "dsp_network/data/DataCounts.h"
#include "dsp_network/data/ExternalData.h"
#include "toolkit/complex_data/FilterDataObject.h"
#include "toolkit/complex_data/MultiChannelAudioBuffer.h"
#include "toolkit/complex_data/SimpleRingBuffer.h"
#include "toolkit/complex_data/SliderPackData.h"
#include "toolkit/complex_data/Table.h"
#include "toolkit/notifications/ValueTreeListeners.h"

#include <juce_data_structures/juce_data_structures.h>

namespace scriptnode
{
class NodeBase;
class OpaqueNode;

namespace data
{
/** The ids of the "ComplexData" tree of a node. */
namespace SlotIds
{
inline const juce::Identifier ComplexData = ::mivo::IdentifierTable::get("ComplexData");
inline const juce::Identifier Index = ::mivo::IdentifierTable::get("Index");
inline const juce::Identifier EmbeddedData = ::mivo::IdentifierTable::get("EmbeddedData");
inline const juce::Identifier NumParameters = ::mivo::IdentifierTable::get("NumParameters");
inline const juce::Identifier MinValue = ::mivo::IdentifierTable::get("MinValue");
inline const juce::Identifier MaxValue = ::mivo::IdentifierTable::get("MaxValue");
} // namespace SlotIds

namespace pimpl
{
/** The root of every data slot. */
class base
{
public:
    virtual ~base() = default;
};

/** Binds a view to a node's DSP object; a ring buffer also gets the property object that its
    writer asked for. The caller holds the object's write lock. */
void bindExternalDataToNode (data::base& receiver, const snex::ExternalData& view, int index);

/** One complex-data slot of a node: decides whether the node sees its own embedded object (whose
    text form lives in the slot's tree entry) or an object of the hosting module, picked by
    "Index", and rebinds the node's view when that choice, the embedded content or the module's
    objects change. Views are replaced only under the bound object's write lock. */
class dynamic_base : public base,
                     public snex::ExternalDataHolder,
                     public snex::ExternalDataHolderWithForcedUpdate::ForcedUpdateListener,
                     public mivo::ComplexDataUIUpdaterBase::EventListener
{
public:
    using DataType = snex::ExternalData::DataType;

    dynamic_base (data::base& dataReceiver, int dataType, int index);
    ~dynamic_base() override;

    /** Binds the slot to its tree entry below the node's "ComplexData" (created when missing), to
        the hosting module's holder and to the object "Index" selects. Called once by the node. */
    virtual void initialise (NodeBase* node);
    virtual mivo::ComplexDataUIBase* getEmbeddedObject() = 0;

    /** "Index" of the slot entry; 0 when there is none. */
    int getIndex() const;
    /** Resolves the object for the index (-1 or anything the module does not serve: the embedded
        one) and rebinds when it changed or when forced. */
    void selectIndex (int newIndex, bool force);
    /** Gives the node a fresh view of the bound object under its write lock and tells the source
        listeners when the object changed. */
    void bindCurrentData();

    mivo::ComplexDataUIBase* getBoundData() const noexcept { return boundData.get(); }
    int getSlotDataType() const noexcept { return dataType; }
    int getSlotIndex() const noexcept { return index; }
    juce::ValueTree getSlotTree() const { return slotTree; }
    NodeBase* getParentNode() const;

    void addSourceListener (mivo::ComplexDataUIBase::SourceListener* l);
    void removeSourceListener (mivo::ComplexDataUIBase::SourceListener* l);

    // ExternalDataHolder: one object, the bound one, whatever index is asked for.
    int getNumDataObjects (DataType t) const override { return (int) t == dataType ? 1 : 0; }
    mivo::Table* getTable (int) override;
    mivo::SliderPackData* getSliderPack (int) override;
    mivo::MultiChannelAudioBuffer* getAudioFile (int) override;
    mivo::FilterDataObject* getFilterData (int) override;
    mivo::SimpleRingBuffer* getDisplayBuffer (int) override;
    bool isFinal() const override { return true; }

    void forceRebuild (DataType type, int index) override;
    void onComplexDataEvent (mivo::ComplexDataUIUpdaterBase::EventType type, juce::var value) override;

protected:
    void onSlotPropertyChange (const juce::Identifier& id, const juce::var& value);
    void setBoundData (mivo::ComplexDataUIBase* newData);
    juce::UndoManager* getUndoManager() const;

    juce::WeakReference<NodeBase> parentNode;
    data::base& dataReceiver;
    mivo::ComplexDataUIBase::Ptr boundData;
    juce::Array<juce::WeakReference<mivo::ComplexDataUIBase::SourceListener>> sourceListeners;
    juce::WeakReference<mivo::ComplexDataUIBase> lastAnnounced;
    juce::WeakReference<snex::ExternalDataHolder> forcedUpdateSource;
    const int dataType;
    const int index;
    juce::ValueTree slotTree;
    TreePropertyWatcher slotPropertyListener;

    JUCE_DECLARE_WEAK_REFERENCEABLE (dynamic_base)
};

/** A slot that owns an embedded object of type T. */
template <typename T>
class dynamicT : public dynamic_base
{
public:
    dynamicT (data::base& receiver, int index);
    ~dynamicT() override;

    mivo::ComplexDataUIBase* getEmbeddedObject() override { return embeddedObject.get(); }
    T* getEmbedded() const noexcept { return embeddedObject.get(); }

protected:
    juce::ReferenceCountedObjectPtr<T> embeddedObject;
};
} // namespace pimpl

namespace dynamic
{
using table = pimpl::dynamicT<mivo::SampleLookupTable>;
using filter = pimpl::dynamicT<mivo::FilterDataObject>;

/** Starts with 16 sliders; "NumParameters" of the slot entry resizes the pack. */
class sliderpack : public pimpl::dynamicT<mivo::SliderPackData>
{
public:
    sliderpack (data::base& receiver, int index);
    ~sliderpack() override;
    void initialise (NodeBase* node) override;

private:
    TreePropertyWatcher numListener;
};

/** The slider pack of a slider bank: its slider count follows the number of the node's outputs
    (the children of its "SwitchTargets"); no outputs leave the pack as it is. */
class sliderbank_pack : public sliderpack
{
public:
    using sliderpack::sliderpack;
    ~sliderbank_pack() override;
    void initialise (NodeBase* node) override;

private:
    void updateSliderCount();

    mivo::valuetree::ChildListener outputListener;
    juce::ValueTree switchTargets;
};

/** Keeps "MinValue" and "MaxValue" of the slot entry and the buffer's range in step. */
class audiofile : public pimpl::dynamicT<mivo::MultiChannelAudioBuffer>,
                  public mivo::ComplexDataUIBase::SourceListener
{
public:
    audiofile (data::base& receiver, int index);
    ~audiofile() override;
    void initialise (NodeBase* node) override;
    void dataSourceReplaced (mivo::ComplexDataUIBase* oldSource, mivo::ComplexDataUIBase* newSource) override;

private:
    TreePropertyWatcher rangeListener;
    bool initialised = false;
};

/** A display buffer slot; the ring buffer's "BufferLength" and "NumChannels" are kept in the entry. */
class displaybuffer : public pimpl::dynamicT<mivo::SimpleRingBuffer>
{
public:
    displaybuffer (data::base& receiver, int index);
    ~displaybuffer() override;
    void initialise (NodeBase* node) override;

private:
    TreePropertyWatcher ringPropertyListener;
};

/** A new slot of the type (0 .. 4) for the receiver; null for other numbers. */
std::unique_ptr<pimpl::dynamic_base> createSlot (data::base& receiver, int dataType, int index);
} // namespace dynamic
} // namespace data

/** Owns the data slots of a compiled node and binds their objects to it. Every binding passes
    the node the slot's position over all its slots (tables first, then slider packs, audio
    files, filters and display buffers), whichever path binds it. */
class OpaqueNodeDataHolder : public data::base,
                             public snex::ExternalDataHolderWithForcedUpdate,
                             public snex::ExternalDataHolderWithForcedUpdate::ForcedUpdateListener
{
public:
    OpaqueNodeDataHolder (OpaqueNode& node, NodeBase* parent);
    ~OpaqueNodeDataHolder() override;

    /** Creates the slots the node declares; true when it declares any. */
    static bool hasDataObjects (const OpaqueNode& node);

    /** Slot views arrive with their index within the type; the node gets the absolute one. */
    void setExternalData (const snex::ExternalData& d, int index) override;

    int getNumDataObjects (DataType t) const override;
    mivo::Table* getTable (int index) override;
    mivo::SliderPackData* getSliderPack (int index) override;
    mivo::MultiChannelAudioBuffer* getAudioFile (int index) override;
    mivo::FilterDataObject* getFilterData (int index) override;
    mivo::SimpleRingBuffer* getDisplayBuffer (int index) override;
    bool isFinal() const override { return false; }

    /** Forwards to the holder's own listeners, except itself. */
    void forceRebuild (DataType type, int index) override;

    int getNumSlots() const { return slots.size(); }
    data::pimpl::dynamic_base* getSlot (int dataType, int index) const;
    data::pimpl::dynamic_base* getSlotAt (int position) const { return slots[position]; }
    NodeBase* getParentNode() const { return parentNode.get(); }

    /** The block of slot editors a node shows; built by the graph editor. */
    class Editor;

private:
    mivo::ComplexDataUIBase* getObject (int dataType, int index) const;

    OpaqueNode& opaqueNode;
    juce::WeakReference<NodeBase> parentNode;
    juce::OwnedArray<data::pimpl::dynamic_base> slots;

    JUCE_DECLARE_WEAK_REFERENCEABLE (OpaqueNodeDataHolder)
};

} // namespace scriptnode
