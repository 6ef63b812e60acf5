#pragma once

#include "toolkit/identifiers/StaticIdentifier.h"
#include "scripting/interpreter/core/ScriptingObject.h"

namespace mivo
{
class MainController;

namespace ScriptingApi
{
/** The script object "Console". The product has no console output: printing does nothing and
    every failed assertion is an error report, so a script never stops at one. stop(true)
    pauses the calling script thread until it is resumed or a compilation is requested. */
class Console : public ConstScriptingObject
{
public:
    Console(ScriptEngineOwner* owner, MainController* mc);

    juce::Identifier getObjectName() const override { return MIVO_STATIC_ID("Console"); }
    bool objectExists() const override { return true; }

    /** "void", "string", "number", "function", "object" or "undefined". */
    static juce::String getTypeName(const juce::var& v);

    double getBenchmarkStart() const noexcept { return benchmarkStart; }

private:
    struct Wrapper;

    void stop(bool condition);

    MainController* mc;
    double benchmarkStart = 0.0;
};

/** The script object "Colours": 139 named ARGB constants and ten colour functions. Constants
    are unsigned values; the functions answer the same bits as a signed 32-bit integer. */
class Colours : public ConstScriptingObject
{
public:
    static constexpr int numColourConstants = 139;

    Colours();

    juce::Identifier getObjectName() const override { return MIVO_STATIC_ID("Colours"); }
    bool objectExists() const override { return true; }

private:
    struct Wrapper;
};
} // namespace ScriptingApi
} // namespace mivo
