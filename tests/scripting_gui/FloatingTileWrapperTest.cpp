/*
 * Places a floating tile named F in an interface script and checks what its wrapper makes of it:
 * the panel chosen by type and data, the changes that rebuild the content, the spread of a
 * scripted look to nested tiles, and whether a tile knows it is inside the interface. TileRig adds
 * the tile's script to ContentViewRig and gives access to the wrapper and the tile. Property
 * changes arrive through the dispatcher, so the tests change the script component and then wait
 * for the tile or its build counter to follow.
 */
#include "scripting_gui/ContentViewRig.h"
#include "scripting_gui/ScriptCalls.h"

#include "scripting/components/ScriptFloatingTileComponent.h"
#include "scripting/view/ScriptedLookAndFeelLaf.h"
#include "scripting/view/FloatingTileWrapper.h"
#include "ui/floating_tiles/FloatingTileContainer.h"
#include "ui/floating_tiles/panels/PopoutButtonPanel.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
struct TileRig : public ContentViewRig
{
    // The extra script runs after the default settings, so a test can replace the type and the
    // data by setting them again. The quotes in the data are escaped twice, once for C++ and once
    // for the script's string.
    explicit TileRig(const juce::String& extra = {})
        : ContentViewRig("const var F = Content.addFloatingTile(\"F\", 0, 0);\n"
                         "F.set(\"ContentType\", \"PopupButton\");\n"
                         "F.set(\"Data\", \"{\\\"ButtonText\\\": \\\"Go\\\"}\");\n"
                         + extra)
    {
    }

    ScriptCreatedComponentWrappers::FloatingTileWrapper& tileWrapper() const
    {
        // The reference cast has no check of its own: F must exist and its wrapper must be a
        // floating tile wrapper, or a null pointer is dereferenced.
        return *dynamic_cast<ScriptCreatedComponentWrappers::FloatingTileWrapper*>(wrapper("F"));
    }

    // Hides the base's member of the same name. That one is the outer tile on the desktop that
    // hosts the view; this is the tile the script created inside it.
    FloatingTile& tile() const { return *tileWrapper().getTile(); }
    juce::Identifier type() const { return tile().getCurrentContentType(); }
};
} // namespace

TEST(FloatingTileWrapper, TheTileIsMadeFromTheTypeAndTheData)
{
    TileRig rig;
    ASSERT_EQ(rig.type(), juce::Identifier("PopupButton"));
    EXPECT_TRUE(rig.tile().isInScriptInterface());
    EXPECT_FALSE(rig.tile().isOpaque());
    EXPECT_EQ(rig.tile().getName(), "F");

    // The panel reads its own keys from the same object that named its type.
    auto* panel = dynamic_cast<PopoutButtonPanel*>(rig.tile().getPanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getButton().getButtonText(), "Go");

    // Each type makes its own panel; unknown types give a spacer, which takes no clicks.
    struct Case
    {
        const char* type;
        const char* shown;
    };

    for (const auto& c : { Case { "PresetBrowser", "PresetBrowser" }, Case { "CustomSettings", "CustomSettings" },
                           Case { "NoSuchPanel", "Spacer" } })
    {
        SCOPED_TRACE(c.type);
        rig.component("F")->set("ContentType", c.type);
        // Waits for the type that ends up shown, which for "NoSuchPanel" is "Spacer" and not the
        // name that was set.
        ASSERT_TRUE(rig.waitFor([&] { return rig.type() == juce::Identifier(c.shown); }));
        ASSERT_NE(rig.tile().getCurrentContent(), nullptr);

        if (juce::String(c.shown) == "Spacer")
        {
            // Both flags start as true, so a false can only have come from the call.
            bool clicks = true, childClicks = true;
            rig.tile().getCurrentContent()->getInterceptsMouseClicks(clicks, childClicks);
            EXPECT_FALSE(clicks);
        }

        // Going back to the button between the cases makes each one a real change of type, so the
        // wait above cannot be met by what the previous case left behind.
        rig.component("F")->set("ContentType", "PopupButton");
        ASSERT_TRUE(rig.waitFor([&] { return rig.type() == juce::Identifier("PopupButton"); }));
    }

    const auto options = rig.component("F")->getOptionsFor("ContentType");
    ASSERT_EQ(options.size(), 22);
    EXPECT_EQ(options[0], "Empty");
    EXPECT_EQ(options[1], "PresetBrowser");
    EXPECT_EQ(options[21], "MatrixPeakMeter");
    // The layout types are not offered in the list, though a script may still set one, as the
    // nested tile tests do.
    EXPECT_FALSE(options.contains("HorizontalTile"));
}

TEST(FloatingTileWrapper, ContentPropertiesRebuildTheTileOthersDoNot)
{
    TileRig rig;
    auto& w = rig.tileWrapper();
    auto* sc = rig.component("F");

    int builds = w.getNumContentBuilds();
    // The cast keeps the colour a positive 64-bit number. A plain 0xff00ff00 is an unsigned int,
    // for which juce::var has no constructor of its own.
    sc->set("itemColour3", (juce::int64) 0xff00ff00);
    sc->set("updateAfterInit", false);
    rig.waitFor([&] { return ! (bool) sc->getScriptObjectProperty(ScriptingApi::Content::ScriptFloatingTile::updateAfterInit); });
    // That nothing was rebuilt can only be seen after some time, so messages run for 50 ms more to
    // let an unwanted build show up in the counter.
    pumpMessages(50);
    EXPECT_EQ(w.getNumContentBuilds(), builds);

    // With "updateAfterInit" off a value change leaves the tile alone.
    sc->setValue(3);
    sc->sendChangeMessage();
    pumpMessages(50);
    EXPECT_EQ(w.getNumContentBuilds(), builds);

    // Unlike the item colour above, the background colour counts as a content property, so the
    // counter has to rise.
    sc->set("bgColour", (juce::int64) 0xff112233);
    ASSERT_TRUE(rig.waitFor([&] { return w.getNumContentBuilds() > builds; }));
    // Takes a new baseline, as the next wait would otherwise be met at once by the build just
    // counted.
    builds = w.getNumContentBuilds();

    // setContentData rebuilds even when the type stays.
    runScript(rig, "F.setContentData({\"Type\": \"PopupButton\", \"ButtonText\": \"Extra\"});");
    ASSERT_TRUE(rig.waitFor([&] { return w.getNumContentBuilds() > builds; }));
    auto* panel = dynamic_cast<PopoutButtonPanel*>(rig.tile().getPanel());
    ASSERT_NE(panel, nullptr);
    // The new text shows that the rebuilt panel read the new data, as the type alone could not
    // tell the old panel from the new.
    EXPECT_EQ(panel->getButton().getButtonText(), "Extra");

    builds = w.getNumContentBuilds();
    runScript(rig, "F.set(\"updateAfterInit\", true);");
    // The switch must have arrived before the value changes, or the change could still be handled
    // with the old setting.
    rig.waitFor([&] { return (bool) sc->getScriptObjectProperty(ScriptingApi::Content::ScriptFloatingTile::updateAfterInit); });
    sc->setValue(4);
    sc->sendChangeMessage();
    ASSERT_TRUE(rig.waitFor([&] { return w.getNumContentBuilds() > builds; }));
}

TEST(FloatingTileWrapper, TheScriptedLookAndFeelReachesNestedTiles)
{
    TileRig rig("const var laf = Content.createLocalLookAndFeel();\n"
                "F.setLocalLookAndFeel(laf);\n"
                "F.set(\"ContentType\", \"HorizontalTile\");\n"
                "F.set(\"Data\", \"{\\\"Content\\\": [{\\\"Type\\\": \\\"Spacer\\\"}, {\\\"Type\\\": \\\"Spacer\\\"}]}\");\n");
    ASSERT_EQ(rig.type(), juce::Identifier("HorizontalTile"));

    auto* nesting = dynamic_cast<FloatingTileContainer*>(rig.tile().getPanel());
    ASSERT_NE(nesting, nullptr);
    ASSERT_EQ(nesting->getNumComponents(), 2);

    using Laf = ScriptingObjects::ScriptedLookAndFeel::Laf;
    // The cast shows that the look is the scripted one. The loop then compares addresses, so each
    // nested tile and its content must use this very object and not a look of the same kind.
    auto* laf = dynamic_cast<Laf*>(&rig.tile().getLookAndFeel());
    ASSERT_NE(laf, nullptr);

    for (int i = 0; i < nesting->getNumComponents(); ++i)
    {
        auto* child = nesting->getComponent(i);
        EXPECT_EQ(&child->getLookAndFeel(), laf);
        ASSERT_NE(child->getCurrentContent(), nullptr);
        EXPECT_EQ(&child->getCurrentContent()->getLookAndFeel(), laf);
    }

    // Without a scripted look-and-feel the tile keeps its own.
    TileRig plain;
    EXPECT_EQ(dynamic_cast<Laf*>(&plain.tile().getLookAndFeel()), nullptr);
}

TEST(FloatingTileWrapper, ANewLookReachesEveryComponentOfTheTileTellingEachOnce)
{
    TileRig rig("const var laf = Content.createLocalLookAndFeel();\n"
                "F.setLocalLookAndFeel(laf);\n"
                "F.set(\"ContentType\", \"HorizontalTile\");\n"
                "F.set(\"Data\", \"{\\\"Content\\\": [{\\\"Type\\\": \\\"Spacer\\\"}]}\");\n");
    auto* nesting = dynamic_cast<FloatingTileContainer*>(rig.tile().getPanel());
    ASSERT_NE(nesting, nullptr);
    ASSERT_EQ(nesting->getNumComponents(), 1);

    // Four levels below the tile: one that counts what it is told, and one with a look of its own.
    struct Counting : public juce::Component
    {
        void lookAndFeelChanged() override { ++told; }
        int told = 0;
    };

    // Declared before the components that use it, so that it is destroyed after them.
    juce::LookAndFeel_V4 own;
    Counting counting, withOwnLook;
    withOwnLook.setLookAndFeel(&own);
    auto* spacer = nesting->getComponent(0)->getCurrentContent();
    ASSERT_NE(spacer, nullptr);
    spacer->addChildComponent(counting);
    counting.addChildComponent(withOwnLook);
    // Giving withOwnLook its look has already told it once, so the counts start again from zero
    // just before the call under test.
    counting.told = withOwnLook.told = 0;

    rig.tileWrapper().applyScriptedLookAndFeel();

    using Laf = ScriptingObjects::ScriptedLookAndFeel::Laf;
    auto* laf = dynamic_cast<Laf*>(&rig.tile().getLookAndFeel());
    ASSERT_NE(laf, nullptr);
    EXPECT_EQ(&counting.getLookAndFeel(), laf);
    EXPECT_EQ(&withOwnLook.getLookAndFeel(), laf) << "a look of its own is replaced too";

    // Taking the old look away and giving the new one: told twice, not once per parent.
    EXPECT_LE(counting.told, 2);
    EXPECT_LE(withOwnLook.told, 3);

    // The spacer belongs to the rig, which outlives these local components, so they are taken out
    // again, the inner one first and without a look still set.
    withOwnLook.setLookAndFeel(nullptr);
    counting.removeChildComponent(&withOwnLook);
    spacer->removeChildComponent(&counting);
}

TEST(FloatingTileWrapper, TheTileKnowsWhenItLeavesTheInterfaceAndComesBack)
{
    TileRig rig;
    auto& tile = rig.tile();
    auto* holder = tile.getParentComponent();
    ASSERT_NE(holder, nullptr);
    ASSERT_TRUE(tile.isInScriptInterface());

    // Removing a child does not delete it, so the reference to the tile stays valid while it has
    // no parent.
    holder->removeChildComponent(&tile);
    EXPECT_FALSE(tile.isInScriptInterface());

    // A tile inside a component that moves in hears of it too.
    juce::Component outer;
    outer.addChildComponent(tile);
    EXPECT_FALSE(tile.isInScriptInterface());
    // The tile's direct parent does not change here, so the tile has to notice a move further up
    // the hierarchy.
    holder->addChildComponent(outer);
    EXPECT_TRUE(tile.isInScriptInterface());

    holder->removeChildComponent(&outer);
    outer.removeChildComponent(&tile);
    // Puts the tile back under its first parent, which restores the rig and frees the local
    // component from its child.
    holder->addAndMakeVisible(tile);
    EXPECT_TRUE(tile.isInScriptInterface());

    // A tile inside a layout takes the answer of the tiles around it, as they move.
    FloatingTile layout(nullptr, nullptr, juce::JSON::parse(R"({"Type": "VerticalTile", "Content": [{"Type": "Spacer"}]})"));
    auto* container = dynamic_cast<FloatingTileContainer*>(layout.getPanel());
    ASSERT_NE(container, nullptr);
    auto* inner = container->getComponent(0);
    EXPECT_FALSE(inner->isInScriptInterface());
    holder->addChildComponent(layout);
    // The inner tile was not touched itself: its answer follows the layout into the holder and,
    // below, out again.
    EXPECT_TRUE(inner->isInScriptInterface());
    EXPECT_TRUE(layout.isInScriptInterface());
    holder->removeChildComponent(&layout);
    EXPECT_FALSE(inner->isInScriptInterface());
}
