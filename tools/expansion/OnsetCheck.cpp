/*
 * Detects onsets in rendered audio and checks them against expected note times. Detection and
 * comparison both measure steps in energy per hop: the level of the coming futureHops less that of
 * the pastHops before them, in dB. compare() uses detected onsets to estimate one common latency,
 * then tests each expected time directly on the full signal and three bands, so a note can match
 * without a detected onset of its own. Missed times can then be handed to explainMissed() before
 * describe() reports them. TailLevel separately measures what rings on after the last note.
 */
#include "OnsetCheck.h"

#include <algorithm>
#include <cmath>

namespace mivo::expansion
{
namespace
{
// Signed distance from t to the nearest entry, negative when that entry is earlier; the list must
// be ascending. For {1.0, 2.0} and t = 1.3 the candidates are 0.7 and -0.3, so it returns -0.3. An
// empty list gives the largest double, which exceeds any tolerance.
double nearestDistance(const std::vector<double>& sorted, double t)
{
    auto it = std::lower_bound(sorted.begin(), sorted.end(), t);
    double best = std::numeric_limits<double>::max();

    if (it != sorted.end())
        best = *it - t;

    if (it != sorted.begin())
        best = std::abs(best) < std::abs(t - *(it - 1)) ? best : *(it - 1) - t;

    return best;
}

/** The channels' mean, once. */
std::vector<float> monoSum(const juce::AudioBuffer<float>& audio)
{
    std::vector<float> mono((size_t) audio.getNumSamples(), 0.0f);
    const int numChannels = audio.getNumChannels();

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            mono[(size_t) i] += audio.getSample(c, i) / (float) numChannels;

    return mono;
}

/** Mean energy per hop of the signal plus weight times that of its first difference. */
std::vector<double> energyPerHop(const std::vector<float>& x, int hop, double differenceWeight)
{
    // Samples after the last whole hop are left out: 1000 samples with a hop of 256 give 3 hops.
    const size_t numHops = x.size() / (size_t) hop;
    std::vector<double> energy(numHops, 0.0);
    // Carried across hop borders, so that a new hop does not begin with a false jump; the first
    // sample is measured against silence.
    float previous = 0.0f;

    for (size_t h = 0; h < numHops; ++h)
    {
        double e = 0.0;

        for (size_t i = h * (size_t) hop; i < (h + 1) * (size_t) hop; ++i)
        {
            const float d = x[i] - previous;
            previous = x[i];
            e += (double) x[i] * x[i] + differenceWeight * (double) d * d;
        }

        energy[h] = e / hop;
    }

    return energy;
}

/** The level in dB of num hops from the hop given; hops before the start count as silence. */
double levelOf(const std::vector<double>& energy, int from, int num)
{
    double sum = 0.0;

    for (int h = juce::jmax(0, from); h < juce::jmin((int) energy.size(), from + num); ++h)
        sum += energy[(size_t) h];

    // Dividing by num even when fewer hops were summed is what makes the absent ones count as
    // silence. The small constant keeps the logarithm finite and sets the lowest level at -120 dB.
    return 10.0 * std::log10(1.0e-12 + sum / num);
}

/** The mono signal in a low, a middle and a high band (second-order filters, twice for the middle). */
std::vector<std::vector<float>> splitIntoBands(const std::vector<float>& mono, double sampleRate)
{
    constexpr double lowEdge = 200.0, highEdge = 2500.0;
    std::vector<std::vector<float>> bands(3, mono);
    juce::IIRFilter low, midHigh, midLow, high;
    low.setCoefficients(juce::IIRCoefficients::makeLowPass(sampleRate, lowEdge));
    midHigh.setCoefficients(juce::IIRCoefficients::makeHighPass(sampleRate, lowEdge));
    midLow.setCoefficients(juce::IIRCoefficients::makeLowPass(sampleRate, highEdge));
    high.setCoefficients(juce::IIRCoefficients::makeHighPass(sampleRate, highEdge));

    const int n = (int) mono.size();
    low.processSamples(bands[0].data(), n);
    midHigh.processSamples(bands[1].data(), n);
    midLow.processSamples(bands[1].data(), n);
    high.processSamples(bands[2].data(), n);
    return bands;
}
} // namespace

std::vector<double> OnsetCheck::detect(const juce::AudioBuffer<float>& audio, double sampleRate, const Settings& s)
{
    std::vector<double> onsets;
    const int numHops = audio.getNumSamples() / s.hop;

    if (numHops < s.futureHops || sampleRate <= 0.0 || audio.getNumChannels() == 0)
        return onsets;

    // Energy per hop of the channel sum and of its first difference.
    const auto energy = energyPerHop(monoSum(audio), s.hop, s.highFrequencyWeight);

    std::vector<double> rise((size_t) numHops, 0.0);

    // Hops too near the end for a full window of futureHops keep a rise of 0.
    for (int h = 0; h + s.futureHops <= numHops; ++h)
    {
        const auto after = levelOf(energy, h, s.futureHops);
        // A step that ends below the floor counts as none, however large: with a floor of -60 dB,
        // going from -100 to -70 dB gives 0.
        rise[(size_t) h] = after > s.floordB ? after - levelOf(energy, h - s.pastHops, s.pastHops) : 0.0;
    }

    const int gap = juce::jmax(1, (int) std::lround(s.minGapSeconds * sampleRate / s.hop));
    // Starting one gap before zero lets an onset at hop 0 through.
    int last = -gap;

    for (int h = 0; h + 1 < numHops; ++h)
    {
        const auto r = rise[(size_t) h];

        if (r < s.risedB || h - last < gap)
            continue;

        // The first hop of a rise: the strongest rise within the next few hops marks it.
        int best = h;

        for (int k = h + 1; k < juce::jmin(numHops, h + s.futureHops); ++k)
            if (rise[(size_t) k] > rise[(size_t) best])
                best = k;

        // The rise is seen a few hops early (the level after it averages over futureHops): the
        // onset is the first hop that reaches half the loudest hop's energy after the rise.
        double loudest = 0.0;

        for (int k = best; k < juce::jmin(numHops, best + s.futureHops); ++k)
            loudest = juce::jmax(loudest, energy[(size_t) k]);

        int first = h;

        // With futureHops at 4 and a steady sound starting abruptly at hop 10, the threshold may
        // already be passed at hop 7, whose window includes hop 10. The strongest rise is then at
        // hop 10, and first walks from 7 to 10 over the silent hops.
        while (first < best && energy[(size_t) first] < 0.5 * loudest)
            ++first;

        onsets.push_back((double) first * s.hop / sampleRate);
        // The search resumes after the strongest rise, and the minimum gap counts from there, not
        // from the reported onset.
        last = best;
        h = best;
    }

    return onsets;
}

bool OnsetCheck::readMidiFile(const juce::File& midiFile, juce::MidiMessageSequence& sequence)
{
    juce::FileInputStream in(midiFile);
    juce::MidiFile midi;

    if (! in.openedOk() || midiFile.getSize() > 1024 * 1024 || ! midi.readFrom(in))
        return false;

    midi.convertTimestampTicksToSeconds();

    // Tracks are added to whatever the sequence already holds, so callers pass an empty one.
    for (int t = 0; t < midi.getNumTracks(); ++t)
        sequence.addSequence(*midi.getTrack(t), 0.0);

    // NoteReplay::play() fills its blocks in this time order.
    sequence.sort();
    return true;
}

std::vector<double> OnsetCheck::readNoteOnTimes(const juce::File& midiFile, double minGapSeconds)
{
    std::vector<double> times;
    juce::MidiMessageSequence sequence;

    if (! readMidiFile(midiFile, sequence))
        return times;

    for (const auto* e : sequence)
        if (e->message.isNoteOn())
            times.push_back(e->message.getTimeStamp());

    std::sort(times.begin(), times.end());
    std::vector<double> merged;

    // The gap is measured from the last time kept, not the last one seen: with a gap of 10 ms,
    // notes at 0, 6 and 12 ms become 0 and 12.
    for (auto t : times)
        if (merged.empty() || t - merged.back() >= minGapSeconds)
            merged.push_back(t);

    return merged;
}

OnsetResult OnsetCheck::compare(const juce::AudioBuffer<float>& audio, double sampleRate,
                                       std::vector<double> expected, const Settings& s)
{
    Result r;
    // nearestDistance() searches this list by bisection further down, so it has to be sorted.
    std::sort(expected.begin(), expected.end());
    r.expected = expected;
    r.detected = detect(audio, sampleRate, s);

    for (int c = 0; c < audio.getNumChannels(); ++c)
        r.peak = juce::jmax(r.peak, audio.getMagnitude(c, 0, audio.getNumSamples()));

    if (r.detected.empty() || expected.empty())
    {
        r.missed = expected;
        return r;
    }

    // The common delay (plug-in latency, block quantisation): the median of the distances from
    // the expected times to the next detected onset within the latency window.
    std::vector<double> delays;

    for (auto t : expected)
    {
        // Searching from slightly before the note admits an onset detected a little early, which
        // gives a small negative delay.
        auto it = std::lower_bound(r.detected.begin(), r.detected.end(), t - s.toleranceSeconds);

        if (it != r.detected.end() && *it - t <= s.maxLatencySeconds)
            delays.push_back(*it - t);
    }

    if (! delays.empty())
    {
        // For an even count this picks the upper middle value: 5, 6, 6 and 40 ms give 6 ms, so a
        // single note paired with a later note's onset does not shift the latency.
        std::nth_element(delays.begin(), delays.begin() + (long) delays.size() / 2, delays.end());
        r.latency = delays[delays.size() / 2];
    }

    // Each note on its own: the largest step of any band within the tolerance of its time.
    const auto mono = monoSum(audio);
    auto bands = splitIntoBands(mono, sampleRate);
    std::vector<std::vector<double>> envelopes { energyPerHop(mono, s.hop, s.highFrequencyWeight) };

    // A low drum under a ringing cymbal may hardly raise the total energy yet step clearly in its
    // own band. The bands are already split by frequency, so they take no difference term.
    for (auto& band : bands)
        envelopes.push_back(energyPerHop(band, s.hop, 0.0));

    auto stepsUpAt = [&](double t) {
        // Rounding outwards covers every hop the tolerance touches: for t = 1 s, 0.02 s tolerance,
        // a hop of 256 and 48 kHz, hops 183 to 192 are tried.
        const int first = (int) std::floor((t - s.toleranceSeconds) * sampleRate / s.hop);
        const int last = (int) std::ceil((t + s.toleranceSeconds) * sampleRate / s.hop);

        for (const auto& e : envelopes)
            for (int h = juce::jmax(0, first); h <= last && h + s.futureHops <= (int) e.size(); ++h)
                if (const auto after = levelOf(e, h, s.futureHops);
                    after > s.floordB && after - levelOf(e, h - s.pastHops, s.pastHops) >= s.noteRisedB)
                    return true;

        return false;
    };

    for (auto t : expected)
    {
        // The latency is added only for the test; missed keeps the time as expected, so it can
        // still be looked up among the MIDI file's notes.
        if (stepsUpAt(t + r.latency))
            ++r.numMatched;
        else
            r.missed.push_back(t);
    }

    for (auto d : r.detected)
        if (std::abs(nearestDistance(expected, d - r.latency)) > s.toleranceSeconds)
            ++r.numUnexpected;

    return r;
}

// An empty reason leaves the time in missed; any other text moves the note to dropped. numMatched
// is untouched, so explained notes still do not count as found.
void OnsetResult::explainMissed(const std::function<juce::String(double)>& reason)
{
    std::vector<double> stillMissed;

    for (auto t : missed)
    {
        if (auto why = reason(t); why.isNotEmpty())
            dropped.push_back(why);
        else
            stillMissed.push_back(t);
    }

    missed = std::move(stillMissed);
}

juce::String OnsetResult::describe() const
{
    juce::String text;
    text << "peak " << juce::String(juce::Decibels::gainToDecibels(peak), 1) << " dBFS, " << numMatched << " of "
         << (int) expected.size() << " note times found, " << (int) detected.size() << " onsets detected ("
         << numUnexpected << " away from any note), latency " << juce::String(latency * 1000.0, 1) << " ms";

    for (size_t i = 0; i < missed.size() && i < 8; ++i)
        text << (i == 0 ? "; missed at " : ", ") << juce::String(missed[i], 3) << " s";

    // With 11 missed notes, 8 times are listed, followed by "and 3 more".
    if (missed.size() > 8)
        text << " and " << (int) (missed.size() - 8) << " more";

    for (const auto& d : dropped)
        text << "; " << d;

    return text;
}

TailLevel TailLevel::measure(const juce::AudioBuffer<float>& audio, double sampleRate, double lastNoteTime, float floordB)
{
    TailLevel t;
    const int numSamples = audio.getNumSamples();
    const int numChannels = audio.getNumChannels();
    // Limiting the value before the cast keeps a negative or very late note time within the
    // buffer.
    const int start = (int) juce::jlimit<double>(0.0, numSamples, lastNoteTime * sampleRate);

    if (sampleRate <= 0.0 || numChannels == 0 || start >= numSamples)
        return t;

    // The level of 10 ms windows: the tail ends after the last one above the floor.
    const int window = juce::jmax(1, (int) (0.01 * sampleRate));
    const auto floorPower = std::pow(10.0, floordB / 10.0);
    int end = start;

    for (int i = start; i < numSamples; i += window)
    {
        const int n = juce::jmin(window, numSamples - i);
        double sum = 0.0;

        for (int c = 0; c < numChannels; ++c)
            for (int k = 0; k < n; ++k)
                sum += (double) audio.getSample(c, i + k) * audio.getSample(c, i + k);

        // A loud window after a quiet gap still moves the end, so the decay runs to the last
        // window above the floor. Dividing by n keeps a shorter final window comparable.
        if (sum / (n * numChannels) > floorPower)
            end = i + n;
    }

    t.decaySeconds = (end - start) / sampleRate;

    // Leaving out the first skipSeconds keeps the last note's attack out of the RMS level.
    const int from = juce::jmin(numSamples, start + (int) (skipSeconds * sampleRate));
    double sum = 0.0;

    for (int c = 0; c < numChannels; ++c)
        for (int i = from; i < numSamples; ++i)
            sum += (double) audio.getSample(c, i) * audio.getSample(c, i);

    if (numSamples > from)
        t.leveldB = (float) juce::jmax(-100.0, 10.0 * std::log10(1.0e-10 + sum / ((double) (numSamples - from) * numChannels)));

    return t;
}

juce::String TailLevel::describe() const
{
    return juce::String(decaySeconds, 2) + " s to the floor, " + juce::String(leveldB, 1) + " dBFS RMS from "
           + juce::String(skipSeconds, 1) + " s on";
}
} // namespace mivo::expansion
