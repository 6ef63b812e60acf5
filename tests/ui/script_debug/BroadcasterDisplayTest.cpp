// The broadcaster's debug display: its size and rows, the value text and its evaluation, the
// error box, the buttons and what it shows of targets that went away.

#include "scripting/broadcaster/BroadcasterRig.h"
#include "scripting/broadcaster/targets/DelayedItem.h"
#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/script_debug/BroadcasterDisplay.h"

namespace mivo::test
{
using ScriptingObjects::ScriptBroadcaster;
using Display = ScriptBroadcaster::Display;

namespace
{
// Opens displays on the updater of the rig's own controller. The caller owns the display and
// declares it after the rig, so it is destroyed first.
struct DisplayRig : public BroadcasterRig
{
    std::unique_ptr<Display> open(ScriptBroadcaster* b) { return std::make_unique<Display>(b, mc.getPooledUIUpdater()); }
};
} // namespace

TEST(BroadcasterDisplay, ItIsSizedByItsRowsAndShowsTheValuesAndTheFirstSource)
{
    DisplayRig rig;
    auto* b = rig.make("b", R"(["a", "b"])");
    auto display = rig.open(b);

    EXPECT_EQ(display->getWidth(), Display::displayWidth);
    // 60 is the height without rows and each row adds 28, so the two targets below give 28 * 2 +
    // 60 = 116.
    EXPECT_EQ(display->getHeight(), 60) << "no targets, no rows";
    EXPECT_TRUE(display->getSourceText().isEmpty());

    b->insertTarget(std::make_shared<CountingTarget>("one"), false);
    b->insertTarget(std::make_shared<CountingTarget>("two"), false);
    EXPECT_EQ(display->getNumRows(), 0) << "rows follow at the next tick";
    display->timerCallback();
    EXPECT_EQ(display->getNumRows(), 2);
    EXPECT_EQ(display->getHeight(), 28 * 2 + 60);

    b->sendSyncMessage(list({ 1, "a" }));
    display->timerCallback();
    // The values are shown as a list without the outer brackets, the same form that the input
    // accepts when something is typed.
    EXPECT_EQ(display->getValueInput().getText(), R"(1, "a")");
    EXPECT_EQ(display->getFlashLevel(), 1.0f) << "a delivery lights the bar";
    display->timerCallback();
    // The tick that sees the delivery leaves the level at a full 1, and each tick without news
    // takes 0.2 off, so this one gives 0.8.
    EXPECT_NEAR(display->getFlashLevel(), 0.8f, 1e-6);

    b->addSource(std::make_shared<ListSource>(juce::Array<juce::var>()));
    // No tick is needed in between: the source text is worked out when it is asked for, unlike the
    // rows.
    EXPECT_EQ(display->getSourceText(), "Source: ListSource");

    // The input is written in the platform's code face: widths come from that font.
    EXPECT_EQ(display->getValueInput().getFont().getTypefaceName(), PlatformFonts::getCodeFont(14.0f).getTypefaceName());
    EXPECT_EQ(PlatformFonts::resolveFamilyName("Consolas"), PlatformFonts::monospaceFamily);

    juce::Image image(juce::Image::ARGB, display->getWidth(), display->getHeight(), true);
    juce::Graphics g(image);
    display->paintEntireComponent(g, false);
}

TEST(BroadcasterDisplay, TypedValuesAreEvaluatedAndSent)
{
    DisplayRig rig;
    auto* b = rig.make("b", R"(["a", "b"])");
    auto target = std::make_shared<CountingTarget>("t");
    b->insertTarget(target, false);
    auto display = rig.open(b);

    // What is typed into the input, and the JSON of the values the broadcaster has to hold
    // afterwards.
    struct Case
    {
        const char* typed;
        const char* sent;
    };

    // The cases cover plain values, an expression (1 + 1 arrives as 2) and a nested array, which
    // has to stay one argument although commas separate the arguments.
    for (const auto& c : { Case { "1, 2", "[1, 2]" }, Case { "1 + 1, 2", "[2, 2]" }, Case { "\"x\", [3]", R"(["x", [3]])" } })
    {
        display->getValueInput().setText(c.typed, juce::sendNotificationSync);
        // The text change is handled within setText, but the values may arrive later, so messages
        // are pumped until they match or the wait ends.
        EXPECT_TRUE(pumpUntil([&] { return juce::JSON::toString(juce::var(b->getLastValues()), true) == c.sent; })) << c.typed;
    }

    EXPECT_TRUE(rig.mc.getBoxes().isEmpty());
    // Read before the bad input, so the comparison at the end shows that neither attempt reached a
    // target.
    const int calls = target->calls.load();

    // Bad input and a wrong count leave the broadcaster alone and open the error box.
    display->getValueInput().setText("1 +", juce::sendNotificationSync);
    // This evaluates without trouble but gives one value where the broadcaster has two arguments,
    // so it is turned down by the count and not by the evaluator.
    display->getValueInput().setText("7", juce::sendNotificationSync);
    const auto boxes = rig.mc.getBoxes();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[0].startsWith(juce::String(Display::errorTitle) + "|"));
    EXPECT_TRUE(boxes[0].endsWith("|3"));
    // The two separators and the final digit make up 3 characters beside the title, so a longer
    // text means that the message between them is not empty.
    EXPECT_GT(boxes[0].length(), juce::String(Display::errorTitle).length() + 3) << "with the evaluator's message";
    EXPECT_EQ(boxes[1], juce::String(Display::errorTitle) + "|argument amount mismatch. Expected: 2|3");
    EXPECT_EQ(target->calls.load(), calls);
    EXPECT_EQ(juce::JSON::toString(juce::var(b->getLastValues()), true), R"(["x", [3]])");
}

TEST(BroadcasterDisplay, AnEndlessInputIsStoppedByTheTimeLimit)
{
    juce::var result;
    const auto start = juce::Time::getMillisecondCounter();
    // Calls the evaluation without a display or broadcaster. The 5 seconds below are a generous
    // ceiling for a slow machine, not the time limit itself.
    const auto r = Display::evaluate("(function() { while (true) {} })()", result);
    EXPECT_TRUE(r.failed());
    EXPECT_LT(juce::Time::getMillisecondCounter() - start, 5000u);

    // Several expressions come back as one array, and the failed run before leaves no trace in the
    // reused result.
    EXPECT_TRUE(Display::evaluate("Math.max(1, 4), \"t\"", result).wasOk());
    EXPECT_EQ(juce::JSON::toString(result, true), R"([4, "t"])");
}

TEST(BroadcasterDisplay, RowsShowTheirTargetsAndSwitchThem)
{
    DisplayRig rig;
    // The object form names the arguments and gives their defaults; the reset check at the end
    // expects the 1 of "a".
    auto* b = rig.make("b", R"({"a": 1, "b": 2})");
    rig.runOk("b.addListener(\"some text\", \"text\", function(a, b) {});");
    rig.runOk("b.addListener({\"k\": 1}, \"object\", function(a, b) {});");
    rig.runOk("b.addDelayedListener(500, 0, \"delayed\", function(a, b) {});");
    rig.runOk("b.addComponentValueListener(\"K1\", \"value\", 0);");

    auto display = rig.open(b);
    ASSERT_EQ(display->getNumRows(), 4);

    // Texts are collected and looked up by content, so the check does not depend on the order in
    // which the targets are kept.
    juce::StringArray texts;
    int withDelayIcon = 0;

    for (int i = 0; i < display->getNumRows(); ++i)
    {
        texts.add(display->getRow(i)->getText());
        withDelayIcon += display->getRow(i)->hasDelayIcon() ? 1 : 0;
    }

    EXPECT_TRUE(texts.contains("some text"));
    EXPECT_TRUE(texts.contains(R"({"k": 1})"));
    EXPECT_TRUE(texts.contains("K1"));
    EXPECT_EQ(withDelayIcon, 1);

    // The enable switch writes the target's flag.
    auto first = b->getTargets().front();
    display->getRow(0)->getEnableButton().setToggleState(false, juce::sendNotificationSync);
    EXPECT_FALSE(first->enabled.load());
    // Gives up the test's own share. Held any longer, it would keep a removed target alive, and
    // the row might not read "Dangling".
    first.reset();

    // A removed target shows as dangling until the next tick rebuilds the rows.
    EXPECT_TRUE(b->removeListener("text"));
    EXPECT_TRUE(b->removeListener("object"));
    EXPECT_EQ(display->getRow(0)->getText(), "Dangling");
    display->timerCallback();
    EXPECT_EQ(display->getNumRows(), 2);

    // The reset button delivers the defaults, the breakpoint button sets the flag.
    auto target = std::make_shared<CountingTarget>("c");
    b->insertTarget(target, false);
    // Moves the first argument away from its default, so the 1 found after the reset can only come
    // from the defaults being delivered.
    b->sendSyncMessage(list({ 5, 6 }));
    display->getResetButton().onClick();
    EXPECT_EQ(target->lastFirst.load(), 1);
    display->getBreakpointButton().setToggleState(true, juce::sendNotificationSync);
    EXPECT_TRUE(b->breakpointFlag.load());
}

TEST(BroadcasterDisplay, ItOutlivesItsBroadcaster)
{
    DisplayRig rig;
    // Made directly instead of through the rig's script, so that clearing this pointer below lets
    // the broadcaster go while the display stays open.
    ScriptBroadcaster::Ptr b(new ScriptBroadcaster(rig.processor, juce::JSON::parse(R"(["a"])")));
    b->insertTarget(std::make_shared<CountingTarget>("c"), false);
    auto display = rig.open(b.get());
    b = nullptr;

    EXPECT_EQ(display->getRow(0)->getText(), "Dangling");
    // From here on the tick, typed input, reset and painting all run without a broadcaster and
    // have to do nothing instead of reaching for it.
    display->timerCallback();
    display->getValueInput().setText("1", juce::sendNotificationSync);
    display->getResetButton().onClick();
    EXPECT_TRUE(display->getSourceText().isEmpty());

    juce::Image image(juce::Image::ARGB, display->getWidth(), display->getHeight(), true);
    juce::Graphics g(image);
    display->paintEntireComponent(g, false);
}
} // namespace mivo::test
