/*
 * Replays a MIDI file offline through a freshly built plug-in and works out what became of each
 * note-on. play() first lists the note-ons as fates, then renders on a second thread while a
 * Recorder attached to the sampler logs handled notes and voice ends. Once that thread has joined,
 * the logs are matched to the fates in two passes: handled notes, which also tie event ids to
 * fates, then voice ends, which can turn a sounded note into a cut one. A fate that no report
 * reaches keeps its default, neverReached.
 */
#include "NoteReplay.h"

#include "OnsetCheck.h"

#include "frontend/FrontendProcessor.h"
#include "modules/synths/ModulatorSynth.h"
#include "modules/synths/ModulatorSynthChain.h"

#include <cmath>
#include <thread>

namespace mivo::expansion
{
juce::String NoteFate::describe() const
{
    juce::String text = (isDropped() ? "dropped at " : "sounded at ") + juce::String(time, 3) + " s (key "
                        + juce::String(note) + ", velocity " + juce::String(velocity) + ")";

    switch (kind)
    {
        case Kind::sounded: break;
        case Kind::neverReached: text << ": it never reached the sampler (a MIDI processor ignored it)"; break;
        case Kind::bypassed: text << ": the sampler is bypassed"; break;
        case Kind::noZone: text << ": no zone fits its key, velocity and round-robin group"; break;
        case Kind::cut: text << ": ended by " << cutBy << " after " << juce::String(cutAfterSeconds * 1000.0, 1) << " ms"; break;
    }

    return text;
}

namespace
{
/** Collects what the sampler reports on the render thread; sized before the render starts. */
struct Recorder : public ModulatorSynth::NoteObserver
{
    struct Handled
    {
        int64_t sample;
        int note, eventId, numVoices;
        Outcome outcome;
    };

    struct Ended
    {
        int64_t sample;
        int eventId;
        Cut reason;
    };

    // One note-on can have several voices, hence four times as many slots for voice ends as for
    // handled notes.
    explicit Recorder(size_t capacity)
    {
        handled.reserve(capacity);
        ended.reserve(capacity * 4);
    }

    void noteOnHandled(const MivoEvent& e, Outcome outcome, int numVoices) override
    {
        // A report beyond the reserved capacity is discarded, so push_back never reallocates on
        // the render thread.
        if (handled.size() < handled.capacity())
            handled.push_back({ blockStart + e.getTimestamp(), e.getNoteNumber(), e.getEventId(), numVoices, outcome });
    }

    void voiceCut(const MivoEvent& e, Cut reason) override
    {
        // A voice end carries only the start of its block, so a time derived from it can be up to
        // a block early: 10.7 ms for 512 samples at 48 kHz.
        if (ended.size() < ended.capacity())
            ended.push_back({ blockStart, e.getEventId(), reason });
    }

    int64_t blockStart = 0;
    std::vector<Handled> handled;
    std::vector<Ended> ended;
};

juce::String describeCut(ModulatorSynth::NoteObserver::Cut c)
{
    using Cut = ModulatorSynth::NoteObserver::Cut;
    return c == Cut::voiceLimit ? "the voice limit" : c == Cut::retrigger ? "a retrigger of its key" : "a killed note (choke group)";
}
} // namespace

juce::Result NoteReplay::play(const juce::File& stateChunk, const juce::File& midiFile, double sampleRate, int blockSize,
                              std::vector<NoteFate>& fates)
{
    fates.clear();
    juce::MidiMessageSequence sequence;

    if (! OnsetCheck::readMidiFile(midiFile, sequence))
        return juce::Result::fail("cannot read the MIDI file " + midiFile.getFullPathName());

    juce::MemoryBlock chunk;

    // The size is tested before loading, so a larger file is never read into memory and the size
    // passed to setStateInformation() fits an int.
    if (stateChunk.getSize() > 64 * 1024 * 1024 || ! stateChunk.loadFileAsData(chunk) || chunk.isEmpty())
        return juce::Result::fail("cannot read the state " + stateChunk.getFullPathName());

    if (sampleRate < 8000.0 || blockSize < 16 || blockSize > 8192)
        return juce::Result::fail("no sane rate and block size");

    // This runs before the render because the recorder's capacity comes from the number of fates.
    // isNoteOn() is false for velocity 0, which MIDI treats as a note-off, so such events get no
    // fate.
    for (int i = 0; i < sequence.getNumEvents(); ++i)
    {
        const auto& m = sequence.getEventPointer(i)->message;

        if (m.isNoteOn())
        {
            NoteFate fate;
            fate.time = m.getTimeStamp();
            fate.note = m.getNoteNumber();
            fate.velocity = m.getVelocity();
            fates.push_back(fate);
        }
    }

    std::unique_ptr<FrontendProcessor> plugin(createFrontendProcessorFromEmbeddedData());
    auto* sampler = dynamic_cast<ModulatorSynth*>(Processor::findProcessorWithId(plugin->getMainSynthChain(), "Sampler"));

    if (sampler == nullptr)
        return juce::Result::fail("the plug-in's module tree has no sampler");

    plugin->setStateInformation(chunk.getData(), (int) chunk.getSize());
    plugin->setNonRealtime(true);
    plugin->setRateAndBufferSizeDetails(sampleRate, blockSize);
    plugin->prepareToPlay(sampleRate, blockSize);

    Recorder recorder(fates.size() + 16);
    sampler->setNoteObserver(&recorder);

    // Renders one second past the last event: an end time of 2.5 s at 48 kHz gives 168000 samples.
    const auto total = (int64_t) std::ceil((sequence.getEndTime() + 1.0) * sampleRate);

    // On a thread of its own, as the host's audio thread plays.
    std::thread audioThread([&] {
        const int numChannels = juce::jmax(1, plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer(numChannels, blockSize);
        juce::MidiBuffer midi;
        int next = 0;

        for (int64_t pos = 0; pos < total; pos += blockSize)
        {
            buffer.clear();
            midi.clear();

            // next carries over between blocks, so each event is visited once; stopping at the
            // first later event relies on the sequence being sorted. With blocks of 512 at 48 kHz,
            // an event at 0.02 s is sample 960 and goes into the second block at offset 448.
            for (; next < sequence.getNumEvents(); ++next)
            {
                const auto& m = sequence.getEventPointer(next)->message;
                const auto at = (int64_t) std::floor(m.getTimeStamp() * sampleRate);

                if (at >= pos + blockSize)
                    break;

                if (! m.isMetaEvent())
                    midi.addEvent(m, (int) juce::jmax<int64_t>(0, at - pos));
            }

            recorder.blockStart = pos;
            plugin->processBlock(buffer, midi);
        }
    });

    audioThread.join();
    // The recorder is destroyed before the plug-in, so the sampler must give up its pointer here,
    // after the render thread has ended.
    sampler->setNoteObserver(nullptr);
    plugin->releaseResources();

    // Each report goes to the nearest note-on of its key that has none yet, within a block.
    std::vector<bool> taken(fates.size(), false);
    std::vector<std::pair<int, size_t>> byEventId; // event id -> fate

    for (const auto& h : recorder.handled)
    {
        int best = -1;
        double bestDistance = (double) blockSize / sampleRate;

        for (size_t i = 0; i < fates.size(); ++i)
        {
            const auto distance = std::abs(fates[i].time - (double) h.sample / sampleRate);

            // A tie goes to the later note-on, and taken keeps two reports from claiming the same
            // fate, so doubled notes on one key each get their own.
            if (! taken[i] && fates[i].note == h.note && distance <= bestDistance)
            {
                best = (int) i;
                bestDistance = distance;
            }
        }

        if (best < 0)
            continue;

        taken[(size_t) best] = true;
        auto& f = fates[(size_t) best];
        using Outcome = ModulatorSynth::NoteObserver::Outcome;
        f.kind = h.outcome == Outcome::started ? NoteFate::Kind::sounded
                 : h.outcome == Outcome::bypassed ? NoteFate::Kind::bypassed
                                                  : NoteFate::Kind::noZone;
        byEventId.emplace_back(h.eventId, (size_t) best);
    }

    for (const auto& e : recorder.ended)
    {
        // Event ids wrap: the latest note-on with the id is the one its voice played.
        for (auto it = byEventId.rbegin(); it != byEventId.rend(); ++it)
        {
            if (it->first != e.eventId)
                continue;

            auto& f = fates[it->second];
            // The stamp is a block start and may precede the note itself, hence the clamp to zero.
            const auto after = juce::jmax(0.0, (double) e.sample / sampleRate - f.time);

            // The first early end decides; later ones find the kind already changed. A note at 1.0
            // s whose voice end is stamped 48640 at 48 kHz gives 13.3 ms, which is below
            // audibleSeconds, so it becomes cut.
            if (f.kind == NoteFate::Kind::sounded && after < audibleSeconds)
            {
                f.kind = NoteFate::Kind::cut;
                f.cutBy = describeCut(e.reason);
                f.cutAfterSeconds = after;
            }

            break;
        }
    }

    return juce::Result::ok();
}

// Takes the first fate within tolerance, not the nearest, and swaps it only for one that sounded
// if the current one was dropped. The result is therefore a dropped note only when all fates in
// reach were dropped. The pointer refers into the caller's vector and lasts only as long as its
// elements stay in place.
const NoteFate* NoteReplay::find(const std::vector<NoteFate>& fates, double time, double tolerance)
{
    const NoteFate* best = nullptr;

    for (const auto& f : fates)
        if (std::abs(f.time - time) <= tolerance && (best == nullptr || (best->isDropped() && ! f.isDropped())))
            best = &f;

    return best;
}
} // namespace mivo::expansion
