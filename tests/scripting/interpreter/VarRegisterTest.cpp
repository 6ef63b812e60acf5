/*
 * Checks that a register store hands out slots in the order in which names first arrive, finds
 * them again by name or by index, and takes no further names once it is full. Each test works on
 * its own VarRegister and shares no state with the other.
 */
#include "tests/scripting/interpreter/InterpreterTestHelpers.h"

#include "scripting/interpreter/data/VarRegister.h"

using mivo::VarRegister;

namespace
{
TEST(VarRegister, NamesSlotsFromTheFrontAndCountsThem)
{
    VarRegister r;
    EXPECT_EQ(r.getNumUsedRegisters(), 0);
    EXPECT_EQ(r.getRegisterIndex("a"), -1);

    r.addRegister("a", 1);
    r.addRegister("b", 2);
    r.addRegister("a", 3); // the slot it has, not a new one

    EXPECT_EQ(r.getNumUsedRegisters(), 2);
    EXPECT_EQ(r.getRegisterIndex("a"), 0);
    EXPECT_EQ(r.getRegisterIndex("b"), 1);
    EXPECT_EQ(r.getRegisterIndex("c"), -1);
    EXPECT_EQ(r.getRegisterValue(0), juce::var(3));
    EXPECT_EQ(r.getRegisterId(1), juce::Identifier("b"));

    // A slot without a name is no register.
    r.addRegister({}, 4);
    EXPECT_EQ(r.getNumUsedRegisters(), 2);
    EXPECT_EQ(r.getRegisterIndex({}), -1);

    // The empty name used up no slot, so "c" lands at index 2, directly after "a" and "b".
    r.addRegister("c", 5);
    EXPECT_EQ(r.getNumUsedRegisters(), 3);
    EXPECT_EQ(r.getRegisterIndex("c"), 2);
}

TEST(VarRegister, AFullRegisterTakesNoMoreNames)
{
    VarRegister r;

    for (int i = 0; i < VarRegister::numRegisters; ++i)
        r.addRegister(juce::Identifier("r" + juce::String(i)), i);

    // The loop has filled the slots, so this call must change neither the count nor a stored
    // value.
    r.addRegister("extra", 99);

    EXPECT_EQ(r.getNumUsedRegisters(), VarRegister::numRegisters);
    EXPECT_EQ(r.getRegisterIndex("extra"), -1);
    EXPECT_EQ(r.getRegisterIndex("r31"), 31);
    EXPECT_EQ(r.getRegisterValue(31), juce::var(31));
}
} // namespace
