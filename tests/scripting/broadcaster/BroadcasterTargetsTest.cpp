// The targets of a broadcaster: component values, properties and refreshes on real interface
// components, delayed callbacks, and what each kind lists for the debug views.

#include "scripting/broadcaster/BroadcasterRig.h"
#include "scripting/broadcaster/targets/ComponentPropertyItem.h"
#include "scripting/broadcaster/targets/ComponentRefreshItem.h"
#include "scripting/broadcaster/targets/ComponentValueItem.h"
#include "scripting/broadcaster/targets/DelayedItem.h"
#include "scripting/broadcaster/targets/OtherBroadcasterTarget.h"
#include "scripting/broadcaster/targets/ScriptTarget.h"

namespace mivo::test
{
using ScriptingObjects::ScriptBroadcaster;

namespace
{
// The component must exist, since the pointer is used unchecked.
double valueOf(BroadcasterRig& rig, const juce::String& name)
{
    return (double) rig.component(name)->getValue();
}
} // namespace

TEST(BroadcasterTargets, AComponentValueTargetSetsTheValuesItsCallbackReturns)
{
    BroadcasterRig rig;
    auto* b = rig.make("b", R"({"id": "B", "args": ["a", "b"]})");
    // Declared after the rig, so the log is gone before the broadcaster it listens to.
    ErrorLog errors(*b);

    // On an array the callback gets each component's position first.
    rig.runOk("b.addComponentValueListener([\"K1\", \"K2\"], \"cv\", function(index, a, b) { return index * 0.25 + a; });");
    // With a = 0.5, K1 at index 0 gets 0 * 0.25 + 0.5 = 0.5 and K2 at index 1 gets 0.25 + 0.5 =
    // 0.75.
    rig.runOk("b.sendSyncMessage([0.5, 0]);");
    EXPECT_NEAR(valueOf(rig, "K1"), 0.5, 1e-9);
    EXPECT_NEAR(valueOf(rig, "K2"), 0.75, 1e-9);

    // On a single component it gets -1.
    rig.runOk("b.removeAllListeners(); b.addComponentValueListener(\"K1\", \"one\", function(index, a, b) { return index == -1 ? 0.3 : 0.9; });");
    // The callback answers 0.3 only for index -1, so 0.9 would show that a position was passed.
    rig.runOk("b.sendSyncMessage([0.1, 0.2]);");
    EXPECT_NEAR(valueOf(rig, "K1"), 0.3, 1e-9);

    // Without a callback the value is the last argument.
    rig.runOk("b.removeAllListeners(); b.addComponentValueListener([k1, \"K2\", \"Missing\"], \"plain\", 0);");
    // Both components get 0.4, the last argument, and not 0.1. The list mixes an object with
    // names, and the name without a component does not keep the others from being set.
    rig.runOk("b.sendSyncMessage([0.1, 0.4]);");
    EXPECT_NEAR(valueOf(rig, "K1"), 0.4, 1e-9);
    EXPECT_NEAR(valueOf(rig, "K2"), 0.4, 1e-9);

    // A callback that returns nothing stops at the first component.
    rig.runOk("b.removeAllListeners(); b.addComponentValueListener([\"K1\", \"K2\"], \"empty\", function(index, a, b) { log.push(index); });");
    // Earlier errors are dropped so that the wait below can only be met by this message.
    errors.texts.clear();
    rig.runOk("log = []; b.sendSyncMessage([0.6, 0.7]);");
    // The prefix is the id from the creation value, "B", and not the script variable b.
    EXPECT_TRUE(errors.waitFor("B: You need to return a value"));
    // Only index 0 was logged, so the callback was not called for K2, and K1 keeps the 0.4 of the
    // message before.
    EXPECT_EQ(rig.logText(), "[0]");
    EXPECT_NEAR(valueOf(rig, "K1"), 0.4, 1e-9);
}

TEST(BroadcasterTargets, AComponentValueCallbackGetsEveryArgumentOfALongMessage)
{
    BroadcasterRig rig;
    rig.make("b", R"(["a", "b", "c", "d", "e", "f", "g"])");
    // Eight parameters in all, the index and seven arguments. The sum is 28, which gives 0.28; an
    // argument lost on the way would lower it, for instance to 0.21 without the 7.
    rig.runOk("b.addComponentValueListener(\"K1\", \"sum\", function(i, a, b, c, d, e, f, g) { return (a + b + c + d + e + f + g) / 100; });");
    rig.runOk("b.sendSyncMessage([1, 2, 3, 4, 5, 6, 7]);");
    EXPECT_NEAR(valueOf(rig, "K1"), 0.28, 1e-9);
}

TEST(BroadcasterTargets, APropertyTargetSetsThePropertiesOfTheOtherComponents)
{
    BroadcasterRig rig;
    RecordingErrorSink reports;
    rig.make("two", R"(["a", "b"])");
    // A property message needs component, property and value, so a broadcaster with two arguments
    // is refused when the listener is added.
    EXPECT_FALSE((bool) rig.eval("two.addComponentPropertyListener([\"K1\"], \"text\", \"pt\", 0)"));
    EXPECT_TRUE(reports.contains(ScriptBroadcaster::ComponentPropertyItem::threeArgumentsError));

    auto* b = rig.make("b", R"({"id": "P", "args": ["component", "property", "value"]})");
    EXPECT_TRUE((bool) rig.eval("b.addComponentPropertyListener([\"K1\", \"K2\"], \"text\", \"pt\", 0)"));
    // k1 is named as the sender in the first argument. Without a callback the target passes the
    // value on to the other components and leaves the sender alone.
    rig.runOk("b.sendSyncMessage([k1, \"text\", \"Hello\"]);");
    EXPECT_EQ(rig.component("K2")->getPropertyValue("text").toString(), "Hello");
    EXPECT_NE(rig.component("K1")->getPropertyValue("text").toString(), "Hello") << "the sender keeps its own";

    // With a callback every component gets what it returns.
    rig.runOk("b.removeAllListeners(); b.addComponentPropertyListener([\"K1\", \"K2\"], [\"x\"], \"px\", function(i, c, p, v) { return 10 * (i + 1); });");
    // With a callback the sender is included: K1 gets 10 * (0 + 1) = 10 and K2 gets 20. The 3 in
    // the message is not used, because the callback ignores it.
    rig.runOk("b.sendSyncMessage([k1, \"x\", 3]);");
    EXPECT_EQ((int) rig.component("K1")->getPropertyValue("x"), 10);
    EXPECT_EQ((int) rig.component("K2")->getPropertyValue("x"), 20);

    reports.clear();
    // One unknown property refuses the whole listener, although "text" would be valid. The count
    // below stays at 1, the listener for "x".
    EXPECT_FALSE((bool) rig.eval("b.addComponentPropertyListener([\"K1\"], [\"text\", \"nope\"], \"bad\", 0)"));
    EXPECT_TRUE(reports.contains("illegal property: nope"));
    EXPECT_EQ(b->getNumTargets(), 1);

    // A disabled property target ignores messages.
    auto target = b->getTargets().front();
    target->enabled = false;
    rig.runOk("b.sendSyncMessage([k2, \"x\", 4]);");
    EXPECT_EQ((int) rig.component("K1")->getPropertyValue("x"), 10);
}

TEST(BroadcasterTargets, APropertyTargetStopsAtAPropertyAComponentLacks)
{
    BroadcasterRig rig;
    auto* b = rig.make("b", R"(["component", "property", "value"])");
    auto components = juce::Array<juce::var> { juce::var(rig.component("K1")) };
    // Built directly, because addComponentPropertyListener() refuses an unknown property and the
    // check made during the call would not be reached.
    ScriptBroadcaster::ComponentPropertyItem item(b, components, { "text", "nope" }, "direct", juce::var());

    // The first argument is empty, so K1 is not taken for the sender and does get the value.
    const auto r = item.callSync({ juce::var(), "text", "Set" });
    // The properties are handled in list order, so "text" is done when "nope" fails. This message
    // has no colon, unlike the one reported on adding a listener.
    EXPECT_EQ(r.getErrorMessage(), "illegal property nope");
    EXPECT_EQ(rig.component("K1")->getPropertyValue("text").toString(), "Set") << "the properties before it stay set";
}

TEST(BroadcasterTargets, RefreshTargetsKnowTheirModes)
{
    // The control callback logs the id of the component that triggered it, which makes the effect
    // of the "changed" mode visible.
    BroadcasterRig rig(BroadcasterRig::defaultInit(), "log.push(number.getId());");
    RecordingErrorSink reports;
    auto* b = rig.make("b", R"(["v"])");

    for (const auto* mode : { "repaint", "changed", "updateValueFromProcessorConnection", "loseFocus", "resetValueToDefault" })
        EXPECT_TRUE((bool) rig.eval(juce::String("b.addComponentRefreshListener(\"K2\", \"") + mode + "\", \"" + mode + "\")")) << mode;

    // Mode names are case-sensitive: "repaint" is known and "Repaint" is not.
    EXPECT_FALSE((bool) rig.eval("b.addComponentRefreshListener(\"K1\", \"Repaint\", \"r\")"));
    EXPECT_TRUE(reports.contains("Unknown refresh mode: Repaint"));
    EXPECT_FALSE((bool) rig.eval("b.addComponentRefreshListener(\"Nope\", \"repaint\", \"n\")"));
    EXPECT_TRUE(reports.contains("Can't find components for the given componentId object"));
    // Five targets from the loop; neither refused call has added one.
    EXPECT_EQ(b->getNumTargets(), 5);

    rig.runOk("b.removeAllListeners(); b.addComponentRefreshListener([\"K1\"], \"resetValueToDefault\", \"reset\");"
              "b.addComponentRefreshListener(\"K2\", \"changed\", \"changed\");");
    // K1 is moved away from its default first, or the reset would change nothing. The log is
    // emptied so that only what the message causes counts.
    rig.runOk("k1.setValue(0.7); log = [];");
    rig.runOk("b.sendSyncMessage(1);");
    EXPECT_NEAR(valueOf(rig, "K1"), 0.0, 1e-9) << "back to the default";
    // The control callback does not have to run inside the send, so the loop is pumped until K2
    // shows up.
    EXPECT_TRUE(pumpUntil([&] { return rig.logText().contains("K2"); })) << "the control callback ran";

    // The reset target was added first and is at the front of the list. Its refreshTimes are
    // indexed like its components, here just K1.
    auto refresh = std::dynamic_pointer_cast<ScriptBroadcaster::ComponentRefreshItem>(b->getTargets().front());
    ASSERT_NE(refresh, nullptr);
    EXPECT_NE(refresh->refreshTimes[0]->lastTime.load(), 0);
}

TEST(BroadcasterTargets, ARefreshTargetWithAnUnknownModeOnlyRecordsTheTime)
{
    BroadcasterRig rig;
    rig.runOk("k1.setValue(0.7);");
    // Constructed directly, since addComponentRefreshListener() refuses this mode. The call
    // succeeds and notes the time, while the value stays at 0.7.
    ScriptBroadcaster::ComponentRefreshItem item(juce::Array<juce::var> { juce::var(rig.component("K1")) }, "Repaint", "r");
    EXPECT_EQ(item.mode, ScriptBroadcaster::ComponentRefreshItem::unknownMode);
    EXPECT_TRUE(item.callSync({}).wasOk());
    EXPECT_NE(item.refreshTimes[0]->lastTime.load(), 0);
    EXPECT_NEAR(valueOf(rig, "K1"), 0.7, 1e-9);
}

TEST(BroadcasterTargets, DelayedTargetsCallOnceWithTheLastMessage)
{
    BroadcasterRig rig;
    auto* b = rig.make("b", R"(["v"])");
    // Sent before any listener exists, so that there is a last value, 1, for the initial call of
    // the undelayed listener.
    rig.runOk("b.sendSyncMessage(1);");

    // A delay of 0 is a plain listener, initial call included.
    EXPECT_TRUE((bool) rig.eval("b.addDelayedListener(0, 0, \"now\", function(v) { log.push(\"now\" + v); })"));
    EXPECT_EQ(rig.logText(), R"(["now1"])");

    EXPECT_TRUE((bool) rig.eval("b.addDelayedListener(60, 0, \"later\", function(v) { log.push(\"later\" + v); })"));
    EXPECT_EQ(rig.logText(), R"(["now1"])") << "no initial call for a delayed target";

    // The plain listener logs both messages at once. The delayed one has logged nothing yet when
    // the send returns.
    rig.runOk("log = []; b.sendSyncMessage(2); b.sendSyncMessage(3);");
    EXPECT_EQ(rig.logText(), R"(["now2", "now3"])");

    std::shared_ptr<ScriptBroadcaster::DelayedItem> delayed;

    // The target list also holds the undelayed listener, so the delayed one is picked out by its
    // type.
    for (const auto& t : b->getTargets())
        if (auto d = std::dynamic_pointer_cast<ScriptBroadcaster::DelayedItem>(t))
            delayed = d;

    ASSERT_NE(delayed, nullptr);
    EXPECT_TRUE(delayed->isPending());
    ASSERT_TRUE(pumpUntil([&] { return rig.logText().contains("later"); }));
    // Pumps on for twice the delay of 60 ms to show that the message with 2 gets no late call of
    // its own.
    pumpUntil([] { return false; }, 120);
    EXPECT_EQ(rig.logText(), R"(["now2", "now3", "later3"])");
    EXPECT_FALSE(delayed->isPending());
}

TEST(BroadcasterTargets, EveryKindNamesItselfAndListsWhatItActsOn)
{
    BroadcasterRig rig;
    auto* b = rig.make("b", R"(["a", "b", "c"])");
    auto* other = rig.make("o", R"(["a", "b", "c"])");
    const auto k1 = juce::var(rig.component("K1"));
    const auto k2 = juce::var(rig.component("K2"));
    const juce::var both = juce::Array<juce::var> { k1, k2 };

    // withObject takes the object into its reference counting, so it lives as long as that array
    // does.
    auto* plainObject = new juce::DynamicObject();
    const juce::var primitive = juce::Array<juce::var> { 1, 2, "x" };
    const juce::var withObject = juce::Array<juce::var> { 1, juce::var(plainObject) };

    // An array of plain values counts as one object as a whole. As soon as an element is an
    // object, as in withObject, the elements are listed one by one, which gives 2.
    ScriptBroadcaster::ScriptTarget primitiveTarget(b, 3, primitive, {}, "p");
    ScriptBroadcaster::ScriptTarget objectTarget(b, 3, withObject, {}, "o");
    ScriptBroadcaster::DelayedItem delayed(b, juce::var(), {}, 10, "d");
    ScriptBroadcaster::OtherBroadcasterTarget forward(b, other, {}, true, other->getMetadata().toJSON());
    ScriptBroadcaster::ComponentValueItem value(b, both, {}, "v");
    ScriptBroadcaster::ComponentPropertyItem property(b, k1, { "x", "y" }, "pr", {});
    ScriptBroadcaster::ComponentRefreshItem refresh(both, "repaint", "r");

    // Holds a reference, so the targets above have to outlive the table.
    struct Case
    {
        const ScriptBroadcaster::TargetBase& target;
        const char* type;
        int numObjects;
    };

    const Case cases[] = {
        { primitiveTarget, "Script Callback", 1 },
        { objectTarget, "Script Callback", 2 },
        { delayed, "Delayed Callback", 1 },
        { forward, "Other Broadcaster", 1 },
        { value, "ComponentValue", 2 },
        { property, "ComponentProperties", 1 },
        { refresh, "ComponentRefreshItem", 2 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ(c.target.getItemId().toString(), c.type);
        EXPECT_EQ(c.target.getItemObjects().size(), c.numObjects) << c.type;
        EXPECT_TRUE(c.target.enabled.load());
    }

    // Entries differ by kind: a property target lists an object with "component" and "properties",
    // a refresh target an array with the component at 0 and the mode at 2.
    EXPECT_EQ(juce::JSON::toString(property.getItemObjects()[0]["properties"], true), R"(["x", "y"])");
    EXPECT_EQ(property.getItemObjects()[0]["component"], k1);
    EXPECT_EQ(refresh.getItemObjects()[1][0], k2);
    EXPECT_EQ(refresh.getItemObjects()[1][2].toString(), "repaint");

    // The two kinds treat an empty array differently: the script target lists the array itself,
    // the delayed one its elements.
    ScriptBroadcaster::ScriptTarget emptyTarget(b, 3, juce::Array<juce::var>(), {}, "e");
    EXPECT_EQ(emptyTarget.getItemObjects().size(), 1) << "an empty array is a plain array";
    ScriptBroadcaster::DelayedItem emptyDelayed(b, juce::Array<juce::var>(), {}, 10, "ed");
    EXPECT_EQ(emptyDelayed.getItemObjects().size(), 0) << "the elements of an empty array: none";
}

TEST(BroadcasterTargets, AForwardToAGoneBroadcasterFails)
{
    BroadcasterRig rig;
    auto* b = rig.make("b", R"(["a"])");
    std::unique_ptr<ScriptBroadcaster::OtherBroadcasterTarget> forward;

    {
        // Made in C++ and not through the script, so no script global keeps it alive and the
        // counted pointer is its only lasting owner.
        ScriptBroadcaster::Ptr receiver(new ScriptBroadcaster(rig.processor, juce::JSON::parse(R"(["a"])")));
        // The target must not keep the receiver alive, otherwise the call after the scope would
        // still succeed.
        forward = std::make_unique<ScriptBroadcaster::OtherBroadcasterTarget>(b, receiver.get(), juce::var(), true, "r");
        EXPECT_TRUE(forward->callSync({ 1 }).wasOk());
        // The value is there as soon as callSync() returns, without pumping the message loop.
        EXPECT_EQ((int) receiver->getLastValues()[0], 1);
    }

    // The receiver ended with the scope above, and the target notices it and fails with a message.
    EXPECT_EQ(forward->callSync({ 2 }).getErrorMessage(), "no broadcaster");
}
} // namespace mivo::test
