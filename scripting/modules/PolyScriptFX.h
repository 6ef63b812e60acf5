#pragma once

#include "modules/core/EffectProcessor.h"
#include "scripting/modules/NetworkVoiceList.h"
#include "scripting/modules/ScriptModuleParameters.h"
#include "scripting/modules/ScriptedModule.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace mivo
{
/** "PolyScriptFX": a voice effect whose processing is the polyphonic node network its onInit
    attached, run per voice with the network's voice index set to the voice. The script has no
    audio callback; without a network every voice passes unchanged.

    The voices it started are kept in a voice list that routes the later events to them; the
    network ends a voice through the voice resetter this class implements, which takes the
    voice off the list (so it no longer keeps the effect tailing).
*/
class JavascriptPolyphonicEffect : public VoiceEffectProcessor,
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

    /** The most channels a voice hands the network. */
    static constexpr int maxChannels = scriptnode::DspNetwork::maxChannels;

    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("PolyScriptFX"); }

    JavascriptPolyphonicEffect(MainController* mc, const juce::String& id, int numVoices);
    ~JavascriptPolyphonicEffect() override;

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "Polyphonic Script FX"; }
    juce::String getDescription() const override { return "A polyphonic scriptable audio effect."; }

    // JavascriptProcessor
    Processor* asProcessor() override { return this; }
    void registerApiClasses() override
    {
        registerCommonObjects(true);
        registerSettingsAndFileSystem();
    }
    void afterCompilation() override { prepareToPlay(getSampleRate(), getLargestBlockSize()); }

    // Holder: the networks are polyphonic and take this effect as their voice resetter
    bool isPolyphonic() const override { return true; }

    float getAttribute(int index) const override { return parameters.get(index); }
    void setInternalAttribute(int index, float value) override { parameters.set(index, value); }
    float getDefaultValue(int index) const override { return getControlDefaultValue(index); }
    juce::Identifier getIdentifierForParameterIndex(int index) const override { return parameters.name(index); }
    int getParameterIndexForIdentifier(const juce::Identifier& id) const override { return parameters.indexOf(id); }
    int getNumParameters() const override { return parameters.count(); }

    Processor* getChildProcessor(int) override { return nullptr; }
    const Processor* getChildProcessor(int) const override { return nullptr; }
    int getNumChildProcessors() const override { return 0; }
    int getNumInternalChains() const override { return 0; }

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    bool hasTail() const override;
    bool isSuspendedOnSilence() const override;

    /** Nothing on the generator's summed signal: the network runs per voice. */
    void renderNextBlock(juce::AudioSampleBuffer&, int, int) override {}
    void handleMivoEvent(const MivoEvent& e) override;

    void startVoice(int voiceIndex, const MivoEvent& noteOn) override;
    void renderVoice(int voiceIndex, juce::AudioSampleBuffer& b, int startSample, int numSamples) override;
    void applyEffect(int, juce::AudioSampleBuffer&, int, int) override {}
    void resetVoice(int voiceIndex) override;

    // VoiceResetter (called by the network inside the voice calls)
    void resetVoice(bool allVoices, int voiceIndex) override;
    int getNumActiveVoices() const override { return voices.size(); }

    scriptnode::DspNetwork* getProcessingNetwork() const { return activeNetwork.get(); }
    const scriptnode::NetworkVoiceList& getVoiceList() const noexcept { return voices; }

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

private:
    ScriptModuleParameters parameters { *this, *this };
    scriptnode::NetworkVoiceList voices;
};
} // namespace mivo
