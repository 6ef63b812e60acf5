// Per-block cost of the event path: filling and sorting a full 256-event buffer, raster alignment,
// id assignment, with juce::MidiBuffer::addEvent and a sorted std::vector as peers.
#include <benchmark/benchmark.h>

#include "toolkit/events/EventIdHandler.h"
#include "toolkit/events/MivoEventBuffer.h"

#include <algorithm>
#include <random>
#include <vector>

using mivo::MivoEvent;
using mivo::MivoEventBuffer;

namespace
{
constexpr int numEvents = MivoEventBuffer::capacity;
constexpr int blockSize = 512;

struct TimedMessage
{
    juce::MidiMessage message;
    int sample;
};

/** 256 note and controller messages with random sample positions, in random order. */
std::vector<TimedMessage> makeRandomMessages(unsigned seed = 1)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> sample(0, blockSize - 1), note(0, 127), kind(0, 3);
    std::vector<TimedMessage> messages;

    for (int i = 0; i < numEvents; ++i)
    {
        const int n = note(rng);
        juce::MidiMessage m;
        switch (kind(rng))
        {
            case 0: m = juce::MidiMessage::noteOn(1 + (i & 15), n, (uint8_t) 100); break;
            case 1: m = juce::MidiMessage::noteOff(1 + (i & 15), n); break;
            case 2: m = juce::MidiMessage::controllerEvent(1, n, 64); break;
            default: m = juce::MidiMessage::pitchWheel(1, n * 64); break;
        }
        messages.push_back({ m, sample(rng) });
    }

    return messages;
}

std::vector<MivoEvent> toEvents(const std::vector<TimedMessage>& messages)
{
    std::vector<MivoEvent> events;
    for (const auto& m : messages)
    {
        MivoEvent e(m.message);
        e.setTimestamp(m.sample);
        events.push_back(e);
    }
    return events;
}

juce::MidiBuffer makeMidiBuffer(const std::vector<TimedMessage>& messages)
{
    juce::MidiBuffer midi;
    for (const auto& m : messages)
        midi.addEvent(m.message, m.sample);
    return midi;
}
} // namespace

// Sorted insertion of 256 events in random order, then alignment to the 8-sample raster.
static void EventBuffer_AddEventRandomThenAlign(benchmark::State& state)
{
    const auto events = toEvents(makeRandomMessages());
    MivoEventBuffer buffer;

    for (auto _ : state)
    {
        buffer.clear();
        for (const auto& e : events)
            buffer.addEvent(e);
        buffer.alignTimestampsToRaster(blockSize);
        benchmark::DoNotOptimize(buffer);
    }
    state.SetItemsProcessed(state.iterations() * numEvents);
}
BENCHMARK(EventBuffer_AddEventRandomThenAlign);

// Peer: JUCE's MidiBuffer also inserts sorted (a binary search and a byte-block move).
static void JuceMidiBuffer_AddEventRandom(benchmark::State& state)
{
    const auto messages = makeRandomMessages();
    juce::MidiBuffer midi;
    midi.ensureSize(4096);

    for (auto _ : state)
    {
        midi.clear();
        for (const auto& m : messages)
            midi.addEvent(m.message, m.sample);
        benchmark::DoNotOptimize(midi.data.getRawDataPointer());
    }
    state.SetItemsProcessed(state.iterations() * numEvents);
}
BENCHMARK(JuceMidiBuffer_AddEventRandom);

// Peer: a reserved std::vector with std::upper_bound (stable, binary search).
static void StdVector_UpperBoundInsertRandom(benchmark::State& state)
{
    const auto events = toEvents(makeRandomMessages());
    std::vector<MivoEvent> v;
    v.reserve(numEvents);
    const auto byTime = [](const MivoEvent& a, const MivoEvent& b) { return a.getTimestamp() < b.getTimestamp(); };

    for (auto _ : state)
    {
        v.clear();
        for (const auto& e : events)
            v.insert(std::upper_bound(v.begin(), v.end(), e, byTime), e);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * numEvents);
}
BENCHMARK(StdVector_UpperBoundInsertRandom);

// Worst case of the forward scan: every event lands at the end.
static void EventBuffer_AddEventAscending(benchmark::State& state)
{
    auto events = toEvents(makeRandomMessages());
    std::stable_sort(events.begin(), events.end(),
                     [](const MivoEvent& a, const MivoEvent& b) { return a.getTimestamp() < b.getTimestamp(); });
    MivoEventBuffer buffer;

    for (auto _ : state)
    {
        buffer.clear();
        for (const auto& e : events)
            buffer.addEvent(e);
        benchmark::DoNotOptimize(buffer);
    }
    state.SetItemsProcessed(state.iterations() * numEvents);
}
BENCHMARK(EventBuffer_AddEventAscending);

// The controller's per-block path: the host's MidiBuffer (already in sample order) into events, on the raster.
static void EventBuffer_FillFromMidiBufferThenAlign(benchmark::State& state)
{
    const auto midi = makeMidiBuffer(makeRandomMessages());
    MivoEventBuffer buffer;

    for (auto _ : state)
    {
        buffer.fillFromMidiBuffer(midi);
        buffer.alignTimestampsToRaster(blockSize);
        benchmark::DoNotOptimize(buffer);
    }
    state.SetItemsProcessed(state.iterations() * numEvents);
}
BENCHMARK(EventBuffer_FillFromMidiBufferThenAlign);

// The whole block as a host delivers it: MidiBuffer filled in random order, converted, aligned.
static void Block_MidiBufferRandomToAlignedEvents(benchmark::State& state)
{
    const auto messages = makeRandomMessages();
    juce::MidiBuffer midi;
    midi.ensureSize(4096);
    MivoEventBuffer buffer;

    for (auto _ : state)
    {
        midi.clear();
        for (const auto& m : messages)
            midi.addEvent(m.message, m.sample);
        buffer.fillFromMidiBuffer(midi);
        buffer.alignTimestampsToRaster(blockSize);
        benchmark::DoNotOptimize(buffer);
    }
    state.SetItemsProcessed(state.iterations() * numEvents);
}
BENCHMARK(Block_MidiBufferRandomToAlignedEvents);

// Re-sorting a full buffer after timestamps were changed in place.
static void EventBuffer_SortByTimestamp(benchmark::State& state)
{
    const auto events = toEvents(makeRandomMessages());
    MivoEventBuffer buffer;

    for (auto _ : state)
    {
        state.PauseTiming();
        buffer.clear();
        for (const auto& e : events)
            buffer.insertAt(e, buffer.getNumEvents()); // unsorted
        state.ResumeTiming();
        buffer.sortByTimestamp();
        benchmark::DoNotOptimize(buffer);
    }
    state.SetItemsProcessed(state.iterations() * numEvents);
}
BENCHMARK(EventBuffer_SortByTimestamp);

// Numbering a full block: 128 note-ons and their 128 note-offs.
static void EventIdHandler_AssignEventIds(benchmark::State& state)
{
    MivoEventBuffer source;
    for (int i = 0; i < numEvents / 2; ++i)
    {
        MivoEvent on(MivoEvent::Type::NoteOn, uint8_t(i), 100, uint8_t(1 + (i & 15)));
        on.setTimestamp(i);
        source.addEvent(on);
    }
    for (int i = 0; i < numEvents / 2; ++i)
    {
        MivoEvent off(MivoEvent::Type::NoteOff, uint8_t(i), 0, uint8_t(1 + (i & 15)));
        off.setTimestamp(256 + i);
        source.addEvent(off);
    }

    MivoEventBuffer master;
    mivo::EventIdHandler handler(master);

    for (auto _ : state)
    {
        master.copyFrom(source);
        handler.assignEventIds();
        benchmark::DoNotOptimize(master);
    }
    state.SetItemsProcessed(state.iterations() * numEvents);
}
BENCHMARK(EventIdHandler_AssignEventIds);

// Walking a full buffer with the iterator.
static void EventBuffer_IterateFull(benchmark::State& state)
{
    const auto midi = makeMidiBuffer(makeRandomMessages());
    MivoEventBuffer buffer;
    buffer.fillFromMidiBuffer(midi);

    for (auto _ : state)
    {
        MivoEventBuffer::ConstIterator it(buffer);
        MivoEvent e;
        int pos = 0, sum = 0;
        while (it.nextEvent(e, pos))
            sum += pos + e.getNoteNumber();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * numEvents);
}
BENCHMARK(EventBuffer_IterateFull);
