#include "modules/synths/ModulatorSynthChain.h"

#include "controller/MainController.h"
#include "modules/core/ModuleTreeHooks.h"

namespace mivo
{
namespace
{
/** The audio lock when a controller exists (a detached chain has nothing to lock). */
std::unique_ptr<ScopedEngineLock> lockAudio(Processor* p)
{
    if (auto mc = p->getMainController())
        return std::make_unique<ScopedEngineLock>(*mc, LockHelpers::AudioLock);

    return nullptr;
}
} // namespace

// Handler -------------------------------------------------------------------------------------

void ModulatorSynthChain::ModulatorSynthChainHandler::add(Processor* newProcessor, Processor* sibling)
{
    auto s = dynamic_cast<ModulatorSynth*>(newProcessor);

    if (s == nullptr)
    {
        delete newProcessor;
        return;
    }

    s->setParentProcessor(chain);
    chain->synthAdded(s);

    if (chain->getSampleRate() > 0.0)
        s->prepareToPlay(chain->getSampleRate(), chain->getLargestBlockSize());

    {
        auto lock = lockAudio(chain);
        const int index = chain->synths.indexOf(dynamic_cast<ModulatorSynth*>(sibling));
        chain->synths.insert(index, s);
    }

    s->isLive.store(chain->isLive.load());
    s->setIsOnAir(chain->isOnAir());

    notifyListeners(Listener::ProcessorAdded, s);
    notifyPostEventListeners(Listener::ProcessorAdded, s);
}

void ModulatorSynthChain::ModulatorSynthChainHandler::remove(Processor* p, bool deleteProcessor)
{
    auto s = dynamic_cast<ModulatorSynth*>(p);

    if (s == nullptr || ! chain->synths.contains(s))
        return;

    notifyListeners(Listener::ProcessorRemoved, p);
    notifyPostEventListeners(Listener::ProcessorRemoved, p);

    {
        auto lock = lockAudio(chain);
        chain->synths.removeFirstMatchingValue(s);
    }

    if (deleteProcessor)
        ModuleTreeHooks::get(chain->getMainController()).removeProcessorSafely(s);
}

void ModulatorSynthChain::ModulatorSynthChainHandler::moveProcessor(Processor* p, int delta)
{
    const int index = chain->synths.indexOf(dynamic_cast<ModulatorSynth*>(p));

    if (index < 0)
        return;

    const int newIndex = juce::jlimit(0, chain->synths.size() - 1, index + delta);

    {
        auto lock = lockAudio(chain);
        chain->synths.move(index, newIndex);
    }

    notifyListeners(Listener::ProcessorsReordered, p);
    notifyPostEventListeners(Listener::ProcessorsReordered, p);
}

void ModulatorSynthChain::ModulatorSynthChainHandler::clear()
{
    notifyListeners(Listener::ChainCleared, nullptr);
    notifyPostEventListeners(Listener::ChainCleared, nullptr);

    juce::Array<ModulatorSynth*> old;

    {
        auto lock = lockAudio(chain);
        old.swapWith(chain->synths);
    }

    for (auto s : old)
        delete s;
}

// ModulatorSynthChain ---------------------------------------------------------------------------

ModulatorSynthChain::ModulatorSynthChain(MainController* mc, const juce::String& processorId, int numVoices)
    : ModulatorSynth(mc, processorId, numVoices),
      MacroControlBroadcaster(*this, mc != nullptr ? &mc->getMacroManager() : nullptr),
      handler(this), constrainer(std::make_unique<NoMidiInputConstrainer>())
{
    setFactoryType(new ModulatorSynthChainFactoryType(numVoices, this));
    finaliseModulationChains();

    effectChain->setRenderVoiceEffectsMonophonically();

    // The container has no voices of its own: nothing that reacts to notes belongs here.
    if (auto g = getGainChain())
        g->getFactoryType()->setConstrainer(constrainer.get(), false);

    if (auto f = effectChain->getFactoryType())
        f->setConstrainer(constrainer.get(), false);

    activeChannels.fill(false);
    activeChannels[16] = true;
}

ModulatorSynthChain::~ModulatorSynthChain()
{
    handler.clear();

    // The factories must not keep the constrainer this object owns.
    if (auto g = getGainChain())
        if (auto f = g->getFactoryType())
            f->setConstrainer(nullptr, false);

    if (auto f = effectChain->getFactoryType())
        f->setConstrainer(nullptr, false);
}

Processor* ModulatorSynthChain::getChildProcessor(int index)
{
    if (index < numInternalChains)
        return ModulatorSynth::getChildProcessor(index);

    return synths[index - numInternalChains];
}

const Processor* ModulatorSynthChain::getChildProcessor(int index) const
{
    return const_cast<ModulatorSynthChain*>(this)->getChildProcessor(index);
}

void ModulatorSynthChain::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    ModulatorSynth::prepareToPlay(sampleRate, samplesPerBlock);

    for (auto s : synths)
        s->prepareToPlay(sampleRate, samplesPerBlock);
}

bool ModulatorSynthChain::isChannelEnabled(int midiChannel) const noexcept
{
    if (activeChannels[16])
        return true;

    return juce::isPositiveAndBelow(midiChannel - 1, 16) && activeChannels[size_t(midiChannel - 1)];
}

void ModulatorSynthChain::filterEvents(const MivoEventBuffer& events)
{
    if (activeChannels[16])
    {
        filteredEvents.copyFrom(events);
        return;
    }

    filteredEvents.clear();

    for (const auto& e : events)
    {
        // Only channel messages are filtered; timers and fades carry other data in the field.
        const bool channelMessage = e.isNoteOnOrOff() || e.isController() || e.isPitchWheel() || e.isAftertouch()
                                    || e.isProgramChange();

        if (! channelMessage || isChannelEnabled(e.getChannel()))
            filteredEvents.addEvent(e);
    }
}

void ModulatorSynthChain::renderNextBlock(juce::AudioBuffer<float>& buffer, const MivoEventBuffer& events)
{
    const int numSamples = buffer.getNumSamples();

    if (numSamples <= 0 || numSamples > internalBuffer.getNumSamples())
        return;

    if (isBypassed() && ! areVoicesActive())
        return;

    filterEvents(events);
    preRenderEvents(filteredEvents, numSamples);

    for (int c = 0; c < internalBuffer.getNumChannels(); ++c)
        juce::FloatVectorOperations::clear(internalBuffer.getWritePointer(c), numSamples);

    juce::AudioSampleBuffer view(internalBuffer.getArrayOfWritePointers(), internalBuffer.getNumChannels(), numSamples);

    for (auto s : synths)
        if (! s->isBypassed() || s->areVoicesActive())
            s->renderNextBlock(view, eventBuffer);

    // Events reach the effects between the children's output and the master stage.
    for (const auto& e : eventBuffer)
        if (! e.isIgnored())
            effectChain->handleMivoEvent(e);

    effectChain->renderNextBlock(view, 0, numSamples);
    effectChain->renderMasterEffects(view);

    // The container's own gain modulation is monophonic (no voices start here).
    if (auto mono = getGainBuffer() != nullptr ? getGainBuffer()->getMonophonicValues() : nullptr)
    {
        for (int c = 0; c < view.getNumChannels(); ++c)
        {
            auto d = view.getWritePointer(c);

            for (int i = 0; i < numSamples; ++i)
                d[i] *= mono[i / 8];
        }
    }

    internalBufferIsClear = false;
    applyGainAndBalanceAndAdd(buffer, numSamples);
    updatePeakValues(numSamples);
}

bool ModulatorSynthChain::areVoicesActive() const
{
    for (auto s : synths)
        if (s->areVoicesActive())
            return true;

    return isTailing();
}

void ModulatorSynthChain::killAllVoices()
{
    for (auto s : synths)
        s->killAllVoices();
}

void ModulatorSynthChain::resetAllVoices()
{
    for (auto s : synths)
        s->resetAllVoices();

    effectChain->finishTail();
}

int ModulatorSynthChain::getNumActiveVoices() const
{
    int n = 0;

    for (auto s : synths)
        n += s->getNumActiveVoices();

    return n;
}

void ModulatorSynthChain::clear()
{
    handler.clear();
    ModuleTreeHooks::get(getMainController()).sendProcessorChangeMessage(this, 3);
}

// ModulatorSynthGroup ---------------------------------------------------------------------------

ModulatorSynthGroup::ModulatorSynthGroup(MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynthChain(mc, id, numVoices), fxConstrainer(std::make_unique<SynthGroupFXConstrainer>())
{
    getFactoryType()->setConstrainer(new SynthGroupConstrainer(), true);
}

ModulatorSynthGroup::~ModulatorSynthGroup()
{
    getHandler()->clear();
}

void ModulatorSynthGroup::synthAdded(ModulatorSynth* s)
{
    if (auto f = s->getEffectChain()->getFactoryType())
        f->setConstrainer(fxConstrainer.get(), false);
}
} // namespace mivo
