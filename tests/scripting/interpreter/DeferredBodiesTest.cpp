// A function literal handed straight to a method that keeps it for drawing or the mouse
// (setPaintRoutine, registerFunction, setMouseCallback, setTimerCallback) has its body parsed when it is first
// called, once an earlier compile of the same long text has read that body without an error:
// every later compile still reports the errors of the whole text, and a call gives what the
// eagerly parsed body gives.
#include "tests/scripting/interpreter/InterpreterTestHelpers.h"

#include "scripting/interpreter/nodes/Functions.h"
#include "scripting/interpreter/parser/ScriptTokeniser.h"

#include <atomic>
#include <thread>
#include <vector>

using mivo::MivoJavascriptEngine;
using mivo::ScriptTokenStream;
using mivo::test::ScriptRun;
using mivo::test::sameValue;

using RootObject = MivoJavascriptEngine::RootObject;

namespace
{
/** A long text (so that every compile walks one token stream) whose object "painter" keeps the
    functions given to its methods in "kept", the way interface objects do; body is the text of
    the calls that hand them over. */
juce::String keptFunctionsText(const juce::String& seed, const juce::String& body)
{
    juce::String text;
    text << "var kept = [];\n"
         << "var painter = { \"setPaintRoutine\": function(f) { kept.push(f); },\n"
         << "                \"registerFunction\": function(name, f) { kept.push(f); },\n"
         << "                \"setMouseCallback\": function(f) { kept.push(f); },\n"
         << "                \"setTimerCallback\": function(f) { kept.push(f); },\n"
         << "                \"setControlCallback\": function(f) { kept.push(f); } };\n"
         << "const var SCALE = 3;\n"
         << "reg level = 2;\n"
         << "inline function twice(x) { return x * 2; }\n"
         << "var seed = \"" << seed << "\";\n"
         << body;

    for (int i = 0; static_cast<size_t>(text.getNumBytesAsUTF8()) < 2 * ScriptTokenStream::minSharedBytes; ++i)
        text << "var filler" << i << " = " << i << ";\n";

    return text;
}

RootObject::FunctionObject* keptFunction(const ScriptRun& run, int index)
{
    const auto kept = run.get("kept");
    return kept.isArray() && index < kept.size() ? dynamic_cast<RootObject::FunctionObject*>(kept[index].getObject()) : nullptr;
}

/** The value or error text of a call made as a later run of the engine. */
juce::String callResult(ScriptRun& run, const juce::String& call)
{
    const auto r = run.engine.execute("var callResult = " + call + ";", false, "onInit");
    return r.failed() ? "error: " + r.getErrorMessage() : juce::JSON::toString(run.get("callResult"), true);
}

const char* const drawingCalls = "painter.setPaintRoutine(function(g)\n"
                                 "{\n"
                                 "    var sum = 0;\n"
                                 "    for (var i = 0; i < g.length; i++)\n"
                                 "        sum += twice(g[i]) * SCALE + level;\n"
                                 "    return seed + \":\" + sum;\n"
                                 "});\n"
                                 "painter.registerFunction(\"drawKnob\", function(g, obj) { return obj.name + \"/\" + g; });\n"
                                 "painter.setMouseCallback(function(event) { return event.x > 10 ? \"right\" : \"left\"; });\n"
                                 "painter.setTimerCallback(function() { return level; });\n"
                                 "painter.setControlCallback(function(c, v) { return v * level; });\n";
} // namespace

TEST(DeferredBodies, AKeptFunctionIsParsedAtItsFirstCallAndGivesWhatTheEagerlyParsedOneGives)
{
    const auto text = keptFunctionsText("first", drawingCalls);
    ScriptRun eager(text);
    ScriptRun deferred(juce::String::fromUTF8(text.toRawUTF8()));
    ASSERT_TRUE(eager.result.wasOk()) << eager.result.getErrorMessage();
    ASSERT_TRUE(deferred.result.wasOk()) << deferred.result.getErrorMessage();

    for (int i = 0; i < 5; ++i)
    {
        ASSERT_NE(keptFunction(eager, i), nullptr);
        ASSERT_NE(keptFunction(deferred, i), nullptr);
        EXPECT_FALSE(keptFunction(eager, i)->isBodyDeferred()) << "the first compile of a text reads every body";
    }

    EXPECT_TRUE(keptFunction(deferred, 0)->isBodyDeferred());
    EXPECT_TRUE(keptFunction(deferred, 1)->isBodyDeferred());
    EXPECT_TRUE(keptFunction(deferred, 2)->isBodyDeferred());
    EXPECT_TRUE(keptFunction(deferred, 3)->isBodyDeferred()) << "a timer's call is a job on the scripting thread";
    EXPECT_FALSE(keptFunction(deferred, 4)->isBodyDeferred()) << "a control callback may run on the audio thread";

    const char* const calls[] = { "kept[0]([1, 2, 3])", "kept[1](0.5, { \"name\": \"Gain\" })", "kept[2]({ \"x\": 12 })",
                                  "kept[2]({ \"x\": 2 })", "kept[3]()", "kept[4](0, 3)", "kept[0]([])" };

    for (auto* call : calls)
        EXPECT_EQ(callResult(deferred, call), callResult(eager, call)) << call;

    callResult(deferred, "kept[0]([1, 2, 3])");
    EXPECT_TRUE(sameValue(deferred.get("callResult"), "first:42"));
    EXPECT_FALSE(keptFunction(deferred, 0)->isBodyDeferred());

    // Its text is the function's text either way.
    EXPECT_EQ(keptFunction(deferred, 1)->getFunctionCode(), keptFunction(eager, 1)->getFunctionCode());
}

TEST(DeferredBodies, AnErrorInAKeptFunctionsBodyIsReportedByEveryCompile)
{
    const auto text = keptFunctionsText("broken", "painter.setPaintRoutine(function(g)\n{\n    var x = (1 + ;\n});\n");
    ScriptRun first(text);
    ScriptRun second(juce::String::fromUTF8(text.toRawUTF8()));
    ASSERT_TRUE(first.result.failed());
    EXPECT_EQ(second.result.getErrorMessage(), first.result.getErrorMessage());
    EXPECT_TRUE(first.result.getErrorMessage().contains("Line 13")) << first.result.getErrorMessage();

    // An error after a body that did read is still raised where it stands.
    const auto later = keptFunctionsText("later", juce::String(drawingCalls) + "var y = [1, 2;\n");
    ScriptRun a(later);
    ScriptRun b(juce::String::fromUTF8(later.toRawUTF8()));
    ASSERT_TRUE(a.result.failed());
    EXPECT_EQ(b.result.getErrorMessage(), a.result.getErrorMessage());
}

// What a body names means what it meant when its function was compiled: a const, global or
// namespace declared by a later compile is as unknown to a deferred body as to one read then.
TEST(DeferredBodies, AKeptFunctionSeesTheDeclarationsOfItsCompileOnly)
{
    const auto text = keptFunctionsText("names",
                                        "painter.setPaintRoutine(function(g) { return typeof LATER + \"|\" + typeof Later; });\n"
                                        "painter.registerFunction(\"draw\", function(g) { var copy = g; return copy + SCALE; });\n");
    ScriptRun eager(text);
    ScriptRun deferred(juce::String::fromUTF8(text.toRawUTF8()));
    ASSERT_TRUE(eager.result.wasOk()) << eager.result.getErrorMessage();
    ASSERT_TRUE(deferred.result.wasOk()) << deferred.result.getErrorMessage();
    ASSERT_TRUE(keptFunction(deferred, 0)->isBodyDeferred());

    for (auto* run : { &eager, &deferred })
    {
        ASSERT_TRUE(run->engine.execute("const var LATER = 7;", false, "onInit").wasOk());
        ASSERT_TRUE(run->engine.execute("global Later = 8;", false, "onInit").wasOk());
    }

    EXPECT_EQ(callResult(deferred, "kept[0](1)"), callResult(eager, "kept[0](1)"));
    EXPECT_EQ(callResult(deferred, "kept[1](1)"), callResult(eager, "kept[1](1)"));
    EXPECT_EQ(callResult(deferred, "kept[1](1)"), "4");
}

// A body that depends on more than the declaration tables (a local of the inline function
// around it, a global) is read at compile time, as before.
TEST(DeferredBodies, ABodyThatNamesTheStateAroundItIsReadAtOnce)
{
    const auto text = keptFunctionsText("around", "global shared = 5;\n"
                                                  "painter.setPaintRoutine(function(g) { return shared + g; });\n"
                                                  "inline function make(n)\n"
                                                  "{\n"
                                                  "    local step = n;\n"
                                                  "    painter.setMouseCallback(function(event) { return event + 1; });\n"
                                                  "    painter.registerFunction(\"step\", function(g) { return g * step; });\n"
                                                  "}\n"
                                                  "make(2);\n");
    ScriptRun first(text);
    ScriptRun second(juce::String::fromUTF8(text.toRawUTF8()));
    EXPECT_EQ(second.result.getErrorMessage(), first.result.getErrorMessage());

    ScriptRun withoutLocal(keptFunctionsText("around-ok", "global shared = 5;\n"
                                                          "painter.setPaintRoutine(function(g) { return shared + g; });\n"
                                                          "inline function make(n)\n"
                                                          "{\n"
                                                          "    local step = n;\n"
                                                          "    painter.setMouseCallback(function(event) { return event + 1; });\n"
                                                          "}\n"
                                                          "make(2);\n"));
    ScriptRun again(keptFunctionsText("around-ok", "global shared = 5;\n"
                                                   "painter.setPaintRoutine(function(g) { return shared + g; });\n"
                                                   "inline function make(n)\n"
                                                   "{\n"
                                                   "    local step = n;\n"
                                                   "    painter.setMouseCallback(function(event) { return event + 1; });\n"
                                                   "}\n"
                                                   "make(2);\n"));
    ASSERT_TRUE(again.result.wasOk()) << again.result.getErrorMessage();
    EXPECT_FALSE(keptFunction(again, 0)->isBodyDeferred()) << "it names a global";
    EXPECT_TRUE(keptFunction(again, 1)->isBodyDeferred()) << "it names nothing of the inline function";
    EXPECT_EQ(callResult(again, "kept[0](1)"), callResult(withoutLocal, "kept[0](1)"));
    EXPECT_EQ(callResult(again, "kept[1](1)"), "2");
}

namespace
{
RootObject::InlineFunction::Object* inlineFunction(const ScriptRun& run, const char* name)
{
    return run.engine.getRootObject()->getRootData().findInlineFunction(juce::Identifier(name));
}

// Inline functions that only kept functions call (a look and feel's helpers), one that a kept
// function takes as a value, one that the text's own code calls, and one that only such a
// function calls.
const char* const inlineHelpers = "inline function face(g, obj)\n"
                                  "{\n"
                                  "    local label = obj.name + \"!\";\n"
                                  "    return edge(label, g);\n"
                                  "}\n"
                                  "inline function edge(a, b) { return a + \"/\" + b * SCALE; }\n"
                                  "inline function asValue(x) { return x + 1; }\n"
                                  "inline function atStart(x) { return helper(x) + level; }\n"
                                  "inline function helper(x) { return x * 10; }\n"
                                  "var started = atStart(1);\n"
                                  "painter.registerFunction(\"drawFace\", function(g, obj) { return face(g, obj); });\n"
                                  "painter.setPaintRoutine(function(g) { var f = asValue; return f(g); });\n";
} // namespace

TEST(DeferredBodies, AnInlineFunctionOnlyKeptFunctionsCallIsParsedAtItsFirstCall)
{
    const auto text = keptFunctionsText("helpers", inlineHelpers);
    ScriptRun eager(text);
    ScriptRun deferred(juce::String::fromUTF8(text.toRawUTF8()));
    ASSERT_TRUE(eager.result.wasOk()) << eager.result.getErrorMessage();
    ASSERT_TRUE(deferred.result.wasOk()) << deferred.result.getErrorMessage();

    for (auto* name : { "face", "edge", "asValue", "atStart", "helper" })
        EXPECT_FALSE(inlineFunction(eager, name)->isBodyDeferred()) << name;

    EXPECT_TRUE(inlineFunction(deferred, "face")->isBodyDeferred());
    EXPECT_TRUE(inlineFunction(deferred, "edge")->isBodyDeferred());

    // Code a compilation reaches may run on the audio thread: what it calls is read at once,
    // and so is what they call in turn.
    EXPECT_FALSE(inlineFunction(deferred, "atStart")->isBodyDeferred());
    EXPECT_FALSE(inlineFunction(deferred, "helper")->isBodyDeferred());
    EXPECT_TRUE(sameValue(deferred.get("started"), eager.get("started")));

    EXPECT_EQ(callResult(deferred, "kept[0](2, { \"name\": \"Knob\" })"), callResult(eager, "kept[0](2, { \"name\": \"Knob\" })"));
    callResult(deferred, "kept[0](2, { \"name\": \"Knob\" })");
    EXPECT_TRUE(sameValue(deferred.get("callResult"), "Knob!/6"));
    EXPECT_FALSE(inlineFunction(deferred, "face")->isBodyDeferred());
    EXPECT_FALSE(inlineFunction(deferred, "edge")->isBodyDeferred());

    // A kept function that takes one as a value reads it as it is read itself: the value may
    // be called anywhere.
    EXPECT_TRUE(inlineFunction(deferred, "asValue")->isBodyDeferred());
    EXPECT_EQ(callResult(deferred, "kept[1](4)"), callResult(eager, "kept[1](4)"));
    EXPECT_FALSE(inlineFunction(deferred, "asValue")->isBodyDeferred());
}

TEST(DeferredBodies, AnErrorInAnInlineFunctionOnlyKeptFunctionsCallIsReportedByEveryCompile)
{
    const auto text = keptFunctionsText("inline-broken", "inline function face(g)\n{\n    return g +* 2;\n}\n"
                                                         "painter.setPaintRoutine(function(g) { return face(g); });\n");
    ScriptRun first(text);
    ScriptRun second(juce::String::fromUTF8(text.toRawUTF8()));
    ASSERT_TRUE(first.result.failed());
    EXPECT_EQ(second.result.getErrorMessage(), first.result.getErrorMessage());
    EXPECT_TRUE(first.result.getErrorMessage().contains("Line 13")) << first.result.getErrorMessage();
}

// The scripting thread paints while the message thread draws the look and feel: the first calls
// of one kept function may come from both at once. (Inline functions keep a running call's values
// in their call nodes, so no two threads run one at once, deferred or not.)
TEST(DeferredBodies, ThreadsCallingAKeptFunctionFirstAtOnceGetTheSameAnswers)
{
    const auto text = keptFunctionsText("threads", drawingCalls);
    ScriptRun eager(text);
    ScriptRun deferred(juce::String::fromUTF8(text.toRawUTF8()));
    ASSERT_TRUE(deferred.result.wasOk()) << deferred.result.getErrorMessage();
    ASSERT_TRUE(keptFunction(deferred, 1)->isBodyDeferred());

    const auto f = deferred.get("kept")[1];
    constexpr int numThreads = 4, numCalls = 50;
    std::atomic<int> waiting { numThreads }, wrong { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
    {
        threads.emplace_back([&, t] {
            waiting.fetch_sub(1);

            while (waiting.load() > 0)
                std::this_thread::yield();

            for (int i = 0; i < numCalls; ++i)
            {
                auto* obj = new juce::DynamicObject();
                obj->setProperty("name", "T" + juce::String(t));
                juce::var args[] = { juce::var(i), juce::var(obj) };
                auto result = juce::Result::ok();
                const auto r = deferred.engine.callFunction(f, juce::var::NativeFunctionArgs({}, args, 2), &result);

                if (result.failed() || r.toString() != "T" + juce::String(t) + "/" + juce::String(i))
                    wrong.fetch_add(1);
            }
        });
    }

    for (auto& t : threads)
        t.join();

    EXPECT_EQ(wrong.load(), 0);
    EXPECT_FALSE(keptFunction(deferred, 1)->isBodyDeferred());
}
