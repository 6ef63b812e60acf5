#pragma once

#include "modules/core/FactoryType.h"
#include "modules/synths/ModulatorSynth.h"
#include "toolkit/ReadWriteSpinLock.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <array>
#include <vector>

namespace mivo
{
/** Something that takes the values of a global modulator while the container renders (a global
    cable, for example). */
class GlobalModulatorValueTarget
{
public:
    virtual ~GlobalModulatorValueTarget() { masterReference.clear(); }
    virtual void sendModulatorValue(double value) = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(GlobalModulatorValueTarget)
};

/** "GlobalModulatorContainer": a sound generator without voices whose gain chain (child 1) holds
    the global modulators. It computes them once per block for everybody: the values of each
    time-variant modulator at one eighth of the sample rate, and the value of each voice-start
    modulator per note number. Receivers elsewhere in the tree read these values, so the
    container renders before the generators that use them (it is the root's first child). */
class GlobalModulatorContainer : public ModulatorSynth,
                                 public Chain::Handler::Listener
{
public:
    GlobalModulatorContainer(MainController* mc, const juce::String& id, int numVoices);
    ~GlobalModulatorContainer() override;

    juce::Identifier getType() const override { return MIVO_STATIC_ID("GlobalModulatorContainer"); }
    juce::String getName() const override { return "Global Modulator Container"; }

    // Its gain chain holds the global modulators: an envelope there would become one.
    void addDefaultProcessorsWhenEmpty() override {}

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void renderNextBlock(juce::AudioBuffer<float>& outputBuffer, const MivoEventBuffer& events) override;

    bool areVoicesActive() const override { return false; }
    int getNumActiveVoices() const override { return 0; }

    void chainChanged(EventType event, Processor* processor) override;

    // Lookups -----------------------------------------------------------------------------------

    int getNumModulators() const;
    Modulator* getModulator(int index) const;

    /** A voice-start modulator's value for a note: the value stored at the note's last note-on,
        else the value computed for the note number (0-127), else 1. */
    float getConstantVoiceValue(Modulator* m, int noteNumber);

    /** The values of a time-variant modulator in this block from the control-rate index on (one
        value per 8 samples, intensity applied), or null. */
    const float* getModulationValuesForModulator(Modulator* m, int startIndex) const;

    /** Registers (add) or removes a target that receives the modulator's values. Targets of
        voice-start modulators get the value of every note-on, the others the value at the end
        of every block. Removing with a target removes that one connection, without one every
        connection of the modulator. */
    void connectToGlobalCable(Modulator* m, GlobalModulatorValueTarget* target, bool add);

    int getNumCableConnections() const;

    /** Records (add) or drops that a modulator of this container drives an attribute of a module
        elsewhere in the tree. A second modulator for the same attribute replaces the first. */
    void connectToAttribute(Modulator* m, Processor* target, int attributeIndex, bool add);

    /** The modulator of this container that drives that attribute, or null (also for a
        modulator or target that is gone). */
    Modulator* findModulatorForTarget(Processor* target, int attributeIndex) const;

private:
    struct ModulatorData
    {
        juce::WeakReference<Processor> modulator;
        VoiceStartModulator* voiceStart = nullptr;
        TimeVariantModulator* timeVariant = nullptr;
        std::vector<float> values;
        std::array<float, 128> noteValues;
    };

    struct CableConnection
    {
        juce::WeakReference<Processor> modulator;
        juce::WeakReference<GlobalModulatorValueTarget> target;
    };

    ModulatorData* findData(const Modulator* m) const;
    void rebuildData();
    void handleNoteOn(const MivoEvent& e);
    static float computeVoiceStartValue(VoiceStartModulator& m, const MivoEvent& e);

    struct AttributeConnection
    {
        juce::WeakReference<Processor> modulator;
        juce::WeakReference<Processor> target;
        int attributeIndex = -1;
    };

    juce::OwnedArray<ModulatorData> data;
    std::vector<AttributeConnection> attributeConnections;
    std::array<std::vector<CableConnection>, 3> cables; // voice start, envelope, time variant
    mutable ReadWriteSpinLock lock;
    NoGlobalsConstrainer constrainer;
};
} // namespace mivo
