/*
 * Turns held notes into overlapping grains cut from an audio file or a multi-sample source. Note
 * events maintain the list of held notes; while it has entries, startGrain runs once per frame,
 * and when one is due it picks a note, looks up its sample and fills a free slot of the pool. A
 * started grain plays to its end without looking at the notes again. Grains keep raw pointers into
 * the bound data, so binding new data has to free them.
 */
#include "dsp_network/nodes/file/GranulatorNode.h"

#include "dsp_network/nodes/fx/ParameterHelpers.h"

#include <cmath>

namespace scriptnode::core
{
namespace
{
/** The root note of a single file: notes transpose against it. */
constexpr double singleFileRoot = 64.0;
} // namespace

void granulator::setExternalData(const snex::ExternalData& d, int)
{
    audioData = d;

    // A source without a rate keeps the last known one, which startGrain falls back on when a
    // sample has none.
    if (d.sampleRate != 0.0)
        fileSampleRate = d.sampleRate;

    // State 3 is free: running grains still point into the previous data and must not be rendered
    // again.
    for (auto& g : grains)
        g.state = 3;

    activeEnd = 0;
    numActiveNotes = 0;
    updateTiming();
}

void granulator::prepare(PrepareSpecs ps)
{
    sampleRate = ps.sampleRate;
    updateTiming();
}

void granulator::reset()
{
    activeNotes.fill({});
    numActiveNotes = 0;
}

void granulator::updateTiming() noexcept
{
    grainLength = grainSize * 0.001 * sampleRate;
    // Higher pitch or density brings starts closer. 80 ms at 44100 Hz is 3528 frames, so pitch 1
    // and density 0 give 1764; density 0.99 gives 17, which the minimum of 400 replaces.
    interval = (int) (grainLength / pitch * (1.0 - density)) / 2;

    if (interval <= MinInterval)
        interval = MinInterval;

    // Closer starts overlap more, so the sum is turned down: (1764 / 3528) ^ 0.3 is about 0.81,
    // (400 / 3528) ^ 0.3 about 0.52.
    gainCompensation = grainLength > 0.0 ? std::pow((float) interval / (float) grainLength, 0.3f) : 1.0f;
}

void granulator::removeNote(const mivo::MivoEvent& noteOff)
{
    for (int i = 0; i < numActiveNotes; ++i)
    {
        if (activeNotes[(size_t) i].getEventId() != noteOff.getEventId())
            continue;

        if (sustain)
        {
            // With the pedal down the note keeps sounding and its note-off is stored, once, for
            // the release.
            bool listed = false;

            for (int k = 0; k < numSustainedNotes; ++k)
                listed |= sustainedNotes[(size_t) k] == noteOff;

            if (! listed && numSustainedNotes < MaxHeldNotes)
                sustainedNotes[(size_t) numSustainedNotes++] = noteOff;
        }
        else
        {
            // The last note fills the gap, so the list stays dense but not in order: removing A
            // from A, B, C leaves C, B.
            numActiveNotes = juce::jmax(0, numActiveNotes - 1);
            activeNotes[(size_t) i] = activeNotes[(size_t) numActiveNotes];
            activeNotes[(size_t) numActiveNotes] = {};
            --i; // the moved note is looked at too
        }
    }
}

void granulator::handleMivoEvent(mivo::MivoEvent& e)
{
    if (e.isController() && e.getControllerNumber() == 64)
    {
        // Must change before the stored note-offs are replayed: with sustain still set, removeNote
        // would store them again instead of removing the notes.
        sustain = e.getControllerValue() > 64;

        if (! sustain)
        {
            for (int k = 0; k < numSustainedNotes; ++k)
                removeNote(sustainedNotes[(size_t) k]);

            sustainedNotes.fill({});
            numSustainedNotes = 0;
        }
    }
    else if (e.isAllNotesOff())
    {
        numActiveNotes = 0;
        sustainedNotes.fill({});
        numSustainedNotes = 0;
    }
    else if (e.isNoteOn())
    {
        // Notes beyond the seventh go into the eighth slot, which grains never pick.
        activeNotes[(size_t) numActiveNotes] = e;
        numActiveNotes = juce::jmin(numActiveNotes + 1, MaxHeldNotes);
    }
    else if (e.isNoteOff())
    {
        removeNote(e);
    }
}

void granulator::startGrain() noexcept
{
    ++sampleCounter;

    // The counter restarts from nextStart before the lookup, so a failed lookup also waits for the
    // next interval.
    if (sampleCounter - nextStart <= interval)
        return;

    // Jitter of up to 15 % of the interval either way: at 1764 frames the next start comes roughly
    // 1500 to 2029 frames later.
    nextStart = (int) ((random.nextDouble() - 0.5) * interval * 0.3 + sampleCounter);

    // Needs at least one held note, which renderFrame checks, or the modulo would divide by zero.
    const auto& note = activeNotes[(size_t) ((roundRobin % numActiveNotes + numActiveNotes) % numActiveNotes)];
    roundRobin = (int) (random.nextFloat() * 190.0f);

    sample_lookup::Result sample;

    if (! sample_lookup::find(audioData, note, sample) || sample.channels[0].isEmpty())
        return;

    const auto sourceRate = sample.sampleRate > 0.0 ? sample.sampleRate : fileSampleRate;
    // For a single file the lookup reports the note itself as root, which would cancel the
    // transposition; the fixed root makes note 76 play at twice the speed of note 64.
    const auto root = sample.fromMultiSample ? sample.rootNote : singleFileRoot;
    const auto ratio = sourceRate * pitch / sampleRate * std::pow(2.0, (sample.note - root) / 12.0);

    const auto length = (int) grainLength;
    const auto fileLength = sample.getNumSamples();

    // A file shorter than a grain has no place to start one.
    if (length <= 0 || fileLength < length)
        return;

    // 44100 frames, a grain of 3528 and position 0.5 give 18522, rounded down to 18520 without
    // spread. Files shorter than two grains make this negative, hence the clamp at the end.
    const auto start = (int) (((double) fileLength - 2.0 * grainLength) * position);
    auto offset = (int) (random.nextDouble() * spread * grainLength + start);
    offset -= offset % 4;
    offset = juce::jlimit(0, fileLength - length, offset);

    for (int i = 0; i < NumGrains; ++i)
    {
        auto& g = grains[(size_t) i];

        if (g.isActive())
            continue;

        // renderFrame stops at activeEnd, so a slot beyond it would stay silent. When all slots
        // are busy the grain is dropped.
        activeEnd = juce::jmax(activeEnd, i + 1);

        g.position = 0.0;
        g.envelope = 0.0f;
        g.state = 0;

        for (int c = 0; c < 2; ++c)
            g.channels[c] = { sample.channels[c].data + offset, length };

        g.fadeLength = length / 4;
        g.fadeStep = g.fadeLength > 0 ? 1.0f / (float) g.fadeLength : 1.0f;
        g.increment = ratio;
        g.gain = 1.0f;

        const auto q = (random.nextFloat() - 0.5f) * 2.0f * spread;
        g.leftGain = 1.0f + q;
        g.rightGain = 1.0f - q;
        // Detune 1 spreads the speed over an octave either way, a factor between 0.5 and 2.
        g.increment *= std::pow(2.0, (2.0 * random.nextDouble() - 1.0) * detune);
        return;
    }
}

int granulator::getNumActiveGrains() const noexcept
{
    int n = 0;

    for (const auto& g : grains)
        n += g.isActive() ? 1 : 0;

    return n;
}

template <int P>
void granulator::setParameterStatic(void* obj, double v)
{
    auto& n = *static_cast<granulator*>(obj);

    if constexpr (P == 0)
    {
        n.position = juce::jlimit(0.0, 1.0, v);

        // The display shows where grains start.
        if (n.audioData.isXYZ == 0 && n.audioData.obj != nullptr)
            n.audioData.setDisplayedValue((double) n.audioData.numSamples * n.position - n.grainLength);
    }
    else if constexpr (P == 1)
    {
        n.pitch = juce::jlimit(0.5, 2.0, v);
        n.updateTiming();
    }
    else if constexpr (P == 2)
    {
        // Grains are sized in whole milliseconds.
        n.grainSize = (double) (int) juce::jlimit(20.0, 800.0, v);
        n.updateTiming();
    }
    else if constexpr (P == 3)
    {
        // Staying below 1 keeps the interval from collapsing to zero, which the minimum would
        // otherwise hide.
        n.density = juce::jlimit(0.0, 0.99, v);
        n.updateTiming();
    }
    else if constexpr (P == 4)
    {
        n.spread = (float) v;
    }
    else if constexpr (P == 5)
    {
        n.detune = juce::jlimit(0.0, 1.0, v);
    }
}

void granulator::createParameters(ParameterDataList& list)
{
    using namespace parameter;
    add<granulator, 0>(list, this, make("Position", 0.0, 1.0, 0.0, 0.0));
    add<granulator, 1>(list, this, make("Pitch", 0.5, 2.0, 0.0, 1.0, 1.0));
    add<granulator, 2>(list, this, make("GrainSize", 20.0, 800.0, 0.0, 80.0));
    add<granulator, 3>(list, this, make("Density", 0.0, 1.0, 0.0, 0.0));
    add<granulator, 4>(list, this, make("Spread", 0.0, 1.0, 0.0, 0.0));
    add<granulator, 5>(list, this, make("Detune", 0.0, 1.0, 0.0, 0.0));
}
} // namespace scriptnode::core
