#pragma once

#include "scripting/interpreter/core/ScriptingObject.h"

#include <juce_graphics/juce_graphics.h>

namespace mivo::ScriptingObjects
{
/** The script's Path: one juce::Path that scripts build, measure and store as text, and that
    the drawing functions copy when they record. */
class PathObject : public ConstScriptingObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PathObject>;

    explicit PathObject(ScriptEngineOwner* owner);

    juce::Identifier getObjectName() const override { return "Path"; }
    bool objectExists() const override { return true; }

    /** The path object a script value holds, or null. */
    static PathObject* fromVar(const juce::var& value) { return dynamic_cast<PathObject*>(value.getObject()); }

    /** From base-64 text or an array of bytes of JUCE's binary path form, or a copy of another
        path object's path; any other value leaves the path as it is. */
    void loadFromData(const juce::var& data);

    juce::var createStrokedPath(const juce::var& strokeData, const juce::var& dotData) const;

    juce::Path path;
};
} // namespace mivo::ScriptingObjects
