/*
 * Puts a MidiOverlayPanel into a floating tile and connects it to a MIDI player, by the layout's
 * ProcessorId and Index or by connectTo. The index picks the view that becomes the panel's
 * content, and that view determines the panel's fixed height. The tests check the view, the
 * colours and font it gets from the tile, and the cases that leave the panel without content,
 * including a player that is deleted while connected.
 */
#include "modules/midi/MidiTestFiles.h"
#include "modules/midi/PlayerRig.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/panels/MidiOverlayPanel.h"
#include "ui/widgets/MidiFileDragAndDropper.h"
#include "ui/widgets/SimpleMidiViewer.h"

#include <gtest/gtest.h>

using namespace mivo;
using namespace mivo::test;

namespace
{
// The tile gets the address of the rig's controller, so a tile made here must be destroyed before
// the rig. The tests get this order by declaring the rig first.
struct OverlayPanelRig : public PlayerRig
{
    std::unique_ptr<FloatingTile> makeTile(const juce::String& json)
    {
        auto t = std::make_unique<FloatingTile>(&mc, nullptr, juce::JSON::parse(json));
        t->setSize(400, 300);
        return t;
    }

    // ASSERT_NE needs a function returning void, so a failed cast is only recorded here and null
    // is returned. Callers have to check the result before they use it.
    static MidiOverlayPanel* panelOf(FloatingTile& t)
    {
        auto* p = dynamic_cast<MidiOverlayPanel*>(t.getPanel());
        EXPECT_NE(p, nullptr);
        return p;
    }
};

// Joins id and text, as in "3:Midi Viewer", so that one comparison covers ids, names and order.
juce::StringArray itemsOf(juce::ComboBox& box)
{
    juce::StringArray items;

    for (int i = 0; i < box.getNumItems(); ++i)
        items.add(juce::String(box.getItemId(i)) + ":" + box.getItemText(i));

    return items;
}
} // namespace

TEST(MidiOverlayPanel, ShowsTheViewOfItsIndexAtItsHeight)
{
    OverlayPanelRig rig;
    rig.add(makeThreeFourFile(), "Groove");
    // Indexes count from 0 while the selector's ids count from 1 with "Disconnect" in front, so
    // index 1 is the item with id 3, the viewer.
    auto tile = rig.makeTile(R"({"Type": "MidiOverlayPanel", "ProcessorId": "Player", "Index": 1})");
    auto* p = OverlayPanelRig::panelOf(*tile);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getPanelTypeId().toString(), "MidiOverlayPanel");
    EXPECT_EQ(p->getProcessorTypeId().toString(), "MidiPlayer");
    EXPECT_TRUE(p->usesIndex());

    auto* viewer = dynamic_cast<SimpleMidiViewer*>(p->getContent());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->getPlayer(), rig.player);
    EXPECT_EQ(p->getFixedHeightHint(), 80);

    // The tile's colours and font reach the view.
    EXPECT_EQ(viewer->findColour(ComponentColourIds::componentBackgroundColourId), juce::Colour(0x25000000));
    EXPECT_EQ(viewer->findColour(ComponentColourIds::componentFillTopColourId), juce::Colour(0xff888888));
    EXPECT_EQ(viewer->findColour(ComponentColourIds::componentFillBottomColourId), juce::Colour(0xff444444));
    EXPECT_EQ(viewer->findColour(ComponentColourIds::componentOutlineColourId), juce::Colours::white);
    EXPECT_EQ(viewer->findColour(ComponentColourIds::componentTextColourId), juce::Colours::white);
    EXPECT_EQ(viewer->getFont().getHeight(), p->getFont().getHeight());

    // The index list is the factory's, after "Disconnect".
    EXPECT_EQ(itemsOf(p->getIndexSelector()),
              juce::StringArray({ "1:Disconnect", "2:Drag 'n Drop", "3:Midi Viewer", "4:Looper", "5:CC Viewer" }));

    juce::StringArray modules;
    p->listConnectableModules(modules);
    EXPECT_EQ(modules, juce::StringArray({ "Player" }));

    // Another index: the drop area, shown the player's sequence at once.
    p->connectTo(rig.player, 0);
    auto* dropper = dynamic_cast<MidiFileDragAndDropper*>(p->getContent());
    ASSERT_NE(dropper, nullptr);
    EXPECT_TRUE(dropper->active);
    EXPECT_EQ(p->getFixedHeightHint(), 40);
    EXPECT_EQ(dropper->findColour(ComponentColourIds::componentBackgroundColourId), juce::Colour(0x25000000))
        << "the tile overwrites the area's own colours";
}

TEST(MidiOverlayPanel, NoViewForUnknownIndexesOrOtherModules)
{
    OverlayPanelRig rig;

    // The selector offers four views, indexes 0 to 3, so 4 is the first one past the end. The
    // other layouts give a negative index, a module that is not a player, and no module at all;
    // each leaves null content and a height of 0.
    for (const char* json : { R"({"Type": "MidiOverlayPanel", "ProcessorId": "Player", "Index": 4})",
                              R"({"Type": "MidiOverlayPanel", "ProcessorId": "Player", "Index": -1})",
                              R"({"Type": "MidiOverlayPanel", "ProcessorId": "Probe", "Index": 1})",
                              R"({"Type": "MidiOverlayPanel"})" })
    {
        auto tile = rig.makeTile(json);
        auto* p = OverlayPanelRig::panelOf(*tile);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getContent(), nullptr) << json;
        EXPECT_EQ(p->getFixedHeightHint(), 0) << json;
    }

    // A deleted player disconnects the panel.
    auto tile = rig.makeTile(R"({"Type": "MidiOverlayPanel", "ProcessorId": "Player", "Index": 2})");
    auto* p = OverlayPanelRig::panelOf(*tile);
    ASSERT_NE(p->getContent(), nullptr);
    // The delete message goes out before the player is removed from its chain. The rig's pointer
    // is then cleared, so nothing reaches the removed player through it.
    rig.player->sendDeleteMessage();
    rig.synth->getMidiChain()->getHandler()->remove(rig.player);
    rig.player = nullptr;
    EXPECT_EQ(p->getProcessor(), nullptr);
    EXPECT_EQ(p->getContent(), nullptr);
}
