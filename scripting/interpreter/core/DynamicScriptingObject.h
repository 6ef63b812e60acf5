#pragma once

#include "scripting/interpreter/core/ScriptingObject.h"

namespace mivo
{
/** A script object whose members are dynamic properties; its name is its instance name. */
class DynamicScriptingObject : public ScriptingObject,
                               public juce::DynamicObject
{
public:
    explicit DynamicScriptingObject(ScriptEngineOwner* owner) : ScriptingObject(owner) {}

    virtual juce::Identifier getClassId() const = 0;
    virtual bool objectDeleted() const = 0;
    virtual bool objectExists() const = 0;

    juce::Identifier getInstanceId() const { return name.isNotEmpty() ? juce::Identifier(name) : juce::Identifier(); }

    /** Reports "<class> <name> does not exist." or "... was deleted" and answers false. */
    bool checkObjectIsAlive() const;

    juce::String name;
};
} // namespace mivo
