/*
 * Checks how native objects offer functions, constants and indexed values to scripts, and how
 * their function tables are filled, searched, shared and named by serials. Small native classes
 * are either registered with an engine and used from script code, or asked directly through calls
 * such as findFunction. A function is identified by a slot and an argument count, and many checks
 * rest on which pair wins when a name occurs more than once. Later tests compare shared tables
 * with tables of an object's own, also with many threads creating objects, and go through the Math
 * functions and the list of foldable functions.
 */
#include "tests/scripting/interpreter/InterpreterTestHelpers.h"

#include "modules/ModuleTestHelpers.h"
#include "scripting/api/ConsoleAndColours.h"
#include "scripting/interpreter/builtins/MathClass.h"
#include "scripting/interpreter/core/ScriptingObject.h"

#include <atomic>
#include <thread>
#include <vector>

using mivo::ApiClass;
using mivo::MivoJavascriptEngine;
using mivo::test::sameValue;

namespace
{
/** A native object with one function per argument count, constants and an assignable index. */
struct Probe : public mivo::ConstScriptingObject,
               public mivo::AssignableObject
{
    // numConstants is the room reserved for constants, not the number added below. With 0 both
    // additions are dropped, and with 9 seven places stay unfilled.
    explicit Probe(int numConstants = 2) : ConstScriptingObject(nullptr, numConstants)
    {
        addConstant("Seven", 7);
        addConstant("Name", "probe");

        addFunction0("zero", [](ApiClass*) -> juce::var { return 0; });
        addFunction1("one", [](ApiClass*, juce::var a) -> juce::var { return a; });
        // Joins the arguments as text, so that swapped or missing ones show in the result.
        addFunction2("two", [](ApiClass*, juce::var a, juce::var b) -> juce::var { return a.toString() + b.toString(); });
        addFunction3("three", [](ApiClass*, juce::var a, juce::var b, juce::var c) -> juce::var {
            return a.toString() + b.toString() + c.toString();
        });
        addFunction4("four", [](ApiClass*, juce::var a, juce::var, juce::var, juce::var d) -> juce::var {
            return a.toString() + d.toString();
        });
        addFunction5("five", [](ApiClass* self, juce::var, juce::var, juce::var, juce::var, juce::var e) -> juce::var {
            // Counts real executions, which lets a test tell one call from several even when the
            // returned value is the same.
            ++static_cast<Probe*>(self)->numFiveCalls;
            return e;
        });
        // A thrown juce::String ends the script and becomes its error text, with line and column
        // put in front.
        addFunction1("fail", [](ApiClass*, juce::var) -> juce::var { throw juce::String("native failure"); });
        addFunction1("same", [](ApiClass*, juce::var) -> juce::var { return 1; });
        addFunction2("same", [](ApiClass*, juce::var, juce::var) -> juce::var { return 2; });
    }

    juce::Identifier getObjectName() const override { return "Probe"; }
    bool objectExists() const override { return true; }

    // juce::Array::set replaces the entry at the index. Indexes 0 to 7 exist from the start.
    void assign(int index, juce::var newValue) override { values.set(index, newValue); }
    juce::var getAssignedValue(int index) const override { return values[index]; }
    // -1 says that the subscript names no element. Text is refused this way and ends in the
    // "Property nothing not found" error tested below; other values are converted to an int.
    int getCachedIndex(const juce::var& v) const override { return v.isString() ? -1 : static_cast<int>(v); }

    juce::Array<juce::var> values { 0, 0, 0, 0, 0, 0, 0, 0 };
    int numFiveCalls = 0;
};

// Offers one Probe in two ways: under its class name as a registered API class, and as the value
// probeObject. The two go through different lookups and report different errors for the same
// mistake.
struct ProbeEngine
{
    ProbeEngine()
    {
        engine.registerApiClass(probe.get());
        engine.setRootProperty("probeObject", juce::var(probe.get()));
    }

    juce::Result run(const juce::String& code) { return engine.execute(code, true, "onInit"); }
    juce::var get(const char* name) { return engine.getRootObject()->getProperty(name); }

    // Declared before the engine, so it exists when the constructor registers it and is released
    // after the engine has gone. The counted pointer is needed because the engine's var shares the
    // object.
    juce::ReferenceCountedObjectPtr<Probe> probe { new Probe() };
    MivoJavascriptEngine engine;
};

TEST(ApiClasses, FunctionsOfEveryArityAndConstantsAreCallable)
{
    ProbeEngine e;
    // The sum runs from left to right: 0 + 1 is still the number 1, and from "ab" onwards
    // everything is appended as text, which gives 1ab123pqe7probe.
    ASSERT_TRUE(e.run("var x = Probe.zero() + Probe.one(1) + Probe.two(\"a\", \"b\") + Probe.three(1, 2, 3)"
                      " + Probe.four(\"p\", 0, 0, \"q\") + Probe.five(0, 0, 0, 0, \"e\") + Probe.Seven + Probe.Name;")
                    .wasOk());
    EXPECT_TRUE(sameValue(e.get("x"), "1ab123pqe7probe"));
    // One call in the script must run the function once, with no extra run while the script is
    // being compiled.
    EXPECT_EQ(e.probe->numFiveCalls, 1);
}

TEST(ApiClasses, ParseTimeErrorsAreExact)
{
    struct Case
    {
        const char* script;
        const char* text;
    };

    // Too few and too many arguments have different messages, and the column differs with the
    // mistake. The trailing space belongs to the text, which is compared in full.
    const Case cases[] = {
        { "Probe.missing();", "Line 1, column 14: Function / constant not found: Probe.missing " },
        { "Probe.two(1);", "Line 1, column 12: Call to Probe.two(): argument number mismatch : 1 (Expected : 2) " },
        { "Probe.one(1, 2);", "Line 1, column 14: Too many arguments in API call Probe.one(). Expected: 1 " },
        { "var x = Probe.fail(1);", "Line 1, column 19: native failure " },
    };

    for (auto& c : cases)
    {
        // A new engine for each script, so that a failed one leaves nothing behind for the next.
        ProbeEngine e;
        EXPECT_EQ(e.run(c.script).getErrorMessage(), c.text) << c.script;
    }
}

TEST(ApiClasses, ConstObjectsResolveTheirSlotOnceAndCheckTheArity)
{
    ProbeEngine e;
    // five returns its last argument, so x ends as the last loop value, 2, and the counter shows
    // that all three rounds made the call.
    ASSERT_TRUE(e.run("const var p = probeObject; var x = 0; for (i = 0; i < 3; i++) x = p.five(0, 0, 0, 0, i);").wasOk());
    EXPECT_EQ(e.probe->numFiveCalls, 3);
    EXPECT_TRUE(sameValue(e.get("x"), juce::var(static_cast<juce::int64>(2))));

    ProbeEngine f;
    // The same mistake as Probe.two(1) above, but reached through a const variable, where the
    // message speaks of an amount mismatch and leaves out the function's name.
    EXPECT_EQ(f.run("const var p = probeObject; p.two(1);").getErrorMessage(),
              "Line 1, column 33: argument amount mismatch: 1, Expected: 2 ");

    ProbeEngine g;
    EXPECT_EQ(g.run("const var p = probeObject; p.nothing(1);").getErrorMessage(), "Line 1, column 37: function not found ");
}

TEST(ApiClasses, AssignableObjectsTakeSubscriptsAndConstantIndexes)
{
    ProbeEngine e;
    // p.Seven is the constant 7 and serves as an index here, so elements 2, 3 and 7 hold 5, 6 and
    // 9, which add up to 20.
    ASSERT_TRUE(e.run("const var p = probeObject; p[2] = 5; var i = 3; p[i] = 6; p[p.Seven] = 9; var x = p[2] + p[3] + p[7];").wasOk());
    EXPECT_TRUE(sameValue(e.get("x"), juce::var(static_cast<juce::int64>(20))));
    // Read from the native side, to show that the script's assignment reached the object itself.
    EXPECT_TRUE(sameValue(e.probe->values[7], juce::var(static_cast<juce::int64>(9))));

    ProbeEngine f;
    EXPECT_EQ(f.run("const var p = probeObject; p[\"nothing\"] = 1;").getErrorMessage(),
              "Line 1, column 30: Property nothing not found ");
}

TEST(ApiClasses, TablesFollowTheirLimits)
{
    // The smallest class that can be created from ApiClass: no constants, and the tables are
    // filled from outside by the test.
    struct Bare : ApiClass
    {
        Bare() : ApiClass(0) {}
        juce::Identifier getObjectName() const override { return "Bare"; }
    };

    Bare bare;
    int index = 0, numArgs = 0;

    // At equal slots the table with fewer arguments wins.
    bare.addFunction2("same", [](ApiClass*, juce::var, juce::var) -> juce::var { return 2; });
    // Added second, but it is slot 0 of its own table just as the two-argument version is. The
    // order in which the tables were filled does not decide.
    bare.addFunction1("same", [](ApiClass*, juce::var) -> juce::var { return 1; });
    bare.findFunction("same", index, numArgs);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(numArgs, 1);

    // A name that is not found sets both outputs to -1, overwriting what the last search left in
    // them.
    bare.findFunction("absent", index, numArgs);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(numArgs, -1);

    // The 61st function of an arity is dropped silently.
    for (int i = 0; i < 61; ++i)
        bare.addFunction0(juce::Identifier("f" + juce::String(i)), [](ApiClass*) -> juce::var { return 1; });

    bare.findFunction("f59", index, numArgs);
    // The table without arguments was still empty before the loop, so f0 to f59 take the slots 0
    // to 59 and fill it.
    EXPECT_EQ(index, 59);
    bare.findFunction("f60", index, numArgs);
    EXPECT_EQ(index, -1);

    // No room was reserved, so the constants added by the constructor are ignored and reading one
    // gives a void value.
    Probe none(0);
    EXPECT_EQ(none.getNumChildren(), 0);
    EXPECT_TRUE(none.getConstantByIndex(0).isVoid());

    Probe many(9);
    EXPECT_TRUE(sameValue(many.getConstantByIndex(0), 7));
    // Counts the reserved places, although just two of them were filled.
    EXPECT_EQ(many.getNumChildren(), 9);

    EXPECT_TRUE(ApiClass::checkArgumentCount("f", 2, 2));
    EXPECT_FALSE(ApiClass::checkArgumentCount("f", 1, 2));
    // Gives the position of the first undefined argument, counted from 0: of the entries at 1 and
    // 2 it reports 1.
    EXPECT_EQ(ApiClass::findUndefinedArgument({ 1, juce::var::undefined(), juce::var::undefined() }), 1);
}

TEST(ApiClasses, FunctionTablesNameTheirContents)
{
    using Tables = ApiClass::FunctionTables;
    const auto one = [](ApiClass*) -> juce::var { return 1; };

    // Serial 0 is kept for tables without functions; the first addition gives a number other than
    // 0.
    Tables empty;
    EXPECT_EQ(empty.getSerial(), 0u) << "nothing to name yet";

    Tables a;
    a.add0("f", one);
    const auto first = a.getSerial();
    EXPECT_NE(first, 0u);

    // A copy holds the same functions and keeps the name until it changes.
    Tables copy = a;
    EXPECT_EQ(copy.getSerial(), first);
    // Changing the copy gives it a new serial and leaves the original's alone. A serial that
    // stayed the same would stand for two different sets of functions.
    copy.add0("g", one);
    EXPECT_NE(copy.getSerial(), first);
    EXPECT_EQ(a.getSerial(), first);

    // An object's own tables are renamed by every addition; two objects never share a name.
    Probe p, q;
    EXPECT_NE(p.getFunctionTableSerial(), 0u);
    EXPECT_NE(p.getFunctionTableSerial(), q.getFunctionTableSerial());
    // Taken before the addition, because the serial read afterwards has to differ from it.
    const auto before = p.getFunctionTableSerial();
    p.addFunction0("late", one);
    EXPECT_NE(p.getFunctionTableSerial(), before);
}

// Indexed tables (shared ones) look names up; they find exactly what the walk over the slots
// finds, for names sharing long beginnings, names beyond ASCII and names in several tables.
TEST(ApiClasses, IndexedTablesFindWhatTheWalkOverTheSlotsFinds)
{
    using Tables = ApiClass::FunctionTables;
    const auto f0 = [](ApiClass*) -> juce::var { return {}; };
    const auto f1 = [](ApiClass*, juce::var) -> juce::var { return {}; };
    const auto f2 = [](ApiClass*, juce::var, juce::var) -> juce::var { return {}; };

    // The names differ in length, in letter case, or only after a long common beginning. Two of
    // them, "setValue" and "same", end up in the tables more than once.
    const char* const names[] = { "setValue", "a", "abcdefgh", "abcdefg", "abcdefghi", "abcdefgh1", "abcdefgi", "Z", "z",
                                  "setValueNormalized", "setValueWithUndo", "\xc3\xa9t\xc3\xa9", "\xc3\xa9", "ab", "same",
                                  "setValue", "~", "\x7f", "abcdefghij" };
    Tables tables;
    int n = 0;

    // Names 0, 3, 6 and so on go to the table without arguments, 1, 4, 7 to the next and 2, 5, 8
    // to the third. "same" is number 14, so it gets slot 4 of the two-argument table.
    for (auto* name : names)
    {
        // Spread over three arities at different slots; "same" and "setValue" stand in several.
        switch (n++ % 3)
        {
            case 0: tables.add0(name, f0); break;
            case 1: tables.add1(name, f1); break;
            default: tables.add2(name, f2); break;
        }
    }

    // These two land at slots 6 and 7, behind the "same" at slot 4, so they must not change what
    // is found.
    tables.add2("same", f2);
    tables.add0("same", f0);

    const char* const queries[] = { "setValue", "setValueN", "setValueNormalized", "setValueNormalizedX", "a", "ab", "abc",
                                    "abcdefg", "abcdefgh", "abcdefghi", "abcdefghij", "abcdefghik", "abcdefgh1", "abcdefgi",
                                    "Z", "z", "same", "\xc3\xa9", "\xc3\xa9t\xc3\xa9", "\xc3\xa9t", "~", "\x7f", "absent", "s" };
    // Slot and argument count for each query, recorded before the names are indexed. This must
    // stay ahead of indexNames, or the index would be compared with itself.
    std::vector<std::pair<int, int>> walked;

    for (auto* q : queries)
    {
        int index = 0, numArgs = 0;
        // Decoded as UTF-8, because juce::String expects plain ASCII from an ordinary char
        // pointer.
        tables.find(juce::Identifier(juce::String::fromUTF8(q)), index, numArgs);
        walked.emplace_back(index, numArgs);
    }

    tables.indexNames();

    for (size_t i = 0; i < std::size(queries); ++i)
    {
        int index = 0, numArgs = 0;
        tables.find(juce::Identifier(juce::String::fromUTF8(queries[i])), index, numArgs);
        EXPECT_EQ(std::make_pair(index, numArgs), walked[i]) << queries[i];
    }

    // Fixed answers for a few queries, so that the test does not rest on the two searches agreeing
    // with each other alone.
    EXPECT_EQ(walked[0], std::make_pair(0, 0)) << "the first setValue";
    EXPECT_EQ(walked[1], std::make_pair(-1, -1));
    EXPECT_EQ(walked[16], std::make_pair(4, 2)) << "same: the lowest slot";
}

TEST(ApiClasses, ObjectsWithoutALiveTargetFailTheCheck)
{
    struct Dead : mivo::ConstScriptingObject
    {
        Dead() : ConstScriptingObject(nullptr, 0) {}
        juce::Identifier getObjectName() const override { return "Dead"; }
    };

    Dead d;
    // Dead does not override objectExists, whereas Probe does so and answers true.
    EXPECT_FALSE(d.checkObjectIsAlive());
    // Falls back to the object's class name until a name of its own is set.
    EXPECT_EQ(d.getInstanceName().toString(), "Dead");
    d.name = "named";
    EXPECT_EQ(d.getInstanceName().toString(), "named");
    EXPECT_EQ(d.getScriptProcessor(), nullptr);
}

TEST(ApiClasses, ObjectsSeeAModuleOwnerAsAModule)
{
    struct ModuleOwner : public mivo::Processor,
                         public mivo::ScriptEngineOwner
    {
        explicit ModuleOwner(mivo::MainController* mc) : Processor(mc, "Script Processor") {}
    };

    struct Handle : mivo::ConstScriptingObject
    {
        explicit Handle(mivo::ScriptEngineOwner* o) : ConstScriptingObject(o, 0) {}
        juce::Identifier getObjectName() const override { return "Handle"; }
        // Makes the module pointer that the base class derived from its owner visible to the test.
        mivo::Processor* module() const { return ownerAsProcessor; }
    };

    // The owner part first, then the module: the cross-cast still finds it.
    struct OwnerFirst : public mivo::ScriptEngineOwner,
                        public mivo::Processor
    {
        explicit OwnerFirst(mivo::MainController* mc) : Processor(mc, "Owner First") {}
    };

    struct OtherOwner : public mivo::ScriptEngineOwner
    {
    };

    // Every module here is built with this controller. It is declared first, so it is destroyed
    // after them.
    mivo::test::ModuleTestController mc;
    // Held by a pointer so that the test can destroy the owner while the handle made from it is
    // still in use.
    auto moduleOwner = std::make_unique<ModuleOwner>(&mc);
    OwnerFirst ownerFirst(&mc);
    mivo::ScriptEngineOwner plainOwner;
    OtherOwner otherOwner;

    Handle ofModule(moduleOwner.get()), ofPlainOwner(&plainOwner), withoutOwner(nullptr);
    // With two base classes the module part need not start at the same address as the owner part.
    // The expected pointer is therefore cast to the module type before comparing.
    EXPECT_EQ(ofModule.module(), static_cast<mivo::Processor*>(moduleOwner.get()));
    EXPECT_EQ(ofModule.module()->getId(), "Script Processor");
    EXPECT_EQ(ofPlainOwner.module(), nullptr);
    EXPECT_EQ(Handle(&plainOwner).module(), nullptr) << "asked again";
    EXPECT_EQ(withoutOwner.module(), nullptr);
    EXPECT_EQ(Handle(&otherOwner).module(), nullptr);
    // Here the owner part comes first in memory, so taking the owner's address for the module's
    // would give a different pointer.
    EXPECT_EQ(Handle(&ownerFirst).module(), static_cast<mivo::Processor*>(&ownerFirst));

    // The cast pointer is only for use behind the weak owner, which sees the module go.
    moduleOwner.reset();
    EXPECT_EQ(ofModule.getScriptProcessor(), nullptr);
}

namespace
{
/** Fills any object with the same functions: names as literals and as identifiers, repeated
    names across argument counts and within one. */
void addCountedFunctions(ApiClass& o)
{
    // Reads the constants count through self. Since the functions are shared, this is how the
    // tests see which object a call acted on.
    o.addFunction0("value", [](ApiClass* self) -> juce::var { return self->getNumConstants(); });
    // Takes slot 0 of the one-argument table without a name to find it by, which moves "plus" to
    // slot 1.
    o.addFunction1("", [](ApiClass*, juce::var) -> juce::var { return -1; });
    o.addFunction1("plus", [](ApiClass* self, juce::var x) -> juce::var { return static_cast<int>(x) + self->getNumConstants(); });
    // Slot 0 of its table, while the other two versions of "same" land at slot 2 of theirs. That
    // makes the two-argument version the one that is found.
    o.addFunction2("same", [](ApiClass*, juce::var, juce::var) -> juce::var { return 2; });
    o.addFunction1("same", [](ApiClass*, juce::var) -> juce::var { return 1; });
    o.addFunction0(juce::Identifier("named"), [](ApiClass*) -> juce::var { return "named"; });
    o.addFunction3("alpha", [](ApiClass*, juce::var, juce::var, juce::var) -> juce::var { return 3; });
    o.addFunction0("same", [](ApiClass*) -> juce::var { return 0; });
}

/** A class whose objects share their tables; the number of constants stands for each object's own state. */
struct Counted : public mivo::ConstScriptingObject
{
    explicit Counted(int numConstants) : ConstScriptingObject(nullptr, numConstants)
    {
        // Has to stand before the additions, and as a named variable it lasts until the
        // constructor ends, so all of them fall within its scope.
        const ScopedSharedTables shared(*this, sharedTablesOf<Counted>());
        addCountedFunctions(*this);
    }

    juce::Identifier getObjectName() const override { return "Counted"; }
};

/** The same functions in tables of its own. */
struct Single : public mivo::ConstScriptingObject
{
    Single() : ConstScriptingObject(nullptr, 0) { addCountedFunctions(*this); }
    juce::Identifier getObjectName() const override { return "Single"; }
};

/** Another sharing class, made on many threads at once. */
struct Raced : public mivo::ConstScriptingObject
{
    Raced() : ConstScriptingObject(nullptr, 1)
    {
        const ScopedSharedTables shared(*this, sharedTablesOf<Raced>());
        addCountedFunctions(*this);
    }

    juce::Identifier getObjectName() const override { return "Raced"; }
};

// Looks the function up and calls it by slot and argument count, the two values that together pick
// an entry. The arguments come as a copy, since callFunction is given a pointer to their storage.
juce::var callByName(ApiClass& o, const char* name, juce::Array<juce::var> args)
{
    int index = -1, numArgs = -1;
    o.findFunction(name, index, numArgs);
    EXPECT_EQ(numArgs, args.size()) << name;
    return o.callFunction(index, args.getRawDataPointer(), numArgs);
}
} // namespace

TEST(ApiClasses, ObjectsOfAClassShareTheTablesTheFirstOneFilled)
{
    // Creation order matters: first is the object that fills the tables, and second finds them
    // ready.
    Counted first(2), second(5);
    Single single;

    EXPECT_TRUE(ApiClass::sharedTablesOf<Counted>().isReady());
    EXPECT_EQ(first.getFunctionTableSerial(), second.getFunctionTableSerial()) << "one set of tables, one serial";
    EXPECT_NE(first.getFunctionTableSerial(), single.getFunctionTableSerial());

    // Every name resolves as in tables of one's own: lowest slot first, then fewest arguments.
    for (auto* name : { "value", "plus", "same", "named", "alpha", "absent", "" })
    {
        int sharedIndex = -2, sharedArgs = -2, ownIndex = -2, ownArgs = -2;
        second.findFunction(name, sharedIndex, sharedArgs);
        single.findFunction(name, ownIndex, ownArgs);
        EXPECT_EQ(sharedIndex, ownIndex) << name;
        EXPECT_EQ(sharedArgs, ownArgs) << name;
    }

    int index = -1, numArgs = -1;
    second.findFunction("same", index, numArgs);
    // Two arguments at slot 0 win against one or none at slot 2: the slot is compared first and
    // the argument count breaks ties.
    EXPECT_EQ(index, 0);
    EXPECT_EQ(numArgs, 2) << "slot 0 holds it only with two arguments";

    // The empty name holds its slot without being found.
    second.findFunction("plus", index, numArgs);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(numArgs, 1);

    // The shared functions act on the object they are called on.
    EXPECT_TRUE(sameValue(callByName(first, "value", {}), 2));
    EXPECT_TRUE(sameValue(callByName(second, "value", {}), 5));
    // 10 plus the 5 constants of second. If the function acted on the object that filled the
    // tables, the result would be 12.
    EXPECT_TRUE(sameValue(callByName(second, "plus", { 10 }), 15));
    EXPECT_TRUE(sameValue(callByName(second, "named", {}), "named"));

    // The editor's list names every function, literal names included.
    juce::Array<juce::Identifier> sharedNames, ownNames;
    second.collectFunctionNames(sharedNames);
    single.collectFunctionNames(ownNames);
    EXPECT_EQ(sharedNames, ownNames);
    // value, plus, named, alpha and three times same. Repeated names are listed repeatedly, and
    // the empty one is left out.
    EXPECT_EQ(sharedNames.size(), 7);
    EXPECT_TRUE(sharedNames.contains("alpha"));

    // A later addition to an object that shares is ignored, as for every shared table.
    const auto serial = second.getFunctionTableSerial();
    // Accepting it would change the functions of every other object that uses these tables. The
    // unchanged serial below shows that nothing was added.
    second.addFunction0("late", [](ApiClass*) -> juce::var { return 1; });
    second.findFunction("late", index, numArgs);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(second.getFunctionTableSerial(), serial);
}

TEST(ApiClasses, ObjectsMadeOnManyThreadsAtOnceAllHaveTheirFunctions)
{
    constexpr int numThreads = 8;
    std::atomic<int> ready { 0 }, wrong { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back([&] {
            // Each thread reports in and then waits for the others, so that the first Raced
            // objects are made at nearly the same moment and compete to fill the tables.
            ++ready;

            while (ready.load() < numThreads)
                std::this_thread::yield();

            for (int i = 0; i < 50; ++i)
            {
                Raced o;
                int index = -1, numArgs = -1;
                o.findFunction("plus", index, numArgs);
                // Raced has one constant, so plus answers 41 + 1 = 42.
                juce::var arg(41);

                // The argument count is checked first; if the name was not found, the call is not
                // made at all.
                if (numArgs != 1 || ! sameValue(o.callFunction(index, &arg, 1), 42))
                    ++wrong;
            }
        });

    for (auto& t : threads)
        t.join();

    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(ApiClass::sharedTablesOf<Raced>().isReady());
}

TEST(MathClass, FunctionsAndConstantsGiveTheTabledResults)
{
    struct Case
    {
        const char* expression;
        juce::var expected;
    };

    // Halves are rounded to the even neighbour: 2.5 gives 2 and 3.5 gives 4. For -1, wrap comes
    // back into the range as 3 while fmod keeps the sign. An empty randInt range gives its lower
    // bound, and a range that is not an object returns the input unchanged.
    const Case cases[] = {
        { "Math.round(2.5)", 2 },
        { "Math.round(3.5)", 4 },
        { "Math.round(-1.5)", -2 },
        { "Math.round(7)", 7 },
        { "Math.abs(-3)", 3 },
        { "Math.abs(-3.5)", 3.5 },
        { "Math.min(1, 2)", 1 },
        { "Math.min(1, 2.5)", 1.0 },
        { "Math.max(2, 1)", 2 },
        { "Math.range(5, 0, 3)", 3 },
        { "Math.range(5.5, 0, 3)", 3.0 },
        { "Math.range(-1, 0, 3)", 0 },
        { "Math.sign(-7)", -1 },
        { "Math.sign(0.0)", 0.0 },
        { "Math.randInt(5, 5)", 5 },
        { "Math.randInt(5, 2)", 5 },
        { "Math.wrap(-1, 4)", 3.0 },
        { "Math.wrap(5, 4)", 1.0 },
        { "Math.fmod(-1, 4)", -1.0 },
        { "Math.from0To1(0.5, {\"min\": 0, \"max\": 10})", 5.0 },
        { "Math.to0To1(5, {\"Start\": 0, \"End\": 10, \"Inverted\": true})", 0.5 },
        { "Math.from0To1(0.5, 7)", 0.5 },
        { "Math.SQRT2", std::sqrt(2.0) },
        { "Math.LOG10E", std::log10(std::exp(1.0)) },
        { "Math.pow(2, 10)", 1024.0 },
    };

    for (auto& c : cases)
    {
        mivo::test::ScriptRun run(juce::String("var x = ") + c.expression + ";");
        ASSERT_TRUE(run.result.wasOk()) << c.expression << run.result.getErrorMessage();
        EXPECT_TRUE(sameValue(run.get("x"), c.expected)) << c.expression;
    }

    // middlePosition is the value that belongs to 0.5, so the result is 2 where an even range from
    // 0 to 10 would give 5.
    mivo::test::ScriptRun middle("var x = Math.from0To1(0.5, {\"min\": 0, \"max\": 10, \"middlePosition\": 2});");
    EXPECT_NEAR(static_cast<double>(middle.get("x")), 2.0, 1.0e-9);

    // The lower bound can occur and the upper one cannot, so 0 to 9 are allowed. The loop sets ok
    // to 0 on the first value outside.
    mivo::test::ScriptRun random("var ok = 1; for (i = 0; i < 1000; i++) { var r = Math.randInt(0, 10); if (r < 0 || r >= 10) ok = 0; }"
                                 " var f = Math.random();");
    EXPECT_TRUE(sameValue(random.get("ok"), juce::var(static_cast<juce::int64>(1))));
    EXPECT_GE(static_cast<double>(random.get("f")), 0.0);
    EXPECT_LT(static_cast<double>(random.get("f")), 1.0);
}

TEST(ApiClasses, ConstantsNamedByTextAreFoundNamedAndListedLikeTheOthers)
{
    struct Mixed : public mivo::ConstScriptingObject
    {
        // Room for four constants, filled through both ways of naming them, so that they have to
        // share one numbering.
        Mixed() : ConstScriptingObject(nullptr, 4)
        {
            addLiteralConstant("Alpha", 1);
            addNamedConstant(juce::Identifier("Beta"), 2);
            // Ignored without using up a place, so "Gamma" gets index 2 rather than 3.
            addLiteralConstant("", 3);
            addLiteralConstant("Gamma", "g");
        }

        juce::Identifier getObjectName() const override { return "Mixed"; }
        bool objectExists() const override { return true; }
    };

    juce::ReferenceCountedObjectPtr<Mixed> m(new Mixed());

    struct Case
    {
        const char* name;
        int index;
    };

    // An empty text takes no slot; the fourth slot stays free.
    for (const Case& c : { Case { "Alpha", 0 }, Case { "Beta", 1 }, Case { "Gamma", 2 }, Case { "alpha", -1 }, Case { "Delta", -1 } })
    {
        SCOPED_TRACE(c.name);
        // Names are compared with regard to case: "Alpha" is found at 0 and "alpha" is not found.
        EXPECT_EQ(m->getConstantIndex(juce::Identifier(c.name)), c.index);

        if (c.index >= 0)
            EXPECT_EQ(m->getConstantName(c.index), juce::Identifier(c.name));
    }

    // The free fourth place has a null name too, and a search for a null name must not hit it.
    EXPECT_EQ(m->getConstantIndex(juce::Identifier()), -1);
    EXPECT_TRUE(m->getConstantName(3).isNull());
    EXPECT_TRUE(sameValue(m->getConstantByIndex(2), "g"));

    juce::Array<juce::Identifier> names;
    // Lists the constants in slot order and leaves out the free place.
    m->collectPropertyNames(names);
    EXPECT_EQ(names, juce::Array<juce::Identifier>({ "Alpha", "Beta", "Gamma" }));

    MivoJavascriptEngine engine;
    engine.registerApiClass(m.get());
    // The script uses both kinds alike: 1 + 2 gives 3, and the text constant comes back as text.
    ASSERT_TRUE(engine.execute("var x = Mixed.Alpha + Mixed.Beta; var y = Mixed.Gamma;", true, "onInit").wasOk());
    EXPECT_TRUE(sameValue(engine.getRootObject()->getProperty("x"), juce::var(static_cast<juce::int64>(3))));
    EXPECT_TRUE(sameValue(engine.getRootObject()->getProperty("y"), "g"));
}

TEST(ApiClasses, OnlyTheNamedPureFunctionsAreFoldable)
{
    juce::ReferenceCountedObjectPtr<mivo::MathClass> math(new mivo::MathClass());
    juce::ReferenceCountedObjectPtr<mivo::ScriptingApi::Colours> colours(new mivo::ScriptingApi::Colours());

    struct Case
    {
        const ApiClass* object;
        const char* function;
        bool foldable;
    };

    // random and randInt can answer differently on every call, so replacing them by one result
    // would change the script. "ab" and "Abs" show that the whole name has to match, case
    // included, and "abs" on Colours shows that the answer depends on the class.
    const Case cases[] = {
        { math.get(), "abs", true },      { math.get(), "to0To1", true },   { math.get(), "random", false },
        { math.get(), "randInt", false }, { math.get(), "ab", false },      { math.get(), "Abs", false },
        { colours.get(), "mix", true },   { colours.get(), "fromVec4", true }, { colours.get(), "abs", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ(c.object->isConstantFoldable(juce::Identifier(c.function)), c.foldable) << c.function;

    // A null name is refused, and so is any function of a class that names none as foldable, even
    // one like zero that returns a fixed value.
    EXPECT_FALSE(math->isConstantFoldable(juce::Identifier()));
    EXPECT_FALSE(Probe().isConstantFoldable(juce::Identifier("zero")));
}
} // namespace
