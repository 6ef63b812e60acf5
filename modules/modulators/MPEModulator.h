#pragma once

#include "modules/modulators/Modulators.h"
#include "toolkit/complex_data/Table.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <array>

namespace mivo
{
class MPEModulator;

/** What the controller's MPE data tells its listeners (MPE modulators, the MPE panel, keyboards
    and modules that react to MPE mode). The controller's MPE data uses this as its listener type. */
class MPEDataListener
{
public:
    virtual ~MPEDataListener() { masterReference.clear(); }

    virtual void onMpeModeChanged(bool enabled) = 0;
    virtual void onMpeModulatorAssigned(MPEModulator* modulator, bool added) = 0;
    virtual void onMpeStateRestored() = 0;

    /** An MPE modulator was created, or one that was not assigned is going away. */
    virtual void onMpeModulatorSetChanged() {}

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(MPEDataListener)
};

/** The part of the controller's MPE data that MPE modulators call. */
class MPEDataSeam
{
public:
    virtual ~MPEDataSeam() = default;

    virtual bool isEnabled() const = 0;
    virtual bool isAssigned(MPEModulator* modulator) const = 0;

    /** Adds the listener and calls its onMpeModeChanged at once. */
    virtual void addListener(MPEDataListener* l) = 0;
    virtual void removeListener(MPEDataListener* l) = 0;

    virtual void notifyModulatorSetChanged() = 0;
    virtual void unassignModulator(MPEModulator* modulator) = 0;
};

/** "MPEModulator": an envelope whose value follows one MPE gesture of the voice's own MIDI
    channel (every note of an MPE controller plays on a channel of its own), through a curve
    table and a linear smoothing. It takes part in MPE only when the controller's MPE mode is on
    and it is assigned there; otherwise it stays bypassed. */
class MPEModulator : public EnvelopeModulator,
                     public MPEDataListener
{
public:
    enum Gesture
    {
        Press = 1, // channel pressure or polyphonic aftertouch
        Slide,     // controller 74
        Glide,     // pitch bend
        Stroke,    // note-on velocity
        Lift,      // note-off velocity
        numGestures
    };

    enum SpecialParameters
    {
        GestureCC = EnvelopeModulator::numEnvelopeParameters,
        SmoothingTime,
        DefaultValue,
        numTotalParameters
    };

    MPEModulator(MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m);
    ~MPEModulator() override;

    juce::Identifier getType() const override { return MIVO_STATIC_ID("MPEModulator"); }
    juce::String getName() const override { return "MPE Modulator"; }

    float getAttribute(int index) const override;
    void setInternalAttribute(int index, float value) override;
    float getDefaultValue(int index) const override;

    // MPE data listener ----------------------------------------------------------------------

    void onMpeModeChanged(bool enabled) override;
    void onMpeModulatorAssigned(MPEModulator* modulator, bool added) override;
    void onMpeStateRestored() override {}

    /** Gesture, smoothing and default value back to their defaults, the curve to its default
        points; posts the change message. */
    void resetToDefault();

    // Envelope ------------------------------------------------------------------------------

    void handleMivoEvent(const MivoEvent& e) override;
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    ModulatorState* createSubclassedState(int voiceIndex) const override;
    float startVoice(int voiceIndex) override;
    void stopVoice(int voiceIndex) override;
    bool isPlaying(int voiceIndex) const override;
    void reset(int voiceIndex) override;
    void calculateBlock(int voiceIndex, float* values, int startIndex, int numValues) override;

    SampleLookupTable& getTable() noexcept { return *table; }
    Gesture getGesture() const noexcept { return gesture; }

    /** The gesture's current value on a MIDI channel (1..16) before the table, or -1 when the
        channel has sent none since its last note ended. */
    float getChannelValue(int midiChannel) const noexcept;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

    static constexpr Gesture defaultGesture = Press;
    static constexpr float defaultSmoothingTime = 200.0f;
    static constexpr float defaultDefaultValue = 0.0f;

private:
    struct VoiceState;

    float getUnsetValue() const noexcept { return gesture == Glide ? 0.5f : defaultValue; }
    float getTargetFor(const VoiceState& s) const noexcept;
    VoiceState* getVoiceState(int voiceIndex) const noexcept;

    MPEDataSeam* mpeData = nullptr;
    bool mpeEnabled = false;

    Gesture gesture = defaultGesture;
    float smoothingTime = defaultSmoothingTime;
    float defaultValue = defaultDefaultValue;
    SampleLookupTable::Ptr table;

    // Per MIDI channel (index 0 unused): the last value of each continuous gesture, -1 unset.
    std::array<float, 17> pressValues {}, slideValues {}, glideValues {}, liftValues {};
};
} // namespace mivo
