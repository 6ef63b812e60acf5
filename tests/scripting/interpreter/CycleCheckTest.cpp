/*
 * Runs small scripts that link objects to themselves or to each other and compares the result of
 * the engine's cyclic reference check with the expected text. runCheck compiles a script, passes
 * the engine a state object that collects the result, and then runs a cleanup script in the same
 * engine, because reference-counted objects in a cycle would never be freed. Other tests cover
 * chains too deep for the check, a cancel request from a window, and the link type on its own.
 */
#include "tests/scripting/interpreter/InterpreterTestHelpers.h"

#include "scripting/interpreter/debug/CycleCheck.h"

using mivo::CycleCheckState;

namespace
{
struct CheckOutcome
{
    juce::String description;
    bool overflow = false;
    bool passed = false;
};

/** Runs the script, then the check over everything it holds; finally breaks the script's
    cycles with the cleanup text so the test frees what it made. */
CheckOutcome runCheck(const juce::String& script, const juce::String& cleanup, CycleCheckState::Window* window = nullptr)
{
    mivo::test::ScriptRun run(script);
    EXPECT_TRUE(run.result.wasOk()) << run.result.getErrorMessage();

    double progress = 0.0;
    CycleCheckState state;
    state.progress = &progress;
    state.window = window;
    run.engine.checkCyclicReferences(state);

    // The cleanup names variables of the first run, so it needs the same engine; scripts without a
    // cycle pass an empty text and skip it.
    if (cleanup.isNotEmpty())
        EXPECT_TRUE(run.engine.execute(cleanup, false, "onInit").wasOk());

    // An overflow also leaves the description empty, so passing needs both conditions.
    return { state.cycleDescription, state.overflow, state.cycleDescription.isEmpty() && ! state.overflow };
}
} // namespace

TEST(CycleCheck, NamesTheTwoPlacesOfTheFirstCycle)
{
    struct Case
    {
        const char* script;
        const char* cleanup;
        const char* description;
    };

    // The text gives the place where the object was first met, then the path that led back to it.
    // Constants of the root carry the prefix rootNamespace, and a captured variable appears as a
    // member of its function, as in o.f.o.
    const Case cases[] = {
        { "var a = {}; a.self = a;", "a.self = 0;", "Reference: a -> a.self.self" },
        { "var a = {}; var b = {}; a.other = b; b.other = a;", "a.other = 0; b.other = 0;", "Reference: a -> a.other.other" },
        { "var arr = [1]; arr[0] = arr;", "arr[0] = 0;", "Reference: arr -> arr[0][0]" },
        { "const var c = {}; c.me = c;", "c.me = 0;", "Reference: rootNamespace.c -> rootNamespace.c.me.me" },
        { "namespace N { reg r = {}; } N.r.inner = N.r;", "N.r.inner = 0;", "Reference: N.r -> N.r.inner.inner" },
        { "var o = {}; o.f = function [o]() { return o; };", "o.f = 0;", "Reference: o -> o.f.o" },
    };

    for (const auto& c : cases)
    {
        const auto outcome = runCheck(c.script, c.cleanup);
        EXPECT_EQ(outcome.description, c.description) << c.script;
        EXPECT_FALSE(outcome.overflow) << c.script;
    }
}

TEST(CycleCheck, TreesPassAndDeepChainsOverflow)
{
    const auto tree = runCheck("var t = { a: { b: [1, { c: 2 }] }, d: [[3], [4]] }; var u = t.a;", {});
    EXPECT_TRUE(tree.passed) << tree.description;

    // head keeps the start of the chain alive while x moves on to the newest object. 201 links
    // overflow and 150 do not, so the depth limit lies between them.
    const auto deep = runCheck("var head = {}; var x = head; for (i = 0; i < 201; i++) { x.next = {}; x = x.next; }", {});
    EXPECT_TRUE(deep.overflow);
    EXPECT_TRUE(deep.description.isEmpty());

    const auto shallow = runCheck("var head = {}; var x = head; for (i = 0; i < 150; i++) { x.next = {}; x = x.next; }", {});
    EXPECT_FALSE(shallow.overflow);
}

TEST(CycleCheck, ACancelRequestStopsWithoutADescription)
{
    struct CancellingWindow : CycleCheckState::Window
    {
        void setStatusText(const juce::String& text) override { statusTexts.add(text); }
        // Asks to stop from the first query on, so the cycle in the script goes unreported
        // although a status text was already set.
        bool threadShouldExit() const override { return true; }
        juce::StringArray statusTexts;
    } window;

    const auto outcome = runCheck("var a = {}; a.self = a;", "a.self = 0;", &window);
    EXPECT_TRUE(outcome.description.isEmpty());
    EXPECT_EQ(window.statusTexts[0], "Checking root variables");
}

TEST(CycleCheck, LinksCompareArraysByIdentity)
{
    juce::Array<juce::var> elements { 1, 2 };
    // Each var copies the elements into an array of its own, so a and b have equal content but
    // different identity.
    const juce::var a(elements), b(elements);

    EXPECT_FALSE(CycleCheckState::areSameReference(a, b));
    EXPECT_TRUE(CycleCheckState::areSameReference(a, a));
    EXPECT_TRUE(CycleCheckState::Link().isEmpty());
    EXPECT_EQ(CycleCheckState::Link(a, a, "p", "c").getDescription(), "Reference: p -> c");
    // An array of plain numbers cannot lead back to itself; one that holds another array can.
    EXPECT_FALSE(CycleCheckState::isCheckable(a));
    EXPECT_TRUE(CycleCheckState::isCheckable(juce::var(juce::Array<juce::var> { a })));
}
