/*
 * Checks what the debugging views read from a script engine: the list of entries with their name,
 * type and value texts, the children below them, and the holder through which views reach an
 * engine that may be replaced. Many tests compile a script through CompiledScript, which ends with
 * a rebuild of the debug information, and then read entries by index, so they depend on the order
 * of the list. Others build entries by hand from lambdas or dynamic objects, without an engine.
 * The holder tests use HoldingProcessor, which swaps its engine inside a rebuild scope while
 * readers take the debug lock and check the rebuild flag.
 */
#include "tests/scripting/interpreter/InterpreterTestHelpers.h"

#include "scripting/interpreter/debug/ApiProviderBase.h"
#include "scripting/interpreter/debug/DocumentedObjects.h"
#include "scripting/interpreter/debug/ScriptDebugInformation.h"
#include "tests/common/TestHelpers.h"
#include "toolkit/buffers/VariantBuffer.h"

#include <atomic>
#include <limits>
#include <thread>

using mivo::DebugInformation;
using mivo::DebugInformationBase;
using mivo::LambdaValueInformation;
using mivo::MivoJavascriptEngine;

namespace
{
struct EntryText
{
    juce::String name;
    int type;
    juce::String typeText;
    juce::String value;
};

/** Name, type code, type text and value text; the value of a plain object names its address and is left out. */
juce::String describe(const DebugInformationBase& e)
{
    const auto typeText = e.getTypeText();
    return e.getNameText() + " | " + juce::String(e.getTypeNumber()) + " | " + typeText + " | " + (typeText == "Object" ? "-" : e.getValueText());
}

/** An engine as a script processor sets it up: globals, two callbacks, one of them defined. */
struct CompiledScript
{
    explicit CompiledScript(const juce::String& code)
    {
        globals->setProperty("shared", 7);
        engine.setGlobalStorage(globals.get());
        engine.addCallback("onNoteOn", 2, 10.0);
        engine.addCallback("onControl", 1, 10.0);
        result = engine.execute(code, true, "onInit");

        // The callback body is compiled only if the script succeeded, so result keeps the script's
        // own error. onControl never gets a body, which lets a test check that empty callbacks
        // stay out of the list.
        if (result.wasOk())
            result = engine.execute("function onNoteOn(number, velocity) { local sum = number + velocity; }", false, "onNoteOn");

        engine.rebuildDebugInformation();
    }

    juce::StringArray listEntries() const
    {
        juce::StringArray lines;

        for (int i = 0; i < engine.getNumDebugEntries(); ++i)
            lines.add(describe(*engine.getDebugEntry(i)));

        return lines;
    }

    // Declared before the engine, so it is constructed first and released last; the engine
    // receives it as a raw pointer.
    juce::DynamicObject::Ptr globals { new juce::DynamicObject() };
    MivoJavascriptEngine engine;
    juce::Result result = juce::Result::ok();
};
} // namespace

TEST(DebugList, IsMadeAtItsFirstReadAfterACompileAndKeptUntilTheNext)
{
    CompiledScript s("const var c = 5;\nreg r = 3;\n");
    ASSERT_TRUE(s.result.wasOk()) << s.result.getErrorMessage();

    const auto first = s.engine.getDebugEntry(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(s.engine.getDebugEntry(0).get(), first.get()) << "one list per compilation";
    EXPECT_EQ(describe(*first), "c | 2 | int | 5");

    // A new compilation drops the list; the next read makes a new one of the same content.
    const auto before = s.listEntries();
    s.engine.rebuildDebugInformation();
    const auto after = s.engine.getDebugEntry(0);
    ASSERT_NE(after, nullptr);
    // first still holds the old entry, so its address cannot have been reused and a different
    // pointer proves that a new entry was made.
    EXPECT_NE(after.get(), first.get());
    EXPECT_EQ(s.listEntries(), before);
}

TEST(DebugList, AfterACompileListsEveryKindInItsOrderWithItsTexts)
{
    CompiledScript s("const var c = 5;\n"
                     "reg r = 3;\n"
                     "var list = [1, 2, 3, 4, 5];\n"
                     "namespace N { const var k = 1; reg q = 2; inline function h(a) { return a; } }\n"
                     "inline function f(a, b) { return a + b; }\n");
    ASSERT_TRUE(s.result.wasOk()) << s.result.getErrorMessage();

    // Constants come first, then registers, and the namespace, the inline function and the defined
    // callback follow near the end. Other tests count backwards in this order: n - 1 is event, n -
    // 3 is onNoteOn() and, in a script with one namespace and no inline functions at its root, n -
    // 4 is that namespace.
    const juce::StringArray expected {
        "c | 2 | int | 5",
        "r | 0 | int | 3",
        "Math | 6 | Math | ",
        "shared | 4 | int | 7",
        "AsyncNotification | 7 | int | 912",
        "SyncNotification | 7 | int | 911",
        "Array | 7 | Object | -",
        "String | 7 | Object | -",
        "list | 7 | Array | [1, 2, 3, 4, (...)]",
        "N | 8 | Namespace | N",
        "f(a, b) | 3 | function | ",
        "onNoteOn() | 5 | Callback | 0.00%",
        "g | 0 | g | ",
        "event | 2 | event | ",
    };

    EXPECT_EQ(s.listEntries().joinIntoString("\n"), expected.joinIntoString("\n"));
}

TEST(DebugList, NamespaceChildrenAreRegistersThenInlineFunctionsThenConstants)
{
    CompiledScript s("namespace N { reg a = 1; reg b = 2; reg c = 3; inline function f(x) { return x; } inline function g() { return 0; }"
                     " const var k1 = 1; const var k2 = 2; const var k3 = 3; const var k4 = 4; }\n"
                     "function changeB() { N.b = 20; }\n");
    ASSERT_TRUE(s.result.wasOk()) << s.result.getErrorMessage();

    auto* ns = s.engine.getRootObject()->getRootData().getNamespace("N");
    ASSERT_NE(ns, nullptr);

    DebugInformationBase::Ptr entry = new mivo::DebugableObjectInformation(ns, "N", DebugInformation::Namespace);
    // Three registers, two inline functions and four constants make nine, so index 1 is N.b.
    ASSERT_EQ(entry->getNumChildren(), 9);

    juce::StringArray names;

    for (int i = 0; i < 9; ++i)
        names.add(entry->getChild(i)->getNameText() + ":" + juce::String(entry->getChild(i)->getTypeNumber()));

    EXPECT_EQ(names.joinIntoString(","), "N.a:0,N.b:0,N.c:0,N.f(x):3,N.g():3,N.k1:2,N.k2:2,N.k3:2,N.k4:2");

    // A register child shows the live value while the script changes it.
    auto b = entry->getChild(1);
    // The same child is read before and after the call, so the 20 below cannot come from a newly
    // made entry.
    EXPECT_EQ(b->getValueText(), "2");
    auto r = juce::Result::ok();
    s.engine.callFunction(s.engine.getRootObject()->getProperty("changeB"), juce::var::NativeFunctionArgs({}, nullptr, 0), &r);
    ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
    EXPECT_EQ(b->getValueText(), "20");
}

TEST(DebugList, CallbackChildrenShowParametersAndLocalsAndEndWithTheDocumentedObjects)
{
    CompiledScript s("");
    ASSERT_TRUE(s.result.wasOk());

    const int n = s.engine.getNumDebugEntries();
    // The index n - 3 below needs at least three entries.
    ASSERT_GE(n, 3);

    auto callbackEntry = s.engine.getDebugEntry(n - 3);
    ASSERT_EQ(callbackEntry->getNameText(), "onNoteOn()");
    // The two parameters come first and the local follows: number, velocity, sum. Their names
    // carry a placeholder for the parent, which completeInsertText fills in with the name it is
    // given.
    ASSERT_EQ(callbackEntry->getNumChildren(), 3);
    EXPECT_EQ(callbackEntry->getChild(0)->getNameText(), "%PARENT%.number");
    EXPECT_EQ(callbackEntry->getChild(2)->getNameText(), "%PARENT%.sum");
    EXPECT_EQ(DebugInformationBase::completeInsertText(callbackEntry->getChild(0)->getNameText(), "onNoteOn"), "onNoteOn.number");

    auto eventEntry = s.engine.getDebugEntry(n - 1);
    ASSERT_EQ(eventEntry->getNumChildren(), 20);
    auto y = eventEntry->getChild(3);
    EXPECT_EQ(y->getNameText(), "event.y");
    EXPECT_EQ(y->getTypeText(), "int");
    EXPECT_EQ(y->getCategory(), "Event Callback property");
    // The parent and its children answer differently: event itself stays out of the watch table,
    // while its properties are shown there.
    EXPECT_FALSE(eventEntry->isShownInWatchTable());
    EXPECT_TRUE(y->isShownInWatchTable());
}

TEST(DebugList, LookupHoverAndBadgesReadTheList)
{
    CompiledScript s("namespace Tools { const var k = 1; }\n");
    ASSERT_TRUE(s.result.wasOk());

    auto* found = s.engine.findDebugObject("Tools");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getNameText(), "Tools");
    EXPECT_EQ(s.engine.findDebugObject("Math")->getObjectName(), juce::Identifier("Math"));
    EXPECT_EQ(s.engine.findDebugObject("nothing"), nullptr);
    // An empty name is answered with null, just like an unknown one.
    EXPECT_EQ(s.engine.findDebugObject(""), nullptr);

    // The entry of an object is found again by depth-first search, and not below other entries.
    const int n = s.engine.getNumDebugEntries();
    // This script has no inline functions, so the list ends with Tools, onNoteOn(), g, event, and
    // n - 4 is the namespace.
    auto toolsEntry = s.engine.getDebugEntry(n - 4);
    EXPECT_EQ(DebugInformation::findEntryForObject(toolsEntry, found), toolsEntry);
    EXPECT_EQ(DebugInformation::findEntryForObject(s.engine.getDebugEntry(n - 1), found), nullptr);
    // The qualified call runs the base class version even if the engine's class overrides it.
    EXPECT_EQ(s.engine.ApiProviderBase::getHoverText("Tools"), "Namespace Tools: Tools");

    struct Badge
    {
        int type;
        char letter;
        juce::uint32 base;
    };

    // Letter and colour do not identify a type: 1 and 9 share one badge, and so do 5 and 7. The
    // base colour is compared after its brightness has been set to 0.8.
    for (const auto& b : { Badge { 0, 'R', 0xFFFF0000 }, Badge { 1, 'V', 0xFF00FFFF }, Badge { 2, 'C', 0xFFFFFF00 },
                           Badge { 3, 'I', 0xFF0000FF }, Badge { 4, 'G', 0xFF008000 }, Badge { 5, 'F', 0xFF800080 },
                           Badge { 6, 'A', 0xFFFFA500 }, Badge { 7, 'F', 0xFF800080 }, Badge { 8, 'N', 0xFFFFC0CB },
                           Badge { 9, 'V', 0xFF00FFFF } })
    {
        juce::Colour c;
        // Starts at 0, which is no badge letter, so a type that leaves the output unset fails the
        // comparison.
        char letter = 0;
        s.engine.getColourAndLetter(b.type, c, letter);
        EXPECT_EQ(letter, b.letter) << b.type;
        EXPECT_EQ(c, juce::Colour(b.base).withBrightness(0.8f)) << b.type;
    }
}

TEST(DebugList, RebuildingDropsOldEntriesWithoutKeepingTheEngineAlive)
{
    // Declared outside the block so that the entry outlives the engine it was read from.
    DebugInformationBase::Ptr kept;

    {
        CompiledScript s("reg r = 3; namespace N { reg q = 1; }");
        ASSERT_TRUE(s.result.wasOk());
        // The root has no constants, so its first register stands at index 0.
        kept = s.engine.getDebugEntry(0);
        EXPECT_EQ(kept->getValueText(), "3");
        // The engine drops its list here, but the entry held by kept still reaches the register
        // while the engine lives.
        s.engine.rebuildDebugInformation();
        EXPECT_EQ(kept->getValueText(), "3");
    }

    // The register's engine is gone: the entry reads void and says so, without crashing.
    EXPECT_EQ(kept->getValueText(), "");
    // The name does not depend on the engine and stays readable after it is gone.
    EXPECT_EQ(kept->getNameText(), "r");
}

//==============================================================================
TEST(DebugEntries, ValueTextsAndTypeNames)
{
    juce::Array<juce::var> oneToFive { 1, 2, 3, 4, 5 };
    juce::Array<juce::var> nested { juce::var(juce::Array<juce::var> { 1, 2 }), 3 };

    struct Case
    {
        juce::var value;
        juce::String typeName;
        juce::String valueText;
    };

    // Four elements are written out in full, and from the fifth on the rest is shortened to (...).
    // Nested arrays are written by the same rule. A void and an undefined value share the type
    // name undefined, but only the undefined one has a text. A 64-bit integer is also called int,
    // and true is shown as 1.
    const Case cases[] = {
        { juce::var(juce::Array<juce::var>()), "Array", "[]" },
        { juce::var(juce::Array<juce::var> { 1, 2, 3, 4 }), "Array", "[1, 2, 3, 4]" },
        { juce::var(oneToFive), "Array", "[1, 2, 3, 4, (...)]" },
        { juce::var(nested), "Array", "[[1, 2], 3]" },
        { juce::var((juce::int64) 5), "int", "5" },
        { juce::var(), "undefined", "" },
        { juce::var::undefined(), "undefined", "undefined" },
        { juce::var(true), "bool", "1" },
        { juce::var(0.5), "double", "0.5" },
        { juce::var(std::numeric_limits<double>::quiet_NaN()), "double", "NaN" },
        { juce::var(std::numeric_limits<double>::infinity()), "double", "Infinity" },
        { juce::var(-std::numeric_limits<double>::infinity()), "double", "-Infinity" },
        { juce::var("text"), "String", "text" },
        { juce::var(juce::var::NativeFunction([](const juce::var::NativeFunctionArgs&) { return juce::var(); })), "function", "Method" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ(DebugInformation::getVarTypeName(c.value), c.typeName) << c.valueText;
        EXPECT_EQ(DebugInformation::getVarValueText(c.value), c.valueText) << c.typeName;
    }

    // A plain object shows its own text conversion.
    const juce::var plainObject(new juce::DynamicObject());
    EXPECT_EQ(DebugInformation::getVarTypeName(plainObject), "Object");
    EXPECT_EQ(DebugInformation::getVarValueText(plainObject), plainObject.toString());

    // bufferValue takes a counted reference, so the raw pointer stays valid for the comparison
    // below.
    auto* buffer = new juce::VariantBuffer(4);
    juce::var bufferValue(buffer);
    EXPECT_EQ(DebugInformation::getVarTypeName(bufferValue), "Buffer");
    EXPECT_EQ(DebugInformation::getVarValueText(bufferValue), buffer->toDebugString());

    EXPECT_EQ(DebugInformation::getTextForTypeCode(1), "Variables");
    EXPECT_EQ(DebugInformation::getTextForTypeCode(7), "ExternalFunction");
    // Codes 6 and 9 have a badge but no text, so callers must accept an empty answer.
    EXPECT_EQ(DebugInformation::getTextForTypeCode(6), "");
    EXPECT_EQ(DebugInformation::getTextForTypeCode(9), "");
}

TEST(DebugEntries, ValuesThatContainThemselvesEndTheWalk)
{
    // var a = []; a.push(a); and var o = {}; o.me = o; must not recurse forever in the views.
    {
        mivo::test::ScriptRun run("var a = [1]; a.push(a); var o = {}; o.me = o; o.list = [o];");
        ASSERT_TRUE(run.result.wasOk()) << run.result.getErrorMessage();

        // The array is [1, a], and its second element is the array being written, so the marker
        // takes its place.
        EXPECT_EQ(DebugInformation::getVarValueText(run.get("a")), "[1, (...)]");

        // The marker also replaces an object met again further down: list[0] is o itself, reached
        // through an array. With both ways back cut, this copy contains no cycle, and only the
        // script's own objects need the cleanup below.
        auto copy = DebugInformation::createViewerCopy(run.get("o"));
        EXPECT_EQ(copy["me"].toString(), "(...)");
        EXPECT_EQ(copy["list"][0].toString(), "(...)");

        auto selfArray = DebugInformation::createViewerCopy(run.get("a"));
        EXPECT_EQ(selfArray[1].toString(), "(...)");

        // Break the cycles so the objects are freed.
        EXPECT_TRUE(run.engine.execute("a[1] = 0; o.me = 0; o.list = 0;", false, "onInit").wasOk());
    }
}

TEST(DebugEntries, ComputedValueChildren)
{
    juce::Array<juce::var> big;

    for (int i = 0; i < 200; ++i)
        big.add(i);

    // The lambda holds its own copy of the value, so the entry can compute it again after the
    // argument is gone.
    auto makeEntry = [](juce::var v)
    { return DebugInformationBase::Ptr(new LambdaValueInformation([v] { return v; }, "data", {}, DebugInformation::RegisterVariable, {})); };

    // An array with more elements than the limit is cut: 200 elements give 128 children.
    EXPECT_EQ(makeEntry(big)->getNumChildren(), 128);
    EXPECT_EQ(makeEntry(big)->getChild(3)->getNameText(), "data[3]");
    // The parent is a temporary that lives until the end of the full expression, so the child can
    // still read its value here.
    EXPECT_EQ(makeEntry(big)->getChild(3)->getValueText(), "3");

    // Buffers are not cut as arrays are: 512 samples are all listed, while 513 give no children at
    // all. Their children also keep the parent placeholder in the name, where array children
    // already carry data.
    EXPECT_EQ(makeEntry(juce::var(new juce::VariantBuffer(512)))->getNumChildren(), 512);
    EXPECT_EQ(makeEntry(juce::var(new juce::VariantBuffer(513)))->getNumChildren(), 0);
    EXPECT_EQ(makeEntry(juce::var(new juce::VariantBuffer(8)))->getChild(3)->getNameText(), "%PARENT%[3]");

    auto* o = new juce::DynamicObject();
    o->setProperty("x", 4);
    auto objectEntry = makeEntry(juce::var(o));
    EXPECT_EQ(objectEntry->getNumChildren(), 1);
    EXPECT_EQ(objectEntry->getChild(0)->getNameText(), "data.x");
    // The entry that holds an object is offered for completion, the one that holds a plain number
    // is not.
    EXPECT_TRUE(objectEntry->isOfferedForAutocomplete());
    EXPECT_FALSE(makeEntry(3)->isOfferedForAutocomplete());

    // A child follows its parent weakly: once the parent is released it reads void.
    auto child = makeEntry(big)->getChild(5);
    EXPECT_EQ(child->getValueText(), "");

    // An undefined value is computed again on the next refreshing call, a defined one only by the value text.
    int calls = 0;
    // Traced through the counter: construction computes once and gets undefined, the first type
    // text computes again and gets 2, the second finds a defined value and leaves the counter
    // alone, and the value text computes a third time and shows 3.
    DebugInformationBase::Ptr counting = new LambdaValueInformation([&calls] { return ++calls < 2 ? juce::var::undefined() : juce::var(calls); },
                                                                    "n", {}, DebugInformation::Constant, {});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(counting->getTypeText(), "int");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(counting->getTypeText(), "int");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(counting->getValueText(), "3");
}

TEST(DebugEntries, DynamicObjectEntries)
{
    juce::DynamicObject::Ptr root = new juce::DynamicObject();
    root->setProperty("Libraries", 1);
    root->setProperty("value", juce::var(new juce::DynamicObject()));

    // The entry looks its value up in the parent by name. Libraries holds the number 1, so it has
    // no object to give, while value holds a dynamic object that reports the property's name as
    // its instance name.
    mivo::DynamicObjectDebugInformation libraries(root, "Libraries", DebugInformation::ExternalFunction);
    mivo::DynamicObjectDebugInformation value(root, "value", DebugInformation::ExternalFunction);
    mivo::DynamicObjectDebugInformation dangling(nullptr, "x", DebugInformation::ExternalFunction);

    EXPECT_FALSE(libraries.isShownInWatchTable());
    EXPECT_TRUE(value.isShownInWatchTable());
    // Without a parent object there is nothing to look up, and the type text says so.
    EXPECT_EQ(dangling.getTypeText(), "dangling");
    ASSERT_NE(value.getObject(), nullptr);
    EXPECT_EQ(value.getObject()->getInstanceName(), juce::Identifier("value"));
    EXPECT_EQ(libraries.getObject(), nullptr);
}

//==============================================================================
namespace
{
/** A script processor as far as the development views see it: it owns the engine and
    replaces it inside a rebuild scope. */
struct HoldingProcessor : mivo::ApiProviderBase::Holder
{
    // Null until the first recompile, so callers have to check the result.
    mivo::ApiProviderBase* getProviderBase() override { return engine.get(); }

    void recompile(const juce::String& code)
    {
        // The flag lives until the function returns, so destroying the old engine, compiling and
        // rebuilding all fall inside its scope. It has to come before the assignment, which
        // destroys the old engine.
        ScopedRebuildFlag flag(*this);
        engine = std::make_unique<MivoJavascriptEngine>();
        EXPECT_TRUE(engine->execute(code, true, "onInit").wasOk());
        engine->rebuildDebugInformation();
    }

    std::unique_ptr<MivoJavascriptEngine> engine;
};
} // namespace

TEST(ApiProviderHolder, ReadersNeverMeetAnEngineBeingReplaced)
{
    HoldingProcessor p;
    p.recompile("reg r = 1; var list = [1, 2];");

    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 };

    // Stands in for a view that keeps reading while the main thread replaces the engine.
    std::thread reader(
        [&]
        {
            while (! stop)
            {
                // Taken anew in each pass and released at its end, also on continue, so the thread
                // that recompiles gets its turn.
                const juce::ScopedReadLock sl(p.getDebugLock());

                // The flag is checked under the lock and before the provider is touched. A pass
                // that meets a rebuild is not counted, so reads counts only passes that got beyond
                // this check.
                if (p.isRebuildingDebugList())
                    continue;

                if (auto* provider = p.getProviderBase())
                    for (int i = 0; i < provider->getNumDebugEntries(); ++i)
                        if (auto e = provider->getDebugEntry(i))
                            e->getValueText();

                ++reads;
            }
        });

    // The register takes the loop index as its value, so the last of the 40 engines must show 39
    // at the end.
    for (int i = 0; i < 40; ++i)
        p.recompile("reg r = " + juce::String(i) + "; var list = [" + juce::String(i) + "];");

    // The recompiles may finish before the reader completes a pass; waiting here makes sure at
    // least one read took place.
    while (reads.load() == 0)
        std::this_thread::yield();

    // Must be set before the join, or the reader would loop on and the join would never return.
    stop = true;
    reader.join();

    EXPECT_EQ(p.engine->getDebugEntry(0)->getValueText(), "39");
}

TEST(ApiProviderHolder, ViewsRegisterOnceAndHearAboutRebuilds)
{
    HoldingProcessor p;
    p.recompile("");

    // The base class registers the view with its holder on construction and takes it off the list
    // on destruction, which the counts of 2 and then 0 show.
    struct View : mivo::ApiProviderBase::ApiComponentBase
    {
        using ApiComponentBase::ApiComponentBase;
        void providerWasRebuilt() override { ++rebuilds; }
        int rebuilds = 0;
    };

    {
        View a(&p), b(&p);
        EXPECT_EQ(p.getNumRegisteredComponents(), 2);
        EXPECT_EQ(a.getProviderBase(), p.engine.get());
        p.notifyComponentsRebuilt();
        EXPECT_EQ(a.rebuilds, 1);
        EXPECT_EQ(b.rebuilds, 1);
    }

    EXPECT_EQ(p.getNumRegisteredComponents(), 0);

    auto orphan = std::make_unique<HoldingProcessor>();
    View late(orphan.get());
    // The view outlives its holder here and answers null from then on, so a view should ask for
    // the provider at each use and not keep the pointer.
    orphan.reset();
    EXPECT_EQ(late.getProviderBase(), nullptr);
}

TEST(DebugList, ApiClassConstantsAreChildEntriesThatAreNeitherWatchedNorOffered)
{
    CompiledScript s("");
    DebugInformationBase::Ptr math;

    // Found by name because its index depends on how many constants and registers the script has.
    for (int i = 0; i < s.engine.getNumDebugEntries(); ++i)
        if (s.engine.getDebugEntry(i)->getNameText() == "Math")
            math = s.engine.getDebugEntry(i);

    ASSERT_NE(math, nullptr);
    ASSERT_GE(math->getNumChildren(), 3);

    auto pi = math->getChild(0);
    // Like callback parameters, the constant carries the parent placeholder until the class name
    // is filled in.
    EXPECT_EQ(pi->getInsertText(), "%PARENT%.PI");
    EXPECT_EQ(DebugInformationBase::completeInsertText(pi->getInsertText(), "Math"), "Math.PI");
    EXPECT_EQ(pi->getValueText(), juce::var(juce::MathConstants<double>::pi).toString());
    EXPECT_FALSE(pi->isShownInWatchTable());
    EXPECT_FALSE(pi->isOfferedForAutocomplete());
    // Constants of an API class have type number 0, as registers do, and not the 2 of a script's
    // own constants.
    EXPECT_EQ(pi->getTypeNumber(), 0);
}

TEST(ApiProviderHolder, APopupFindsItsObjectAgainAfterARecompile)
{
    HoldingProcessor p;
    p.recompile("namespace Tools { inline function mix(a, b) { return a + b; } }");

    // The key is the full insert text with namespace and parameters, while the object's own name
    // text leaves out the namespace: mix(a, b).
    auto* first = p.findObjectByInsertText("Tools.mix(a, b)");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getObjectName(), juce::Identifier("InlineFunction"));

    // This destroys the engine that first came from, so that pointer must not be used afterwards.
    // Only the body of the function changes, so the same text finds its successor.
    p.recompile("namespace Tools { inline function mix(a, b) { return a * b; } }");
    auto* second = p.findObjectByInsertText("Tools.mix(a, b)");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getNameText(), "mix(a, b)");
    EXPECT_EQ(p.findObjectByInsertText("Tools.other"), nullptr);
}

TEST(ApiProviderHolder, RepaintListenersAreListedUntilRemoved)
{
    struct View : mivo::ApiProviderBase::Holder::RepaintListener
    {
        void repaintForHolder() override { ++repaints; }

        int repaints = 0;
    };

    HoldingProcessor p;
    View a, b;
    p.addRepaintListener(&a);
    p.addRepaintListener(&b);
    p.addRepaintListener(&a);
    // A listener that is added twice is listed twice, and one removal drops both: the count goes
    // from 3 to 1.
    EXPECT_EQ(p.getNumRepaintListeners(), 3);

    p.removeRepaintListener(&a);
    EXPECT_EQ(p.getNumRepaintListeners(), 1);

    // A repaint request is delivered on the message thread; views that died are skipped.
    {
        View gone;
        // Never removed by hand, so its list entry is left behind when gone is destroyed at the
        // end of the block.
        p.addRepaintListener(&gone);
    }

    // The call only queues the request, so b has not been repainted until the message loop has
    // run.
    p.repaintViews();
    EXPECT_EQ(b.repaints, 0);
    mivo::test::pumpMessages(20);
    EXPECT_EQ(b.repaints, 1);
    EXPECT_EQ(a.repaints, 0);
    p.removeRepaintListener(&b);
    // Removing null is accepted and has no effect on the views. The count ends at 0, so the entry
    // of the destroyed view is no longer counted either.
    p.removeRepaintListener(nullptr);
    EXPECT_EQ(p.getNumRepaintListeners(), 0);
}

TEST(DebugList, TheNamespaceLookupKnowsRootAndTheCallbackLookupItsCallbacks)
{
    CompiledScript s("namespace N { reg x = 1; }");
    auto& data = s.engine.getRootObject()->getRootData();

    // The name root stands for the root data itself, not for a namespace inside it.
    EXPECT_EQ(data.getNamespace("root"), &data);
    ASSERT_NE(data.getNamespace("N"), nullptr);
    EXPECT_EQ(data.getNamespace("M"), nullptr);
    // The lookup also knows callbacks without a body, although the list below leaves them out.
    ASSERT_NE(data.findCallback("onControl"), nullptr);
    EXPECT_EQ(data.findCallback("onTimer"), nullptr);

    // A callback without a body is not listed; the defined one is.
    const auto lines = s.listEntries();
    EXPECT_TRUE(lines.contains("onNoteOn() | 5 | Callback | 0.00%"));

    for (const auto& l : lines)
        EXPECT_FALSE(l.startsWith("onControl")) << l;
}

TEST(DebugEntries, TheParentPlaceholderIsReplacedFromItsLastOccurrence)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };

    // Everything up to the end of the last placeholder is replaced by the parent's name: in the
    // second case pre, mid and both placeholders go, which leaves data followed by .x. A text
    // without a placeholder comes back unchanged.
    for (const auto& c : { Case { "%PARENT%[3]", "data[3]" }, Case { "pre%PARENT%mid%PARENT%.x", "data.x" },
                           Case { "%PARENT%.gain", "data.gain" }, Case { "plain.name", "plain.name" } })
        EXPECT_EQ(DebugInformation::replaceParentPlaceholder(c.text, "data"), c.expected) << c.text;
}
