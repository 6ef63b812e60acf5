#pragma once

#include "modules/synths/ModulatorSynth.h"
#include "modules/synths/wavetable/WavetableSound.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <atomic>
#include <cmath>

namespace mivo
{
/** "WavetableSynth": voices that loop a single-cycle table of a wavetable sound, crossfading
    between neighbouring tables at the table position. Each sound serves the notes nearest its
    root note; a new synthesiser holds one sound, a sine table, so that it plays at once.

    The table position p and the reverse value r (0 or 1) are read by the voices once per block;
    both the voices and the displays use (1 - r) p + (1 - p) r, so r = 1 mirrors the position. */
class WavetableSynth : public ModulatorSynth
{
public:
    enum SpecialParameters
    {
        HqMode = numModulatorSynthParameters,
        TablePosition,
        Reversed,
        numWavetableSynthParameters
    };

    /** The samples of the built-in sine table. */
    static constexpr int builtInTableSize = 2048;

    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("WavetableSynth"); }

    WavetableSynth(MainController* mc, const juce::String& id, int numVoices);

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "Wavetable Synthesiser"; }
    juce::String getDescription() const override { return "A wavetable synthesiser"; }

    float getAttribute(int index) const override;
    void setInternalAttribute(int index, float value) override;
    float getDefaultValue(int index) const override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

    /** Starts only the wavetable sound whose root note is nearest the note (the first of equals). */
    void collectSoundsToBeStarted(const MivoEvent& noteOn, juce::Array<ModulatorSynthSound*>& sounds) override;

    /** The sound at the index when it is a wavetable sound, else null. */
    WavetableSound* getWavetableSound(int index) const;

    /** Replaces the sounds and ends the voices that play (message thread; under the audio lock). */
    void setWavetableSounds(const juce::ReferenceCountedArray<WavetableSound>& newSounds);

    /** One table of one cycle of a sine, for all notes from its root note 60. */
    static WavetableSound::Ptr createSineSound();

    float getTablePosition() const noexcept { return tablePosition.load(std::memory_order_relaxed); }
    float getReverseValue() const noexcept { return reverse.load(std::memory_order_relaxed) ? 1.0f : 0.0f; }
    bool isHighQuality() const noexcept { return highQuality.load(std::memory_order_relaxed); }

    /** Two position values combined as (1 - a) b + (1 - b) a. */
    static float combinePositions(float a, float b) noexcept { return (1.0f - a) * b + (1.0f - b) * a; }

    /** The position the voices play and the displays show (0..1). */
    float getPlayedTablePosition() const noexcept { return combinePositions(getReverseValue(), getTablePosition()); }

    /** "wavetables.mwm" in the current expansion's sample-map folder when it is a file there,
        else in the product's sample folder. */
    juce::File getWavetableMonolithFile() const;

    /** The names of the wavetables this synthesiser can load: the monolith's table of contents,
        or without a monolith the ".mwt" files below the product's audio-file folder. */
    juce::StringArray getWavetableList() const;

    /** Catmull-Rom through y-1, y0, y1, y2 at the fraction t between y0 and y1. */
    static float interpolateCubic(float ym1, float y0, float y1, float y2, float t) noexcept
    {
        return y0 + t * ((y1 - ym1) * 0.5f + t * ((2.0f * ym1 - 5.0f * y0 + 4.0f * y1 - y2) * 0.5f
                                                  + t * (3.0f * (y0 - y1) + y2 - ym1) * 0.5f));
    }

    /** A looped table read at a phase in [0, size): cubic or linear between neighbours. */
    static float readTable(const float* table, int size, double phase, bool cubic) noexcept
    {
        const int i0 = juce::jlimit(0, size - 1, (int) phase);
        const float t = (float) (phase - (double) i0);
        const int i1 = i0 + 1 < size ? i0 + 1 : 0;

        if (! cubic)
            return table[i0] + t * (table[i1] - table[i0]);

        const int im1 = i0 > 0 ? i0 - 1 : size - 1;
        const int i2 = i1 + 1 < size ? i1 + 1 : 0;
        return interpolateCubic(table[im1], table[i0], table[i1], table[i2], t);
    }

    /** A voice that loops the tables of its sound at the note's frequency. */
    class Voice : public ModulatorSynthVoice
    {
    public:
        explicit Voice(WavetableSynth* s) : ModulatorSynthVoice(s), synth(*s) {}

        void startNote(int midiNoteNumber, float velocity, ModulatorSynthSound* sound, int pitchWheel) override;
        void calculateBlock(int startSample, int numSamples) override;
        void resetVoice() override;

        /** The voice's phase in samples of a table. */
        double getPhase() const noexcept { return phase; }

    private:
        /** The table index the played position points at, fractional. */
        float getTargetTableIndex() const noexcept;

        WavetableSynth& synth;
        WavetableSound* table = nullptr;
        double phase = 0.0;
        float tableIndex = 0.0f;
    };

private:
    std::atomic<float> tablePosition { 0.0f };
    std::atomic<bool> reverse { false };
    std::atomic<bool> highQuality { true };
};
} // namespace mivo
