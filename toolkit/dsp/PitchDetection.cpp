/*
 * Estimates pitch by measuring the spacing of strong peaks at successively halved rates, and
 * accepts a spacing once two neighbouring levels agree on it. computePitch does this for one
 * window and returns a raw value as if the audio ran at 44100 Hz. trackerStep then weighs it
 * against the state left by earlier windows, which bridges gaps and corrects octave jumps, so
 * windows sharing a state have to come in time order. detectPitch walks a channel and takes the
 * median, while detectPitchOfRange makes one step on a fresh state; both scale to the real rate at
 * the end.
 */
#include "toolkit/dsp/PitchDetection.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace mivo
{
namespace
{
constexpr int numWaveletLevels = 6; // levels 0..5
// Each extremum is paired with the next one of the same kind: farther pairs put counts at
// twice the period, and the +-d window then favours a wrong in-between distance once the
// period is shorter than 2d (sines above ~1500 Hz came out at two thirds of their pitch).
constexpr int maxNeighbourGap = 1;

// Voicing check on the level-0 signal at the found period. The wavelet levels agree on
// a period for white noise too (the minimum distance makes noise look like ~1.5 kHz),
// so a result is kept only when the signal repeats after it. Pitched sounds score far
// above this, white noise near 0.
constexpr double minPeriodicity = 0.3;
constexpr double octaveTolerance = 0.2;
constexpr int maxConfidence = 5;

bool isUsableRate(double sampleRate) noexcept
{
    return std::isfinite(sampleRate) && sampleRate > 0.0;
}

// Comparing with half of value means the doubling cannot overflow, even near the largest int. For
// 1000 it stops at 512, because 512 is above 500.
int largestPowerOfTwoNotAbove(int value) noexcept
{
    int n = 1;
    while (n <= value / 2)
        n *= 2;
    return n;
}

void collectDistances(const std::vector<int>& positions, std::vector<int>& histogram)
{
    const auto num = (int) positions.size();

    for (int i = 0; i < num; ++i)
        for (int gap = 1; gap <= maxNeighbourGap && i + gap < num; ++gap)
        {
            const auto distance = std::abs(positions[(size_t) (i + gap)] - positions[(size_t) i]);

            if (distance < (int) histogram.size())
                ++histogram[(size_t) distance];
        }
}
/** Normalised correlation of the signal with itself shifted by lag samples. */
double periodicityAt(const std::vector<double>& x, double mean, int lag)
{
    const auto n = (int) x.size();

    if (lag <= 0 || n - lag < 2)
        return 0.0;

    double cross = 0.0, energyA = 0.0, energyB = 0.0;

    for (int i = 0; i < n - lag; ++i)
    {
        const double a = x[(size_t) i] - mean;
        const double b = x[(size_t) (i + lag)] - mean;
        cross += a * b;
        energyA += a * a;
        energyB += b * b;
    }

    const double norm = std::sqrt(energyA * energyB);
    // A constant signal has no energy about its mean; it counts as not periodic instead of
    // dividing 0 by 0.
    return norm > 0.0 ? cross / norm : 0.0;
}
} // namespace

double PitchDetection::computePitch(const float* samples, int start, int count)
{
    if (samples == nullptr || start < 0 || count < 4)
        return 0.0;

    // With a power of two, each halving further down pairs up all samples, so the mean taken here
    // holds for the signal at every level. 3000 samples give 2048.
    const int length = largestPowerOfTwoNotAbove(count);

    std::vector<double> signal(samples + start, samples + start + length);
    const std::vector<double> original(signal);

    double minValue = signal[0], maxValue = signal[0], sum = 0.0;

    for (auto s : signal)
    {
        minValue = std::min(minValue, s);
        maxValue = std::max(maxValue, s);
        sum += s;
    }

    const double mean = sum / length;
    // The larger swing from the mean sets the bar for both kinds of extremum at all levels. With a
    // mean of 0, a maximum of 0.8 and a minimum of -0.4 it is 0.6, so the maxima alone decide.
    const double threshold = 0.75 * std::max(maxValue - mean, mean - minValue);

    if (! std::isfinite(threshold))
        return 0.0;

    std::vector<int> maxima, minima, histogram;
    maxima.reserve((size_t) length);
    minima.reserve((size_t) length);

    double previousMode = -1.0;
    int m = length;

    for (int level = 0; level < numWaveletLevels; ++level)
    {
        if (m < 3)
            return 0.0;

        // Extrema of one kind must lie more than this many samples apart: 14 at level 0, then 7,
        // 3, 1, 0 and 0. It is also the half-width of the histogram window.
        const int minDistance = (int) (nominalSampleRate / ((double) (1 << level) * 3000.0));

        maxima.clear();
        minima.clear();

        // An extremum counts only if the signal has crossed the mean towards it since the last
        // accepted one, so ripples on one half-wave yield a single extremum.
        bool risingCrossingSeen = false, fallingCrossingSeen = false;
        int lastMaximum = -1000000, lastMinimum = -1000000;
        double previousSlope = signal[1] - signal[0];

        for (int i = 2; i < m; ++i)
        {
            const double current = signal[(size_t) i] - mean;
            const double previous = signal[(size_t) i - 1] - mean;
            const int k = i - 1; // the candidate extremum sits between the two slopes

            if (previous <= 0.0 && current > 0.0)
                risingCrossingSeen = true;

            if (previous >= 0.0 && current < 0.0)
                fallingCrossingSeen = true;

            const double slope = current - previous;

            if (risingCrossingSeen && previousSlope > 0.0 && slope <= 0.0
                && std::abs(previous) >= threshold && k > lastMaximum + minDistance)
            {
                maxima.push_back(k);
                lastMaximum = k;
                risingCrossingSeen = false;
            }

            if (fallingCrossingSeen && previousSlope < 0.0 && slope >= 0.0
                && std::abs(previous) >= threshold && k > lastMinimum + minDistance)
            {
                minima.push_back(k);
                lastMinimum = k;
                fallingCrossingSeen = false;
            }

            previousSlope = slope;
        }

        if (maxima.empty() && minima.empty())
            return 0.0;

        histogram.assign((size_t) m, 0);
        collectDistances(maxima, histogram);
        collectDistances(minima, histogram);

        int winner = -1, winnerSum = 0;

        for (int c = 0; c < m; ++c)
        {
            int windowSum = 0;

            for (int k = std::max(0, c - minDistance); k <= std::min(m - 1, c + minDistance); ++k)
                windowSum += histogram[(size_t) k];

            // The strict comparison keeps the smallest distance on a tie. With every pair 100
            // apart and minDistance 14, the sums for 86 to 114 are equal and 86 wins; the
            // averaging further down still gives 100.
            if (windowSum > winnerSum)
            {
                winner = c;
                winnerSum = windowSum;
            }
            else if (windowSum == winnerSum && winner > 0 && c == 2 * winner)
            {
                winner = c;
            }
        }

        if (winner < 0)
            return 0.0; // extrema without any pair: no period to measure

        // Averages the winning window by count: 99 once and 100 three times give 99.75. The weight
        // is at least 1, since a winner needs a sum above 0.
        double weightedSum = 0.0;
        int weight = 0;

        for (int k = std::max(0, winner - minDistance); k <= std::min(m - 1, winner + minDistance); ++k)
        {
            if (histogram[(size_t) k] > 0)
            {
                weightedSum += (double) k * histogram[(size_t) k];
                weight += histogram[(size_t) k];
            }
        }

        const double mode = weightedSum / weight;

        // One level down the same period spans half as many samples, so twice this mode should
        // match the previous one. A period of 100 input samples gives modes of 100 and 50, a
        // difference of 0 and a pitch of 441 Hz. At levels 4 and 5 minDistance is 0 and only an
        // exact match passes.
        if (previousMode > 0.0 && std::abs(2.0 * mode - previousMode) <= 2.0 * minDistance)
        {
            const double period = (double) (1 << (level - 1)) * previousMode; // in input samples

            if (periodicityAt(original, mean, (int) std::lround(period)) < minPeriodicity)
                return 0.0;

            return nominalSampleRate / period;
        }

        if (level == numWaveletLevels - 1)
            return 0.0;

        // Haar approximation: the next level sees the signal at half the rate.
        for (int i = 0; i < m / 2; ++i)
            signal[(size_t) i] = 0.5 * (signal[(size_t) (2 * i)] + signal[(size_t) (2 * i + 1)]);

        // The averaging can work in place because it reads at 2 * i, never behind the slot it
        // writes.
        m /= 2;
        previousMode = mode;
    }

    return 0.0;
}

double PitchDetection::trackerStep(TrackerState& state, double rawPitch) noexcept
{
    const double p = (std::isfinite(rawPitch) && rawPitch > 0.0) ? rawPitch : -1.0;
    auto& previous = state.previousPitch;
    auto& confidence = state.confidence;
    double result = -1.0;

    if (p == -1.0)
    {
        if (previous == -1.0)
            result = -1.0;
        else if (confidence < 1)
        {
            previous = -1.0;
            confidence = 0;
            result = -1.0;
        }
        else
        {
            // Each window without a pitch costs one step of confidence. From 3, two such windows
            // report the held pitch, the third reaches 0 and reports none, and a fourth clears
            // previousPitch.
            --confidence;
            result = previous;
        }
    }
    else if (previous == -1.0)
    {
        previous = p;
        confidence = 1;
        result = p;
    }
    else if (std::abs(previous - p) / p < octaveTolerance)
    {
        confidence = std::min(confidence + 1, maxConfidence);
        previous = p;
        result = p;
    }
    else
    {
        bool corrected = false;

        // Only a well-confirmed pitch may overrule a new one. With 440 Hz established, a raw 220
        // Hz is doubled and a raw 880 Hz halved; confidence stays as it is.
        if (confidence >= 3)
        {
            if (std::abs(previous - 2.0 * p) / (2.0 * p) < octaveTolerance)
            {
                previous = result = 2.0 * p;
                corrected = true;
            }
            else if (std::abs(previous - 0.5 * p) / (0.5 * p) < octaveTolerance)
            {
                previous = result = 0.5 * p;
                corrected = true;
            }
        }

        if (! corrected)
        {
            // Any other jump has to wear confidence down before it is believed. From 2, the first
            // window still reports the old pitch, the second reports 0 and the third adopts the
            // new pitch.
            if (confidence < 1)
            {
                confidence = 1;
                previous = p;
                result = p;
            }
            else
            {
                confidence = std::max(confidence - 1, 0);
                result = previous;
            }
        }
    }

    return (confidence >= 1 && result != -1.0) ? result : 0.0;
}

double PitchDetection::trackPitch(TrackerState& state, const float* samples, int start, int count)
{
    return trackerStep(state, computePitch(samples, start, count));
}

int PitchDetection::getWindowSize(double sampleRate) noexcept
{
    if (! isUsableRate(sampleRate))
        sampleRate = nominalSampleRate;

    // Bounded in double first: a tiny rate would overflow the integer minimum frequency.
    const double minFrequency = std::floor(std::min(nominalSampleRate / sampleRate * 50.0, 1.0e9));
    // The lower bound of 1 avoids a division by zero at very high rates and limits the window to
    // 262144. At 96000 Hz fmin is 22, raw is 6013 and the window 8192.
    const auto fmin = std::max(1, (int) minFrequency);
    const int raw = std::max(2, 132300 / fmin);

    int n = 1;
    while (n < raw)
        n *= 2;

    return n;
}

double PitchDetection::detectPitch(const float* samples, int count, double sampleRate)
{
    if (samples == nullptr || ! isUsableRate(sampleRate))
        return 0.0;

    TrackerState state;
    const int window = getWindowSize(sampleRate);
    std::vector<double> values;

    for (juce::int64 offset = 0; offset + window < count; offset += window / 2)
    {
        const double p = trackPitch(state, samples, (int) offset, window);
        values.push_back(p * sampleRate / nominalSampleRate);
    }

    if (values.empty())
        return 0.0;

    // Windows without a pitch take part as 0, so a majority of them makes the median 0. An even
    // number takes the upper middle value: 0 and 440 give 440.
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double PitchDetection::detectPitch(const juce::AudioSampleBuffer& firstChannelView, double sampleRate)
{
    if (firstChannelView.getNumChannels() == 0 || firstChannelView.getNumSamples() == 0)
        return 0.0;

    return detectPitch(firstChannelView.getReadPointer(0), firstChannelView.getNumSamples(), sampleRate);
}

double PitchDetection::detectPitchOfRange(const juce::AudioSampleBuffer& buffer, int start, int count, double sampleRate)
{
    if (! isUsableRate(sampleRate) || buffer.getNumChannels() == 0)
        return 0.0;

    const int total = buffer.getNumSamples();
    // start is limited first, so that total - start cannot be negative when count is limited.
    start = juce::jlimit(0, total, start);
    count = juce::jlimit(0, total - start, count);

    if (count == 0)
        return 0.0;

    std::vector<float> scratch((size_t) count);
    const float* left = buffer.getReadPointer(0, start);

    if (buffer.getNumChannels() >= 2)
    {
        const float* right = buffer.getReadPointer(1, start);

        for (int i = 0; i < count; ++i)
            scratch[(size_t) i] = (left[i] + right[i]) * 0.5f;
    }
    else
    {
        std::copy(left, left + count, scratch.begin());
    }

    TrackerState state;
    // A fresh state accepts the first pitch as it stands. A period of 200 samples at 96000 Hz
    // gives 220.5 before scaling and 480 after.
    return trackPitch(state, scratch.data(), 0, count) * sampleRate / nominalSampleRate;
}

double detectPitchOfBuffer(const juce::AudioSampleBuffer& buffer, int start, int numSamples, double sampleRate)
{
    if (! isUsableRate(sampleRate))
        return -1.0;

    const double pitch = PitchDetection::detectPitchOfRange(buffer, start, numSamples, sampleRate);

    if (pitch > 0.0)
        return pitch;

    // The sign marks the failure, not the value: at 88200 Hz this is -2.
    return -1.0 * sampleRate / PitchDetection::nominalSampleRate;
}
} // namespace mivo
