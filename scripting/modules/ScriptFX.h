#pragma once

#include "modules/core/EffectProcessor.h"
#include "scripting/modules/ScriptModuleParameters.h"
#include "scripting/modules/ScriptedModule.h"
#include "toolkit/buffers/VariantBuffer.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <array>

namespace mivo
{
/** "ScriptFX": a master effect whose processBlock callback, or the node network its onInit
    attached, processes the channels its routing matrix connects (up to 16).

    The script sees each routed channel as a buffer that refers to the channel's memory while
    processBlock runs; the buffers and the "channels" array exist beforehand, so the audio
    thread only points them at the block. A callback that fails lets the signal through until a
    compilation or another callback succeeds.
*/
class JavascriptMasterEffect : public MasterEffectProcessor,
                               public ScriptedModule,
                               public scriptnode::DspNetwork::Holder
{
public:
    enum Callback
    {
        onInit = 0,
        prepareToPlayCallback,
        processBlockCallback,
        onControl,
        numCallbacks
    };

    static constexpr int maxRoutedChannels = RoutableProcessor::maxChannels;

    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("ScriptFX"); }

    JavascriptMasterEffect(MainController* mc, const juce::String& id);
    ~JavascriptMasterEffect() override;

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "Script FX"; }
    juce::String getDescription() const override { return "A scriptable audio effect."; }

    // JavascriptProcessor
    Processor* asProcessor() override { return this; }
    void registerApiClasses() override
    {
        registerCommonObjects(true);
        registerSettingsAndFileSystem();
    }
    void afterCompilation() override { prepareToPlay(getSampleRate(), getLargestBlockSize()); }

    // Parameters, routed to the network or the interface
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

    void setBypassed(bool shouldBeBypassed, juce::NotificationType notify = juce::dontSendNotification) override;
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void resetEffectState() override;
    bool hasTail() const override;
    bool isSuspendedOnSilence() const override;

    void applyEffect(juce::AudioSampleBuffer& b, int startSample, int numSamples) override;
    void renderWholeBuffer(juce::AudioSampleBuffer& buffer) override;

    void connectionChanged() override { updateChannelMapping(); }
    void numSourceChannelsChanged() override { updateChannelMapping(); }
    void numDestinationChannelsChanged() override { updateChannelMapping(); }

    /** Rebuilds the routed channel list and the "channels" array, and gives every held network
        the new channel count (message or preparing thread). */
    void updateChannelMapping();

    int getNumRoutedChannels() const noexcept { return numRouted; }
    int getRoutedChannel(int index) const noexcept { return juce::isPositiveAndBelow(index, numRouted) ? routed[(size_t) index] : -1; }

    /** The network that processes instead of the callbacks (null: the callbacks run). */
    scriptnode::DspNetwork* getProcessingNetwork() const { return activeNetwork.get(); }

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

private:
    bool shouldRunCallback(Callback c) const { return hasCode(c) && ! lastResultFailed(); }
    void runProcessBlock();
    void processWithNetwork(scriptnode::DspNetwork& n, float** channels, int numChannels, int numSamples);

    ScriptModuleParameters parameters { *this, *this };

    std::array<juce::var, maxRoutedChannels> buffers;
    std::array<int, maxRoutedChannels> routed {};
    int numRouted = 0;
    juce::var channelsArray;

    // Guards the routed list and the "channels" array; the audio thread only tries it.
    juce::SpinLock mappingLock;
};
} // namespace mivo
