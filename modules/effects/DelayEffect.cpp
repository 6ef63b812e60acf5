/*
 * Delays each channel through its own feedback line and mixes the result with the dry signal.
 * Times are held twice, as milliseconds and as tempo table indices, and the sync switch picks the
 * pair in use. Changes to the times, the switch, the tempo or the sample rate end in
 * calculateDelayTimes(), which converts the active pair to samples for both lines. Feedback and
 * mix are read afresh for each block.
 */
#include "modules/effects/DelayEffect.h"

#include "controller/MainController.h"
#include "modules/effects/AttributeState.h"
#include "toolkit/time/TempoTable.h"

#include <cmath>

namespace mivo
{
namespace
{
// Tempo indices arrive as floats from hosts, presets and scripts: NaN and negatives become the
// first entry, so no table position below 0 is ever stored.
int toTempoIndex(float value) noexcept
{
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up at
    // 0.
    if (! (value > 0.0f))
        return 0;

    // Casting a float beyond the int range is undefined, so the value is capped first. The
    // fraction is dropped: 6.9 gives 6.
    return (int) std::min(value, 1.0e9f);
}

float syncedTime(double bpm, int index) noexcept
{
    const double b = bpm > 0.0 ? bpm : 120.0;
    // At 120 bpm a quarter lasts 60 / 120 = 0.5 s, so a table length of 1 gives 500 ms and a
    // length of 0.5 gives 250 ms.
    return (float) (60.0 / b * (double) TempoTable::getQuarterLength(index) * 1000.0);
}

int toSamples(float milliseconds, double sampleRate) noexcept
{
    // 300 ms at 44100 Hz are 13230 samples. 2000 ms would be 88200, more than the line holds, and
    // are cut to 65535.
    const double samples = (double) milliseconds * 0.001 * sampleRate;

    if (! (samples > 0.0))
        return 0;

    return (int) std::min(samples, (double) (DelayEffect::lineCapacity - 1));
}
} // namespace

DelayEffect::DelayEffect(MainController* mc, const juce::String& id) : MasterEffectProcessor(mc, id)
{
    for (auto* line : { &leftLine, &rightLine })
    {
        // A starting rate, so that times set before prepareToPlay() can already be converted to
        // samples.
        line->setSampleRate(44100.0);
        line->setFadeTimeSamples(1024);
    }

    finaliseModulationChains();

    for (auto name : { "DelayTimeLeft", "DelayTimeRight", "FeedbackLeft", "FeedbackRight", "LowPassFreq", "HiPassFreq",
                       "Mix", "TempoSync" })
        parameterNames.add(name);

    if (mc != nullptr)
        mc->addTempoListener(this);
}

DelayEffect::~DelayEffect()
{
    // The controller must not keep calling a listener that is gone.
    if (auto* mc = getMainController())
        mc->removeTempoListener(this);
}

double DelayEffect::getTempo() const noexcept
{
    auto* mc = getMainController();
    const double bpm = mc != nullptr ? mc->getBpm() : 120.0;
    return bpm > 0.0 ? bpm : 120.0;
}

float DelayEffect::getAttribute(int index) const
{
    switch (index)
    {
        // The same attribute has two units: with sync on it is a table index such as 6, with sync
        // off it is milliseconds such as 300. A caller has to know TempoSync to interpret it.
        case DelayTimeLeft: return tempoSync ? (float) tempoIndexLeft : delayTimeLeft;
        case DelayTimeRight: return tempoSync ? (float) tempoIndexRight : delayTimeRight;
        case FeedbackLeft: return feedbackLeft;
        case FeedbackRight: return feedbackRight;
        case LowPassFreq: return lowPassFreq;
        case HiPassFreq: return hiPassFreq;
        case Mix: return mix;
        case TempoSync: return tempoSync ? 1.0f : 0.0f;
        default: return 0.0f;
    }
}

float DelayEffect::getDefaultValue(int index) const
{
    if (index >= DelayTimeLeft && index <= HiPassFreq)
        return getAttribute(index);

    if (index == Mix)
        return 0.5f;

    return index == TempoSync ? 1.0f : 0.0f;
}

// Cases that affect the delay time break and reach calculateDelayTimes(); the others return, so
// turning the mix or feedback leaves the lines' times alone.
void DelayEffect::setInternalAttribute(int index, float value)
{
    switch (index)
    {
        case DelayTimeLeft:
            if (tempoSync)
                tempoIndexLeft = toTempoIndex(value);
            else
                delayTimeLeft = value;
            break;
        case DelayTimeRight:
            if (tempoSync)
                tempoIndexRight = toTempoIndex(value);
            else
                delayTimeRight = value;
            break;
        case FeedbackLeft: feedbackLeft = value; return;
        case FeedbackRight: feedbackRight = value; return;
        case LowPassFreq: lowPassFreq = value; return;
        case HiPassFreq: hiPassFreq = value; return;
        case Mix: mix = value; return;
        // Just the exact value 1 switches sync on; 0.9 counts as off.
        case TempoSync: tempoSync = value == 1.0f; break;
        default: return;
    }

    calculateDelayTimes();
}

void DelayEffect::calculateDelayTimes()
{
    const double bpm = getTempo();

    // Older states kept milliseconds in the index slots; an index past the table is read that way.
    if (tempoSync && (tempoIndexLeft > maxTempoIndex || tempoIndexRight > maxTempoIndex))
    {
        tempoIndexLeft = TempoTable::getIndexForTime(bpm, (double) tempoIndexLeft);
        tempoIndexRight = TempoTable::getIndexForTime(bpm, (double) tempoIndexRight);
    }

    const float left = tempoSync ? syncedTime(bpm, tempoIndexLeft) : delayTimeLeft;
    const float right = tempoSync ? syncedTime(bpm, tempoIndexRight) : delayTimeRight;

    // Kept in milliseconds before the cap to the line's capacity, so a long time can read higher
    // here than the samples given to the line.
    effectiveTimes[0] = left;
    effectiveTimes[1] = right;

    leftLine.setDelayTimeSamples(toSamples(left, leftLine.getSampleRate()));
    rightLine.setDelayTimeSamples(toSamples(right, rightLine.getSampleRate()));
}

void DelayEffect::tempoChanged(double newTempo)
{
    if (! tempoSync)
        return;

    // The millisecond fields follow the synced times, so switching sync off later carries on from
    // the time of the last tempo change. The lines themselves are set from getTempo().
    delayTimeLeft = syncedTime(newTempo, tempoIndexLeft);
    delayTimeRight = syncedTime(newTempo, tempoIndexRight);
    calculateDelayTimes();
}

void DelayEffect::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay(sampleRate, samplesPerBlock);

    if (sampleRate > 0.0)
    {
        leftLine.setSampleRate(sampleRate);
        rightLine.setSampleRate(sampleRate);
    }

    leftLine.prepareStorage();
    rightLine.prepareStorage();
    // Has to come after the new rate is set: 300 ms are 13230 samples at 44100 Hz but 14400 at
    // 48000 Hz.
    calculateDelayTimes();
}

void DelayEffect::resetEffectState()
{
    leftLine.clear();
    rightLine.clear();
}

int DelayEffect::getDelaySamples(int channel) const noexcept
{
    return channel == 0 ? leftLine.getCurrentDelay() : rightLine.getCurrentDelay();
}

float DelayEffect::getEffectiveDelayTime(int channel) const noexcept
{
    return effectiveTimes[channel == 0 ? 0 : 1];
}

void DelayEffect::applyEffect(juce::AudioSampleBuffer& b, int startSample, int numSamples)
{
    // The very first block passes through untouched and leaves nothing in the lines. The flag is
    // not raised again by a reset.
    if (firstBlock)
    {
        firstBlock = false;
        return;
    }

    if (b.getNumChannels() < 1 || numSamples <= 0)
        return;

    const double m = (double) mix;
    // Both gains are full at the centre and just one falls to either side: a mix of 0.25 gives dry
    // 1 and wet 0.5, while 0.75 gives dry 0.5 and wet 1.
    const auto dry = (float) juce::jlimit(0.0, 1.0, 2.0 - 2.0 * m);
    const auto wet = (float) juce::jlimit(0.0, 1.0, 2.0 * m);

    leftLine.processBlockWithFeedback(b.getWritePointer(0, startSample), numSamples, feedbackLeft, dry, wet);

    // A single routed channel runs through the left line only.
    if (b.getNumChannels() > 1)
        rightLine.processBlockWithFeedback(b.getWritePointer(1, startSample), numSamples, feedbackRight, dry, wet);
}

juce::ValueTree DelayEffect::exportAsValueTree() const
{
    auto v = MasterEffectProcessor::exportAsValueTree();

    storeAttributes(*this, v, numAttributes);

    return v;
}

void DelayEffect::restoreFromValueTree(const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreFromValueTree(v);

    // The sync switch first, so the time keys land in the indices or the milliseconds as saved.
    const auto zero = [](int) { return 0.0; };
    restoreAttributes(*this, v, TempoSync, TempoSync + 1, zero);
    // Keys absent from the tree are read as 0 through the fallback.
    restoreAttributes(*this, v, 0, TempoSync, zero);
}
} // namespace mivo
