/*
 * Routes messages about script misuse to whoever listens, and lets script objects check that their
 * target is still there. A failed check or an illegal call ends in reportScriptError(), which
 * hands the message to the calling thread's collector and then to the sink shared by all threads;
 * either may be absent. Reporting does not stop the caller, which has to act on the false it gets.
 */
#include "scripting/interpreter/core/ScriptingObject.h"

#include "modules/core/Processor.h"
#include "scripting/interpreter/core/DynamicScriptingObject.h"

namespace mivo
{
namespace
{
// The innermost collector of this thread. Each collector remembers the one before it, so they must
// be destroyed in reverse order of creation, on the thread that made them.
thread_local ScopedScriptErrorCollector* currentCollector = nullptr;
std::atomic<ScriptErrorSink*> errorSink { nullptr };
}

ScriptErrorSink* setScriptErrorSink(ScriptErrorSink* sink) noexcept
{
    return errorSink.exchange(sink);
}

void reportScriptError(const juce::String& message)
{
    // Misuse of a native object is not an interpreter error: the call returns its default.
    if (currentCollector != nullptr)
        currentCollector->messages.add(message);

    // Loaded once, so the null test and the call use the same pointer even if another thread swaps
    // the sink in between.
    if (auto* sink = errorSink.load())
        sink->scriptErrorReported(message);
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

ScriptingObject::ScriptingObject(ScriptEngineOwner* o)
    : ownerAsProcessor(o != nullptr ? o->getOwnerAsProcessor() : nullptr),
      owner(o)
{
}

ConstScriptingObject::ConstScriptingObject(ScriptEngineOwner* o, int numConstants)
    : ScriptingObject(o), ApiClass(numConstants)
{
}

ConstScriptingObject::ConstScriptingObject(ScriptEngineOwner* o, const Constant* sharedConstants, int numShared,
                                           const FunctionTables& sharedFunctions)
    : ScriptingObject(o), ApiClass(sharedConstants, numShared, sharedFunctions)
{
}

ConstScriptingObject::~ConstScriptingObject()
{
    // Weak references to the object read null from here on, before its base classes are torn down.
    masterReference.clear();
}

juce::Identifier ConstScriptingObject::getInstanceName() const
{
    // An unnamed object goes by its class name, so its reports show that name twice.
    return name.isNotEmpty() ? juce::Identifier(name) : getObjectName();
}

namespace
{
/** Existence first: an object made without a target fails with "does not exist.". */
template <typename ScriptObject>
bool checkAlive(const ScriptObject& o, const juce::String& classId, const juce::String& instanceId)
{
    if (!o.objectExists())
    {
        reportScriptError(classId + " " + instanceId + " does not exist.");
        return false;
    }

    if (o.objectDeleted())
    {
        reportScriptError(classId + " " + instanceId + " was deleted");
        return false;
    }

    return true;
}
} // namespace

bool ConstScriptingObject::checkObjectIsAlive() const
{
    return checkAlive(*this, getObjectName().toString(), getInstanceName().toString());
}

bool DynamicScriptingObject::checkObjectIsAlive() const
{
    return checkAlive(*this, getClassId().toString(), getInstanceId().toString());
}
} // namespace mivo
