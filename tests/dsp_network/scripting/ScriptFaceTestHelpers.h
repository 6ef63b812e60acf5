/*
 * Runs short scripts against a small node network and checks what they leave behind. A ScriptRig
 * builds the network, takes its script face and hands that to an interpreter as the root property
 * "net". runCases gives each ScriptCase a new rig, executes the script, then either looks for the
 * error text or passes the root property "x" to matches.
 */
#pragma once

#include "dsp_network/network/NetworkTestHelpers.h"
#include "dsp_network/scripting/ScriptNetwork.h"
#include "scripting/interpreter/MivoJavascriptEngine.h"
#include "scripting/interpreter/data/RootData.h"

#include <gtest/gtest.h>

namespace scriptnode::test
{
/** A chain "net" holding "mul1" (math.mul) and the chain "inner" with "add1" (math.add); "mul1"
    has a table slot and a "Mode" property. */
inline juce::ValueTree scriptTestNetwork()
{
    auto mul = mathNode ("mul", "mul1", 1.0);

    juce::ValueTree properties (GraphIds::Properties);
    juce::ValueTree mode (GraphIds::Property);
    mode.setProperty (GraphIds::ID, "Mode", nullptr);
    mode.setProperty (GraphIds::Value, "Ping", nullptr);
    properties.addChild (mode, -1, nullptr);
    mul.addChild (properties, -1, nullptr);

    juce::ValueTree complexData (GraphIds::ComplexData);
    juce::ValueTree tables ("Tables");
    juce::ValueTree table ("Table");
    table.setProperty (GraphIds::Index, -1, nullptr);
    tables.addChild (table, -1, nullptr);
    complexData.addChild (tables, -1, nullptr);
    mul.addChild (complexData, -1, nullptr);

    auto inner = node ("container.chain", "inner", { mathNode ("add", "add1", 0.0) });
    return networkTree ("net", node ("container.chain", "net", { mul, inner }));
}

/** A network rig with an interpreter whose root property "net" is the network's face. */
struct ScriptRig
{
    // The face is taken from the finished network and registered before any run call, so a script
    // can use "net" from its first statement.
    explicit ScriptRig (juce::ValueTree tree = scriptTestNetwork()) : rig (tree)
    {
        face = ScriptNetwork::getFace (rig.network.get());
        engine.setRootProperty ("net", juce::var (face.get()));
    }

    juce::Result run (const juce::String& code) { return engine.execute (code, true, "onInit"); }
    juce::var get (const juce::String& name) const { return engine.getRootObject()->getProperty (name); }
    DspNetwork& network() { return *rig.network; }
    // nodeId must name an existing node, as the lookup result is dereferenced directly. A
    // juce::ValueTree is a handle to shared data, not a deep copy.
    juce::ValueTree tree (const juce::String& nodeId) { return network().getNodeWithId (nodeId)->getValueTree(); }

    // Members are destroyed in reverse order: the engine goes first, then this reference to the
    // face, then the network beneath them.
    NetworkRig rig;
    ScriptNetwork::Ptr face;
    mivo::MivoJavascriptEngine engine;
};

/** One script and what it leaves in "x", or the text its error must contain. */
struct ScriptCase
{
    const char* script;
    // Left out, this is a void var, so the case expects "x" to be void. It is ignored when error
    // is set.
    juce::var expected;
    const char* error = nullptr;
};

/** Numbers compare by value whatever their type; everything else by type and value. */
inline ::testing::AssertionResult matches (const juce::var& actual, const juce::var& expected)
{
    auto describe = [] (const juce::var& v)
    {
        juce::String type = v.isVoid() ? "void" : v.isUndefined() ? "undefined" : v.isBool() ? "bool"
                          : (v.isInt() || v.isInt64() || v.isDouble()) ? "number" : v.isString() ? "string"
                          : v.isObject() ? "object" : "other";
        return type + " " + v.toString();
    };

    // The expected value picks the rule: 3 matches 3.0, but 1 does not match true, since a bool is
    // no number here. An expected array or object reaches no branch and so never matches.
    const bool isNumber = expected.isInt() || expected.isInt64() || expected.isDouble();
    bool same = false;

    if (isNumber)
        same = (actual.isInt() || actual.isInt64() || actual.isDouble()) && std::abs ((double) actual - (double) expected) < 1e-9;
    else if (expected.isVoid())
        same = actual.isVoid();
    else if (expected.isUndefined())
        same = actual.isUndefined();
    else if (expected.isBool())
        same = actual.isBool() && (bool) actual == (bool) expected;
    else if (expected.isString())
        same = actual.isString() && actual.toString() == expected.toString();

    if (same)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "got " << describe (actual) << ", expected " << describe (expected);
}

/** Runs every case in a fresh rig. */
inline void runCases (std::initializer_list<ScriptCase> cases)
{
    for (const auto& c : cases)
    {
        ScriptRig r;
        auto result = r.run (c.script);

        // An error case ends here without reading "x"; the message need only contain the given
        // text.
        if (c.error != nullptr)
        {
            EXPECT_TRUE (result.failed()) << c.script;
            EXPECT_TRUE (result.getErrorMessage().contains (c.error)) << c.script << " -> " << result.getErrorMessage();
            continue;
        }

        // ASSERT returns from runCases, so a script that fails unexpectedly also skips the cases
        // after it, while a wrong "x" lets them run.
        ASSERT_TRUE (result.wasOk()) << c.script << " -> " << result.getErrorMessage();
        EXPECT_TRUE (matches (r.get ("x"), c.expected)) << c.script;
    }
}
} // namespace scriptnode::test
