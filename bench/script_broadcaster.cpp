// Cost of the script broadcaster's deliveries, each against a peer doing the same work:
// - a synchronous message to 1, 8 and 64 script functions, against calling the same functions
//   directly through the engine with the same arguments and this-object (argument: targets);
// - a broadcaster with C++ items only (a knob's value, as its value callback hands it over, set on
//   8 other knobs), against juce::ListenerList and juce::ChangeBroadcaster calling listeners that
//   set the same knobs;
// - 1000 asynchronous sends between two runs of the job queue, which must hold one job, against
//   the same coalescing written plainly (newest value under a lock, one job per burst by a flag).
#include "bench/BenchCommon.h"
#include "bench/ScriptInterface.h"

#include "scripting/broadcaster/BroadcasterTargetBase.h"
#include "scripting/broadcaster/ScriptBroadcaster.h"
#include "scripting/broadcaster/targets/ComponentValueItem.h"
#include "scripting/broadcaster/targets/ScriptTarget.h"
#include "scripting/interpreter/RootObject.h"
#include "scripting/interpreter/data/RootData.h"

#include <juce_events/juce_events.h>

namespace
{
using namespace mivo;
using ScriptingObjects::ScriptBroadcaster;

constexpr int numValues = 256;

double valueAt(int i)
{
    return (double) (i % numValues) / (double) numValues + 0.001;
}

// Script targets ------------------------------------------------------------------------------------

/** An interface whose onInit defines n functions that add their first argument to the register sum. */
juce::String functionsScript(int n)
{
    juce::String s = "var functions = [];\n";

    for (int i = 0; i < n; ++i)
        s << "functions.push(function(a, b) { sum += a; });\n";

    return s;
}

struct ScriptSide
{
    explicit ScriptSide(int n) : owner(&mc, functionsScript(n), "")
    {
        broadcaster = new ScriptBroadcaster(&owner, juce::JSON::parse(R"(["a", "b"])"));
        functions = *owner.engine->getRootObject()->getProperty("functions").getArray();
    }

    void resetSum() { *owner.engine->getRootObject()->getRootData().registerSlots.getRegisterValuePointer(0) = 0.0; }
    double sum() const { return owner.sum(); }

    bench::Controller<> mc;
    bench::ScriptInterface owner;
    ScriptBroadcaster::Ptr broadcaster;
    juce::Array<juce::var> functions;

    // The object the targets are added with, which their functions get as this.
    const juce::var targetObject;
};

struct BroadcasterScriptSide : public ScriptSide
{
    explicit BroadcasterScriptSide(int n) : ScriptSide(n)
    {
        for (int i = 0; i < n; ++i)
            broadcaster->insertTarget(std::make_shared<ScriptBroadcaster::ScriptTarget>(broadcaster.get(), 2, targetObject,
                                                                                         functions[i], "t" + juce::String(i)),
                                      false);
    }

    // The caller's message array is made once and refilled, as a script refills its own; the caller
    // keeps its list at hand, as the direct peer keeps its arguments.
    void send(double v)
    {
        messageList->set(0, v);
        broadcaster->sendSyncMessage(message);
    }

    juce::var message { juce::Array<juce::var> { 0.0, 0 } };
    juce::Array<juce::var>* const messageList = message.getArray();
};

struct DirectScriptSide : public ScriptSide
{
    using ScriptSide::ScriptSide;

    void send(double v)
    {
        const juce::var args[] = { v, 0 };
        auto r = juce::Result::ok();

        // The same this-object as the broadcaster's targets get: the object they were added with.
        for (const auto& f : functions)
            owner.engine->callFunction(f, juce::var::NativeFunctionArgs(targetObject, args, 2), &r);
    }
};

template <class Side>
double sumAfterValues(int n)
{
    Side side(n);
    side.resetSum();

    for (int i = 0; i < numValues; ++i)
        side.send(valueAt(i));

    return side.sum();
}

template <class Side>
void runScript(benchmark::State& state)
{
    const int n = (int) state.range(0);
    const double expected = sumAfterValues<DirectScriptSide>(n);

    if (std::abs(sumAfterValues<BroadcasterScriptSide>(n) - expected) > 1e-9 || expected <= 0.0)
    {
        state.SkipWithError("the broadcaster and the direct calls summed different values");
        return;
    }

    Side side(n);

    if (! side.owner.ok)
    {
        state.SkipWithError("the script did not compile");
        return;
    }

    int i = 0;

    for (auto _ : state)
    {
        side.send(valueAt(i++));
        benchmark::ClobberMemory();
    }

    state.counters["targets"] = n;
    state.SetItemsProcessed(state.iterations());
}

void BM_BroadcasterScriptTargets(benchmark::State& state) { runScript<BroadcasterScriptSide>(state); }
void BM_DirectScriptCalls(benchmark::State& state) { runScript<DirectScriptSide>(state); }

// C++ items: a knob's value to the values of other knobs -------------------------------------------

constexpr int numTargetKnobs = 8;

juce::String knobsScript()
{
    juce::String s = "const source = Content.addKnob(\"Source\", 0, 0);\n";

    for (int i = 0; i < numTargetKnobs; ++i)
        s << "Content.addKnob(\"T" << i << "\", 0, " << (i + 1) * 50 << ");\n";

    return s;
}

struct KnobSide
{
    KnobSide() : owner(&mc, knobsScript(), "")
    {
        auto* content = owner.getScriptingContent();
        source = content->getComponentWithName("Source");

        for (int i = 0; i < numTargetKnobs; ++i)
            targets.add(content->getComponentWithName("T" + juce::String(i)));
    }

    juce::Array<double> values() const
    {
        juce::Array<double> v;

        for (auto* t : targets)
            v.add((double) t->getValue());

        return v;
    }

    bench::Controller<> mc;
    bench::ScriptInterface owner;
    ScriptingApi::Content::ScriptComponent* source = nullptr;
    juce::Array<ScriptingApi::Content::ScriptComponent*> targets;
};

struct BroadcasterKnobSide : public KnobSide
{
    BroadcasterKnobSide()
    {
        broadcaster = new ScriptBroadcaster(&owner, juce::JSON::parse(R"(["component", "value"])"));

        for (int i = 0; i < numTargetKnobs; ++i)
            broadcaster->insertTarget(std::make_shared<ScriptBroadcaster::ComponentValueItem>(broadcaster.get(), juce::var(targets[i]),
                                                                                              juce::var(), "k" + juce::String(i)),
                                      false);
    }

    // The knob hands its value over as its value callback does: the broadcaster called as a function.
    void send(double v)
    {
        const juce::var args[] = { juce::var(source), v };
        broadcaster->callAsFunction(juce::var::NativeFunctionArgs(juce::var(), args, 2));
    }

    ScriptBroadcaster::Ptr broadcaster;
};

struct KnobListener
{
    virtual ~KnobListener() = default;
    virtual void knobChanged(ScriptingApi::Content::ScriptComponent* c, double v) = 0;
};

struct SetValueListener : public KnobListener
{
    explicit SetValueListener(ScriptingApi::Content::ScriptComponent* t) : target(t) {}
    [[gnu::noinline]] void knobChanged(ScriptingApi::Content::ScriptComponent*, double v) override { target->setValue(v); }
    ScriptingApi::Content::ScriptComponent* target;
};

struct ListenerListKnobSide : public KnobSide
{
    ListenerListKnobSide()
    {
        for (auto* t : targets)
            list.add(listeners.add(new SetValueListener(t)));
    }

    void send(double v)
    {
        auto* c = source;
        list.call([c, v](KnobListener& l) { l.knobChanged(c, v); });
    }

    juce::OwnedArray<SetValueListener> listeners;
    juce::ListenerList<KnobListener> list;
};

struct ChangeKnobSide : public KnobSide
{
    struct Listener : public juce::ChangeListener
    {
        Listener(ChangeKnobSide& s, ScriptingApi::Content::ScriptComponent* t) : side(s), target(t) {}
        [[gnu::noinline]] void changeListenerCallback(juce::ChangeBroadcaster*) override { target->setValue(side.current); }
        ChangeKnobSide& side;
        ScriptingApi::Content::ScriptComponent* target;
    };

    ChangeKnobSide()
    {
        for (auto* t : targets)
            broadcaster.addChangeListener(listeners.add(new Listener(*this, t)));
    }

    ~ChangeKnobSide() { broadcaster.removeAllChangeListeners(); }

    void send(double v)
    {
        current = v;
        broadcaster.sendSynchronousChangeMessage();
    }

    double current = 0.0;
    juce::ChangeBroadcaster broadcaster;
    juce::OwnedArray<Listener> listeners;
};

template <class Side>
juce::Array<double> knobValuesAfter(int numSends)
{
    Side side;

    for (int i = 0; i < numSends; ++i)
        side.send(valueAt(i));

    return side.values();
}

template <class Side>
void runKnobs(benchmark::State& state)
{
    const auto expected = knobValuesAfter<ListenerListKnobSide>(numValues);

    if (knobValuesAfter<Side>(numValues) != expected || expected.isEmpty() || expected.getFirst() <= 0.0)
    {
        state.SkipWithError("the knobs ended with different values");
        return;
    }

    Side side;
    int i = 0;

    for (auto _ : state)
    {
        side.send(valueAt(i++));
        benchmark::ClobberMemory();
    }

    state.counters["targets"] = numTargetKnobs;
    state.SetItemsProcessed(state.iterations());
}

void BM_BroadcasterKnobToKnobs(benchmark::State& state) { runKnobs<BroadcasterKnobSide>(state); }
void BM_ListenerListKnobToKnobs(benchmark::State& state) { runKnobs<ListenerListKnobSide>(state); }
void BM_ChangeBroadcasterKnobToKnobs(benchmark::State& state) { runKnobs<ChangeKnobSide>(state); }

// Asynchronous sends ---------------------------------------------------------------------------------

constexpr int sendsPerRun = 1000;

/** A script owner whose job queue runs only when asked, as the scripting thread does between two
    of its runs. */
struct QueueOwner : public ScriptEngineOwner
{
    bool addCallbackJob(bool, std::function<juce::Result(ScriptEngineOwner*)> job) override
    {
        jobs.push_back(std::move(job));
        return true;
    }

    bool acceptsCallbackJobs() const override { return true; }

    int runJobs()
    {
        auto pending = std::move(jobs);
        jobs.clear();

        for (auto& j : pending)
            j(this);

        return (int) pending.size();
    }

    std::vector<std::function<juce::Result(ScriptEngineOwner*)>> jobs;
};

struct LastValueTarget : public ScriptBroadcaster::TargetBase
{
    LastValueTarget() : TargetBase(juce::var(), juce::var(), juce::var("last")) {}
    juce::Identifier getItemId() const override { return "Last"; }

    [[gnu::noinline]] juce::Result callSync(const juce::Array<juce::var>& args) override
    {
        last = (int) args.getReference(0);
        ++calls;
        return juce::Result::ok();
    }

    int last = -1, calls = 0;
};

void BM_BroadcasterAsyncBurst(benchmark::State& state)
{
    QueueOwner owner;
    ScriptBroadcaster::Ptr b(new ScriptBroadcaster(&owner, juce::JSON::parse(R"(["v"])")));
    auto target = std::make_shared<LastValueTarget>();
    b->insertTarget(target, false);
    int base = 0;

    for (auto _ : state)
    {
        for (int i = 1; i <= sendsPerRun; ++i)
            b->sendAsyncMessage(base + i);

        if (owner.runJobs() != 1 || target->last != base + sendsPerRun)
        {
            state.SkipWithError("the burst did not end in one job with the last value");
            return;
        }

        base += sendsPerRun;
    }

    state.counters["jobs_per_burst"] = 1;
    state.SetItemsProcessed(state.iterations() * sendsPerRun);
}

/** The same work done plainly: the newest value stored under a lock, one job queued per burst by a
    flag, and the job delivering the newest value to the same target. */
void BM_PlainCoalescedBurst(benchmark::State& state)
{
    QueueOwner owner;
    LastValueTarget target;
    juce::SpinLock lock;
    juce::Array<juce::var> newest { juce::var() };
    std::atomic<bool> pending { false };
    int base = 0;

    for (auto _ : state)
    {
        for (int i = 1; i <= sendsPerRun; ++i)
        {
            {
                const juce::SpinLock::ScopedLockType sl(lock);
                newest.set(0, base + i);
            }

            if (! pending.exchange(true))
                owner.addCallbackJob(true, [&](ScriptEngineOwner*) {
                    pending.store(false);
                    juce::Array<juce::var> copy;

                    {
                        const juce::SpinLock::ScopedLockType sl(lock);
                        copy = newest;
                    }

                    return target.callSync(copy);
                });
        }

        if (owner.runJobs() != 1 || target.last != base + sendsPerRun)
        {
            state.SkipWithError("the plain burst did not end in one job with the last value");
            return;
        }

        base += sendsPerRun;
    }

    state.SetItemsProcessed(state.iterations() * sendsPerRun);
}
} // namespace

BENCHMARK(BM_BroadcasterScriptTargets)->Arg(1)->Arg(8)->Arg(64);
BENCHMARK(BM_DirectScriptCalls)->Arg(1)->Arg(8)->Arg(64);
BENCHMARK(BM_BroadcasterKnobToKnobs);
BENCHMARK(BM_ListenerListKnobToKnobs);
BENCHMARK(BM_ChangeBroadcasterKnobToKnobs);
BENCHMARK(BM_BroadcasterAsyncBurst);
BENCHMARK(BM_PlainCoalescedBurst);
