#include "scripting_gui/ContentViewRig.h"
#include "scripting_gui/ScriptCalls.h"

#include "scripting/components/ScriptFloatingTileComponent.h"
#include "scripting/graphics/ScriptedLookAndFeelLaf.h"
#include "scripting/view/FloatingTileWrapper.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
/** A panel that keeps the description it was made from. */
struct RecordingPanel : public juce::Component
{
    explicit RecordingPanel(FloatingTile& t) : data(juce::JSON::toString(t.getContentData(), true)) {}
    juce::String data;
};

/** A panel that holds two nested tiles, as the engine's containers do. */
struct NestingPanel : public juce::Component
{
    explicit NestingPanel(FloatingTile& t)
    {
        for (auto& child : children)
        {
            child = std::make_unique<FloatingTile>(t.getMainController(), &t);
            addAndMakeVisible(*child);
            child->setContent("TestRecordingPanel");
        }
    }

    std::unique_ptr<FloatingTile> children[2];
};

const bool panelsRegistered = [] {
    FloatingTileContent::registerPanelType("TestRecordingPanel", [](FloatingTile& t) { return std::make_unique<RecordingPanel>(t); });
    FloatingTileContent::registerPanelType("TestNestingPanel", [](FloatingTile& t) { return std::make_unique<NestingPanel>(t); });
    return true;
}();

struct TileRig : public ContentViewRig
{
    explicit TileRig(const juce::String& extra = {})
        : ContentViewRig("const var F = Content.addFloatingTile(\"F\", 0, 0);\n"
                         "F.set(\"ContentType\", \"TestRecordingPanel\");\n"
                         "F.set(\"Data\", \"{\\\"ShowButtons\\\": true}\");\n"
                         + extra)
    {
    }

    ScriptCreatedComponentWrappers::FloatingTileWrapper& tileWrapper() const
    {
        return *dynamic_cast<ScriptCreatedComponentWrappers::FloatingTileWrapper*>(wrapper("F"));
    }

    FloatingTile& tile() const { return *tileWrapper().getTile(); }
    juce::Identifier type() const { return tile().getCurrentContentType(); }
};
} // namespace

TEST(FloatingTileWrapper, TheTileIsMadeFromTheTypeAndTheData)
{
    ASSERT_TRUE(panelsRegistered);
    TileRig rig;
    ASSERT_EQ(rig.type(), juce::Identifier("TestRecordingPanel"));
    EXPECT_TRUE(rig.tile().isEmbeddedInScriptInterface());

    auto* panel = dynamic_cast<RecordingPanel*>(rig.tile().getCurrentContent());
    ASSERT_NE(panel, nullptr);
    const auto data = juce::JSON::parse(panel->data);
    EXPECT_EQ(data["Type"].toString(), "TestRecordingPanel");
    EXPECT_TRUE((bool) data["ShowButtons"]);

    // Types that have no panel in this build show an empty tile.
    for (const char* type : { "PresetBrowser", "CustomSettings", "NoSuchPanel" })
    {
        SCOPED_TRACE(type);
        rig.component("F")->set("ContentType", type);
        ASSERT_TRUE(rig.waitFor([&] { return rig.type() == FloatingTileContent::getEmptyPanelType(); }));
        EXPECT_NE(rig.tile().getCurrentContent(), nullptr);
        bool clicks = true, childClicks = true;
        rig.tile().getCurrentContent()->getInterceptsMouseClicks(clicks, childClicks);
        EXPECT_FALSE(clicks);
        rig.component("F")->set("ContentType", "TestRecordingPanel");
        ASSERT_TRUE(rig.waitFor([&] { return rig.type() == juce::Identifier("TestRecordingPanel"); }));
    }

    const auto options = rig.component("F")->getOptionsFor("ContentType");
    EXPECT_EQ(options[0], "Empty");
    EXPECT_TRUE(options.contains("TestRecordingPanel"));
}

TEST(FloatingTileWrapper, ContentPropertiesRebuildTheTileOthersDoNot)
{
    TileRig rig;
    auto& w = rig.tileWrapper();
    auto* sc = rig.component("F");

    int builds = w.getNumContentBuilds();
    sc->set("itemColour3", (juce::int64) 0xff00ff00);
    sc->set("updateAfterInit", false);
    rig.waitFor([&] { return ! (bool) sc->getScriptObjectProperty(ScriptingApi::Content::ScriptFloatingTile::updateAfterInit); });
    pumpMessages(50);
    EXPECT_EQ(w.getNumContentBuilds(), builds);

    // With "updateAfterInit" off a value change leaves the tile alone.
    sc->setValue(3);
    sc->sendChangeMessage();
    pumpMessages(50);
    EXPECT_EQ(w.getNumContentBuilds(), builds);

    sc->set("bgColour", (juce::int64) 0xff112233);
    ASSERT_TRUE(rig.waitFor([&] { return w.getNumContentBuilds() > builds; }));
    builds = w.getNumContentBuilds();

    // setContentData rebuilds even when the type stays.
    runScript(rig, "F.setContentData({\"Type\": \"TestRecordingPanel\", \"Extra\": 5});");
    ASSERT_TRUE(rig.waitFor([&] { return w.getNumContentBuilds() > builds; }));
    auto* panel = dynamic_cast<RecordingPanel*>(rig.tile().getCurrentContent());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ((int) juce::JSON::parse(panel->data)["Extra"], 5);

    builds = w.getNumContentBuilds();
    runScript(rig, "F.set(\"updateAfterInit\", true);");
    rig.waitFor([&] { return (bool) sc->getScriptObjectProperty(ScriptingApi::Content::ScriptFloatingTile::updateAfterInit); });
    sc->setValue(4);
    sc->sendChangeMessage();
    ASSERT_TRUE(rig.waitFor([&] { return w.getNumContentBuilds() > builds; }));
}

TEST(FloatingTileWrapper, TheScriptedLookAndFeelReachesNestedTiles)
{
    TileRig rig("const var laf = Content.createLocalLookAndFeel();\n"
                "F.setLocalLookAndFeel(laf);\n"
                "F.set(\"ContentType\", \"TestNestingPanel\");\n");
    ASSERT_EQ(rig.type(), juce::Identifier("TestNestingPanel"));

    auto* nesting = dynamic_cast<NestingPanel*>(rig.tile().getCurrentContent());
    ASSERT_NE(nesting, nullptr);

    using Laf = ScriptingObjects::ScriptedLookAndFeel::Laf;
    auto* laf = dynamic_cast<Laf*>(&rig.tile().getLookAndFeel());
    ASSERT_NE(laf, nullptr);

    for (auto& child : nesting->children)
    {
        EXPECT_EQ(&child->getLookAndFeel(), laf);
        ASSERT_NE(child->getCurrentContent(), nullptr);
        EXPECT_EQ(&child->getCurrentContent()->getLookAndFeel(), laf);
    }

    // Without a scripted look-and-feel the tile keeps its own.
    TileRig plain;
    EXPECT_EQ(dynamic_cast<Laf*>(&plain.tile().getLookAndFeel()), nullptr);
}
