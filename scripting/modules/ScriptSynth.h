#pragma once

#include "dsp_network/nodes/modulation/ModulationReaders.h"
#include "modules/synths/ModulatorSynth.h"
#include "scripting/modules/NetworkVoiceList.h"
#include "scripting/modules/ScriptModuleParameters.h"
#include "scripting/modules/ScriptedModule.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace mivo
{
class ScriptnodeVoiceKiller;

/** "ScriptSynth": a sound generator whose voices the polyphonic node network of its onInit
    renders. The voice's signal is then shaped by the generator's gain chain and effect chain as
    in every generator; without a network the voices stay silent.

    Two extra modulation chains ("Extra1", "Extra2") are read by the network's extra-modulation
    nodes at one value per eight samples. A voice killer in the gain chain lets the network end
    its voices; attributes from index 4 are the script's or network's parameters.
*/
class JavascriptSynthesiser : public ModulatorSynth,
                              public ScriptedModule,
                              public scriptnode::DspNetwork::Holder,
                              public scriptnode::ScriptnodeSynthesiser
{
public:
    enum Callback
    {
        onInit = 0,
        onControl,
        numCallbacks
    };

    enum ExtraChains
    {
        Extra1 = ModulatorSynth::numInternalChains,
        Extra2,
        numJavascriptSynthChains
    };

    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("ScriptSynth"); }

    JavascriptSynthesiser(MainController* mc, const juce::String& id, int numVoices);
    ~JavascriptSynthesiser() override;

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "Scriptnode Syntesiser"; }
    juce::String getDescription() const override { return "A polyphonic scriptable synthesiser."; }
    juce::Path getSymbol() const override;

    // JavascriptProcessor
    Processor* asProcessor() override { return this; }
    void registerApiClasses() override
    {
        registerCommonObjects(true);
        registerSettingsAndFileSystem();
    }
    void afterCompilation() override { prepareToPlay(getSampleRate(), getLargestBlockSize()); }

    // Holder: the networks are polyphonic and end voices through the voice killer
    bool isPolyphonic() const override { return true; }

    // The generator's four attributes, then the script's or network's parameters
    float getAttribute(int index) const override;
    void setInternalAttribute(int index, float value) override;
    float getDefaultValue(int index) const override;
    juce::Identifier getIdentifierForParameterIndex(int index) const override;
    int getParameterIndexForIdentifier(const juce::Identifier& id) const override;
    int getNumParameters() const override { return numModulatorSynthParameters + parameters.forwarded().getNumParameters(); }

    Processor* getChildProcessor(int index) override;
    const Processor* getChildProcessor(int index) const override;
    int getNumChildProcessors() const override { return numJavascriptSynthChains; }
    int getNumInternalChains() const override { return numJavascriptSynthChains; }

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void handleMivoEvent(const MivoEvent& e) override;

    /** The value an extra-modulation node reads: chainIndex counts the buffered chains (0 gain,
        1 pitch, 2 and 3 the extra chains); sampleIndex -1 is the latest voice start. */
    float getModValueForNode(int chainIndex, int sampleIndex) const;

    // ScriptnodeSynthesiser
    ModulatorSynth& getScriptnodeSynth() override { return *this; }
    int getCurrentSamplePosition() const override { return voiceStartOffset; }

    /** Makes the first voice killer of the gain chain the networks' voice resetter. */
    void registerVoiceKiller();

    scriptnode::DspNetwork* getProcessingNetwork() const { return activeNetwork.get(); }
    const scriptnode::NetworkVoiceList& getVoiceList() const noexcept { return voiceList; }

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

    /** A voice the network renders; it starts the network voice in its first block. */
    class Voice : public ModulatorSynthVoice
    {
    public:
        explicit Voice(JavascriptSynthesiser* s) : ModulatorSynthVoice(s), synth(*s) {}

        void startNote(int midiNoteNumber, float velocity, ModulatorSynthSound* sound, int pitchWheel) override;
        void calculateBlock(int startSample, int numSamples) override;
        void resetVoice() override;

        /** Also ends a held voice once the gain chain's envelopes (a voice killer) are done. */
        void checkRelease() override;

        bool isStartPending() const noexcept { return pendingStart; }

    private:
        JavascriptSynthesiser& synth;
        bool pendingStart = false;
    };

    /** Plays every note, channel and velocity. */
    struct Sound : public ModulatorSynthSound
    {
        bool appliesToNote(int) override { return true; }
        bool appliesToVelocity(int) override { return true; }
        bool appliesToChannel(int) override { return true; }
    };

private:
    ScriptModuleParameters parameters { *this, *this };
    scriptnode::NetworkVoiceList voiceList;
    int voiceStartOffset = 0;
};
} // namespace mivo
