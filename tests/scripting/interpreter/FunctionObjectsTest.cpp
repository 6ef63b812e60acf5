/*
 * Runs script texts through the engine and checks what calling a function leaves behind: results,
 * error texts with their position, the locals a breakpoint exposes, signatures, source texts and
 * the lifetime of compiled bodies. Native objects are registered or set as root properties before
 * the text runs, and the tests then read root properties or the returned Result. Stopper throws a
 * breakpoint from inside a call, so that the scopes on the way out can be inspected. The last part
 * covers the base classes of script objects, where a failed existence check reports a message to a
 * collector and the script carries on.
 */
#include "tests/scripting/interpreter/InterpreterTestHelpers.h"

#include "scripting/interpreter/core/DynamicScriptingObject.h"
#include "scripting/interpreter/debug/ScriptDebugInformation.h"

using mivo::ApiClass;
using mivo::MivoJavascriptEngine;
using mivo::test::i64;
using mivo::test::sameValue;
using mivo::test::ScriptRun;

using RootObject = MivoJavascriptEngine::RootObject;

namespace
{
// The column is that of the opening parenthesis, not of the name: in the first text n stands at
// column 20, foo at 22 to 24 and the parenthesis at 25. Texts are compared whole, including the
// space at their end.
TEST(FunctionCalls, CallErrorsNameTheCall)
{
    const struct
    {
        const char* script;
        const char* text;
    } cases[] = {
        { "var n = 5; var x = n.foo();", "Line 1, column 25: Unknown function 'foo' " },
        { "var s = \"a\"; s.nothing();", "Line 1, column 23: Unknown function 'nothing' " },
        { "var x = 3(1);", "Line 1, column 10: This expression is not a function! " },
    };

    for (const auto& c : cases)
        EXPECT_EQ(ScriptRun(c.script).result.getErrorMessage(), c.text) << c.script;
}

/** Runs a script with two native objects at the root whose methods are properties, as the
    interface's Content object has them: "Native" (twice, value at its fourth place) and "Other"
    (value alone); "result" holds what the script leaves there, or the error text. */
juce::String runWithNativeObjects(const juce::String& script)
{
    MivoJavascriptEngine engine;
    juce::DynamicObject::Ptr native(new juce::DynamicObject()), other(new juce::DynamicObject());
    native->setMethod("twice", [](const juce::var::NativeFunctionArgs& a) { return juce::var(static_cast<int>(a.arguments[0]) * 2); });
    native->setProperty("level", 3);
    native->setProperty("name", "native");
    // Adding 10 here and 20 in the other object makes the result tell whose method ran: value(1)
    // is 11 from Native and 21 from Other.
    native->setMethod("value", [](const juce::var::NativeFunctionArgs& a) { return juce::var(static_cast<int>(a.arguments[0]) + 10); });
    other->setMethod("value", [](const juce::var::NativeFunctionArgs& a) { return juce::var(static_cast<int>(a.arguments[0]) + 20); });
    engine.setRootProperty("Native", native.get());
    engine.setRootProperty("Other", other.get());

    const auto r = engine.execute(script, true, "onInit");

    if (r.failed())
        return "error: " + r.getErrorMessage();

    // The second argument puts the JSON text on one line, which is the form the expected arrays
    // are written in.
    return juce::JSON::toString(engine.getRootObject()->getProperty("result"), true);
}

// In the third row one call site meets Native, Other, Native, Other, and the result grows from 11
// to 1121, 112111 and 11211121. A lookup that reused the place found for the previous object would
// show up as a wrong pair of digits or an error. Other rows replace the method between calls, find
// it through a prototype, or meet an object without it on the second pass.
TEST(FunctionCalls, MethodsOfObjectsAreFoundAtEachCallOfOneCallSite)
{
    // Each call site meets objects whose methods stand at other places, change, or are missing.
    const struct
    {
        const char* script;
        const char* expected;
    } cases[] = {
        { "var result = Native.twice(4);", "8" },
        { "var x = 2; var result = Native.twice(x + 3);", "10" },
        { "var result = 0;\nfor (o in [Native, Other, Native, Other])\n    result = result * 100 + o.value(1);", "11211121" },
        { "var result = [];\nfor (o in [Other, Native, Other])\n    result.push(o.value(o == Native ? 2 : 3));", "[23, 12, 23]" },
        { "var o = { \"f\": function(x) { return x + 1; } };\nvar a = o.f(1);\no.f = function(x) { return x * 10; };\n"
          "var result = [a, o.f(2)];",
          "[2, 20]" },
        { "var base = { \"f\": function() { return 7; } };\nvar o = { \"g\": 1 };\no.prototype = base;\nvar result = [o.f(), base.f()];",
          "[7, 7]" },
        { "inline function plusFive(x) { return x + 5; }\nvar o = { \"g\": plusFive };\nvar result = [o.g(1), o.g(2)];", "[6, 7]" },
        { "var result = 0;\nfor (o in [{ \"f\": function() { return 1; } }, { \"g\": 2 }])\n    result += o.f();",
          "error: Line 3, column 18: Unknown function 'f' " },
        { "var o = { \"n\": 3 };\nvar result = o.n();", "error: Line 2, column 17: This expression is not a function! " },
        { "var result = Native.missing(1);", "error: Line 1, column 28: Unknown function 'missing' " },
        { "var result = [Native.level, Native.name, Native.value(0), Other.value(0)];", "[3, \"native\", 10, 20]" },
    };

    for (const auto& c : cases)
        EXPECT_EQ(runWithNativeObjects(c.script), c.expected) << c.script;
}

//==============================================================================
/** A native object whose "stop" raises a breakpoint, as a debugger hook does. */
struct Stopper : public mivo::ConstScriptingObject
{
    Stopper() : ConstScriptingObject(nullptr, 0)
    {
        addFunction0("stop", [](ApiClass*) -> juce::var {
            MivoJavascriptEngine::Breakpoint bp;
            // The index counts from 0 and the message from 1, hence the "Breakpoint 3 was hit" in
            // the tests below.
            bp.breakpointIndex = 2;
            throw bp;
        });
    }

    juce::Identifier getObjectName() const override { return "Stopper"; }
    // The base class answers that the object does not exist, as Unchecked shows further down, so a
    // native object that wants to pass checkObjectIsAlive has to override this.
    bool objectExists() const override { return true; }
};

struct BreakpointRun
{
    // The script runs inside the constructor, so a test gets the state after the breakpoint has
    // already unwound the calls.
    explicit BreakpointRun(const juce::String& code)
    {
        engine.registerApiClass(stopper.get());
        result = engine.execute(code, true, "onInit");
    }

    juce::var get(const char* name) const { return engine.getRootObject()->getProperty(name); }

    // Gives null when the property is missing or holds something else. The function belongs to the
    // root object, so the pointer is good while this run lives and the property is not replaced.
    RootObject::FunctionObject* function(const char* name) const
    {
        return dynamic_cast<RootObject::FunctionObject*>(get(name).getDynamicObject());
    }

    juce::ReferenceCountedObjectPtr<Stopper> stopper { new Stopper() };
    MivoJavascriptEngine engine;
    juce::Result result = juce::Result::ok();
};

// f(5) makes v = 10 and calls g(10), where b is 10 and w is 11. The breakpoint passes through g
// first and then through f, and just the first scope may be copied to the root.
TEST(FunctionBreakpoints, TheInnermostFunctionGivesTheLocalsTheRootShows)
{
    BreakpointRun run("function g(b) { var w = b + 1; Stopper.stop(); }\n"
                      "function f(a) { var v = a * 2; g(v); }\n"
                      "f(5);");

    EXPECT_TRUE(run.result.getErrorMessage().contains("Breakpoint 3 was hit")) << run.result.getErrorMessage();

    // g's locals reached the root; f's did not, as g's scope came first.
    EXPECT_TRUE(sameValue(run.get("b"), i64(10)));
    EXPECT_TRUE(sameValue(run.get("w"), i64(11)));
    EXPECT_FALSE(run.engine.getRootObject()->hasProperty("v"));
    EXPECT_FALSE(run.engine.getRootObject()->hasProperty("a"));
}

// A call that ends normally leaves nothing to show, so the quiet run has no children and an empty
// scope object. After f(5) is stopped, the function still holds a = 5 and v = 10, although the
// call itself is gone.
TEST(FunctionBreakpoints, AFunctionShowsTheLocalsOfTheCallABreakpointStopped)
{
    BreakpointRun quiet("function f(a) { var v = a * 2; return v; } var x = f(1);");
    ASSERT_TRUE(quiet.result.wasOk()) << quiet.result.getErrorMessage();
    ASSERT_NE(quiet.function("f"), nullptr);
    EXPECT_EQ(quiet.function("f")->getNumChildren(), 0);
    EXPECT_EQ(quiet.function("f")->buildScopeObject()->getProperties().size(), 0);

    BreakpointRun run("function f(a) { var v = a * 2; Stopper.stop(); }\nf(5);");
    auto* f = run.function("f");
    ASSERT_NE(f, nullptr);

    // "this", the parameter, then the var, each read when shown; "this" shows no value.
    ASSERT_EQ(f->getNumChildren(), 3);
    const juce::StringArray names { "%PARENT%.this", "%PARENT%.a", "%PARENT%.v" };
    const juce::StringArray values { "", "5", "10" };

    for (int i = 0; i < 3; ++i)
    {
        // The reference-counted pointer takes hold of the child for this pass of the loop.
        mivo::DebugInformationBase::Ptr child(f->getChild(i));
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->getNameText(), names[i]);
        EXPECT_EQ(child->getValueText(), values[i]) << names[i];
        EXPECT_EQ(child->getTypeNumber(), 7);
    }

    // An index past the last child gives null instead of an error.
    EXPECT_EQ(f->getChild(3), nullptr);

    const auto scope = f->buildScopeObject();
    EXPECT_TRUE(sameValue(scope->getProperty("v"), i64(10)));
    EXPECT_TRUE(sameValue(scope->getProperty("a"), i64(5)));
}

// Inline functions keep locals and parameters apart, yet both have to reach the root: p = 4 and q
// = 2 from the call, t = 6 from the local.
TEST(FunctionBreakpoints, InlineFunctionsGiveTheirLocalsAndParameters)
{
    BreakpointRun run("inline function h(p, q) { local t = p + q; Stopper.stop(); }\nh(4, 2);");

    EXPECT_TRUE(run.result.getErrorMessage().contains("Breakpoint 3 was hit")) << run.result.getErrorMessage();
    EXPECT_TRUE(sameValue(run.get("t"), i64(6)));
    EXPECT_TRUE(sameValue(run.get("p"), i64(4)));
    EXPECT_TRUE(sameValue(run.get("q"), i64(2)));
}

// The callback is added by name first, then given its body by a run of its own, and is started by
// its index. The breakpoint leaves f before it leaves onNoteOn, so the root shows f's inner = 8
// and the callback must add no "locals" or "args" of its own.
TEST(FunctionBreakpoints, ACallbackGivesItsScopeOnlyWhenNoFunctionDid)
{
    MivoJavascriptEngine engine;
    juce::ReferenceCountedObjectPtr<Stopper> stopper(new Stopper());
    engine.registerApiClass(stopper.get());
    engine.addCallback("onNoteOn", 0, 0.0);

    ASSERT_TRUE(engine.execute("function f(a) { var inner = a; Stopper.stop(); }", true, "onInit").wasOk());
    ASSERT_TRUE(engine.execute("function onNoteOn() { f(8); }", false, "onNoteOn").wasOk());

    juce::Result r = juce::Result::ok();
    engine.executeCallback(0, &r);

    EXPECT_TRUE(r.getErrorMessage().contains("Breakpoint 3 was hit")) << r.getErrorMessage();
    EXPECT_TRUE(sameValue(engine.getRootObject()->getProperty("inner"), i64(8)));
    EXPECT_FALSE(engine.getRootObject()->hasProperty("locals"));
    EXPECT_FALSE(engine.getRootObject()->hasProperty("args"));
}

// The names stay listed after the call, locals before parameters, while all three values are void.
TEST(InlineFunctionScopes, HoldThisThreadsLocalsThenTheParametersOfTheRunningCall)
{
    ScriptRun run("inline function f(a, b) { local t = a; return t + b; } var x = f(1, 2);");
    ASSERT_TRUE(run.result.wasOk()) << run.result.getErrorMessage();

    auto* f = run.engine.getRootObject()->getRootData().findInlineFunction("f");
    ASSERT_NE(f, nullptr);

    // Between calls the locals are cleared and the ready-value call holds no arguments.
    auto scope = f->buildScopeObject();
    ASSERT_EQ(scope->getProperties().size(), 3);
    EXPECT_EQ(scope->getProperties().getName(0).toString(), "t");
    EXPECT_EQ(scope->getProperties().getName(1).toString(), "a");
    EXPECT_EQ(scope->getProperties().getName(2).toString(), "b");

    for (const auto& nv : scope->getProperties())
        EXPECT_TRUE(nv.value.isVoid()) << nv.name.toString();
}

// Each digit shows which argument arrived: g(4, 2) is 42 and g(1, 2, 3) is 12. g(7) comes right
// after a call with b = 2, so a leftover argument would give 72 instead of 7; g(8) follows pair(5,
// 5) and would give 85 instead of 8. The nested row mixes both ways of calling: pair(3, 1) is 31,
// plus g(3) which is 3, makes 34.
TEST(InlineFunctionScopes, ACallThroughAValueTakesItsOwnArgumentsAndLeavesNoneBehind)
{
    // g holds the function itself: its calls pass the values in, extra ones are dropped and a
    // missing one reads as void, never as what an earlier call gave.
    ScriptRun run("inline function pair(a, b) { return isDefined(b) ? a * 10 + b : a; }\n"
                  "var g = pair;\n"
                  "var both = g(4, 2);\n"
                  "var extra = g(1, 2, 3);\n"
                  "var missing = g(7);\n"
                  "var direct = pair(5, 5);\n"
                  "var afterDirect = g(8);\n"
                  "inline function outer(x) { return pair(x, 1) + g(x); }\n"
                  "var h = outer;\n"
                  "var nested = h(3);");
    ASSERT_TRUE(run.result.wasOk()) << run.result.getErrorMessage();

    const struct
    {
        const char* name;
        juce::int64 expected;
    } cases[] = { { "both", 42 }, { "extra", 12 }, { "missing", 7 }, { "direct", 55 }, { "afterDirect", 8 }, { "nested", 34 } };

    for (const auto& c : cases)
        EXPECT_TRUE(sameValue(run.get(c.name), i64(c.expected))) << c.name;

    auto* pair = run.engine.getRootObject()->getRootData().findInlineFunction("pair");
    ASSERT_NE(pair, nullptr);

    // pair has no locals, so its two entries are the parameters, cleared after the last call.
    const auto scope = pair->buildScopeObject();
    ASSERT_EQ(scope->getProperties().size(), 2);

    for (const auto& nv : scope->getProperties())
        EXPECT_TRUE(nv.value.isVoid()) << nv.name.toString();
}

TEST(FunctionNames, AFunctionShowsItsSignatureAndACopyNone)
{
    ScriptRun run("function f(a, bb) { return a; }\n"
                  "const var g = function(x) { return x; };\n"
                  "function h() {}\n"
                  "inline function k(p, q, r) { return p; }\n"
                  "inline function m() { return 0; }");
    ASSERT_TRUE(run.result.wasOk()) << run.result.getErrorMessage();

    // A const var is no property of the root object but stands in the table of constants, so g is
    // found there while f and h are root properties.
    const auto functionAt = [&run](const char* name) {
        auto* root = run.engine.getRootObject();
        const auto value = root->hasProperty(name) ? root->getProperty(name) : root->getRootData().constants[name];
        return dynamic_cast<RootObject::FunctionObject*>(value.getDynamicObject());
    };

    const struct
    {
        const char* name;
        const char* signature;
    } functions[] = { { "f", "f(a, bb)" }, { "g", "(x)" }, { "h", "h()" } };

    for (const auto& c : functions)
    {
        auto* f = functionAt(c.name);
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_EQ(f->getNameText(), c.signature);

        // A copy parsed again from the text is nobody's declaration.
        auto copy = f->clone();
        // The copy has to be another object, otherwise the empty name checked next would be that
        // of the function itself.
        ASSERT_NE(copy.get(), f) << c.name;
        EXPECT_EQ(dynamic_cast<RootObject::FunctionObject*>(copy.get())->getNameText(), "") << c.name;
    }

    const struct
    {
        const char* name;
        const char* signature;
    } inlineFunctions[] = { { "k", "k(p, q, r)" }, { "m", "m()" } };

    for (const auto& c : inlineFunctions)
    {
        // Inline functions are looked up in a table of their own, not among root properties or
        // constants.
        auto* f = run.engine.getRootObject()->getRootData().findInlineFunction(c.name);
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_EQ(f->getNameText(), c.signature);
    }
}

// A function's text (what a clone parses again and a JSON text shows) is the part of the script
// from its name or its list to the token after its body, for functions of every form, in texts
// with characters of several bytes before and inside them; a clone shows the same text and runs.
TEST(FunctionTexts, AreThePartOfTheScriptTheFunctionStandsInAndACloneKeepsIt)
{
    const struct
    {
        const char* script;
        const char* name;
        const char* text;
        // What the clone gives for the argument 1: 1 + 1, 1 * 2, the captured 3 + 1, and 1
        // unchanged.
        juce::int64 callResult;
    } cases[] = {
        { "var f = function(a) { return a + 1; };", "f", "(a) { return a + 1; }", 2 },
        { "function g(x)\n{\n\treturn x * 2;\n}\n\nvar after = 1;", "g", "g(x)\n{\n\treturn x * 2;\n}\n\n", 2 },
        { "var c = 3;\nconst var h = function [c](y) { return c + y; };", "h", "[c](y) { return c + y; }", 4 },
        { "var s = \"\xc3\xa4\xc3\xb6\";\nvar u = function(n) { var t = \"\xe2\x82\xac\"; return n; }\n;", "u",
          "(n) { var t = \"\xe2\x82\xac\"; return n; }\n", 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.script);
        // The scripts hold UTF-8 bytes, which the plain String constructor does not decode. The
        // two letters take 2 bytes each and the sign inside the body takes 3, so a text cut out by
        // mixing byte and character positions would be shifted.
        ScriptRun run(juce::String::fromUTF8(c.script));
        ASSERT_TRUE(run.result.wasOk()) << run.result.getErrorMessage();

        auto* root = run.engine.getRootObject();
        const auto value = root->hasProperty(c.name) ? root->getProperty(c.name) : root->getRootData().constants[c.name];
        auto* f = dynamic_cast<RootObject::FunctionObject*>(value.getDynamicObject());
        ASSERT_NE(f, nullptr);

        const auto expected = juce::String::fromUTF8(c.text);
        EXPECT_EQ(f->getFunctionCode(), expected);
        // The JSON text of a function is its code behind the word "function", so both views have
        // to agree on where the text begins and ends.
        EXPECT_EQ(juce::JSON::toString(value), "function " + expected);

        // Holds the clone; the plain pointer on the next line is valid only as long as this lives.
        auto copy = f->clone();
        auto* copied = dynamic_cast<RootObject::FunctionObject*>(copy.get());
        ASSERT_NE(copied, nullptr);
        ASSERT_NE(copied, f);
        EXPECT_EQ(copied->getFunctionCode(), expected);

        // The argument pack refers to this object and to the argument instead of copying them, so
        // both are named variables that outlive the call.
        const juce::var thisObject;
        juce::var argument(i64(1));
        const juce::var::NativeFunctionArgs args(thisObject, &argument, 1);
        EXPECT_TRUE(sameValue(copied->invoke(RootObject::Scope(nullptr, root, root), args), i64(c.callResult)));
    }
}

//==============================================================================
/** Runs a function value from outside, as a native caller would. */
juce::var callWith(MivoJavascriptEngine& engine, const juce::var& function, juce::var argument, juce::Result& r)
{
    return engine.callFunction(function, juce::var::NativeFunctionArgs(juce::var(), &argument, 1), &r);
}

// Functions, a capture, an inline function and a callback must all go on working after their text
// is released and the root values are replaced. What is read late and what was taken early can be
// told apart by the numbers: base changes from 10 to 100, so keep(4) is 2 * 5 + 100 = 110, while
// captured changes from 5 to 0 and withCapture(1) still gives 1 + 5 = 6.
TEST(CompiledBodies, OutliveTheTextAndTheRunsThatCompiledThem)
{
    MivoJavascriptEngine engine;
    engine.addCallback("onNoteOn", 2, 10.0);
    juce::var kept, keptWithCapture, keptInline;

    {
        // A text nothing else shares, gone at the end of this block.
        juce::String code;
        code << "namespace N { inline function twice(x) { local d = x * 2; return d; } }\n"
             << "var base = 10;\n"
             << "function keep(a) {\n"
             << "    if (a < 0) return a.missing();\n"
             << "    var parts = [a, \"text\", {k: a + 1}];\n"
             << "    return N.twice(parts[2].k) + base;\n"
             << "}\n"
             << "var captured = 5;\n"
             << "var withCapture = function [captured](a) { return a + captured; };\n"
             << "var twiceValue = N.twice;\n";

        ASSERT_TRUE(engine.execute(code, true, "onInit").wasOk());

        juce::String callbackCode("function onNoteOn(n, v) { local t = N.twice(n); return t + v; }");
        ASSERT_TRUE(engine.execute(callbackCode, false, "onNoteOn").wasOk());

        // Taken before the block ends: these three vars share ownership of the functions, which
        // lose their root properties in the runs below.
        kept = engine.getRootObject()->getProperty("keep");
        keptWithCapture = engine.getRootObject()->getProperty("withCapture");
        keptInline = engine.getRootObject()->getProperty("twiceValue");
    }

    // Later runs replace every root value the first one made; the kept values are all that hold it.
    for (int i = 0; i < 4; ++i)
    {
        // Each pass compiles a different text with a function literal of its own, so new bodies
        // are made while the old ones are kept.
        const auto later = "var keep = 0; var withCapture = 0; var twiceValue = 0; var captured = 0; var base = 100;"
                           "var f" + juce::String(i) + " = function(x) { return [x, {y: x}]; };";
        ASSERT_TRUE(engine.execute(later, true, "onInit").wasOk());
    }

    // One Result serves all the calls below. After the call that fails on purpose, the callback is
    // expected to report success again, so a call has to overwrite what the one before left here.
    juce::Result r = juce::Result::ok();

    // N.twice(4 + 1) + base, with base read when the function runs.
    EXPECT_TRUE(sameValue(callWith(engine, kept, i64(4), r), i64(110)));
    EXPECT_TRUE(r.wasOk()) << r.getErrorMessage();

    // The capture was taken when the function value was made.
    EXPECT_TRUE(sameValue(callWith(engine, keptWithCapture, i64(1), r), i64(6)));
    EXPECT_TRUE(r.wasOk()) << r.getErrorMessage();

    EXPECT_TRUE(sameValue(callWith(engine, keptInline, i64(21), r), i64(42)));
    EXPECT_TRUE(r.wasOk()) << r.getErrorMessage();

    // An error in the kept body still points into its own, otherwise released, text.
    callWith(engine, kept, i64(-1), r);
    EXPECT_EQ(r.getErrorMessage(), "Line 4, column 32: Unknown function 'missing' ");

    // Parameters are set by callback index and position before the callback runs: n = 3 and v = 1
    // give N.twice(3) + 1 = 7, and 3 - 1 = 2 once the body is replaced.
    engine.setCallbackParameter(0, 0, i64(3));
    engine.setCallbackParameter(0, 1, i64(1));
    EXPECT_TRUE(sameValue(engine.executeCallback(0, &r), i64(7)));
    EXPECT_TRUE(r.wasOk()) << r.getErrorMessage();

    // A new callback body replaces the old one while the kept functions go on working.
    ASSERT_TRUE(engine.execute("function onNoteOn(n, v) { return n - v; }", false, "onNoteOn").wasOk());
    engine.setCallbackParameter(0, 0, i64(3));
    engine.setCallbackParameter(0, 1, i64(1));
    EXPECT_TRUE(sameValue(engine.executeCallback(0, &r), i64(2)));
    // The replaced callback leaves keep untouched: for 0 it is 2 * (0 + 1) + 100 = 102.
    EXPECT_TRUE(sameValue(callWith(engine, kept, i64(0), r), i64(102)));
}

//==============================================================================
/** A dynamic script object standing for something that may be gone. */
struct Handle : public mivo::DynamicScriptingObject
{
    // Both answers are set from outside and independent of each other, so that contradictory
    // states can be tested too.
    Handle(bool e, bool d) : DynamicScriptingObject(nullptr), exists(e), deleted(d) {}

    juce::Identifier getClassId() const override { return "Handle"; }
    bool objectDeleted() const override { return deleted; }
    bool objectExists() const override { return exists; }

    bool exists, deleted;
};

// Existence is asked first: h2 fails both tests and is reported as not existing, and h3, which
// exists but is marked deleted, gets the other message. A living object reports nothing.
TEST(ScriptObjectBases, DynamicObjectsCheckExistenceBeforeDeletion)
{
    const struct
    {
        bool exists, deleted;
        const char* name;
        bool alive;
        const char* message;
    } cases[] = {
        { true, false, "h1", true, nullptr },
        { false, true, "h2", false, "Handle h2 does not exist." },
        { true, true, "h3", false, "Handle h3 was deleted" },
    };

    for (const auto& c : cases)
    {
        // Made anew for each row, so the list compared below holds the messages of one check.
        mivo::ScopedScriptErrorCollector errors;
        juce::ReferenceCountedObjectPtr<Handle> h(new Handle(c.exists, c.deleted));
        h->name = c.name;

        EXPECT_EQ(h->checkObjectIsAlive(), c.alive) << c.name;
        EXPECT_EQ(h->getInstanceId().toString(), c.name);
        EXPECT_EQ(errors.messages, c.message != nullptr ? juce::StringArray(c.message) : juce::StringArray()) << c.name;
    }

    // Its members are plain dynamic properties.
    juce::ReferenceCountedObjectPtr<Handle> h(new Handle(true, false));
    MivoJavascriptEngine engine;
    // The root property refers to this same object rather than to a copy, which is why the level
    // written by the script can be read back from h.
    engine.setRootProperty("handle", juce::var(h.get()));
    ASSERT_TRUE(engine.execute("handle.level = 3; var x = handle.level + 1;", true, "onInit").wasOk());
    EXPECT_TRUE(sameValue(h->getProperty("level"), i64(3)));
    EXPECT_TRUE(sameValue(engine.getRootObject()->getProperty("x"), i64(4)));
}

/** The thing a module handle stands for. */
struct Target
{
    // Lets WeakReference point here; such references turn null when the target is destroyed.
    JUCE_DECLARE_WEAK_REFERENCEABLE(Target)
};

/** A module handle: exists while its target lives; its function falls back to 0 when not. */
struct ModuleHandle : public mivo::ConstScriptingObject
{
    explicit ModuleHandle(Target* t) : ConstScriptingObject(nullptr, 0), target(t)
    {
        addFunction0("getLevel", [](ApiClass* a) -> juce::var {
            auto* self = static_cast<ModuleHandle*>(a);
            // The check also reports the message, so the function needs just a harmless value to
            // go on with when the target is gone.
            return self->checkObjectIsAlive() ? 5 : 0;
        });
        addFunction0("onlyInInit", [](ApiClass*) -> juce::var {
            // Reports the misuse but does not end the script, which receives false as the result
            // and continues with its next statement.
            mivo::reportIllegalCall("getScriptingTableProcessor()", "onInit");
            return false;
        });
    }

    juce::Identifier getObjectName() const override { return "ModuleHandle"; }
    bool objectExists() const override { return target.get() != nullptr; }
    // The exact opposite of objectExists. As existence is tested first, a lost target is reported
    // as "does not exist" and not as "was deleted".
    bool objectDeleted() const override { return target.get() == nullptr; }

    juce::WeakReference<Target> target;
};

/** Overrides neither existence test, so it never passes the check. */
struct Unchecked : public mivo::ConstScriptingObject
{
    Unchecked() : ConstScriptingObject(nullptr, 0) {}
    juce::Identifier getObjectName() const override { return "Unchecked"; }
};

// While the target lives getLevel gives 5. Once it is gone the function later() gets the fallback
// 0 and returns 0 + 1 = 1 with a good Result: the misuse is seen in the collector alone, not as a
// script error.
TEST(ScriptObjectBases, MisuseGoesToTheFunnelAndTheScriptGoesOn)
{
    auto target = std::make_unique<Target>();
    juce::ReferenceCountedObjectPtr<ModuleHandle> handle(new ModuleHandle(target.get()));
    handle->name = "Gain1";

    MivoJavascriptEngine engine;
    engine.registerApiClass(handle.get());
    engine.setRootProperty("gain", juce::var(handle.get()));

    mivo::ScopedScriptErrorCollector errors;
    ASSERT_TRUE(engine.execute("const var g = gain; var before = g.getLevel(); var illegal = g.onlyInInit();"
                               " function later() { var level = g.getLevel(); return level + 1; }",
                               true, "onInit").wasOk());
    // Destroyed after the script has stored its handle, so g still refers to a living handle whose
    // target is gone.
    target.reset();

    auto* root = engine.getRootObject();
    // Starts as a failure, so finding it ok afterwards proves that the call has written it.
    juce::Result r = juce::Result::fail("untouched");
    const auto after = engine.callFunction(root->getProperty("later"), juce::var::NativeFunctionArgs({}, nullptr, 0), &r);

    EXPECT_TRUE(r.wasOk()) << r.getErrorMessage();
    EXPECT_TRUE(sameValue(root->getProperty("before"), 5));
    EXPECT_TRUE(sameValue(root->getProperty("illegal"), false));
    EXPECT_TRUE(sameValue(after, i64(1)));
    // Messages are listed in the order they were raised: the first during the run, the second from
    // the call after the target was destroyed.
    EXPECT_EQ(errors.messages, juce::StringArray({ "Call of getScriptingTableProcessor() outside of onInit callback",
                                                   "ModuleHandle Gain1 does not exist." }));

    // Without a name the class id is the instance id; the base answers "does not exist" always.
    mivo::ScopedScriptErrorCollector unchecked;
    juce::ReferenceCountedObjectPtr<Unchecked> u(new Unchecked());
    EXPECT_FALSE(u->checkObjectIsAlive());
    // With no name set, class id and instance name are the same word, which is why it appears
    // twice in the message below.
    EXPECT_EQ(u->getInstanceName().toString(), "Unchecked");
    EXPECT_EQ(unchecked.messages, juce::StringArray({ "Unchecked Unchecked does not exist." }));
}

// A script object does not keep its owner alive and must notice when it goes: the pointer it
// returns turns null rather than dangling. An object made without an owner answers null from the
// start.
TEST(ScriptObjectBases, TheOwnerMayGoFirst)
{
    struct Owner : mivo::ScriptEngineOwner
    {
    };

    struct Object : mivo::ConstScriptingObject
    {
        using ConstScriptingObject::ConstScriptingObject;
        juce::Identifier getObjectName() const override { return "Object"; }
    };

    auto owner = std::make_unique<Owner>();
    juce::ReferenceCountedObjectPtr<Object> withOwner(new Object(owner.get(), 0));
    juce::ReferenceCountedObjectPtr<Object> withoutOwner(new Object(nullptr, 0));

    EXPECT_EQ(withOwner->getScriptProcessor(), owner.get());
    EXPECT_EQ(withoutOwner->getScriptProcessor(), nullptr);

    // Destroys the owner while withOwner still exists, the reverse of the usual order.
    owner.reset();
    EXPECT_EQ(withOwner->getScriptProcessor(), nullptr);
}
} // namespace
