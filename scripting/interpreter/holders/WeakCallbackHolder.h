#pragma once

#include "scripting/interpreter/core/ScriptingObject.h"

namespace mivo
{
/** How a native object keeps a script function and calls it later: weakly, so that a callback
    never keeps a dead script alive, either at once on the calling thread (callSync) or
    queued on the owner's script thread (call, callWithArguments).

    A holder copies itself into a queued job, so the job stays valid when the original is
    reassigned or destroyed; the copy tests its weak references again when it runs.
*/
class WeakCallbackHolder : public ScriptingObject
{
public:
    /** Everything a holder can call: script functions, inline functions, broadcasters. */
    class CallableObject
    {
    public:
        virtual ~CallableObject() { masterReference.clear(); }

        /** Runs the function value made of this object through the engine. */
        virtual juce::Result call(MivoJavascriptEngine* engine, const juce::var::NativeFunctionArgs& args, juce::var* returnValue);

        virtual bool isRealtimeSafe() const = 0;

        /** May a holder keep the object alive with a strong reference. */
        virtual bool allowRefCount() const { return true; }

        /** copyOut: the captured values go into values; otherwise values are set into the function. */
        virtual void storeCapturedValues(juce::NamedValueSet& values, bool copyOut) { juce::ignoreUnused(values, copyOut); }

        virtual void addAsSource(DebugableObjectBase* source, const juce::Identifier& callbackId) { juce::ignoreUnused(source, callbackId); }

        virtual juce::String getComment() const { return {}; }

        juce::Result lastResult = juce::Result::ok();

    private:
        juce::ReferenceCountedObject* self = nullptr;
        bool selfLookedUp = false;

        JUCE_DECLARE_WEAK_REFERENCEABLE(CallableObject)
    };

    /** The registry of callable objects a script processor keeps (broadcasters add themselves). */
    class CallableObjectManager
    {
    public:
        virtual ~CallableObjectManager() = default;

        void addCallable(CallableObject* c);
        void removeCallable(CallableObject* c);
        int getNumCallables() const { return callables.size(); }

    private:
        juce::Array<juce::WeakReference<CallableObject>> callables;
    };

    /** Whether the value holds something a holder can call. */
    static bool isCallable(const juce::var& function) { return dynamic_cast<CallableObject*>(function.getObject()) != nullptr; }

    WeakCallbackHolder(ScriptEngineOwner* owner, ApiClass* receivingObject, const juce::var& function, int numExpectedArgs);
    WeakCallbackHolder(const WeakCallbackHolder& other);
    WeakCallbackHolder(WeakCallbackHolder&& other);
    WeakCallbackHolder& operator=(WeakCallbackHolder&& other);
    ~WeakCallbackHolder() override;

    /** Keeps the callable alive while the holder holds it, unless the callable refuses it. */
    void keepCallableAlive();

    void setThisObject(juce::ReferenceCountedObject* thisObject);
    void setThisObjectRefCounted(const juce::var& thisObject);

    /** The strong this-object when set, else the weak one while it lives, else void. */
    juce::var getThisObject() const;

    /** Tells the callable which script object calls it under which callback name. */
    void registerCallSource(DebugableObjectBase* source, const juce::String& callbackName);

    bool refersTo(const juce::var& function) const;

    /** An entry named "%PARENT%." + memberName over the callable, type 5; a type 2 entry without one. */
    DebugInformationBase::Ptr createDebugObject(const juce::String& memberName) const;

    /** Calls the function on this thread; a dead engine empties the holder and answers ok. */
    juce::Result callSync(const juce::var* args, int numArgs, juce::var* returnValue = nullptr);

    /** The same with the given this-object instead of the stored one (callers that already hold
        it save the lookup on every call). */
    juce::Result callSyncWithThis(const juce::var& thisObject, const juce::var* args, int numArgs, juce::var* returnValue = nullptr)
    {
        return invoke(juce::var::NativeFunctionArgs(thisObject, args, numArgs), returnValue);
    }

    /** Queues a call with a void this-object. */
    void call(const juce::var* args, int numArgs);

    /** Queues a copy of the holder with the values bound as its arguments. */
    void callWithArguments(const juce::var::NativeFunctionArgs& args);

    /** Queues a call with exactly one argument (a string or a bool becomes a var first). */
    void callWithSingleArgument(const juce::var& value);

    /** Queues a copy of the holder with the arguments as they are, undefined ones included
        (engine notifications hand "nothing" to scripts that way); does nothing while the
        function or its engine is gone. */
    void callLater(const juce::Array<juce::var>& args);

    /** Releases engine, callable, weak this-object and bound arguments. */
    void clear();

    /** The task of a queued call: callSync with the bound arguments. */
    juce::Result operator()(ScriptEngineOwner* processor);

    bool isArmed() const { return callable.get() != nullptr; }

    /** Whether the function and the engine of its compilation both still exist. */
    bool canBeCalled() const { return callable.get() != nullptr && engine.get() != nullptr; }

    bool highPriority = false;

private:
    juce::Result invoke(const juce::var::NativeFunctionArgs& args, juce::var* returnValue);

    int numExpectedArgs = 0;
    juce::Array<juce::var> boundArguments;
    juce::var strongFunctionRef;
    juce::NamedValueSet capturedValues;
    juce::WeakReference<CallableObject> callable;
    juce::WeakReference<DebugableObjectBase> thisObjectWeak;
    juce::var thisObjectStrong;
    juce::WeakReference<MivoJavascriptEngine> engine;
};
} // namespace mivo
