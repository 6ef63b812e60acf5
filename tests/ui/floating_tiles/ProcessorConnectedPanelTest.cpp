/*
 * Builds floating tiles from JSON layouts and checks how a panel that edits a table or slider pack
 * follows the processor it is connected to. A layout goes through makeTile(), which creates and
 * sizes the tile. panelOf() then casts its panel to the shared connection base, and the tests
 * compare the processor, index, content, selectors and exported properties. The modules live in
 * the controller's FX chain, so the fixture's pointers to them do not own anything. An index is
 * stored separately from the content, which is why many cases expect a kept index next to a null
 * content.
 */
#include "modules/ModuleTestHelpers.h"
#include "common/TestHelpers.h"
#include "toolkit_gui/GuiTestSupport.h"
#include "ui/floating_tiles/FloatingTabComponent.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTileContainer.h"
#include "ui/floating_tiles/panels/SliderPackPanel.h"
#include "ui/floating_tiles/panels/TableEditorPanel.h"
#include "ui/widgets/SliderPack.h"
#include "ui/widgets/TableEditor.h"

#include <gtest/gtest.h>

namespace mivo::test
{
namespace
{
/** A master effect holding tables and slider packs. */
struct DataGain : public TestGain, public ProcessorWithStaticExternalData
{
    // The counts come in the order tables, then slider packs. A module with 0 of a kind is still
    // valid, which the tests use for a panel that finds nothing to edit.
    DataGain(MainController* mc, const juce::String& id, int numTables, int numPacks)
        : TestGain(mc, id), ProcessorWithStaticExternalData(mc, numTables, numPacks)
    {
    }
};

// A syntax error in the text gives a void var and no error message, so a mistyped layout shows up
// later as a panel of an unexpected type.
juce::var layout(const juce::String& text)
{
    return juce::JSON::parse(text);
}

/** A module tree with "Tables" (3 tables) and "Packs" (1 table, 2 slider packs) in the FX chain. */
struct ConnectedRig : public ::testing::Test
{
    // The order of the two add() calls matters: the module lists and the selector IDs used below
    // expect "Tables" before "Packs".
    ConnectedRig()
    {
        tables = new DataGain(&mc, "Tables", 3, 0);
        packs = new DataGain(&mc, "Packs", 1, 2);
        fx().getHandler()->add(tables, nullptr);
        fx().getHandler()->add(packs, nullptr);
    }

    EffectProcessorChain& fx() { return mc.root.chains.fxChain; }

    // The size is set after construction, so the layout is already loaded when the panel gets its
    // bounds. A test's tile is a local variable and therefore goes before the controller it refers
    // to, which is a fixture member.
    std::unique_ptr<FloatingTile> makeTile(const juce::String& json, int w = 300, int h = 200)
    {
        auto t = std::make_unique<FloatingTile>(&mc, nullptr, layout(json));
        t->setSize(w, h);
        return t;
    }

    // A value-returning function cannot use ASSERT_NE, so a wrong panel type records a failure
    // here and the caller still receives null.
    template <class T = PanelWithProcessorConnection>
    static T* panelOf(FloatingTile& t)
    {
        auto* p = dynamic_cast<T*>(t.getPanel());
        EXPECT_NE(p, nullptr);
        return p;
    }

    // Returns the visible texts in menu order, including the leading "Disconnect" entry, so that a
    // single comparison covers labels, count and order.
    static juce::StringArray itemsOf(juce::ComboBox& box)
    {
        juce::StringArray s;

        for (int i = 0; i < box.getNumItems(); ++i)
            s.add(box.getItemText(i));

        return s;
    }

    // Declared first, so it is ready before the constructor body creates the modules with its
    // address.
    ModuleTestController mc;
    // Non-owning. A test that deletes the module has to clear this pointer itself.
    DataGain* tables = nullptr;
    DataGain* packs = nullptr;
};

TEST_F(ConnectedRig, WithoutConnectionKeysExportsDisconnectedDefaults)
{
    auto tile = makeTile(R"({"Type": "TableEditor"})");
    auto* p = panelOf(*tile);

    EXPECT_EQ(p->getProcessor(), nullptr);
    EXPECT_EQ(p->getContent(), nullptr);
    EXPECT_EQ(p->getCurrentIndex(), -1);
    EXPECT_EQ(p->getConnectionSelector().getTextWhenNothingSelected(), "Disconnected");
    EXPECT_EQ(p->getNumProperties(), 10);

    // The keys must be present even though the layout had none of them; a disconnected panel is
    // stored as an empty ID with index -1.
    auto obj = p->exportProperties();
    ASSERT_TRUE(obj.hasProperty("ProcessorId") && obj.hasProperty("Index") && obj.hasProperty("FollowWorkspace"));
    EXPECT_EQ(obj["ProcessorId"].toString(), "");
    EXPECT_EQ((int) obj["Index"], -1);
    EXPECT_FALSE((bool) obj["FollowWorkspace"]);
    EXPECT_EQ(p->getDisplayTitle(), "TableEditor");
}

// Index counts from 0 while the labels count from 1, so index 1 is the entry "Table2".
TEST_F(ConnectedRig, ImportConnectsSelectsIndexAndNamesTheTile)
{
    auto tile = makeTile(R"({"Type": "TableEditor", "ProcessorId": "Tables", "Index": 1})");
    auto* p = panelOf(*tile);

    ASSERT_EQ(p->getProcessor(), tables);
    EXPECT_EQ(p->getCurrentIndex(), 1);
    EXPECT_EQ(itemsOf(p->getIndexSelector()), juce::StringArray({ "Disconnect", "Table1", "Table2", "Table3" }));
    // Item ID 1 is "Disconnect", which puts index i at ID i + 2: index 1 gives 3.
    EXPECT_EQ(p->getIndexSelector().getSelectedId(), 3);
    EXPECT_EQ(p->getDisplayTitle(), "TableEditor: Tables");

    auto* editor = dynamic_cast<TableEditor*>(p->getContent());
    ASSERT_NE(editor, nullptr);
    // Compares addresses: the editor has to work on the module's own table, as a copy would leave
    // edits without effect on the module.
    EXPECT_EQ(editor->getTable(), tables->getTable(1));

    // The bar stays hidden: the editor fills the panel.
    EXPECT_EQ(editor->getBounds(), p->getLocalBounds());
    EXPECT_FALSE(p->getConnectionSelector().isVisible());
    EXPECT_FALSE(p->getIndexSelector().isVisible());
    EXPECT_FALSE(p->getWorkspaceButton().isVisible());

    auto obj = p->exportProperties();
    EXPECT_EQ(obj["ProcessorId"].toString(), "Tables");
    EXPECT_EQ((int) obj["Index"], 1);
}

// With a title of its own the panel drops the "type: module" form, although it is connected to
// "Tables".
TEST_F(ConnectedRig, CustomTitleStandsAloneAndFollowWorkspaceRoundTrips)
{
    auto tile = makeTile(R"({"Type": "TableEditor", "Title": "Curve", "ProcessorId": "Tables", "Index": 0,
                             "FollowWorkspace": true})");
    auto* p = panelOf(*tile);

    EXPECT_EQ(p->getDisplayTitle(), "Curve");
    EXPECT_TRUE(p->getWorkspaceButton().getToggleState());
    // The same module is passed in both calls, so the type string alone decides whether the panel
    // accepts it.
    EXPECT_TRUE(p->acceptsWorkspaceProcessor(tables, "unsupported"));
    EXPECT_FALSE(p->acceptsWorkspaceProcessor(tables, "LFO"));
    EXPECT_TRUE((bool) p->exportProperties()["FollowWorkspace"]);
}

// The requested index survives when the module exists but has no such object, so the exported
// layout keeps it. Negative values collapse to -1, and an unknown module also resets the index to
// -1.
TEST_F(ConnectedRig, IndexOutsideTheObjectsGivesNoContent)
{
    struct Case
    {
        const char* json;
        int expectedIndex;
    };

    // "Tables" has indices 0 to 2, so 3 is the first one past the end and is kept as 3. 1e12 does
    // not fit an int and is clamped to 2147483647 instead of wrapping. The last row asks for a
    // slider pack in a module that has none: index 0 stays, the content is null.
    const Case cases[] = {
        { R"({"Type": "TableEditor", "ProcessorId": "Tables", "Index": -1})", -1 },
        { R"({"Type": "TableEditor", "ProcessorId": "Tables", "Index": 3})", 3 },
        { R"({"Type": "TableEditor", "ProcessorId": "Tables", "Index": -5})", -1 },
        { R"({"Type": "TableEditor", "ProcessorId": "Tables", "Index": 1e12})", 2147483647 },
        { R"({"Type": "TableEditor", "ProcessorId": "NoSuchModule", "Index": 0})", -1 },
        { R"({"Type": "SliderPackEditor", "ProcessorId": "Tables", "Index": 0})", 0 },
    };

    for (const auto& c : cases)
    {
        // Adds the layout text to a failure message, since the expectations below are shared by
        // the six rows.
        SCOPED_TRACE(c.json);
        auto tile = makeTile(c.json);
        auto* p = panelOf(*tile);
        EXPECT_EQ(p->getContent(), nullptr);
        EXPECT_EQ(p->getCurrentIndex(), c.expectedIndex);
        EXPECT_EQ((int) p->exportProperties()["Index"], c.expectedIndex);
    }
}

// A module is listed when it has at least one object of the panel's kind. "Packs" has one table
// and so appears in both lists; "Tables" has no slider pack and is left out of the second.
TEST_F(ConnectedRig, ModuleListsKeepTreeOrderAndTheDataType)
{
    auto tableTile = makeTile(R"({"Type": "TableEditor"})");
    auto packTile = makeTile(R"({"Type": "SliderPackEditor", "ProcessorId": "Packs", "Index": 1})");

    juce::StringArray tableModules, packModules;
    panelOf(*tableTile)->listConnectableModules(tableModules);
    panelOf(*packTile)->listConnectableModules(packModules);
    EXPECT_EQ(tableModules, juce::StringArray({ "Tables", "Packs" }));
    EXPECT_EQ(packModules, juce::StringArray({ "Packs" }));

    auto* packPanel = panelOf(*packTile);
    auto* sp = dynamic_cast<SliderPack*>(packPanel->getContent());
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(sp->getData(), packs->getSliderPack(1));
    // The list is filled by the import itself; no refresh is requested here.
    EXPECT_EQ(itemsOf(packPanel->getIndexSelector()),
              juce::StringArray({ "Disconnect", "SliderPack1", "SliderPack2" }));
}

// Checks the two stages of a deletion: the panel's content outlives the removal from the chain and
// disappears once the pending deletions are flushed.
TEST_F(ConnectedRig, DeletingTheModuleEmptiesThePanelAndKeepsTheIndex)
{
    auto tile = makeTile(R"({"Type": "TableEditor", "ProcessorId": "Tables", "Index": 2})");
    auto* p = panelOf(*tile);
    ASSERT_NE(p->getContent(), nullptr);

    // Passing false takes the module out of the chain without ending its life; the next call hands
    // it over for deletion, so the pointer is still usable there.
    fx().getHandler()->remove(tables, false);
    mc.removeProcessorSafely(tables);
    EXPECT_NE(p->getContent(), nullptr); // deleted later, never inside the change
    mc.flushDeletions();
    // The module is gone after the flush, so the pointer must not be used again.
    tables = nullptr;

    EXPECT_EQ(p->getProcessor(), nullptr);
    EXPECT_EQ(p->getContent(), nullptr);
    // The index stays at 2 although nothing is connected, while the exported ID becomes empty and
    // the title falls back to the bare type.
    EXPECT_EQ(p->getCurrentIndex(), 2);
    EXPECT_EQ(p->getDisplayTitle(), "TableEditor");
    EXPECT_EQ(p->exportProperties()["ProcessorId"].toString(), "");
}

// The test calls moduleListChanged() itself, with 2 for a rename and 0 for a change of the module
// list.
TEST_F(ConnectedRig, RenameOfTheConnectedModuleRenamesTitleAndList)
{
    auto tile = makeTile(R"({"Type": "TableEditor", "ProcessorId": "Tables", "Index": 0})");
    auto* p = panelOf(*tile);
    // Fills the module selector before the rename, so the comparison below shows an updated list
    // and not a first fill.
    p->refreshConnectionList();

    tables->setId("Curves");
    p->moduleListChanged(tables, 2);

    EXPECT_EQ(p->getDisplayTitle(), "TableEditor: Curves");
    EXPECT_EQ(itemsOf(p->getConnectionSelector()), juce::StringArray({ "Disconnect", "Curves", "Packs" }));
    EXPECT_EQ(p->getConnectionSelector().getText(), "Curves");
    EXPECT_EQ(p->exportProperties()["ProcessorId"].toString(), "Curves");

    // A rename of another module leaves a connected panel's list alone.
    packs->setId("Sliders");
    // The list still shows "Packs" although that module is now called "Sliders"; the new name
    // appears with the next refresh.
    p->moduleListChanged(packs, 2);
    EXPECT_EQ(itemsOf(p->getConnectionSelector()), juce::StringArray({ "Disconnect", "Curves", "Packs" }));

    // A module added or removed refreshes it.
    p->moduleListChanged(packs, 0);
    EXPECT_EQ(itemsOf(p->getConnectionSelector()), juce::StringArray({ "Disconnect", "Curves", "Sliders" }));
}

TEST_F(ConnectedRig, ConnectWithoutIndexKeepsTheIndexAndSelectorsReconnect)
{
    auto tile = makeTile(R"({"Type": "TableEditor", "ProcessorId": "Tables", "Index": 2})");
    auto* p = panelOf(*tile);

    // Here -1 means "keep the current index", unlike in a layout, where it means that no object is
    // selected.
    p->connectTo(packs, -1);
    EXPECT_EQ(p->getProcessor(), packs);
    EXPECT_EQ(p->getCurrentIndex(), 2);
    EXPECT_EQ(p->getContent(), nullptr); // "Packs" has one table only

    // Choosing a module in the selector connects to its first object.
    p->refreshConnectionList();
    auto& modules = p->getConnectionSelector();
    // ID 1 is "Disconnect", so ID 2 is the first module, "Tables". The synchronous notification
    // makes the panel reconnect before the next line reads it. The old index 2 is replaced by 0.
    modules.setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(p->getProcessor(), tables);
    EXPECT_EQ(p->getCurrentIndex(), 0);
    ASSERT_NE(dynamic_cast<TableEditor*>(p->getContent()), nullptr);

    // ID 4 stands for index 4 - 2 = 2, the third table.
    p->getIndexSelector().setSelectedId(4, juce::sendNotificationSync);
    EXPECT_EQ(p->getCurrentIndex(), 2);
    EXPECT_EQ(dynamic_cast<TableEditor*>(p->getContent())->getTable(), tables->getTable(2));

    // "Disconnect" in the index selector gives up the object and sets the index to -1; the same
    // entry in the module selector, further down, clears the processor.
    p->getIndexSelector().setSelectedId(1, juce::sendNotificationSync);
    EXPECT_EQ(p->getCurrentIndex(), -1);
    EXPECT_EQ(p->getContent(), nullptr);

    modules.setSelectedId(1, juce::sendNotificationSync);
    EXPECT_EQ(p->getProcessor(), nullptr);
    EXPECT_EQ(p->getDisplayTitle(), "TableEditor");
}

// The action is performed and undone directly, without an undo manager. Undo has to bring back
// both parts of the old state, "Tables" and index 2, after the action moved the panel to "Packs"
// and index 0.
TEST_F(ConnectedRig, UndoOfAConnectionRestoresTheFormerModuleAndIndex)
{
    auto tile = makeTile(R"({"Type": "TableEditor", "ProcessorId": "Tables", "Index": 2})");
    auto* p = panelOf(*tile);

    PanelWithProcessorConnection::ProcessorConnection action(p, packs, 0, {});
    ASSERT_TRUE(action.perform());
    EXPECT_EQ(p->getProcessor(), packs);
    ASSERT_TRUE(action.undo());
    EXPECT_EQ(p->getProcessor(), tables);
    EXPECT_EQ(p->getCurrentIndex(), 2);

    // An undo action can outlive its panel. Once the tile is gone, both directions must report
    // false instead of touching the deleted panel.
    tile = nullptr;
    EXPECT_FALSE(action.perform());
    EXPECT_FALSE(action.undo());
}

// The second and third panel sit in a nested container, so the update has to descend into
// containers next to the first panel.
TEST_F(ConnectedRig, SiblingPanelsTakeTheProcessorOnlyInsideAContainer)
{
    auto tile = makeTile(R"({"Type": "HorizontalTile", "Content": [
        {"Type": "TableEditor", "ProcessorId": "Tables", "Index": 2},
        {"Type": "VerticalTile", "Content": [{"Type": "TableEditor"}, {"Type": "SliderPackEditor", "ProcessorId": "Packs", "Index": 1}]}]})");
    auto* container = dynamic_cast<FloatingTileContainer*>(tile->getPanel());
    ASSERT_NE(container, nullptr);
    auto* first = panelOf(*container->getComponent(0));
    auto* inner = dynamic_cast<FloatingTileContainer*>(container->getComponent(1)->getPanel());
    ASSERT_NE(inner, nullptr);
    auto* second = panelOf(*inner->getComponent(0));
    auto* third = panelOf(*inner->getComponent(1));

    // A panel without an index gets 0, and one that has an index keeps it: the third stays at 1
    // although "Tables" has no slider packs. The sender keeps its own index 2.
    first->updateSiblingPanels("unsupported");
    EXPECT_EQ(second->getProcessor(), tables);
    EXPECT_EQ(second->getCurrentIndex(), 0);
    EXPECT_EQ(third->getProcessor(), tables);
    EXPECT_EQ(third->getCurrentIndex(), 1);
    EXPECT_EQ(first->getCurrentIndex(), 2);

    // Disconnected first, so that a wrongly accepted "LFO" update would show up as a processor
    // here.
    second->connectTo(nullptr);
    first->updateSiblingPanels("LFO");
    EXPECT_EQ(second->getProcessor(), nullptr);

    auto lone = makeTile(R"({"Type": "TableEditor", "ProcessorId": "Tables", "Index": 0})");
    panelOf(*lone)->updateSiblingPanels("unsupported"); // a root tile has no siblings
    EXPECT_EQ(panelOf(*lone)->getProcessor(), tables);
}

TEST_F(ConnectedRig, OnScreenTheEditorDrawsWhereThePanelIs)
{
    // Fails, rather than skips, when there is no display, because isShowing() needs a real window.
    ASSERT_TRUE(hasDisplay()) << "needs a display: run under xvfb-run";

    auto tile = makeTile(R"({"Type": "TableEditor", "ProcessorId": "Tables", "Index": 1})", 320, 240);
    tile->addToDesktop(0);
    tile->setVisible(true);
    pumpUntil([&] { return tile->isShowing(); });

    auto* p = panelOf(*tile);
    auto* editor = p->getContent();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isShowing());

    // The panel's picture is the empty panel with the editor's own picture of the table on top.
    tables->getTable(1)->addTablePoint(0.5f, 0.9f);
    // The snapshot is taken from the tile, so the panel's area has to be converted to the tile's
    // coordinates.
    const auto panelArea = tile->getLocalArea(p, p->getLocalBounds());
    auto shot = tile->createComponentSnapshot(panelArea, true, 1.0f);
    auto own = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);

    // Must come after the two pictures above: disconnecting removes the editor and leaves the bare
    // panel as the background.
    p->connectTo(nullptr);
    EXPECT_EQ(p->getContent(), nullptr);
    auto empty = tile->createComponentSnapshot(panelArea, true, 1.0f);

    // juce::Image shares its pixels between copies, so drawing without createCopy() would also
    // change the empty picture, which is needed again for the drawn count.
    auto expected = empty.createCopy();
    {
        // The inner scope ends the Graphics object, and with it the drawing, before pixels are
        // read. The origin is the right place because the editor fills the panel.
        juce::Graphics g(expected);
        g.drawImageAt(own, 0, 0);
    }

    ASSERT_EQ(shot.getBounds(), expected.getBounds());

    // Gives the largest difference among red, green and blue and ignores alpha. For (10, 20, 30)
    // and (10, 25, 28) it is 5. Gaps of up to 2 are tolerated below, which leaves room for
    // rounding when blending.
    auto channelGap = [](juce::Colour a, juce::Colour b) {
        return juce::jmax(std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                          std::abs(a.getBlue() - b.getBlue()));
    };

    int differing = 0, drawn = 0;

    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
        {
            differing += channelGap(shot.getPixelAt(x, y), expected.getPixelAt(x, y)) > 2 ? 1 : 0;
            drawn += channelGap(shot.getPixelAt(x, y), empty.getPixelAt(x, y)) > 2 ? 1 : 0;
        }

    EXPECT_EQ(differing, 0);
    // Without this check two equally blank pictures would pass the comparison above.
    EXPECT_GT(drawn, 100); // the curve and its fill are drawn over the panel
    tile->removeFromDesktop();
}
} // namespace
} // namespace mivo::test

namespace mivo::test
{
namespace
{
// showWorkspaceProcessor() searches the tile's panels and returns how many it switched. The test
// goes through a refused type, a null processor, both button states and a stored layout.
TEST_F(ConnectedRig, AWorkspaceClickSwitchesThePanelsWhoseWorkspaceButtonIsOn)
{
    auto tile = makeTile(R"({"Type": "HorizontalTile", "Content": [
        {"Type": "TableEditor", "ProcessorId": "Tables", "Index": 0, "FollowWorkspace": true},
        {"Type": "TableEditor", "ProcessorId": "Tables", "Index": 2}]})");
    auto* container = dynamic_cast<FloatingTileContainer*>(tile->getPanel());
    ASSERT_NE(container, nullptr);
    auto* first = panelOf(*container->getComponent(0));
    auto* second = panelOf(*container->getComponent(1));
    ASSERT_TRUE(first != nullptr && second != nullptr);

    // Only the panel that follows the workspace, and only for its own processor type.
    EXPECT_EQ(PanelWithProcessorConnection::showWorkspaceProcessor(*tile, packs, "LFO"), 0);
    EXPECT_EQ(PanelWithProcessorConnection::showWorkspaceProcessor(*tile, nullptr, "unsupported"), 0);
    EXPECT_EQ(PanelWithProcessorConnection::showWorkspaceProcessor(*tile, packs, "unsupported"), 1);
    EXPECT_EQ(first->getProcessor(), packs);
    EXPECT_EQ(first->getCurrentIndex(), 0);
    ASSERT_NE(dynamic_cast<TableEditor*>(first->getContent()), nullptr);
    EXPECT_EQ(dynamic_cast<TableEditor*>(first->getContent())->getTable(), packs->getTable(0));
    EXPECT_EQ(first->getDisplayTitle(), "TableEditor: Packs");
    EXPECT_EQ(second->getProcessor(), tables);

    // The second panel's workspace button switches it on; the state is what the layout stores.
    second->getWorkspaceButton().triggerClick();
    // triggerClick() posts its click as a message, so the state changes only when the message loop
    // runs.
    ASSERT_TRUE(pumpUntil([&] { return second->followsWorkspace(); }, 1000));
    EXPECT_TRUE((bool) second->exportProperties()["FollowWorkspace"]);
    // Both panels follow now, yet the count is 1, because the first one already shows "Packs".
    EXPECT_EQ(PanelWithProcessorConnection::showWorkspaceProcessor(*tile, packs, "unsupported"), 1);
    EXPECT_EQ(second->getProcessor(), packs);
    EXPECT_EQ(second->getCurrentIndex(), 2) << "the index is kept even where the module has no such table";
    EXPECT_EQ(second->getContent(), nullptr);

    // Switched off again, the first panel stays where it is.
    first->getWorkspaceButton().triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return ! first->followsWorkspace(); }, 1000));
    EXPECT_FALSE((bool) first->exportProperties()["FollowWorkspace"]);
    EXPECT_EQ(PanelWithProcessorConnection::showWorkspaceProcessor(*tile, tables, "unsupported"), 1);
    EXPECT_EQ(first->getProcessor(), packs);
    EXPECT_EQ(second->getProcessor(), tables);
    // The index 2 kept through the visit to "Packs" is valid again in "Tables", so the editor
    // returns without a new selection.
    EXPECT_NE(second->getContent(), nullptr);

    // A layout stored with the button on restores it on.
    auto again = makeTile(juce::JSON::toString(tile->getPanel()->exportProperties()));
    auto* restored = dynamic_cast<FloatingTileContainer*>(again->getPanel());
    ASSERT_NE(restored, nullptr);
    EXPECT_FALSE(panelOf(*restored->getComponent(0))->followsWorkspace());
    EXPECT_TRUE(panelOf(*restored->getComponent(1))->followsWorkspace());
}

// Connected panels are ordered by index alone, across panel types and modules: T2, P1 and T0 have
// the indices 2, 1 and 0 and become T0, P1, T2. The spacers follow as A, B, C, their former order.
TEST_F(ConnectedRig, SortTabsPutsConnectedPanelsFirstByTheirIndexAndKeepsTheOthersInOrder)
{
    auto tile = makeTile(R"({"Type": "Tabs", "CurrentTab": 0, "Content": [
        {"Type": "Spacer", "Title": "A"},
        {"Type": "TableEditor", "Title": "T2", "ProcessorId": "Tables", "Index": 2},
        {"Type": "Spacer", "Title": "B"},
        {"Type": "SliderPackEditor", "Title": "P1", "ProcessorId": "Packs", "Index": 1},
        {"Type": "TableEditor", "Title": "T0", "ProcessorId": "Tables", "Index": 0},
        {"Type": "Spacer", "Title": "C"}]})", 600, 300);
    auto* tabs = dynamic_cast<FloatingTabComponent*>(tile->getPanel());
    ASSERT_NE(tabs, nullptr);

    // Reads the titles from the tiles themselves, so the tab bar's names can be checked
    // separately.
    const auto order = [&] {
        juce::StringArray titles;

        for (int i = 0; i < tabs->getNumComponents(); ++i)
            titles.add(tabs->getComponent(i)->getPanel()->getPanelTitle());

        return titles.joinIntoString(",");
    };

    ASSERT_EQ(order(), "A,T2,B,P1,T0,C");
    tabs->performMenuItem(FloatingTabComponent::SortTabs, 0);
    EXPECT_EQ(order(), "T0,P1,T2,A,B,C");
    EXPECT_EQ(tabs->getTabNames().joinIntoString(","), "T0,P1,T2,A,B,C") << "the tab bar moves with the tiles";

    // Sorted tabs stay as they are, and so does a bar without connected panels.
    tabs->performMenuItem(FloatingTabComponent::SortTabs, 2);
    EXPECT_EQ(order(), "T0,P1,T2,A,B,C");

    // Y before X would be swapped by a sort on titles, so the unchanged order shows that titles
    // play no part.
    auto plain = makeTile(R"({"Type": "Tabs", "Content": [{"Type": "Spacer", "Title": "Y"}, {"Type": "Spacer", "Title": "X"}]})");
    auto* plainTabs = dynamic_cast<FloatingTabComponent*>(plain->getPanel());
    ASSERT_NE(plainTabs, nullptr);
    plainTabs->performMenuItem(FloatingTabComponent::SortTabs, 0);
    EXPECT_EQ(plainTabs->getTabNames().joinIntoString(","), "Y,X");
}
} // namespace
} // namespace mivo::test
