#include "scripting/interpreter/core/ScriptingObject.h"

namespace mivo
{
namespace
{
thread_local ScopedScriptErrorCollector* currentCollector = nullptr;
}

void reportScriptError(const juce::String& message)
{
    // Misuse of a native object is not an interpreter error: the call returns its default.
    if (currentCollector != nullptr)
        currentCollector->messages.add(message);
}

ScopedScriptErrorCollector::ScopedScriptErrorCollector() : previous(currentCollector)
{
    currentCollector = this;
}

ScopedScriptErrorCollector::~ScopedScriptErrorCollector()
{
    currentCollector = previous;
}

void reportIllegalCall(const juce::String& callName, const juce::String& callbackName)
{
    reportScriptError("Call of " + callName + " outside of " + callbackName + " callback");
}

ScriptingObject::ScriptingObject(ScriptEngineOwner* o) : owner(o) {}

ConstScriptingObject::ConstScriptingObject(ScriptEngineOwner* o, int numConstants)
    : ScriptingObject(o), ApiClass(numConstants)
{
}

ConstScriptingObject::~ConstScriptingObject()
{
    masterReference.clear();
}

juce::Identifier ConstScriptingObject::getInstanceName() const
{
    return name.isNotEmpty() ? juce::Identifier(name) : getObjectName();
}

bool ConstScriptingObject::checkObjectIsAlive() const
{
    if (!objectExists())
    {
        reportScriptError(getObjectName().toString() + " " + getInstanceName().toString() + " does not exist.");
        return false;
    }

    if (objectDeleted())
    {
        reportScriptError(getObjectName().toString() + " " + getInstanceName().toString() + " was deleted");
        return false;
    }

    return true;
}
} // namespace mivo
