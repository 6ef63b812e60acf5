/*
 * Drives the engine from native code, as a script processor would. Callbacks are registered by
 * name and then addressed by index: their parameters go into slots, executeCallback runs the body
 * and returns its value, and errors arrive through a juce::Result. Functions can also be called
 * directly, by value or as a function object. The later tests cover the notification constants,
 * the announcement of the engine's destruction, the slots each thread has of its own, and passes
 * that rewrite compiled bodies.
 */
#include "tests/scripting/interpreter/InterpreterTestHelpers.h"

#include <thread>


using mivo::MivoJavascriptEngine;
using mivo::test::sameValue;

namespace
{
/** An engine with the two callbacks a MIDI script processor would add. */
struct CallbackEngine
{
    // The order of registration gives the indices used later: onNoteOn is 0, onControl is 1. The
    // second argument is the number of parameters a definition must have.
    CallbackEngine()
    {
        engine.addCallback("onNoteOn", 2, 10.0);
        engine.addCallback("onControl", 1, 10.0);
    }

    // The callback code is compiled only if the init code ran, so the result is that of the first
    // step to fail.
    juce::Result compile(const juce::String& initCode, const juce::String& noteOnCode)
    {
        auto r = engine.execute(initCode, true, "onInit");

        if (r.wasOk())
            r = engine.execute(noteOnCode, false, "onNoteOn");

        return r;
    }

    juce::var noteOn(const juce::var& number, const juce::var& velocity, juce::Result& r)
    {
        engine.setCallbackParameter(0, 0, number);
        engine.setCallbackParameter(0, 1, velocity);
        return engine.executeCallback(0, &r);
    }

    MivoJavascriptEngine engine;
};

TEST(Callbacks, RunWithTheirParametersAndReturnTheBodysValue)
{
    CallbackEngine e;
    ASSERT_TRUE(e.compile("reg count = 0;", "function onNoteOn(number, velocity) { local sum = number + velocity; count++; return sum; }").wasOk());

    // Starts as a failure, so wasOk below shows that the run wrote its result.
    auto r = juce::Result::fail("untouched");
    EXPECT_TRUE(sameValue(e.noteOn(60, 100, r), juce::var(static_cast<juce::int64>(160))));
    EXPECT_TRUE(r.wasOk());
    EXPECT_TRUE(sameValue(e.noteOn(1, 2, r), juce::var(static_cast<juce::int64>(3))));

    // After a run neither parameters nor locals keep a value, while the reg variable does: count
    // sits in register 0 and reads 2 after two runs.
    auto* cb = e.engine.getRootObject()->getRootData().callbacks[0].get();
    EXPECT_TRUE(cb->parameterValues[0].isVoid());
    EXPECT_TRUE(cb->parameterValues[1].isVoid());
    EXPECT_TRUE(cb->locals["sum"].isVoid());
    EXPECT_TRUE(sameValue(e.engine.getRootObject()->getRootData().registerSlots.getRegisterValue(0), juce::var(static_cast<juce::int64>(2))));
}

TEST(Callbacks, MissingIndexOrBodyLeavesTheResultAlone)
{
    CallbackEngine e;
    ASSERT_TRUE(e.compile("", "function onNoteOn(a, b) {}").wasOk());

    // An empty body and an index past the two registered callbacks both return void and leave r as
    // it was, so a caller has to give r a meaningful starting value.
    auto r = juce::Result::fail("untouched");
    EXPECT_TRUE(e.engine.executeCallback(0, &r).isVoid());
    EXPECT_EQ(r.getErrorMessage(), "untouched");
    EXPECT_TRUE(e.engine.executeCallback(7, &r).isVoid());
    EXPECT_EQ(r.getErrorMessage(), "untouched");

    // Out-of-range parameter slots are ignored rather than written past the four slots.
    e.engine.setCallbackParameter(0, 4, 1);
    e.engine.setCallbackParameter(0, -1, 1);
    e.engine.setCallbackParameter(9, 0, 1);
}

TEST(Callbacks, ErrorsNameTheCallbackLineAndColumn)
{
    CallbackEngine e;
    // Compiles although x is undeclared: the assignment is rejected only when the body runs.
    // Column 41 is the equals sign.
    ASSERT_TRUE(e.compile("", "function onNoteOn(number, velocity) { x = 1; }").wasOk());

    auto r = juce::Result::ok();
    EXPECT_TRUE(e.noteOn(1, 2, r).isVoid());
    const juce::String message = "Unqualified assignments are not supported anymore. Use `var` or `const var` or `reg` for definitions";
    EXPECT_EQ(r.getErrorMessage(), "onNoteOn() - Line 1, column 41: " + message + " ");

    e.engine.setCallStackInErrors(true);
    e.noteOn(1, 2, r);
    EXPECT_EQ(r.getErrorMessage(), message + " \n:\t\t\tonNoteOn() - Line 1, column 41\t\n");
}

TEST(Callbacks, ADefinitionWithTheWrongParameterCountFailsAtTheMatch)
{
    CallbackEngine e;
    // The callback was registered with two parameters, so after the first name the parser expects
    // a comma; column 25 is the closing parenthesis it finds.
    const auto r = e.compile("", "function onNoteOn(number) { }");
    EXPECT_EQ(r.getErrorMessage(), "onNoteOn() - Line 1, column 25: Found ')' when expecting ',' ");
}

TEST(Callbacks, NativeCodeCallsScriptAndInlineFunctions)
{
    MivoJavascriptEngine engine;
    ASSERT_TRUE(engine.execute("function twice(a) { return a * 2; } inline function add(a, b) { return a + b; } var g = add;", true).wasOk());

    auto* root = engine.getRootObject();
    juce::var arguments[] = { 3, 4 };
    auto r = juce::Result::fail("");

    // The count of 1 passes only the 3, hence 6. The same array then goes to the inline function,
    // which uses both values: 3 + 4 = 7.
    EXPECT_TRUE(sameValue(engine.callFunction(root->getProperty("twice"), { juce::var(), arguments, 1 }, &r), juce::var(static_cast<juce::int64>(6))));
    EXPECT_TRUE(r.wasOk());

    EXPECT_TRUE(sameValue(engine.runInlineFunction(root->getProperty("g"), arguments, &r), juce::var(static_cast<juce::int64>(7))));
    EXPECT_TRUE(r.wasOk());

    // More values than parameters are dropped instead of overrunning the argument slots.
    juce::var many[] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    EXPECT_TRUE(sameValue(engine.callFunction(root->getProperty("g"), { juce::var(), many, 8 }, &r), juce::var(static_cast<juce::int64>(3))));

    EXPECT_TRUE(engine.runInlineFunction(juce::var::undefined(), arguments, &r).isVoid());
    EXPECT_EQ(r.getErrorMessage(), "No valid function");

    EXPECT_EQ(engine.listInlineFunctions(2).joinIntoString(","), "add");
}

TEST(Callbacks, ErrorsOfFunctionsCalledFromNativeCodeUseTheFunctionPrefix)
{
    MivoJavascriptEngine engine;
    engine.setCallStackInErrors(true);
    ASSERT_TRUE(engine.execute("function bad() { return [] - 1; }", true).wasOk());

    auto r = juce::Result::ok();
    engine.callFunction(engine.getRootObject()->getProperty("bad"), { juce::var(), nullptr, 0 }, &r);
    // Column 31 is the semicolon after the operands, not the minus at 28. The stack entry reads
    // function(), although the script names it bad.
    EXPECT_EQ(r.getErrorMessage(), "- is not allowed on the Array type \n:\t\t\tfunction() - Line 1, column 31\t\n");
}

TEST(Callbacks, AFunctionObjectTakenOnceIsCalledAsItsValueWouldBe)
{
    MivoJavascriptEngine engine;
    ASSERT_TRUE(engine.execute("var calls = 0; function f(a, b) { calls++; return this.k + a * b; } function bad(a) { return [] - a; }", true).wasOk());

    auto* root = engine.getRootObject();
    // Bound as this for the calls, so this.k is 10 and f(3, 4) gives 10 + 12 = 22 either way.
    auto self = juce::JSON::parse(R"({"k": 10})");

    struct Case
    {
        const char* function;
        juce::var first;
        juce::var second;
    };

    const Case cases[] = { { "f", 3, 4 }, { "f", 2.5, 2 }, { "bad", 1, 0 }, { "f", "x", 1 } };

    for (const auto& c : cases)
    {
        const auto value = root->getProperty(c.function);
        auto* functionObject = value.getDynamicObject();
        ASSERT_NE(functionObject, nullptr) << c.function;

        const juce::var arguments[] = { c.first, c.second };
        // The second result starts with an error, so a call that leaves it unwritten cannot pass
        // for a successful one.
        auto byValue = juce::Result::ok(), byObject = juce::Result::fail("not called");
        const auto expected = engine.callFunction(value, { self, arguments, 2 }, &byValue);
        const auto got = engine.callFunctionObject(*functionObject, { self, arguments, 2 }, &byObject);

        EXPECT_TRUE(sameValue(got, expected)) << c.function << ": " << got.toString() << " against " << expected.toString();
        EXPECT_EQ(byObject.getErrorMessage(), byValue.getErrorMessage()) << c.function;
    }

    // Three of the four rows call f, each twice, which makes 6. The increment is the first
    // statement of f, so it counts even if the rest raises an error.
    EXPECT_EQ((int) root->getProperty("calls"), 6);
}

TEST(InlineFunctions, AreNotReentrant)
{
    MivoJavascriptEngine engine;
    // With separate slots per call f(f(1)) would be 3; here the nested call in the argument ends
    // in an error instead.
    const auto r = engine.execute("inline function f(a) { local t = a; return a + 1; } var x = f(f(1));", true);
    EXPECT_TRUE(r.getErrorMessage().contains("Accessing parameter reference outside the function call")) << r.getErrorMessage();

    // Recursion fails in the same way, where separate slots would give 2. The engine still takes
    // new code after the error above.
    const auto r2 = engine.execute("inline function g(a) { if (a > 0) g(a - 1); return a; } var y = g(2);", true);
    EXPECT_TRUE(r2.getErrorMessage().contains("Accessing parameter reference outside the function call")) << r2.getErrorMessage();
}

TEST(Notifications, TheRootConstantsReadAsSyncAndAsync)
{
    MivoJavascriptEngine engine;
    auto* root = engine.getRootObject();
    EXPECT_TRUE(sameValue(root->getProperty("SyncNotification"), 911));
    EXPECT_TRUE(sameValue(root->getProperty("AsyncNotification"), 912));
    // Besides the two constants, plain 1 and 0 are accepted and count as synchronous and not
    // synchronous.
    EXPECT_TRUE(mivo::isSynchronousNotification(911));
    EXPECT_FALSE(mivo::isSynchronousNotification(912));
    EXPECT_TRUE(mivo::isSynchronousNotification(1));
    EXPECT_FALSE(mivo::isSynchronousNotification(0));
}
} // namespace

namespace
{
TEST(Engine, DestructionIsAnnouncedBeforeTheRootGoes)
{
    struct Watcher
    {
        bool told = false;
        bool rootWasAlive = false;

        JUCE_DECLARE_WEAK_REFERENCEABLE(Watcher)
    };

    // Declared outside the block so that it outlives the engine, whose destruction at the closing
    // brace has to reach it.
    Watcher watcher;
    {
        MivoJavascriptEngine engine;
        auto* engineAddress = &engine;
        engine.destroyBroadcaster.addListener(watcher, [engineAddress](Watcher& w, bool value) {
            w.told = value;
            // The engine is already being destroyed when this runs, so it finds a root only if the
            // announcement comes before the root is released.
            w.rootWasAlive = engineAddress->getRootObject() != nullptr;
        }, false);
        EXPECT_FALSE(watcher.told);
    }

    EXPECT_TRUE(watcher.told);
    EXPECT_TRUE(watcher.rootWasAlive);
}

TEST(InlineFunctions, LocalsAndReturnValuesArePerThread)
{
    MivoJavascriptEngine engine;
    // The local t gets a value only for a positive a, so f(0) answers -1 unless a t from another
    // call shows through.
    ASSERT_TRUE(engine.execute("inline function f(a) { local t; if (a > 0) t = a; return isDefined(t) ? t : -1; }", true).wasOk());

    auto* f = engine.getRootObject()->getRootData().findInlineFunction("f");
    ASSERT_NE(f, nullptr);

    juce::var one[] = { 1 };
    auto r = juce::Result::ok();
    EXPECT_TRUE(sameValue(engine.runInlineFunction(juce::var(f), one, &r), 1));
    EXPECT_TRUE(sameValue(f->returnValue.get(), 1));

    // Another thread starts with its own, empty slots.
    juce::var otherThreadsReturnValue, otherThreadsResult;
    // The main thread's call left 1 in returnValue. This thread must not see it: the slot is void
    // before its own call, and that call gives -1.
    std::thread other([&] {
        juce::var zero[] = { 0 };
        otherThreadsReturnValue = f->returnValue.get();
        otherThreadsResult = engine.runInlineFunction(juce::var(f), zero, nullptr);
    });
    other.join();

    EXPECT_TRUE(otherThreadsReturnValue.isVoid());
    EXPECT_TRUE(sameValue(otherThreadsResult, juce::var(static_cast<juce::int64>(-1))));
    EXPECT_TRUE(sameValue(f->returnValue.get(), 1));
}
} // namespace

//==============================================================================
namespace
{
/** Turns every literal 1 into a literal 2, so a rewritten body answers differently. */
struct OnesToTwos : MivoJavascriptEngine::RootObject::StatementRewritePass
{
    using RO = MivoJavascriptEngine::RootObject;

    juce::String getPassName() const override { return "Ones to twos"; }

    // A null parent marks the top statement of a body. Returning child keeps the node, and a new
    // literal takes over the old location. Only int64 is matched, the type of a whole number in a
    // script, so 1.0 stays as it is.
    RO::Statement* getReplacement(RO::Statement* parent, RO::Statement* child) override
    {
        ++numVisited;

        if (parent == nullptr)
            ++numTops;

        if (auto* literal = dynamic_cast<RO::LiteralValue*>(child))
            if (literal->value.isInt64() && static_cast<juce::int64>(literal->value) == 1)
                return new RO::LiteralValue(literal->location, juce::var(static_cast<juce::int64>(2)));

        return child;
    }

    int numVisited = 0;
    int numTops = 0;
};

struct ReportReceiver : mivo::ScriptEngineOwner
{
    void setRewriteReport(const juce::String& r) override
    {
        report = r;
        ++numReports;
    }

    juce::String report;
    int numReports = 0;
};
} // namespace

TEST(RewritePasses, RunOverEveryCompiledBodyAfterTheCodeRanAndReportWhatChanged)
{
    ReportReceiver owner;
    MivoJavascriptEngine engine(&owner);
    engine.addCallback("onNoteOn", 2, 10.0);

    // Without a pass nothing is reported.
    ASSERT_TRUE(engine.execute("var before = 1;", true).wasOk());
    EXPECT_EQ(owner.numReports, 0);

    auto* pass = new OnesToTwos();
    engine.getRootObject()->getRootData().rewritePasses.emplace_back(pass);

    // The init code runs before the pass: its own results keep the ones.
    ASSERT_TRUE(engine.execute("function f() { return 1; }"
                               "inline function g() { return 1 + 1; }"
                               "namespace N { inline function h(x) { if (x) return 1; return 0; } }"
                               "var r = f() + g();",
                               true)
                    .wasOk());
    EXPECT_TRUE(sameValue(engine.getRootObject()->getProperty("r"), juce::var(juce::int64(3))));

    // f's body (1), g's body (2) and h's body (1).
    EXPECT_TRUE(owner.report.startsWith("Ones to twos: 4\nOptimization Duration: ")) << owner.report;
    // The duration differs from run to run, so only the two ends of the report are compared.
    EXPECT_TRUE(owner.report.endsWith("ms")) << owner.report;
    EXPECT_EQ(owner.numReports, 1);

    // The bodies compiled earlier are now rewritten: f gives 2, g gives 2 + 2 = 4 and h gives 2,
    // which makes 8.
    ASSERT_TRUE(engine.execute("var r2 = f() + g() + N.h(true);", true).wasOk());
    EXPECT_TRUE(sameValue(engine.getRootObject()->getProperty("r2"), juce::var(juce::int64(8))));

    // The callback body is rewritten once it exists; nothing is left to change afterwards.
    const int reportsBefore = owner.numReports;
    ASSERT_TRUE(engine.execute("function onNoteOn(a, b) { return 1; }", false, "onNoteOn").wasOk());
    // The count is for this run alone: 1 for the new body, not 4 + 1.
    EXPECT_EQ(owner.report.upToFirstOccurrenceOf("\n", false, false), "Ones to twos: 1");
    EXPECT_EQ(owner.numReports, reportsBefore + 1);

    juce::Result result = juce::Result::ok();
    EXPECT_TRUE(sameValue(engine.executeCallback(0, &result), juce::var(juce::int64(2))));
    EXPECT_TRUE(result.wasOk());

    // Each body's top statement is offered too.
    EXPECT_GT(pass->numTops, 0);
    // More visits than tops means that nodes inside the statements were offered as well.
    EXPECT_GT(pass->numVisited, pass->numTops);
}
