#pragma once

#include "dsp_network/core/ParameterRange.h"
#include "dsp_network/routing/GlobalRoutingManager.h"
#include "modules/synths/GlobalModulatorContainer.h"
#include "scripting/interpreter/core/ScriptingObject.h"
#include "scripting/interpreter/holders/WeakCallbackHolder.h"
#include "toolkit/notifications/PooledUIUpdater.h"

#include <atomic>

namespace mivo
{
class MacroControlBroadcaster;

using CableTargetBase = scriptnode::routing::GlobalRoutingManager::CableTargetBase;

/** Drives one macro control from a cable: each value (0..1) becomes the macro value x 127.

    Owned by its cable (the connection outlives the script reference that made it). Runs on the
    sending thread, the audio thread included: no allocation, no blocking lock.
*/
class MacroCableTarget : public CableTargetBase
{
public:
    MacroCableTarget(MainController* mc, int macroIndex, bool filterRepetitions);

    void sendValue(double v) override;
    /** "Macro " and the one-based macro number. */
    juce::String getTargetId() const override { return "Macro " + juce::String(macroIndex + 1); }

    int getMacroIndex() const noexcept { return macroIndex; }

private:
    void lookUpMacro();

    MainController* const mc;
    const int macroIndex;
    const bool filterRepetitions;
    float lastValue = -1.0f;
    juce::WeakReference<MacroControlBroadcaster> macros;
    void* macroData = nullptr; // MacroControlBroadcaster::MacroControlData of macros, looked up again when gone
};

/** Writes each cable value, smoothed over a number of calls and mapped into a range, to one
    attribute of a module through its internal setter. Owned by its cable.

    The smoothing is a ramp toward the last value in numSteps calls (the module's control rate
    times the smoothing time); every call restarts it from where it is. Indices outside the
    module's attributes are ignored.
*/
class ProcessorParameterTarget : public CableTargetBase
{
public:
    ProcessorParameterTarget(Processor* p, int parameterIndex, const scriptnode::ParameterRange& range, double smoothingTimeMs);

    void sendValue(double v) override;
    juce::String getTargetId() const override { return targetId; }

    Processor* getProcessor() const { return processor.get(); }
    int getParameterIndex() const noexcept { return parameterIndex; }
    int getNumSteps() const noexcept { return numSteps; }

private:
    const int parameterIndex;
    const scriptnode::ParameterRange range;
    juce::WeakReference<Processor> processor;
    juce::String targetId;

    double current = 0.0, target = 0.0, step = 0.0, stepFactor = 0.0;
    int numSteps = 0, countdown = 0;
};

/** Feeds the values of one global modulator into its cable. Owned by the cable; leaves the
    modulator container before it goes, so the container's render never reaches a dead one. */
class GlobalModulatorCableSource : public CableTargetBase,
                                   public GlobalModulatorValueTarget
{
public:
    GlobalModulatorCableSource(scriptnode::routing::GlobalRoutingManager::Cable& c, GlobalModulatorContainer& container, Modulator* m);
    ~GlobalModulatorCableSource() override;

    void sendValue(double) override {}
    void sendModulatorValue(double value) override { cable.sendValue(this, value); }
    juce::String getTargetId() const override { return targetId; }

    Processor* getModulator() const { return modulator.get(); }

private:
    scriptnode::routing::GlobalRoutingManager::Cable& cable;
    juce::WeakReference<Processor> container;
    juce::WeakReference<Processor> modulator;
    juce::String targetId;
};

namespace ScriptingObjects
{
/** The script's handle to one named global cable: reads and writes its value, normalised or in
    a range of its own, registers script functions as targets and connects the cable to a macro
    control, a global modulator or a module parameter. Several references share one cable. */
class GlobalCableReference : public ConstScriptingObject
{
public:
    using Cable = scriptnode::routing::GlobalRoutingManager::Cable;

    /** Lists the script reference among the cable's connections; takes no values. */
    class DummyTarget : public CableTargetBase
    {
    public:
        explicit DummyTarget(GlobalCableReference& p) : parent(p) {}
        void sendValue(double) override {}
        juce::String getTargetId() const override;

    private:
        GlobalCableReference& parent;
    };

    /** A script function as cable target. Synchronous ones run on the sending thread (and are
        connected only for real-time safe functions); asynchronous ones keep the newest value
        and hand it to the script on the next pooled UI tick, once per change. */
    class Callback : public CableTargetBase,
                     public PooledUIUpdater::SimpleTimer
    {
    public:
        Callback(GlobalCableReference& p, const juce::var& function, bool synchronous);
        ~Callback() override;

        void sendValue(double v) override;
        void timerCallback() override;
        juce::String getTargetId() const override { return targetId; }

        bool isConnected() const noexcept { return connected; }

    private:
        GlobalCableReference& parent;
        WeakCallbackHolder callback;
        const bool synchronous;
        bool connected = false;
        juce::String targetId;

        // Written by the sending thread, taken by the message thread: the value goes first, the
        // flag after it (release), so whoever takes the flag (acquire) reads that value or a newer one.
        std::atomic<float> lastValue { 0.0f };
        std::atomic<bool> pending { false };
    };

    GlobalCableReference(ScriptEngineOwner* owner, Cable::Ptr cable);
    ~GlobalCableReference() override;

    juce::Identifier getObjectName() const override { return "GlobalCable"; }
    bool objectExists() const override { return cable != nullptr; }

    double getValue() const;
    double getValueNormalised() const;
    void setValue(double valueInRange);
    void setValueNormalised(double normalised);

    /** Ranges with max not above min, or a mid point outside (min, max), are refused and keep
        the previous range: they would send NaN into parameters. */
    void setRange(double min, double max);
    void setRangeWithSkew(double min, double max, double midPoint);
    void setRangeWithStep(double min, double max, double stepSize);

    void registerCallback(const juce::var& function, const juce::var& synchronous);
    void connectToMacroControl(int macroIndex, bool macroIsTarget, bool filterRepetitions);
    void connectToGlobalModulator(const juce::String& modulatorId, bool add);
    void connectToModuleParameter(const juce::String& processorId, const juce::var& parameter, const juce::var& targetObject);

    scriptnode::ParameterRange getRange() const noexcept { return range.get(); }
    Cable* getCable() const noexcept { return cable.get(); }

private:
    struct Wrapper;

    /** The value range: the script rewrites it while the senders' threads convert with it. A
        reader that meets a change in progress reads again. */
    class SharedRange
    {
    public:
        void set(const scriptnode::ParameterRange& r) noexcept;
        scriptnode::ParameterRange get() const noexcept;

    private:
        std::atomic<juce::uint32> version { 0 };
        std::atomic<double> start { 0.0 }, end { 1.0 }, interval { 0.0 }, skew { 1.0 };
    };

    Processor* getRootChain() const;
    bool isValidRange(double min, double max) const;

    Cable::Ptr cable;
    SharedRange range;
    std::unique_ptr<DummyTarget> dummyTarget;
    juce::OwnedArray<Callback> callbacks;
};

/** The script's handle to the instance's routing manager: cable references, the OSC
    connection with its error callback, OSC messages out and script callbacks for OSC
    addresses below the connection's domain. */
class GlobalRoutingManagerReference : public ConstScriptingObject,
                                      public WeakErrorHandler,
                                      private scriptnode::routing::GlobalRoutingManager::OSCMessageListener
{
public:
    using Manager = scriptnode::routing::GlobalRoutingManager;

    /** One script function for one OSC sub-address. */
    struct OSCCallback : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<OSCCallback>;

        OSCCallback(GlobalRoutingManagerReference& parent, const juce::String& subAddress, const juce::var& function);

        /** Domain + sub-address; throws the parser's text for an address that is no OSC pattern. */
        void rebuildAddress(const juce::String& domain);
        /** Queues the call with the message's value (one argument as is, several as an array). */
        void deliver(const juce::OSCMessage& m);

        WeakCallbackHolder callback;
        const juce::String subAddress;
        juce::OSCAddressPattern pattern { "/*" };
    };

    GlobalRoutingManagerReference(ScriptEngineOwner* owner, MainController* mc);
    ~GlobalRoutingManagerReference() override;

    juce::Identifier getObjectName() const override { return "GlobalRoutingManager"; }
    bool objectExists() const override { return manager != nullptr; }

    /** The debugger's popup: the manager's routing viewer. */
    juce::Component* createPopupComponent(const juce::MouseEvent& e, juce::Component* parent) override;

    juce::var getCable(const juce::String& cableId);
    bool connectToOSC(const juce::var& connectionData, const juce::var& errorFunction);
    bool sendOSCMessage(const juce::String& subAddress, const juce::var& data);
    void addOSCCallback(const juce::String& subAddress, const juce::var& function);

    void reportError(const juce::String& message) override;

    Manager* getManager() const noexcept { return manager.get(); }
    juce::String getOSCPattern(int index) const;

private:
    struct Wrapper;

    void oscMessageReceived(const juce::OSCMessage& m) override;

    Manager::Ptr manager;
    std::unique_ptr<WeakCallbackHolder> errorCallback;
    bool listening = false;

    // Appended on the script's thread while the receive thread reads: guarded by this lock.
    mutable juce::CriticalSection callbackLock;
    juce::ReferenceCountedArray<OSCCallback> oscCallbacks;
};
} // namespace ScriptingObjects
} // namespace mivo
