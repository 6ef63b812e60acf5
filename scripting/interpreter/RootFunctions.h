#pragma once

#include "scripting/interpreter/RootObject.h"

namespace mivo
{
/** The root functions (typeof, parseInt, eval, ...) and the small built-in classes
    Object, Integer and JSON that every engine publishes.
*/
struct RootFunctions
{
    /** The root methods and the notification constants, in their fixed order. */
    static void addTo(MivoJavascriptEngine::RootObject& root);

    /** The "Object", "Integer" and "JSON" class objects as root properties. */
    static void addClassesTo(MivoJavascriptEngine::RootObject& root);

    /** Raises "Cyclic reference" as a string when the value reaches itself (or nests deeper
        than the cycle check looks); JSON output and copies would recurse forever otherwise. */
    static void throwIfCyclic(const juce::var& value);

    /** What typeof answers: "void", "string", "number", "function", "object" or "undefined". */
    static juce::String getTypeName(const juce::var& v);
};
} // namespace mivo
