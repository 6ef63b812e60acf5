/*
 * Mixes a decaying click into the audio when the connected player's beat number changes. Each
 * block picks up the time signature, asks getCurrentBeat() for the beat and compares it with
 * lastBeat; a difference restarts the envelope and the phase, which otherwise carry on across
 * blocks. Sequence locks are only tried, and a failed try falls back on values from an earlier
 * block.
 */
#include "modules/effects/MidiMetronome.h"

#include "controller/MainController.h"
#include "modules/core/ProcessorHelpers.h"
#include "modules/synths/ModulatorSynthChain.h"

#include <cmath>

namespace mivo
{
namespace
{
// The floor shared by both conversions: a gain of 0 reads as -100 dB, and -100 dB sets exactly 0,
// so silence survives saving and restoring.
constexpr float silentDecibels = -100.0f;

float toDecibels(float gain)
{
    return gain > 0.0f ? juce::jmax(silentDecibels, 20.0f * std::log10(gain)) : silentDecibels;
}

float toGain(float decibels)
{
    return decibels <= silentDecibels ? 0.0f : std::pow(10.0f, decibels / 20.0f);
}
} // namespace

MidiMetronome::MidiMetronome(MainController* mc, const juce::String& id) : MasterEffectProcessor(mc, id)
{
    finaliseModulationChains();
}

MidiMetronome::~MidiMetronome()
{
    player = nullptr;
}

float MidiMetronome::getAttribute(int index) const
{
    switch (index)
    {
        case Enabled: return enabled ? 1.0f : 0.0f;
        case Volume: return toDecibels(volume);
        case NoiseAmount: return noiseAmount;
        default: return 0.0f;
    }
}

void MidiMetronome::setInternalAttribute(int index, float value)
{
    switch (index)
    {
        case Enabled: enabled = value > 0.5f; break;
        // Decibels come in and a linear gain is kept: -20 becomes 0.1.
        case Volume: volume = toGain(value); break;
        case NoiseAmount: noiseAmount = value; break;
        default: break;
    }
}

float MidiMetronome::getDefaultValue(int index) const
{
    switch (index)
    {
        case Volume: return -12.0f;
        case NoiseAmount: return 0.5f;
        default: return 0.0f;
    }
}

void MidiMetronome::connectToPlayer(MidiPlayer* newPlayer)
{
    // Held as a weak reference, which turns null when the player is deleted; passing a null
    // pointer disconnects.
    player = newPlayer;
    sendChangeMessage();
}

MidiPlayer* MidiMetronome::getPlayer() const
{
    return player.get();
}

int MidiMetronome::getCurrentBeat() const
{
    auto* p = player.get();

    if (p == nullptr || p->getPlayState() == MidiPlayer::Stop)
        return -1;

    auto s = p->getCurrentSequence();

    if (s == nullptr)
        return -1;

    // Never waits for an editor of the sequence: the beat stays until the next block.
    ReadWriteSpinLock::ScopedTryRead sl(s->getLock());

    if (! sl)
        return lastBeat;

    const double position = p->getPlaybackPosition();
    const double quarters = s->getLengthInQuartersUnlocked();
    // Only the fraction of the position counts, so each loop begins again at beat 0, and NaN
    // counts as the start. For 4 quarters, a position of 2.3 gives 4 · 0.3 = 1.2, beat 1, with a
    // denominator of 4, and 2.4, beat 2, with 8.
    const double beats = quarters * (std::isnan(position) ? 0.0 : position - std::floor(position)) * denominator / 4.0;
    return (int) std::floor(beats);
}

void MidiMetronome::applyEffect(juce::AudioSampleBuffer& b, int startSample, int numSamples)
{
    auto* p = player.get();

    if (! enabled || p == nullptr)
        return;

    if (auto s = p->getCurrentSequence())
    {
        // Held only in this scope and released before getCurrentBeat() tries the same lock. On
        // failure the last signature stays in use.
        ReadWriteSpinLock::ScopedTryRead sl(s->getLock());

        if (sl)
        {
            const auto ts = s->getTimeSignature();
            // A bar of no beats would divide by zero below: it counts as four.
            nominator = ts.nominator >= 1.0 ? (int) ts.nominator : 4;
            denominator = ts.denominator >= 1.0 ? (int) ts.denominator : 4;
        }
    }

    const int beat = getCurrentBeat();

    if (beat < 0)
    {
        // Forgetting the beat makes the next start click even on beat 0.
        lastBeat = -1;
        phaseIncrement = 0.0;
        return;
    }

    beatPosition = (double) beat;

    // The beat is looked up once a block, so a click begins at startSample.
    if (beat != lastBeat)
    {
        clickGain = 1.0f;
        phase = 0.0;
        // With a nominator of 4, beats 0, 4 and 8 open a bar and get the doubled increment.
        phaseIncrement = beat % nominator == 0 ? barIncrement : beatIncrement;
        lastBeat = beat;
    }

    if (clickGain == 0.0f)
        return;

    // The same click goes to the first two channels at most; further ones stay as they are.
    const int numChannels = juce::jmin(2, b.getNumChannels());

    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        // The envelope falls to about 0.3 after 1000 samples. Envelope and phase advance per
        // sample, so the click's length and pitch follow the sample rate.
        clickGain *= decay;
        const float r = random.nextFloat();
        const float sine = (float) std::sin(phase);
        phase += phaseIncrement;

        const float value = (sine * clickGain * (1.0f - noiseAmount) + (r * 0.5f - 0.5f) * clickGain * noiseAmount) * volume;

        for (int c = 0; c < numChannels; ++c)
            b.addSample(c, i, value);
    }
}

juce::ValueTree MidiMetronome::exportAsValueTree() const
{
    auto v = MasterEffectProcessor::exportAsValueTree();
    auto* p = player.get();
    v.setProperty("PlayerID", p != nullptr ? p->getId() : juce::String(), nullptr);
    v.setProperty("Enabled", (double) getAttribute(Enabled), nullptr);
    v.setProperty("Volume", (double) getAttribute(Volume), nullptr);
    v.setProperty("NoiseAmount", (double) getAttribute(NoiseAmount), nullptr);
    return v;
}

void MidiMetronome::restoreFromValueTree(const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreFromValueTree(v);

    const auto id = v.getProperty("PlayerID", juce::String()).toString();
    auto* mc = getMainController();
    auto* root = mc != nullptr ? mc->getMainSynthChain() : nullptr;
    // The player is looked up by its ID, so it has to exist under the main synth chain by now. An
    // empty ID, or one that belongs to another type of processor, leaves the metronome
    // unconnected.
    connectToPlayer(id.isNotEmpty() ? dynamic_cast<MidiPlayer*>(ProcessorHelpers::findProcessorWithId(root, id)) : nullptr);

    setAttribute(Enabled, (float) (double) v.getProperty("Enabled", 0.0), juce::dontSendNotification);
    setAttribute(Volume, (float) (double) v.getProperty("Volume", 0.0), juce::dontSendNotification);
    setAttribute(NoiseAmount, (float) (double) v.getProperty("NoiseAmount", 0.0), juce::dontSendNotification);
}
} // namespace mivo
