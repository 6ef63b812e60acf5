#pragma once

#include "modules/modulators/Modulators.h"
#include "scripting/api/MessageObject.h"
#include "scripting/api/ScriptingApiSynth.h"
#include "scripting/modules/NetworkVoiceList.h"
#include "scripting/modules/ScriptModuleParameters.h"
#include "scripting/modules/ScriptedModule.h"
#include "toolkit/buffers/VariantBuffer.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <optional>

namespace mivo
{
/** What the script of a scripted modulator sees besides its content and console: "Message",
    "Modulator" (its own intensity and bypass) and "Synth" (the generator that holds it), made
    anew at every compilation. */
struct ModulatorScriptObjects
{
    void create(Processor& modulator);
    void clear();

    /** Binds the message to the event and lets the Synth object count the note. */
    void bind(std::optional<ScriptingApi::Message::ScopedBinding>& binding, const MivoEvent& e);

    juce::ReferenceCountedObjectPtr<ScriptingApi::Message> message;
    juce::ReferenceCountedObjectPtr<ScriptingApi::Synth> synth;
    juce::ReferenceCountedObjectPtr<ScriptingApi::ModulatorApi> modulator;
};

/** "ScriptVoiceStartModulator": each starting voice gets the value its onVoiceStart returns
    (unclipped); without onVoiceStart the last value (1.0 at first). A note-off runs onVoiceStop
    with 0, a controller onController. Its parameters are its interface components. */
class JavascriptVoiceStartModulator : public VoiceStartModulator,
                                      public ScriptedModule
{
public:
    enum Callback
    {
        onInit = 0,
        onVoiceStart,
        onVoiceStop,
        onController,
        onControl,
        numCallbacks
    };

    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("ScriptVoiceStartModulator"); }

    JavascriptVoiceStartModulator(MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m);
    ~JavascriptVoiceStartModulator() override;

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "Script Voice Start Modulator"; }
    juce::String getDescription() const override { return "Creates a scriptable modulation value at the start of the voice."; }

    Processor* asProcessor() override { return this; }
    void registerApiClasses() override;

    float getAttribute(int index) const override { return getControlValue(index); }
    void setInternalAttribute(int index, float value) override { setControlValue(index, value); }
    float getDefaultValue(int index) const override { return getControlDefaultValue(index); }
    juce::Identifier getIdentifierForParameterIndex(int index) const override { return getControlName(index); }
    int getParameterIndexForIdentifier(const juce::Identifier& id) const override { return findControlIndex(id); }
    int getNumParameters() const override { return getNumContentProperties(); }

    /** Not used: startVoice asks the script. */
    float calculateVoiceStartValue(const MivoEvent&) override { return currentValue; }
    void startVoice(int voiceIndex, const MivoEvent& noteOn) override;
    void handleMivoEvent(const MivoEvent& e) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

private:
    float currentValue = 1.0f;
    ModulatorScriptObjects objects;
};

/** "ScriptTimeVariantModulator": a monophonic signal at one eighth of the sample rate, written
    by its processBlock callback into the "buffer" it gets (unclipped), or by the node network
    its onInit attached (clipped to 0..1). The buffer refers to the modulation buffer's block;
    it never owns samples. */
class JavascriptTimeVariantModulator : public TimeVariantModulator,
                                       public ScriptedModule,
                                       public scriptnode::DspNetwork::Holder
{
public:
    enum Callback
    {
        onInit = 0,
        prepareToPlayCallback,
        processBlockCallback,
        onNoteOn,
        onNoteOff,
        onController,
        onControl,
        numCallbacks
    };

    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("ScriptTimeVariantModulator"); }

    JavascriptTimeVariantModulator(MainController* mc, const juce::String& id, Modulation::Mode m);
    ~JavascriptTimeVariantModulator() override;

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "Script Time Variant Modulator"; }
    juce::String getDescription() const override { return "Creates a scriptable monophonic modulation signal."; }

    Processor* asProcessor() override { return this; }
    void registerApiClasses() override;
    void afterCompilation() override { prepareToPlay(getSampleRate(), getLargestBlockSize()); }

    // Parameters: the network's own when there is one, else the interface
    float getAttribute(int index) const override;
    void setInternalAttribute(int index, float value) override { parameters.direct().setParameter(index, value); }
    float getDefaultValue(int index) const override { return getControlDefaultValue(index); }
    juce::Identifier getIdentifierForParameterIndex(int index) const override { return parameters.direct().getParameterId(index); }
    int getParameterIndexForIdentifier(const juce::Identifier& id) const override { return parameters.indexOf(id); }
    int getNumParameters() const override { return parameters.forwarded().getNumParameters(); }

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void calculateBlock(int startIndex, int numValues) override;
    void handleMivoEvent(const MivoEvent& e) override;

    scriptnode::DspNetwork* getProcessingNetwork() const { return activeNetwork.get(); }

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

private:
    ScriptModuleParameters parameters { *this, *this };
    juce::var buffer;
    ModulatorScriptObjects objects;
};

/** "ScriptEnvelopeModulator": a polyphonic envelope whose per-voice values come from the
    polyphonic network its onInit attached (unclipped). A voice plays from its start until the
    network ends it through the voice resetter this class implements, or the chain resets it; a
    note-off alone ends nothing, it only reaches the network through the voice list. */
class JavascriptEnvelopeModulator : public EnvelopeModulator,
                                    public ScriptedModule,
                                    public scriptnode::DspNetwork::Holder,
                                    public snex::Types::VoiceResetter
{
public:
    enum Callback
    {
        onInit = 0,
        onControl,
        numCallbacks
    };

    struct ScriptEnvelopeState : public ModulatorState
    {
        explicit ScriptEnvelopeState(int voiceIndex) : ModulatorState(voiceIndex) {}
        std::atomic<uint8_t> active { 0 };
    };

    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("ScriptEnvelopeModulator"); }

    JavascriptEnvelopeModulator(MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m);
    ~JavascriptEnvelopeModulator() override;

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "Script Envelope Modulator"; }
    juce::String getDescription() const override { return "Creates a scriptable polyphonic modulation signal."; }

    Processor* asProcessor() override { return this; }
    void registerApiClasses() override;
    void afterCompilation() override { prepareToPlay(getSampleRate(), getLargestBlockSize()); }

    bool isPolyphonic() const override { return true; }

    // Parameters: "Monophonic" and "Retrigger", then the network's own or the interface's from 2
    float getAttribute(int index) const override;
    void setInternalAttribute(int index, float value) override;
    juce::Identifier getIdentifierForParameterIndex(int index) const override;
    int getParameterIndexForIdentifier(const juce::Identifier& id) const override;
    int getNumParameters() const override { return numEnvelopeParameters + parameters.forwarded().getNumParameters(); }

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void handleMivoEvent(const MivoEvent& e) override;

    ModulatorState* createSubclassedState(int voiceIndex) const override { return new ScriptEnvelopeState(voiceIndex); }
    float startVoice(int voiceIndex) override;
    void stopVoice(int) override {}
    bool isPlaying(int voiceIndex) const override;
    void reset(int voiceIndex) override;
    void calculateBlock(int voiceIndex, float* values, int startIndex, int numValues) override;

    // VoiceResetter (called by the network inside the blocks)
    void resetVoice(bool allVoices, int voiceIndex) override;
    int getNumActiveVoices() const override;

    scriptnode::DspNetwork* getProcessingNetwork() const { return activeNetwork.get(); }
    const scriptnode::NetworkVoiceList& getVoiceList() const noexcept { return voices; }

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

private:
    ScriptEnvelopeState* stateOf(int voiceIndex) const noexcept
    {
        return juce::isPositiveAndBelow(voiceIndex, states.size()) ? static_cast<ScriptEnvelopeState*>(states.getUnchecked(voiceIndex)) : nullptr;
    }

    ScriptModuleParameters parameters { *this, *this };
    scriptnode::NetworkVoiceList voices;
    ModulatorScriptObjects objects;
};
} // namespace mivo
