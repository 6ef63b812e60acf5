#include "tests/scripting/interpreter/InterpreterTestHelpers.h"

#include "scripting/interpreter/nodes/NumberAccess.h"

#include <vector>

using mivo::NumberAccess;

TEST(NumberAccess, ATextIsReadWhereTheVarKeepsIt)
{
    const juce::String text("a text");
    const juce::var v(text);
    const auto* read = NumberAccess::readText(v);

    ASSERT_NE(read, nullptr);
    EXPECT_EQ(*read, "a text");

    // The var's own string, not a copy: it shares the characters of the one it was made from.
    EXPECT_EQ(read->getCharPointer().getAddress(), text.getCharPointer().getAddress());

    const juce::var empty { juce::String() };
    ASSERT_NE(NumberAccess::readText(empty), nullptr);
    EXPECT_TRUE(NumberAccess::readText(empty)->isEmpty());
}

TEST(NumberAccess, NothingButATextReadsAsOne)
{
    struct Case
    {
        const char* what;
        juce::var value;
    };

    const Case cases[] = {
        { "void", juce::var() },
        { "undefined", juce::var::undefined() },
        { "int", 12 },
        { "int64", (juce::int64) 12 },
        { "double", 0.5 },
        { "bool", true },
        { "array of a text", juce::var(juce::Array<juce::var> { "a" }) },
        { "object", juce::var(new juce::DynamicObject()) },
    };

    for (const auto& c : cases)
        EXPECT_EQ(NumberAccess::readText(c.value), nullptr) << c.what;
}

namespace
{
struct SlotCase
{
    const char* what;
    juce::var value;
    bool ownsSomething;
};

std::vector<SlotCase> slotCases()
{
    return {
        { "void", juce::var(), false },
        { "undefined", juce::var::undefined(), false },
        { "int", 12, false },
        { "int64", (juce::int64) 12, false },
        { "double", 0.5, false },
        { "bool", true, false },
        { "text", "a text", true },
        { "array", juce::var(juce::Array<juce::var> { 1, 2 }), true },
        { "object", juce::var(new juce::DynamicObject()), true },
    };
}
} // namespace

TEST(NumberAccess, ANumberIsWrittenOverExactlyTheValuesThatOwnNothing)
{
    mivo::PlainNumber n;
    n.integer = 0x123456789ll;

    for (const auto& c : slotCases())
    {
        juce::var slot(c.value);
        const bool written = NumberAccess::writeOver(slot, n);

        EXPECT_EQ(written, !c.ownsSomething) << c.what;

        if (written)
            EXPECT_TRUE(slot.isInt64() && slot.equalsWithSameType((juce::int64) 0x123456789ll)) << c.what;
        else
            EXPECT_TRUE(slot.equalsWithSameType(c.value)) << c.what;
    }
}

TEST(NumberAccess, AMovedValueKeepsItsTypeAndCountAndTheOldValueIsReleased)
{
    for (const auto& c : slotCases())
    {
        juce::DynamicObject::Ptr old(new juce::DynamicObject()), moved(new juce::DynamicObject());

        // The slot holds the case's value, or an object of its own where the case owns something.
        juce::var slot = c.ownsSomething ? juce::var(old.get()) : c.value;
        {
            juce::var value(moved.get());
            NumberAccess::moveInto(slot, value);

            EXPECT_EQ(slot.getDynamicObject(), moved.get()) << c.what;

            // Moved, not copied: the slot's reference and the test's own, plus what value may still hold.
            EXPECT_EQ(moved->getReferenceCount(), value.getDynamicObject() == moved.get() ? 3 : 2) << c.what;

            // A slot that owned nothing is taken over: nothing is left to drop.
            if (!c.ownsSomething)
                EXPECT_TRUE(value.isVoid()) << c.what;
        }

        EXPECT_EQ(moved->getReferenceCount(), 2) << c.what;
        EXPECT_EQ(old->getReferenceCount(), 1) << c.what;
    }

    // A text moved into a number slot stays the same text.
    juce::var slot(3), value("text");
    NumberAccess::moveInto(slot, value);
    EXPECT_TRUE(slot.isString());
    EXPECT_EQ(slot.toString(), "text");
    EXPECT_TRUE(value.isVoid());
}
