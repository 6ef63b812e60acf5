// Cost per event of the built-in MIDI processors (channel filter, channel setter, CC swapper,
// MIDI muter, legato with its artificial notes) against a script MIDI processor running the same logic in the interpreter,
// on the same stream of note and controller events; and the arpeggiator's step at 8, 32 and
// 128 held keys with an octave range of 4. Both sides must leave the same events behind.
#include "bench/BenchCommon.h"

#include "scripting/modules/builtin/Arpeggiator.h"
#include "scripting/modules/builtin/HardcodedScriptFactoryType.h"
#include "scripting/processor/ScriptMidiProcessor.h"

#include <juce_events/juce_events.h>

#include <thread>
#include <utility>
#include <vector>

namespace
{
using namespace mivo;

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr int numEvents = 256;

// Appended to every case's script in runProcessor, so the scripts in the table spell out only
// their init code and the note and controller callbacks.
const char* const callbacksTail = "function onTimer()\n{\n}\nfunction onControl(number, value)\n{\n}\n";

struct Case
{
    // Looked up by name in the MIDI chain's factory. A new case needs a type which that factory
    // creates as a HardcodedScriptProcessor, because runProcessor uses the cast result straight
    // away.
    const char* type;
    // Each name is resolved to an index through the processor's own content, so it must match a
    // component name there. An empty list leaves the processor at its defaults.
    std::vector<std::pair<const char*, double>> controls; // set before timing
    const char* script; // the same logic as callbacks: onInit, onNoteOn, onNoteOff, onController
};

// The benchmark functions at the end pick their case by position, so reordering or inserting
// entries means changing those indices too. The values in a case's controls and the constants in
// its script have to agree: channel 3 appears in both halves of the channel filter, for example,
// and lets through the 64 of 256 stream events with i % 4 == 2.
const Case cases[] = {
    { "ChannelFilter", { { "channelNumber", 3 } },
      "function onNoteOn()\n{\n\tif (Message.getChannel() != 3) Message.ignoreEvent(true);\n}\n"
      "function onNoteOff()\n{\n\tif (Message.getChannel() != 3) Message.ignoreEvent(true);\n}\n"
      "function onController()\n{\n\tif (Message.getChannel() != 3) Message.ignoreEvent(true);\n}\n" },
    { "ChannelSetter", { { "channelNumber", 9 } },
      "function onNoteOn()\n{\n\tMessage.setChannel(9);\n}\nfunction onNoteOff()\n{\n\tMessage.setChannel(9);\n}\n"
      "function onController()\n{\n\tMessage.setChannel(9);\n}\n" },
    { "CCSwapper", { { "FirstCC", 1 }, { "SecondCC", 11 } },
      "function onNoteOn()\n{\n}\nfunction onNoteOff()\n{\n}\n"
      "function onController()\n{\n\tvar n = Message.getControllerNumber();\n"
      "\tif (n == 1) Message.setControllerNumber(11);\n\telse if (n == 11) Message.setControllerNumber(1);\n}\n" },
    // The muter lets the note-offs of held keys through, as the script does.
    { "MidiMuter", { { "ignoreButton", 1 }, { "fixStuckNotes", 1 } },
      "reg held = [];\nfor (i = 0; i < 128; i++) held.push(0);\n"
      "function onNoteOn()\n{\n\tMessage.ignoreEvent(true);\n\theld[Message.getNoteNumber()] = 1;\n}\n"
      "function onNoteOff()\n{\n\tif (held[Message.getNoteNumber()] == 0) Message.ignoreEvent(true);\n"
      "\theld[Message.getNoteNumber()] = 0;\n}\nfunction onController()\n{\n}\n" },
    // The legato processor: the key-off retrigger through the Synth object's event ids.
    { "LegatoWithRetrigger", {},
      "var lastNote = -1;\nvar lastId = -1;\nvar lastChannel = 1;\nvar retrigNote = -1;\nvar retrigChannel = -1;\nvar lastVelo = 0;\n"
      "function onNoteOn()\n{\n\tvar id = Message.makeArtificial();\n"
      "\tif (lastNote != -1)\n\t{\n\t\tSynth.noteOffByEventId(lastId);\n\t\tretrigNote = lastNote;\n\t\tretrigChannel = lastChannel;\n\t}\n"
      "\tlastId = id;\n\tlastNote = Message.getNoteNumber();\n\tlastVelo = Message.getVelocity();\n\tlastChannel = Message.getChannel();\n}\n"
      "function onNoteOff()\n{\n\tvar n = Message.getNoteNumber();\n\tvar c = Message.getChannel();\n"
      "\tif (n == lastNote && c == lastChannel)\n\t{\n\t\tMessage.ignoreEvent(true);\n\t\tSynth.noteOffByEventId(lastId);\n\t}\n"
      "\tif (n == retrigNote && c == retrigChannel)\n\t{\n\t\tretrigNote = -1;\n\t\tretrigChannel = -1;\n\t}\n"
      "\tif (n != lastNote) return;\n"
      "\tif (retrigNote != -1)\n\t{\n\t\tlastId = Synth.addNoteOn(retrigChannel, retrigNote, lastVelo, 0);\n"
      "\t\tlastNote = retrigNote;\n\t\tlastChannel = retrigChannel;\n\t\tretrigNote = -1;\n\t\tretrigChannel = -1;\n\t}\n"
      "\telse\n\t\tlastNote = -1;\n}\nfunction onController()\n{\n}\n" },
};

/** Notes and controllers on channels 1 to 4; controllers alternate 1, 11 and 7. */
MivoEventBuffer makeStream()
{
    MivoEventBuffer b;

    for (int i = 0; i < numEvents; ++i)
    {
        const int channel = 1 + i % 4;
        // Each group of three events shares one note number, which climbs from 40 to 79 and then
        // starts over.
        const int note = 40 + (i / 3) % 40;
        // The note-off releases the note of the previous group, so neighbouring notes overlap. It
        // also lands on the right channel, because it comes four events after its note-on: i = 3
        // starts note 41 on channel 4, and i = 7 gives 42 - 1 = 41 on channel 4 again. The very
        // first note-off (i = 1, note 39) has no note-on before it.
        juce::MidiMessage m = i % 3 == 0   ? juce::MidiMessage::noteOn(channel, note, (uint8_t) 100)
                              : i % 3 == 1 ? juce::MidiMessage::noteOff(channel, note - 1)
                                           : juce::MidiMessage::controllerEvent(channel, i % 2 == 0 ? 1 : (i % 5 == 0 ? 7 : 11), 64);
        MivoEvent e(m);
        // Ids run from 1 to 256, so they are distinct and none is 0. The timestamps 0 to 255 fit
        // into one block of 512 samples.
        e.setEventId((uint16_t) (i + 1));
        e.setTimestamp(i);
        b.addEvent(e);
    }

    return b;
}

/** A generator in a root chain with one MIDI processor (built-in or script). */
struct Rig
{
    Rig() { mc.root.prepareToPlay(sampleRate, blockSize); }

    ~Rig()
    {
        // The destructor body runs before the member mc is destroyed, so the script thread stops
        // while its controller still exists.
        if (auto* st = mc.getScriptThread())
            st->stop();
    }

    // The handler receives the raw pointer and nothing here deletes it. The caller may go on using
    // the returned pointer only as long as this Rig lives.
    MidiProcessor* add(MidiProcessor* p)
    {
        mc.root.getMidiChain()->getHandler()->add(p, nullptr);
        return p;
    }

    bench::Controller<> mc;
};

/** Runs the stream through the processor on an audio thread; the processed copy. */
template <class F>
void onAudioThread(MainController& mc, F&& f)
{
    // The thread is registered for exactly the time f runs. A benchmark loop placed inside f
    // starts and stops its timer on this thread, so creating and joining the thread is not timed.
    std::thread t([&] {
        mc.getKillStateHandler().addCurrentThreadAsAudioThread();
        f();
        mc.getKillStateHandler().removeCurrentThreadAsAudioThread();
    });
    // Waiting here is what allows the callers' lambdas to capture locals by reference and lets
    // them read the results afterwards without further synchronisation.
    t.join();
}

/** The stream through the processor; the events it scheduled (artificial notes and their
    note-offs) are appended after the processed ones, and the chain's future buffer is emptied. */
MivoEventBuffer runOnce(MidiProcessor* p, const MivoEventBuffer& stream, MivoEventBuffer& future)
{
    // Processors change events in place (ignored flag, channel, controller number), so every pass
    // needs its own copy of the untouched stream. This copy is part of the timing on both sides.
    MivoEventBuffer copy;
    copy.copyFrom(stream);

    for (auto& e : copy)
        p->processMivoEvent(e);

    for (const auto& e : future)
        copy.addEvent(e);

    // Without this, the next pass would append the scheduled events of all earlier passes as well,
    // and both the result and the cost would grow with the iteration count.
    future.clear();
    return copy;
}

bool sameEvents(const MivoEventBuffer& a, const MivoEventBuffer& b)
{
    // A differing number of scheduled notes already shows up here, and equal counts keep b[i] in
    // range below.
    if (a.getNumEvents() != b.getNumEvents())
        return false;

    for (int i = 0; i < a.getNumEvents(); ++i)
    {
        const auto& x = a[i];
        const auto& y = b[i];

        // Ids are drawn from the controller's counter, so only the events' contents compare.
        if (x.getType() != y.getType() || x.isIgnored() != y.isIgnored() || x.getChannel() != y.getChannel()
            || x.getControllerNumber() != y.getControllerNumber() || x.getNoteNumber() != y.getNoteNumber()
            || x.getVelocity() != y.getVelocity() || x.isArtificial() != y.isArtificial())
            return false;
    }

    return true;
}

void runProcessor(benchmark::State& state, const Case& c, bool builtIn)
{
    // Declared first and therefore destroyed last, after every Rig in this function.
    juce::ScopedJuceInitialiser_GUI gui;
    const auto stream = makeStream();
    // Lives outside the script's block because it is compared after that Rig is gone.
    MivoEventBuffer reference;

    // The script side first: its result is what the built-in one must match.
    {
        Rig rig;
        auto* script = new JavascriptMidiProcessor(&rig.mc, "Script");
        rig.add(script);
        script->splitScriptIntoSnippets(juce::String(c.script) + callbacksTail);

        // A script that does not compile skips the built-in variant too, since there would be
        // nothing to compare it with.
        if (script->runCompilation().r.failed())
        {
            state.SkipWithError(script->getLastErrorMessage().toRawUTF8());
            return;
        }

        auto& future = rig.mc.root.getMidiChain()->getFutureEvents();
        // The reference is the first pass after compilation. Some scripts keep state between
        // passes, such as held keys or the last note, so only first passes of fresh processors are
        // comparable.
        onAudioThread(rig.mc, [&] { reference = runOnce(script, stream, future); });

        if (! builtIn)
        {
            onAudioThread(rig.mc, [&] {
                for (auto _ : state)
                {
                    auto out = runOnce(script, stream, future);
                    benchmark::DoNotOptimize(out);
                }
            });
        }
    }

    if (builtIn)
    {
        Rig rig;
        auto* f = rig.mc.root.getMidiChain()->getFactoryType();
        auto* p = dynamic_cast<HardcodedScriptProcessor*>(f->createProcessor(f->getProcessorTypeIndex(c.type), "BuiltIn"));
        rig.add(p);

        for (const auto& [name, value] : c.controls)
            p->setAttribute(p->getContent()->getComponentIndex(name), (float) value, juce::dontSendNotification);

        auto& future = rig.mc.root.getMidiChain()->getFutureEvents();
        MivoEventBuffer out;
        // Also a first pass on a fresh processor, with the controls already set, to match the way
        // the reference was made.
        onAudioThread(rig.mc, [&] { out = runOnce(p, stream, future); });

        // Timing starts only once both sides are known to do the same work on this stream.
        if (! sameEvents(out, reference))
        {
            state.SkipWithError("the built-in processor and the script disagree");
            return;
        }

        onAudioThread(rig.mc, [&] {
            for (auto _ : state)
            {
                auto result = runOnce(p, stream, future);
                benchmark::DoNotOptimize(result);
            }
        });
    }

    state.SetItemsProcessed(state.iterations() * numEvents);
    // The rate is events per second, and kInvert turns it into seconds per event: 1000 iterations
    // cover 256000 events, and 0.0256 s for them gives 1e-7, printed as 100n.
    state.counters["ns_per_event"] = benchmark::Counter(double(numEvents) * double(state.iterations()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** One arpeggiator step (a timer callback) with the keys held and an octave range of 4. */
void runArpeggiatorStep(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const int numKeys = (int) state.range(0);
    Rig rig;
    auto* f = rig.mc.root.getMidiChain()->getFactoryType();
    auto* arp = dynamic_cast<Arpeggiator*>(f->createProcessor(f->getProcessorTypeIndex("Arpeggiator"), "Arp"));
    rig.add(arp);

    const auto set = [arp](const char* name, float v) {
        arp->setAttribute(arp->getContent()->getComponentIndex(name), v, juce::dontSendNotification);
    };

    set("OctaveRange", 4);
    set("SequenceComboBox", Arpeggiator::UpDown);

    auto& future = rig.mc.root.getMidiChain()->getFutureEvents();
    bool ok = true;

    onAudioThread(rig.mc, [&] {
        for (int k = 0; k < numKeys; ++k)
        {
            // The modulo keeps the note within 0 to 127, and k + 1 keeps the id above 0.
            MivoEvent e(juce::MidiMessage::noteOn(1, k % 128, (uint8_t) 100));
            e.setEventId((uint16_t) (k + 1));
            arp->processMivoEvent(e);
            // Drops whatever the note-on scheduled, so the timed steps start with an empty buffer.
            future.clear();
        }

        // Repeated notes count once, hence the cap at 128. A slot of 0 or more is required because
        // the timer event built next carries it.
        ok = arp->getNumHeldNotes() == juce::jmin(numKeys, 128) && arp->getTimerSlot() >= 0;
        const auto timer = MivoEvent::createTimerEvent((uint8_t) arp->getTimerSlot(), 0);

        for (auto _ : state)
        {
            // Processing marks the event as ignored, so each step starts from a fresh copy. That
            // mark is also the evidence that the arpeggiator took the event as its own, and a
            // single miss leaves ok false for good.
            auto e = timer;
            arp->processMivoEvent(e);
            ok = ok && e.isIgnored();
            future.clear();
        }
    });

    if (! ok)
        state.SkipWithError("the steps did not run");

    state.counters["steps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
} // namespace

// Each pair shares a case index and differs only in the flag. The script variant times the
// interpreter, while the other still runs the script once for its reference.
static void BM_BuiltInMidi_ChannelFilter(benchmark::State& s) { runProcessor(s, cases[0], true); }
static void BM_BuiltInMidi_ChannelFilter_Script(benchmark::State& s) { runProcessor(s, cases[0], false); }
static void BM_BuiltInMidi_ChannelSetter(benchmark::State& s) { runProcessor(s, cases[1], true); }
static void BM_BuiltInMidi_ChannelSetter_Script(benchmark::State& s) { runProcessor(s, cases[1], false); }
static void BM_BuiltInMidi_CCSwapper(benchmark::State& s) { runProcessor(s, cases[2], true); }
static void BM_BuiltInMidi_CCSwapper_Script(benchmark::State& s) { runProcessor(s, cases[2], false); }
static void BM_BuiltInMidi_MidiMuter(benchmark::State& s) { runProcessor(s, cases[3], true); }
static void BM_BuiltInMidi_MidiMuter_Script(benchmark::State& s) { runProcessor(s, cases[3], false); }
static void BM_BuiltInMidi_Legato(benchmark::State& s) { runProcessor(s, cases[4], true); }
static void BM_BuiltInMidi_Legato_Script(benchmark::State& s) { runProcessor(s, cases[4], false); }
static void BM_BuiltInMidi_ArpeggiatorStep(benchmark::State& s) { runArpeggiatorStep(s); }

BENCHMARK(BM_BuiltInMidi_ChannelFilter);
BENCHMARK(BM_BuiltInMidi_ChannelFilter_Script);
BENCHMARK(BM_BuiltInMidi_ChannelSetter);
BENCHMARK(BM_BuiltInMidi_ChannelSetter_Script);
BENCHMARK(BM_BuiltInMidi_CCSwapper);
BENCHMARK(BM_BuiltInMidi_CCSwapper_Script);
BENCHMARK(BM_BuiltInMidi_MidiMuter);
BENCHMARK(BM_BuiltInMidi_MidiMuter_Script);
BENCHMARK(BM_BuiltInMidi_Legato);
BENCHMARK(BM_BuiltInMidi_Legato_Script);
// The arguments are the numbers of held keys; 128 covers every MIDI note once.
BENCHMARK(BM_BuiltInMidi_ArpeggiatorStep)->Arg(8)->Arg(32)->Arg(128);
