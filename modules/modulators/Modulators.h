#pragma once

#include "modules/core/Processor.h"
#include "modules/modulators/Modulation.h"
#include "toolkit/events/MivoEvent.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <vector>

namespace mivo
{
/** Base of the modulator modules. The concrete ones also derive from Modulation through one of
    the three kinds below. Its output value (the Processor's display value) is its current value. */
class Modulator : public Processor
{
public:
    Modulator(MainController* mc, const juce::String& id, int numVoices);
    ~Modulator() override;

    juce::Colour getColour() const override { return colour; }

    /** Stores the colour; every child modulator gets it with its alpha times 0.8. */
    void setColour(juce::Colour c);

    void setIsPrepared() noexcept { prepared = true; }

    /** Every event of the block reaches the modulators of a chain before the generator reacts
        to it (a note-on comes here before its voice starts). */
    virtual void handleMivoEvent(const MivoEvent&) {}

private:
    juce::Colour colour { 0xffbe952c };
    bool prepared = false;

};

/** Computes one value when a voice starts; the value stays for the voice's life. */
class VoiceStartModulator : public Modulator,
                            public Modulation
{
public:
    VoiceStartModulator(MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m);

    /** The value for the starting voice's note-on event, 0..1. */
    virtual float calculateVoiceStartValue(const MivoEvent& noteOn) = 0;

    /** Stores the voice's value, calculateVoiceStartValue clipped to 0..1 (types whose value
        comes from elsewhere override it). */
    virtual void startVoice(int voiceIndex, const MivoEvent& noteOn);
    void stopVoice(int voiceIndex);

    /** The value of the voice (-1 once it stopped or before it started). */
    float getVoiceStartValue(int voiceIndex) const noexcept;

    float getUnsavedValue() const noexcept { return unsavedValue; }
    bool isResetPending() const noexcept { return resetFlag; }

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

protected:
    std::vector<float> voiceValues;
    float unsavedValue = 1.0f;
    bool resetFlag = false;
};

/** Computes a stream of values at the control rate (one eighth of the sample rate), shared by
    every voice. */
class TimeVariantModulator : public Modulator,
                             public Modulation
{
public:
    TimeVariantModulator(MainController* mc, const juce::String& id, Modulation::Mode m);

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;

    /** Writes numValues control-rate values (0..1) from startIndex into the value buffer. */
    virtual void calculateBlock(int startIndex, int numValues) = 0;

    float* getValueBuffer() noexcept { return internalBuffer.getWritePointer(0); }
    const float* getValueBuffer() const noexcept { return internalBuffer.getReadPointer(0); }
    double getControlRate() const noexcept { return controlRate; }

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

protected:
    juce::AudioSampleBuffer internalBuffer { 1, 0 };
    double controlRate = 0.0;
};

/** Computes a stream of control-rate values per voice, from the voice's start to its end. */
class EnvelopeModulator : public Modulator,
                          public Modulation
{
public:
    enum Parameters
    {
        Monophonic = 0,
        Retrigger,
        numEnvelopeParameters
    };

    /** The per-voice state a concrete envelope keeps. */
    struct ModulatorState
    {
        explicit ModulatorState(int index) : voiceIndex(index) {}
        virtual ~ModulatorState() = default;
        const int voiceIndex;
    };

    EnvelopeModulator(MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m);
    ~EnvelopeModulator() override;

    float getAttribute(int index) const override;
    void setInternalAttribute(int index, float value) override;
    float getDefaultValue(int index) const override { return 0.0f; }
    juce::Path getSymbol() const override;

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;

    virtual ModulatorState* createSubclassedState(int voiceIndex) const = 0;

    /** Starts the voice's envelope; returns the first value. */
    virtual float startVoice(int voiceIndex) = 0;
    virtual void stopVoice(int voiceIndex) = 0;
    virtual bool isPlaying(int voiceIndex) const = 0;
    virtual void reset(int voiceIndex);

    /** Writes numValues control-rate values (0..1) of the voice from startIndex. */
    virtual void calculateBlock(int voiceIndex, float* values, int startIndex, int numValues) = 0;

    bool isMonophonic() const noexcept { return monophonic; }
    bool shouldRetrigger() const noexcept { return retrigger; }

    /** The voice the chain renders right now. */
    int getCurrentVoice() const noexcept { return currentVoice; }
    void setCurrentVoice(int v) noexcept { currentVoice = v; }

    /** A monophonic envelope keeps one state for all voices. */
    ModulatorState* getState(int voiceIndex) const noexcept;

    // What the chain calls: these add the monophonic key handling around the virtual operations.

    /** Starts the voice. A monophonic envelope starts only for the first held key, or for every
        key when it retriggers; later keys join the running envelope (legato). */
    void startVoiceFromChain(int voiceIndex, const MivoEvent& noteOn);

    /** Releases the voice. A monophonic envelope releases only when the last held key goes. */
    void stopVoiceFromChain(int voiceIndex);

    /** Frees the voice; a monophonic envelope resets its shared state with its last voice. */
    void resetVoiceFromChain(int voiceIndex);

    /** A voice of a monophonic envelope plays while the shared state plays and the voice's key
        is held, or, once every key is up, while the release runs. */
    bool isPlayingFromChain(int voiceIndex) const;

    /** The voice's values; a monophonic envelope computes each range once for all voices. */
    void calculateBlockFromChain(int voiceIndex, float* values, int startIndex, int numValues);

    /** Called at the start of every block: the shared values of the last block are stale. */
    void invalidateMonophonicValues() noexcept { monoCacheStart = -1; }

    int getNumPressedKeys() const noexcept { return numPressedKeys; }

    /** The note-on that started the voice being started (valid inside startVoice). */
    const MivoEvent& getVoiceStartEvent() const noexcept { return voiceStartEvent; }

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

protected:
    juce::OwnedArray<ModulatorState> states;
    double controlRate = 0.0;

private:
    void ensureStates();

    enum VoiceKey : uint8_t
    {
        NotAttached = 0,
        KeyHeld,
        KeyReleased
    };

    bool monophonic = false;
    bool retrigger = true;
    int currentVoice = -1;
    int numPressedKeys = 0;
    std::vector<uint8_t> voiceKeys;
    std::vector<float> monoCache;
    int monoCacheStart = -1, monoCacheCount = 0;
    MivoEvent voiceStartEvent;
};

/** "Constant": a voice-start modulator whose value is 1. */
class ConstantModulator : public VoiceStartModulator
{
public:
    ConstantModulator(MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m)
        : VoiceStartModulator(mc, id, numVoices, m)
    {
    }

    juce::Identifier getType() const override { return MIVO_STATIC_ID("Constant"); }
    juce::String getName() const override { return "Constant"; }
    float calculateVoiceStartValue(const MivoEvent&) override { return 1.0f; }
};
} // namespace mivo
