#pragma once

#include "controller/ControlledObject.h"
#include "scripting/interpreter/holders/WeakCallbackHolder.h"

#include <atomic>

namespace mivo::ScriptingObjects
{
/** A timer a script makes for itself: it ticks on the message thread and queues its callback for
    the scripting thread, so the script never runs on the message thread and ticks never wait for
    it. It also keeps a millisecond stopwatch. */
class TimerObject : public ConstScriptingObject,
                    public ControlledObject
{
public:
    /** Shorter intervals are refused: they would flood the scripting thread. */
    static constexpr int minimumIntervalMs = 11;

    explicit TimerObject(ScriptEngineOwner* owner);
    ~TimerObject() override;

    juce::Identifier getObjectName() const override { return "Timer"; }
    bool objectExists() const override { return true; }

    void controllerIsBeingDeleted() override { stopTimer(); }

    /** The state the script asked for; the message-thread timer follows it. */
    bool isTimerRunning() const { return interval.load() > 0; }
    /** Throws the script error for intervals below the minimum and then changes nothing. */
    void startTimer(int intervalMs);
    void stopTimer();
    void setTimerCallback(const juce::var& callbackFunction);
    void resetCounter() { counterStart = juce::Time::getMillisecondCounter(); }
    juce::int64 getMilliSecondsSinceCounterReset() const;

    /** now - start in the counter's own 32-bit arithmetic, right across its wrap. */
    static juce::int64 millisecondsBetween(juce::uint32 start, juce::uint32 now) noexcept
    {
        return static_cast<juce::int64>(static_cast<juce::uint32>(now - start));
    }

    int getNumChildren() const override { return 2; }
    DebugInformationBase* getChild(int index) override;

private:
    struct Wrapper;

    struct InternalTimer : public juce::Timer
    {
        explicit InternalTimer(TimerObject& o) : parent(o) {}
        void timerCallback() override { parent.tick(); }
        TimerObject& parent;
    };

    void tick();

    /** A juce::Timer may only be started and stopped on the message thread: a callback on the
        scripting thread that stops its own timer hands the change over. */
    void applyInterval();

    std::atomic<int> interval { 0 };

    InternalTimer internalTimer { *this };
    WeakCallbackHolder timerCallback;
    // Plain field: a stale read only shows a slightly wrong duration.
    juce::uint32 counterStart = juce::Time::getMillisecondCounter();
    juce::Array<DebugInformationBase::Ptr> debugChildren;

    JUCE_DECLARE_WEAK_REFERENCEABLE(TimerObject)
};
} // namespace mivo::ScriptingObjects
