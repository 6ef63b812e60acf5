#include "OnsetCheck.h"

#include <algorithm>
#include <cmath>

namespace mivo::expansion
{
namespace
{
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
} // namespace

namespace
{
/** The short-time energy per hop in three bands and the rise of each over its level just before.

    One band alone misses notes under louder ones: a ghost snare under an open hat rises only in
    the low and middle bands, a tom's attack under the ringing tom before it only in the high one. */
struct OnsetEnvelope
{
    static constexpr int numBands = 3; // below ~300 Hz, ~300 Hz to ~2 kHz, the first difference

    OnsetEnvelope(const juce::AudioBuffer<float>& audio, double rate, const OnsetSettings& settings)
        : s(settings), sampleRate(rate)
    {
        const int numHops = audio.getNumSamples() / s.hop;

        if (numHops < s.futureHops || sampleRate <= 0.0 || audio.getNumChannels() == 0)
            return;

        for (auto& e : energy)
            e.assign((size_t) numHops, 0.0);

        // One-pole low passes of the channel mix; the difference weighted so that above ~1 kHz it
        // dominates, as in a single-band envelope.
        const int numChannels = audio.getNumChannels();
        const auto low = std::exp(-juce::MathConstants<double>::twoPi * 300.0 / sampleRate);
        const auto mid = std::exp(-juce::MathConstants<double>::twoPi * 2000.0 / sampleRate);
        double lowState = 0.0, midState = 0.0, previous = 0.0;

        for (int h = 0; h < numHops; ++h)
        {
            double e[numBands] = {};

            for (int i = h * s.hop; i < (h + 1) * s.hop; ++i)
            {
                double x = 0.0;

                for (int c = 0; c < numChannels; ++c)
                    x += audio.getSample(c, i);

                x /= numChannels;
                lowState = low * lowState + (1.0 - low) * x;
                midState = mid * midState + (1.0 - mid) * x;
                const double d = x - previous;
                previous = x;

                e[0] += lowState * lowState;
                e[1] += (midState - lowState) * (midState - lowState);
                e[2] += (double) s.highFrequencyWeight * d * d;
            }

            for (int b = 0; b < numBands; ++b)
                energy[(size_t) b][(size_t) h] = e[b] / s.hop;
        }

        rise.assign((size_t) numHops, 0.0);
        band.assign((size_t) numHops, numBands);

        // The sum of the bands rises as the single-band envelope did; one band alone must rise
        // further (a note's own sound that changes colour as it decays rises in one band too).
        for (int h = 0; h + s.futureHops <= numHops; ++h)
        {
            for (int b = 0; b <= numBands; ++b)
            {
                const auto after = levelOf(b, h, s.futureHops);
                auto r = after > s.floordB ? after - levelOf(b, h - s.pastHops, s.pastHops) : 0.0;

                if (b < numBands)
                    r -= s.bandMargindB;

                if (r > rise[(size_t) h])
                {
                    rise[(size_t) h] = r;
                    band[(size_t) h] = b;
                }
            }
        }
    }

    int getNumHops() const noexcept { return (int) rise.size(); }

    // Before the buffer's start counts as silence, so a note on the first sample is found too.
    // Band numBands is the sum of the bands.
    double levelOf(int b, int from, int num) const
    {
        double sum = 0.0;

        for (int h = juce::jmax(0, from); h < from + num; ++h)
            sum += energyOf(b, h);

        return 10.0 * std::log10(1.0e-12 + sum / num);
    }

    double energyOf(int b, int h) const
    {
        if (b < numBands)
            return energy[(size_t) b][(size_t) h];

        return energy[0][(size_t) h] + energy[1][(size_t) h] + energy[2][(size_t) h];
    }

    /** The onset of a rise seen at hop h: the strongest rise within the next few hops marks it,
        and as the level after it averages over futureHops the rise is seen a few hops early, so
        the onset is the first hop at which the rising band reaches half its loudest energy after
        the rise. */
    std::pair<int, int> locate(int h) const
    {
        const int numHops = getNumHops();
        int best = h;

        for (int k = h + 1; k < juce::jmin(numHops, h + s.futureHops); ++k)
            if (rise[(size_t) k] > rise[(size_t) best])
                best = k;

        const int b = band[(size_t) best];
        double loudest = 0.0;

        for (int k = best; k < juce::jmin(numHops, best + s.futureHops); ++k)
            loudest = juce::jmax(loudest, energyOf(b, k));

        int first = h;

        while (first < best && energyOf(b, first) < 0.5 * loudest)
            ++first;

        return { first, best };
    }

    double toSeconds(int h) const { return (double) h * s.hop / sampleRate; }

    const OnsetSettings& s;
    const double sampleRate;
    std::vector<double> energy[numBands];
    std::vector<double> rise; // the largest rise (of a single band: less the margin)
    std::vector<int> band;    // the band it rose in (numBands: their sum)
};
} // namespace

namespace
{
std::vector<double> detectOnsets(const OnsetEnvelope& env)
{
    std::vector<double> onsets;
    const auto& s = env.s;
    const int numHops = env.getNumHops();

    const int gap = juce::jmax(1, (int) std::lround(s.minGapSeconds * env.sampleRate / s.hop));
    int last = -gap;

    for (int h = 0; h + 1 < numHops; ++h)
    {
        if (env.rise[(size_t) h] < s.risedB || h - last < gap)
            continue;

        const auto [first, best] = env.locate(h);
        onsets.push_back(env.toSeconds(first));
        last = best;
        h = best;
    }

    return onsets;
}
} // namespace

std::vector<double> OnsetCheck::detect(const juce::AudioBuffer<float>& audio, double sampleRate, const Settings& s)
{
    return detectOnsets(OnsetEnvelope(audio, sampleRate, s));
}

std::vector<double> OnsetCheck::readNoteOnTimes(const juce::File& midiFile, double minGapSeconds)
{
    std::vector<double> times;
    juce::FileInputStream in(midiFile);
    juce::MidiFile midi;

    if (! in.openedOk() || midiFile.getSize() > 1024 * 1024 || ! midi.readFrom(in))
        return times;

    midi.convertTimestampTicksToSeconds();

    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* e : *midi.getTrack(t))
            if (e->message.isNoteOn())
                times.push_back(e->message.getTimeStamp());

    std::sort(times.begin(), times.end());
    std::vector<double> merged;

    for (auto t : times)
        if (merged.empty() || t - merged.back() >= minGapSeconds)
            merged.push_back(t);

    return merged;
}

OnsetResult OnsetCheck::compare(const juce::AudioBuffer<float>& audio, double sampleRate,
                                       std::vector<double> expected, const Settings& s)
{
    Result r;
    std::sort(expected.begin(), expected.end());
    r.expected = expected;
    r.detected = detect(audio, sampleRate, s);

    for (int c = 0; c < audio.getNumChannels(); ++c)
        r.peak = juce::jmax(r.peak, audio.getMagnitude(c, 0, audio.getNumSamples()));

    if (r.detected.empty() || expected.empty())
    {
        r.dropped = expected;
        return r;
    }

    // The common delay (plug-in latency, block quantisation): the median of the distances from
    // the expected times to the next detected onset within the latency window.
    std::vector<double> delays;

    for (auto t : expected)
    {
        auto it = std::lower_bound(r.detected.begin(), r.detected.end(), t - s.toleranceSeconds);

        if (it != r.detected.end() && *it - t <= s.maxLatencySeconds)
            delays.push_back(*it - t);
    }

    if (! delays.empty())
    {
        std::nth_element(delays.begin(), delays.begin() + (long) delays.size() / 2, delays.end());
        r.latency = delays[delays.size() / 2];
    }

    for (auto d : r.detected)
        if (std::abs(nearestDistance(expected, d - r.latency)) > s.toleranceSeconds)
            ++r.numUnexpected;

    for (auto t : expected)
    {
        if (std::abs(nearestDistance(r.detected, t + r.latency)) <= s.toleranceSeconds)
            ++r.numMatched;
        else
            r.dropped.push_back(t);
    }

    return r;
}

juce::String OnsetResult::describe() const
{
    juce::String text;
    text << "peak " << juce::String(juce::Decibels::gainToDecibels(peak), 1) << " dBFS, " << numMatched << " of "
         << (int) expected.size() << " note times found, " << (int) detected.size() << " onsets detected ("
         << numUnexpected << " away from any note), latency " << juce::String(latency * 1000.0, 1) << " ms";

    for (size_t i = 0; i < dropped.size() && i < 8; ++i)
        text << (i == 0 ? "; dropped (no sound starts) at " : ", ") << juce::String(dropped[i], 3) << " s";

    if (dropped.size() > 8)
        text << " and " << (int) (dropped.size() - 8) << " more";

    return text;
}

TailLevel TailLevel::measure(const juce::AudioBuffer<float>& audio, double sampleRate, double lastNoteTime, float floordB)
{
    TailLevel t;
    const int numSamples = audio.getNumSamples();
    const int numChannels = audio.getNumChannels();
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

        if (sum / (n * numChannels) > floorPower)
            end = i + n;
    }

    t.decaySeconds = (end - start) / sampleRate;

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
