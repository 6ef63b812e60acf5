#pragma once

#include "scripting/interpreter/data/RootData.h"

#include <gtest/gtest.h>

namespace mivo::test
{
/** Runs a script as init code in a fresh engine; the result and the engine stay for checks. */
struct ScriptRun
{
    explicit ScriptRun(const juce::String& code, double timeoutSeconds = 15.0)
    {
        engine.timeoutSeconds = timeoutSeconds;
        result = engine.execute(code, true, "onInit");
    }

    juce::var get(const juce::String& name) const { return engine.getRootObject()->getProperty(name); }

    MivoJavascriptEngine engine;
    juce::Result result = juce::Result::ok();
};

/** A 64-bit integer value, the type of the script's integer literals. */
inline juce::var i64(juce::int64 v)
{
    return v;
}

/** Same type and value; prints both sides on failure. */
inline ::testing::AssertionResult sameValue(const juce::var& actual, const juce::var& expected)
{
    if (MivoJavascriptEngine::RootObject::isStrictlyEqual(actual, expected))
        return ::testing::AssertionSuccess();

    auto describe = [](const juce::var& v) {
        juce::String type = v.isInt() ? "int" : v.isInt64() ? "int64" : v.isDouble() ? "double" : v.isBool() ? "bool"
                          : v.isString() ? "string" : v.isVoid() ? "void" : v.isUndefined() ? "undefined" : "other";
        return type + " " + v.toString();
    };

    return ::testing::AssertionFailure() << "got " << describe(actual) << ", expected " << describe(expected);
}
} // namespace mivo::test
