#include "scripting/modules/PolyScriptFX.h"

#include "modules/core/FactoryType.h"
#include "modules/core/RoutableProcessor.h"

#include <array>

namespace mivo
{
using JPE = JavascriptPolyphonicEffect;

JPE::JavascriptPolyphonicEffect(MainController* mc, const juce::String& id, int numVoices)
    : VoiceEffectProcessor(mc, id, numVoices), ScriptedModule(mc, onControl), scriptnode::DspNetwork::Holder(mc)
{
    addSnippet("onInit");
    addSnippet("onControl");

    finaliseScriptedModule({ "contentShown", "onInitOpen", "onControlOpen", "externalPopupShown" });
    finaliseModulationChains();
}

JPE::~JavascriptPolyphonicEffect()
{
    releaseScript();
    voices.clear();
    clearAllNetworks();
}

void JPE::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    VoiceEffectProcessor::prepareToPlay(sampleRate, samplesPerBlock);

    // -1 only announces that the module is not ready.
    if (sampleRate == -1.0)
        return;

    auto* n = getProcessingNetwork();

    if (n == nullptr)
        return;

    int numChannels = 2;

    if (auto* generator = dynamic_cast<SoundGeneratorSeam*>(findParent(true)))
        if (auto* routable = generator->getRoutableOwner())
            numChannels = routable->getMatrix().getNumSourceChannels();

    setVoiceKiller(this);
    n->setNumChannels(juce::jmin(numChannels, maxChannels));
    n->prepareToPlay(sampleRate, samplesPerBlock);
}

bool JPE::hasTail() const
{
    auto* n = getProcessingNetwork();
    return n != nullptr && n->hasTail();
}

bool JPE::isSuspendedOnSilence() const
{
    auto* n = getProcessingNetwork();
    return n == nullptr || n->isSuspendedOnSilence();
}

void JPE::handleMivoEvent(const MivoEvent& e)
{
    if (e.isNoteOn())
        return;

    if (auto* n = getProcessingNetwork())
        if (auto* handler = getPolyHandler(n))
            voices.handleEvent(*n, *handler, e);
}

void JPE::startVoice(int voiceIndex, const MivoEvent& noteOn)
{
    VoiceEffectProcessor::startVoice(voiceIndex, noteOn);

    if (auto* n = getProcessingNetwork())
        if (auto* handler = getPolyHandler(n))
            voices.startVoice(*n, *handler, voiceIndex, noteOn);
}

void JPE::renderVoice(int voiceIndex, juce::AudioSampleBuffer& b, int startSample, int numSamples)
{
    auto* n = getProcessingNetwork();
    auto* root = n != nullptr ? n->getRootNode() : nullptr;
    auto* handler = n != nullptr ? getPolyHandler(n) : nullptr;

    if (root == nullptr || handler == nullptr || ! n->isInitialised())
        return;

    // Never more channels than the pointer array holds, whatever the buffer has.
    const int numChannels = juce::jmin(b.getNumChannels(), maxChannels);
    std::array<float*, maxChannels> channels {};

    for (int c = 0; c < numChannels; ++c)
        channels[(size_t) c] = b.getWritePointer(c, startSample);

    juce::AudioSampleBuffer view(channels.data(), numChannels, numSamples);

    if (isSuspendedOnSilence() && checkVoiceSuspension(voiceIndex, view))
        return;

    {
        snex::Types::PolyHandler::ScopedVoiceSetter sv(*handler, voiceIndex);
        scriptnode::ProcessDataDyn d(channels.data(), numSamples, numChannels);
        root->process(d);
    }

    updateVoiceTailState(voiceIndex, view);

    // A voice the network has ended no longer keeps the effect tailing.
    tailActive = voices.containsVoice(voiceIndex);
}

void JPE::resetVoice(int voiceIndex)
{
    VoiceEffectProcessor::resetVoice(voiceIndex);
    voices.removeVoice(voiceIndex);
}

void JPE::resetVoice(bool allVoices, int voiceIndex)
{
    if (allVoices)
        voices.clear();
    else
        voices.removeVoice(voiceIndex);
}

juce::ValueTree JPE::exportAsValueTree() const
{
    auto v = VoiceEffectProcessor::exportAsValueTree();
    saveScriptedState(v);
    return v;
}

void JPE::restoreFromValueTree(const juce::ValueTree& v)
{
    VoiceEffectProcessor::restoreFromValueTree(v);
    restoreScriptedState(v);
}

namespace
{
struct PolyScriptFXRegistration
{
    PolyScriptFXRegistration()
    {
        ModuleCatalogue::registerType(ModuleCatalogue::Effects, JPE::getTypeName(), "Polyphonic Script FX",
                                      [](const ModuleCatalogue::CreateArgs& a) -> Processor* { return new JPE(a.mc, a.id, a.numVoices); });
    }
};

const PolyScriptFXRegistration polyScriptFXRegistration;
} // namespace
} // namespace mivo
