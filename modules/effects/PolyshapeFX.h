/*
 * Declares the per-voice waveshaper, its shared parameters and the buffers behind its curve
 * display. Parameters are plain members that setInternalAttribute writes and the voice rendering
 * reads, while running state lies in containers indexed by voice. For the display, a timer merely
 * raises a flag; a reader can take it with getAndClearUpdatePending and fetch the curve through
 * getWaveformTableValues, so no curve is computed in the timer.
 */
#pragma once

#include "toolkit/dsp/MultiChannelFilter.h"
#include "modules/core/EffectProcessor.h"
#include "modules/core/ProcessorWithExternalData.h"
#include "modules/effects/ShapeFunctions.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>

namespace mivo
{
/** A waveshaper inside each voice: every voice drives the curve with its own modulation. */
class PolyshapeFX : public VoiceEffectProcessor,
                    public ProcessorWithStaticExternalData
{
public:
    using PolytableShaper = shape::PolytableShaper;
    using PolytableAsymetricalShaper = shape::PolytableAsymetricalShaper;

    // The constructor adds the parameter names in this same order, and the state code loops over a
    // range of these values, so reordering affects both.
    enum Attributes
    {
        Drive = 0,
        Mode,
        Oversampling,
        Bias,
        numAttributes
    };

    enum InternalChains
    {
        DriveModulation = 0,
        numInternalChains
    };

    static constexpr int maxVoices = 256;
    static constexpr int displaySize = 512;

    /** Marks the curve for a redraw every 50 ms. */
    class PolyUpdater : public juce::Timer
    {
    public:
        explicit PolyUpdater(PolyshapeFX& p) : parent(p) { startTimer(50); }
        ~PolyUpdater() override { stopTimer(); }
        // Only an atomic flag is set, so the callback touches none of the data the audio code
        // uses.
        void timerCallback() override { parent.updatePending.store(true); }

    private:
        PolyshapeFX& parent;
    };

    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("PolyshapeFX"); }

    PolyshapeFX(MainController* mc, const juce::String& id, int numVoices);
    ~PolyshapeFX() override;

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "Polyshape FX"; }
    juce::String getDescription() const override { return "A polyphonic wave shaper."; }

    float getAttribute(int index) const override;
    float getDefaultValue(int index) const override { return index == Drive || index == Mode ? 1.0f : 0.0f; }
    void setInternalAttribute(int index, float value) override;

    // The drive chain is the only child, so the index is ignored.
    Processor* getChildProcessor(int) override { return modChains.getChain(DriveModulation); }
    const Processor* getChildProcessor(int) const override { return modChains.getChain(DriveModulation); }

    bool hasTail() const override { return false; }
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    // Empty because the work is done voice by voice in applyEffect.
    void renderNextBlock(juce::AudioSampleBuffer&, int, int) override {}
    void startVoice(int voiceIndex, const MivoEvent& noteOn) override;
    void applyEffect(int voiceIndex, juce::AudioSampleBuffer& b, int startSample, int numSamples) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

    void getWaveformTableValues(int displayIndex, float const** values, int& numValues, float& normaliser);
    // Reads and clears in one atomic step, so a tick arriving in between is not lost.
    bool getAndClearUpdatePending() noexcept { return updatePending.exchange(false); }

    // The shaper stays owned by this object; an index outside the list gives null.
    shape::ShaperBase* getShaper(int modeIndex) const noexcept { return shapers[modeIndex]; }
    const juce::StringArray& getModeNames() const noexcept { return modeNames; }

private:
    // Declared before the timer, so the flag exists before the first tick and outlives the timer.
    std::atomic<bool> updatePending { false };
    PolyUpdater displayTimer { *this };
    juce::StringArray modeNames;
    juce::OwnedArray<shape::ShaperBase> shapers;
    juce::OwnedArray<juce::dsp::Oversampling<float>> oversamplers;
    // Stays 0 until prepareToPlay gets a positive block size; until then applyEffect does not
    // oversample.
    int oversamplerBlockSize = 0;

    // A linear factor, not decibels; 1 leaves the level as it is.
    float drive = 1.0f;
    // Each ramp holds the drive minus one, the part that modulation scales.
    std::array<juce::SmoothedValue<float>, maxVoices> driveRamps;
    int mode = shape::Linear;
    bool oversampling = false;
    int numVoices = 0;
    std::array<MultiChannelFilter<SimpleOnePoleSubType>, maxVoices + 1> dcFilters;
    float displayDrive = 0.0f;
    float bias = 0.0f;
    float displayCurve[displaySize] = {};
    float displayCurve2[displaySize] = {};
};
} // namespace mivo
