#include "tests/scripting/interpreter/InterpreterTestHelpers.h"

#include "scripting/interpreter/autocomplete/ScriptTokenProvider.h"
#include "scripting/interpreter/debug/ScriptDebugInformation.h"

using mivo::createMethodCallCode;
using mivo::MivoJavascriptEngine;

namespace
{
juce::ValueTree method(const juce::String& name, const juce::String& arguments, const juce::String& description = {})
{
    juce::ValueTree m("method");
    m.setProperty("name", name, nullptr);
    m.setProperty("arguments", arguments, nullptr);
    m.setProperty("description", description, nullptr);
    return m;
}

/** The processor side of autocomplete: an engine, its debug lock and an API documentation tree. */
struct TokenProcessor : mivo::ApiProviderBase::Holder
{
    mivo::ApiProviderBase* getProviderBase() override { return engine.get(); }
    juce::ValueTree getApiTree() override { return apiTree; }

    void compile(const juce::String& code)
    {
        ScopedRebuildFlag flag(*this);
        engine = std::make_unique<MivoJavascriptEngine>();
        EXPECT_TRUE(engine->execute(code, true, "onInit").wasOk());
        engine->rebuildDebugInformation();
    }

    juce::StringArray contents(mivo::ScriptTokenProvider& provider)
    {
        mcl::TokenCollection::List tokens;
        provider.addTokens(tokens);
        juce::StringArray s;

        for (auto* t : tokens)
            s.add(t->tokenContent);

        return s;
    }

    std::unique_ptr<MivoJavascriptEngine> engine;
    juce::ValueTree apiTree { "Api" };
};
} // namespace

TEST(Autocomplete, MethodCallCodeTurnsCallbackArgumentsIntoFunctionTemplates)
{
    const juce::String body("\n{\n\t \n}");

    struct Case
    {
        juce::ValueTree method;
        juce::String expected;
    };

    const Case cases[] = {
        { method("setPaintRoutine", "(var paintFunction)"), "p.setPaintRoutine(function(g)" + body + ");" },
        { method("setTimerCallback", "(var timerCallback)"), "p.setTimerCallback(function()" + body + ");" },
        { method("setOnTempoChange", "(var sync, var f)"), "p.setOnTempoChange(var sync, function(newTempo)" + body + ");" },
        { method("setOnOtherThing", "(var f)"), "p.setOnOtherThing(var f);" },
        { method("loadAsync", "(var callback)"), "p.loadAsync(function()\n{\t \n})" },
        { method("getValue", "()"), "p.getValue()" },
        { method("filter", "(var testFunction)"), "p.filter(function(currentValue, index, arr)" + body + ");" },
    };

    for (const auto& c : cases)
        EXPECT_EQ(createMethodCallCode("p", c.method), c.expected) << c.method["name"].toString();

    juce::ValueTree api("Api"), panel("ScriptPanel");
    api.appendChild(panel, nullptr);
    panel.appendChild(method("setPaintRoutine", "(var paintFunction)", "Sets the paint routine."), nullptr);

    auto* owner = new mivo::SettableDebugInfo();
    owner->name = "p";
    mivo::ObjectMethodToken token(panel.getChild(0), owner);
    const auto code = token.getCodeToInsert("p");
    const int tab = code.indexOf("\t \n");
    ASSERT_GT(tab, 0);
    EXPECT_EQ(token.getArgumentRanges("p"), juce::Array<juce::Range<int>>({ juce::Range<int>(tab + 1, tab + 2) }));
    EXPECT_EQ(token.getLink(), "scripting/scripting-api/scriptpanel#setpaintroutine/");
}

TEST(Autocomplete, TokensMatchDottedInputAndKeywordsNeverFollowADot)
{
    mivo::TokenWithDot getter("Engine.getSampleRate()", "Engine");
    EXPECT_TRUE(getter.matches("ge", "Engine.", 0));
    EXPECT_EQ(getter.getCodeToInsert("Engine.ge"), "getSampleRate()");
    EXPECT_EQ(getter.getCodeToInsert("ge"), "Engine.getSampleRate()");
    EXPECT_FALSE(getter.matches("xyz", "Engine.", 0));

    mivo::KeywordToken keyword("namespace");
    EXPECT_TRUE(keyword.matches("na", "", 0));
    EXPECT_TRUE(keyword.matches("space", "", 0));
    EXPECT_FALSE(keyword.matches("sp", "", 0));
    EXPECT_FALSE(keyword.matches("na", "Engine.", 0));

    EXPECT_EQ(mivo::MarkdownLinks::linkName("Scripting API (Engine).md/"), "scripting-api-engine");
    EXPECT_EQ(mivo::MarkdownLinks::linkName("https://example.org/x"), "https://example.org/x");

    mivo::LookAndFeelToken laf("laf", "drawRotarySlider");
    EXPECT_EQ(laf.tokenContent, "laf.registerFunction(\"drawRotarySlider\", function(g, obj)\n{\n\t \n});");
    EXPECT_EQ(laf.getLink(), "/glossary/custom_lookandfeel#drawrotaryslider");
}

TEST(Autocomplete, ProviderOffersDebugEntriesMembersAndKeywords)
{
    TokenProcessor p;
    auto math = juce::ValueTree("Math");
    math.appendChild(method("abs", "(var value)", "The absolute value."), nullptr);
    p.apiTree.appendChild(math, nullptr);
    auto graphics = juce::ValueTree("Graphics");
    graphics.appendChild(method("fillAll", "(var colour)"), nullptr);
    p.apiTree.appendChild(graphics, nullptr);

    mivo::ScriptTokenProvider provider(&p);

    // Without an engine: the template tokens and the 31 keywords.
    auto noEngine = p.contents(provider);
    EXPECT_EQ(noEngine.size(), 1 + 31);
    EXPECT_EQ(noEngine[0], "g.fillAll(var colour)");
    EXPECT_EQ(noEngine[1], "var");
    EXPECT_EQ(noEngine[31], "isDefined");

    p.compile("reg level = 3; const var settings = { gain: 1, inner: { deep: 2 } }; var list = [1, 2]; reg me = {}; me.self = me;");
    auto all = p.contents(provider);

    for (auto* expected : { "level", "settings", "settings.gain", "settings.inner", "settings.inner.deep", "Math", "Math.abs(var value)", "list",
                            "me", "me.self", "var" })
        EXPECT_TRUE(all.contains(expected)) << expected;

    for (const auto& t : all)
        EXPECT_FALSE(t.containsAnyOf("[%")) << t;

    // A self-containing value stops at the fixed depth instead of recursing forever.
    EXPECT_LE(all.size(), 200);

    // Emptying on engine destruction reaches the owner.
    EXPECT_TRUE(p.engine->execute("me.self = 0;", false, "onInit").wasOk());
    int emptied = 0;
    provider.onEngineDestroyed = [&emptied] { ++emptied; };
    p.compile("");
    EXPECT_EQ(emptied, 1);
}

TEST(Autocomplete, AThreadAskedToExitStopsTheRunWithoutKeywords)
{
    TokenProcessor p;
    p.compile("reg a = 1;");
    mivo::ScriptTokenProvider provider(&p);

    mcl::TokenCollection::List tokens;

    {
        // A thread asked to exit stops at its first check.
        struct Runner : juce::Thread
        {
            Runner(mivo::ScriptTokenProvider& pr, mcl::TokenCollection::List& t) : Thread("tokens"), provider(pr), list(t) {}
            void run() override
            {
                signalThreadShouldExit();
                provider.addTokens(list);
            }
            mivo::ScriptTokenProvider& provider;
            mcl::TokenCollection::List& list;
        } runner(provider, tokens);

        runner.startThread();
        runner.waitForThreadToExit(-1);
    }

    for (auto* t : tokens)
        EXPECT_NE(t->tokenContent, "var");

    mcl::TokenCollection::List full;
    provider.addTokens(full);
    EXPECT_EQ(full.getLast()->tokenContent, "isDefined");
}

TEST(Autocomplete, RestartingTheWorkerWaitsForItInsteadOfKillingIt)
{
    TokenProcessor p;
    p.compile("reg a = 1; const var big = { a: 1, b: 2, c: { d: 3 } };");
    mivo::ScriptTokenProvider provider(&p);

    struct Worker : juce::Thread
    {
        explicit Worker(mivo::ScriptTokenProvider& pr) : Thread("token worker"), provider(pr) {}

        void run() override
        {
            while (! threadShouldExit())
            {
                mcl::TokenCollection::List tokens;
                provider.addTokens(tokens);
                ++runs;
            }
        }

        mivo::ScriptTokenProvider& provider;
        std::atomic<int> runs { 0 };
    } worker(provider);

    worker.startThread();

    for (int i = 0; i < 5; ++i)
    {
        mivo::ScriptTokenProvider::restartWorker(worker);

        // A compile right after the restart gets the write lock: no reader was left inside.
        p.compile("reg a = " + juce::String(i) + ";");
    }

    worker.stopThread(-1);
    EXPECT_FALSE(worker.isThreadRunning());
}
