/*
 * Connects the complex data of a node to its DSP object through slots. A slot owns an embedded
 * object and binds either that one or an object of the network's external holder, as Index in its
 * tree entry says. Binding goes through bindCurrentData, which builds a new view under the
 * object's write lock and passes it to the receiver. For a compiled node the receiver is
 * OpaqueNodeDataHolder, which creates the slots, then initialises them, and turns their index
 * within a type into one position. A slot's constructor binds only the embedded object; the tree
 * and the module come in with initialise.
 */
#include "dsp_network/data/DataSlots.h"

#include "controller/MainController.h"
#include "dsp_network/core/OpaqueNode.h"
#include "dsp_network/data/DisplayBuffer.h"
#include "dsp_network/network/DspNetwork.h"
#include "modules/core/ModuleTreeHooks.h"
#include "pools/PooledAudioFileDataProvider.h"

namespace scriptnode
{
namespace data
{
namespace
{
mivo::MainController* getController (NodeBase* n)
{
    if (n == nullptr)
        return nullptr;

    auto* network = n->getRootNetwork();
    return network != nullptr ? network->getMainController() : nullptr;
}

// An object that already has an updater keeps it. Without a controller nothing happens, as in the
// binding made by a slot's constructor, when the parent node is not known yet.
void giveUpdater (mivo::ComplexDataUIBase* obj, mivo::MainController* mc)
{
    if (obj == nullptr || mc == nullptr || obj->getUpdater() != nullptr)
        return;

    if (auto* u = mivo::ModuleTreeHooks::get (mc).getGlobalUIUpdater())
        obj->setUpdater (u);
}

// With no MessageManager there is no queue to post to, so the caller counts as the message thread
// and the write runs at once.
bool isMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->isThisTheMessageThread();
}

/** Tree edits belong to the message thread: a data object changed elsewhere (a loading thread)
    posts the write. */
template <typename F>
void writeOnMessageThread (pimpl::dynamic_base* slot, F&& f)
{
    if (isMessageThread())
    {
        f (*slot);
        return;
    }

    // The slot may be deleted before the message arrives, so the message holds a weak reference
    // and its own copy of f. For the same reason f must not capture references to locals of the
    // caller.
    juce::WeakReference<pimpl::dynamic_base> safe (slot);
    juce::MessageManager::callAsync ([safe, f]() mutable
    {
        if (auto* s = safe.get())
            f (*s);
    });
}
} // namespace

namespace pimpl
{
void bindExternalDataToNode (data::base& receiver, const snex::ExternalData& view, int index)
{
    receiver.setExternalData (view, index);

    if (auto* rb = dynamic_cast<mivo::SimpleRingBuffer*> (view.obj))
    {
        auto* writer = dynamic_cast<display_buffer_base*> (&receiver);
        const int wanted = writer != nullptr ? writer->getPropertyObjectId() : 0;
        auto current = rb->getPropertyObject();
        const int have = current != nullptr ? current->getTypeId() : 0;

        // The property object is replaced only when its type id differs from the one the writer
        // wants. With none present, have is 0: a writer asking for 2 gets a new object, a writer
        // asking for 0 leaves the ring buffer as it is. A receiver that is no display_buffer_base,
        // such as OpaqueNodeDataHolder, also leaves it untouched.
        if (writer != nullptr && have != wanted)
        {
            auto p = RingBufferPropertyFactory::createPropertyObject (wanted, writer);

            // An id the factory cannot build falls back to the plain property object, so
            // setPropertyObject does not get null.
            if (p == nullptr)
                p = new mivo::SimpleRingBuffer::PropertyObject (writer);

            rb->setPropertyObject (p);
        }
    }
}

//==============================================================================
dynamic_base::dynamic_base (data::base& receiver, int type, int slotIndex)
    : dataReceiver (receiver), dataType (type), index (slotIndex)
{
}

// The holder is held weakly because it may be gone before the slot. ~dynamicT has already cleared
// boundData when this runs, so the second step then finds null.
dynamic_base::~dynamic_base()
{
    if (auto* fs = dynamic_cast<snex::ExternalDataHolderWithForcedUpdate*> (forcedUpdateSource.get()))
        fs->removeForcedUpdateListener (this);

    if (boundData != nullptr)
        boundData->removeEventListener (this);

    // From here on a write posted by writeOnMessageThread finds no slot and does nothing.
    masterReference.clear();
}

NodeBase* dynamic_base::getParentNode() const
{
    return parentNode.get();
}

// ValueTree accepts a null undo manager and then records nothing, so callers pass the result on
// without checking it.
juce::UndoManager* dynamic_base::getUndoManager() const
{
    auto* n = parentNode.get();
    auto* network = n != nullptr ? n->getRootNetwork() : nullptr;

    if (network == nullptr || ! network->isUndoEnabled())
        return nullptr;

    return network->getUndoManager();
}

void dynamic_base::initialise (NodeBase* node)
{
    parentNode = node;

    auto* network = node != nullptr ? node->getRootNetwork() : nullptr;

    // Without a network the slot has no tree entry and stays with the embedded object its
    // constructor bound.
    if (network == nullptr)
        return;

    if (auto* h = network->getExternalDataHolder())
    {
        forcedUpdateSource = h;

        if (auto* fs = dynamic_cast<snex::ExternalDataHolderWithForcedUpdate*> (h))
            fs->addForcedUpdateListener (this);
    }

    auto* um = getUndoManager();
    auto complexData = node->getValueTree().getOrCreateChildWithName (SlotIds::ComplexData, um);
    auto list = complexData.getOrCreateChildWithName (snex::ExternalData::getDataTypeName (dataType, true), um);
    const juce::Identifier singular (snex::ExternalData::getDataTypeName (dataType, false));

    // Entries are added until the slot's own position exists: slot 2 in an empty list adds three,
    // at 0, 1 and 2. A new entry has Index -1, the embedded object. Its properties are set before
    // it joins the tree, so the undo history holds just the added child.
    while (list.getNumChildren() <= index)
    {
        juce::ValueTree entry (singular);
        entry.setProperty (SlotIds::Index, -1, nullptr);
        entry.setProperty (SlotIds::EmbeddedData, -1, nullptr);
        list.addChild (entry, -1, um);
    }

    slotTree = list.getChild (index);

    slotPropertyListener.watch (slotTree, { SlotIds::Index, SlotIds::EmbeddedData },
                                [this] (const juce::Identifier& id, const juce::var& v) { onSlotPropertyChange (id, v); });

    auto* embedded = getEmbeddedObject();
    giveUpdater (embedded, getController (node));

    if (embedded != nullptr)
        embedded->addEventListener (this);

    mivo::ComplexDataUIBase* resolved = embedded;

    if (getIndex() != -1 && network->getExternalDataHolder() != nullptr)
        if (auto* o = snex::ExternalData::getComplexDataObject (*network->getExternalDataHolder(), (DataType) dataType, getIndex()))
            resolved = o;

    // Binds without the comparison that selectIndex makes. The constructor has bound the embedded
    // object before, yet the receiver gets a view here even if that object stays selected.
    setBoundData (resolved);
    bindCurrentData();
}

// A valid entry that lacks the property also gives 0, which asks for the module's first object; -1
// is the value that asks for the embedded one.
int dynamic_base::getIndex() const
{
    return slotTree.isValid() ? (int) slotTree.getProperty (SlotIds::Index, 0) : 0;
}

void dynamic_base::setBoundData (mivo::ComplexDataUIBase* newData)
{
    auto* embedded = getEmbeddedObject();

    // The slot stays a listener of its embedded object while a module object is bound.
    if (boundData != nullptr && boundData.get() != embedded)
        boundData->removeEventListener (this);

    // boundData is a counted pointer, so this assignment may free the old object; its listener has
    // to be removed before.
    boundData = newData;

    if (newData != nullptr)
        newData->addEventListener (this);
}

void dynamic_base::selectIndex (int newIndex, bool force)
{
    mivo::ComplexDataUIBase* resolved = nullptr;

    if (newIndex != -1)
        if (auto* n = parentNode.get())
            if (auto* network = n->getRootNetwork())
                if (auto* h = network->getExternalDataHolder())
                    resolved = snex::ExternalData::getComplexDataObject (*h, (DataType) dataType, newIndex);

    // The Index property keeps its value when the module does not serve it, so a later
    // forceRebuild can still pick up the object.
    if (resolved == nullptr)
        resolved = getEmbeddedObject();

    // An unchanged object needs no write lock and no call into the receiver unless the caller
    // forces it.
    if (resolved == boundData.get() && ! force)
        return;

    setBoundData (resolved);
    bindCurrentData();
}

void dynamic_base::bindCurrentData()
{
    if (boundData == nullptr)
        return;

    auto* mc = getController (parentNode.get());
    giveUpdater (boundData.get(), mc);

    {
        // The view is built and handed over under the write side, so the audio thread never
        // reads a view of storage that is being replaced.
        mivo::ReadWriteSpinLock::ScopedWriteLock sl (boundData->getDataLock());
        snex::ExternalData view (boundData.get());
        bindExternalDataToNode (dataReceiver, view, index);
    }

    // Listeners hear of a different object, not of a fresh view of the same one. They are called
    // after the write lock is released, so they can lock the object themselves. The previous
    // object is null if it has died meanwhile.
    if (lastAnnounced.get() != boundData.get())
    {
        auto* previous = lastAnnounced.get();
        // A listener may add or remove listeners while it is called, so the loop runs over a copy;
        // entries whose listener has died are skipped.
        auto copy = sourceListeners;

        for (auto& l : copy)
            if (auto* sl = l.get())
                sl->dataSourceReplaced (previous, boundData.get());

        lastAnnounced = boundData.get();
    }
}

// Adding the same listener twice has no effect, so it is told once per change.
void dynamic_base::addSourceListener (mivo::ComplexDataUIBase::SourceListener* l)
{
    for (auto& w : sourceListeners)
        if (w.get() == l)
            return;

    sourceListeners.add (l);
}

void dynamic_base::removeSourceListener (mivo::ComplexDataUIBase::SourceListener* l)
{
    // Runs backwards so that removing an entry does not shift the ones still to be checked.
    for (int i = sourceListeners.size(); --i >= 0;)
        if (sourceListeners.getReference (i).get() == l)
            sourceListeners.remove (i);
}

// The getters cast the bound object, so a slot answers for its own kind and gives null for the
// others: a slider pack slot returns null from getTable.
mivo::Table* dynamic_base::getTable (int) { return dynamic_cast<mivo::Table*> (boundData.get()); }
mivo::SliderPackData* dynamic_base::getSliderPack (int) { return dynamic_cast<mivo::SliderPackData*> (boundData.get()); }
mivo::MultiChannelAudioBuffer* dynamic_base::getAudioFile (int) { return dynamic_cast<mivo::MultiChannelAudioBuffer*> (boundData.get()); }
mivo::FilterDataObject* dynamic_base::getFilterData (int) { return dynamic_cast<mivo::FilterDataObject*> (boundData.get()); }
mivo::SimpleRingBuffer* dynamic_base::getDisplayBuffer (int) { return dynamic_cast<mivo::SimpleRingBuffer*> (boundData.get()); }

// Picks up a change in the objects the module serves. With Index 2 and only two module tables the
// slot uses its embedded table; once a third exists, selectIndex finds it and rebinds. Slots set
// to -1 do not depend on the module and ignore the call.
void dynamic_base::forceRebuild (DataType type, int)
{
    if (getIndex() != -1 && (int) type == dataType)
        selectIndex (getIndex(), false);
}

void dynamic_base::onSlotPropertyChange (const juce::Identifier& id, const juce::var& value)
{
    if (id == SlotIds::Index)
    {
        selectIndex ((int) value, false);
    }
    else if (id == SlotIds::EmbeddedData)
    {
        auto text = value.toString();

        // A new entry starts with -1, which counts as empty text. The exported text below is
        // treated the same way, so an object without content is not restored for it.
        if (text == "-1")
            text = {};

        if (getIndex() == -1)
        {
            if (auto* e = getEmbeddedObject())
            {
                auto current = e->exportAsText();

                if (current == "-1")
                    current = {};

                // This comparison ends the round trip: a change of the object makes
                // onComplexDataEvent store its text, which brings control back here with a text
                // equal to the current export.
                if (text != current)
                    e->restoreFromText (text);
            }
        }
    }

    // Sent after the switch, so that listeners already see the new binding. A slot reached through
    // forceRebuild writes neither Index nor EmbeddedData, so the message does not circle.
    if (auto* fs = dynamic_cast<snex::ExternalDataHolderWithForcedUpdate*> (forcedUpdateSource.get()))
        fs->sendForceUpdateMessage (this, (DataType) dataType, getIndex());
}

void dynamic_base::onComplexDataEvent (mivo::ComplexDataUIUpdaterBase::EventType t, juce::var)
{
    using E = mivo::ComplexDataUIUpdaterBase::EventType;

    if (t != E::ContentChange && t != E::ContentRedirect)
        return;

    // The slot also hears its embedded object while a module object is bound. The text is not
    // stored then, and only the view of the module object is renewed below.
    if (boundData != nullptr && boundData.get() == getEmbeddedObject() && parentNode.get() != nullptr)
    {
        // The text is exported when the write runs, not when the event came in, so a posted write
        // carries the newest content. The binding is checked again because Index may have changed
        // in between.
        writeOnMessageThread (this, [] (dynamic_base& s)
        {
            if (auto* e = s.getEmbeddedObject())
                if (s.slotTree.isValid() && s.boundData.get() == e)
                    s.slotTree.setProperty (SlotIds::EmbeddedData, e->exportAsText(), s.getUndoManager());
        });
    }

    // The view is renewed at once on the calling thread, even if the tree write was posted,
    // because the old view may point to storage that has been replaced.
    bindCurrentData();
}

//==============================================================================
namespace
{
// These numbers have to agree with the cases in createSlot and getNumDataObjectsOf. A type without
// its own branch becomes 4, the display buffers.
template <typename T>
constexpr int typeNumberOf()
{
    if constexpr (std::is_same_v<T, mivo::SampleLookupTable>)
        return 0;
    else if constexpr (std::is_same_v<T, mivo::SliderPackData>)
        return 1;
    else if constexpr (std::is_same_v<T, mivo::MultiChannelAudioBuffer>)
        return 2;
    else if constexpr (std::is_same_v<T, mivo::FilterDataObject>)
        return 3;
    else
        return 4;
}
} // namespace

// The first binding cannot happen in dynamic_base, where getEmbeddedObject is still pure virtual
// and the object does not exist yet. No source listener is registered at this point, so
// lastAnnounced takes the embedded object without anyone being told.
template <typename T>
dynamicT<T>::dynamicT (data::base& receiver, int slotIndex)
    : dynamic_base (receiver, typeNumberOf<T>(), slotIndex), embeddedObject (new T())
{
    setBoundData (embeddedObject.get());
    bindCurrentData();
}

// Listeners are removed here because embeddedObject is gone by the time ~dynamic_base runs. Both
// objects need it, since the slot listens to its embedded object even while a module object is
// bound.
template <typename T>
dynamicT<T>::~dynamicT()
{
    if (boundData != nullptr)
        boundData->removeEventListener (this);

    if (embeddedObject != nullptr)
        embeddedObject->removeEventListener (this);

    boundData = nullptr;
}

// The template's constructor and destructor are defined in this source file, so a T used elsewhere
// has to be instantiated here.
template class dynamicT<mivo::SampleLookupTable>;
template class dynamicT<mivo::SliderPackData>;
template class dynamicT<mivo::MultiChannelAudioBuffer>;
template class dynamicT<mivo::FilterDataObject>;
template class dynamicT<mivo::SimpleRingBuffer>;
} // namespace pimpl

//==============================================================================
namespace dynamic
{
sliderpack::sliderpack (data::base& receiver, int index) : dynamicT<mivo::SliderPackData> (receiver, index)
{
    embeddedObject->setNumSliders (mivo::SliderPackData::defaultNumSliders);
}

sliderpack::~sliderpack() = default;

void sliderpack::initialise (NodeBase* node)
{
    dynamic_base::initialise (node);

    // The pack is looked up when the property changes, so the count goes to whichever pack is
    // bound at that moment, a module's included.
    numListener.watch (slotTree, { SlotIds::NumParameters },
                       [this] (const juce::Identifier&, const juce::var& v)
                             {
                                 // Counts of 0 or less (a missing property) keep the pack as it is.
                                 if (auto* sp = dynamic_cast<mivo::SliderPackData*> (boundData.get()))
                                     if ((int) v > 0)
                                         sp->setNumSliders ((int) v);
                             });
}

// switchTargets is declared after outputListener and so is destroyed before it, while the callback
// still reads it; detaching the callback first rules that out.
sliderbank_pack::~sliderbank_pack()
{
    outputListener.setCallback ({}, mivo::valuetree::AsyncMode::Inactive, {});
}

void sliderbank_pack::initialise (NodeBase* node)
{
    sliderpack::initialise (node);

    if (node == nullptr)
        return;

    switchTargets = node->getValueTree().getOrCreateChildWithName ("SwitchTargets", getUndoManager());
    outputListener.setCallback (switchTargets, mivo::valuetree::AsyncMode::Synchronous,
                                [this] (juce::ValueTree, bool) { updateSliderCount(); });
    // Covers the outputs that exist already: three children of "SwitchTargets" give three sliders.
    // It comes after sliderpack::initialise and so works on the pack that Index selected.
    updateSliderCount();
}

void sliderbank_pack::updateSliderCount()
{
    if (auto* sp = dynamic_cast<mivo::SliderPackData*> (boundData.get()))
        if (switchTargets.getNumChildren() > 0)
            sp->setNumSliders (switchTargets.getNumChildren());
}

audiofile::audiofile (data::base& receiver, int index) : dynamicT<mivo::MultiChannelAudioBuffer> (receiver, index)
{
    addSourceListener (this);
}

audiofile::~audiofile()
{
    removeSourceListener (this);
}

void audiofile::initialise (NodeBase* node)
{
    if (auto* mc = getController (node))
    {
        auto& hooks = mivo::ModuleTreeHooks::get (mc);

        if (auto* pools = hooks.getProductPools())
        {
            auto* provider = new mivo::PooledAudioFileDataProvider (mc, *pools);
            // The embedded buffer has its provider before the slot is tied to the tree entry, so
            // any text restored through the entry finds it in place.
            embeddedObject->setProvider (provider);
            hooks.initialiseAudioFileProvider (*provider);
            hooks.addMultiSampleProviders (*embeddedObject);
        }
    }

    dynamic_base::initialise (node);
    // Set only now, so that a module buffer chosen during initialise does not overwrite the stored
    // MinValue and MaxValue through dataSourceReplaced. Later replacements do write their range to
    // the entry.
    initialised = true;

    rangeListener.watch (slotTree, { SlotIds::MinValue, SlotIds::MaxValue },
                         [this] (const juce::Identifier&, const juce::var&)
                               {
                                   if (auto* b = dynamic_cast<mivo::MultiChannelAudioBuffer*> (boundData.get()))
                                   {
                                       const int minValue = (int) slotTree[SlotIds::MinValue];
                                       // An end below the start is raised to it, and an empty
                                       // range is not applied: 100 and 40 become 100 and 100 and
                                       // leave the buffer alone, as do two missing properties,
                                       // which read as 0 and 0.
                                       const int maxValue = juce::jmax (minValue, (int) slotTree[SlotIds::MaxValue]);

                                       if (maxValue != minValue)
                                           b->setRange ({ minValue, maxValue });
                                   }
                               });
}

void audiofile::dataSourceReplaced (mivo::ComplexDataUIBase*, mivo::ComplexDataUIBase* newSource)
{
    if (! initialised)
        return;

    if (auto* b = dynamic_cast<mivo::MultiChannelAudioBuffer*> (newSource))
    {
        // The range is read before either property is written, so a range change set off by the
        // MinValue write cannot alter the MaxValue that follows.
        const auto r = b->getCurrentRange();

        writeOnMessageThread (this, [r] (pimpl::dynamic_base& s)
        {
            auto t = s.getSlotTree();

            if (t.isValid())
            {
                // The null undo manager keeps these writes out of the undo history, as they only
                // mirror the buffer that was bound.
                t.setProperty (SlotIds::MinValue, r.getStart(), nullptr);
                t.setProperty (SlotIds::MaxValue, r.getEnd(), nullptr);
            }
        });
    }
}

displaybuffer::displaybuffer (data::base& receiver, int index) : dynamicT<mivo::SimpleRingBuffer> (receiver, index) {}

displaybuffer::~displaybuffer() = default;

void displaybuffer::initialise (NodeBase* node)
{
    dynamic_base::initialise (node);

    juce::Array<juce::Identifier> ids;

    // The names to watch come from the ring buffer bound at this moment; one that is bound later
    // is set through the same names.
    if (auto* rb = dynamic_cast<mivo::SimpleRingBuffer*> (boundData.get()))
        ids = rb->getIdentifiers();

    if (ids.isEmpty())
        return;

    ringPropertyListener.watch (slotTree, ids,
                                [this] (const juce::Identifier& id, const juce::var& v)
                                      {
                                          // A void value means that the entry does not hold the
                                          // property, and the ring buffer then keeps its own.
                                          if (v.isVoid())
                                              return;

                                          if (auto* b = dynamic_cast<mivo::SimpleRingBuffer*> (boundData.get()))
                                              b->setProperty (id, v);
                                      });
}

// The new slot keeps a reference to the receiver and binds to it inside its constructor. The
// receiver must therefore accept setExternalData before this call returns, and must outlive the
// slot.
std::unique_ptr<pimpl::dynamic_base> createSlot (data::base& receiver, int dataType, int index)
{
    switch (dataType)
    {
        case 0: return std::make_unique<table> (receiver, index);
        case 1: return std::make_unique<sliderpack> (receiver, index);
        case 2: return std::make_unique<audiofile> (receiver, index);
        case 3: return std::make_unique<filter> (receiver, index);
        case 4: return std::make_unique<displaybuffer> (receiver, index);
        default: return nullptr;
    }
}
} // namespace dynamic
} // namespace data

//==============================================================================
OpaqueNodeDataHolder::OpaqueNodeDataHolder (OpaqueNode& n, NodeBase* parent) : opaqueNode (n), parentNode (parent)
{
    // A node listed under "SliderPackFollowsOutputs" gets the slider-bank slot for its pack.
    const auto nodeId = parent != nullptr ? parent->getFactoryPath().fromLastOccurrenceOf (".", false, false) : juce::String();
    // For a path such as "group.pack" the flag is looked up under "pack". Without a parent the id
    // is empty and the ordinary slider pack slot is used.
    const bool packFollowsOutputs = nodeId.isNotEmpty() && NodeFlagRegistry::hasFlag (nodeId, "SliderPackFollowsOutputs");

    // Slots are stored type by type in ascending order, and getSlot relies on that. Their
    // constructors call setExternalData while this array is still filling, so the counts have to
    // come from opaqueNode and not from slots.
    for (int t = 0; t < snex::ExternalData::NumDataTypes; ++t)
        for (int i = 0; i < opaqueNode.getNumDataObjects (t); ++i)
            slots.add (t == 1 && packFollowsOutputs ? new data::dynamic::sliderbank_pack (*this, i)
                                                    : data::dynamic::createSlot (*this, t, i).release());

    auto* network = parent != nullptr ? parent->getRootNetwork() : nullptr;

    if (network != nullptr)
        if (auto* fs = dynamic_cast<snex::ExternalDataHolderWithForcedUpdate*> (network->getExternalDataHolder()))
            fs->addForcedUpdateListener (this);

    // initialise binds every slot through setExternalData, which passes the absolute position.
    for (auto* s : slots)
        s->initialise (parent);
}

OpaqueNodeDataHolder::~OpaqueNodeDataHolder()
{
    if (auto* p = parentNode.get())
        if (auto* network = p->getRootNetwork())
            if (auto* fs = dynamic_cast<snex::ExternalDataHolderWithForcedUpdate*> (network->getExternalDataHolder()))
                fs->removeForcedUpdateListener (this);

    // The slots refer to this holder as their receiver, so they are destroyed while it is still
    // whole.
    slots.clear();
    masterReference.clear();
}

// Only adds up the declared counts and creates no slot, so it can be asked before a holder is
// built.
bool OpaqueNodeDataHolder::hasDataObjects (const OpaqueNode& node)
{
    int sum = 0;

    for (int t = 0; t < snex::ExternalData::NumDataTypes; ++t)
        sum += node.getNumDataObjects (t);

    return sum > 0;
}

void OpaqueNodeDataHolder::setExternalData (const snex::ExternalData& d, int index)
{
    // Slots bind with their index within the type: the compiled node always gets the position
    // over all its objects, the same number the first binding used.
    int absolute = index;

    // A view without a data type has no place in the type order, so its index is passed on
    // unchanged.
    if (d.dataType != DataType::numDataTypes)
        absolute = snex::ExternalData::getAbsoluteIndex (*this, d.dataType, index);

    opaqueNode.bindExternalData (d, absolute);
}

int OpaqueNodeDataHolder::getNumDataObjects (DataType t) const
{
    return opaqueNode.getNumDataObjects ((int) t);
}

data::pimpl::dynamic_base* OpaqueNodeDataHolder::getSlot (int dataType, int index) const
{
    // The index is checked against the count of its own type. Without this, index 2 of a node with
    // two tables would land on the first slot of the next type.
    if (! juce::isPositiveAndBelow (dataType, snex::ExternalData::NumDataTypes)
        || ! juce::isPositiveAndBelow (index, opaqueNode.getNumDataObjects (dataType)))
        return nullptr;

    // Skips the slots of all lower types. With two tables and three slider packs, pack 2 is at 2 +
    // 2 = 4.
    int position = index;

    for (int t = 0; t < dataType; ++t)
        position += opaqueNode.getNumDataObjects (t);

    return slots[position];
}

// Returns the object bound at the moment, which is the module's when Index selects one, and null
// for an index the node does not declare.
mivo::ComplexDataUIBase* OpaqueNodeDataHolder::getObject (int dataType, int index) const
{
    auto* s = getSlot (dataType, index);
    return s != nullptr ? s->getBoundData() : nullptr;
}

mivo::Table* OpaqueNodeDataHolder::getTable (int i) { return dynamic_cast<mivo::Table*> (getObject (0, i)); }
mivo::SliderPackData* OpaqueNodeDataHolder::getSliderPack (int i) { return dynamic_cast<mivo::SliderPackData*> (getObject (1, i)); }
mivo::MultiChannelAudioBuffer* OpaqueNodeDataHolder::getAudioFile (int i) { return dynamic_cast<mivo::MultiChannelAudioBuffer*> (getObject (2, i)); }
mivo::FilterDataObject* OpaqueNodeDataHolder::getFilterData (int i) { return dynamic_cast<mivo::FilterDataObject*> (getObject (3, i)); }
mivo::SimpleRingBuffer* OpaqueNodeDataHolder::getDisplayBuffer (int i) { return dynamic_cast<mivo::SimpleRingBuffer*> (getObject (4, i)); }

// Called by the network's holder, with which the constructor registered this one, so that
// listeners known only to this holder hear of it too. The slots are registered with the network's
// holder themselves.
void OpaqueNodeDataHolder::forceRebuild (DataType type, int index)
{
    sendForceUpdateMessage (this, type, index);
}
} // namespace scriptnode
