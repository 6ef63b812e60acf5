/*
 * Checks how a node's data slots bind to tables and slider packs, and how display buffers and
 * slider banks take their size. A small fake module supplies the shared objects, and a rig builds
 * a one-node network around it. Most slot tests edit the node's ComplexData tree and then look at
 * both ends of the path: the object bound in the slot and the view the node received. Edits to
 * embedded content are also followed the other way, from the object into the tree. The display
 * buffer tests work on nodes directly, without a network.
 */
#include "common/RealtimeGuard.h"
#include "dsp_network/data/DataSlots.h"
#include "dsp_network/data/DisplayBuffer.h"
#include "dsp_network/holder/HolderTestHelpers.h"

#include <gtest/gtest.h>

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
/** The data objects of a hosting module: three tables and one slider pack. */
struct ModuleData : public snex::ExternalDataHolderWithForcedUpdate
{
    // The counts matter to the tests: three tables make index 2 valid and index 7 invalid, and put
    // the first slider pack at absolute index 3.
    ModuleData()
    {
        for (int i = 0; i < 3; ++i)
            tables.add (new mivo::SampleLookupTable());

        packs.add (new mivo::SliderPackData());
        // Four sliders differ from the 16 of an embedded pack, so the length of a view shows which
        // pack is bound.
        packs[0]->setNumSliders (4);
    }

    int getNumDataObjects (DataType t) const override
    {
        // Types other than tables and slider packs count as 0, in line with the accessors below
        // that return nullptr for them.
        return t == DataType::Table ? tables.size() : t == DataType::SliderPack ? packs.size() : 0;
    }

    // An index out of range gives a null pointer, because ReferenceCountedArray checks bounds in
    // its subscript operator. The rebind test relies on this when it asks for table 7.
    mivo::Table* getTable (int i) override { return tables[i].get(); }
    mivo::SliderPackData* getSliderPack (int i) override { return packs[i].get(); }
    mivo::MultiChannelAudioBuffer* getAudioFile (int) override { return nullptr; }
    mivo::FilterDataObject* getFilterData (int) override { return nullptr; }
    mivo::SimpleRingBuffer* getDisplayBuffer (int) override { return nullptr; }
    bool isFinal() const override { return false; }

    juce::ReferenceCountedArray<mivo::SampleLookupTable> tables;
    juce::ReferenceCountedArray<mivo::SliderPackData> packs;
};

struct DataHolder : public DspNetwork::Holder
{
    explicit DataHolder (mivo::MainController* mc) : DspNetwork::Holder (mc) {}
    snex::ExternalDataHolder* getNetworkDataHolder() override { return &data; }
    ModuleData data;
};

// Hosts a network whose node "data" has one table slot and one slider pack slot by default. A
// saved node tree can be passed instead to test loading, but its ID must still be "data" or the
// lookups below find nothing.
struct DataRig
{
    explicit DataRig (juce::ValueTree nodeTree = node ("project.table_pack", "data"))
        : holder (&mc),
          network (new DspNetwork (&mc, &holder, networkTree ("net", node ("container.chain", "net", { nodeTree })), false))
    {
        // The undo test goes through this network's undo manager, so slot edits have to be
        // recorded there.
        network->setUseUndoManager (true);
    }

    WrapperNode* dataNode() const { return dynamic_cast<WrapperNode*> (network->getNodeWithId ("data")); }
    OpaqueNodeDataHolder* slots() const { return dataNode()->getDataHolder(); }
    // The static_cast is unchecked and holds only while "data" wraps a TableAndPackNode. A rig
    // built from another kind of node must not call this.
    TableAndPackNode& object() const
    {
        return *static_cast<TableAndPackNode*> (dynamic_cast<InterpretedNode*> (dataNode())->obj.getObjectPtr());
    }

    // Takes the plural group name, "Tables" or "SliderPacks", and the index within that group. If
    // a level is missing the result is an invalid ValueTree, since lookups on an invalid tree give
    // invalid trees again.
    juce::ValueTree slotTree (const juce::String& plural, int index) const
    {
        return dataNode()->getValueTree().getChildWithName ("ComplexData").getChildWithName (plural).getChild (index);
    }

    // Members are built in this order and destroyed in reverse. The factory scope and the
    // controller must exist before the network is created from them, and the network must go
    // before the holder it points to.
    ProjectFactoryScope scope;
    NetworkController mc;
    DataHolder holder;
    DspNetwork::Ptr network;
};
} // namespace

TEST (ExternalData, TypeNamesAndNumbers)
{
    using D = snex::ExternalData;
    mivo::FilterDataObject filter;
    EXPECT_EQ (D::getDataType (&filter), D::DataType::FilterCoefficients);
    // Type 6 has the same name in singular and plural, while type 5 has an empty plural.
    EXPECT_EQ (D::getDataTypeName (6, false), "ConstantLookup");
    EXPECT_EQ (D::getDataTypeName (6, true), "ConstantLookup");
    EXPECT_EQ (D::getDataTypeName (5, true), "");
    EXPECT_EQ (D::getDataTypeName (1, true), "SliderPacks");
    EXPECT_EQ (D::getDataTypeFromName ("Filter"), D::DataType::FilterCoefficients);
    // The name lookup does not reverse every name: "ConstantLookup" is the name of number 6, but
    // looking it up gives numDataTypes, the answer for no match.
    EXPECT_EQ (D::getDataTypeFromName ("ConstantLookup"), D::DataType::numDataTypes);
    EXPECT_EQ (D::getNumDataTypeId (D::DataType::Table), juce::Identifier ("NumTables"));

    ModuleData m;
    // An absolute index counts the objects of the earlier types first. Three tables come before
    // slider pack 0, so the result is 3 + 0 = 3.
    EXPECT_EQ (D::getAbsoluteIndex (m, D::DataType::SliderPack, 0), 3);

    mivo::SimpleRingBuffer::Ptr rb = new mivo::SimpleRingBuffer();
    rb->resizeBuffer (2, 1024);
    D view (rb.get());
    EXPECT_EQ (view.numChannels, 2);
    // A channel index beyond the buffer is brought back into range: with two channels, 5 refers to
    // the same samples as 1. The next check shows that valid channels remain distinct.
    EXPECT_EQ (view.referBlockTo (5).data, view.referBlockTo (1).data);
    EXPECT_NE (view.referBlockTo (0).data, view.referBlockTo (1).data);
}

TEST (ExternalData, ForcedUpdateListenersAreKeptOnceAndTheSourceIsSkipped)
{
    struct Listener : public snex::ExternalDataHolderWithForcedUpdate::ForcedUpdateListener
    {
        void forceRebuild (snex::ExternalData::DataType, int) override { ++calls; }
        int calls = 0;
    };

    ModuleData m;
    Listener a, b;
    m.addForcedUpdateListener (&a);
    // The second registration of the same listener has no effect, so the count below is 2 and not
    // 3, and one removal is enough to drop it.
    m.addForcedUpdateListener (&a);
    m.addForcedUpdateListener (&b);
    EXPECT_EQ (m.getNumForcedUpdateListeners(), 2);

    // The first argument names the sender, which is left out of the round so that it is not told
    // about its own change.
    m.sendForceUpdateMessage (&a, snex::ExternalData::DataType::Table, 0);
    EXPECT_EQ (a.calls, 0);
    EXPECT_EQ (b.calls, 1);

    m.removeForcedUpdateListener (&a);
    EXPECT_EQ (m.getNumForcedUpdateListeners(), 1);
}

TEST (DataSlots, ANewNodeWritesOneEntryPerSlotAndLoadingAgainAddsNothing)
{
    juce::ValueTree saved;

    {
        // The first rig lives only in this block, so its factory scope and network are gone before
        // the second rig is built.
        DataRig r;
        ASSERT_NE (r.slots(), nullptr);
        EXPECT_EQ (r.slots()->getNumSlots(), 2);

        auto tables = r.dataNode()->getValueTree().getChildWithName ("ComplexData").getChildWithName ("Tables");
        ASSERT_EQ (tables.getNumChildren(), 1);
        // Index -1 selects the slot's own embedded object, and EmbeddedData -1 means that no
        // content has been stored yet.
        EXPECT_EQ ((int) tables.getChild (0)["Index"], -1);
        EXPECT_EQ ((int) tables.getChild (0)["EmbeddedData"], -1);
        EXPECT_EQ (r.slotTree ("SliderPacks", 0).getType(), juce::Identifier ("SliderPack"));

        // A ValueTree is a shared handle, so a deep copy is taken. Without it the second rig would
        // work on the very tree the first network used.
        saved = r.dataNode()->getValueTree().createCopy();
    }

    DataRig again (saved);
    auto complexData = again.dataNode()->getValueTree().getChildWithName ("ComplexData");
    // Loading finds the entries already in the saved tree and reuses them. If it appended instead,
    // there would be 2 here.
    EXPECT_EQ (complexData.getChildWithName ("Tables").getNumChildren(), 1);
    EXPECT_EQ (complexData.getChildWithName ("SliderPacks").getNumChildren(), 1);
}

TEST (DataSlots, IndexRebindsToTheModuleObjectsAndBackToTheEmbeddedContent)
{
    DataRig r;
    // The arguments are the data type and the index within that type: (0, 0) is the first table
    // and (1, 0) the first slider pack.
    auto* tableSlot = r.slots()->getSlot (0, 0);
    ASSERT_NE (tableSlot, nullptr);
    auto* embedded = tableSlot->getEmbeddedObject();
    EXPECT_EQ (tableSlot->getBoundData(), embedded);

    // Tree listeners run synchronously, so the new binding can be checked on the very next line.
    r.slotTree ("Tables", 0).setProperty ("Index", 2, nullptr);
    EXPECT_EQ (tableSlot->getBoundData(), r.holder.data.tables[2].get());
    // The slot and the node are checked separately, since a slot could switch objects without
    // passing the new one on.
    EXPECT_EQ (r.object().views[0].obj, r.holder.data.tables[2].get());

    // An index the module cannot serve keeps the embedded table.
    r.slotTree ("Tables", 0).setProperty ("Index", 7, nullptr);
    EXPECT_EQ (tableSlot->getBoundData(), embedded);

    r.slotTree ("Tables", 0).setProperty ("Index", -1, nullptr);
    EXPECT_EQ (tableSlot->getBoundData(), embedded);
}

TEST (DataSlots, EveryBindingPassesTheAbsoluteIndexOfTheSlot)
{
    DataRig r;
    auto& o = r.object();

    // Construction bound the table at 0 and the slider pack at 1.
    ASSERT_GE (o.bindings.size(), 2u);
    // Dropping the bindings from construction leaves just those caused by the rebind below.
    o.bindings.clear();

    // Rebinding only the slider pack (its index within its type is 0) must still say 1, else the
    // node would read the pack as its table.
    r.slotTree ("SliderPacks", 0).setProperty ("Index", 0, nullptr);
    // Without this check the loop would pass on an empty list and prove nothing.
    ASSERT_FALSE (o.bindings.empty());

    for (const auto& b : o.bindings)
    {
        EXPECT_EQ (b.dataType, 1);
        EXPECT_EQ (b.index, 1);
    }

    EXPECT_EQ (o.views[1].obj, r.holder.data.packs[0].get());
    // The module's pack has 4 sliders and the embedded one 16, so the length confirms which one
    // the node sees.
    EXPECT_EQ (o.views[1].numSamples, 4);
    EXPECT_EQ (r.slots()->getSliderPack (0), r.holder.data.packs[0].get());
    // These getters take the index within the type and count the node's own slots. There is one
    // table slot, so table 1 is null although the module owns three tables.
    EXPECT_EQ (r.slots()->getTable (1), nullptr);
}

TEST (DataSlots, EmbeddedContentStaysInStepWithTheTreeAndUndo)
{
    DataRig r;
    auto* slot = r.slots()->getSlot (0, 0);
    auto* table = dynamic_cast<mivo::SampleLookupTable*> (slot->getEmbeddedObject());
    ASSERT_NE (table, nullptr);

    const auto before = table->exportAsText();
    auto edited = r.slotTree ("Tables", 0);

    // A fresh transaction keeps the edit apart from earlier changes, so that a single undo takes
    // back just this point.
    r.network->getUndoManager()->beginNewTransaction();
    table->addTablePoint (0.5f, 0.8f);
    // The synchronous notification matters: the tree is compared right afterwards, and an
    // asynchronous message might not have arrived by then.
    table->notifyContentChange (juce::sendNotificationSync, 0);

    const auto after = table->exportAsText();
    EXPECT_NE (after, before);
    EXPECT_EQ (edited["EmbeddedData"].toString(), after);

    // Undo acts on the tree, and the table has to follow it. The lines above cover the opposite
    // direction, from table to tree.
    r.network->getUndoManager()->undo();
    EXPECT_EQ (table->exportAsText(), before);

    r.network->getUndoManager()->redo();
    EXPECT_EQ (table->exportAsText(), after);

    // -1 as text and as a number both mean no content.
    edited.setProperty ("EmbeddedData", "-1", nullptr);
    EXPECT_EQ (table->exportAsText(), before);
    // Puts the edited content back so that the numeric -1 has something to clear. Otherwise the
    // last check would pass even if the number were ignored.
    edited.setProperty ("EmbeddedData", after, nullptr);
    edited.setProperty ("EmbeddedData", -1, nullptr);
    EXPECT_EQ (table->exportAsText(), before);
}

TEST (DataSlots, SliderPackSlotsFollowNumParameters)
{
    DataRig r;
    auto* slot = r.slots()->getSlot (1, 0);
    auto* pack = dynamic_cast<mivo::SliderPackData*> (slot->getBoundData());
    ASSERT_NE (pack, nullptr);
    EXPECT_EQ (pack->getNumSliders(), 16);

    // The existing pack object is resized in place, from 16 to 8 sliders, and the node gets a view
    // of the new length.
    r.slotTree ("SliderPacks", 0).setProperty ("NumParameters", 8, nullptr);
    EXPECT_EQ (pack->getNumSliders(), 8);
    EXPECT_EQ (r.object().views[1].numSamples, 8);

    // A count of 0 is ignored and the pack keeps its 8 sliders.
    r.slotTree ("SliderPacks", 0).setProperty ("NumParameters", 0, nullptr);
    EXPECT_EQ (pack->getNumSliders(), 8);
}

TEST (DataSlots, AudioThreadReadsOfPacksAreSkippedWhileTheyAreResized)
{
    DataRig r;
    auto* pack = dynamic_cast<mivo::SliderPackData*> (r.slots()->getSlot (1, 0)->getBoundData());
    ASSERT_NE (pack, nullptr);

    for (int i = 0; i < pack->getNumSliders(); ++i)
        pack->setValue (i, 0.5f, juce::dontSendNotification);

    r.network->setNumChannels (2);
    r.network->prepareToPlay (48000.0, 64);

    auto b = rampBuffer (2, 64);

    {
        // The guard covers process() alone. Preparing the network and filling the buffer happen
        // before it, and a default report means nothing was recorded.
        mivo::test::RealtimeGuard guard;
        r.network->process (b);
        EXPECT_EQ (guard.report(), mivo::test::RealtimeReport {});
    }

    // The embedded pack has 16 sliders at 0.5 each, so the node's sum is 16 * 0.5 = 8.0.
    EXPECT_DOUBLE_EQ (r.object().lastSum.load(), 8.0);

    // While another thread holds the write side (a resize in progress) the node reads nothing.
    {
        WriterThread writer (pack->getDataLock());
        r.network->process (b);
        EXPECT_EQ (r.object().skippedReads.load(), 1);
    }

    // With the lock released the node reads again, so the count of skipped reads stays at 1.
    r.network->process (b);
    EXPECT_EQ (r.object().skippedReads.load(), 1);
}

//==============================================================================
TEST (DisplayBuffers, BindingAppliesThePreparedSpecsAndTheWriterRole)
{
    data::display_buffer_base node;
    PrepareSpecs ps;
    ps.sampleRate = 48000.0;
    ps.blockSize = 512;
    ps.numChannels = 2;
    // Prepared before any buffer is bound, so the node has to keep the specs and apply them when a
    // buffer arrives.
    node.prepare (ps);

    // The plotter's property object (id 1000) fixes one channel of 65536 samples.
    mivo::SimpleRingBuffer::Ptr first = new mivo::SimpleRingBuffer();
    node.setExternalData (snex::ExternalData (first.get()), 0);
    EXPECT_EQ (first->getAttachedWriter(), &node);
    ASSERT_NE (first->getPropertyObject(), nullptr);
    EXPECT_EQ (first->getPropertyObject()->getTypeId(), 1000);
    // The sample rate comes from the prepared specs but the size from the property object: two
    // channels of 512 were prepared, yet the buffer has one channel of 65536 samples.
    EXPECT_EQ (first->getSampleRate(), 48000.0);
    EXPECT_EQ (first->getWriteBuffer().getNumChannels(), 1);
    EXPECT_EQ (first->getWriteBuffer().getNumSamples(), 65536);

    mivo::SimpleRingBuffer::Ptr second = new mivo::SimpleRingBuffer();
    // Binding another buffer also gives up the writer role on the previous one, so a node does not
    // remain the writer of a buffer it has left.
    node.setExternalData (snex::ExternalData (second.get()), 0);
    EXPECT_EQ (first->getAttachedWriter(), nullptr);
    EXPECT_EQ (second->getAttachedWriter(), &node);

    // The writer writes even while the buffer is inactive; another node does not.
    second->setActive (false);

    {
        mivo::test::RealtimeGuard guard;
        EXPECT_TRUE (node.writeToBuffer (0.5, 16));
        EXPECT_EQ (guard.report(), mivo::test::RealtimeReport {});
    }

    data::display_buffer_base stranger;
    stranger.setExternalData (snex::ExternalData (first.get()), 0);
    // Hands the writer role back to the first node, which leaves the stranger bound to the buffer
    // without being its writer. That is the case in which an inactive buffer refuses the write.
    first->attachWriter (&node);
    first->setActive (false);
    EXPECT_FALSE (stranger.writeToBuffer (0.5, 16));
}

TEST (DisplayBuffers, PropertyObjectsComeFromTheFactoryById)
{
    // The modulation plotter's kind starts at one channel of 65536 samples.
    auto p = data::RingBufferPropertyFactory::createPropertyObject (1000, nullptr);
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getTypeId(), 1000);
    EXPECT_TRUE (p->isModulationDisplay());
    EXPECT_EQ ((int) p->getStoredProperties()["BufferLength"], 65536);
    EXPECT_EQ ((int) p->getStoredProperties()["NumChannels"], 1);
    // An unknown id gives null instead of a default object, so the result has to be checked before
    // use.
    EXPECT_EQ (data::RingBufferPropertyFactory::createPropertyObject (1234, nullptr), nullptr);
}

TEST (DataSlots, ASliderBankPackFollowsTheOutputCount)
{
    // Keeps the last view it was given, so the tests can read the length that a node would see.
    struct Receiver : public data::base
    {
        void setExternalData (const snex::ExternalData& d, int) override { last = d; }
        snex::ExternalData last;
    };

    NetworkRig rig (networkTree ("net", node ("container.chain", "net", { mathNode ("add", "bank", 0.0) })));
    auto* bank = rig.network->getNodeWithId ("bank");
    // A math.add node brings no output list of its own, so the one that the slider bank counts is
    // created by hand.
    auto outputs = bank->getValueTree().getOrCreateChildWithName (ConnectionIds::SwitchTargets, nullptr);

    for (int i = 0; i < 4; ++i)
        outputs.addChild (juce::ValueTree (ConnectionIds::SwitchTarget), -1, nullptr);

    // Declared before the slot, which takes it as its target, so that it is destroyed after it.
    Receiver receiver;
    data::dynamic::sliderbank_pack slot (receiver, 0);
    EXPECT_EQ (receiver.last.numSamples, 16);

    // The constructor already bound a pack of 16 sliders. Here the size is taken from the 4
    // outputs, and from then on each added or removed output changes it: 4, 5, then 4 again.
    slot.initialise (bank);
    EXPECT_EQ (receiver.last.numSamples, 4);

    outputs.addChild (juce::ValueTree (ConnectionIds::SwitchTarget), -1, nullptr);
    EXPECT_EQ (receiver.last.numSamples, 5);

    outputs.removeChild (0, nullptr);
    EXPECT_EQ (receiver.last.numSamples, 4);

    // No outputs leave the pack alone.
    NetworkRig other (networkTree ("net", node ("container.chain", "net", { mathNode ("add", "empty", 0.0) })));
    Receiver otherReceiver;
    data::dynamic::sliderbank_pack emptySlot (otherReceiver, 0);
    emptySlot.initialise (other.network->getNodeWithId ("empty"));
    EXPECT_EQ (otherReceiver.last.numSamples, 16);

    // The holder face answers for its own type only, whatever index is asked.
    EXPECT_EQ (slot.getNumDataObjects (snex::ExternalData::DataType::SliderPack), 1);
    EXPECT_EQ (slot.getNumDataObjects (snex::ExternalData::DataType::Table), 0);
    EXPECT_EQ (slot.getTable (0), nullptr);
    // There is just one pack, so index 3 returns the same object that the slot has bound.
    EXPECT_EQ (slot.getSliderPack (3), slot.getBoundData());
}
