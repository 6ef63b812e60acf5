#pragma once

#include "scripting/interpreter/MivoJavascriptEngine.h"
#include "scripting/interpreter/core/ApiClass.h"

namespace mivo
{
class Processor;

/** The one funnel for misuse of script objects (dead handles, calls outside their callback,
    missing arguments). The message is discarded: the native function returns its default
    and the script goes on.
*/
void reportScriptError(const juce::String& message);

/** Collects the messages reportScriptError receives on this thread while it lives (tools and
    tests; without one the messages are dropped). */
struct ScopedScriptErrorCollector
{
    ScopedScriptErrorCollector();
    ~ScopedScriptErrorCollector();

    juce::StringArray messages;

private:
    ScopedScriptErrorCollector* previous;
};

/** Receives the error reports of every thread while installed (tools and tests). The sink runs
    on the reporting thread, the audio thread included, and must outlive its installation. */
struct ScriptErrorSink
{
    virtual ~ScriptErrorSink() = default;
    virtual void scriptErrorReported(const juce::String& message) = 0;
};

/** Installs the sink (null removes it); answers the one it replaced. */
ScriptErrorSink* setScriptErrorSink(ScriptErrorSink* sink) noexcept;

/** "Call of <call> outside of <callback> callback", through reportScriptError. */
void reportIllegalCall(const juce::String& callName, const juce::String& callbackName);

/** Ties a script object to the module that owns it; the owner may go first. */
class ScriptingObject
{
public:
    explicit ScriptingObject(ScriptEngineOwner* owner);
    virtual ~ScriptingObject() = default;

    /** The owner, or null when it is gone or was never set. */
    ScriptEngineOwner* getScriptProcessor() const
    {
        if (auto* o = owner.get())
            return o;

        return getSharedOwner();
    }

protected:
    /** The owner of an object made without one here because it reaches it through a handle it
        shares with many others (the sounds of a selection); null by default. */
    virtual ScriptEngineOwner* getSharedOwner() const { return nullptr; }

    /** The owner seen as a module, cast once at construction; null when the owner is no module
        or absent. It dangles once the owner is gone: test getScriptProcessor() first. */
    Processor* ownerAsProcessor = nullptr;

private:
    juce::WeakReference<ScriptEngineOwner> owner;
};

/** Base of the script API objects: a scripting object with native function and constant tables. */
class ConstScriptingObject : public ScriptingObject,
                             public ApiClass
{
public:
    ConstScriptingObject(ScriptEngineOwner* owner, int numConstants);

    /** With the constants and functions every object of the class shares (see ApiClass). */
    ConstScriptingObject(ScriptEngineOwner* owner, const Constant* sharedConstants, int numShared,
                         const FunctionTables& sharedFunctions);
    ~ConstScriptingObject() override;

    /** Whether the thing the object stands for existed and is gone. */
    virtual bool objectDeleted() const { return false; }

    /** Whether the thing the object stands for exists. */
    virtual bool objectExists() const { return false; }

    /** Told where one of the object's functions is called from; nothing by default. */
    virtual bool recordFunctionCallSite(const juce::Identifier& function, const DebugableObjectBase::SourceLocation& location)
    {
        return false;
    }

    /** Reports "<class> <instance> does not exist." or "... was deleted" and answers false. */
    bool checkObjectIsAlive() const;

    juce::Identifier getInstanceName() const override;

    juce::String name;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(ConstScriptingObject)
};

/** Objects whose indexed elements scripts read and assign (obj[i] = v). */
class AssignableObject
{
public:
    virtual ~AssignableObject() { masterReference.clear(); }

    virtual void assign(int index, juce::var newValue) = 0;
    virtual juce::var getAssignedValue(int index) const = 0;

    /** The integer index for an index value, -1 when it names nothing. */
    virtual int getCachedIndex(const juce::var& indexExpression) const = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(AssignableObject)
};

/** Objects whose named properties scripts read and assign (obj.name = v). */
class AssignableDotObject
{
public:
    virtual ~AssignableDotObject() = default;

    /** False when the object has no such property. */
    virtual bool assign(const juce::Identifier& id, const juce::var& newValue) = 0;
    virtual juce::var getDotProperty(const juce::Identifier& id) const = 0;
};

/** The indexed parameters of a script processor, a script interface or a node network. */
class ScriptParameterHandler
{
public:
    virtual ~ScriptParameterHandler() = default;

    virtual juce::Identifier getParameterId(int index) const = 0;
    /** -1 when no parameter has that id. */
    virtual int getParameterIndexForIdentifier(const juce::Identifier& id) const = 0;
    virtual int getNumParameters() const = 0;
    virtual void setParameter(int index, float newValue) = 0;
    virtual float getParameter(int index) const = 0;
};
} // namespace mivo
