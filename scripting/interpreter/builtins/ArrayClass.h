#pragma once

#include "scripting/interpreter/RootObject.h"

namespace mivo
{
/** The built-in "Array" class: the methods every array value reaches ("push", "sort", ...)
    and the callback methods "find", "some", "map" and "filter", which the call node runs
    with the caller's scope.
*/
struct ArrayClass : public juce::DynamicObject
{
    ArrayClass();

    /** Index of name in "find", "some", "map", "filter", or -1. */
    static int getCallbackMethodIndex(const juce::Identifier& name);

    /** Runs a callback method on an array; throws "not a function" for a value that cannot be called. */
    static juce::var callCallbackMethod(int methodIndex, const juce::var& array, const juce::var* args, int numArgs,
                                        const MivoJavascriptEngine::RootObject::Scope& scope);
};

/** Calling script values from native code: native methods, script functions and inline functions alike. */
struct CallableValues
{
    static bool isCallableValue(const juce::var& value);
    static int getCallableParameterCount(const juce::var& value);
    static juce::var callCallableValue(const juce::var& value, const juce::var::NativeFunctionArgs& args,
                                       const MivoJavascriptEngine::RootObject::Scope& scope);
};
} // namespace mivo
