#include "tests/scripting/interpreter/InterpreterTestHelpers.h"

#include "scripting/interpreter/parser/ScriptParser.h"

#include <sys/stat.h>
#include <unistd.h>

using mivo::MivoJavascriptEngine;
using mivo::test::sameValue;

namespace
{
/** Serves embedded scripts from a table. */
struct Library : mivo::ScriptEngineOwner
{
    juce::String getEmbeddedScriptContent(const juce::String& name) const override { return files[name].toString(); }
    int getDeviceType() const override { return deviceType; }

    juce::NamedValueSet files;
    int deviceType = 0;
};

TEST(Includes, AFileIncludedTwiceIsDeclaredAndParsedOnce)
{
    Library lib;
    lib.files.set("lib.js", "const var k = 2; reg r = 1; namespace L { const var m = 3; } inline function twice(a) { return a * 2; }");

    MivoJavascriptEngine engine(&lib);
    const auto r = engine.execute("include(\"lib.js\"); include(\"lib.js\"); var x = twice(k) + L.m + r;", true, "onInit");
    ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
    EXPECT_TRUE(sameValue(engine.getRootObject()->getProperty("x"), juce::var(static_cast<juce::int64>(8))));
}

TEST(Includes, RecursiveIncludesFailInsteadOfOverflowing)
{
    Library lib;
    lib.files.set("a.js", "include(\"b.js\");");
    lib.files.set("b.js", "include(\"a.js\");");

    MivoJavascriptEngine engine(&lib);
    const auto r = engine.execute("include(\"a.js\");", true, "onInit");
    EXPECT_EQ(r.getErrorMessage(), "b.js (1): Recursive include: a.js ");
}

TEST(Includes, DeviceNamesAndMissingFiles)
{
    Library lib;
    lib.deviceType = 1;
    lib.files.set("Scripts/{DEVICE}.js", "var device = \"tablet\";");

    MivoJavascriptEngine engine(&lib);
    ASSERT_TRUE(engine.execute("include(\"Scripts/{DEVICE}.js\"); include(\"missing.js\"); include(\"/no/such/file.js\");", true).wasOk());
    EXPECT_TRUE(sameValue(engine.getRootObject()->getProperty("device"), "tablet"));

    EXPECT_EQ(engine.execute("namespace N { include(\"x.js\"); }", true).getErrorMessage(),
              "Line 1, column 22: Including files inside namespaces is not supported ");
}

TEST(Includes, OnlyRegularFilesOfAtMost16MBAreIncluded)
{
    // A device or pipe has no size to check: reading it ran without end or waited for ever.
    const auto dir = juce::File::createTempFile("includes");
    ASSERT_TRUE(dir.createDirectory());
    const auto removeDir = juce::ScopeGuard{[dir] { dir.deleteRecursively(); }};

    const auto fifo = dir.getChildFile("pipe.js");
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const auto linkToDevice = dir.getChildFile("zero.js");
    ASSERT_EQ(::symlink("/dev/zero", linkToDevice.getFullPathName().toRawUTF8()), 0);

    // Sparse: 17 MB on paper, nothing on disk.
    const auto large = dir.getChildFile("large.js");
    ASSERT_TRUE(large.create());
    ASSERT_EQ(::truncate(large.getFullPathName().toRawUTF8(), 17 * 1024 * 1024), 0);

    const auto script = dir.getChildFile("lib.js");
    ASSERT_TRUE(script.replaceWithText("var fromFile = 5;"));

    struct Case
    {
        juce::String path;
        juce::String error;
    };

    const Case cases[] = {
        { "/dev/zero", "Can't include /dev/zero: not a regular file" },
        { "/dev/urandom", "Can't include /dev/urandom: not a regular file" },
        { fifo.getFullPathName(), "Can't include " + fifo.getFullPathName() + ": not a regular file" },
        { linkToDevice.getFullPathName(), "Can't include " + linkToDevice.getFullPathName() + ": not a regular file" },
        { large.getFullPathName(), "Can't include " + large.getFullPathName() + ": larger than 16 MB" },
        { script.getFullPathName(), "" },
        { dir.getChildFile("missing.js").getFullPathName(), "" },
    };

    for (const auto& c : cases)
    {
        MivoJavascriptEngine engine;
        const auto r = engine.execute("include(\"" + c.path + "\");", true, "onInit");

        if (c.error.isEmpty())
            EXPECT_TRUE(r.wasOk()) << c.path << ": " << r.getErrorMessage();
        else
            EXPECT_TRUE(r.getErrorMessage().contains(c.error)) << c.path << ": " << r.getErrorMessage();
    }

    MivoJavascriptEngine engine;
    ASSERT_TRUE(engine.execute("include(\"" + script.getFullPathName() + "\");", true, "onInit").wasOk());
    EXPECT_TRUE(sameValue(engine.getRootObject()->getProperty("fromFile"), juce::var(static_cast<juce::int64>(5))));
}

TEST(Includes, UnreferencedNamespacesAreRemovedFromTheText)
{
    int removed = 0;
    const auto text = MivoJavascriptEngine::RootObject::ScriptParser::removeUnreferencedNamespaces(
        "namespace A { const var a = 1; }\nnamespace B { const var b = 2; }\nvar x = B.b;", removed);

    EXPECT_EQ(removed, 1);
    EXPECT_FALSE(text.contains("namespace A"));
    EXPECT_TRUE(text.contains("namespace B"));
}

TEST(Debugger, HoverTextEvaluatesNameChainsOnly)
{
    MivoJavascriptEngine engine;
    ASSERT_TRUE(engine.execute("var x = 3; var o = {a: [5]}; var calls = 0; function f() { calls++; return 1; }", true).wasOk());

    EXPECT_EQ(engine.getHoverText("x"), "x: 3");
    EXPECT_EQ(engine.getHoverText("o.a[0]"), "o.a[0]: 5");
    EXPECT_EQ(engine.getHoverText("12"), "");

    // Calls, assignments and declarations are not run from a hover.
    EXPECT_EQ(engine.getHoverText("f()"), "");
    EXPECT_EQ(engine.getHoverText("x = 4"), "");
    EXPECT_EQ(engine.getHoverText("x++"), "");
    EXPECT_TRUE(sameValue(engine.getRootObject()->getProperty("x"), juce::var(static_cast<juce::int64>(3))));
    EXPECT_TRUE(sameValue(engine.getRootObject()->getProperty("calls"), juce::var(static_cast<juce::int64>(0))));
}

TEST(Debugger, CallbackUsageTextIsZeroBeforeTheOwnerIsPrepared)
{
    MivoJavascriptEngine::RootObject::Callback prepared("onNoteOn", 2, 10.0);
    EXPECT_EQ(prepared.getUsageText(), "0.00%");

    prepared.lastExecutionTime = 2.5;
    EXPECT_EQ(prepared.getUsageText(), "25.00%");

    const double notANumber = 0.0 / 0.0 * 0.0 + std::numeric_limits<double>::quiet_NaN();
    MivoJavascriptEngine::RootObject::Callback unprepared("onNoteOn", 2, notANumber);
    unprepared.lastExecutionTime = 1.0;
    EXPECT_EQ(unprepared.getUsageText(), "0.00%");

    MivoJavascriptEngine::RootObject::Callback zero("onNoteOn", 2, 0.0);
    zero.lastExecutionTime = 1.0;
    EXPECT_EQ(zero.getUsageText(), "0.00%");
}

TEST(Debugger, BreakpointErrorsAndLocalsReachTheRoot)
{
    MivoJavascriptEngine engine;
    MivoJavascriptEngine::Breakpoint bp;
    bp.breakpointIndex = 0;
    bp.lineNumber = 3;
    bp.columnNumber = 4;

    EXPECT_EQ(MivoJavascriptEngine::RootObject::Error::fromBreakpoint(bp).message, "Breakpoint 1 was hit");

    bp.localScope = new juce::DynamicObject();
    bp.localScope->setProperty("args", 1);
    bp.localScope->setProperty("this", 2);
    bp.exposeLocalsInRoot(engine.getRootObject());

    EXPECT_TRUE(engine.getRootObject()->hasProperty("args"));
    EXPECT_FALSE(engine.getRootObject()->hasProperty("this"));
    EXPECT_EQ(bp.localScope, nullptr);
}
} // namespace
