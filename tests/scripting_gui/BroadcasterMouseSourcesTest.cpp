/*
 * Connects a script broadcaster to the mouse events and the context menu of a panel, then clicks
 * on the real widgets and reads what arrived. The rig makes the broadcaster, hands it to the
 * script as "bc" and adds a listener that writes each message to the script's log. A test first
 * attaches the broadcaster to a source, then rebuilds the view so that the widget knows of it, and
 * last sends peer events and waits for the log to fill.
 */
#include "scripting_gui/ContentViewRig.h"

#include "scripting/broadcaster/BroadcasterHelpers.h"
#include "scripting/broadcaster/ScriptBroadcaster.h"
#include "toolkit_gui/PeerEvents.h"

using namespace mivo;
using namespace mivo::test;

namespace broadcaster_mouse_sources
{
// The engine names the mouse buttons without the interface's modifier keys.
static_assert(ScriptingObjects::BroadcasterHelpers::leftButtonFlag == juce::ModifierKeys::leftButtonModifier);
static_assert(ScriptingObjects::BroadcasterHelpers::rightButtonFlag == juce::ModifierKeys::rightButtonModifier);

// menuState() answers with a text for "text", with true for "enabled" and with false for any other
// state, so the menu entries can be chosen and none is marked otherwise.
const juce::String panelScript = R"(
const var P = Content.addPanel("P", 10, 20);
P.set("width", 120);
P.set("height", 80);
var log = [];
function menuState(state, index) { return state == "text" ? "entry " + index : state == "enabled"; }
)";

/** The rig with a two-argument broadcaster "bc" whose target logs (component id, argument). */
struct MouseSourceRig : public ContentViewRig
{
    MouseSourceRig() : ContentViewRig(panelScript)
    {
        broadcaster = new ScriptingObjects::ScriptBroadcaster(scripts.processor, juce::JSON::parse(R"(["component", "event"])"));
        // The engine's var holds a reference to the broadcaster, so the rig's plain pointer stays
        // good as long as the script keeps "bc".
        engine()->setRootProperty("bc", juce::var(broadcaster));
        run(R"(bc.addListener("", "t", function(c, e) { log.push([c.getId(), e]); });)");
    }

    MivoJavascriptEngine* engine() const { return scripts.processor->getScriptEngine(); }

    void run(const juce::String& code)
    {
        const auto r = engine()->execute(code);
        EXPECT_TRUE(r.wasOk()) << r.getErrorMessage();
    }

    /** The view made again, so that the widgets serve the mouse registrations made since. */
    void rebuildView()
    {
        // The old view goes before the new one is made, so two views never serve the same content
        // at once.
        view.reset();
        view = std::make_unique<ScriptContentComponent>(scripts.processor);
        tile->addAndMakeVisible(*view);
        view->setBounds(0, 0, windowWidth, windowHeight);
        pumpMessages(20);
    }

    juce::Array<juce::var> log() const { return *scripts.get("log").getArray(); }

    ScriptingObjects::ScriptBroadcaster* broadcaster = nullptr;
};
} // namespace broadcaster_mouse_sources

using namespace broadcaster_mouse_sources;

TEST(BroadcasterMouseSources, ClicksOnTheWidgetReachTheTargetsAsEventObjects)
{
    MouseSourceRig rig;
    rig.run(R"(bc.attachToComponentMouseEvents("P", "Clicks Only", "mouse");)");
    rig.rebuildView();

    PeerEvents input(*rig.tile);
    input.click(input.centreOf(*rig.widget("P")));
    // One click gives two messages, the press and then the release, and the checks below rely on
    // that order.
    ASSERT_TRUE(rig.waitFor([&] { return rig.log().size() >= 2; }));

    const auto entries = rig.log();
    EXPECT_EQ(entries[0][0].toString(), "P");
    EXPECT_TRUE((bool) entries[0][1]["clicked"]);
    EXPECT_TRUE((bool) entries[1][1]["mouseUp"]);
    EXPECT_FALSE(entries[0][1].hasProperty("hover")) << "no hover at this level";
}

TEST(BroadcasterMouseSources, AChosenContextMenuEntryDeliversItsIndex)
{
    MouseSourceRig rig;
    rig.run(R"(bc.attachToContextMenu("P", menuState, ["A", "B{DYNAMIC}", "C"], "menu", false);)");
    rig.rebuildView();

    auto& desktop = juce::Desktop::getInstance();
    // The menu is a desktop window of its own. It is recognised as the showing one that is not the
    // rig's tile and has three children, one for each entry.
    auto findMenu = [&]() -> juce::Component* {
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent(i); c != rig.tile.get() && c->isShowing() && c->getNumChildComponents() == 3)
                return c;
        return nullptr;
    };

    PeerEvents input(*rig.tile);
    input.rightPress(input.centreOf(*rig.widget("P")));

    // The menu may delete itself once an entry is chosen; a SafePointer then turns null and does
    // not dangle.
    juce::Component::SafePointer<juce::Component> menu;
    ASSERT_TRUE(rig.waitFor([&] { return (menu = findMenu()) != nullptr; }));
    pumpMessages(100);

    auto items = menu->getChildren();
    // The children need not be in visual order; sorted from top to bottom, items[1] is the second
    // entry.
    std::sort(items.begin(), items.end(), [](auto* a, auto* b) { return a->getY() < b->getY(); });

    PeerEvents menuInput(*menu);
    const auto target = items[1]->getBounds().getCentre().toFloat();
    // Carries on from the first window's event time, so that time does not run backwards between
    // the two.
    menuInput.time = input.time;
    // The mouse first rests on the entry without a button, and the click follows after a pause.
    menuInput.mouse(target, {});
    pumpMessages(300);
    menuInput.click(target);

    ASSERT_TRUE(rig.waitFor([&] { return ! rig.log().isEmpty(); }));
    ASSERT_EQ(rig.log().size(), 1);
    EXPECT_EQ(rig.log()[0][0].toString(), "P");
    // The index counts from 0, so the second entry arrives as 1.
    EXPECT_EQ(rig.log()[0][1], juce::var(1));
    // menuState() returned "entry 1" for this index, and it replaces the placeholder in
    // "B{DYNAMIC}", with no space in between.
    EXPECT_EQ(rig.wrapper("P")->getAdditionalMouseCallback(0)->getShownMenu().texts[1], "Bentry 1");
}
