#include "scripting/modules/ScriptFX.h"

#include "modules/core/FactoryType.h"
#include "toolkit/events/MivoEventBuffer.h"

namespace mivo
{
// JavascriptMasterEffect ------------------------------------------------------------------------

using JME = JavascriptMasterEffect;

JME::JavascriptMasterEffect(MainController* mc, const juce::String& id)
    : MasterEffectProcessor(mc, id), ScriptedModule(mc, onControl), scriptnode::DspNetwork::Holder(mc)
{
    addSnippet("onInit");
    addSnippet("prepareToPlay", "sampleRate blockSize");
    addSnippet("processBlock", "channels");
    addSnippet("onControl", "number value");

    finaliseScriptedModule({ "contentShown", "onInitOpen", "prepareToPlayOpen", "processBlockOpen", "onControlOpen",
                             "externalPopupShown" });
    finaliseModulationChains();

    for (auto& b : buffers)
        b = juce::var(new juce::VariantBuffer(0));

    matrix.setNumAllowedConnections(maxRoutedChannels);
    channelsArray = juce::Array<juce::var>();
    updateChannelMapping();
}

JME::~JavascriptMasterEffect()
{
    releaseScript();
    clearAllNetworks();
}

// Routing -------------------------------------------------------------------------------------

void JME::updateChannelMapping()
{
    std::array<int, maxRoutedChannels> newRouted {};
    int n = 0;
    const int numDestinations = matrix.getNumDestinationChannels();

    for (int i = 0; i < matrix.getNumSourceChannels() && n < maxRoutedChannels; ++i)
    {
        const int d = matrix.getConnectionForSourceChannel(i);

        if (d >= 0 && d < numDestinations)
            newRouted[(size_t) n++] = i;
    }

    for (auto* network : networks)
        network->setNumChannels(n);

    juce::Array<juce::var> list;

    for (int i = 0; i < n; ++i)
        list.add(buffers[(size_t) i]);

    juce::var newArray(list);

    {
        const juce::SpinLock::ScopedLockType sl(mappingLock);
        routed = newRouted;
        numRouted = n;
        std::swap(channelsArray, newArray);
    }

    // The old array goes here, outside the lock.
}

// Preparation and state -----------------------------------------------------------------------

void JME::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay(sampleRate, samplesPerBlock);
    updateChannelMapping();

    if (auto* n = getProcessingNetwork())
        n->prepareToPlay(sampleRate, samplesPerBlock);

    if (sampleRate > 0.0 && shouldRunCallback(prepareToPlayCallback))
    {
        engine->setCallbackParameter(prepareToPlayCallback, 0, sampleRate);
        engine->setCallbackParameter(prepareToPlayCallback, 1, samplesPerBlock);
        runCallback(prepareToPlayCallback);
    }
}

void JME::setBypassed(bool shouldBeBypassed, juce::NotificationType notify)
{
    const bool wasBypassed = isBypassed();
    MasterEffectProcessor::setBypassed(shouldBeBypassed, notify);

    // Switched on again: the network starts from a clean state, not from its last tail.
    if (wasBypassed && ! shouldBeBypassed)
        resetEffectState();
}

void JME::resetEffectState()
{
    if (auto* n = getProcessingNetwork())
        n->reset();
}

bool JME::hasTail() const
{
    auto* n = getProcessingNetwork();
    return n != nullptr && n->hasTail();
}

bool JME::isSuspendedOnSilence() const
{
    auto* n = getProcessingNetwork();
    return n != nullptr && n->isSuspendedOnSilence();
}

juce::ValueTree JME::exportAsValueTree() const
{
    auto v = MasterEffectProcessor::exportAsValueTree();
    saveScriptedState(v);
    return v;
}

void JME::restoreFromValueTree(const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreFromValueTree(v);
    restoreScriptedState(v);
}

// Audio ---------------------------------------------------------------------------------------

void JME::processWithNetwork(scriptnode::DspNetwork& n, float** channels, int numChannels, int numSamples)
{
    scriptnode::ProcessDataDyn d(channels, numSamples, numChannels);

    if (auto* events = getOwnerEventBuffer())
        d.setEvents(events->begin(), events->getNumEvents());

    n.process(d);
}

void JME::runProcessBlock()
{
    engine->setCallbackParameter(processBlockCallback, 0, channelsArray);
    runCallback(processBlockCallback);
}

void JME::renderWholeBuffer(juce::AudioSampleBuffer& buffer)
{
    const juce::SpinLock::ScopedTryLockType sl(mappingLock);

    // A routing change in progress: this block passes unchanged.
    if (! sl.isLocked())
        return;

    if (numRouted == 2)
    {
        MasterEffectProcessor::renderWholeBuffer(buffer);
        return;
    }

    const int numSamples = buffer.getNumSamples();

    for (int i = 0; i < numRouted; ++i)
        if (routed[(size_t) i] >= buffer.getNumChannels())
            return;

    if (auto* n = getProcessingNetwork())
    {
        std::array<float*, maxRoutedChannels> channels {};

        for (int i = 0; i < numRouted; ++i)
            channels[(size_t) i] = buffer.getWritePointer(routed[(size_t) i]);

        processWithNetwork(*n, channels.data(), numRouted, numSamples);
    }
    else if (numRouted > 0 && shouldRunCallback(processBlockCallback))
    {
        for (int i = 0; i < numRouted; ++i)
            if (auto* b = VariantBufferHelpers::getBuffer(buffers[(size_t) i]))
                b->referToData(buffer.getWritePointer(routed[(size_t) i]), numSamples);

        runProcessBlock();
    }
}

void JME::applyEffect(juce::AudioSampleBuffer& b, int startSample, int numSamples)
{
    // The base hands over the routed pair from sample 0; the whole view is the block.
    jassert(startSample == 0);
    juce::ignoreUnused(startSample);

    if (auto* n = getProcessingNetwork())
    {
        std::array<float*, 2> channels {};
        const int numChannels = std::min(2, b.getNumChannels());

        for (int c = 0; c < numChannels; ++c)
            channels[(size_t) c] = b.getWritePointer(c);

        processWithNetwork(*n, channels.data(), numChannels, b.getNumSamples());
        return;
    }

    if (! shouldRunCallback(processBlockCallback))
        return;

    for (int c = 0; c < std::min(2, b.getNumChannels()); ++c)
        if (auto* vb = VariantBufferHelpers::getBuffer(buffers[(size_t) c]))
            vb->referToData(b.getWritePointer(c), numSamples);

    runProcessBlock();
}

namespace
{
struct ScriptFXRegistration
{
    ScriptFXRegistration()
    {
        ModuleCatalogue::registerType(ModuleCatalogue::Effects, JME::getTypeName(), "Script FX",
                                      [](const ModuleCatalogue::CreateArgs& a) -> Processor* { return new JME(a.mc, a.id); });
    }
};

const ScriptFXRegistration scriptFXRegistration;
} // namespace
} // namespace mivo
