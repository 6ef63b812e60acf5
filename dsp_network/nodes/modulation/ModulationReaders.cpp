/*
 * Feeds modulation that the engine computes for its current block into a node network as control
 * values. prepare() stores the host's block length and the ratio of host to node sample rate; a
 * note-on then places the voice in the block, and advance() moves it, wraps it and asks the
 * concrete reader for the value there. A changed value goes into the voice's slot in modValues,
 * where handleModulation() picks it up. The readers differ in their source: the holder of the
 * outermost network, the sound generator around it, or the global container. initialise() has to
 * come before prepare(), because host lookups start from parentNode.
 */
#include "dsp_network/nodes/modulation/ModulationReaders.h"

#include "controller/MainController.h"
#include "dsp_network/network/DspNetwork.h"
#include "modules/core/ProcessorHelpers.h"
#include "modules/modulators/Modulators.h"
#include "modules/synths/GlobalModulatorContainer.h"
#include "modules/synths/ModulatorSynthChain.h"

#include <cmath>

namespace scriptnode::core
{
namespace
{
/** The value at a position of a chain's buffer: per sample when the chain is expanded to audio
    rate, else one value per 8 samples. Positions outside the host block give the constant. */
double readChainBuffer(const float* values, bool perSample, int position, int blockLength, float constant) noexcept
{
    // This range check also turns the position-free -1 into the constant, so callers can pass it
    // straight through.
    if (values == nullptr || position < 0 || position >= blockLength)
        return (double) constant;

    // The integer division picks the group of 8 that holds the position: position 19 reads
    // values[19] when expanded, else values[2].
    return (double) values[perSample ? position : position / 8];
}
} // namespace

//==============================================================================
mivo_mod_base::~mivo_mod_base()
{
    // Weak references to this node turn null here, before the base classes are destroyed.
    masterReference.clear();
}

void mivo_mod_base::initialise(NodeBase* n)
{
    parentNode = n;

    // A block length broadcast by the controller stands until the next prepare.
    if (auto* network = n != nullptr ? n->getRootNetwork() : nullptr)
        if (auto* mc = network->getMainController())
            mc->blockLengthBroadcaster.addListener(*this,
                                                   [](mivo_mod_base& m, int length)
                                                   {
                                                       // With a delta of 0 the voices stand still in the
                                                       // block until setHostRates() supplies a new ratio.
                                                       m.uptimeDelta.store(0.0);
                                                       m.wrapLength.store((double) length);
                                                   },
                                                   false);
}

void mivo_mod_base::prepare(PrepareSpecs ps)
{
    display_buffer_base::prepare(ps);
    modValues.prepare(ps);
    uptime.prepare(ps);

    for (auto& u : uptime)
        u = 0.0;
}

void mivo_mod_base::handleMivoEvent(mivo::MivoEvent& e)
{
    // The timestamp counts node samples, while the position counts host samples. With a host at
    // 48000 and a node at 96000 the delta is 0.5, so a note at timestamp 64 starts at position 32.
    if (e.isNoteOn())
        uptime.get() = (double) e.getTimestamp() * uptimeDelta.load(std::memory_order_relaxed);
}

void mivo_mod_base::reset()
{
    // There is no block position to read at yet, so each reader answers -1 in its own way:
    // extra_mod takes the host's current sample, pitch_mod the chain's constant and global_mod the
    // first value of the block.
    const auto v = (float) getModulationValue(-1);

    for (auto& m : modValues)
        m.setModValue(v);
}

void mivo_mod_base::advance(int numSamples) noexcept
{
    const auto length = wrapLength.load(std::memory_order_relaxed);

    // A length of 0 would make the fmod below return NaN, which would then stick in the voice's
    // position.
    if (! (length > 0.0))
        return;

    auto& position = uptime.get();
    // The position moves before the read, so the value belongs to the end of the processed
    // stretch. With length 512 and delta 1, a voice at 480 that processes 64 samples gets 544,
    // which wraps to 32.
    position = std::fmod(position + (double) numSamples * uptimeDelta.load(std::memory_order_relaxed), length);

    const auto v = (float) getModulationValue((int) std::lround(position));
    auto& out = modValues.get();

    // Setting an equal value again would report it as a change, so only a different one is passed
    // on.
    if (v != out.value)
        out.setModValue(v);

    // The single display buffer is written for voice index 0 or below; higher voices skip it, or
    // their values would interleave in one curve.
    if (modValues.getVoiceIndex() <= 0)
        writeToBuffer(getDisplayValue((double) v), numSamples);
}

mivo::Processor* mivo_mod_base::findHostProcessor() const
{
    auto* n = parentNode.get();
    auto* network = n != nullptr ? n->getRootNetwork() : nullptr;

    // Nested networks are climbed to the outermost one, since its holder is the module that the
    // engine renders.
    while (network != nullptr && network->parentNetwork != nullptr)
        network = network->parentNetwork.get();

    // A module that runs networks is their holder as well.
    return network != nullptr ? dynamic_cast<mivo::Processor*>(network->getParentHolder()) : nullptr;
}

void mivo_mod_base::reportHostError(const juce::String& message)
{
    auto* n = parentNode.get();
    auto* network = n != nullptr ? n->getRootNetwork() : nullptr;

    if (network == nullptr)
        return;

    auto& handler = network->getExceptionHandler();
    // The old error goes first, so repeated prepare() calls leave at most one host error on the
    // node and a host that is now valid clears it.
    handler.removeError(n, HostErrorKind);

    if (message.isNotEmpty())
        handler.addCustomError(n, HostErrorKind, message);
}

void mivo_mod_base::setHostRates(double hostSampleRate, int hostBlockSize, double nodeSampleRate)
{
    // Both rates are needed for the ratio. If one is still 0, the length and delta set earlier
    // stay in force.
    if (nodeSampleRate > 0.0 && hostSampleRate > 0.0)
    {
        wrapLength.store((double) juce::jmax(0, hostBlockSize));
        uptimeDelta.store(hostSampleRate / nodeSampleRate);
    }
}

//==============================================================================
extra_mod::extra_mod()
{
    NodeFlagRegistry::addNodeId(getStaticId(), NodeFlagRegistry::Flags::UncompileableNode);
}

void extra_mod::initialise(NodeBase* n)
{
    mivo_mod_base::initialise(n);
    auto* p = findHostProcessor();
    host = dynamic_cast<ScriptnodeSynthesiser*>(p);
    // host points into the same object as hostProcessor but cannot tell when that object is
    // deleted. The weak reference is kept beside it as the check for getHost().
    hostProcessor = host != nullptr ? p : nullptr;
}

ScriptnodeSynthesiser* extra_mod::getHost() const
{
    // Go through this method rather than the raw pointer, which dangles once the processor is
    // gone.
    return hostProcessor.get() != nullptr ? host : nullptr;
}

void extra_mod::prepare(PrepareSpecs ps)
{
    mivo_mod_base::prepare(ps);

    if (auto* h = getHost())
    {
        reportHostError({});
        auto& s = h->getScriptnodeSynth();
        setHostRates(s.getSampleRate(), s.getLargestBlockSize(), ps.sampleRate);
    }
    else
    {
        reportHostError(getHostErrorText());
    }
}

void extra_mod::setIndex(double v)
{
    const auto index = (int) std::lround(v);

    // Until a valid index arrives chainIndex stays 0, which getModulationValue() takes as "nothing
    // selected" and answers with 0.
    if (index == 0 || index == 1)
        chainIndex.store(index + 2);
}

bool extra_mod::isConnected() const
{
    return getHost() != nullptr;
}

double extra_mod::getModulationValue(int position)
{
    auto* h = getHost();
    const auto index = chainIndex.load(std::memory_order_relaxed);

    if (h == nullptr || index == 0)
        return 0.0;

    // Replaced before the buffer read, because readChainBuffer() would answer -1 with the
    // constant.
    if (position == -1)
        position = h->getCurrentSamplePosition();

    auto& s = h->getScriptnodeSynth();
    // The generator may have fewer chains than the index asks for, so the size is checked before
    // the access.
    auto* chain = index < s.getModulationChains().size() ? s.getModulationChains()[index] : nullptr;

    if (chain == nullptr)
        return 0.0;

    return readChainBuffer(chain->getValuesFrom(0), chain->options.expandToAudioRate, position, s.getLargestBlockSize(),
                           chain->getConstantValue());
}

void extra_mod::createParameters(ParameterDataList& list)
{
    auto p = parameter::make("Index", 0.0, 1.0, 1.0, 0.0);
    p.setParameterValueNames({ "Extra 1", "Extra 2" });
    parameter::add<extra_mod, 0>(list, this, p);
}

//==============================================================================
pitch_mod::pitch_mod()
{
    NodeFlagRegistry::addNodeId(getStaticId(), NodeFlagRegistry::Flags::UncompileableNode);
}

void pitch_mod::initialise(NodeBase* n)
{
    mivo_mod_base::initialise(n);

    auto* found = findHostProcessor();

    // The network may run in a module that is not a sound generator itself. The search then takes
    // its parent if that is one, else the synth above that parent.
    if (found != nullptr && dynamic_cast<mivo::ModulatorSynth*>(found) == nullptr)
    {
        auto* parent = found->findParentProcessor(false);
        found = dynamic_cast<mivo::ModulatorSynth*>(parent) != nullptr ? parent : mivo::ProcessorHelpers::getParentSynth(parent);
    }

    // A container gets its own flag and leaves synth null, so the node reads 0 and prepare() can
    // name the exact reason.
    hostIsContainer = dynamic_cast<mivo::ModulatorSynthChain*>(found) != nullptr;
    synth = hostIsContainer ? nullptr : dynamic_cast<mivo::ModulatorSynth*>(found);
}

mivo::ModulatorSynth* pitch_mod::getSynth() const
{
    return dynamic_cast<mivo::ModulatorSynth*>(synth.get());
}

void pitch_mod::prepare(PrepareSpecs ps)
{
    mivo_mod_base::prepare(ps);

    if (auto* s = getSynth())
    {
        reportHostError({});
        setHostRates(s->getSampleRate(), s->getLargestBlockSize(), ps.sampleRate);
    }
    else
    {
        reportHostError(hostIsContainer ? getContainerText() : getMissingHostText());
    }
}

bool pitch_mod::isConnected() const
{
    return getSynth() != nullptr;
}

double pitch_mod::getModulationValue(int position)
{
    auto* s = getSynth();
    auto* chain = s != nullptr ? s->getPitchBuffer() : nullptr;

    if (chain == nullptr)
        return 0.0;

    // The length comes from the wrap length and not from the synth, so a broadcast block length
    // limits the reads as well.
    const auto length = (int) getWrapLength();

    // The voice's own values while it is modulated per voice, else the block's shared values.
    if (auto* voiceValues = chain->getValuesFrom(0))
        return readChainBuffer(voiceValues, chain->options.expandToAudioRate, position, length, chain->getConstantValue());

    // The shared values are read as one per 8 samples, whatever the chain's expansion option says.
    return readChainBuffer(chain->getMonophonicValues(), false, position, length, chain->getConstantValue());
}

double pitch_mod::getDisplayValue(double f) noexcept
{
    // Pitch factors change far less often than the display is written: map each new one once.
    if (f != lastFactor)
    {
        lastFactor = f;
        // The lower limit keeps log2 finite for a factor of 0. A factor of 1 shows as 0.5, and 1.5
        // as (0.585 + 1) / 2, about 0.79.
        lastDisplayValue = (std::log2(juce::jmax(f, 1.0e-6)) + 1.0) * 0.5;
    }

    return lastDisplayValue;
}

//==============================================================================
global_mod::global_mod()
{
    NodeFlagRegistry::addNodeId(getStaticId(), NodeFlagRegistry::Flags::UncompileableNode);
}

mivo::GlobalModulatorContainer* global_mod::getContainer() const
{
    return dynamic_cast<mivo::GlobalModulatorContainer*>(container.get());
}

void global_mod::findContainer()
{
    auto* n = parentNode.get();
    auto* network = n != nullptr ? n->getRootNetwork() : nullptr;
    auto* mc = network != nullptr ? network->getMainController() : nullptr;
    auto* root = mc != nullptr ? static_cast<mivo::Processor*>(mc->getMainSynthChain()) : nullptr;
    // Any missing link on the way gives null, which also replaces a container found earlier.
    container = root != nullptr ? mivo::ProcessorHelpers::getFirstGlobalModulatorContainer(root) : nullptr;
}

void global_mod::initialise(NodeBase* n)
{
    mivo_mod_base::initialise(n);
    findContainer();
    applyIndex();
}

void global_mod::prepare(PrepareSpecs ps)
{
    mivo_mod_base::prepare(ps);
    noteNumbers.prepare(ps);

    // A container added after the node was created is found here.
    if (getContainer() == nullptr)
    {
        // applyIndex() has to follow the search: an index set while there was no container was
        // only remembered in requestedIndex.
        findContainer();
        applyIndex();
    }

    if (auto* c = getContainer())
    {
        reportHostError({});
        setHostRates(c->getSampleRate(), c->getLargestBlockSize(), ps.sampleRate);
    }
    else
    {
        reportHostError(getHostErrorText());
    }
}

void global_mod::handleMivoEvent(mivo::MivoEvent& e)
{
    mivo_mod_base::handleMivoEvent(e);

    if (e.isNoteOn())
        noteNumbers.get() = e.getNoteNumber() + e.getTransposeAmount();
}

void global_mod::setIndex(double v)
{
    requestedIndex = (int) std::lround(v);
    applyIndex();
}

void global_mod::applyIndex()
{
    auto* c = getContainer();
    auto* m = c != nullptr ? c->getModulator(requestedIndex) : nullptr;

    if (m == nullptr)
        return;

    // The modulator and its kind change under one lock, so the audio thread cannot pair a new
    // modulator with the old voiceStart flag. The lookup is done before it to keep the lock short.
    const juce::SpinLock::ScopedLockType sl(selectionLock);
    selected = m;
    voiceStart = dynamic_cast<mivo::VoiceStartModulator*>(m) != nullptr;
}

mivo::Modulator* global_mod::getSelectedModulator() const
{
    return dynamic_cast<mivo::Modulator*>(selected.get());
}

bool global_mod::isConnected() const
{
    return getContainer() != nullptr;
}

double global_mod::getModulationValue(int position)
{
    // The audio thread must not wait for a selection change. If the lock is taken it repeats
    // lastValue, which all voices share.
    const juce::SpinLock::ScopedTryLockType sl(selectionLock);

    if (! sl.isLocked())
        return lastValue;

    auto* c = getContainer();
    auto* m = getSelectedModulator();

    if (c == nullptr || m == nullptr)
        return lastValue = 0.0;

    if (voiceStart)
        return lastValue = (double) c->getConstantVoiceValue(m, noteNumbers.get());

    // The container keeps one value per 8 samples and answers null past its block.
    const auto* values = c->getModulationValuesForModulator(m, juce::jmax(0, position / 8));
    // The returned pointer already starts at the requested group, hence index 0. Position 100 asks
    // for group 12, and -1 for group 0.
    return lastValue = values != nullptr ? (double) values[0] : 0.0;
}

void global_mod::createParameters(ParameterDataList& list)
{
    parameter::add<global_mod, 0>(list, this, parameter::make("Index", 0.0, 16.0, 1.0, 0.0));
}
} // namespace scriptnode::core
