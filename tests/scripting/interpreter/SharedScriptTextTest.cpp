// Engines that compile the same long text walk one token stream: each still builds and runs its
// own program, and nothing one run does reaches another engine or a later compile.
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
/** A long script: a text grown by appends, a list and an object filled by the run, a counter in a
    function, then as many small declarations as make it long enough to be shared. */
juce::String programText(const juce::String& seed, int base)
{
    juce::String text;
    text << "var label = \"" << seed << "\";\n"
         << "label += \"-run\";\n"
         << "var list = [1, 2, 3];\n"
         << "list.push(" << base << ");\n"
         << "var record = { \"name\": \"" << seed << "\" };\n"
         << "record.count = list.length;\n"
         << "var counter = " << base << ";\n"
         << "function bump(by) { counter += by; return counter; }\n";

    for (int i = 0; static_cast<size_t>(text.getNumBytesAsUTF8()) < 2 * ScriptTokenStream::minSharedBytes; ++i)
        text << "var filler" << i << " = " << i << " * 2 + \"" << seed << "\".length;\n";

    return text << "var total = counter + list.length + filler3;\n";
}

juce::String copyOfProgram(const juce::String& text)
{
    return juce::String::fromUTF8(text.toRawUTF8());
}

/** What a run left: the values the tests compare between engines. */
juce::String summary(const ScriptRun& run)
{
    auto* record = run.get("record").getDynamicObject();
    return run.get("label").toString() + "|" + juce::JSON::toString(run.get("list"), true) + "|"
           + (record != nullptr ? record->getProperty("name").toString() + ":" + record->getProperty("count").toString() : "none") + "|"
           + run.get("counter").toString() + "|" + run.get("total").toString();
}
} // namespace

TEST(SharedScriptText, TwoEnginesCompilingTheSameTextGetEqualResultsAndNeitherReachesTheOther)
{
    const auto text = programText("alpha", 10);
    ScriptRun a(text);
    ScriptRun b(copyOfProgram(text));
    ASSERT_TRUE(a.result.wasOk()) << a.result.getErrorMessage();
    ASSERT_TRUE(b.result.wasOk()) << b.result.getErrorMessage();

    ASSERT_EQ(ScriptTokenStream::getShared(text, {}), ScriptTokenStream::getShared(copyOfProgram(text), {}));
    ASSERT_EQ(ScriptTokenStream::getShared(text, {}), ScriptTokenStream::getShared(text, {}));
    EXPECT_NE(ScriptTokenStream::getShared(text, {}), ScriptTokenStream::getShared(text, "Other.js"))
        << "the same characters of another file are another text";
    EXPECT_EQ(summary(a), "alpha-run|[1, 2, 3, 10]|alpha:4|10|25");
    EXPECT_EQ(summary(b), summary(a));

    // One engine's later runs change its text, list, object and counter; the other keeps its own.
    ASSERT_TRUE(a.engine.execute("label += \"-more\"; list.push(99); record.name = \"changed\"; bump(5);", false, "onInit").wasOk());
    EXPECT_EQ(summary(a), "alpha-run-more|[1, 2, 3, 10, 99]|changed:4|15|25");
    EXPECT_EQ(summary(b), "alpha-run|[1, 2, 3, 10]|alpha:4|10|25");
    EXPECT_TRUE(sameValue(b.engine.getRootObject()->getProperty("filler3"), a.engine.getRootObject()->getProperty("filler3")));

    // A later compile of the same text starts from the text, not from what the runs made.
    ScriptRun c(text);
    ASSERT_TRUE(c.result.wasOk()) << c.result.getErrorMessage();
    EXPECT_EQ(summary(c), "alpha-run|[1, 2, 3, 10]|alpha:4|10|25");
}

TEST(SharedScriptText, DifferentTextsGetTheirOwnResults)
{
    ScriptRun a(programText("beta", 1));
    ScriptRun b(programText("beta", 2));
    ScriptRun c(programText("gamma", 1));
    ASSERT_TRUE(a.result.wasOk() && b.result.wasOk() && c.result.wasOk());

    EXPECT_EQ(summary(a), "beta-run|[1, 2, 3, 1]|beta:4|1|15");
    EXPECT_EQ(summary(b), "beta-run|[1, 2, 3, 2]|beta:4|2|16");
    EXPECT_EQ(summary(c), "gamma-run|[1, 2, 3, 1]|gamma:4|1|16");
}

TEST(SharedScriptText, AnErrorInASharedTextIsReportedAlikeByEveryEngine)
{
    const auto text = programText("delta", 3) + "var broken = (1 + ;\n";
    ScriptRun a(text);
    ScriptRun b(copyOfProgram(text));
    ASSERT_TRUE(a.result.failed());
    EXPECT_EQ(b.result.getErrorMessage(), a.result.getErrorMessage());
    EXPECT_TRUE(a.result.getErrorMessage().contains("Line " + juce::String(text.retainCharacters("\n").length())))
        << a.result.getErrorMessage();
}

// Instances are made on several threads at once in a host: every compile of the same new text
// gets the full program whichever thread reads the text first.
TEST(SharedScriptText, EnginesOnSeveralThreadsCompileTheSameNewTextAtOnce)
{
    const auto text = programText("epsilon", 7);
    constexpr int numThreads = 4;
    std::vector<juce::String> results(numThreads);
    std::atomic<int> waiting { numThreads };
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
    {
        threads.emplace_back([&, t] {
            const auto own = copyOfProgram(text);
            waiting.fetch_sub(1);

            while (waiting.load() > 0)
                std::this_thread::yield();

            ScriptRun run(own);
            results[(size_t) t] = run.result.wasOk() ? summary(run) : run.result.getErrorMessage();
        });
    }

    for (auto& t : threads)
        t.join();

    for (const auto& r : results)
        EXPECT_EQ(r, "epsilon-run|[1, 2, 3, 7]|epsilon:4|7|24");
}

namespace
{
/** What the declaration pre-pass left in a namespace: its names, places and comments in order. */
juce::String declarationsOf(const RootObject::JavascriptNamespace& ns)
{
    juce::String s;
    s << ns.id.toString() << "@" << ns.declarationPosition << " consts:";

    for (int i = 0; i < ns.constants.size(); ++i)
        s << ns.constants.getName(i).toString() << "@" << ns.constantPositions[i] << ",";

    s << " regs:";

    for (int i = 0; i < ns.registerSlots.getNumUsedRegisters(); ++i)
        s << ns.registerSlots.getRegisterId(i).toString() << "@" << ns.registerPositions[i] << "'"
          << ns.docComments[ns.registerSlots.getRegisterId(i)].toString() << "',";

    s << " inline:";

    for (auto* f : ns.inlineFunctionList)
        s << f->getNameText() << "@" << f->location.getCharIndex() << ",";

    return s;
}

juce::String declarationsOf(const ScriptRun& run)
{
    auto& data = run.engine.getRootObject()->getRootData();
    auto s = declarationsOf(data);

    for (auto* ns : data.namespaces)
        s << " | " << declarationsOf(*ns);

    return s;
}

juce::String declaringText(const juce::String& seed)
{
    juce::String text;
    text << "/** The level. */\nreg level = 1;\n"
         << "const var Scale = 2;\n"
         << "inline function twice(x, y) { return (x + y) * Scale; }\n"
         << "namespace Tools\n{\n    /** Its own. */\n    reg count = 3;\n    const var Step = 4;\n"
         << "    inline function step(n) { return n * Step + count; }\n}\n"
         << "var result = \"" << seed << "\" + twice(level, 1) + Tools.step(2);\n";

    for (int i = 0; static_cast<size_t>(text.getNumBytesAsUTF8()) < 2 * ScriptTokenStream::minSharedBytes; ++i)
        text << "const var Filler" << i << " = " << i << ";\n";

    return text;
}
} // namespace

// A later compile of a long text makes the declarations an earlier one made, without reading the text
// for them again, and a text whose declarations fail still fails in every compile.
TEST(SharedScriptText, EveryCompileOfTheSameTextDeclaresTheSame)
{
    const auto text = declaringText("zeta");
    ScriptRun a(text);
    ScriptRun b(copyOfProgram(text));
    ASSERT_TRUE(a.result.wasOk()) << a.result.getErrorMessage();
    ASSERT_TRUE(b.result.wasOk()) << b.result.getErrorMessage();
    EXPECT_EQ(declarationsOf(b), declarationsOf(a));
    EXPECT_TRUE(declarationsOf(a).contains("level@" + juce::String(text.indexOf("level = 1")) + "'The level.'"))
        << declarationsOf(a);
    EXPECT_TRUE(declarationsOf(a).contains("| Tools@")) << declarationsOf(a);
    EXPECT_TRUE(sameValue(b.get("result"), "zeta411"));
    EXPECT_TRUE(sameValue(b.get("result"), a.get("result")));

    // An engine that declared a name of the text before reports what an eager pass does.
    for (auto* before : { "const var Scale = 1;", "reg level = 0;" })
    {
        MivoJavascriptEngine eager, replayed;

        for (auto* engine : { &eager, &replayed })
            ASSERT_TRUE(engine->execute(before, true, "onInit").wasOk());

        const auto first = eager.execute(declaringText("eta"), true, "onInit");
        const auto second = replayed.execute(declaringText("eta"), true, "onInit");
        EXPECT_EQ(second.getErrorMessage(), first.getErrorMessage()) << before;
    }

    const auto broken = declaringText("theta") + "namespace Tools\n{\n}\n";
    ScriptRun c(broken);
    ScriptRun d(copyOfProgram(broken));
    ASSERT_TRUE(c.result.failed());
    EXPECT_EQ(d.result.getErrorMessage(), c.result.getErrorMessage());
    EXPECT_TRUE(c.result.getErrorMessage().contains("Duplicate namespace Tools")) << c.result.getErrorMessage();
}
