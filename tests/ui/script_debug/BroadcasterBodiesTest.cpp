// The live debug bodies that broadcaster targets offer for what they act on: value bars, property
// maps, refresh blinkers and plain-array rows.

#include "scripting/broadcaster/BroadcasterRig.h"
#include "scripting/broadcaster/targets/ComponentPropertyItem.h"
#include "scripting/broadcaster/targets/ComponentRefreshItem.h"
#include "scripting/broadcaster/targets/ComponentValueItem.h"
#include "scripting/broadcaster/targets/ScriptTarget.h"
#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/script_debug/ComponentPropertyMapItem.h"
#include "ui/script_debug/ComponentValueDisplay.h"

namespace mivo::test
{
using ScriptingObjects::ScriptBroadcaster;

namespace
{
/** The bodies a target's factory makes for each value it lists (null where it declines). */
std::vector<std::unique_ptr<ComponentWithPreferredSize>> bodiesOf(ScriptBroadcaster::TargetBase& t)
{
    // The target registers its creators first, then each value it lists is offered to the factory.
    // A declined value stays in the result as null, so an index here matches the index in
    // getItemObjects.
    ComponentWithPreferredSize::BodyFactory factory;
    t.registerSpecialBodyItems(factory);

    std::vector<std::unique_ptr<ComponentWithPreferredSize>> bodies;

    for (const auto& v : t.getItemObjects())
        bodies.emplace_back(factory.create(nullptr, v));

    return bodies;
}

// Calls the timer callback by hand, so a test decides how many ticks pass instead of waiting for
// the updater. The cast to a reference throws std::bad_cast when the component is no such timer.
void tick(juce::Component& c, int times = 1)
{
    for (int i = 0; i < times; ++i)
        dynamic_cast<PooledUIUpdater::SimpleTimer&>(c).timerCallback();
}
} // namespace

TEST(BroadcasterBodies, AValueDisplayFlashesOnChangeAndDrawsItsBar)
{
    BroadcasterRig rig;
    auto* b = rig.make("b", R"(["v"])");
    ScriptBroadcaster::ComponentValueItem item(b, juce::var(rig.component("K1")), {}, "v");
    auto bodies = bodiesOf(item);
    ASSERT_EQ(bodies.size(), 1u);
    auto* display = dynamic_cast<ScriptingObjects::ComponentValueDisplay*>(bodies[0].get());
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->getPreferredWidth(), 170);
    EXPECT_EQ(display->getPreferredHeight(), 52);

    tick(*display, 5);
    EXPECT_EQ(display->getFlash(), 0.0f) << "a value that stays 0 never flashes";

    rig.runOk("k1.setValue(0.5);");
    tick(*display);
    // The flash already reads 0.95 after the tick that notices the change, not 1, and the next 20
    // ticks bring it down to 0.
    EXPECT_NEAR(display->getFlash(), 0.95f, 1e-6);
    // A value of 0.5 gives 19.5 pixels, half of the 39 that the bar reaches at most. Values
    // outside the range are held at the ends: 2 stays at 39 and -1 at 8.
    EXPECT_NEAR(ScriptingObjects::ComponentValueDisplay::barWidthFor(display->getLastValue()), 19.5f, 1e-4);
    tick(*display, 20);
    EXPECT_EQ(display->getFlash(), 0.0f) << "faded within 20 ticks";

    EXPECT_EQ(ScriptingObjects::ComponentValueDisplay::barWidthFor(2.0f), 39.0f);
    EXPECT_EQ(ScriptingObjects::ComponentValueDisplay::barWidthFor(-1.0f), 8.0f);

    juce::Image image(juce::Image::ARGB, 170, 52, true);
    juce::Graphics g(image);
    // Painting just has to run through here; nothing reads the pixels.
    display->paintEntireComponent(g, false);
}

TEST(BroadcasterBodies, ARefreshBlinkerLightsOnEveryRefresh)
{
    BroadcasterRig rig;
    auto* b = rig.make("b", R"(["v"])");
    // Made as a shared pointer because the broadcaster takes a share in it when it is inserted.
    // The items in the other tests are never inserted and can live on the stack.
    auto item = std::make_shared<ScriptBroadcaster::ComponentRefreshItem>(
        juce::Array<juce::var> { juce::var(rig.component("K1")), juce::var(rig.component("K2")) }, "changed", "r");
    b->insertTarget(item, false);

    auto bodies = bodiesOf(*item);
    ASSERT_EQ(bodies.size(), 2u);
    // The second body stands for K2, so the check reaches past the first component in the list.
    auto* blinker = dynamic_cast<juce::Component*>(bodies[1].get());
    ASSERT_NE(blinker, nullptr);

    // The text width depends on the font the platform supplies, so the expected width is measured
    // with the same font instead of being a fixed number.
    const int expectedWidth = (int) std::ceil(PlatformFonts::getCodeFont(14.0f).getStringWidthFloat("changed")) + 50;
    EXPECT_EQ(bodies[1]->getPreferredWidth(), expectedWidth);
    EXPECT_EQ(bodies[1]->getPreferredHeight(), 32);

    // Puts some milliseconds between making the blinker and sending, so the refresh falls on a
    // later clock reading.
    juce::Thread::sleep(2);
    b->sendSyncMessage(1);
    tick(*blinker);
    juce::Image image(juce::Image::ARGB, expectedWidth, 32, true);
    juce::Graphics g(image);
    blinker->paintEntireComponent(g, false);
    EXPECT_GT(image.getPixelAt(16, 16).getBrightness(), 0.5f) << "the square lights";

    tick(*blinker, 20);
    // A fresh transparent image is needed: a faded square paints nothing, so the lit pixels of the
    // first image would still be there.
    juce::Image faded(juce::Image::ARGB, expectedWidth, 32, true);
    juce::Graphics g2(faded);
    blinker->paintEntireComponent(g2, false);
    EXPECT_EQ(faded.getPixelAt(16, 16).getAlpha(), 0) << "and fades within 20 ticks";
}

TEST(BroadcasterBodies, APropertyMapFollowsTheComponentsProperties)
{
    BroadcasterRig rig;
    auto* b = rig.make("b", R"(["component", "property", "value"])");
    ScriptBroadcaster::ComponentPropertyItem item(b, juce::var(rig.component("K1")), { "x", "y" }, "p", {});

    auto bodies = bodiesOf(item);
    // Two properties of one component share a single body with a cell for each, unlike the refresh
    // item, which gives a body per component.
    ASSERT_EQ(bodies.size(), 1u);
    auto* map = dynamic_cast<ScriptingObjects::ComponentPropertyMapItem*>(bodies[0].get());
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->getNumCells(), 2);
    EXPECT_EQ(map->getCell(0)->getName(), "x");
    EXPECT_EQ(map->getCell(1)->getName(), "y");

    const int cellHeights = map->getCell(0)->getHeight() + map->getCell(1)->getHeight();
    // Heights are added up because the cells are stacked, while the width below follows the wider
    // cell.
    EXPECT_EQ(map->getPreferredHeight(), cellHeights + 24 + 5);
    EXPECT_EQ(map->getPreferredWidth(), juce::jmax(map->getCell(0)->getWidth(), map->getCell(1)->getWidth()) + 10);

    rig.runOk("k1.set(\"x\", 123);");
    // Ticks the cell's own state by hand, so the new value is read without waiting for the
    // updater.
    map->getCell(0)->state.timerCallback();
    EXPECT_TRUE(map->getCell(0)->state.getDisplayText().contains("123"));
}

TEST(BroadcasterBodies, APlainArrayDisplayIsMadeOnlyForPlainArrays)
{
    BroadcasterRig rig;
    auto* b = rig.make("b", R"(["v"])");

    ScriptBroadcaster::ScriptTarget plain(b, 1, juce::Array<juce::var> { 1, 2, "x" }, {}, "p");
    auto plainBodies = bodiesOf(plain);
    // Three values give one body, so the array is listed as a single item.
    ASSERT_EQ(plainBodies.size(), 1u);
    EXPECT_NE(plainBodies[0], nullptr);

    ScriptBroadcaster::ScriptTarget withObject(b, 1, juce::Array<juce::var> { 1, juce::var(new juce::DynamicObject()) }, {}, "o");
    // The loop accepts whatever number of values the target lists, none included, as long as no
    // value gets a body.
    for (const auto& body : bodiesOf(withObject))
        EXPECT_EQ(body, nullptr);

    // The other component targets decline values that are no components.
    ScriptBroadcaster::ComponentValueItem notAComponent(b, juce::var("text"), {}, "n");
    // The text is still listed as an item, so index 0 exists and holds the null of the declined
    // value.
    EXPECT_EQ(bodiesOf(notAComponent)[0], nullptr);
}
} // namespace mivo::test
