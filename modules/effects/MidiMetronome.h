#pragma once

#include "modules/core/EffectProcessor.h"

#include "modules/midi/MidiPlayer.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace mivo
{
/** Adds a short decaying click on every beat of a MIDI player's current sequence while the
    player runs: a sine (higher on the first beat of a bar) mixed with noise. The attributes are
    addressed by index; "Enabled" is the switch, the effect is never soft-bypassed. */
class MidiMetronome : public MasterEffectProcessor
{
public:
    enum Attributes
    {
        Enabled = 0,
        Volume,
        NoiseAmount,
        numAttributes
    };

    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("MidiMetronome"); }

    /** Per-sample click decay and the phase increments of a plain and a first beat. */
    static constexpr float decay = 0.9988f;
    static constexpr double beatIncrement = 0.1;
    static constexpr double barIncrement = 0.2;

    MidiMetronome(MainController* mc, const juce::String& id);
    ~MidiMetronome() override;

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "MidiMetronome"; }
    juce::String getDescription() const override { return "A simple metronome that connects to a MIDI player."; }

    float getAttribute(int index) const override;
    void setInternalAttribute(int index, float value) override;
    float getDefaultValue(int index) const override;

    bool hasTail() const override { return false; }
    bool isFadingOut() const noexcept override { return false; }
    void setSoftBypass(bool, bool) override {}
    void applyEffect(juce::AudioSampleBuffer& b, int startSample, int numSamples) override;

    void connectToPlayer(MidiPlayer* player);
    MidiPlayer* getPlayer() const;

    /** The beat of the connected player's position in units of the denominator's note value;
        -1 while it is stopped, has no sequence or there is none. */
    int getCurrentBeat() const;

    /** The radians per sample of the running click (0 when none). */
    double getPhaseIncrement() const noexcept { return phaseIncrement; }

    /** The click's noise source (its own, so the audio thread shares no generator). */
    void setRandomSeed(juce::int64 seed) { random.setSeed(seed); }

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

private:
    juce::WeakReference<MidiPlayer> player;
    float clickGain = 0.0f;
    int lastBeat = -1;
    float noiseAmount = 0.5f;
    float volume = 0.25f;
    bool enabled = false;
    double beatPosition = 0.0;
    double phase = 0.0;
    double phaseIncrement = 0.0;
    int nominator = 4;
    int denominator = 4;
    juce::Random random;
};
} // namespace mivo
