#pragma once

#include "modules/modulators/Modulators.h"
#include "toolkit/complex_data/Table.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace mivo
{
class GlobalModulatorContainer;

/** A receiver of a modulator that lives in a global modulator container: it follows that
    modulator's values instead of computing its own. */
class GlobalModulator
{
public:
    enum Kind
    {
        VoiceStart,
        TimeVariant,
        StaticTimeVariant,
        Envelope
    };

    explicit GlobalModulator(Kind k);
    virtual ~GlobalModulator();

    /** Connects to the modulator named by container id, ":" and modulator id, looked up below
        the controller's root chain under the iterator lock. The source must be of the receiver's
        kind, live in a global modulator container and not be the receiver itself; false
        otherwise (the receiver is then disconnected). */
    bool connectToGlobalModulator(const juce::String& connection);
    void disconnect();

    bool isConnected() const;
    GlobalModulatorContainer* getConnectedContainer() const;
    Modulator* getOriginalModulator() const;
    juce::String getConnectionText() const { return connectionText; }

    /** The connection read from a stored state, made once the whole tree exists. */
    juce::String getPendingConnection() const { return pendingConnection; }
    void clearPendingConnection() { pendingConnection = {}; }

    SampleLookupTable& getTable() noexcept { return *table; }

protected:
    /** The source value (0..1) after the receiver's table and inversion. */
    float process(float value) const noexcept;

    /** The module side of the receiver (every receiver is a Modulator). */
    virtual Modulator* asModulator() = 0;

    float getGlobalAttribute(int globalIndex) const;
    void setGlobalAttribute(int globalIndex, float value);
    void saveGlobalState(juce::ValueTree& v) const;
    void restoreGlobalState(const juce::ValueTree& v);

    const Kind kind;
    bool useTable = false, inverted = false;

private:
    juce::WeakReference<Processor> container, source;
    juce::String connectionText, pendingConnection;
    SampleLookupTable::Ptr table;
};

/** "GlobalVoiceStartModulator": the container's value of a voice-start modulator for the note. */
class GlobalVoiceStartModulator : public VoiceStartModulator,
                                  public GlobalModulator
{
public:
    enum Parameters { UseTable = 0, Inverted, numParameters };

    GlobalVoiceStartModulator(MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m);

    static juce::Identifier getGlobalTypeName() { return "GlobalVoiceStartModulator"; }
    juce::Identifier getType() const override { return getGlobalTypeName(); }
    juce::String getName() const override { return "Global Voice Start Modulator"; }
    float getAttribute(int index) const override { return getGlobalAttribute(index); }
    void setInternalAttribute(int index, float value) override { setGlobalAttribute(index, value); }
    float getDefaultValue(int) const override { return 0.0f; }

    float calculateVoiceStartValue(const MivoEvent& noteOn) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

protected:
    Modulator* asModulator() override { return this; }
};

/** "GlobalStaticTimeVariantModulator": a time-variant modulator of the container read once, at
    the note-on's position, and kept for the voice. */
class GlobalStaticTimeVariantModulator : public VoiceStartModulator,
                                         public GlobalModulator
{
public:
    enum Parameters { UseTable = 0, Inverted, numParameters };

    GlobalStaticTimeVariantModulator(MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m);

    juce::Identifier getType() const override { return MIVO_STATIC_ID("GlobalStaticTimeVariantModulator"); }
    juce::String getName() const override { return "Global Static Time Variant Modulator"; }
    float getAttribute(int index) const override { return getGlobalAttribute(index); }
    void setInternalAttribute(int index, float value) override { setGlobalAttribute(index, value); }
    float getDefaultValue(int) const override { return 0.0f; }

    float calculateVoiceStartValue(const MivoEvent& noteOn) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

protected:
    Modulator* asModulator() override { return this; }
};

/** "GlobalTimeVariantModulator": the container's values of a time-variant modulator. */
class GlobalTimeVariantModulator : public TimeVariantModulator,
                                   public GlobalModulator
{
public:
    enum Parameters { UseTable = 0, Inverted, numParameters };

    GlobalTimeVariantModulator(MainController* mc, const juce::String& id, Modulation::Mode m);

    static juce::Identifier getGlobalTypeName() { return "GlobalTimeVariantModulator"; }
    juce::Identifier getType() const override { return getGlobalTypeName(); }
    juce::String getName() const override { return "Global Time Variant Modulator"; }
    float getAttribute(int index) const override { return getGlobalAttribute(index); }
    void setInternalAttribute(int index, float value) override { setGlobalAttribute(index, value); }
    float getDefaultValue(int) const override { return 0.0f; }

    void calculateBlock(int startIndex, int numValues) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

protected:
    Modulator* asModulator() override { return this; }
};

/** "GlobalEnvelopeModulator": per voice, the current value of an envelope of the container, from
    the voice's start to its release. Its attributes are those of the other receivers (0 the
    table, 1 the inversion): the container's envelope decides mono and retrigger behaviour. */
class GlobalEnvelopeModulator : public EnvelopeModulator,
                                public GlobalModulator
{
public:
    enum Parameters { UseTable = 0, Inverted, numParameters };

    GlobalEnvelopeModulator(MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m);

    static juce::Identifier getGlobalTypeName() { return "GlobalEnvelopeModulator"; }
    juce::Identifier getType() const override { return getGlobalTypeName(); }
    juce::String getName() const override { return "Global Envelope Modulator"; }
    float getAttribute(int index) const override { return getGlobalAttribute(index); }
    void setInternalAttribute(int index, float value) override { setGlobalAttribute(index, value); }
    float getDefaultValue(int) const override { return 0.0f; }

    ModulatorState* createSubclassedState(int voiceIndex) const override;
    float startVoice(int voiceIndex) override;
    void stopVoice(int voiceIndex) override;
    bool isPlaying(int voiceIndex) const override;
    void reset(int voiceIndex) override;
    void calculateBlock(int voiceIndex, float* values, int startIndex, int numValues) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

protected:
    Modulator* asModulator() override { return this; }

private:
    struct VoiceState : public ModulatorState
    {
        using ModulatorState::ModulatorState;
        bool playing = false;
    };

    /** The source's current value after table and inversion; 1 (processed) when unconnected. */
    float getCurrentValue() const;
};
} // namespace mivo
