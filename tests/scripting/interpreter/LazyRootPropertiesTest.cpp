// Root properties and API classes made when a compiled text first names them: before that text
// runs, by the thread that compiles it, and never for a script that does not name them.

#include "InterpreterTestHelpers.h"

#include "scripting/interpreter/core/ScriptingObject.h"

namespace mivo::test
{
namespace
{
/** An engine with a lazy root property "Made" whose maker counts its calls. */
struct LazyRun
{
    LazyRun()
    {
        engine.setLazyRootProperty("Made", [this] {
            ++numMade;
            auto* o = new juce::DynamicObject();
            o->setProperty("size", 4);
            return juce::var(o);
        });
    }

    juce::Result run(const juce::String& code) { return engine.execute(code, true, "onInit"); }
    juce::var get(const juce::String& name) const { return engine.getRootObject()->getProperty(name); }

    MivoJavascriptEngine engine;
    int numMade = 0;
};
} // namespace

TEST(LazyRootProperties, AScriptThatNeverNamesThePropertyLeavesItUnmade)
{
    LazyRun run;
    ASSERT_TRUE(run.run("var a = 1; var b = { Made: 2 }; var c = b.Made; var d = 'Made';").wasOk());
    EXPECT_EQ(run.numMade, 0);
    EXPECT_FALSE(run.engine.getRootObject()->hasProperty("Made"));
    EXPECT_EQ((int) run.get("c"), 2);
}

TEST(LazyRootProperties, EveryWayOfNamingThePropertyFindsItMadeOnce)
{
    // Each text names it one way; the maker runs at the first, and the object stays the same.
    const char* texts[] = {
        "var r = Made.size;",
        "var r = typeof Made;",
        "var r = isDefined(Made);",
        "inline function f() { return Made.size; } var r = f();",
        "var g = function() { return Made.size; }; var r = g();",
        "namespace N { const var x = Made.size; } var r = N.x;",
        "var r = [Made][0].size;",
    };

    for (const auto* text : texts)
    {
        SCOPED_TRACE(text);
        LazyRun run;
        const auto result = run.run(text);
        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ(run.numMade, 1);
        EXPECT_TRUE(run.get("Made").isObject());
        EXPECT_NE(run.get("r").toString(), "undefined");

        ASSERT_TRUE(run.run("var again = Made.size;").wasOk());
        EXPECT_EQ(run.numMade, 1);
        EXPECT_EQ((int) run.get("again"), 4);
    }
}

TEST(LazyRootProperties, ItIsMadeWhenTheTextIsCompiledBeforeAnyOfItRuns)
{
    // The name stands after a statement that fails: the compile made it all the same.
    LazyRun run;
    EXPECT_TRUE(run.run("var a = undefinedFunction(); var r = Made;").failed());
    EXPECT_EQ(run.numMade, 1);
    EXPECT_TRUE(run.get("Made").isObject());

    // A text that does not compile runs nothing, and what it named before its error is made.
    LazyRun broken;
    EXPECT_TRUE(broken.run("var r = Made; var = ;").failed());
    EXPECT_EQ(broken.numMade, 1);
}

TEST(LazyRootProperties, AnEvaluatedExpressionMakesItToo)
{
    LazyRun run;
    ASSERT_TRUE(run.run("var a = 1;").wasOk());
    EXPECT_EQ(run.numMade, 0);

    EXPECT_EQ((int) run.engine.getRootObject()->evaluate("Made.size"), 4);
    EXPECT_EQ(run.numMade, 1);

    // So does a text a script hands to eval as it runs.
    LazyRun evaluated;
    ASSERT_TRUE(evaluated.run("var r = eval('Ma' + 'de.size');").wasOk());
    EXPECT_EQ(evaluated.numMade, 1);
    EXPECT_EQ((int) evaluated.get("r"), 4);
}

TEST(LazyRootProperties, ASetPropertyWinsOverTheMaker)
{
    // Set before any text names it: the maker never runs.
    LazyRun setFirst;
    setFirst.engine.setRootProperty("Made", 7);
    ASSERT_TRUE(setFirst.run("var r = Made;").wasOk());
    EXPECT_EQ(setFirst.numMade, 0);
    EXPECT_EQ((int) setFirst.get("r"), 7);

    // A script's own variable of that name replaces the object, as it replaces any root property.
    LazyRun declared;
    ASSERT_TRUE(declared.run("var Made = 3; var r = Made;").wasOk());
    EXPECT_EQ((int) declared.get("r"), 3);
    ASSERT_TRUE(declared.run("var s = Made;").wasOk());
    EXPECT_EQ((int) declared.get("s"), 3);

    // A script's variable that nothing reads drops the maker: a later text sees the variable.
    LazyRun unread;
    ASSERT_TRUE(unread.run("var Made = 5;").wasOk());
    ASSERT_TRUE(unread.run("var r = Made;").wasOk());
    EXPECT_EQ(unread.numMade, 0);
    EXPECT_EQ((int) unread.get("r"), 5);
}

namespace
{
/** An API class "Lazy" with a constant and a function, whose maker counts its calls. */
struct LazyClass : public ConstScriptingObject
{
    LazyClass() : ConstScriptingObject(nullptr, 1)
    {
        addConstant("Seven", 7);
        addFunction1("twice", [](ApiClass*, juce::var a) -> juce::var { return 2 * (int) a; });
    }

    juce::Identifier getObjectName() const override { return "Lazy"; }
    bool objectExists() const override { return true; }
};

struct LazyClassRun
{
    LazyClassRun()
    {
        engine.registerLazyApiClass("Lazy", [this] {
            ++numMade;
            return new LazyClass();
        });
    }

    juce::Result run(const juce::String& code) { return engine.execute(code, true, "onInit"); }
    juce::var get(const juce::String& name) const { return engine.getRootObject()->getProperty(name); }

    MivoJavascriptEngine engine;
    int numMade = 0;
};
} // namespace

TEST(LazyApiClasses, TheClassIsMadeOnceWhenATextFirstNamesItsMember)
{
    LazyClassRun run;
    ASSERT_TRUE(run.run("var a = 1; var b = { Lazy: 2 }; var c = 'Lazy.Seven';").wasOk());
    EXPECT_EQ(run.numMade, 0);

    ASSERT_TRUE(run.run("var s = Lazy.Seven; var t = Lazy.twice(4);").wasOk());
    EXPECT_EQ(run.numMade, 1);
    EXPECT_EQ((int) run.get("s"), 7);
    EXPECT_EQ((int) run.get("t"), 8);

    ASSERT_TRUE(run.run("inline function f(x) { return Lazy.twice(x); } var u = f(5);").wasOk());
    EXPECT_EQ(run.numMade, 1);
    EXPECT_EQ((int) run.get("u"), 10);
}

TEST(LazyApiClasses, AnUnmadeClassIsStillANameOfItsKind)
{
    // The name is taken, and a member it lacks is the error a made class gives.
    LazyClassRun run;
    const auto missing = run.run("var x = Lazy.Nothing;");
    EXPECT_TRUE(missing.failed());
    EXPECT_TRUE(missing.getErrorMessage().contains("Function / constant not found: Lazy.Nothing")) << missing.getErrorMessage();

    LazyClassRun made;
    made.engine.registerApiClass(new LazyClass());
    const auto madeMissing = made.run("var x = Lazy.Nothing;");
    EXPECT_TRUE(madeMissing.failed());
}

TEST(LazyApiClasses, TheDebugListShowsTheClassWhetherMadeOrNot)
{
    LazyClassRun run;
    ASSERT_TRUE(run.run("var a = 1;").wasOk());
    EXPECT_EQ(run.numMade, 0);

    run.engine.rebuildDebugInformation();
    bool listed = false;

    for (int i = 0; i < run.engine.getNumDebugEntries(); ++i)
        if (auto entry = run.engine.getDebugEntry(i))
            listed = listed || entry->getNameText() == "Lazy";

    EXPECT_TRUE(listed);
    EXPECT_EQ(run.numMade, 1);
}
} // namespace mivo::test
