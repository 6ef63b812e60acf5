// The script broadcaster: its arguments, messages, delivery order, the async job, bypass, delayed
// calls, its properties and its face as a function, driven by a real interface script.

#include "scripting/broadcaster/BroadcasterRig.h"
#include "scripting/interpreter/debug/ScriptDebugInformation.h"
#include "scripting/processor/JavascriptThreadPool.h"

#include <cmath>
#include <limits>
#include <memory>
#include <thread>

namespace mivo::test
{
using ScriptingObjects::ScriptBroadcaster;

namespace
{
/** Holds the scripting thread in a task until released, so that jobs queue up behind it. The
    task shares its events: it may still be leaving the wait when the gate goes. */
struct PoolGate
{
    struct Events
    {
        juce::WaitableEvent entered, release;
    };

    // Members are set up in the order they are declared, so pool and events both exist before this
    // body adds the task. The constructor returns once the task runs on the scripting thread; a
    // job added after that has to wait in the queue.
    explicit PoolGate(BroadcasterRig& rig) : pool(JavascriptThreadPool::getFor(rig.mc))
    {
        // The lambda copies the shared pointer instead of capturing this, which keeps the events
        // alive for as long as the task needs them.
        pool.addJob(JavascriptThreadPool::Kind::HighPriorityCallback, rig.processor, [e = events](Processor*) {
            e->entered.signal();
            // The wait is bounded, so a gate that never opens holds the scripting thread for ten
            // seconds at most.
            e->release.wait(10000);
            return juce::Result::ok();
        });

        EXPECT_TRUE(events->entered.wait(5000)) << "the gate task did not start";
    }

    // The closing brace of the block that holds a gate is what lets the queued jobs run. It only
    // signals and does not wait for them, so tests have to pump or sleep before they look at
    // results.
    ~PoolGate() { open(); }
    void open() { events->release.signal(); }

    JavascriptThreadPool& pool;
    std::shared_ptr<Events> events = std::make_shared<Events>();
};

/** A rig whose kill state is active: async jobs go to the scripting thread. */
struct ActiveBroadcasterRig : public BroadcasterRig
{
    // The callback thread is a member of the derived struct, so mc in the base is built before it
    // and destroyed after it. The thread starts in the body, and the constructor pumps until its
    // callbacks have made the kill state active.
    ActiveBroadcasterRig() : audio("audio", [this]() { mc.getKillStateHandler().handleKillState(); })
    {
        audio.startThread();
        EXPECT_TRUE(pumpUntil([this]() { return mc.getKillStateHandler().isActive(); }));
    }

    // Stopped before any member goes away, because the callback still uses mc.
    ~ActiveBroadcasterRig() { audio.stopThread(2000); }

    CallbackThread audio;
};
} // namespace

TEST(ScriptBroadcaster, TheCreationValueGivesTheArgumentsAndTheirDefaults)
{
    BroadcasterRig rig;

    // The expected defaults are kept as JSON text, in which a void value prints as null. One
    // string comparison then covers both the number of values and their content.
    struct Case
    {
        juce::String json;
        juce::StringArray ids;
        juce::String defaults;
        juce::String metadataId;
    };

    // An object counts as metadata plus arguments only if it has "args". {"id": "D"} has none, so
    // id becomes an argument with the default "D" and the metadata id stays empty. The plain 5
    // gives one default value but no argument name.
    const Case cases[] = {
        { R"(["a", "b"])", { "a", "b" }, "[null, null]", "" },
        { R"({"x": 1, "y": "t"})", { "x", "y" }, R"([1, "t"])", "" },
        { R"({"id": "B", "args": ["p"]})", { "p" }, "[null]", "B" },
        { R"({"id": "C", "args": {"q": 4}})", { "q" }, "[4]", "C" },
        { R"({"id": "D"})", { "id" }, R"(["D"])", "" },
        { "5", {}, "[5]", "" },
    };

    for (const auto& c : cases)
    {
        auto* b = rig.make("b", c.json.toRawUTF8());
        juce::StringArray ids;

        for (const auto& id : b->getArgumentIds())
            ids.add(id.toString());

        EXPECT_EQ(ids, c.ids) << c.json;
        EXPECT_EQ(juce::JSON::toString(juce::var(b->getDefaultValues()), true), c.defaults) << c.json;
        // Before the first message the last values equal the defaults.
        EXPECT_EQ(juce::JSON::toString(juce::var(b->getLastValues()), true), c.defaults) << c.json;
        EXPECT_EQ(b->getMetadata().id.toString(), c.metadataId) << c.json;
    }
}

TEST(ScriptBroadcaster, ASyncMessageIsDeliveredOnceAndAMismatchDeliversNothing)
{
    BroadcasterRig rig;
    RecordingErrorSink errors;
    rig.make("b", R"(["a", "b"])");

    rig.runOk("b.addListener(0, \"t\", function(a, b) { log.push([a, b]); });");
    EXPECT_EQ(rig.logText(), "[]") << "void values give no initial call";

    // The second send carries the values that are already stored. With the queue off that is no
    // change, so the log gets a single entry from the two calls.
    rig.runOk("b.sendSyncMessage([1, 2]);");
    rig.runOk("b.sendSyncMessage([1, 2]);");
    EXPECT_EQ(rig.logText(), "[[1, 2]]");

    // A plain value counts as one argument, just like an array with one element. Against two
    // arguments both sends are mismatches, which is why two errors are expected.
    rig.runOk("b.sendSyncMessage(5);");
    rig.runOk("b.sendSyncMessage([1]);");
    EXPECT_EQ(errors.count("argument amount mismatch. Expected: 2"), 2);
    EXPECT_EQ(rig.logText(), "[[1, 2]]");

    // With the queue on, equal values are delivered again.
    rig.runOk("b.setEnableQueue(true); b.sendSyncMessage([1, 2]);");
    EXPECT_EQ(rig.logText(), "[[1, 2], [1, 2]]");
}

namespace
{
/** Same kind and the same value (NaN matching NaN, infinity itself), which juce::var's equality does not tell. */
bool isSameValue(const juce::var& a, const juce::var& b)
{
    // The kind has to match before the value does: juce::var calls 1 and 1.0 equal, but here an
    // int and a double are different.
    if (a.isInt() != b.isInt() || a.isInt64() != b.isInt64() || a.isDouble() != b.isDouble() || a.isBool() != b.isBool()
        || a.isString() != b.isString() || a.isObject() != b.isObject())
        return false;

    // var compares doubles within an epsilon, which makes infinity unequal to itself.
    if (a.isDouble())
        return (double) a == (double) b || (std::isnan((double) a) && std::isnan((double) b));

    return a.equals(b);
}
} // namespace

TEST(ScriptBroadcaster, AMessageChangesTheValuesExactlyWhenJuceVarCallsThemUnequal)
{
    BroadcasterRig rig;
    juce::DynamicObject::Ptr object(new juce::DynamicObject());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // Pairs in a row: numbers of each kind, numbers within var's epsilon, a number against its
    // text, NaN and infinity (each unequal to itself), an object twice.
    const juce::var sequence[] = { 0, 1e-17, 1, 1.0, juce::int64(1), juce::int64(1) << 40, (double) (juce::int64(1) << 40),
                                   2.5, "2.5", 2.5, true, 1, nan, nan, inf, inf, -0.0, 0, juce::var(object.get()),
                                   juce::var(object.get()), 7, -7.25, juce::int64(-3), -3 };

    // Both entry points go through the same sequence, each with its own broadcaster that starts
    // from a void value, so sending and calling are held to one rule.
    for (const bool viaCall : { false, true })
    {
        auto* b = rig.make(viaCall ? "asFunction" : "viaSend", R"(["v"])");
        auto target = std::make_shared<CountingTarget>("c");
        b->insertTarget(target, false);
        int expectedCalls = 0;

        for (const auto& v : sequence)
        {
            // A copy, because the message below may replace the stored value and the check
            // afterwards needs the old one.
            const auto before = b->getLastValues()[0];
            // The expectation is computed with juce::var's own comparison instead of being written
            // out per pair. The new value stands on the left, and its type decides how the two are
            // compared.
            const bool changes = ! (v == before);

            if (viaCall)
                b->callAsFunction(juce::var::NativeFunctionArgs(juce::var(), &v, 1));
            else
                b->sendSyncMessage(juce::Array<juce::var> { v });

            // The stored int 1 followed by 1.0 is equal, so no call is expected. NaN after NaN is
            // unequal, so the second one counts as a call although nothing visible changes.
            expectedCalls += changes ? 1 : 0;
            const auto context = v.toString() + " after " + before.toString() + (viaCall ? " (call)" : " (send)");
            EXPECT_EQ(target->calls.load(), expectedCalls) << context;
            // When nothing was delivered, the old value must survive with its kind: after 1.0 is
            // sent to a stored int 1, an int is still stored. Comparing with == alone would not
            // notice a silent overwrite.
            EXPECT_TRUE(isSameValue(b->getLastValues()[0], changes ? v : before)) << context;
        }
    }
}

TEST(ScriptBroadcaster, ADeliveredMessageLeavesOnlyTheStoredValuesHoldingItsObjects)
{
    BroadcasterRig rig;
    auto* b = rig.make("b", R"(["a", "b"])");
    auto target = std::make_shared<CountingTarget>("c");
    b->insertTarget(target, false);
    juce::DynamicObject::Ptr object(new juce::DynamicObject());
    // Taken as a baseline instead of assuming a number; the later checks only look at the
    // difference from it.
    const int own = object->getReferenceCount();

    // Numbers first, so that the delivery's copy holds numbers when the object comes.
    b->sendSyncMessage(juce::Array<juce::var> { 1, 2 });
    // The temporary array is gone at the end of this statement, so whatever still counts as a
    // reference afterwards is held by the broadcaster.
    b->sendSyncMessage(juce::Array<juce::var> { juce::var(object.get()), 2 });
    EXPECT_EQ(target->calls.load(), 2);
    EXPECT_EQ(object->getReferenceCount(), own + 1) << "the stored values hold it, the delivery's copy does not";

    // Replacing the stored object with a number must release the last extra reference and bring
    // the count back to the baseline.
    b->sendSyncMessage(juce::Array<juce::var> { 3, 2 });
    EXPECT_EQ(object->getReferenceCount(), own);
    EXPECT_EQ((int) b->getLastValues()[0], 3);
    EXPECT_TRUE(b->getLastValues()[0].isInt());
}

TEST(ScriptBroadcaster, AOneArgumentBroadcasterTakesAPlainValueOrAOneElementArray)
{
    BroadcasterRig rig;
    auto* b = rig.make("b", "0");
    auto target = std::make_shared<CountingTarget>("c");
    // With true the new target gets the current values at once. The default here is 0, which is
    // defined, so one call is expected before any message is sent.
    b->insertTarget(target, true);
    EXPECT_EQ(target->calls.load(), 1) << "a defined default is sent to a new target";

    rig.runOk("b.sendSyncMessage(3);");
    EXPECT_EQ(target->lastFirst.load(), 3);
    rig.runOk("b.sendSyncMessage([3]);");
    // The count is two: the initial call and the send of 3. [3] is unwrapped to 3 before the
    // comparison and finds the same value stored.
    EXPECT_EQ(target->calls.load(), 2) << "the same value as an array is no change";
    rig.runOk("b.sendSyncMessage([4]);");
    EXPECT_EQ(target->lastFirst.load(), 4);
}

TEST(ScriptBroadcaster, AScriptTargetRunsWithItsObjectAsThis)
{
    BroadcasterRig rig;
    rig.make("b", R"(["v"])");
    // The first argument is the object the function sees as this: 7 from k plus the sent 1 gives
    // 8. The argument has no default, so adding the listener logs nothing.
    rig.runOk("b.addListener({\"k\": 7}, \"t\", function(v) { log.push(this.k + v); });");
    rig.runOk("b.sendSyncMessage(1);");
    EXPECT_EQ(rig.logText(), "[8]");
}

TEST(ScriptBroadcaster, ArgumentsReadAndAssignAsProperties)
{
    BroadcasterRig rig;
    RecordingErrorSink errors;
    rig.make("b", R"(["a", "b"])");
    rig.runOk("b.addListener(0, \"t\", function(a, b) { log.push([a, b]); });");
    rig.runOk("b.sendSyncMessage([1, 2]);");

    EXPECT_EQ((int) rig.eval("b.a"), 1);

    // Assigning one argument replaces that value and delivers the whole set: the stored [1, 2]
    // becomes [2, 2].
    rig.runOk("b.a = 2;");
    EXPECT_EQ(rig.logText(), "[[1, 2], [2, 2]]") << "an assignment delivers synchronously";
    rig.runOk("b.a = 2;");
    EXPECT_EQ(rig.logText(), "[[1, 2], [2, 2]]") << "an equal value delivers nothing";

    rig.runOk("r = b.c;");
    EXPECT_TRUE(errors.contains("This broadcaster doesn't have a c property"));
    // Cleared so that the next check can only be met by the error of the assignment, as reading
    // and assigning report the same text.
    errors.clear();
    rig.runOk("b.c = 4;");
    EXPECT_TRUE(errors.contains("This broadcaster doesn't have a c property"));
}

TEST(ScriptBroadcaster, TargetsRunInPriorityOrderAndAreRemovedByTheirMetadataId)
{
    BroadcasterRig rig;
    rig.make("b", R"(["v"])");

    for (const auto& [id, priority] : { std::pair<const char*, int> { "t1", 0 }, { "t2", 5 }, { "t3", 0 }, { "t4", 0 } })
        rig.runOk(juce::String("b.addListener(0, {\"id\": \"") + id + "\", \"priority\": " + juce::String(priority)
                  + "}, function(v) { log.push(\"" + id + "\"); });");

    rig.runOk("b.sendSyncMessage(1);");
    // The highest priority runs first. Equal priorities do not run in the order of adding: t1, t3
    // and t4 are added in that order with 0 and run as t1, t4, t3.
    EXPECT_EQ(rig.logText(), R"(["t2", "t1", "t4", "t3"])");

    EXPECT_TRUE((bool) rig.eval("b.removeListener(\"t4\")"));
    // An unknown id and an empty id both return false and leave the targets as they are.
    EXPECT_FALSE((bool) rig.eval("b.removeListener(\"nope\")"));
    EXPECT_FALSE((bool) rig.eval("b.removeListener(\"\")"));

    // Each round sends a new number. The queue is off, so repeating the previous one would deliver
    // nothing and leave the log empty.
    rig.runOk("log = []; b.sendSyncMessage(2);");
    EXPECT_EQ(rig.logText(), R"(["t2", "t1", "t3"])");

    // A text and an object with that id remove the same target.
    EXPECT_TRUE((bool) rig.eval("b.removeListener({\"id\": \"t1\"})"));
    rig.runOk("log = []; b.sendSyncMessage(3);");
    EXPECT_EQ(rig.logText(), R"(["t2", "t3"])");
}

TEST(ScriptBroadcaster, AsyncSendsCoalesceIntoOneJobUnlessTheQueueIsOn)
{
    ActiveBroadcasterRig rig;
    auto* b = rig.make("b", R"(["a", "b"])");
    auto target = std::make_shared<CountingTarget>("c");
    b->insertTarget(target, false);

    {
        // While the gate holds the scripting thread, no job can start between the two sends, so
        // what is queued depends on the sends alone and not on timing.
        PoolGate gate(rig);
        b->sendAsyncMessage(list({ 1, 2 }));
        b->sendAsyncMessage(list({ 3, 4 }));
        EXPECT_EQ(target->calls.load(), 0);
        EXPECT_EQ(gate.pool.getNumQueued(JavascriptThreadPool::Kind::HighPriorityCallback), 1) << "one job for the burst";
    }

    ASSERT_TRUE(pumpUntil([&] { return target->calls.load() == 1; }));
    // Gives a surplus second job time to run. Checking the count right after the first call could
    // pass before that job had started.
    juce::Thread::sleep(50);
    EXPECT_EQ(target->calls.load(), 1);
    EXPECT_EQ(target->lastFirst.load(), 3) << "the job delivers the newest values";

    b->setEnableQueue(true);

    {
        PoolGate gate(rig);
        b->sendAsyncMessage(list({ 5, 6 }));
        b->sendAsyncMessage(list({ 7, 8 }));
    }

    // With the queue on each send is delivered: one call from the first part plus two from this
    // burst makes three, and the last to arrive is 7.
    ASSERT_TRUE(pumpUntil([&] { return target->calls.load() == 3; }));
    EXPECT_EQ(target->lastFirst.load(), 7);
}

TEST(ScriptBroadcaster, ABypassedBroadcasterStoresValuesAndResendsWhenEnabledAgain)
{
    BroadcasterRig rig;
    auto* b = rig.make("b", R"(["a", "b"])");
    auto target = std::make_shared<CountingTarget>("c");
    b->insertTarget(target, false);

    // The first argument switches the bypass, the second asks for a resend when the broadcaster is
    // enabled again, and the third chooses whether that resend is synchronous.
    rig.runOk("b.setBypassed(true, false, false);");
    EXPECT_TRUE((bool) rig.eval("b.isBypassed()"));
    rig.runOk("b.sendSyncMessage([1, 2]);");
    EXPECT_EQ(target->calls.load(), 0);
    EXPECT_EQ((int) rig.eval("b.a"), 1) << "the values are kept";

    // Enabling without the resend flag delivers nothing.
    rig.runOk("b.setBypassed(false, false, false); b.setBypassed(true, false, false);");
    EXPECT_EQ(target->calls.load(), 0);

    // The values resent are [1, 2], stored while the broadcaster was bypassed, so the target sees
    // 1 although no new message was sent.
    rig.runOk("b.setBypassed(false, true, true);");
    EXPECT_EQ(target->calls.load(), 1) << "a true third argument resends synchronously";
    EXPECT_EQ(target->lastFirst.load(), 1);

    rig.runOk("b.setBypassed(true, false, false); b.sendSyncMessage([5, 6]); b.setBypassed(false, true, false);");
    // With false as third argument the resend is asynchronous, so the call has to be pumped for.
    // It carries [5, 6], which arrived during the bypass.
    ASSERT_TRUE(pumpUntil([&] { return target->calls.load() == 2; }));
    EXPECT_EQ(target->lastFirst.load(), 5);
}

TEST(ScriptBroadcaster, UndefinedValuesAndResetAreHandledAsDelivered)
{
    BroadcasterRig rig;
    auto* b = rig.make("b", R"({"a": 1, "b": 2})");
    auto target = std::make_shared<CountingTarget>("c");
    // Both defaults are defined, so the new target is called at once with [1, 2].
    b->insertTarget(target, true);
    EXPECT_EQ(target->calls.load(), 1);

    // One unset value: nothing is delivered, and the send succeeds.
    b->sendSyncMessage(list({ 7, juce::var() }));
    EXPECT_EQ(target->calls.load(), 1);
    EXPECT_TRUE(b->getLastResult().isEmpty());

    b->sendSyncMessage(list({ 7, 8 }));
    EXPECT_EQ(target->lastFirst.load(), 7);

    rig.runOk("b.reset();");
    EXPECT_EQ(target->lastFirst.load(), 1) << "reset delivers the defaults";
    // Reset changes what the targets hear but not what is stored: the target gets 1 while b.a
    // still reads 7.
    EXPECT_EQ((int) rig.eval("b.a"), 7) << "and keeps the last values";

    // A resend skips the test for equal values: the stored [7, 8] has not changed, yet it is
    // delivered again.
    rig.runOk("b.resendLastMessage(911);");
    EXPECT_EQ(target->lastFirst.load(), 7);
    // The four calls are the initial one, the send of [7, 8], the reset and the resend. The
    // message with an unset value added none.
    EXPECT_EQ(target->calls.load(), 4);
}

TEST(ScriptBroadcaster, CallWithDelayKeepsOnePendingCall)
{
    BroadcasterRig rig;
    RecordingErrorSink errors;
    auto* b = rig.make("b", R"(["a"])");

    rig.runOk("b.callWithDelay(30, [1], function(x) { log.push(\"first\" + x); });");
    // Made while the first call is still pending, this one takes its place: a new timer, new
    // arguments and a new function.
    rig.runOk("b.callWithDelay(30, [2], function(x) { log.push(\"second\" + x); });");
    EXPECT_TRUE(b->isDelayedCallPending());
    ASSERT_TRUE(pumpUntil([&] { return rig.logText() != "[]"; }));
    // The condition is never true, so this simply runs the message loop for 100 ms, long enough
    // for a surviving first call to show up in the log.
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(rig.logText(), R"(["second2"])");
    EXPECT_FALSE(b->isDelayedCallPending());

    // A function that cannot be called cancels the pending call.
    rig.runOk("log = []; b.callWithDelay(20, [3], function(x) { log.push(x); }); b.callWithDelay(20, [4], 0);");
    // The wait is far longer than the 20 ms delay, so an empty log means the call was cancelled
    // and not merely late.
    pumpUntil([] { return false; }, 150);
    EXPECT_EQ(rig.logText(), "[]");

    // Arguments that are no array are reported right away, and nothing is scheduled.
    rig.runOk("b.callWithDelay(20, 5, function(x) { log.push(x); });");
    EXPECT_TRUE(errors.contains("argArray must be an array"));
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(rig.logText(), "[]");
}

TEST(ScriptBroadcaster, SendMessageWithDelayDeliversTheLastParkedValues)
{
    BroadcasterRig rig;
    auto* b = rig.make("b", R"(["a"])");
    auto target = std::make_shared<CountingTarget>("c");
    b->insertTarget(target, false);

    // Both calls are made in one script run. The second replaces the parked value 1 with 2, and a
    // single delivery follows.
    rig.runOk("b.sendMessageWithDelay(1, 30); b.sendMessageWithDelay(2, 30);");
    EXPECT_EQ(target->calls.load(), 0);
    ASSERT_TRUE(pumpUntil([&] { return target->calls.load() == 1; }));
    EXPECT_EQ(target->lastFirst.load(), 2);

    // A parked count mismatch is dropped when the timer fires, without an error.
    RecordingErrorSink errors;
    rig.runOk("b.sendMessageWithDelay([1, 2], 10);");
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(target->calls.load(), 1);
    EXPECT_FALSE(errors.contains("argument amount mismatch"));
}

TEST(ScriptBroadcaster, CalledAsAFunctionItChecksTheCountAndDeliversSynchronouslyWithoutSources)
{
    BroadcasterRig rig;
    auto* b = rig.make("b", R"({"id": "fn", "args": ["component", "value"]})");
    auto target = std::make_shared<CountingTarget>("c");
    b->insertTarget(target, false);

    const juce::var one[] = { 1 };
    // The mismatch comes back as the returned Result, prefixed with the metadata id, and the
    // target is not called.
    auto r = b->callAsFunction(juce::var::NativeFunctionArgs(juce::var(), one, 1));
    EXPECT_EQ(r.getErrorMessage(), "fn - argument amount mismatch for connected callback. Expected: 2");
    EXPECT_EQ(target->calls.load(), 0);

    // Held as a callback function by an engine object, as a component's value callback holds it.
    WeakCallbackHolder holder(rig.processor, nullptr, juce::var(b), 2);
    const juce::var two[] = { juce::var(rig.component("K1")), 0.5 };
    EXPECT_TRUE(holder.callSync(two, 2).wasOk());
    EXPECT_EQ(target->calls.load(), 1) << "delivered at once while there are no sources";
    EXPECT_NEAR((double) b->getLastValues()[1], 0.5, 1e-9);
    // The component passes through as the same object, not as a copy or a name.
    EXPECT_EQ(dynamic_cast<ScriptingApi::Content::ScriptComponent*>(b->getLastValues()[0].getObject()), rig.component("K1"));
    EXPECT_FALSE(b->allowRefCount()) << "a holder never keeps a broadcaster alive";
}

TEST(ScriptBroadcaster, MetadataHashesColoursAndJson)
{
    RecordingErrorSink errors;
    using M = ScriptBroadcaster::Metadata;

    // The hash multiplies the running value by 101 and adds the next character. "x" alone gives
    // its code, 120. For "abc" it runs 97, then 97 * 101 + 98 = 9895, then 9895 * 101 + 99 =
    // 999494.
    EXPECT_EQ(M::parse("x", true).hash, 120);
    EXPECT_EQ(M::parse("abc", true).hash, 999494);
    EXPECT_EQ(M::parse(juce::JSON::parse(R"({"id": "x"})"), true).hash, 120);
    EXPECT_EQ(M::parse("x", true).hash, juce::String("x").hashCode64());
    // Metadata compares equal to a plain text holding its id, so an id given as a string can be
    // matched directly.
    EXPECT_TRUE(M::parse("x", true) == juce::var("x"));

    struct ErrorCase
    {
        juce::var value;
        bool required;
        juce::String error;
    };

    // The required flag decides how an absent id is treated: an empty text is an error only when
    // metadata is required, and a void value passes when it is not.
    const ErrorCase errorCases[] = {
        { "", true, "metadata string must not be empty" },
        { "", false, "" },
        { 5, true, "metadata must be a JSON object with `id`, [`commment` and `colour`]" },
        { juce::JSON::parse(R"({"comment": "c"})"), true, "metadata must have at least a id property" },
        { juce::var(), false, "" },
    };

    for (const auto& c : errorCases)
        EXPECT_EQ(M::parse(c.value, c.required).r.getErrorMessage(), c.error) << juce::JSON::toString(c.value);

    // 4286611584 is 0xFF808080 in decimal, the default colour for metadata made from a plain text.
    // The priority is not part of this JSON.
    EXPECT_EQ(juce::JSON::toString(M::parse("abc", true).toJSON(), true), R"({"id": "abc", "comment": "", "colour": 4286611584, "tags": []})");

    const auto full = M::parse(juce::JSON::parse(R"({"id": "k", "comment": "hi", "priority": 3, "tags": ["a", "b"], "colour": "0xFF112233"})"), true);
    EXPECT_EQ(full.priority, 3);
    EXPECT_EQ(full.comment, "hi");
    EXPECT_EQ(full.tags.size(), 2);
    EXPECT_EQ(full.colour, 0xFF112233u);

    // The default colour depends on the form: an object without a colour gets 0xFFD3D3D3, a plain
    // text gets 0xFF808080.
    EXPECT_EQ(M::parse(juce::JSON::parse(R"({"id": "k"})"), true).colour, 0xFFD3D3D3u);
    EXPECT_EQ(M::parse("k", true).colour, 0xFF808080u);

    // A colour of -1 asks for one derived from the id's hash. The check covers the top byte only,
    // which has to match bits 24 to 31 of the hash.
    const auto derived = M::parse(juce::JSON::parse(R"({"id": "some id", "colour": -1})"), true);
    EXPECT_EQ(derived.colour >> 24, (juce::uint32) ((derived.hash >> 24) & 0xFF));
}

TEST(ScriptBroadcaster, AFailingTargetStopsTheDeliveryAndPostsItsError)
{
    BroadcasterRig rig;
    auto* b = rig.make("b", R"({"id": "B", "args": ["v"]})");
    ErrorLog errors(*b);
    // Priority 5 puts the failing target ahead of the second one, which has 0. In the other order
    // the second target would be called before the failure and the test would show nothing.
    auto first = std::make_shared<CountingTarget>("first", 5, true);
    auto second = std::make_shared<CountingTarget>("second", 0);
    b->insertTarget(first, false);
    b->insertTarget(second, false);

    b->sendSyncMessage(1);
    EXPECT_EQ(first->calls.load(), 1);
    EXPECT_EQ(second->calls.load(), 0);
    // The stored result is the bare message. The id prefix "B: " is added only to the posted
    // error, which arrives later and is therefore waited for.
    EXPECT_EQ(b->getLastResult(), "failed on purpose");
    EXPECT_TRUE(errors.waitFor("B: failed on purpose"));

    // A script function that fails does the same.
    rig.runOk("b.removeAllListeners(); b.addListener(0, {\"id\": \"s\", \"priority\": 2}, function(v) { undefinedFunction(); });"
              "b.addListener(0, \"after\", function(v) { log.push(v); });");
    // The stored value is 1 when the listeners are added, so "after" logs it as its initial call.
    // The 2 stops at "s", which has the higher priority, and never gets to the log.
    rig.runOk("b.sendSyncMessage(2);");
    EXPECT_EQ(rig.logText(), "[1]") << "only the initial call reached the later target";
    // The wording of the script error is left open. Any error with the id prefix that differs from
    // the earlier one is accepted.
    EXPECT_TRUE(pumpUntil([&] {
        for (const auto& t : errors.get())
            if (t.startsWith("B: ") && t != "B: failed on purpose")
                return true;
        return false;
    }));
}

TEST(ScriptBroadcaster, AnInvalidTargetMetadataIsReportedWhenTheTargetIsAdded)
{
    BroadcasterRig rig;
    auto* b = rig.make("b", R"(["v"])");
    ErrorLog errors(*b);
    rig.runOk("b.addListener(0, \"\", function(v) {});");
    EXPECT_TRUE(errors.waitFor("metadata string must not be empty"));
    EXPECT_EQ(b->getNumTargets(), 1) << "the target is kept";
}

TEST(ScriptBroadcaster, ForwardingRefusesItselfAndEndsACycleWithAnError)
{
    BroadcasterRig rig;
    auto* a = rig.make("a", R"({"id": "A", "args": ["v"]})");
    auto* b = rig.make("b", R"({"id": "B", "args": ["v"]})");
    ErrorLog errorsOfA(*a);

    // Attaching a broadcaster to itself is refused through the returned Result, and no target is
    // left behind.
    EXPECT_EQ(a->addBroadcasterAsListener(a, {}, false).getErrorMessage(), ScriptBroadcaster::selfAttachError);
    EXPECT_EQ(a->getNumTargets(), 0);

    // a -> b -> a with the queue on: equal values do not stop it, the depth guard does.
    a->setEnableQueue(true);
    // With the queue off, the cycle would end by itself as soon as the unchanged value came back
    // to a. Turning it on in both leaves the depth limit as the only thing that stops the
    // recursion.
    b->setEnableQueue(true);
    ASSERT_TRUE(a->addBroadcasterAsListener(b, {}, false).wasOk());
    ASSERT_TRUE(b->addBroadcasterAsListener(a, {}, false).wasOk());
    auto counter = std::make_shared<CountingTarget>("count", 5);
    b->insertTarget(counter, false);

    a->sendSyncMessage(1);
    EXPECT_GT(counter->calls.load(), 0);
    // The exact count is left open; the limit bounds how often b can be reached by a single send.
    EXPECT_LE(counter->calls.load(), ScriptBroadcaster::maxForwardingDepth + 1);
    EXPECT_TRUE(pumpUntil([&] {
        for (const auto& t : errorsOfA.get())
            if (t.contains(ScriptBroadcaster::recursionError))
                return true;
        return false;
    }));

    // A forward through a transform that returns an array sends those values.
    auto* c = rig.make("c", R"(["x", "y"])");
    auto* d = rig.make("d", R"(["p", "q"])");
    juce::ignoreUnused(c, d);
    rig.runOk("d.addListener(0, \"t\", function(p, q) { log.push([p, q]); });");
    ASSERT_TRUE(c->addBroadcasterAsListener(d, rig.eval("function(x, y) { return [y, x]; }"), false).wasOk());
    // A transform that returns a plain number for two arguments leads to no delivery, so the log
    // holds only the swapped pair from the first one.
    ASSERT_TRUE(c->addBroadcasterAsListener(d, rig.eval("function(x, y) { return 5; }"), false).wasOk());
    rig.runOk("c.sendSyncMessage([1, 2]);");
    EXPECT_EQ(rig.logText(), "[[2, 1]]");
}

TEST(ScriptBroadcaster, InitialMessagesAreFittedToTheArgumentCount)
{
    BroadcasterRig rig;
    auto* b = rig.make("b", R"(["a", "b"])");
    auto target = std::make_shared<CountingTarget>("c");
    b->insertTarget(target, false);

    // Each list of a source is one initial message. [4] is padded to two values and still counts
    // as a call, whereas a sent message with an unset value is not delivered. [5, 6, 7] is cut to
    // [5, 6], so b.b reads 6.
    b->addSource(std::make_shared<ListSource>(juce::Array<juce::var> { list({ 4 }), list({ 5, 6, 7 }) }));
    EXPECT_EQ(target->calls.load(), 2);
    EXPECT_EQ(target->numArgs.load(), 2) << "the longer list is cut";
    EXPECT_EQ(b->getLastValues().size(), 2);
    EXPECT_EQ((int) rig.eval("b.b"), 6);

    b->addSource(std::make_shared<ListSource>(juce::Array<juce::var> { list({ 9 }) }));
    EXPECT_TRUE(rig.eval("b.b").isVoid()) << "the shorter list is padded";
    rig.runOk("b.b = 3;");
    EXPECT_EQ(juce::JSON::toString(juce::var(b->getLastValues()), true), "[9, 3]");

    // With a source, a new target hears the sources instead of the current values.
    auto late = std::make_shared<CountingTarget>("late");
    b->insertTarget(late, true);
    // The stored [9, 3] is fully defined, so without a source this insertion would have called the
    // target once.
    EXPECT_EQ(late->calls.load(), 0);
    EXPECT_TRUE(b->removeSource("list"));
    EXPECT_EQ(b->getNumSources(), 1);
}

TEST(ScriptBroadcaster, TheDebugChildrenAreNamedAfterTheArguments)
{
    BroadcasterRig rig;

    auto* named = rig.make("b", R"(["a", "b"])");
    ASSERT_EQ(named->getNumChildren(), 2);
    EXPECT_EQ(named->getChild(0)->getNameText(), "%PARENT%.a");
    EXPECT_EQ(named->getChild(1)->getNameText(), "%PARENT%.b");
    // An index past the last argument returns null, so callers can probe for the end.
    EXPECT_EQ(named->getChild(2), nullptr);

    named->sendSyncMessage(list({ 1, "x" }));
    EXPECT_EQ(named->getChild(1)->getValueText(), "x");

    auto* single = rig.make("c", "5");
    // A broadcaster made from a plain value has no argument names; its child is named by its
    // position instead.
    EXPECT_EQ(single->getChild(0)->getNameText(), "%PARENT%.arg0");
    EXPECT_EQ(single->getObjectName().toString(), "Broadcaster");
    EXPECT_FALSE(single->isShownInWatchTable());
    EXPECT_TRUE(single->isOfferedForAutocomplete());
}

TEST(ScriptBroadcaster, RealtimeModeDemandsInlineFunctionsAndDeliversWithoutAllocating)
{
    BroadcasterRig rig;
    RecordingErrorSink errors;
    auto* b = rig.make("b", R"(["a", "b"])");
    rig.runOk("b.setRealtimeMode(true);");
    // An ordinary function is refused when it is added, not when the first message arrives: the
    // call returns false and no target is kept.
    EXPECT_FALSE((bool) rig.eval("b.addListener(0, \"t\", function(a, b) {})"));
    EXPECT_TRUE(errors.contains("You need to use inline functions in order to ensure realtime safe execution"));
    EXPECT_EQ(b->getNumTargets(), 0);

    auto target = std::make_shared<CountingTarget>("c");
    b->insertTarget(target, false);
    // Building the array allocates, so it has to happen before the guard starts.
    const juce::var message = list({ 3, 4 });

    if (! RealtimeGuard::isAvailable())
        GTEST_SKIP() << "no real-time guard in this build";

    {
        RealtimeGuard guard;
        // This is the first message the broadcaster ever gets. In realtime mode even that one must
        // not allocate, so there is no warm-up send here.
        b->sendSyncMessage(message);
        MIVO_EXPECT_REALTIME_SAFE(guard);
    }

    EXPECT_EQ(target->lastFirst.load(), 3);
    EXPECT_EQ((int) b->getLastValues()[1], 4);
}

TEST(ScriptBroadcaster, WarmSynchronousMessagesAllocateNothing)
{
    BroadcasterRig rig;
    auto* b = rig.make("b", R"(["a", "b"])");
    auto target = std::make_shared<CountingTarget>("c");
    b->insertTarget(target, false);

    // The first message of each entry sizes the storage the later ones reuse.
    const juce::var first = list({ 1, 2 });
    const juce::var viaCallFirst[] = { 5, 6 };
    // The warm-up values differ from each other and from the later ones. Equal values would skip
    // the delivery, and the storage the test depends on would not be used.
    b->sendSyncMessage(first);
    b->callAsFunction(juce::var::NativeFunctionArgs(juce::var(), viaCallFirst, 2));

    const juce::var message = list({ 3, 4 });
    const juce::var viaCall[] = { 7, 8 };

    if (! RealtimeGuard::isAvailable())
        GTEST_SKIP() << "no real-time guard in this build";

    {
        RealtimeGuard guard;
        b->sendSyncMessage(message);
        // Checked between the two sends because the call below overwrites the recorded value.
        EXPECT_EQ(target->lastFirst.load(), 3);
        b->callAsFunction(juce::var::NativeFunctionArgs(juce::var(), viaCall, 2));
        MIVO_EXPECT_REALTIME_SAFE(guard);
    }

    EXPECT_EQ(target->lastFirst.load(), 7);
    EXPECT_EQ(target->calls.load(), 4);
    EXPECT_EQ((int) b->getLastValues()[1], 8);
}

TEST(ScriptBroadcaster, TargetsChangedDuringADeliveryTakeEffectWithTheNextOne)
{
    BroadcasterRig rig;
    rig.make("b", R"(["v"])");

    // The first target removes itself and adds a new one: this delivery still reaches the targets
    // it started with, the next one reaches the new list.
    rig.runOk("b.addListener(0, {\"id\": \"self\", \"priority\": 9}, function(v) {"
              "  log.push(\"self\" + v); b.removeListener(\"self\");"
              "  b.addListener(0, \"added\", function(x) { log.push(\"added\" + x); }); });");
    rig.runOk("b.addListener(0, \"last\", function(v) { log.push(\"last\" + v); });");
    rig.runOk("b.sendSyncMessage(1);");
    // The new values are stored before the targets run, so "added" gets 1 as its initial call in
    // the middle of the delivery. The delivery itself does not reach it, or "added1" would be
    // logged twice.
    EXPECT_EQ(rig.logText(), R"(["self1", "added1", "last1"])") << "the new target hears the current value when it is added";

    rig.runOk("log = []; b.sendSyncMessage(2);");
    EXPECT_EQ(rig.logText(), R"(["last2", "added2"])");
}

TEST(ScriptBroadcaster, ATargetRemovedDuringADeliveryLivesUntilTheDeliveryEndsAndNoLonger)
{
    BroadcasterRig rig;
    auto* b = rig.make("b", R"(["v"])");

    // The first target removes the second, from this thread or from another one while it waits.
    struct Remover : public CountingTarget
    {
        Remover(ScriptBroadcaster& owner, bool fromOtherThread)
            : CountingTarget("remover", 9), broadcaster(owner), otherThread(fromOtherThread)
        {
        }

        juce::Result callSync(const juce::Array<juce::var>& args) override
        {
            // The thread is joined inside the delivery, so a removal that waited for the delivery
            // to end would deadlock here.
            if (otherThread)
                std::thread([this] { removed = broadcaster.removeListener("victim"); }).join();
            else
                removed = broadcaster.removeListener("victim");

            victimAliveAfterRemoval = ! victim.expired();
            return CountingTarget::callSync(args);
        }

        ScriptBroadcaster& broadcaster;
        const bool otherThread;
        // A weak reference, so that watching the victim does not keep it alive.
        std::weak_ptr<CountingTarget> victim;
        bool removed = false, victimAliveAfterRemoval = false;
    };

    for (const bool otherThread : { false, true })
    {
        b->removeAllListeners();
        auto remover = std::make_shared<Remover>(*b, otherThread);
        auto victim = std::make_shared<CountingTarget>("victim");
        remover->victim = victim;
        b->insertTarget(remover, false);
        b->insertTarget(victim, false);

        const std::weak_ptr<CountingTarget> watch = victim;
        // Drops the test's own reference. From here on only the broadcaster keeps the victim
        // alive, and its lifetime shows when the delivery lets go of it.
        victim.reset();

        // Sends 1 in the first round and 2 in the second. The 5 at the end of each round differs
        // from both, so every send is a change and is delivered.
        b->sendSyncMessage((int) otherThread + 1);

        EXPECT_TRUE(remover->removed) << otherThread;
        EXPECT_TRUE(remover->victimAliveAfterRemoval) << otherThread << ": the delivery still walks it";
        EXPECT_TRUE(watch.expired()) << otherThread << ": gone as soon as the delivery that held it ended";
        EXPECT_EQ(b->getNumTargets(), 1) << otherThread;

        // This runs the remover again and overwrites its flags, as the victim is already gone. The
        // checks on them have to come before this line.
        b->sendSyncMessage(5);
        EXPECT_EQ(remover->calls.load(), 2) << otherThread;
    }
}

TEST(ScriptBroadcaster, ATargetReadsTheNewValuesAndARealtimeSendThatMeetsThemInUseIsDropped)
{
    BroadcasterRig rig;
    auto* b = rig.make("b", R"(["a", "b"])");
    auto* rt = rig.make("rt", R"(["v"])");
    rt->setRealtimeMode(true);

    // Reads its broadcaster's values from inside the delivery; the first call waits until released.
    struct Reader : public CountingTarget
    {
        explicit Reader(ScriptBroadcaster& owner) : CountingTarget("reader"), broadcaster(owner) {}

        juce::Result callSync(const juce::Array<juce::var>& args) override
        {
            // Reads the values in two ways, as the whole list and as the first argument's
            // property, so "[5, 6] 5" shows that both already give the new message.
            seen = juce::JSON::toString(juce::var(broadcaster.getLastValues()), true) + " "
                   + broadcaster.getDotProperty(broadcaster.getArgumentIds().getFirst()).toString();

            // The count is raised by the base call at the end, so it is still 0 throughout the
            // first call and only that one waits.
            if (calls.load() == 0)
            {
                inside.signal();
                release.wait(5000);
            }

            return CountingTarget::callSync(args);
        }

        ScriptBroadcaster& broadcaster;
        juce::String seen;
        juce::WaitableEvent inside, release;
    };

    auto reader = std::make_shared<Reader>(*b);
    // The event remembers a signal given in advance, so this reader's first call passes its wait
    // without blocking the test thread.
    reader->release.signal();
    b->insertTarget(reader, false);
    b->sendSyncMessage(list({ 5, 6 }));
    EXPECT_EQ(reader->seen, "[5, 6] 5");
    EXPECT_EQ(juce::JSON::toString(juce::var(b->getLastValues()), true), "[5, 6]") << "and after the delivery";

    // A realtime delivery holds the values while its targets run: the same thread reads them, a
    // realtime send from another thread meanwhile is dropped at once instead of waiting.
    auto realtimeReader = std::make_shared<Reader>(*rt);
    rt->insertTarget(realtimeReader, false);
    std::thread first([&] { rt->sendSyncMessage(1); });
    // Once this returns, the first send is known to be inside its target and still holding the
    // values, so the second send is sure to meet them in use.
    ASSERT_TRUE(realtimeReader->inside.wait(5000));

    std::atomic<bool> secondReturned { false };
    std::thread second([&] {
        rt->sendSyncMessage(2);
        secondReturned = true;
    });

    // The limit of 2000 ms is shorter than the 5000 ms the reader may wait, so a second send that
    // blocked could not pass by outlasting the first.
    EXPECT_TRUE(pumpUntil([&] { return secondReturned.load(); }, 2000)) << "the second send waited for the first";
    realtimeReader->release.signal();
    // Joining comes before reading seen, a plain string that the first thread writes.
    first.join();
    second.join();

    EXPECT_EQ(realtimeReader->seen, "[1] 1");
    EXPECT_EQ(realtimeReader->calls.load(), 1);
    // The dropped 2 is lost altogether: it is neither delivered nor stored for later.
    EXPECT_EQ(juce::JSON::toString(juce::var(rt->getLastValues()), true), "[1]");
}

TEST(ScriptBroadcaster, ARealtimeDeliveryRefusesChangesToItsOwnTargets)
{
    BroadcasterRig rig;
    RecordingErrorSink errors;
    auto* b = rig.make("b", R"(["v"])");
    b->setRealtimeMode(true);

    struct Meddler : public CountingTarget
    {
        Meddler(ScriptBroadcaster& owner) : CountingTarget("meddler"), broadcaster(owner) {}

        juce::Result callSync(const juce::Array<juce::var>& args) override
        {
            broadcaster.insertTarget(std::make_shared<CountingTarget>("late"), false);
            // The flag starts as true, so finding false afterwards proves that the call ran and
            // was refused.
            removed = broadcaster.removeListener("meddler");
            return CountingTarget::callSync(args);
        }

        ScriptBroadcaster& broadcaster;
        bool removed = true;
    };

    auto meddler = std::make_shared<Meddler>(*b);
    b->insertTarget(meddler, false);
    b->sendSyncMessage(1);

    EXPECT_EQ(meddler->calls.load(), 1);
    EXPECT_FALSE(meddler->removed);
    // One target remains: "late" was not added and the meddler was not removed.
    EXPECT_EQ(b->getNumTargets(), 1);
    EXPECT_TRUE(errors.contains("can't change while it delivers in realtime mode"));

    // Outside the delivery the same changes work.
    b->insertTarget(std::make_shared<CountingTarget>("late"), false);
    EXPECT_EQ(b->getNumTargets(), 2);
}

TEST(ScriptBroadcaster, AJobWhoseBroadcasterIsGoneDeliversNothing)
{
    ActiveBroadcasterRig rig;
    auto target = std::make_shared<CountingTarget>("c");

    {
        PoolGate gate(rig);
        // Declared after the gate, so it is destroyed before the gate opens. The job is still
        // queued when its broadcaster goes, which is the case under test.
        ScriptBroadcaster::Ptr b(new ScriptBroadcaster(rig.processor, juce::JSON::parse(R"(["v"])")));
        b->insertTarget(target, false);
        b->sendAsyncMessage(1);
        EXPECT_EQ(gate.pool.getNumQueued(JavascriptThreadPool::Kind::HighPriorityCallback), 1);
    }

    pumpUntil([&] { return JavascriptThreadPool::getFor(rig.mc).getNumQueued(JavascriptThreadPool::Kind::HighPriorityCallback) == 0; });
    // An empty queue only says the job was taken, not that it has finished. The pause lets a wrong
    // delivery happen before the count is read.
    juce::Thread::sleep(50);
    EXPECT_EQ(target->calls.load(), 0);
}

TEST(ScriptBroadcaster, DeliveriesFromTheAudioMessageAndScriptingThreadsRunTogether)
{
    ActiveBroadcasterRig rig;
    auto* b = rig.make("b", R"(["a", "b"])");
    auto* realtime = rig.make("rt", R"(["a"])");
    realtime->setRealtimeMode(true);

    auto stable = std::make_shared<CountingTarget>("stable");
    auto realtimeTarget = std::make_shared<CountingTarget>("rtTarget");
    b->insertTarget(stable, false);
    realtime->insertTarget(realtimeTarget, false);

    std::atomic<int> audioSends { 0 }, scriptSends { 0 };

    // The audio thread sends to the realtime broadcaster, the scripting thread and a worker send
    // asynchronous messages, the message thread sends synchronously and changes the targets.
    CallbackThread audio("audio sender", [&] {
        const juce::var v = audioSends.fetch_add(1);
        realtime->sendSyncMessage(v);
        // The first value tells the senders apart: 1 for the audio thread, 2 and 3 for the
        // scripting thread, 4 for the message thread. The counter in second place makes successive
        // messages of one sender differ.
        b->sendAsyncMessage(list({ 1, (int) v }));
    }, 0);

    CallbackThread worker("worker", [&] {
        auto& pool = JavascriptThreadPool::getFor(rig.mc);
        // The job uses the counter by reference but takes the broadcaster pointer by value, as it
        // can run after the worker's callback has returned.
        pool.addJob(JavascriptThreadPool::Kind::HighPriorityCallback, rig.processor, [&, b](Processor*) {
            const int n = scriptSends.fetch_add(1);
            b->sendAsyncMessage(list({ 2, n }));
            b->sendSyncMessage(list({ 3, n }));
            return juce::Result::ok();
        });
        // The results are thrown away. The calls are there to read the values from another thread
        // while deliveries change them.
        juce::ignoreUnused(b->getLastValues(), realtime->getLastValues(), b->getChild(1)->getValueText());
    }, 1);

    audio.startThread();
    worker.startThread();

    const auto end = juce::Time::getMillisecondCounter() + 400;
    int round = 0;

    while (juce::Time::getMillisecondCounter() < end)
    {
        b->sendSyncMessage(list({ 4, round }));
        // The names cycle through three. Round 2 adds extra2 and removes extra0, round 3 adds
        // extra0 and removes extra1, so the lists keep changing without growing from round to
        // round.
        auto extra = std::make_shared<CountingTarget>("extra" + juce::String(round % 3));
        b->insertTarget(extra, false);
        // The same target sits in both broadcasters, so two threads may call it at the same time.
        realtime->insertTarget(extra, false);
        b->removeListener("extra" + juce::String((round + 1) % 3));
        realtime->removeListener("extra" + juce::String((round + 1) % 3));
        pumpUntil([] { return false; }, 1);
        ++round;
    }

    // Both senders stop before the queue is drained; otherwise they would keep filling it.
    audio.stopThread(2000);
    worker.stopThread(2000);
    pumpUntil([&] { return JavascriptThreadPool::getFor(rig.mc).getNumQueued(JavascriptThreadPool::Kind::HighPriorityCallback) == 0; }, 2000);

    // The loop alone sends one changed message per round, so a count above that shows that
    // messages from the other threads arrived too.
    EXPECT_GT(stable->calls.load(), round);
    // Realtime sends may be dropped when they meet another user of the values, so the number of
    // deliveries cannot be tied to the number of sends.
    EXPECT_GT(realtimeTarget->calls.load(), 0);
    EXPECT_EQ(b->getLastValues().size(), 2);
    EXPECT_EQ(realtime->getLastValues().size(), 1);

    // The jobs above refer to this test's counters: none may run once they are gone.
    rig.mc.getScriptThread()->stop();
}
} // namespace mivo::test
