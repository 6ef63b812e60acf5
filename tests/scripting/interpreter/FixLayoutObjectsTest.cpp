/*
 * Runs small scripts against a factory that turns a prototype object into fixed-layout objects,
 * arrays and stacks, then tests the same classes directly from C++. The script half goes through
 * FixRun, which offers the factory function under the name "Engine", runs one text and lets the
 * test read the root variable x. The C++ half builds a factory from JSON text and looks at its
 * layout table, element addresses, error results and members. Both halves depend on the factory
 * having accepted its prototype: after a refused one, its create calls give void.
 */
#include "tests/scripting/interpreter/InterpreterTestHelpers.h"
#include "scripting/interpreter/data/FixLayoutArrays.h"
#include "toolkit/buffers/VariantBuffer.h"

using mivo::test::i64;
using mivo::test::sameValue;
using namespace mivo;

namespace
{
/** Hands scripts the factory function that the engine object offers them. */
struct FactoryMaker : public ConstScriptingObject
{
    // The lambda has no capture, so it reaches the engine through the ApiClass pointer it is
    // called with; the cast holds because the function is added to this type alone. The new
    // factory is handed over inside a var, which keeps it by reference count.
    explicit FactoryMaker(MivoJavascriptEngine& e) : ConstScriptingObject(nullptr, 0), engine(&e)
    {
        addFunction1("createFixObjectFactory", [](ApiClass* c, juce::var prototype) -> juce::var {
            return juce::var(new fixobj::Factory(nullptr, prototype, static_cast<FactoryMaker*>(c)->engine));
        });
    }

    MivoJavascriptEngine* engine;

    juce::Identifier getObjectName() const override { return "Engine"; }
};

struct FixRun
{
    // The class has to be registered before the text runs, since its first line already calls
    // Engine.createFixObjectFactory.
    explicit FixRun(const juce::String& code)
    {
        engine.registerApiClass(maker.get());
        result = engine.execute(code, true, "onInit");
    }

    juce::var get(const char* name) const { return engine.getRootObject()->getProperty(name); }

    // Declared before maker, whose initialiser takes its address. The maker keeps that address as
    // a plain pointer.
    MivoJavascriptEngine engine;
    juce::ReferenceCountedObjectPtr<FactoryMaker> maker { new FactoryMaker(engine) };
    juce::Result result = juce::Result::ok();
};

// Every script below starts with this line, so f is there and new objects hold a = 1, b = 2.5, c =
// true and d = 0, 1, 2. An expected 1 for a often means that a slot went back to its default.
const char* const prototype = "const var f = Engine.createFixObjectFactory({a: 1, b: 2.5, c: true, d: [0.0, 1.0, 2.0]});\n";

struct FixCase
{
    const char* script;
    juce::var expected;
};

// Results of script arithmetic are written as i64, plain member reads as int. A few rules to read
// from the rows: a full stack overwrites its last slot, so inserting 10, 11, 12, 13 into three
// places gives 3 * 100 + 13 = 313. Removing an element moves the last one into the gap, so 0, 1, 2
// without the first becomes 2, 1 and reads 21. The largest 64-bit integer keeps its low 32 bits
// and reads -1. An assigned element is a copy, so changing o afterwards leaves the 9 in a[1].
const FixCase cases[] = {
    // single objects
    { "var o = f.create(); var x = o.a;", 1 },
    { "var o = f.create(); var x = o.b;", 2.5 },
    { "var o = f.create(); var x = o.c;", 1 }, // the script's true is the int 1
    { "var o = f.create(); var x = o.d[2];", 2.0 },
    { "var o = f.create(); var x = o.d[3];", juce::var() },
    { "var o = f.create(); o.a = 3.7; var x = o.a;", 3 },
    { "var o = f.create(); o.c = 5.5; var x = o.c;", 5 },
    
    { "var o = f.create(); o.b = 0.1; var x = o.b;", (double) 0.1f },
    { "var o = f.create(); o.d[1] = 7; var x = o.d[1];", 7.0 },
    { "var o = f.create(); o.d[9] = 7; var x = o.d[0];", 0.0 },
    { "var o = f.create(); o.d = 4; var x = o.d[0];", 0.0 },
    { "var o = f.create(); var x = o.d; x.ignored = 6; x = o.d[0];", 0.0 }, // a whole array member ignores writes
    { "var x = Engine.createFixObjectFactory({a: \"text\"}).create();", juce::var() },
    { "var x = Engine.createFixObjectFactory({}).createArray(3);", juce::var() },
    { "var x = Engine.createFixObjectFactory(5).create();", juce::var() },
    { "var x = Engine.createFixObjectFactory({a: []}).create();", juce::var() },
    { "var g = Engine.createFixObjectFactory({a: [5]}); var x = g.create().a;", 5 },
    { "var g = Engine.createFixObjectFactory({a: 9223372036854775807}); var x = g.create().a;", -1 },
    // arrays
    { "var a = f.createArray(3); var x = a.length;", 3 },
    { "var a = f.createArray(3); var x = a[2].b;", 2.5 },
    { "var a = f.createArray(3); var x = a[3];", juce::var() },
    { "var a = f.createArray(3); var o = f.create(); o.a = 9; a[1] = o; o.a = 4; var x = a[1].a;", 9 },
    { "var a = f.createArray(3); a[1] = 5; var x = a[1].a;", 1 },
    { "var a = f.createArray(3); var o = f.create(); o.a = 9; a[2] = o; var x = a.indexOf(o);", 2 },
    { "var a = f.createArray(3); var o = f.create(); o.a = 9; var x = a.indexOf(o);", -1 },
    { "var a = f.createArray(3); var x = a.indexOf(5);", -1 },
    { "var a = f.createArray(3); var o = f.create(); o.a = 6; a.fill(o); var x = a[0].a + a[2].a;", i64(12) },
    { "var a = f.createArray(3); var o = f.create(); o.a = 6; a.fill(o); a.fill(0); var x = a[1].a;", 1 },
    { "var a = f.createArray(3); var o = f.create(); o.a = 6; a.fill(o); a.clear(); var x = a[2].a;", 1 },
    { "var a = f.createArray(3); a[1].a = 5; var t = []; var x = a.copy(\"a\", t); x = t[0] + t[1] + t[2];", i64(7) },
    { "var a = f.createArray(3); var x = a.copy(\"a\", 5);", false },
    { "var a = f.createArray(0); var t = [1]; var x = a.copy(\"a\", t) && t.length == 1 && a.indexOf(f.create()) == -1;", true },
    { "var a = f.createArray(3); var n = 0; for (e in a) n += e.a; var x = n;", i64(3) },
    { "var a = f.createArray(2); var o = f.create(); o.a = 4; for (e in a) e = o; var x = a[0].a + a[1].a;", i64(8) },
    { "var x = f.createArray(-2);", juce::var() },
    { "var x = f.createArray(100000000);", juce::var() },
    // stacks
    { "var s = f.createStack(3); var x = s.isEmpty();", true },
    { "var s = f.createStack(3); for (i = 0; i < 4; i++) { var o = f.create(); o.a = i + 10; s.insert(o); } var x = s.size() * 100 + s[2].a;", i64(313) },
    { "var s = f.createStack(3); var o = f.create(); s.insert(o); var x = s.insert(f.create());", false },
    { "var s = f.createStack(1); s.insert(f.create()); var x = s.size();", 1 },
    { "var s = f.createStack(1); var o = f.create(); o.a = 4; s.insert(o); s.removeElement(0); var x = s.isEmpty() && s[0].a == 1;", true },
    { "var s = f.createStack(3); for (i = 0; i < 3; i++) { var o = f.create(); o.a = i; s.insert(o); } s.removeElement(0); var x = s[0].a * 10 + s[1].a;", i64(21) },
    { "var s = f.createStack(3); for (i = 0; i < 3; i++) { var o = f.create(); o.a = i; s.insert(o); } var o = f.create(); o.a = 1; var x = s.remove(o) && !s.contains(o) && s.size() == 2;", true },
    { "var s = f.createStack(3); var x = s.removeElement(-1) || s.removeElement(0) || s.remove(f.create()) || s.insert(3);", false },
    { "var s = f.createStack(0); var x = s.insert(f.create());", false },
    { "var s = f.createStack(3); var o = f.create(); o.a = 8; s.insert(o); var n = 0; for (e in s) n += e.a; var x = n;", i64(8) },
    { "var s = f.createStack(3); s.insert(f.create()); var o = f.create(); o.a = 8; var x = s.indexOf(o);", -1 },
    { "var s = f.createStack(2); var o = f.create(); o.a = 2; s.insert(o); s.clear(); var x = s.size() * 10 + s[0].a;", i64(1) },
    // script compare functions
    { "f.setCompareFunction(function(l, r) { return 1; }); var s = f.createStack(3); s.insert(f.create()); var x = s.insert(f.create());", false },
    { "f.setCompareFunction(function(l, r) { return l.a == r.a ? 0 : 1; }); var s = f.createStack(3); var o = f.create(); s.insert(o); o.b = 9; var x = s.insert(o) || s.indexOf(o) != 0;", false },
    { "var s = f.createStack(3); f.setCompareFunction(function(l, r) { return l.a == r.a ? 0 : 1; }); var o = f.create(); s.insert(o); o.b = 9; var x = s.contains(o);", true },
    { "f.setCompareFunction(5); var s = f.createStack(3); s.insert(f.create()); var o = f.create(); o.b = 9; var x = s.insert(o);", true },
    // a compare function that fails counts as "equal"
    { "f.setCompareFunction(function(l, r) { r.zz = 1; return 1; }); var s = f.createStack(3); var o = f.create(); o.a = 5; s.insert(o); s.insert(f.create()); var x = s.size();", 1 },
};

TEST(FixLayoutObjects, ScriptsUseObjectsArraysAndStacks)
{
    for (const auto& c : cases)
    {
        // A new engine and factory for each row, so a compare function set by one script can't
        // reach the next.
        FixRun run(juce::String(prototype) + c.script);
        ASSERT_TRUE(run.result.wasOk()) << c.script << ": " << run.result.getErrorMessage();
        EXPECT_TRUE(sameValue(run.get("x"), c.expected)) << c.script;
    }
}

// Writing and reading an unknown member give messages that differ in their first letter. The
// search is case sensitive, so the two paths can't be mixed up here.
TEST(FixLayoutObjects, UnknownMembersRaiseErrors)
{
    const struct
    {
        const char* script;
        const char* message;
    } cases[] = {
        { "var o = f.create(); o.zz = 1;", "Can't find property zz" },
        { "var o = f.create(); var x = o.zz;", "can't find property zz" },
    };

    for (const auto& c : cases)
    {
        FixRun run(juce::String(prototype) + c.script);
        EXPECT_TRUE(run.result.failed()) << c.script;
        EXPECT_TRUE(run.result.getErrorMessage().contains(c.message)) << run.result.getErrorMessage();
    }
}

// Object properties keep the order of the text, and the layout test below relies on that for its
// offsets.
juce::var makePrototype(const char* jsonText)
{
    return juce::JSON::parse(jsonText);
}

// Integer, float and boolean take 4 bytes each, so d starts at 12 and its three floats end at 24.
// Elements follow each other without padding: the second begins at 24 and the third at 48. That
// means 16-byte alignment holds for the first element but not for the second, as 24 % 16 is 8.
TEST(FixLayoutObjects, LayoutOffsetsAndElementStride)
{
    juce::ReferenceCountedObjectPtr<fixobj::Factory> factory(
        new fixobj::Factory(nullptr, makePrototype(R"({"a": 1, "b": 2.5, "c": true, "d": [0.0, 1.0, 2.0]})")));

    ASSERT_TRUE(factory->initResult.wasOk());
    // The loop below indexes four layout entries, so a wrong count has to end the test here.
    ASSERT_EQ(factory->layout.size(), 4);
    EXPECT_EQ(factory->getObjectSize(), 24);
    const int offsets[] = { 0, 4, 8, 12 };
    const int counts[] = { 1, 1, 1, 3 };
    const fixobj::DataType types[] = { fixobj::DataType::Integer, fixobj::DataType::Float, fixobj::DataType::Boolean,
                                       fixobj::DataType::Float };

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(factory->layout[i]->offset, offsets[i]);
        EXPECT_EQ(factory->layout[i]->numElements, counts[i]);
        EXPECT_EQ(factory->layout[i]->type, types[i]);
    }

    const auto array = factory->createArray(3, false);
    auto* a = dynamic_cast<fixobj::Array*>(array.getObject());
    ASSERT_NE(a, nullptr);
    auto address = [&](int i) { return dynamic_cast<fixobj::ObjectReference*>(a->getAssignedValue(i).getObject())->getData(); };
    EXPECT_EQ(address(1) - address(0), 24);
    EXPECT_EQ(address(2) - address(0), 48);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(address(0)) % 16, 0u);

    auto* member = dynamic_cast<fixobj::ObjectReference*>(a->getAssignedValue(0).getObject())->getMember("d");
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->getDataTypeText(), "float[3]");
    EXPECT_EQ(member->getNameText(), "%PARENT%.d");

    // Read through the member, a boolean is a real bool and any non-zero number, even -3.5, makes
    // it true. Scripts see the stored number instead: the table above reads 1 for true and 5 after
    // writing 5.5.
    auto* flag = dynamic_cast<fixobj::ObjectReference*>(a->getAssignedValue(1).getObject())->getMember("c");
    EXPECT_TRUE(sameValue(flag->getValue(), true));
    flag->setValue(0);
    EXPECT_TRUE(sameValue(flag->getValue(), false));
    flag->setValue(-3.5);
    EXPECT_TRUE(sameValue(flag->getValue(), true));
    EXPECT_EQ(flag->getDataTypeText(), "bool");
}

// Messages are compared whole. An array member is judged by its first element, so [null] and []
// get the longer text that quotes what was found. In the last row a bad member between two good
// ones refuses the whole prototype, and no partly built layout can be used afterwards.
TEST(FixLayoutObjects, BadPrototypesNameTheCause)
{
    const struct
    {
        const char* prototype;
        const char* message;
    } cases[] = {
        { "{}", "No data" },
        { "5", "No data" },
        { R"({"a": "text"})", "illegal type" },
        { R"({"a": {"b": 1}})", "illegal type" },
        { R"({"a": [null]})", "illegal data type: \"\"" },
        { R"({"a": []})", "illegal data type: \"[Array]\"" },
        { R"({"a": 1, "b": "text", "c": 2})", "illegal type" },
    };

    for (const auto& c : cases)
    {
        juce::ReferenceCountedObjectPtr<fixobj::Factory> factory(new fixobj::Factory(nullptr, makePrototype(c.prototype)));
        EXPECT_EQ(factory->initResult.getErrorMessage(), juce::String(c.message)) << c.prototype;
        EXPECT_TRUE(factory->create().isVoid());
        EXPECT_TRUE(factory->createArray(2, true).isVoid());
    }
}

TEST(FixLayoutObjects, LayoutLargerThanABlockIsRefused)
{
    // Four members share one array of a million floats: together more than one block holds.
    juce::Array<juce::var> floats;
    // A float takes 4 bytes, so one member needs 4 * (max / 16 + 1), about a quarter of a block,
    // and would fit alone. Four of them exceed max, so the sum has to be checked and not just the
    // single members.
    floats.insertMultiple(0, 0.0, (int) (fixobj::Allocator::maxBlockBytes / 16) + 1);
    const juce::var shared(floats);
    juce::DynamicObject::Ptr prototype(new juce::DynamicObject());

    // Copies of a var that holds an array share it, so the floats exist once in memory although
    // four members name them.
    for (auto* name : { "a", "b", "c", "d" })
        prototype->setProperty(name, shared);

    juce::ReferenceCountedObjectPtr<fixobj::Factory> factory(new fixobj::Factory(nullptr, juce::var(prototype.get())));
    EXPECT_EQ(factory->initResult.getErrorMessage(), "Object too large");
    EXPECT_TRUE(factory->create().isVoid());
}

// Both layouts are a single 4-byte integer, so size alone can't tell them apart. The first slot is
// set to 5 and the foreign object holds 3: reading 5 at the end shows that neither insert nor
// assign copied its bytes.
TEST(FixLayoutObjects, ArraysOutliveTheirFactoryAndObjectsOfOtherLayoutsAreNotCopied)
{
    juce::var array, otherObject;

    {
        juce::ReferenceCountedObjectPtr<fixobj::Factory> factory(new fixobj::Factory(nullptr, makePrototype(R"({"a": 1})")));
        // The second argument chooses the kind: true gives a stack, false a plain array.
        array = factory->createArray(2, true);
    }

    juce::ReferenceCountedObjectPtr<fixobj::Factory> small(new fixobj::Factory(nullptr, makePrototype(R"({"z": 3})")));
    otherObject = small->create();

    auto* stack = dynamic_cast<fixobj::Stack*>(array.getObject());
    ASSERT_NE(stack, nullptr);
    auto* first = dynamic_cast<fixobj::ObjectReference*>(stack->getAssignedValue(0).getObject());
    ASSERT_NE(first, nullptr);
    // Written while the stack is still empty: slots exist from the start, and size() counts just
    // the inserted ones.
    first->getMember("a")->setValue(5);

    // The factory is gone: equal contents still decide, and an object of another layout is
    // taken into the stack without its bytes being read.
    EXPECT_TRUE(stack->insert(otherObject));
    EXPECT_EQ(stack->size(), 1);
    EXPECT_EQ(stack->indexOf(stack->getAssignedValue(0)), 0);
    stack->assign(0, otherObject);
    EXPECT_TRUE(sameValue(first->getMember("a")->getValue(), 5));
}

TEST(FixLayoutObjects, CopyIntoABufferWritesOneMemberPerElement)
{
    juce::ReferenceCountedObjectPtr<fixobj::Factory> factory(new fixobj::Factory(nullptr, makePrototype(R"({"i": 1, "x": 0.5})")));
    auto array = factory->createArray(3, false);
    auto* a = dynamic_cast<fixobj::Array*>(array.getObject());
    ASSERT_NE(a, nullptr);

    for (int i = 0; i < 3; ++i)
        dynamic_cast<fixobj::ObjectReference*>(a->getAssignedValue(i).getObject())->getMember("x")->setValue(i * 0.25);

    juce::var buffer(new juce::VariantBuffer(3));
    EXPECT_TRUE(a->copy("x", buffer));
    auto* b = VariantBufferHelpers::getBuffer(buffer);
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(b->getSampleChecked(1), 0.25f);
    EXPECT_FLOAT_EQ(b->getSampleChecked(2), 0.5f);
}
} // namespace
