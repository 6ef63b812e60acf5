/*
 * Checks two kinds of source that a broadcaster gathers while scripts use it: the places that call
 * it, and the objects that hold it as their callback. Each test makes a broadcaster through a rig,
 * feeds it recorded locations or runs script code, and inspects its source list. It then adds a
 * target and reads the log, because the two kinds differ in whether a new target hears the current
 * values.
 */
#include "scripting/broadcaster/BroadcasterSourceRig.h"

#include "scripting/broadcaster/sources/ScriptCallListener.h"
#include "scripting/objects/ScriptTimer.h"

using namespace mivo;
using namespace mivo::test;
using Broadcaster = ScriptingObjects::ScriptBroadcaster;

TEST(BroadcasterScriptSources, CallSitesAreRecordedOncePerPlaceForSendMessageAndTheArguments)
{
    BroadcasterSourceRig rig;
    auto* bc = rig.make("bc", R"(["a", "b"])");

    auto at = [](const char* file, int position) {
        DebugableObjectBase::SourceLocation l;
        l.fileName = file;
        l.charNumber = position;
        return l;
    };

    // A place is the file name together with the position, so position 10 counts once in the
    // unnamed file and once more in Other.js.
    EXPECT_TRUE(bc->recordFunctionCallSite("sendMessage", at("", 10)));
    EXPECT_FALSE(bc->recordFunctionCallSite("sendMessage", at("", 10))) << "the same place";
    EXPECT_TRUE(bc->recordFunctionCallSite("b", at("", 40)));
    EXPECT_TRUE(bc->recordFunctionCallSite("sendMessage", at("Other.js", 10)));
    EXPECT_FALSE(bc->recordFunctionCallSite("addListener", at("", 90))) << "no message function";
    EXPECT_FALSE(bc->recordFunctionCallSite("c", at("", 91))) << "no argument";

    // One source holds every place, in the order they were first met.
    ASSERT_EQ(bc->getNumSources(), 1);
    auto* calls = dynamic_cast<Broadcaster::ScriptCallListener*>(bc->getSources().front().get());
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(calls->getItemId().toString(), "ScriptFunctionCalls");
    EXPECT_EQ(calls->metadata.colour, 0xFFC65638u);
    ASSERT_EQ(calls->getNumCallItems(), 3);
    EXPECT_EQ(calls->getCallItem(1)->functionName, "b");
    EXPECT_EQ(calls->getCallItem(2)->location.fileName, "Other.js");
    EXPECT_EQ(calls->getItemObjects().size(), 3);

    // A new target is not called by it.
    rig.runOk(R"(bc.sendSyncMessage([1, 2]); bc.addListener("", "t", rec2);)");
    // Both arguments hold values by now, so the empty log is due to the kind of source and not to
    // a void argument.
    EXPECT_EQ(rig.takeLog(), "[]");
}

TEST(BroadcasterScriptSources, ObjectsThatCallTheBroadcasterAreSourcesNamedByTheirCallback)
{
    BroadcasterSourceRig rig;
    auto* bc = rig.make("bc", R"(["a"])");
    // The engine's property holds the reference to the timer, which lets the script release it
    // later by assigning undefined.
    rig.engine()->setRootProperty("t1", juce::var(new ScriptingObjects::TimerObject(rig.processor)));
    rig.engine()->setRootProperty("t2", juce::var(new ScriptingObjects::TimerObject(rig.processor)));

    rig.runOk("t1.setTimerCallback(bc); t2.setTimerCallback(bc);");
    // Unlike call sites, which share one source, two timers with the same broadcaster make two
    // sources.
    ASSERT_EQ(bc->getNumSources(), 2);

    for (const auto& s : bc->getSources())
    {
        EXPECT_TRUE(s->getItemId().toString().endsWith(".onTimerCallback")) << s->getItemId().toString();
        ASSERT_EQ(s->getItemObjects().size(), 1);
        EXPECT_NE(dynamic_cast<ScriptingObjects::TimerObject*>(s->getItemObjects()[0].getObject()), nullptr);
    }

    // A new target hears the current values once per such source, and nothing while one is void.
    rig.runOk(R"(bc.addListener("", "t", rec1);)");
    EXPECT_EQ(rig.takeLog(), "[]");
    // The send reaches rec1, which logs [7]. Adding t2 then calls its function once for each of
    // the two timer sources, which logs 7 twice.
    rig.runOk(R"(bc.sendSyncMessage(7); bc.addListener("", "t2", function(a) { log.push(a); });)");
    EXPECT_EQ(rig.takeLog(), "[[7], 7, 7]");

    // The objects going leaves their sources, which then list nothing.
    rig.runOk("t1 = undefined; t2 = undefined;");
    for (const auto& s : bc->getSources())
        EXPECT_TRUE(s->getItemObjects().isEmpty());
}
