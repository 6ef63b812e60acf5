/*
 * Plays a node network as a polyphonic sound generator. The voices share one network, and each
 * lets it process its own buffer with the poly handler set to that voice. A note only marks its
 * voice; the network voice starts in that voice's next block, and later events reach it through
 * the shared voice list. A ScriptnodeVoiceKiller in the gain chain lets the network end voices, so
 * it is looked up before the network is prepared and before the script is restored.
 */
#include "scripting/modules/ScriptSynth.h"

#include "modules/core/FactoryType.h"
#include "modules/core/ProcessorHelpers.h"
#include "scripting/modules/ScriptnodeVoiceKiller.h"

#include <array>
#include <cmath>

namespace mivo
{
using JS = JavascriptSynthesiser;

JS::JavascriptSynthesiser(MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth(mc, id, numVoices), ScriptedModule(mc, onControl), scriptnode::DspNetwork::Holder(mc)
{
    addSnippet("onInit");
    addSnippet("onControl", "number value");

    finaliseScriptedModule({ "contentShown", "onInitOpen", "onControlOpen" });

    // Both chains have to be added before finaliseModulationChains, and the loop below sets
    // options on them by index.
    modChains.addChainRecord({ this, "Extra1", ModulatorChain::Collection::Type::Normal, Modulation::GainMode });
    modChains.addChainRecord({ this, "Extra2", ModulatorChain::Collection::Type::Normal, Modulation::GainMode });
    finaliseModulationChains();

    // The networks read the extra chains at the control rate, with the monophonic values in.
    for (int i = BasicPitchChain + 1; i < modChains.size(); ++i)
    {
        modChains[i]->options.expandToAudioRate = false;
        modChains[i]->options.includeMonophonicValues = true;
        modChains.getChain(i)->setColour(juce::Colour(0xff888888));
    }

    for (int i = 0; i < numVoices; ++i)
        addVoice(new Voice(this));

    addSound(new Sound());
}

JS::~JavascriptSynthesiser()
{
    releaseScript();
    voiceList.clear();
    clearAllNetworks();
}

juce::Path JS::getSymbol() const
{
    // A sine over a bar: a synthesiser drawn by a network.
    juce::Path p;
    p.startNewSubPath(0.0f, 50.0f);

    // Step 8 gives x = 25 and y = 10, the crest of the wave, since y grows downwards.
    for (int i = 1; i <= 32; ++i)
        p.lineTo(float(i) * 100.0f / 32.0f, 50.0f - 40.0f * std::sin(float(i) * juce::MathConstants<float>::twoPi / 32.0f));

    p.addRectangle(0.0f, 95.0f, 100.0f, 5.0f);
    return p;
}

// Attributes ----------------------------------------------------------------------------------

float JS::getAttribute(int index) const
{
    return index < numModulatorSynthParameters ? ModulatorSynth::getAttribute(index) : parameters.get(index - numModulatorSynthParameters);
}

void JS::setInternalAttribute(int index, float value)
{
    if (index < numModulatorSynthParameters)
        ModulatorSynth::setInternalAttribute(index, value);
    else
        parameters.set(index - numModulatorSynthParameters, value);
}

float JS::getDefaultValue(int index) const
{
    return index < numModulatorSynthParameters ? ModulatorSynth::getDefaultValue(index)
                                               : getControlDefaultValue(index - numModulatorSynthParameters);
}

juce::Identifier JS::getIdentifierForParameterIndex(int index) const
{
    if (index < 0)
        return {};

    if (index < numModulatorSynthParameters)
        return ModulatorSynth::getIdentifierForParameterIndex(index);

    return parameters.name(index - numModulatorSynthParameters);
}

int JS::getParameterIndexForIdentifier(const juce::Identifier& id) const
{
    for (int i = 0; i < numModulatorSynthParameters; ++i)
        if (ModulatorSynth::getIdentifierForParameterIndex(i) == id)
            return i;

    const int index = parameters.indexOf(id);
    // A miss has to stay -1; adding the offset would turn it into the index of a base class
    // parameter.
    return index >= 0 ? index + numModulatorSynthParameters : -1;
}

Processor* JS::getChildProcessor(int index)
{
    switch (index)
    {
        case Extra1: return modChains.getChain(2);
        case Extra2: return modChains.getChain(3);
        default: return ModulatorSynth::getChildProcessor(index);
    }
}

const Processor* JS::getChildProcessor(int index) const
{
    return const_cast<JS*>(this)->getChildProcessor(index);
}

// A sampleIndex of -1 asks for the value at the offset where the latest note started. Index 20
// reads values[20] in the pitch chain and values[2] in the others.
float JS::getModValueForNode(int chainIndex, int sampleIndex) const
{
    auto* chain = modChains[chainIndex];

    if (chain == nullptr)
        return 0.0f;

    if (sampleIndex == -1)
        sampleIndex = voiceStartOffset;

    // Only the pitch chain is kept per sample; the others hold one value per eight samples.
    const float* values = chain->getValuesFrom(0);

    // Outside the block there is no sample to read, so the chain's constant value stands in. A
    // start offset equal to the largest block size ends here too.
    if (values == nullptr || sampleIndex < 0 || sampleIndex >= getLargestBlockSize())
        return chain->getConstantValue();

    return chainIndex == BasicPitchChain ? values[sampleIndex] : values[sampleIndex / 8];
}

// Preparation and state -----------------------------------------------------------------------

void JS::registerVoiceKiller()
{
    // The first match is the one used, whatever else the gain chain holds.
    ProcessorIterator<ScriptnodeVoiceKiller> iter(getGainChain());

    if (auto* killer = iter.getNextProcessor())
        setVoiceKiller(killer);
}

void JS::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    ModulatorSynth::prepareToPlay(sampleRate, samplesPerBlock);

    // -1 only announces that the module is not ready; a compilation before the first
    // preparation has no rate yet either.
    if (sampleRate <= 0.0 || samplesPerBlock <= 0)
        return;

    auto* n = getProcessingNetwork();

    if (n == nullptr)
        return;

    registerVoiceKiller();
    n->prepareToPlay(sampleRate, samplesPerBlock);

    const int numChannels = juce::jlimit(1, scriptnode::DspNetwork::maxChannels, getMatrix().getNumSourceChannels());

    // The count follows the routing matrix, kept between 1 and maxChannels. An equal count is left
    // alone, so the network is not changed for nothing.
    if (n->getCurrentSpecs().numChannels != numChannels)
        n->setNumChannels(numChannels);
}

juce::ValueTree JS::exportAsValueTree() const
{
    auto v = ModulatorSynth::exportAsValueTree();
    saveScriptedState(v);
    return v;
}

void JS::restoreFromValueTree(const juce::ValueTree& v)
{
    ModulatorSynth::restoreFromValueTree(v);
    // The base class has restored its part by now, so the search sees the gain chain as it is
    // after that.
    registerVoiceKiller();
    restoreScriptedState(v);
}

// Events and voices ---------------------------------------------------------------------------

void JS::handleMivoEvent(const MivoEvent& e)
{
    ModulatorSynth::handleMivoEvent(e);

    // Note-ons take another way to the voice list: Voice::calculateBlock passes them on together
    // with the voice index.
    if (e.isNoteOn())
        return;

    if (auto* n = getProcessingNetwork())
        if (auto* handler = getPolyHandler(n))
            voiceList.handleEvent(*n, *handler, e);
}

void JS::Voice::startNote(int midiNoteNumber, float velocity, ModulatorSynthSound* s, int pitchWheel)
{
    ModulatorSynthVoice::startNote(midiNoteNumber, velocity, s, pitchWheel);

    // The network voice starts in the first block, where the voice's buffer is rendered.
    if (synth.getProcessingNetwork() == nullptr)
        return;

    pendingStart = true;
    // One offset serves the whole synthesiser, so the latest note sets it. A timestamp of 600 with
    // a largest block of 512 becomes 512.
    synth.voiceStartOffset = juce::jmin(synth.getLargestBlockSize(), getCurrentEvent().getTimestamp());
}

void JS::Voice::calculateBlock(int startSample, int numSamples)
{
    auto* n = synth.getProcessingNetwork();
    auto* handler = n != nullptr ? getPolyHandler(n) : nullptr;

    // pendingStart survives this return, so the voice still starts once the network is
    // initialised.
    if (handler == nullptr || ! n->isInitialised())
        return;

    if (pendingStart)
    {
        // The resetter is in place before the voice starts, so the network can already end the
        // voice in this first block.
        n->setVoiceResetter(synth.voiceKiller.get());
        synth.voiceList.startVoice(*n, *handler, getVoiceIndex(), getCurrentEvent());
        pendingStart = false;
    }

    const int numChannels = juce::jmin(voiceBuffer.getNumChannels(), scriptnode::DspNetwork::maxChannels);
    std::array<float*, scriptnode::DspNetwork::maxChannels> channels {};

    // The pointers begin at startSample, so the network sees only this part of the voice buffer.
    // Unused entries stay null.
    for (int c = 0; c < numChannels; ++c)
        channels[(size_t) c] = voiceBuffer.getWritePointer(c, startSample);

    scriptnode::ProcessDataDyn d(channels.data(), numSamples, numChannels);
    snex::Types::PolyHandler::ScopedVoiceSetter sv(*handler, getVoiceIndex());
    n->process(d);
}

// The index is read before the base class resets the voice. Dropping pendingStart keeps a voice
// that ended before its first block from starting in the network later.
void JS::Voice::resetVoice()
{
    const int index = getVoiceIndex();
    pendingStart = false;
    ModulatorSynthVoice::resetVoice();
    synth.voiceList.removeVoice(index);
}

// The base class may have ended the voice already, hence the look at isActive. After that, a voice
// ends when the gain chain has active envelopes but no longer plays for it; without active
// envelopes this check ends nothing.
void JS::Voice::checkRelease()
{
    ModulatorSynthVoice::checkRelease();

    if (! isActive())
        return;

    auto* gainChain = synth.getGainChain();

    if (gainChain != nullptr && gainChain->hasActiveEnvelopes() && ! gainChain->isPlaying(getVoiceIndex()))
        resetVoice();
}

namespace
{
// The constant below runs this constructor during static initialisation, so no other code has to
// call it to register the type.
struct ScriptSynthRegistration
{
    ScriptSynthRegistration()
    {
        using C = ModuleCatalogue;
        C::registerType(C::SoundGenerators, JS::getTypeName(), "Scriptnode Syntesiser",
                        [](const C::CreateArgs& a) -> Processor* { return new JS(a.mc, a.id, a.numVoices); });
    }
};

const ScriptSynthRegistration scriptSynthRegistration;
} // namespace
} // namespace mivo
