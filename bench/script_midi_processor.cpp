// Cost per MIDI event of a script MIDI processor's onNoteOn through the root chain, for an empty
// and a typical callback (read the note, store the velocity into an array, halve it), at 16 and
// 256 events per 512-sample block at 48 kHz. Peers run the same logic in the same chain: a
// compiled MIDI processor, and juce::JavascriptEngine calling the same function per event.
#include "bench/BenchCommon.h"

#include "modules/core/MidiProcessor.h"
#include "scripting/interpreter/RootObject.h"
#include "scripting/processor/JavascriptThreadPool.h"
#include "scripting/processor/ScriptMidiProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <vector>

namespace
{
using namespace mivo;

// At this rate a block of 512 samples lasts about 10.67 ms, the budget that the percentile at the
// end of runEvents is measured against.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** The typical callback in C++. */
struct CompiledNoteOn : public MidiProcessor
{
    CompiledNoteOn(MainController* mc, bool typicalLogic) : MidiProcessor(mc, "Compiled"), typical(typicalLogic) {}
    juce::Identifier getType() const override { return "BenchCompiledNoteOn"; }

    void processMivoEvent(MivoEvent& e) override
    {
        if (! typical || ! e.isNoteOn())
            return;

        // The store comes before the halving, so the array keeps the original velocity. Note
        // numbers run from 0 to 127, which matches the 128 elements.
        values[size_t(e.getNoteNumber())] = e.getVelocity();
        // Integer division drops the half: 21 becomes 10. The scripted versions have to arrive at
        // the same number.
        e.setVelocity(uint8_t(e.getVelocity() / 2));
    }

    bool typical;
    std::array<int, 128> values {};
};

/** The same function in juce::JavascriptEngine, called once per note-on. */
struct JuceScriptNoteOn : public MidiProcessor
{
    JuceScriptNoteOn(MainController* mc, bool typicalLogic) : MidiProcessor(mc, "JuceScript")
    {
        engine.maximumExecutionTime = juce::RelativeTime::seconds(60);
        // Filled to 128 elements up front, because sameResult expects that size even if just 16
        // notes are played. The array lives in the engine's root object and so survives from call
        // to call.
        engine.execute("var values = []; for (var i = 0; i < 128; i++) values.push(0);");
        // JavaScript division would give 10.5 for 21, so Math.floor brings it in line with the C++
        // integer division. The other variant returns v, which leaves the velocity as it was.
        engine.execute(typicalLogic ? "function onNoteOn(n, v) { values[n] = v; return Math.floor(v / 2); }"
                                    : "function onNoteOn(n, v) { return v; }");
    }

    juce::Identifier getType() const override { return "BenchJuceScriptNoteOn"; }

    void processMivoEvent(MivoEvent& e) override
    {
        if (! e.isNoteOn())
            return;

        juce::var args[] = { e.getNoteNumber(), e.getVelocity() };
        const auto r = engine.callFunction("onNoteOn", juce::var::NativeFunctionArgs({}, args, 2));
        // The function cannot reach the event, so the new velocity travels back as its return
        // value.
        e.setVelocity(uint8_t((int) r));
    }

    juce::JavascriptEngine engine;
};

// This version takes no arguments and reads and changes the current event through Message. As in
// the C++ class, the velocity is stored before it is halved.
const char* const typicalScript = "var values = [];\nfor (i = 0; i < 128; i++) values.push(0);\n"
                                  "function onNoteOn()\n{\n\tvalues[Message.getNoteNumber()] = Message.getVelocity();\n"
                                  "\tMessage.setVelocity(Message.getVelocity() / 2);\n}\n"
                                  "function onNoteOff()\n{\n}\nfunction onController()\n{\n}\nfunction onTimer()\n{\n}\n"
                                  "function onControl(number, value)\n{\n}\n";

// Declares no values array, so valuesOf finds nothing to read for it.
const char* const emptyScript = "function onNoteOn()\n{\n\tvar unused = 0;\n}\n"
                                "function onNoteOff()\n{\n}\nfunction onController()\n{\n}\nfunction onTimer()\n{\n}\n"
                                "function onControl(number, value)\n{\n}\n";

enum class Kind
{
    script,
    compiled,
    juceScript
};

/** The velocities the typical callback stored, by note number (empty for the other callbacks). */
juce::Array<int> valuesOf(MidiProcessor* p)
{
    juce::Array<int> values;
    juce::var stored;

    // The compiled processor holds a plain C++ array, so it is copied and returned here. The two
    // scripted ones both continue to the shared juce::var path below.
    if (auto* c = dynamic_cast<CompiledNoteOn*>(p))
    {
        if (c->typical)
            for (auto v : c->values)
                values.add(v);
        return values;
    }

    if (auto* j = dynamic_cast<JuceScriptNoteOn*>(p))
        stored = j->engine.getRootObjectProperties()["values"];

    if (auto* s = dynamic_cast<JavascriptMidiProcessor*>(p))
        stored = s->getScriptEngine()->getRootObject()->getProperty("values");

    // getArray returns null when the variable is missing or not an array, which leaves the result
    // empty. The pointer refers into stored, so stored has to outlive the loop.
    if (auto* a = stored.getArray())
        for (auto& v : *a)
            values.add((int) v);

    return values;
}

bool sameResult(const MivoEventBuffer& processed, const MivoEventBuffer& input, bool halved, const juce::Array<int>& values, bool typical)
{
    std::array<int, 128> expected {};
    int n = 0;

    for (const auto& e : input)
    {
        // Later events overwrite earlier ones, as in the callbacks. With 256 events note 0 comes
        // at i = 0 with velocity 20 and at i = 128 with 48, so 48 is expected. Notes that are not
        // played stay 0.
        expected[size_t(e.getNoteNumber())] = e.getVelocity();
        ++n;
    }

    int numChecked = 0;

    for (const auto& e : processed)
    {
        // Recovers the input velocity from the event ID, relying on runEvents numbering from 1: ID
        // 150 gives 20 + 149 % 100 = 69, or 34 once halved. Position in the buffer plays no part,
        // but the chain must keep the IDs.
        const int original = 20 + (e.getEventId() - 1) % 100;
        if (e.getVelocity() != (halved ? original / 2 : original))
            return false;
        ++numChecked;
    }

    // Catches events that were dropped or added, which the loop above cannot notice.
    if (numChecked != n)
        return false;

    if (! typical)
        return true;

    if (values.size() != 128)
        return false;

    for (int i = 0; i < 128; ++i)
        if (values[i] != expected[size_t(i)])
            return false;

    return true;
}

void runEvents(benchmark::State& state, Kind kind, bool typical)
{
    // Declared outside the inner block, so the controller and all its modules are gone before
    // JUCE's GUI side shuts down.
    juce::ScopedJuceInitialiser_GUI gui;
    const int numEvents = (int) state.range(0);

    {
        bench::Controller<> mc;
        MidiProcessor* processor = nullptr;
        // Stays null for the two peers. The code below uses that to skip compilation and the
        // script error checks.
        JavascriptMidiProcessor* script = nullptr;

        switch (kind)
        {
            case Kind::script:
                processor = script = new JavascriptMidiProcessor(&mc, "Interface");
                break;
            case Kind::compiled: processor = new CompiledNoteOn(&mc, typical); break;
            case Kind::juceScript: processor = new JuceScriptNoteOn(&mc, typical); break;
        }

        mc.root.getMidiChain()->getHandler()->add(processor, nullptr);
        // The processor is already in the chain at this point, so all three kinds go through the
        // same preparation.
        mc.root.prepareToPlay(sampleRate, blockSize);

        if (script != nullptr)
        {
            script->splitScriptIntoSnippets(typical ? typicalScript : emptyScript);

            if (script->runCompilation().r.failed())
            {
                state.SkipWithError(script->getLastErrorMessage().toRawUTF8());
                return;
            }
        }

        MivoEventBuffer events;
        for (int i = 0; i < numEvents; ++i)
        {
            // Velocities run from 20 to 119, so a halved one is at least 10 and never becomes 0,
            // which in MIDI would turn a note-on into a note-off.
            MivoEvent e(juce::MidiMessage::noteOn(1, i % 128, (uint8_t) (20 + i % 100)));
            // Spreads the events evenly over the block: 32 samples apart for 16 events, 2 apart
            // for 256, with the last at 510.
            e.setTimestamp(i * (blockSize / numEvents));
            e.setEventId(uint16_t(i + 1));
            events.addEvent(e);
        }

        juce::AudioBuffer<float> out(2, blockSize);

        // The same result on every side before timing: every velocity halved (or kept by the
        // empty callback) and, for the typical one, the array holding the original velocities.
        out.clear();
        mc.root.renderNextBlock(out, events);

        // A callback can compile and still fail when it runs, so the result is tested again after
        // the first block.
        if (script != nullptr && script->lastResultFailed())
        {
            state.SkipWithError(script->getLastErrorMessage().toRawUTF8());
            return;
        }

        // For the typical callback this would also fail if rendering had halved the events in the
        // input buffer, as the stored array holds full velocities. The loops below depend on that,
        // since they send the same buffer again for every block.
        if (! sameResult(mc.root.getEventBuffer(), events, typical, valuesOf(processor), typical))
        {
            state.SkipWithError("the sides disagree");
            return;
        }

        for (auto _ : state)
        {
            // The clear is inside the timed loop, but it costs the same for every kind of
            // processor.
            out.clear();
            mc.root.renderNextBlock(out, events);
            benchmark::ClobberMemory();
        }

        // The tail that matters on the audio thread: the 99th percentile of the block's time
        // over 10^5 events, as a share of the block's real-time budget.
        {
            // Gives 6250 blocks for 16 events and 390 for 256, the latter covering 99840 events.
            const int numBlocks = 100000 / numEvents;
            std::vector<double> seconds;
            seconds.reserve(size_t(numBlocks));

            for (int b = 0; b < numBlocks; ++b)
            {
                // Each block is timed separately, because the benchmark library's average would
                // hide rare slow blocks.
                const auto start = juce::Time::getHighResolutionTicks();
                mc.root.renderNextBlock(out, events);
                seconds.push_back(juce::Time::highResolutionTicksToSeconds(juce::Time::getHighResolutionTicks() - start));
            }

            std::sort(seconds.begin(), seconds.end());
            // For 390 blocks the index is 389 * 0.99 = 385.11, cut to 385, which leaves four
            // slower blocks above it. The vector must be sorted first.
            const double p99 = seconds[size_t(double(numBlocks - 1) * 0.99)];
            // A block that took 1 ms would show as about 9.4 percent.
            state.counters["p99_block_budget_percent"] = 100.0 * p99 / (blockSize / sampleRate);
        }

        state.SetItemsProcessed(state.iterations() * numEvents);
        // A rate would be events per second; kInvert turns it into seconds per event, printed with
        // an SI prefix such as n.
        state.counters["ns_per_event"] = benchmark::Counter(double(numEvents) * double(state.iterations()),
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);

        // The thread may not exist, hence the test. It is stopped while the controller is still
        // whole, before the end of the block destroys it.
        if (auto* st = mc.getScriptThread())
            st->stop();
    }
}
} // namespace

static void BM_ScriptMidi_Script_Empty(benchmark::State& s) { runEvents(s, Kind::script, false); }
static void BM_ScriptMidi_Script_Typical(benchmark::State& s) { runEvents(s, Kind::script, true); }
static void BM_ScriptMidi_Compiled_Typical(benchmark::State& s) { runEvents(s, Kind::compiled, true); }
static void BM_ScriptMidi_JuceEngine_Empty(benchmark::State& s) { runEvents(s, Kind::juceScript, false); }
static void BM_ScriptMidi_JuceEngine_Typical(benchmark::State& s) { runEvents(s, Kind::juceScript, true); }

// The argument is the number of events per block that runEvents reads with state.range(0).
BENCHMARK(BM_ScriptMidi_Script_Empty)->Arg(16)->Arg(256);
BENCHMARK(BM_ScriptMidi_Script_Typical)->Arg(16)->Arg(256);
BENCHMARK(BM_ScriptMidi_Compiled_Typical)->Arg(16)->Arg(256);
BENCHMARK(BM_ScriptMidi_JuceEngine_Empty)->Arg(16)->Arg(256);
BENCHMARK(BM_ScriptMidi_JuceEngine_Typical)->Arg(16)->Arg(256);
