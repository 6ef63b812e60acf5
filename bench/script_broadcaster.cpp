// Cost of the script broadcaster's deliveries, each against a peer doing the same work:
// - a synchronous message to 1, 8 and 64 script functions, against calling the same functions
//   directly through the engine with the same arguments and this-object (argument: targets), both
//   sides in alternating slices of each run, which also gives their ratio;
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

#include <algorithm>
#include <chrono>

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

/** n script functions and a broadcaster with a target for each, one set of objects for both sides:
    the broadcaster sends to its targets, the direct side calls the same functions through the engine
    with the same arguments and this-object. Each side's send is out of line, so that its cost is
    counted per call (callgrind) and neither is folded into the loop that times it. */
struct ScriptSide
{
    explicit ScriptSide(int n) : owner(&mc, functionsScript(n), "")
    {
        broadcaster = new ScriptBroadcaster(&owner, juce::JSON::parse(R"(["a", "b"])"));
        functions = *owner.engine->getRootObject()->getProperty("functions").getArray();

        for (int i = 0; i < n; ++i)
            broadcaster->insertTarget(std::make_shared<ScriptBroadcaster::ScriptTarget>(broadcaster.get(), 2, targetObject,
                                                                                         functions[i], "t" + juce::String(i)),
                                      false);
    }

    void resetSum() { *owner.engine->getRootObject()->getRootData().registerSlots.getRegisterValuePointer(0) = 0.0; }
    double sum() const { return owner.sum(); }

    // The caller's message array is made once and refilled, as a script refills its own; the caller
    // keeps its list at hand, as the direct peer keeps its arguments.
    [[gnu::noinline]] void sendThroughBroadcaster(double v)
    {
        messageList->set(0, v);
        broadcaster->sendSyncMessage(message);
    }

    [[gnu::noinline]] void callDirectly(double v)
    {
        const juce::var args[] = { v, 0 };
        auto r = juce::Result::ok();

        // The same this-object as the broadcaster's targets get: the object they were added with.
        for (const auto& f : functions)
            owner.engine->callFunction(f, juce::var::NativeFunctionArgs(targetObject, args, 2), &r);
    }

    /** The register sum after each side sends the same values: both must add the same. */
    bool bothSidesAgree()
    {
        resetSum();

        for (int i = 0; i < numValues; ++i)
            sendThroughBroadcaster(valueAt(i));

        const double viaBroadcaster = sum();
        resetSum();

        for (int i = 0; i < numValues; ++i)
            callDirectly(valueAt(i));

        return viaBroadcaster > 0.0 && std::abs(viaBroadcaster - sum()) < 1e-9;
    }

    bench::Controller<> mc;
    bench::ScriptInterface owner;
    ScriptBroadcaster::Ptr broadcaster;
    juce::Array<juce::var> functions;

    // The object the targets are added with, which their functions get as this.
    const juce::var targetObject;

    juce::var message { juce::Array<juce::var> { 0.0, 0 } };
    juce::Array<juce::var>* const messageList = message.getArray();
};

/** The sends of one side between two readings of the clock: long enough that reading it costs
    nothing next to them, short enough that the machine's speed does not drift within a slice. */
constexpr int sendsPerSlice = 64;

/** A side made, checked against the other and warmed by both, or null after reporting an error. */
std::unique_ptr<ScriptSide> makeScriptSide(benchmark::State& state)
{
    auto side = std::make_unique<ScriptSide>((int) state.range(0));

    if (! side->owner.ok)
    {
        state.SkipWithError("the script did not compile");
        return {};
    }

    if (! side->bothSidesAgree())
    {
        state.SkipWithError("the broadcaster and the direct calls summed different values");
        return {};
    }

    return side;
}

/** Both sides on one set of objects, in short alternating slices, which side goes first alternating
    too: the speed of a shared machine drifts from moment to moment (two instances of one side run
    this way take the same time, runs moments apart do not), and so both sides see the same moments.
    One iteration is a slice of each; the benchmark's time is the measured side's slice of
    sendsPerSlice sends (manual time); the counters give both sides' times per send and the ratio of
    the broadcaster's time to the direct calls', which are the figures to compare: two runs seconds
    apart can meet the machine at speeds a quarter apart. */
template <bool measureBroadcaster>
void runScriptPair(benchmark::State& state)
{
    const auto side = makeScriptSide(state);

    if (side == nullptr)
        return;

    using Clock = std::chrono::steady_clock;
    const int n = (int) state.range(0);
    double broadcasterSeconds = 0.0, directSeconds = 0.0;
    int b = 0, d = 0;
    bool broadcasterFirst = true;

    const auto slice = [&](bool broadcaster) {
        const auto start = Clock::now();

        for (int k = 0; k < sendsPerSlice; ++k)
        {
            if (broadcaster)
                side->sendThroughBroadcaster(valueAt(b++));
            else
                side->callDirectly(valueAt(d++));
        }

        return std::chrono::duration<double>(Clock::now() - start).count();
    };

    for (auto _ : state)
    {
        const double first = slice(broadcasterFirst);
        const double second = slice(! broadcasterFirst);
        const double viaBroadcaster = broadcasterFirst ? first : second;
        const double direct = broadcasterFirst ? second : first;

        broadcasterSeconds += viaBroadcaster;
        directSeconds += direct;
        broadcasterFirst = ! broadcasterFirst;
        state.SetIterationTime(measureBroadcaster ? viaBroadcaster : direct);
    }

    const double sends = std::max(1.0, (double) state.iterations() * sendsPerSlice);
    state.counters["targets"] = n;
    state.counters["broadcaster_ns"] = broadcasterSeconds * 1e9 / sends;
    state.counters["direct_ns"] = directSeconds * 1e9 / sends;
    state.counters["ratio"] = broadcasterSeconds / std::max(1e-12, directSeconds);
    state.SetItemsProcessed((juce::int64) sends);
}

void BM_BroadcasterScriptTargets(benchmark::State& state) { runScriptPair<true>(state); }
void BM_DirectScriptCalls(benchmark::State& state) { runScriptPair<false>(state); }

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

// Each side's run next to its peer's for the same count: the two runs' times come from moments
// close together (the ratio counter compares the sides within one run).
BENCHMARK(BM_BroadcasterScriptTargets)->Arg(1)->UseManualTime();
BENCHMARK(BM_DirectScriptCalls)->Arg(1)->UseManualTime();
BENCHMARK(BM_BroadcasterScriptTargets)->Arg(8)->UseManualTime();
BENCHMARK(BM_DirectScriptCalls)->Arg(8)->UseManualTime();
BENCHMARK(BM_BroadcasterScriptTargets)->Arg(64)->UseManualTime();
BENCHMARK(BM_DirectScriptCalls)->Arg(64)->UseManualTime();
BENCHMARK(BM_BroadcasterKnobToKnobs);
BENCHMARK(BM_ListenerListKnobToKnobs);
BENCHMARK(BM_ChangeBroadcasterKnobToKnobs);
BENCHMARK(BM_BroadcasterAsyncBurst);
BENCHMARK(BM_PlainCoalescedBurst);
