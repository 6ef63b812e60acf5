#pragma once

#include "scripting/interpreter/debug/ApiProviderBase.h"
#include "toolkit/notifications/LambdaBroadcaster.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

namespace mivo
{
class ApiClass;
class MivoJavascriptEngine;
class Processor;
struct CycleCheckState;

/** What the interpreter needs from the module that owns it, until the script processors
    exist: embedded include texts, the device type for include names and a place for the
    rewrite report. Every answer has a harmless default, so a test owner overrides nothing.
*/
class ScriptEngineOwner
{
public:
    virtual ~ScriptEngineOwner() { masterReference.clear(); }

    /** The text of an embedded script of that name, empty when there is none. */
    virtual juce::String getEmbeddedScriptContent(const juce::String& name) const { return {}; }

    /** The device type that replaces "{DEVICE}" in include names (0 is the desktop). */
    virtual int getDeviceType() const { return 0; }

    /** Receives the text of a statement rewrite run. */
    virtual void setRewriteReport(const juce::String& report) {}

    /** The engine of the current compilation, null before the first one. */
    virtual MivoJavascriptEngine* getScriptEngine() const { return nullptr; }

    /** Queues a callback job on the script thread (high or low priority); false when the job
        was dropped, as it is when offered from the audio thread. */
    virtual bool addCallbackJob(bool highPriority, std::function<juce::Result(ScriptEngineOwner*)> job) { return false; }

    /** False when addCallbackJob() drops every job: callers then run the work at once instead of
        building a job first. */
    virtual bool acceptsCallbackJobs() const { return false; }

    /** The module this owner is, or null. The cross-cast is made once: a selection makes hundreds
        of objects of one owner. */
    Processor* getOwnerAsProcessor() const;

private:
    // Only a found module is kept: an owner asked while it is still being built answers null.
    mutable std::atomic<Processor*> ownerAsProcessor { nullptr };

    JUCE_DECLARE_WEAK_REFERENCEABLE(ScriptEngineOwner)
};

/** The interpreter of the engine's script language: a JavaScript dialect with namespaces,
    inline functions, const, reg, global and local variables and named callbacks.

    One engine per compilation: its owner registers callbacks, hands it one code text per
    callback with execute() and afterwards runs the callbacks by index. The engine has no
    lock of its own; the owner runs one engine on one thread at a time.

    Not copyable; the owner holds it by a unique pointer.
*/
class MivoJavascriptEngine : public ApiProviderBase
{
public:
    class RootObject;
    class CyclicReferenceCheckBase;
    class TokenProvider;

    /** Raised when execution reaches a breakpoint. */
    struct Breakpoint
    {
        /** Told when a breakpoint was hit; the owner implements it. */
        class Listener
        {
        public:
            virtual void onBreakpointHit(int breakpointIndex) = 0;
            virtual ~Listener() { masterReference.clear(); }

        private:
            JUCE_DECLARE_WEAK_REFERENCEABLE(Listener)
        };

        juce::Identifier callbackName;
        int lineNumber = -1;
        int columnNumber = -1;
        int charIndex = -1;
        int breakpointIndex = -1;
        juce::String externalFile;
        bool hit = false;
        bool found = false;
        juce::DynamicObject::Ptr localScope;

        /** Copies the local values (except "this") to root properties and drops the scope. */
        void exposeLocalsInRoot(RootObject* root);
    };

    /** Builds the engine with its root object and built-in classes. The owner may be null. */
    explicit MivoJavascriptEngine(ScriptEngineOwner* owner = nullptr);
    ~MivoJavascriptEngine();

    /** Runs one code text as the named callback ("onInit" when empty); init code first gets
        the declaration pre-pass. Every error becomes a failed result. */
    juce::Result execute(const juce::String& code, bool isInitCode = false, const juce::Identifier& callbackId = {});

    /** Runs a predefined callback; a missing index or body gives a void value and leaves result alone. */
    juce::var executeCallback(int callbackIndex, juce::Result* result);

    /** Stores a parameter value for the next run; indices outside the lists are ignored. */
    void setCallbackParameter(int callbackIndex, int parameterIndex, const juce::var& newValue);

    /** Calls a script or inline function from native code; errors go to the result. */
    juce::var callFunction(const juce::var& function, const juce::var::NativeFunctionArgs& args, juce::Result* result);

    /** The same call, errors propagate to the caller. */
    juce::var callFunctionUnchecked(const juce::var& function, const juce::var::NativeFunctionArgs& args);

    /** callFunction for a script function whose function object (a RootObject::FunctionObject) the
        caller took from its value once and keeps alive: the same guards, without the lookup. */
    juce::var callFunctionObject(const juce::DynamicObject& functionObject, const juce::var::NativeFunctionArgs& args, juce::Result* result);

    /** Calls an inline function with as many of the arguments as it has parameters. */
    juce::var runInlineFunction(const juce::var& function, const juce::var* arguments, juce::Result* result);

    void setRootProperty(const juce::Identifier& id, const juce::var& value);

    /** A root property that make gives when a compiled text first names it (see RootObject::setLazyProperty). */
    void setLazyRootProperty(const juce::Identifier& id, std::function<juce::var()> make);

    /** Makes a native API class known to the parser ("Math", "Engine", ...); no root property is set. */
    void registerApiClass(ApiClass* apiClass);

    /** The same for a class that make gives when a compiled text first names it, by the compiling
        thread: an object of many constants that most scripts never use. */
    void registerLazyApiClass(const juce::Identifier& name, std::function<ApiClass*()> make);
    void setGlobalStorage(juce::DynamicObject* globalObject);
    void setCallStackInErrors(bool shouldBeEnabled);

    RootObject* getRootObject() const noexcept { return root.get(); }

    /** Names of the inline functions with that many parameters (-1: any), namespaced ones as "Ns.name". */
    juce::StringArray listInlineFunctions(int numParameters) const;

    void addCallback(const juce::Identifier& name, int numParameters, double bufferDurationMs);

    void addBreakpointListener(Breakpoint::Listener* listener);
    void notifyBreakpointHit(int breakpointIndex);

    /** "token: value" for a plain name chain (a, a.b, a[0], a["k"]) whose value text differs from
        the token; empty for anything else. Nothing is declared or run, so hovering is free of side effects. */
    juce::String getHoverText(const juce::String& token) override;

    // The debug list of the root data (debug/EngineDebugProvider.cpp); readers hold the
    // owner's debug lock for reading.
    int getNumDebugEntries() const override;
    DebugInformationBase::Ptr getDebugEntry(int index) const override;
    void getColourAndLetter(int typeCode, juce::Colour& colour, char& letter) const override;

    /** Clears the debug list; it is built again from the root data when it is next read. */
    void rebuildDebugInformation();

    /** Runs the cyclic reference check over everything the script holds; the state tells
        whether a cycle was found. The window may be null. */
    void checkCyclicReferences(CycleCheckState& state);

    void addToTimeLimit(int milliseconds);
    void stop();

    /** Seconds a compilation may run on a non-realtime thread before it fails with
        "Execution timed-out: aborting"; 0 or less runs without limit. */
    double timeoutSeconds = 15.0;

    /** Seconds a callback or a call from native code may run; 0 (the default) runs without limit,
        as the audio thread must never wait for the clock. Atomic: a look-and-feel call on the
        message thread reads it while a control callback on the audio thread sets it. */
    std::atomic<double> callbackTimeoutSeconds { 0.0 };

    bool compiling = false;

    /** Sends true, synchronously, before the engine tears anything down; callback holders listen. */
    LambdaBroadcaster<bool> destroyBroadcaster;

private:
    juce::var handleBreakpoint(Breakpoint& bp, const juce::Identifier& callbackName, juce::Result* result);

    // The calls from native code; a given function object is called as it is, else it is looked up.
    juce::var callCatchingErrors(const juce::var& function, const juce::DynamicObject* functionObject, const juce::var::NativeFunctionArgs& args, juce::Result* result);
    juce::var callUnchecked(const juce::var& function, const juce::DynamicObject* functionObject, const juce::var::NativeFunctionArgs& args);

    // Atomic: native code on several threads may call into the engine at once.
    std::atomic<bool> externalCallRunning { false };
    juce::ReferenceCountedObjectPtr<RootObject> root;
    juce::Array<juce::WeakReference<Breakpoint::Listener>> breakpointListeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE(MivoJavascriptEngine)
    JUCE_DECLARE_NON_COPYABLE(MivoJavascriptEngine)
};

/** 911 gives true, 912 false, anything else its truth value. */
bool isSynchronousNotification(const juce::var& value);
} // namespace mivo
