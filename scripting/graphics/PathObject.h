#pragma once

#include "scripting/interpreter/core/ScriptingObject.h"

#include <juce_graphics/juce_graphics.h>

namespace mivo::ScriptingObjects
{
/** The script's Path: one juce::Path that the drawing functions copy when they record.
    Only the holder so far; its script functions are registered elsewhere once written. */
class PathObject : public ConstScriptingObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PathObject>;

    explicit PathObject(ScriptEngineOwner* owner) : ConstScriptingObject(owner, 0) {}

    juce::Identifier getObjectName() const override { return "Path"; }
    bool objectExists() const override { return true; }

    /** The path object a script value holds, or null. */
    static PathObject* fromVar(const juce::var& value) { return dynamic_cast<PathObject*>(value.getObject()); }

    juce::Path path;
};
} // namespace mivo::ScriptingObjects
