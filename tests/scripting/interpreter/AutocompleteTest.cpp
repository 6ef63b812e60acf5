/*
 * Exercises script autocomplete from the text a single token inserts up to the list a background
 * worker publishes. Most tests fill a TokenProcessor with an API tree, templates or files, compile
 * a script into its engine, and let a TokenProvider turn that state into tokens that are compared
 * by text, priority and colour. The provider reads the processor's state when tokens are
 * requested, so what a test changes between two requests shows up in the second. The collection
 * tests add a worker thread and message delivery, so they wait for the thread or pump messages
 * before checking a result.
 */
#include "tests/scripting/interpreter/InterpreterTestHelpers.h"

#include "scripting/interpreter/autocomplete/ScriptTokenProvider.h"
#include "scripting/interpreter/core/ScriptingObject.h"
#include "scripting/interpreter/debug/ScriptDebugInformation.h"
#include "controller/services/ScriptCompileBroadcaster.h"
#include "tests/common/TestHelpers.h"

using mivo::createMethodCallCode;
using mivo::MivoJavascriptEngine;
using TokenProvider = MivoJavascriptEngine::TokenProvider;

namespace
{
// Builds a detached node with the three properties the tokens are made from. The arguments keep
// their brackets and var keywords, as in "(var index)", because that text is reused when call code
// is created. The nullptr arguments mean that no undo manager records the change.
juce::ValueTree method(const juce::String& name, const juce::String& arguments, const juce::String& description = {})
{
    juce::ValueTree m("method");
    m.setProperty("name", name, nullptr);
    m.setProperty("arguments", arguments, nullptr);
    m.setProperty("description", description, nullptr);
    return m;
}

/** The processor side of autocomplete: an engine, its debug lock, an API documentation tree,
    the scripts folder and the files it already includes. */
struct TokenProcessor : mivo::ApiProviderBase::Holder,
                        mivo::ScriptTokenSource
{
    // Null until the first compile() and again after engine.reset(), so callers meet a processor
    // without an engine as a normal state.
    mivo::ApiProviderBase* getProviderBase() override { return engine.get(); }
    juce::ValueTree getApiTree() override { return apiTree; }
    mivo::ApiProviderBase::Holder& getApiHolder() override { return *this; }
    juce::File getScriptsFolder() const override { return scriptsFolder; }
    int getNumWatchedFiles() const override { return watched.size(); }
    // An index out of range gives a default File, because juce::Array returns a
    // default-constructed element there.
    juce::File getWatchedFile(int index) const override { return watched[index]; }
    juce::Array<std::pair<juce::String, juce::Identifier>> getTemplateObjects() const override { return templates; }
    mivo::JavascriptProcessor* asJavascriptProcessor() override { return reinterpret_cast<mivo::JavascriptProcessor*>(this); }

    // Replaces the engine with a fresh one instead of running more code in the old one, so no
    // variable of an earlier script survives. A failing script is reported without ending the
    // function, and the debug information is still rebuilt.
    void compile(const juce::String& code, const std::function<void(MivoJavascriptEngine&)>& setUp = {})
    {
        // Stays in scope until the function returns, so it covers the engine swap, the run and the
        // debug rebuild together.
        ScopedRebuildFlag flag(*this);
        engine = std::make_unique<MivoJavascriptEngine>();

        // Has to run before execute(): classes and root properties registered here are names the
        // script may use, such as holderObject in a later test.
        if (setUp)
            setUp(*engine);

        EXPECT_TRUE(engine->execute(code, true, "onInit").wasOk());
        // Comes after the run because the entries describe variables which exist only once the
        // script has been executed.
        engine->rebuildDebugInformation();
    }

    static juce::StringArray contentsOf(const mcl::TokenCollection::List& tokens)
    {
        juce::StringArray s;

        for (auto* t : tokens)
            s.add(t->tokenContent);

        return s;
    }

    // Collects into a new list on each call, so results of two calls can be compared without
    // tokens from the first one leaking into the second.
    juce::StringArray contents(TokenProvider& provider)
    {
        mcl::TokenCollection::List tokens;
        provider.addTokens(tokens);
        return contentsOf(tokens);
    }

    /** Appends a method node to the class node of that name, made on first use. */
    void addApiMethod(const juce::Identifier& className, const juce::ValueTree& methodNode)
    {
        // Nodes with the same class name are merged: two calls for one class give one class node
        // with two method children. The method node must not have a parent yet, since a ValueTree
        // node belongs to one parent at a time.
        auto classNode = apiTree.getOrCreateChildWithName(className, nullptr);
        classNode.appendChild(methodNode, nullptr);
    }

    // Owned here and handed out as a raw pointer by getProviderBase(), so that pointer is valid
    // only until the next compile() or reset().
    std::unique_ptr<MivoJavascriptEngine> engine;
    juce::ValueTree apiTree { "Api" };
    juce::File scriptsFolder;
    juce::Array<juce::File> watched;
    // Pairs of a variable name and the API class whose methods it offers: { "panel", "ScriptPanel"
    // } gives tokens starting with "panel." even if the script defines no such variable.
    juce::Array<std::pair<juce::String, juce::Identifier>> templates;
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

    // The choice depends on both names. "var f" becomes function(newTempo) in setOnTempoChange but
    // stays "var f" in setOnOtherThing, so the method name decides there, while paintFunction and
    // testFunction bring their own parameter lists. Arguments before the callback, like "var
    // sync", are kept. The plain callback of loadAsync gets a different body layout and no closing
    // semicolon.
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

    // The method needs a real parent here: its own node holds no class name, yet the expected link
    // contains "scriptpanel".
    juce::ValueTree api("Api"), panel("ScriptPanel");
    api.appendChild(panel, nullptr);
    panel.appendChild(method("setPaintRoutine", "(var paintFunction)", "Sets the paint routine."), nullptr);

    auto* owner = new mivo::SettableDebugInfo();
    owner->name = "p";
    mivo::ObjectMethodToken token(panel.getChild(0), owner);
    const auto code = token.getCodeToInsert("p");
    // Finds the blank in the function body. "p.setPaintRoutine(function(g)" has 29 characters,
    // then come a newline, a brace and a newline, so the tab is at 32 and the range to select is
    // 33 to 34, just the space after it.
    const int tab = code.indexOf("\t \n");
    ASSERT_GT(tab, 0);
    EXPECT_EQ(token.getArgumentRanges("p"), juce::Array<juce::Range<int>>({ juce::Range<int>(tab + 1, tab + 2) }));
    EXPECT_EQ(token.getLink(), "scripting/scripting-api/scriptpanel#setpaintroutine/");
}

TEST(Autocomplete, TokensMatchDottedInputAndKeywordsNeverFollowADot)
{
    // Text typed up to the dot is not inserted twice: after "Engine.ge" only "getSampleRate()" is
    // added, while plain "ge" brings the whole expression.
    mivo::TokenWithDot getter("Engine.getSampleRate()", "Engine");
    EXPECT_TRUE(getter.matches("ge", "Engine.", 0));
    EXPECT_EQ(getter.getCodeToInsert("Engine.ge"), "getSampleRate()");
    EXPECT_EQ(getter.getCodeToInsert("ge"), "Engine.getSampleRate()");
    EXPECT_FALSE(getter.matches("xyz", "Engine.", 0));

    // "na" matches at the start of the word and "space" matches inside it, but the short "sp"
    // inside it does not. With "Engine." in front even a matching start is refused, as a keyword
    // cannot be a member.
    mivo::KeywordToken keyword("namespace");
    EXPECT_TRUE(keyword.matches("na", "", 0));
    EXPECT_TRUE(keyword.matches("space", "", 0));
    EXPECT_FALSE(keyword.matches("sp", "", 0));
    EXPECT_FALSE(keyword.matches("na", "Engine.", 0));

    // Lower-cases the name, turns spaces into hyphens and drops the brackets and the file ending.
    // A full web address passes through unchanged.
    EXPECT_EQ(mivo::MarkdownLinkRecord::normaliseName("Scripting API (Engine).md/"), "scripting-api-engine");
    EXPECT_EQ(mivo::MarkdownLinkRecord::normaliseName("https://example.org/x"), "https://example.org/x");

    // The inserted code keeps the spelling of the hook name, as the script needs it, while the
    // link's anchor is lower-cased.
    mivo::LookAndFeelToken laf("laf", "drawRotarySlider");
    EXPECT_EQ(laf.tokenContent, "laf.registerFunction(\"drawRotarySlider\", function(g, obj)\n{\n\t \n});");
    EXPECT_EQ(laf.getLink(), "/glossary/custom_lookandfeel#drawrotaryslider");
}

TEST(Autocomplete, ProviderOffersDebugEntriesMembersAndKeywords)
{
    TokenProcessor p;
    p.addApiMethod("Math", method("abs", "(var value)", "The absolute value."));
    p.addApiMethod("Graphics", method("fillAll", "(var colour)"));

    // Created before any engine exists and used again after compile(), which shows that the
    // provider looks the engine up on each run instead of keeping it.
    TokenProvider provider(&p);

    // Without an engine: the template tokens and the 31 keywords.
    auto noEngine = p.contents(provider);
    // One template token plus 31 keywords puts "var" at index 1 and "isDefined" at index 31.
    // Math.abs is not among them, as the exact count leaves no room for it.
    EXPECT_EQ(noEngine.size(), 1 + 31);
    EXPECT_EQ(noEngine[0], "g.fillAll(var colour)");
    EXPECT_EQ(noEngine[1], "var");
    EXPECT_EQ(noEngine[31], "isDefined");

    // Covers nested objects, an array and an object that contains itself, which would make an
    // unguarded walk over the members endless.
    p.compile("reg level = 3; const var settings = { gain: 1, inner: { deep: 2 } }; var list = [1, 2]; reg me = {}; me.self = me;");
    auto all = p.contents(provider);

    for (auto* expected : { "level", "settings", "settings.gain", "settings.inner", "settings.inner.deep", "Math", "Math.abs(var value)", "list",
                            "me", "me.self", "var" })
        EXPECT_TRUE(all.contains(expected)) << expected;

    // The array shows up as "list", but no token may carry an index bracket or a percent sign.
    for (const auto& t : all)
        EXPECT_FALSE(t.containsAnyOf("[%")) << t;


    // A self-containing value is offered once, not walked again.
    EXPECT_FALSE(all.contains("me.self.self"));
    // The object holds a counted reference to itself, so it would never be freed when the engine
    // goes. Overwriting the member breaks that cycle.
    EXPECT_TRUE(p.engine->execute("me.self = 0;", false, "onInit").wasOk());
}

TEST(Autocomplete, AThreadAskedToExitStopsTheRunWithoutKeywords)
{
    TokenProcessor p;
    p.compile("reg a = 1;");
    TokenProvider provider(&p);

    mcl::TokenCollection::List tokens;

    {
        // A thread asked to exit stops at its first check.
        struct Runner : juce::Thread
        {
            Runner(TokenProvider& pr, mcl::TokenCollection::List& t) : Thread("tokens"), provider(pr), list(t) {}
            void run() override
            {
                // Set inside run() because startThread() clears the flag, so a request made before
                // the start would be lost.
                signalThreadShouldExit();
                provider.addTokens(list);
            }
            TokenProvider& provider;
            mcl::TokenCollection::List& list;
        } runner(provider, tokens);

        runner.startThread();
        // The thread uses references to the provider and the list, so it must have ended before
        // the list is read and before the runner is destroyed.
        runner.waitForThreadToExit(-1);
    }

    for (auto* t : tokens)
        EXPECT_NE(t->tokenContent, "var");

    // The same provider then delivers a complete list on the test's own thread, so a stopped run
    // leaves nothing behind that blocks the next one.
    mcl::TokenCollection::List full;
    provider.addTokens(full);
    EXPECT_EQ(full.getLast()->tokenContent, "isDefined");
}

TEST(Autocomplete, TheCollectionPublishesSortedTokensRebuildsAfterACompileAndEmptiesWhenTheEngineGoes)
{
    TokenProcessor p;
    p.compile("reg level = 3;");
    // Declared before the collection, and therefore destroyed after it, because the provider
    // inside the collection was given its address.
    mivo::GlobalScriptCompileBroadcaster compileBroadcaster;
    mcl::TokenCollection collection;
    collection.addTokenProvider(new TokenProvider(&p, &compileBroadcaster));

    int changes = 0;
    collection.onTokensChanged = [&changes] { ++changes; };

    // Switched off, a rebuild is only marked.
    collection.rebuild();
    EXPECT_TRUE(collection.isRebuildPending());
    EXPECT_EQ(collection.getTokens().size(), 0);

    // Enabling carries out the rebuild that was marked above; no second rebuild() call is needed.
    // The change arrives through the message loop, so the test has to pump.
    collection.setEnabled(true);
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return changes == 1; }));
    EXPECT_FALSE(collection.isRebuildPending());

    auto first = collection.getTokens();
    const auto firstContents = TokenProcessor::contentsOf(first);
    EXPECT_TRUE(firstContents.contains("level"));
    EXPECT_TRUE(firstContents.contains("isDefined"));

    // Higher priorities come first, and equal ones are ordered by text without regard to case.
    // Checking neighbours is enough to prove the order of the whole list.
    for (int i = 1; i < first.size(); ++i)
    {
        ASSERT_GE(first[i - 1]->priority, first[i]->priority) << first[i]->tokenContent;

        if (first[i - 1]->priority == first[i]->priority)
            EXPECT_LE(first[i - 1]->tokenContent.compareIgnoreCase(first[i]->tokenContent), 0);
    }

    // Another processor's compile leaves the list; this one's rebuilds it.
    p.compile("reg level = 3; reg volume = 2;");
    compileBroadcaster.notifyScriptCompiled(reinterpret_cast<mivo::JavascriptProcessor*>(&compileBroadcaster));
    // To prove that nothing was published, a running worker must finish first and its messages
    // must get time to arrive. Without both waits the count could still be 1 merely because the
    // result was late.
    collection.waitForThreadToExit(-1);
    mivo::test::pumpMessages(50);
    EXPECT_EQ(changes, 1);

    compileBroadcaster.notifyScriptCompiled(p.asJavascriptProcessor());
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return changes == 2; }));
    EXPECT_TRUE(TokenProcessor::contentsOf(collection.getTokens()).contains("volume"));

    // A rebuild that finds the same list publishes nothing.
    collection.rebuild();
    collection.waitForThreadToExit(-1);
    mivo::test::pumpMessages(50);
    EXPECT_EQ(changes, 2);

    // The engine going away empties the list at once.
    p.engine.reset();
    // Read without pumping or waiting, so the list has to be emptied during the engine's
    // destruction and not by a later message.
    EXPECT_EQ(collection.getTokens().size(), 0);
}

TEST(Autocomplete, RestartingTheWorkerWaitsForItInsteadOfKillingIt)
{
    TokenProcessor p;
    p.compile("reg a = 1; const var big = { a: 1, b: 2, c: { d: 3 } };");
    mcl::TokenCollection collection;
    collection.addTokenProvider(new TokenProvider(&p));
    collection.setEnabled(true);

    for (int i = 0; i < 5; ++i)
    {
        // Restarts while the previous worker may still be walking the engine. A worker killed in
        // that state could leave its read lock held, and the compile() below would then block
        // forever.
        collection.rebuild();

        // A compile right after the restart gets the write lock: no reader was left inside.
        p.compile("reg a = " + juce::String(i) + ";");
    }

    // Switching off does not wait (the editor does it on the message thread when it loses the
    // focus): the told worker ends on its own, and no restart follows.
    collection.setEnabled(false);
    EXPECT_TRUE(mivo::test::pumpUntil([&] { return ! collection.isThreadRunning(); }, 5000));
    mivo::test::pumpMessages(50);
    EXPECT_FALSE(collection.isThreadRunning());
    p.compile("reg a = 9;");
    EXPECT_FALSE(collection.isThreadRunning());
}

TEST(Autocomplete, IncludeTokensListScriptFilesTheProcessorDoesNotIncludeYet)
{
    mivo::test::ScopedTempFolder temp;
    const auto scripts = temp.folder.getChildFile("Scripts");

    // Just a.js and sub/b.js may be offered. The others drop out by folder name (ScriptProcessors
    // and ConnectedScripts, also when nested), by a leading dot, by being watched already, or by
    // not ending in .js.
    for (auto* path : { "a.js", "sub/b.js", "ScriptProcessors/c.js", "sub/ConnectedScripts/d.js", ".hidden.js", "Watched.js", "notes.txt" })
    {
        const auto f = scripts.getChildFile(path);
        ASSERT_TRUE(f.getParentDirectory().createDirectory());
        ASSERT_TRUE(f.replaceWithText("// script"));
    }

    TokenProcessor p;
    p.scriptsFolder = scripts;
    // Spelled in another case than the file on disk, so the comparison with watched files has to
    // ignore case.
    p.watched.add(scripts.getChildFile("WATCHED.js"));

    mcl::TokenCollection::List tokens;
    TokenProvider::addIncludeTokens(tokens, scripts, p);

    auto contents = TokenProcessor::contentsOf(tokens);
    // Sorted because the order in which a folder is listed is not fixed.
    contents.sort(false);
    EXPECT_EQ(contents.joinIntoString("|"), "include(\"a.js\");|include(\"sub/b.js\");");

    for (auto* t : tokens)
    {
        EXPECT_EQ(t->priority, 100);
        EXPECT_EQ(t->colour, juce::Colour(0xFFFF00FF));
        EXPECT_TRUE(t->markdownDescription.startsWith("`" + scripts.getFullPathName())) << t->markdownDescription;
    }

    // Without an engine the provider adds the include, template and keyword tokens.
    TokenProvider provider(&p);
    // Two include tokens plus the 31 keywords; the API tree is empty here, so there are no
    // template tokens to count.
    EXPECT_EQ(p.contents(provider).size(), 2 + 31);
}

namespace
{
// Holds one colour as a number and one as hexadecimal text, since both forms must end up as the
// token's colour.
struct ColourTable : public mivo::ConstScriptingObject
{
    ColourTable() : ConstScriptingObject(nullptr, 2)
    {
        // The literal does not fit a signed int and is therefore unsigned, which juce::var has no
        // constructor for. The cast keeps the 32 bits, so the colour reads back as 0xFFFF0000.
        addConstant("red", (int) 0xFFFF0000);
        addConstant("teal", "0xFF008080");
    }

    juce::Identifier getObjectName() const override { return "Colours"; }
    bool objectExists() const override { return true; }
};

struct ScriptLaf : public mivo::ConstScriptingObject,
                   public mivo::LookAndFeelFunctionSource
{
    ScriptLaf() : ConstScriptingObject(nullptr, 0) {}

    juce::Identifier getObjectName() const override { return "Laf"; }
    bool objectExists() const override { return true; }
    // Each name becomes one registerFunction token, prefixed with getObjectName(), so this object
    // yields two.
    juce::Array<juce::Identifier> getHookFunctionNames() const override { return { "drawRotarySlider", "drawToggleButton" }; }
};

// Compares the whole text with case and returns the first match, or null if there is none, so
// callers have to check before using the result.
const mcl::TokenCollection::Token* findToken(const mcl::TokenCollection::List& tokens, const juce::String& content)
{
    for (auto* t : tokens)
        if (t->tokenContent == content)
            return t;

    return nullptr;
}
} // namespace

TEST(Autocomplete, ColourConstantsLookAndFeelHooksAndTemplatesGetTheirTokens)
{
    // Held by counted pointers declared before the processor, so both objects outlive the engine
    // they are registered with.
    juce::ReferenceCountedObjectPtr<ColourTable> colours(new ColourTable());
    juce::ReferenceCountedObjectPtr<ScriptLaf> laf(new ScriptLaf());

    TokenProcessor p;
    p.addApiMethod("ScriptPanel", method("setPaintRoutine", "(var paintFunction)", "Sets the paint routine."));
    p.addApiMethod("Graphics", method("fillAll", "(var colour)"));
    p.templates.add({ "panel", "ScriptPanel" });

    // The script is empty, so the tokens checked below come from the registered objects, the API
    // tree and the templates, not from script variables.
    p.compile("",
              [&](MivoJavascriptEngine& e)
              {
                  e.registerApiClass(colours.get());
                  e.registerApiClass(laf.get());
              });

    TokenProvider provider(&p);
    mcl::TokenCollection::List tokens;
    provider.addTokens(tokens);

    struct Expected
    {
        juce::String content;
        int priority;
        juce::uint32 colour;
    };

    // The template "panel" ranks at 110, above the built-in "g" at 100, and constants follow at
    // 60. The colour constants are drawn in their own value instead of a shared token colour.
    const Expected cases[] = {
        { "Colours.red", 60, 0xFFFF0000 },
        { "Colours.teal", 60, 0xFF008080 },
        { "Laf.registerFunction(\"drawRotarySlider\", function(g, obj)\n{\n\t \n});", 0, 0xFFFFF5EE },
        { "Laf.registerFunction(\"drawToggleButton\", function(g, obj)\n{\n\t \n});", 0, 0xFFFFF5EE },
        { "panel.setPaintRoutine(function(g)\n{\n\t \n});", 110, 0xFFAAAA66 },
        { "g.fillAll(var colour)", 100, 0xFFAAAA66 },
    };

    for (const auto& c : cases)
    {
        auto* t = findToken(tokens, c.content);
        ASSERT_NE(t, nullptr) << c.content;
        EXPECT_EQ(t->priority, c.priority) << c.content;
        EXPECT_EQ(t->colour, juce::Colour(c.colour)) << c.content;
    }

    // The result can be used without a null check because the loop above has already asserted that
    // this token exists.
    EXPECT_EQ(findToken(tokens, "panel.setPaintRoutine(function(g)\n{\n\t \n});")->markdownDescription, "Sets the paint routine.");
}

namespace
{
/** An API object whose constant is a plain object with a text member. */
struct InfoHolder : public mivo::ConstScriptingObject
{
    InfoHolder() : ConstScriptingObject(nullptr, 1)
    {
        auto* info = new juce::DynamicObject();
        info->setProperty("label", "text");
        // The var takes a counted reference to the new object, which keeps it alive as long as the
        // constant does.
        addConstant("info", juce::var(info));
    }

    // This name ties the object to the "Holder" class node in the API tree, which is how the
    // script variable h gets "h.reset()".
    juce::Identifier getObjectName() const override { return "Holder"; }
    bool objectExists() const override { return true; }
};
} // namespace

TEST(Autocomplete, StringMethodsArgsAndLocalsAndAGoneProcessor)
{
    juce::ReferenceCountedObjectPtr<InfoHolder> holder(new InfoHolder());

    TokenProcessor p;
    p.addApiMethod("String", method("charAt", "(var index)"));
    p.addApiMethod("Holder", method("reset", "()"));

    // The setup callback publishes the object as holderObject before the script runs; otherwise
    // the initialiser of h would find nothing under that name.
    p.compile("var name = \"abc\"; const var x = { args: 1, locals: 2, other: 3 }; const var h = holderObject;",
              [&](MivoJavascriptEngine& e) { e.setRootProperty("holderObject", juce::var(holder.get())); });

    TokenProvider provider(&p);
    const auto all = p.contents(provider);

    // String methods for a top-level entry, not below an object-valued constant.
    EXPECT_TRUE(all.contains("name.charAt(var index)"));
    EXPECT_TRUE(all.contains("h.reset()"));
    EXPECT_TRUE(all.contains("h.info"));
    EXPECT_TRUE(all.contains("h.info.label"));
    EXPECT_FALSE(all.contains("h.info.label.charAt(var index)"));

    // Members named args and locals are left out like callback internals.
    EXPECT_TRUE(all.contains("x.other"));
    EXPECT_FALSE(all.contains("x.args"));
    EXPECT_FALSE(all.contains("x.locals"));

    // A provider whose processor is gone adds nothing.
    auto gone = std::make_unique<TokenProcessor>();
    TokenProvider orphan(gone.get());
    // The provider was built from a raw pointer that dangles from here on, so it has to notice the
    // destruction itself instead of asking the processor.
    gone.reset();
    mcl::TokenCollection::List none;
    orphan.addTokens(none);
    EXPECT_EQ(none.size(), 0);
}
