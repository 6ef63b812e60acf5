/*
 * Sends objects of different kinds through one and the same method call in a script and checks
 * that the method of the object at hand answers. The native classes place "value" at different
 * slots, in different argument tables or in a table shared by the class, and return numbers that
 * tell which function ran on which object. CallSite compiles the script once and then calls into
 * it repeatedly, so whatever the call remembers from one object is still there when the next
 * arrives. Errors, recompilation, short-lived objects and two threads at once are put through the
 * same site.
 */
#include "tests/scripting/interpreter/InterpreterTestHelpers.h"

#include "scripting/interpreter/core/ScriptingObject.h"

#include <atomic>
#include <thread>
#include <vector>

using mivo::ApiClass;
using mivo::MivoJavascriptEngine;
using mivo::test::sameValue;

namespace
{
/** A script object whose "value" answers x times its factor. Fillers put "value" at another slot,
    and the table it lands in is that of its argument count, so objects of one class can hold
    their method at different places. */
struct Scaler : public mivo::ConstScriptingObject
{
    // "value" lands at slot numFillers of the one-argument table: Scaler(3, 7) has it at slot 7.
    // Fillers return -1, so a call that lands on a wrong slot shows up as a wrong number.
    Scaler(int factorToUse, int numFillers) : ConstScriptingObject(nullptr, 0), factor(factorToUse)
    {
        for (int i = 0; i < numFillers; ++i)
            addFunction1(juce::Identifier("filler" + juce::String(i)), [](ApiClass*, juce::var) -> juce::var { return -1; });

        // The function captures nothing and reaches its object through the first parameter, so the
        // factor used is that of the object the call was made on.
        addFunction1("value", [](ApiClass* o, juce::var x) -> juce::var { return static_cast<int>(x) * static_cast<Scaler*>(o)->factor; });
        addFunction0("name", [](ApiClass*) -> juce::var { return "scaler"; });
    }

    juce::Identifier getObjectName() const override { return "Scaler"; }
    int factor;
};

/** Another class with "value" in its two-argument table: a call with one argument must fail. */
struct Pair : public mivo::ConstScriptingObject
{
    Pair() : ConstScriptingObject(nullptr, 0)
    {
        addFunction0("name", [](ApiClass*) -> juce::var { return "pair"; });
        // Slot 0 exists here too, but in the two-argument table. A remembered slot number alone is
        // therefore not enough to make the call.
        addFunction2("value", [](ApiClass*, juce::var a, juce::var b) -> juce::var { return static_cast<int>(a) + static_cast<int>(b); });
    }

    juce::Identifier getObjectName() const override { return "Pair"; }
};

/** A class without "value". */
struct Blank : public mivo::ConstScriptingObject
{
    Blank() : ConstScriptingObject(nullptr, 0) { addFunction0("name", [](ApiClass*) -> juce::var { return "blank"; }); }
    juce::Identifier getObjectName() const override { return "Blank"; }
};

/** Objects of one class that share one table, as the sounds of a selection do. */
struct SharedTable : public mivo::ConstScriptingObject
{
    explicit SharedTable(int v) : ConstScriptingObject(nullptr, 0), stored(v)
    {
        // Built by the first object and kept for the life of the program. The functions must not
        // capture an object, since every instance uses them; the instance's own number is read
        // through o.
        static const auto functions = [] {
            FunctionTables t;
            t.add0("name", [](ApiClass*) -> juce::var { return "shared"; });
            t.add1("value", [](ApiClass* o, juce::var x) -> juce::var { return static_cast<int>(x) + static_cast<SharedTable*>(o)->stored; });
            return t;
        }();

        shareFunctions(functions);
    }

    juce::Identifier getObjectName() const override { return "SharedTable"; }
    int stored;
};

// Each function holds one textual call of value. callAll meets different objects at its call
// within a single run, call does so from one run to the next.
const char* const callSiteScript = R"(
function call(o, x) { return o.value(x); }
function callAll(list, x) { var r = []; for (i = 0; i < list.length; i++) r.push(list[i].value(x)); return r; }
)";

struct CallSite
{
    // Uses EXPECT because ASSERT returns from the function, which a constructor does not allow.
    CallSite(const char* script = callSiteScript)
    {
        const auto r = engine.execute(script, true, "onInit");
        EXPECT_TRUE(r.wasOk()) << r.getErrorMessage();
    }

    juce::var call(const juce::var& object, const juce::var& x, juce::Result& result, const char* function = "call")
    {
        juce::var args[] = { object, x };
        // Cleared first, so that an error left by an earlier call is not taken for one of this
        // call.
        result = juce::Result::ok();
        // The function is fetched by name on every call, which is how a recompiled version gets
        // picked up.
        return engine.callFunction(engine.getRootObject()->getProperty(function), juce::var::NativeFunctionArgs({}, args, 2), &result);
    }

    MivoJavascriptEngine engine;
};

// A plain script object whose method is a script function, made in the engine that will later call
// it. Subtracting 1000 sets its answers apart from the native ones.
juce::var scriptObjectWithMethod(MivoJavascriptEngine& engine)
{
    const auto r = engine.execute("var scriptObject = { value: function(x) { return x - 1000; } };", true, "onInit");
    EXPECT_TRUE(r.wasOk()) << r.getErrorMessage();
    return engine.getRootObject()->getProperty("scriptObject");
}

// A method held by a dynamic object, outside the function tables of ApiClass. The returned var
// keeps the object alive by its reference count.
juce::var nativeMethodObject()
{
    auto* o = new juce::DynamicObject();
    o->setMethod("value", [](const juce::var::NativeFunctionArgs& a) -> juce::var { return static_cast<int>(a.arguments[0]) * -1; });
    return juce::var(o);
}

TEST(ApiCallSiteCache, OneCallSiteFollowsEveryClassAndTableItSees)
{
    CallSite site;

    // Objects of other classes, of one class with the method elsewhere, sharing a table, and
    // things that are no script objects at all, one after another at one call site, twice over.
    const juce::var objects[] = {
        juce::var(new Scaler(2, 0)),
        juce::var(new Scaler(3, 7)),
        juce::var(new SharedTable(100)),
        scriptObjectWithMethod(site.engine),
        juce::var(new SharedTable(200)),
        nativeMethodObject(),
        juce::var(new Scaler(5, 2)),
    };

    // For the argument 7: 7 * 2, 7 * 3, 7 + 100, 7 - 1000, 7 + 200, 7 * -1 and 7 * 5.
    const int expected[] = { 14, 21, 107, -993, 207, -7, 35 };

    // The second round starts with slot 0 right after an object whose method sits at slot 2, so
    // the step from last to first is covered as well.
    for (int round = 0; round < 2; ++round)
    {
        for (size_t i = 0; i < std::size(objects); ++i)
        {
            juce::Result r = juce::Result::ok();
            const auto v = site.call(objects[i], 7, r);
            ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
            EXPECT_EQ(static_cast<int>(v), expected[i]) << "object " << i << ", round " << round;
        }
    }
}

TEST(ApiCallSiteCache, ALoopOverMixedObjectsCallsEachOnesMethod)
{
    CallSite site;
    juce::Array<juce::var> list { juce::var(new SharedTable(1)), juce::var(new Scaler(10, 3)), juce::var(new SharedTable(2)),
                                  scriptObjectWithMethod(site.engine), juce::var(new Scaler(10, 0)) };

    juce::Result r = juce::Result::ok();
    const auto v = site.call(list, 4, r, "callAll");
    ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
    ASSERT_TRUE(v.isArray());

    // For the argument 4: 4 + 1, 4 * 10, 4 + 2, 4 - 1000 and 4 * 10. The two Scaler objects hold
    // the method at slots 3 and 0.
    const int expected[] = { 5, 40, 6, -996, 40 };
    ASSERT_EQ(v.size(), static_cast<int>(std::size(expected)));

    for (int i = 0; i < v.size(); ++i)
        EXPECT_EQ(static_cast<int>(v[i]), expected[i]) << i;
}

TEST(ApiCallSiteCache, ErrorsStayThoseOfTheObjectAtHand)
{
    struct Case
    {
        juce::var object;
        const char* error;
    };

    // A null error means the call must succeed. Pair comes again after the working Scaler, so its
    // error must return after a success.
    const Case cases[] = {
        { juce::var(new Pair()), "argument amount mismatch: 1, Expected: 2" },
        { juce::var(new Blank()), "function not found" },
        { juce::var(new Scaler(1, 0)), nullptr },
        { juce::var(new Pair()), "argument amount mismatch: 1, Expected: 2" },
    };

    CallSite site;

    // A slot found for one class must not answer for another.
    for (auto& c : cases)
    {
        juce::Result r = juce::Result::ok();
        juce::Result warmUp = juce::Result::ok();
        // Puts a Scaler with the method at slot 1 through the site before every case, so that the
        // object under test meets a site that has just worked for another one.
        site.call(juce::var(new Scaler(4, 1)), 1, warmUp);
        ASSERT_TRUE(warmUp.wasOk());

        const auto v = site.call(c.object, 3, r);

        if (c.error == nullptr)
        {
            EXPECT_TRUE(r.wasOk()) << r.getErrorMessage();
            EXPECT_EQ(static_cast<int>(v), 3);
        }
        else
        {
            // Looks for a part of the message, which leaves room for the position in the script.
            EXPECT_TRUE(r.getErrorMessage().contains(c.error)) << r.getErrorMessage();
        }
    }
}

TEST(ApiCallSiteCache, ARecompiledCallSiteAsksAgain)
{
    CallSite site;
    // Held in a variable so that the same object is alive before and after the recompilation.
    const juce::var scaler(new Scaler(2, 0));
    juce::Result r = juce::Result::ok();
    EXPECT_EQ(static_cast<int>(site.call(scaler, 5, r)), 10);

    // The same function name now calls another method of the same object.
    ASSERT_TRUE(site.engine.execute("function call(o, x) { return o.name(); }", true, "onInit").wasOk());
    // name takes no argument and sits in another table, so a slot kept from value would give a
    // wrong answer or an error.
    EXPECT_TRUE(sameValue(site.call(scaler, 5, r), "scaler")) << r.getErrorMessage();

    ASSERT_TRUE(site.engine.execute(callSiteScript, true, "onInit").wasOk());
    EXPECT_EQ(static_cast<int>(site.call(juce::var(new Scaler(3, 4)), 5, r)), 15) << r.getErrorMessage();
}

TEST(ApiCallSiteCache, ObjectsGoneAndMadeAgainAreLookedUpAfresh)
{
    // Another object with its own tables may take the memory of the last one; its method sits
    // elsewhere and must still be found.
    CallSite site;

    for (int fillers = 0; fillers < 12; ++fillers)
    {
        juce::Result r = juce::Result::ok();
        // The var is a temporary: its object is released when the statement ends, before the next
        // round makes another one with its method one slot further on.
        const auto v = site.call(juce::var(new Scaler(fillers + 1, fillers)), 3, r);
        ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
        EXPECT_EQ(static_cast<int>(v), 3 * (fillers + 1)) << fillers;
    }
}

TEST(ApiCallSiteCache, TwoThreadsCallingOneSiteWithOtherClassesGetTheirOwnAnswers)
{
    CallSite site;
    constexpr int numCalls = 2000;
    // Both threads add to these counters, and they are compared once the threads have ended.
    std::atomic<int> wrong { 0 }, failed { 0 };

    const auto run = [&](const juce::var& first, int firstAnswer, const juce::var& second, int secondAnswer) {
        for (int i = 0; i < numCalls; ++i)
        {
            const bool even = (i & 1) == 0;
            juce::Result r = juce::Result::ok();
            const auto v = site.call(even ? first : second, 3, r);

            if (r.failed())
                ++failed;
            else if (static_cast<int>(v) != (even ? firstAnswer : secondAnswer))
                ++wrong;
        }
    };

    // The answers for 3 are 3 * 2 = 6, 3 + 50 = 53, 3 * 7 = 21 and -3. They all differ, so a
    // mix-up within or between the threads is counted.
    const juce::var a(new Scaler(2, 0)), b(new SharedTable(50)), c(new Scaler(7, 9));
    const auto d = nativeMethodObject();

    std::thread one([&] { run(a, 6, b, 53); });
    std::thread two([&] { run(c, 21, d, -3); });
    // Both joins must come before the end of the test, since the threads use the site, the objects
    // and the counters by reference.
    one.join();
    two.join();

    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
}
} // namespace
