// The MIDI player: importing a large multi-track file against JUCE's reader with its own track
// conversion, the player's block against walking a juce::MidiMessageSequence into a
// juce::MidiBuffer over the same tick range, and the note-on times of a groove against Debian's
// FluidSynth player playing the same file.
#include "bench/BenchCommon.h"

#include "modules/core/MidiProcessor.h"
#include "modules/midi/MidiPlayer.h"

#include <fluidsynth.h>

#include <chrono>

namespace
{
using namespace mivo;
using namespace mivo::bench;

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr double ticksPerBlock = blockSize * 960.0 / 22050.0; // 120 BPM

/** About 1 MB: sixteen tracks of notes and controllers, a tempo change every bar in track 1. */
const juce::MemoryBlock& largeFileBytes()
{
    static const juce::MemoryBlock bytes = [] {
        juce::MidiFile file;
        file.setTicksPerQuarterNote(480);
        juce::Random random(3);

        for (int t = 0; t < 16; ++t)
        {
            juce::MidiMessageSequence track;

            for (int i = 0; i < 7000; ++i)
            {
                const double tick = i * 60.0;
                const int note = 36 + random.nextInt(60);
                track.addEvent(juce::MidiMessage::noteOn(1 + t % 16, note, (juce::uint8) (1 + random.nextInt(126))).withTimeStamp(tick));
                track.addEvent(juce::MidiMessage::noteOff(1 + t % 16, note).withTimeStamp(tick + 40.0));

                if (i % 8 == 0)
                    track.addEvent(juce::MidiMessage::controllerEvent(1 + t % 16, 1, random.nextInt(128)).withTimeStamp(tick));

                if (t == 0 && i % 32 == 0)
                    track.addEvent(juce::MidiMessage::tempoMetaEvent(400000 + random.nextInt(200000)).withTimeStamp(tick));
            }

            track.updateMatchedPairs();
            file.addTrack(track);
        }

        juce::MemoryOutputStream out;
        file.writeTo(out, 1);
        return out.getMemoryBlock();
    }();

    return bytes;
}

int countNoteOns(const juce::MidiMessageSequence& s)
{
    int n = 0;

    for (auto* e : s)
        n += e->message.isNoteOn() ? 1 : 0;

    return n;
}

/** Reads the large file and converts it every iteration; convert answers the note-ons it kept. */
template <class F>
void runImport(benchmark::State& state, F&& convert)
{
    const auto& bytes = largeFileBytes();
    int notes = 0;

    for (auto _ : state)
    {
        juce::MemoryInputStream in(bytes, false);
        juce::MidiFile file;
        file.readFrom(in);
        notes = convert(file);
    }

    state.counters["MB"] = (double) bytes.getSize() / 1.0e6;
    state.counters["notes"] = notes;

    if (notes != 16 * 7000)
        state.SkipWithError("notes were lost");
}

void MidiImport_Sequence(benchmark::State& state)
{
    runImport(state, [](const juce::MidiFile& file) {
        MivoMidiSequence::Ptr s = new MivoMidiSequence();
        s->loadFrom(file);
        int notes = 0;

        for (int t = 0; t < s->getNumTracks(); ++t)
            notes += countNoteOns(*s->getReadPointer(t));

        benchmark::DoNotOptimize(s.get());
        return notes;
    });
}
BENCHMARK(MidiImport_Sequence)->Unit(benchmark::kMillisecond);

void MidiImport_JuceTracksWithTempoMap(benchmark::State& state)
{
    runImport(state, [](const juce::MidiFile& file) {
        juce::MidiMessageSequence tempoMap, signatures;
        file.findAllTempoEvents(tempoMap);
        file.findAllTimeSigEvents(signatures);
        juce::OwnedArray<juce::MidiMessageSequence> tracks;
        int notes = 0;

        for (int t = 0; t < file.getNumTracks(); ++t)
        {
            auto* track = tracks.add(new juce::MidiMessageSequence(*file.getTrack(t)));
            track->updateMatchedPairs();
            notes += countNoteOns(*track);
        }

        benchmark::DoNotOptimize(tracks.getFirst());
        benchmark::DoNotOptimize(tempoMap.getNumEvents());
        return notes;
    });
}
BENCHMARK(MidiImport_JuceTracksWithTempoMap)->Unit(benchmark::kMillisecond);

/** One bar of 4/4 with controllers spread so that a 512-sample block holds the given number. */
juce::MidiMessageSequence denseTrack(int eventsPerBlock)
{
    juce::MidiMessageSequence track;
    const double length = 3840.0;

    if (eventsPerBlock > 0)
    {
        const double step = ticksPerBlock / eventsPerBlock;

        for (double t = 0.0; t < length; t += step)
            track.addEvent(juce::MidiMessage::controllerEvent(1, 1 + (int) t % 100, (int) t % 128).withTimeStamp(t));
    }

    track.addEvent(juce::MidiMessage::endOfTrack().withTimeStamp(length));
    return track;
}

/** A controller around a root whose MIDI chain holds one player, prepared at 44.1 kHz / 512. */
struct PlayerBench
{
    explicit PlayerBench(const juce::MidiMessageSequence& track, double speed = 1.0)
    {
        auto* chain = mc.root.getMidiChain();
        auto* f = chain->getFactoryType();
        player = dynamic_cast<MidiPlayer*>(f->createProcessor(f->getProcessorTypeIndex("MidiPlayer"), "Player"));
        chain->getHandler()->add(player, nullptr);
        mc.root.prepareToPlay(sampleRate, blockSize);

        juce::MidiFile file;
        file.setTicksPerQuarterNote(960);
        file.addTrack(track);
        MivoMidiSequence::Ptr s = new MivoMidiSequence();
        s->loadFrom(file);
        MivoMidiSequence::TimeSignature ts;
        ts.numBars = 1.0;
        s->setTimeSignature(ts);
        player->addSequence(s, true);
        player->setAttribute(MidiPlayer::PlaybackSpeed, (float) speed, juce::dontSendNotification);
        player->play(0);
    }

    Controller<> mc;
    MidiPlayer* player = nullptr;
};

/** The peer: the same tick range of the same track, walked with getNextIndexAtTime into a
    MidiBuffer, wrapping at the bar's end. */
struct SequenceWalker
{
    explicit SequenceWalker(const juce::MidiMessageSequence& t) : track(t) {}

    void block(juce::MidiBuffer& out, double ticks)
    {
        double done = 0.0;

        // Each pass ends at the bar's end or consumes the rest; a wrap always moves on.
        for (;;)
        {
            const double end = position + ticks - done;

            if (end < length)
            {
                walk(out, position, end, done);
                position = end;
                return;
            }

            walk(out, position, length, done);
            done += length - position;
            position = 0.0;
        }
    }

    void walk(juce::MidiBuffer& out, double from, double to, double done) const
    {
        const double samplesPerTick = blockSize / ticksPerBlock;

        for (int i = track.getNextIndexAtTime(from); i < track.getNumEvents(); ++i)
        {
            const auto& m = track.getEventPointer(i)->message;

            if (m.getTimeStamp() >= to)
                break;

            if (! m.isMetaEvent())
                out.addEvent(m, (int) ((done + m.getTimeStamp() - from) * samplesPerTick));
        }
    }

    juce::MidiMessageSequence track;
    double position = 0.0;
    const double length = 3840.0;
};

void MidiPlayer_Block(benchmark::State& state)
{
    const auto track = denseTrack((int) state.range(0));
    PlayerBench bench(track);
    MivoEventBuffer events;
    juce::int64 emitted = 0;

    for (auto _ : state)
    {
        events.clear();
        bench.player->preprocessWholeBlock(events, blockSize);
        emitted += events.getNumEvents();
        benchmark::DoNotOptimize(events.getNumEvents());
    }

    // The same blocks of the peer, capped as the event buffer caps them.
    SequenceWalker peer(track);
    juce::MidiBuffer buffer;
    juce::int64 expected = 0;

    for (int i = 0; i < (int) state.iterations(); ++i)
    {
        buffer.clear();
        peer.block(buffer, ticksPerBlock);
        expected += juce::jmin(buffer.getNumEvents(), MivoEventBuffer::capacity);
    }

    state.counters["events_per_block"] = state.iterations() > 0 ? (double) emitted / (double) state.iterations() : 0.0;

    // Both count a tick range by its start; a range boundary on an event may move it by one block.
    if (std::abs((double) (emitted - expected)) > 2.0 + 0.01 * (double) expected)
        state.SkipWithError(("the player emitted " + juce::String(emitted) + " events, the walk " + juce::String(expected)).toRawUTF8());
}
BENCHMARK(MidiPlayer_Block)->Arg(0)->Arg(100)->Arg(1000);

void MidiSequenceWalk_Block(benchmark::State& state)
{
    SequenceWalker peer(denseTrack((int) state.range(0)));
    juce::MidiBuffer buffer;

    for (auto _ : state)
    {
        buffer.clear();
        peer.block(buffer, ticksPerBlock);
        benchmark::DoNotOptimize(buffer.getNumEvents());
    }
}
BENCHMARK(MidiSequenceWalk_Block)->Arg(0)->Arg(100)->Arg(1000);

/** Speed 16 in the one-bar loop: every block walks sixteen blocks' worth; the worst is reported. */
void MidiPlayer_WorstBlockAtSpeed16(benchmark::State& state)
{
    PlayerBench bench(denseTrack(100), 16.0);
    MivoEventBuffer events;
    double worst = 0.0;

    for (auto _ : state)
    {
        events.clear();
        const auto start = std::chrono::steady_clock::now();
        bench.player->preprocessWholeBlock(events, blockSize);
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        worst = juce::jmax(worst, us);
        benchmark::DoNotOptimize(events.getNumEvents());
    }

    state.counters["worst_us"] = worst;
    state.counters["block_budget_us"] = 1.0e6 * blockSize / sampleRate;
}
BENCHMARK(MidiPlayer_WorstBlockAtSpeed16);
/** Four bars of swung sixteenths at 120 BPM, 960 per quarter. */
juce::MidiFile grooveFile()
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote(960);
    juce::MidiMessageSequence track;
    track.addEvent(juce::MidiMessage::tempoMetaEvent(500000).withTimeStamp(0));

    for (int i = 0; i < 64; ++i)
    {
        const double tick = i * 240.0 + (i % 2 == 1 ? 80.0 : 0.0);
        const int note = 36 + (i * 7) % 24;
        track.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8) 100).withTimeStamp(tick));
        track.addEvent(juce::MidiMessage::noteOff(1, note).withTimeStamp(tick + 120.0));
    }

    track.addEvent(juce::MidiMessage::endOfTrack().withTimeStamp(4 * 3840.0));
    track.updateMatchedPairs();
    file.addTrack(track);
    return file;
}

constexpr int grooveSamples = (int) (4 * 4 * 22050);

/** The time in ms of every note-on FluidSynth's player dispatches. Its player runs at the start
    of each 64-sample step of the synth, so the rate sets its granularity: 1.45 ms at 44.1 kHz,
    0.67 ms at 96 kHz, its highest rate. */
std::vector<double> fluidNoteOnTimes(const juce::MidiFile& file, double rate)
{
    struct Recorder
    {
        std::vector<double> times;
        juce::int64 now = 0;
        double rate = 0.0;
    } recorder;

    recorder.rate = rate;
    auto* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", rate);
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    auto* synth = new_fluid_synth(settings);
    auto* player = new_fluid_player(synth);

    juce::MemoryOutputStream out;
    file.writeTo(out, 1);
    fluid_player_add_mem(player, out.getData(), out.getDataSize());
    fluid_player_set_playback_callback(
        player,
        [](void* data, fluid_midi_event_t* e) {
            auto& r = *static_cast<Recorder*>(data);

            if (fluid_midi_event_get_type(e) == 0x90 && fluid_midi_event_get_velocity(e) > 0)
                r.times.push_back((double) r.now * 1000.0 / r.rate);

            return FLUID_OK;
        },
        &recorder);
    fluid_player_play(player);

    constexpr int step = 64;
    std::vector<float> left(step), right(step);
    const auto end = (juce::int64) ((double) grooveSamples / sampleRate * rate);

    for (recorder.now = 0; recorder.now < end; recorder.now += step)
        fluid_synth_write_float(synth, step, left.data(), 0, 1, right.data(), 0, 1);

    fluid_player_stop(player);
    delete_fluid_player(player);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return recorder.times;
}

/** Largest and mean distance of two lists of times; the largest amount a came early. */
struct TimeDiff
{
    TimeDiff(const std::vector<double>& a, const std::vector<double>& b)
    {
        const size_t n = juce::jmin(a.size(), b.size());

        for (size_t i = 0; i < n; ++i)
        {
            const double d = b[i] - a[i];
            mean += std::abs(d) / (double) n;
            max = juce::jmax(max, std::abs(d));
            aEarly = juce::jmax(aEarly, d);
        }
    }

    double max = 0.0, mean = 0.0, aEarly = 0.0;
};

/** The player renders the groove in 512-sample blocks; its note-ons are compared with FluidSynth's
    at its finest step (96 kHz; its 44.1 kHz figure is reported beside it) and with the times the
    file's tempo gives. */
void MidiPlayer_GrooveNoteOnsAgainstFluidSynth(benchmark::State& state)
{
    const auto file = grooveFile();
    const auto reference = fluidNoteOnTimes(file, 96000.0);
    const auto reference44k = fluidNoteOnTimes(file, sampleRate);
    std::vector<double> times;

    for (auto _ : state)
    {
        state.PauseTiming();
        PlayerBench bench(*file.getTrack(0));
        bench.player->getCurrentSequence()->setLengthInQuarters(16.0);
        bench.player->setAttribute(MidiPlayer::LoopEnabled, 0.0f, juce::dontSendNotification);
        times.clear();
        MivoEventBuffer events;
        state.ResumeTiming();

        for (juce::int64 block = 0; block * blockSize < grooveSamples; ++block)
        {
            events.clear();
            bench.player->preprocessWholeBlock(events, blockSize);
            bench.mc.root.getMidiChain()->getFutureEvents().clear();

            for (const auto& e : events)
                if (e.isNoteOn())
                    times.push_back((double) (block * blockSize + e.getTimestamp()) * 1000.0 / sampleRate);
        }
    }

    // 120 BPM at 960 per quarter: a tick lasts 500 / 960 ms.
    std::vector<double> exact;

    for (const auto* e : *file.getTrack(0))
        if (e->message.isNoteOn())
            exact.push_back(e->message.getTimeStamp() * 500.0 / 960.0);

    const TimeDiff fluid(times, reference), fluid44k(times, reference44k), fromFile(times, exact);

    state.counters["notes"] = (double) times.size();
    state.counters["mean_diff_ms"] = fluid.mean;
    state.counters["max_diff_ms"] = fluid.max;
    state.counters["fluid_early_max_ms"] = TimeDiff(reference, times).aEarly;
    state.counters["max_diff_44k_ms"] = fluid44k.max;
    state.counters["max_diff_file_ms"] = fromFile.max;

    if (times.size() != 64 || reference.size() != 64 || reference44k.size() != 64)
        state.SkipWithError(("note-ons: player " + juce::String((int) times.size()) + ", FluidSynth " + juce::String((int) reference.size())).toRawUTF8());
}
BENCHMARK(MidiPlayer_GrooveNoteOnsAgainstFluidSynth)->Unit(benchmark::kMillisecond)->Iterations(20);
} // namespace
