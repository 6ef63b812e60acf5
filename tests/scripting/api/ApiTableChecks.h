#pragma once

#include "scripting/api/EngineScriptRig.h"

#include <utility>

namespace mivo::test
{
/** Expects the functions in this order within their argument-count tables, and nothing else
    before them. */
inline void expectFunctionOrder(const ApiClass& object, std::initializer_list<std::pair<const char*, int>> expected)
{
    int nextSlot[ApiClass::maxArguments + 1] = {};

    for (const auto& [name, numArgs] : expected)
    {
        int slot = -1, args = -1;
        object.findFunction(name, slot, args);
        EXPECT_EQ(args, numArgs) << name;
        EXPECT_EQ(slot, nextSlot[numArgs]) << name;
        ++nextSlot[numArgs];
    }
}

/** expectTable for a rig of any controller type. */
template <class Controller>
void expectCalls(EngineRigOf<Controller>& rig, std::initializer_list<Case> cases)
{
    for (const auto& c : cases)
        EXPECT_EQ(asJson(rig.run(juce::String("var r = ") + c.call + ";")), juce::String(c.json)) << c.call;
}
} // namespace mivo::test
