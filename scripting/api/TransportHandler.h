#pragma once

#include "controller/ControlledObject.h"
#include "controller/TempoListener.h"
#include "scripting/interpreter/holders/WeakCallbackHolder.h"
#include "toolkit/notifications/PooledUIUpdater.h"

#include <array>
#include <atomic>
#include <memory>

namespace mivo::ScriptingApi
{
/** The script's view of the musical time: tempo, play state, time signature, beats and the
    master clock's grid, and the script's hand on that clock (sync mode, internal start and stop,
    grid). Scripts make one with Engine.createTransportHandler(); it is no global object.

    Each of the five events takes one synchronous callback, an inline function run on the thread
    that reports (the audio thread), and one deferred callback, run later on the scripting thread
    with the latest values: reports that come faster than the interface clock reach it once.

    The audio thread only stores the event's values in one atomic word, runs the synchronous
    function and marks the event as pending for the interface clock; it never allocates or locks
    here. Replaced synchronous callbacks are freed only once no report is running; deferred ones
    are swapped under a lock that only the scripting and message threads take.
*/
class TransportHandler : public ConstScriptingObject,
                         public TempoListener,
                         public ControlledObject
{
public:
    /** The reported events, in the order of their callback slots. */
    enum Event
    {
        Tempo = 0,
        Transport,
        Signature,
        Beat,
        Grid,
        numEvents
    };

    TransportHandler(ScriptEngineOwner* owner, MainController* mc);
    ~TransportHandler() override;

    juce::Identifier getObjectName() const override { return "TransportHandler"; }
    bool objectExists() const override { return true; }

    /** Registers the callback of the event; tempo, transport and signature callbacks are called at
        once with the last values. Throws the script error for a synchronous function that is no
        inline function or takes another number of arguments. */
    void setCallback(Event e, const juce::var& sync, const juce::var& f);

    void setSyncMode(int syncMode);
    void startInternalClock(int timestamp);
    void stopInternalClock(int timestamp);
    /** The tempo factor indexes the tempo table (0 "1/1" .. 18 "1/64T"); others are refused. */
    void setEnableGrid(bool shouldBeEnabled, int tempoFactor);
    void sendGridSyncOnNextCallback();
    void stopInternalClockOnExternalStop(bool shouldStop);
    void setLinkBpmToSyncMode(bool shouldPrefer);

    /** The number of arguments the event's callbacks take. */
    static int getNumArguments(Event e) noexcept;
    static const char* getCallbackName(Event e) noexcept;

    // TempoListener
    void tempoChanged(double newTempo) override;
    void onTransportChange(bool isPlaying, double ppqPosition) override;
    void onBeatChange(int beatIndex, bool isNewBar) override;
    void onGridChange(int gridIndex, juce::uint16 timestamp, bool firstGridEventInPlayback) override;
    void onSignatureChange(int numerator, int denominator) override;

    void controllerIsBeingDeleted() override { detachFromController(); }

private:
    struct Wrapper;

    /** One registered function of one event. */
    struct Callback
    {
        Callback(TransportHandler& parent, Event e, const juce::var& f, bool synchronous);

        WeakCallbackHolder holder;
        const int numArgs;
        const bool synchronous;
    };

    /** The values of the event's last report, packed into one word so that a reader never sees
        half of one report and half of another. */
    static juce::uint64 packPair(juce::uint32 low, juce::uint32 high) noexcept { return (juce::uint64) low | ((juce::uint64) high << 32); }
    static void unpack(Event e, juce::uint64 word, juce::var* args) noexcept;

    void report(Event e, juce::uint64 values);
    void callNow(Callback& c, Event e);
    void freeRetiredCallbacks();
    void detachFromController();

    std::array<std::atomic<juce::uint64>, numEvents> lastValues;

    // Synchronous callbacks, read by the reporting thread.
    std::array<std::atomic<Callback*>, numEvents> syncCallbacks;
    std::atomic<int> runningReports { 0 };
    juce::Array<Callback*> retiredCallbacks;

    /** Hands the pending events to the deferred callbacks on the interface clock's ticks; it
        may be stopped and destroyed on any thread. */
    struct DeferredTimer : public PooledUIUpdater::SimpleTimer
    {
        DeferredTimer(TransportHandler& p, PooledUIUpdater* updater) : SimpleTimer(updater, false), parent(p) {}
        void timerCallback() override { parent.deliverPendingEvents(); }
        TransportHandler& parent;
    };

    void deliverPendingEvents();

    // Deferred callbacks, read on the message thread when the timer delivers.
    std::array<std::unique_ptr<Callback>, numEvents> deferredCallbacks;
    std::array<std::atomic<bool>, numEvents> hasDeferred;
    std::array<std::atomic<bool>, numEvents> pending;
    juce::SpinLock deferredLock;
    std::unique_ptr<DeferredTimer> deferredTimer;

    bool musicalPositionListener = false;
    bool attached = false;

    JUCE_DECLARE_NON_COPYABLE(TransportHandler)
};
} // namespace mivo::ScriptingApi
