/*
 * Follows a choice in a sample map browser that sits in a script's floating tile. Selecting a row
 * hands the entry's children to the next column and sends the entry's value to the tile
 * component's control callback, which logs it in calls.
 */
#include "scripting_gui/ContentViewRig.h"

#include "scripting/view/FloatingTileWrapper.h"
#include "ui/floating_tiles/BrowserEntries.h"
#include "ui/floating_tiles/panels/SampleMapBrowser.h"

using namespace mivo;
using namespace mivo::test;

TEST(SampleMapBrowserScript, AChosenRowReachesTheScriptComponentOfItsTile)
{
    ContentViewRig rig("const var F = Content.addFloatingTile(\"F\", 0, 0);\n"
                       "F.set(\"width\", 300);\n"
                       "F.set(\"ContentType\", \"SampleMapBrowser\");\n"
                       "var calls = [];",
                       "calls.push([number.getId(), value]);");

    auto* wrapper = dynamic_cast<ScriptCreatedComponentWrappers::FloatingTileWrapper*>(rig.wrapper("F"));
    ASSERT_NE(wrapper, nullptr);
    auto* tile = wrapper->getTile();
    // The tile creates the browser only after its content type has been applied, so the cast is
    // polled until it succeeds.
    ASSERT_TRUE(rig.waitFor([&] { return dynamic_cast<SampleMapBrowser*>(tile->getPanel()) != nullptr; }));
    auto* browser = dynamic_cast<SampleMapBrowser*>(tile->getPanel());
    EXPECT_NE(browser->getScriptProcessor(), nullptr) << "the processor of the content around it";

    auto& first = browser->addColumn();
    auto& second = browser->addColumn();
    juce::ValueTree root("Root");
    auto piano = browserEntry("Piano", "piano");
    piano.appendChild(browserEntry("Soft", "piano_soft"), nullptr);
    root.appendChild(piano, nullptr);
    first.setData(root);

    first.getList().selectRow(0);
    // ValueTree compares by identity, not by content: the second column must hold this very node.
    EXPECT_EQ(second.getModel().getData(), piano);
    ASSERT_TRUE(rig.waitFor([&] { return rig.scripts.get("calls").size() == 1; }));
    const auto call = rig.scripts.get("calls")[0];
    EXPECT_EQ(call[0].toString(), "F");
    EXPECT_EQ(call[1].toString(), "piano");
    EXPECT_EQ(rig.component("F")->getValue().toString(), "piano");

    // Relies on the first selection having filled this column; its row 0 is "Soft".
    second.getList().selectRow(0);
    ASSERT_TRUE(rig.waitFor([&] { return rig.scripts.get("calls").size() == 2; }));
    EXPECT_EQ(rig.scripts.get("calls")[1][1].toString(), "piano_soft");
}
