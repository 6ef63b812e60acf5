// Cost of one global cable value sent through a script cable reference (range conversion, the
// cable's clamp and store, and the walk over its targets) with 0, 1 and 10 targets, against
// juce::ListenerList calling the same number of listeners with the value. Argument: targets.
#include "bench/BenchCommon.h"

#include "scripting/objects/GlobalRoutingReferences.h"

#include <chrono>
#include <functional>

namespace
{
using namespace mivo;
using Manager = scriptnode::routing::GlobalRoutingManager;

// Both kinds of receiver are called as receivers in other parts of a program are: through their
// interface, never inlined into the loop that calls them.
struct SumTarget : public Manager::CableTargetBase
{
    [[gnu::noinline]] void sendValue(double v) override { sum += v; }
    juce::String getTargetId() const override { return "Sum"; }
    double sum = 0.0;
};

struct ValueListener
{
    virtual ~ValueListener() = default;
    virtual void valueChanged(double v) = 0;
};

struct SumListener : public ValueListener
{
    [[gnu::noinline]] void valueChanged(double v) override { sum += v; }
    double sum = 0.0;
};

template <class Receiver>
juce::Array<double> sumsOf(const juce::OwnedArray<Receiver>& receivers)
{
    juce::Array<double> s;

    for (auto* r : receivers)
        s.add(r->sum);

    return s;
}

/** A cable reference as a script holds it, with n summing targets on its cable. */
struct CableSide
{
    explicit CableSide(int n)
    {
        auto slot = manager->getSlotBase("bench", Manager::SlotBase::SlotType::Cable);
        cable = dynamic_cast<Manager::Cable*>(slot.get());
        reference = new ScriptingObjects::GlobalCableReference(nullptr, cable);

        for (int i = 0; i < n; ++i)
            cable->addTarget(targets.add(new SumTarget()));
    }

    ~CableSide()
    {
        for (auto* t : targets)
            cable->removeTarget(t);
    }

    void send(double v) { reference->setValue(v); }
    juce::Array<double> sums() const { return sumsOf(targets); }

    Manager::Ptr manager { new Manager() };
    Manager::Cable::Ptr cable;
    juce::ReferenceCountedObjectPtr<ScriptingObjects::GlobalCableReference> reference;
    juce::OwnedArray<SumTarget> targets;
};

struct ListenerSide
{
    explicit ListenerSide(int n)
    {
        for (int i = 0; i < n; ++i)
            list.add(listeners.add(new SumListener()));
    }

    void send(double v)
    {
        list.call([v](ValueListener& l) { l.valueChanged(v); });
    }

    juce::Array<double> sums() const { return sumsOf(listeners); }

    juce::OwnedArray<SumListener> listeners;
    juce::ListenerList<ValueListener> list;
};

constexpr int numValues = 256;

double valueAt(int i)
{
    return (double) (i % numValues) / (double) numValues;
}

/** Both sides, fed the same values, must have summed the same before anything is timed. */
bool sidesAgree(int n)
{
    CableSide c(n);
    ListenerSide l(n);

    for (int i = 0; i < numValues; ++i)
    {
        c.send(valueAt(i));
        l.send(valueAt(i));
    }

    return c.sums() == l.sums();
}

template <class Side>
void run(benchmark::State& state)
{
    const int n = (int) state.range(0);

    if (! sidesAgree(n))
    {
        state.SkipWithError("the cable and the listener list delivered different values");
        return;
    }

    Side side(n);
    int i = 0;

    for (auto _ : state)
    {
        side.send(valueAt(i++));
        benchmark::ClobberMemory();
    }

    state.counters["targets"] = n;
    state.SetItemsProcessed(state.iterations());
}

/** The cost each added target brings: both kinds with 1 and with 10 receivers, timed in turn
    in slices of sends within each iteration (the order rotates), since the machine's speed
    drifts between separate runs. Reports ns per send for each and the ratio of the costs per
    added target, (10 - 1) / 9. */
void BM_CableAgainstListenerListPerTarget(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    constexpr int sendsPerSlice = 256;

    if (! sidesAgree(1) || ! sidesAgree(10))
    {
        state.SkipWithError("the cable and the listener list delivered different values");
        return;
    }

    CableSide cable1(1), cable10(10);
    ListenerSide list1(1), list10(10);
    const std::function<void(double)> sends[4] = { [&](double v) { cable1.send(v); }, [&](double v) { cable10.send(v); },
                                                    [&](double v) { list1.send(v); }, [&](double v) { list10.send(v); } };
    Clock::duration spent[4] {};
    int n = 0;

    for (auto _ : state)
    {
        for (int k = 0; k < 4; ++k)
        {
            const int which = (k + n) % 4;
            const auto& send = sends[which];
            const auto t0 = Clock::now();

            for (int i = 0; i < sendsPerSlice; ++i)
            {
                send(valueAt(i));
                benchmark::ClobberMemory();
            }

            spent[which] += Clock::now() - t0;
        }

        ++n;
    }

    const double perSend = 1e9 / ((double) state.iterations() * sendsPerSlice);
    double ns[4];

    for (int k = 0; k < 4; ++k)
        ns[k] = std::chrono::duration<double>(spent[k]).count() * perSend;

    state.counters["cable1_ns"] = ns[0];
    state.counters["cable10_ns"] = ns[1];
    state.counters["list1_ns"] = ns[2];
    state.counters["list10_ns"] = ns[3];
    state.counters["vs_list_per_target"] = (ns[1] - ns[0]) / (ns[3] - ns[2]);
}

void BM_CableSetValue(benchmark::State& state) { run<CableSide>(state); }
void BM_ListenerListCall(benchmark::State& state) { run<ListenerSide>(state); }
} // namespace

BENCHMARK(BM_CableSetValue)->Arg(0)->Arg(1)->Arg(10);
BENCHMARK(BM_ListenerListCall)->Arg(0)->Arg(1)->Arg(10);
BENCHMARK(BM_CableAgainstListenerListPerTarget);
