// Restoring the interface's control values from a preset: the content's restore, which sets every
// value and runs the control callback once per control, against calling the same script callback
// directly as often with the same values. Both sides take two presets in turn, so that every
// restore changes every value, as loading another preset does.

#include "BenchCommon.h"

#include "ScriptInterface.h"

#include <chrono>

namespace
{
constexpr int numControls = 200;

/** The restore's interface: 200 knobs and a control callback that sums the values. */
struct BenchInterface : public mivo::bench::ScriptInterface
{
    explicit BenchInterface(mivo::MainController* mc) : ScriptInterface(mc, knobs(), "sum += value;") {}

    static juce::String knobs()
    {
        juce::String init;

        for (int i = 0; i < numControls; ++i)
            init << "Content.addKnob(\"Knob" << i << "\", " << (i % 10) * 60 << ", " << (i / 10) * 50 << ");\n";

        return init;
    }
};

juce::ValueTree makeState(int offset)
{
    juce::ValueTree state("Content");

    for (int i = 0; i < numControls; ++i)
    {
        juce::ValueTree c("Control");
        c.setProperty("type", "ScriptSlider", nullptr);
        c.setProperty("id", "Knob" + juce::String(i), nullptr);
        c.setProperty("value", (double) ((i + offset) % 100) / 100.0, nullptr);
        state.appendChild(c, nullptr);
    }

    return state;
}

void directCalls(BenchInterface& ui, const juce::ValueTree& state)
{
    // Looked up once, as a careful caller of JUCE would: the pooled name is not part of the work.
    static const juce::Identifier valueId("value");

    auto& e = *ui.engine;
    auto* content = ui.getScriptingContent();

    for (int i = 0; i < numControls; ++i)
    {
        e.setCallbackParameter(0, 0, juce::var(content->getComponentAtIndex(i)));
        e.setCallbackParameter(0, 1, (double) (float) (double) state.getChild(i)[valueId]);
        juce::Result r = juce::Result::ok();
        e.executeCallback(0, &r);
    }
}

// Both sides add the same 200 values to the script's sum.
bool sameWork(BenchInterface& ui, const juce::ValueTree& state)
{
    const double before = ui.sum();
    ui.getScriptingContent()->restoreControlValues(state);
    const double viaRestore = ui.sum() - before;
    directCalls(ui, state);
    const double viaCalls = ui.sum() - before - viaRestore;
    return ui.ok && viaRestore > 0.0 && std::abs(viaRestore - viaCalls) < 1e-9;
}

/** The interface and its two presets, checked to do the same work both ways before anything is timed. */
struct RestoreRig
{
    explicit RestoreRig(benchmark::State& state)
    {
        ok = sameWork(ui, presets[0]) && sameWork(ui, presets[1]);

        if (! ok)
            state.SkipWithError("restore and direct calls disagree");
    }

    mivo::bench::Controller<> mc;
    BenchInterface ui { &mc };
    const juce::ValueTree presets[2] = { makeState(0), makeState(37) };
    bool ok = false;
};

// Both benchmarks first check that the two sides do the same work, then time one of them.
template <bool viaRestore>
void timeControls(benchmark::State& state)
{
    RestoreRig rig(state);

    if (! rig.ok)
        return;

    auto& ui = rig.ui;
    const auto& presets = rig.presets;

    int n = 0;

    for (auto _ : state)
    {
        const auto& values = presets[n++ % 2];

        if constexpr (viaRestore)
            ui.getScriptingContent()->restoreControlValues(values);
        else
            directCalls(ui, values);
    }

    state.SetItemsProcessed(state.iterations() * numControls);
}

void BM_InterfaceRestore200Controls(benchmark::State& state)
{
    timeControls<true>(state);
}

// Both sides in turn in one run, each iteration timing one restore and 200 direct calls of the
// same preset (which goes first alternates): a shared machine's changing load falls on both
// alike, so the ratio holds steadier than that of two runs one after the other.
void BM_InterfaceRestoreAgainstDirectCallbacks(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;

    RestoreRig rig(state);

    if (! rig.ok)
        return;

    auto& ui = rig.ui;
    const auto& presets = rig.presets;

    Clock::duration restoring {}, calling {};
    int n = 0;

    for (auto _ : state)
    {
        const auto& values = presets[n % 2];
        const bool restoreFirst = (n++ / 2) % 2 == 0;
        const auto restore = [&] { ui.getScriptingContent()->restoreControlValues(values); };
        const auto call = [&] { directCalls(ui, values); };
        const auto t0 = Clock::now();
        restoreFirst ? restore() : call();
        const auto t1 = Clock::now();
        restoreFirst ? call() : restore();
        const auto t2 = Clock::now();
        restoring += restoreFirst ? t1 - t0 : t2 - t1;
        calling += restoreFirst ? t2 - t1 : t1 - t0;
    }

    const double perControl = 1e9 / ((double) state.iterations() * numControls);
    const double restoreNs = std::chrono::duration<double>(restoring).count() * perControl;
    const double callNs = std::chrono::duration<double>(calling).count() * perControl;
    state.counters["restore_ns_per_control"] = restoreNs;
    state.counters["direct_ns_per_control"] = callNs;
    state.counters["vs_direct"] = restoreNs / callNs;
}

void BM_InterfaceDirectCallbacks200Controls(benchmark::State& state)
{
    timeControls<false>(state);
}
} // namespace

BENCHMARK(BM_InterfaceRestore200Controls)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InterfaceDirectCallbacks200Controls)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InterfaceRestoreAgainstDirectCallbacks)->Unit(benchmark::kMicrosecond);
