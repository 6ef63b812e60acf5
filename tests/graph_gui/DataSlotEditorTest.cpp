/*
 * Tests how a data slot is connected to its own embedded object or to a module's objects, and how
 * its editor presents that choice. A menu result is turned into the slot's Index property, where
 * -1 means embedded and 0 or more a module slot; the slot rebinds at once and the editor rebuilds
 * its content in a posted message. The first half drives slot editors directly on a network
 * without a window, with a module that can be absent, fixed or growing. The second half opens
 * graph windows and checks how a node's block arranges one, two or three slot editors.
 */
#include "GraphTestRig.h"
#include "dsp_network/editor/data/ComplexDataEditor.h"
#include "dsp_network/editor/data/DataHolderEditor.h"
#include "dsp_network/editor/nodes/DefaultParameterNodeComponent.h"
#include "dsp_network/holder/HolderTestHelpers.h"
#include "ui/widgets/SliderPack.h"
#include "ui/widgets/TableEditor.h"

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
using PackEditor = data::ui::pimpl::editorT<data::dynamic::sliderpack, mivo::SliderPackData, mivo::SliderPack, false>;
using PackEditorWithHandle = data::ui::pimpl::editorT<data::dynamic::sliderpack, mivo::SliderPackData, mivo::SliderPack, true>;
using TableEditorT = data::ui::pimpl::editorT<data::dynamic::table, mivo::Table, mivo::TableEditor, false>;

/** The data objects of a hosting module: a number of slider packs, and more on request unless final. */
struct ModuleData : public snex::ExternalDataHolder
{
    // The flag decides whether a request for one more pack succeeds.
    explicit ModuleData (int numPacks, bool grows) : growsOnRequest (grows)
    {
        for (int i = 0; i < numPacks; ++i)
            packs.add (new mivo::SliderPackData());
    }

    // Reports slider packs alone, so a table slot finds a module that is present but has no
    // tables.
    int getNumDataObjects (DataType t) const override { return t == DataType::SliderPack ? packs.size() : 0; }
    mivo::Table* getTable (int) override { return nullptr; }

    // Asking for the index just past the end can create a pack. With two packs and growsOnRequest
    // set, index 2 adds one and returns it, while index 3 still gives null. Without the flag both
    // give null.
    mivo::SliderPackData* getSliderPack (int i) override
    {
        if (i == packs.size() && growsOnRequest)
            packs.add (new mivo::SliderPackData());

        // The size is read again after a possible add. Negative indexes, such as the -1 of an
        // embedded slot, fall out here as well.
        return juce::isPositiveAndBelow (i, packs.size()) ? packs[i].get() : nullptr;
    }

    mivo::MultiChannelAudioBuffer* getAudioFile (int) override { return nullptr; }
    mivo::FilterDataObject* getFilterData (int) override { return nullptr; }
    mivo::SimpleRingBuffer* getDisplayBuffer (int) override { return nullptr; }
    bool isFinal() const override { return false; }

    bool growsOnRequest;
    juce::ReferenceCountedArray<mivo::SliderPackData> packs;
};

struct ModuleHolder : public DspNetwork::Holder
{
    ModuleHolder (mivo::MainController* mc, int numPacks, bool grows) : DspNetwork::Holder (mc), data (numPacks, grows) {}
    // Null means that no module is there at all, which differs from a module with no objects: the
    // editor's menu then offers no way to add one.
    snex::ExternalDataHolder* getNetworkDataHolder() override { return hasModule ? &data : nullptr; }
    ModuleData data;
    bool hasModule = true;
};

/** A network with one data node "data" whose holder serves slider packs. */
struct SlotRig
{
    explicit SlotRig (const juce::String& path, int numPacks = 2, bool grows = false, bool withModule = true)
        : holder (&mc, numPacks, grows)
    {
        // Set before the network is created, so the network meets the intended module state from
        // its first request on.
        holder.hasModule = withModule;
        network = new DspNetwork (&mc, &holder, networkTree ("net", node ("container.chain", "net", { node (path, "data") })), false);
        // Lets a source choice be undone through the network's undo manager, which the menu test
        // relies on.
        network->setUseUndoManager (true);
    }

    // In these tests type 0 is a table slot and type 1 a slider pack slot. The result is null if
    // the node or its data holder is missing.
    data::pimpl::dynamic_base* slot (int dataType) const
    {
        auto* w = dynamic_cast<WrapperNode*> (network->getNodeWithId ("data"));
        return w != nullptr && w->getDataHolder() != nullptr ? w->getDataHolder()->getSlot (dataType, 0) : nullptr;
    }

    // For nodes with a slider pack slot only, as the slot pointer is not checked.
    int index() const { return slot (1)->getIndex(); }

    // Declared in the order of their dependencies, so the network is released before the holder
    // and the controller it was given.
    NetworkController mc;
    ModuleHolder holder;
    DspNetwork::Ptr network;
};

// A comparable copy of what the user sees in a menu entry, so whole menus can be compared as
// vectors.
struct Item
{
    int id;
    juce::String text;
    bool ticked;
    bool operator== (const Item& o) const { return id == o.id && text == o.text && ticked == o.ticked; }
};

std::vector<Item> itemsOf (const juce::PopupMenu& m)
{
    std::vector<Item> items;

    for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
    {
        auto& i = it.getItem();

        // Separators are skipped, so the tests compare the entries and their order without
        // depending on how the menu is divided.
        if (! i.isSeparator)
            items.push_back ({ i.itemID, i.text, i.isTicked });
    }

    return items;
}
} // namespace

TEST (DataSlotEditor, TheSourceMenuListsEmbeddedTheModuleSlotsAndANewOne)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    SlotRig rig ("control.clone_pack");
    auto* slot = rig.slot (1);
    ASSERT_NE (slot, nullptr);
    // Set before the editor is constructed, so its button and menu show the external state without
    // any messages being pumped.
    slot->getSlotTree().setProperty (data::SlotIds::Index, 1, nullptr);

    PackEditor editor (rig.mc.getPooledUIUpdater(), slot);
    // The ids depend on the number of slots: 1 is embedded, module slot i has i + 2, and the entry
    // for a new slot follows the last one. With two packs that gives 2 and 3 for the slots and 4
    // for the new one.
    const std::vector<Item> expected { { 1, "Embedded", false },
                                       { 2, "External SliderPack Slot #1", false },
                                       { 3, "External SliderPack Slot #2", true },
                                       { 4, "Add new external SliderPack", false } };
    EXPECT_EQ (itemsOf (editor.createSourceMenu()), expected);
    EXPECT_TRUE (editor.externalButton.getToggleState());
    EXPECT_EQ (editor.externalButton.getName(), "sliderpack");

    // Leaves module slot 1 and goes back to the slot's own object.
    editor.handleSourceMenuResult (1);
    EXPECT_EQ (rig.index(), -1);
    EXPECT_TRUE (itemsOf (editor.createSourceMenu())[0].ticked);

    // Separates the next choice from the previous one. In one shared transaction, undo would take
    // back both and end at index 1 instead of -1.
    rig.network->getUndoManager()->beginNewTransaction();
    editor.handleSourceMenuResult (2);
    EXPECT_EQ (rig.index(), 0);
    EXPECT_EQ (slot->getBoundData(), rig.holder.data.packs[0].get());

    // Undo takes the choice back.
    rig.network->getUndoManager()->undo();
    EXPECT_EQ (rig.index(), -1);

    // Nothing chosen: nothing changes.
    editor.handleSourceMenuResult (0);
    // A popup menu reports 0 when it is dismissed, so this result must not be read as an entry.
    EXPECT_EQ (rig.index(), -1);
}

TEST (DataSlotEditor, ANewExternalSlotIsTakenOnlyWhenTheModuleServesIt)
{
    MIVO_SKIP_WITHOUT_DISPLAY();

    struct Case
    {
        bool grows;
        int expectedIndex;
    };

    // With two packs present, a new slot would get index 2. The module that grows creates it on
    // request, the fixed one returns null and the slot has to end up embedded.
    for (auto c : { Case { true, 2 }, Case { false, -1 } })
    {
        SlotRig rig ("control.clone_pack", 2, c.grows);
        auto* slot = rig.slot (1);
        ASSERT_NE (slot, nullptr);
        // Starts from the embedded object whatever the node's default is, so the fixed case checks
        // for a known state.
        slot->getSlotTree().setProperty (data::SlotIds::Index, -1, nullptr);

        PackEditor editor (rig.mc.getPooledUIUpdater(), slot);
        // Entry 4 is the one for a new slot, since two packs use up the ids 2 and 3.
        editor.handleSourceMenuResult (4);
        EXPECT_EQ (rig.index(), c.expectedIndex) << c.grows;

        if (c.grows)
            EXPECT_EQ (slot->getBoundData(), rig.holder.data.packs[2].get());
        else
            EXPECT_EQ (slot->getBoundData(), slot->getEmbeddedObject());
    }
}

TEST (DataSlotEditor, WithoutAModuleOnlyTheEmbeddedObjectIsOffered)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    // The holder still owns two packs, but hands out no module, so they must not appear in the
    // menu.
    SlotRig rig ("control.clone_pack", 2, false, false);
    PackEditor editor (rig.mc.getPooledUIUpdater(), rig.slot (1));
    const std::vector<Item> expected { { 1, "Embedded", true } };
    EXPECT_EQ (itemsOf (editor.createSourceMenu()), expected);
}

TEST (DataSlotEditor, ATableSlotWithNoModuleTablesOffersANewOne)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    SlotRig rig ("core.table");
    auto* slot = rig.slot (0);
    ASSERT_NE (slot, nullptr);

    TableEditorT editor (rig.mc.getPooledUIUpdater(), slot);
    // With no module tables the entry for a new one moves up to id 2, directly after the embedded
    // one.
    const std::vector<Item> expected { { 1, "Embedded", true }, { 2, "Add new external Table", false } };
    EXPECT_EQ (itemsOf (editor.createSourceMenu()), expected);
    EXPECT_EQ (editor.externalButton.getName(), "table");
    ASSERT_NE (editor.getEditorComponent(), nullptr);
    EXPECT_EQ (editor.getWidth(), 512);
    EXPECT_EQ (editor.getHeight(), 130);
}

TEST (DataSlotEditor, TheLayoutLeavesRoomForTheButtonAndTheHandle)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    SlotRig rig ("control.clone_pack");

    PackEditor plain (rig.mc.getPooledUIUpdater(), rig.slot (1));
    // Both side columns take 28 pixels, leaving 100 - 56 = 44 in width, and the top 3 pixels stay
    // free, leaving 77 in height. The button starts at 100 - 25 = 75 and 80 - 25 = 55.
    plain.setSize (100, 80);
    ASSERT_NE (plain.getEditorComponent(), nullptr);
    EXPECT_EQ (plain.getEditorComponent()->getBounds(), juce::Rectangle<int> (28, 3, 44, 77));
    EXPECT_EQ (plain.externalButton.getBounds(), juce::Rectangle<int> (75, 55, 22, 22));
    EXPECT_EQ (plain.getDragHandle(), nullptr);

    PackEditorWithHandle handled (rig.mc.getPooledUIUpdater(), rig.slot (1));
    // With a handle, the editor gets the full width and the room at the bottom is given up
    // instead: 80 - 3 - 38 = 39. The handle is centred at (100 - 40) / 2 = 30 and ends at x = 70,
    // so it stays clear of the button at 75.
    handled.setSize (100, 80);
    ASSERT_NE (handled.getDragHandle(), nullptr);
    EXPECT_EQ (handled.getEditorComponent()->getBounds(), juce::Rectangle<int> (0, 3, 100, 39));
    EXPECT_EQ (handled.getDragHandle()->getBounds(), juce::Rectangle<int> (30, 54, 40, 24));
    EXPECT_EQ (handled.externalButton.getBounds(), juce::Rectangle<int> (75, 55, 22, 22));

    // The dashed frame runs around the data editor.
    const auto frame = handled.getDashedOutline().getBounds();
    // The outline is a stroked path, so its bounds are compared with a tolerance: within one pixel
    // outside and one pixel inside the editor's bounds.
    EXPECT_TRUE (juce::Rectangle<float> (0.0f, 3.0f, 100.0f, 39.0f).expanded (1.0f).contains (frame));
    EXPECT_TRUE (frame.contains (juce::Rectangle<float> (0.0f, 3.0f, 100.0f, 39.0f).reduced (1.0f)));
}

TEST (DataSlotEditor, AnExternalSlotIsFramedAndNumbered)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EXPECT_EQ (PackEditor::getIndexLabel (0), "#1");
    EXPECT_EQ (PackEditor::getIndexLabel (4), "#5");

    // Five packs, so that index 4 used below is the last one the module serves.
    SlotRig rig ("control.clone_pack", 5);
    auto* slot = rig.slot (1);
    slot->getSlotTree().setProperty (data::SlotIds::Index, -1, nullptr);

    PackEditor editor (rig.mc.getPooledUIUpdater(), slot);
    editor.setSize (200, 100);

    // The frame and the label are drawn over the data editor: painted alone on an empty image.
    auto overlayPixels = [&]
    {
        // The image starts out fully transparent, so a pixel with any alpha was painted by the
        // overlay. The inner block ends the Graphics object before the pixels are read.
        juce::Image img (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        {
            juce::Graphics g (img);
            editor.paintOverChildren (g);
        }

        int n = 0, inLabel = 0;

        for (int y = 0; y < img.getHeight(); ++y)
            for (int x = 0; x < img.getWidth(); ++x)
                if (img.getPixelAt (x, y).getAlpha() > 0)
                {
                    ++n;
                    // The rectangle starts 5 pixels right of and below the data editor's corner at
                    // (28, 3), where the label is drawn.
                    inLabel += juce::Rectangle<int> (33, 8, 30, 16).contains (x, y) ? 1 : 0;
                }

        return std::pair<int, int> (n, inLabel);
    };

    // An embedded slot gets neither frame nor label.
    EXPECT_EQ (overlayPixels().first, 0);

    slot->getSlotTree().setProperty (data::SlotIds::Index, 4, nullptr);
    mivo::test::pumpMessages (50); // the rebuild is posted
    EXPECT_TRUE (editor.externalButton.getToggleState());
    // Measured after the rebuild. The data editor in the 200 x 100 shell is 144 x 97, so the frame
    // is 2 * 241 = 482 pixels long and the bound below works out to 289.
    const auto [painted, label] = overlayPixels();
    EXPECT_GT (painted, 2 * (144 + 97) * 3 / 5); // the dashes cover three fifths of the frame
    EXPECT_GT (label, 20);                        // "#5" at the top left, inset by 5

    // Going back to embedded must remove the overlay as well, again only after the posted rebuild
    // has run.
    slot->getSlotTree().setProperty (data::SlotIds::Index, -1, nullptr);
    mivo::test::pumpMessages (50);
    EXPECT_FALSE (editor.externalButton.getToggleState());
    EXPECT_EQ (overlayPixels().first, 0);
}

TEST (DataSlotEditor, ASourceChangeRebuildsLaterAndNeverForADeletedEditor)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    SlotRig rig ("control.clone_pack");
    auto* slot = rig.slot (1);
    slot->getSlotTree().setProperty (data::SlotIds::Index, -1, nullptr);

    // Owned by a unique_ptr, so the test can delete it between a source change and the rebuild.
    auto editor = std::make_unique<PackEditor> (rig.mc.getPooledUIUpdater(), slot);
    auto* before = editor->getEditorComponent();
    ASSERT_NE (before, nullptr);
    // The starting state has to be known, because the data shown is what tells the old content
    // from the new.
    EXPECT_EQ (before->getData(), slot->getEmbeddedObject());

    slot->getSlotTree().setProperty (data::SlotIds::Index, 0, nullptr);
    EXPECT_EQ (editor->getEditorComponent(), before); // not yet
    mivo::test::pumpMessages (50);
    // The content is compared by its data and not by its address, since a new component could be
    // placed where the old one was.
    ASSERT_NE (editor->getEditorComponent(), nullptr);
    EXPECT_EQ (editor->getEditorComponent()->getData(), rig.holder.data.packs[0].get());

    // Switched and deleted in the same turn: the posted rebuild finds nothing.
    slot->getSlotTree().setProperty (data::SlotIds::Index, 1, nullptr);
    editor = nullptr;
    mivo::test::pumpMessages (50);
    // Getting here is the result: the callback posted for the deleted editor was delivered and did
    // not touch it.
    SUCCEED();
}

namespace
{
// Null if the box is missing, is of another class or holds no data block.
OpaqueNodeDataHolder::Editor* slotBlockOf (GraphRig& rig, const juce::String& id)
{
    auto* box = dynamic_cast<DefaultParameterNodeComponent*> (rig.box (id));
    return box != nullptr ? dynamic_cast<OpaqueNodeDataHolder::Editor*> (box->getExtraComponent()) : nullptr;
}
} // namespace

TEST (DataSlotEditor, ANodeWithOneSlotStacksItsEditorOverItsDragHandle)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { node ("core.table", "t"), node ("control.clone_pack", "p") }));
    rig.open();
    rig.settle();

    auto* block = slotBlockOf (rig, "t");
    ASSERT_NE (block, nullptr);
    ASSERT_EQ (block->getNumEditors(), 1);
    EXPECT_NE (dynamic_cast<TableEditorT*> (block->getEditor (0)), nullptr);
    EXPECT_TRUE (block->getEditor (0)->isShowing());
    EXPECT_EQ (block->getEditor (0)->getBounds(), juce::Rectangle<int> (0, 0, 512, 130));

    // The table node is a modulation source: its handle sits 10 pixels below the editor.
    ASSERT_NE (block->getDragger(), nullptr);
    // The stack adds up as 130 for the editor, 10 for the gap and 28 for the handle, which gives
    // the block height of 168 checked below.
    EXPECT_EQ (block->getDragger()->getBounds(), juce::Rectangle<int> (0, 140, 512, 28));
    EXPECT_EQ (block->getWidth(), 512);
    EXPECT_EQ (block->getHeight(), 168);

    // The editor shows the node's own table.
    auto* tableEditor = dynamic_cast<TableEditorT*> (block->getEditor (0))->getEditorComponent();
    ASSERT_NE (tableEditor, nullptr);
    auto* w = dynamic_cast<WrapperNode*> (rig.network->getNodeWithId ("t"));
    // The cast brings the table pointer to the base type that getBoundData is compared in, so the
    // check is about the same object and not about equal content.
    EXPECT_EQ (static_cast<mivo::ComplexDataUIBase*> (tableEditor->getTable()), w->getDataHolder()->getSlot (0, 0)->getBoundData());

    auto* packs = slotBlockOf (rig, "p");
    ASSERT_NE (packs, nullptr);
    EXPECT_NE (dynamic_cast<PackEditor*> (packs->getEditor (0)), nullptr);
}

TEST (DataSlotEditor, AShrunkBoxGivesTheEditorsTheirHeightBackWhenItGrows)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { node ("core.table", "t") }));
    rig.open();
    rig.settle();

    auto* box = rig.box ("t");
    auto* block = slotBlockOf (rig, "t");
    ASSERT_NE (block, nullptr);
    // Kept so that the box can be restored to exactly the bounds it had before shrinking.
    const auto full = box->getBounds();

    // A box of 100 pixels leaves the block less than the editor's usual 130, so the editor is cut
    // down to the block's height.
    box->setSize (full.getWidth(), 100);
    EXPECT_LT (block->getHeight(), 130);
    EXPECT_EQ (block->getEditor (0)->getHeight(), block->getHeight());

    // The extreme case: the editor's height goes down to 0. A layout that took an editor's current
    // height as its wanted height could not recover from this.
    box->setSize (0, 0);
    EXPECT_EQ (block->getEditor (0)->getHeight(), 0);

    // The editor has to return to 130 and the block to 168, the same values as before any
    // shrinking.
    box->setBounds (full);
    EXPECT_EQ (block->getEditor (0)->getBounds(), juce::Rectangle<int> (0, 0, 512, 130));
    EXPECT_EQ (block->getHeight(), 168);
}

TEST (DataSlotEditor, TwoSlotsSitSideBySideInColumns)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    // Declared before the rig, so the scope is in place when the node is created and ends after
    // the rig is gone.
    ProjectFactoryScope scope;
    GraphRig rig (node ("container.chain", "net", { node ("project.table_pack", "data") }));
    rig.open();
    rig.settle();

    auto* block = slotBlockOf (rig, "data");
    ASSERT_NE (block, nullptr);
    ASSERT_EQ (block->getNumEditors(), 2);
    EXPECT_NE (dynamic_cast<TableEditorT*> (block->getEditor (0)), nullptr);
    EXPECT_NE (dynamic_cast<PackEditor*> (block->getEditor (1)), nullptr);
    // Two slots share one row in columns of 220 pixels, which makes the block 440 wide, while its
    // height stays that of a single editor.
    EXPECT_EQ (block->getEditor (0)->getBounds(), juce::Rectangle<int> (0, 0, 220, 130));
    EXPECT_EQ (block->getEditor (1)->getBounds(), juce::Rectangle<int> (220, 0, 220, 130));
    EXPECT_EQ (block->getWidth(), 440);
    EXPECT_EQ (block->getDragger(), nullptr);
    EXPECT_EQ (block->getHeight(), 130);
}

namespace
{
/** A compiled stand-in with two tables and one slider pack. */
struct ThreeSlotNode
{
    static juce::Identifier getStaticId() { return "three_slots"; }

    static constexpr int NumTables = 2;
    static constexpr int NumSliderPacks = 1;

    void setExternalData (const snex::ExternalData&, int) {}
    void prepare (PrepareSpecs) {}
    void reset() {}
    void process (ProcessDataDyn&) {}
};

struct ThreeSlotScope
{
    // Installs a function that builds a factory on demand, rather than a factory itself, so a host
    // created later receives an object of its own.
    ThreeSlotScope()
    {
        mivo::FrontendHostFactory::setStaticFactoryCreator ([]
        {
            auto f = std::make_unique<dll::StaticLibraryHostFactory>();
            // The list starts with the slots per type in the order of the type numbers: 2 tables,
            // then 1 slider pack, matching the constants of the node.
            f->registerNode<ThreeSlotNode> ("three_slots", false, { 2, 1, 0, 0, 0 });
            return f;
        });
    }

    // The creator is a static setting, so it is cleared again to keep the node out of tests that
    // run later.
    ~ThreeSlotScope() { mivo::FrontendHostFactory::setStaticFactoryCreator (nullptr); }
};
} // namespace

TEST (DataSlotEditor, ThreeSlotsStackAtFullWidth)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    // Must come before the rig, whose graph names a project node that this scope registers.
    ThreeSlotScope scope;
    GraphRig rig (node ("container.chain", "net", { node ("project.three_slots", "data") }));
    rig.open();
    rig.settle();

    auto* block = slotBlockOf (rig, "data");
    ASSERT_NE (block, nullptr);
    ASSERT_EQ (block->getNumEditors(), 3);
    EXPECT_NE (dynamic_cast<TableEditorT*> (block->getEditor (0)), nullptr);
    EXPECT_NE (dynamic_cast<TableEditorT*> (block->getEditor (1)), nullptr);
    EXPECT_NE (dynamic_cast<PackEditor*> (block->getEditor (2)), nullptr);

    // With three slots the editors go back to the full width of 512 and are stacked without gaps
    // at y = 0, 130 and 260, in slot order with the tables first. That makes the block 3 * 130 =
    // 390 high.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (block->getEditor (i)->getBounds(), juce::Rectangle<int> (0, 130 * i, 512, 130)) << i;

    EXPECT_EQ (block->getWidth(), 512);
    EXPECT_EQ (block->getHeight(), 390);

    // The box makes room for the whole block.
    EXPECT_GE (rig.box ("data")->getHeight(), 390);
}
