#include "modules/core/EffectProcessorChain.h"

#include "controller/EngineLocks.h"
#include "controller/MainController.h"
#include "modules/core/FactoryType.h"
#include "modules/core/ModuleTreeHooks.h"
#include "modules/modulators/ModulatorChain.h"
#include "toolkit/ClassCastCache.h"
#include "toolkit/buffers/PeakScan.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace mivo
{
using Handler = EffectProcessorChain::EffectChainHandler;
using ListenerEvent = Chain::Handler::Listener::EventType;

EffectProcessorChain::EffectProcessorChain(Processor* parent, const juce::String& id, int numVoices)
    : Processor(parent != nullptr ? parent->getMainController() : nullptr, id, numVoices),
      handler(this),
      parentProcessor(parent)
{
    setFactoryType(new EffectProcessorChainFactoryType(numVoices, parent != nullptr ? parent : this));
    setEditorState(MIVO_STATIC_ID("Visible"), false);
}

EffectProcessorChain::~EffectProcessorChain()
{
    handler.clearAndDeleteDeferred(this);
}

void Handler::add(Processor* newProcessor, Processor* sibling)
{
    if (newProcessor == nullptr)
        return;

    // The effect's modulation chains show in its colour (their modulators in a paler one); a
    // chain the effect left unmade stays so and takes the colour when it is made.
    const auto colour = newProcessor->getColour();
    const auto* unmade = newProcessor->getUnmadeChildren();

    for (int i = 0; i < newProcessor->getNumInternalChains(); ++i)
        if (unmade == nullptr || unmade->getUnmadeId(i) == nullptr)
            if (auto* modChain = dynamic_cast<ModulatorChain*>(newProcessor->getChildProcessor(i)))
                modChain->setColour(colour);

    if (auto f = chain->getFactoryType())
    {
        BaseConstrainer* constrainer = f->getOwnedConstrainer() != nullptr ? f->getOwnedConstrainer() : f->getConstrainer();
        newProcessor->setConstrainerForInternalChains(constrainer);
    }

    newProcessor->setParentProcessor(chain);

    if (chain->getSampleRate() > 0.0)
        newProcessor->prepareToPlay(chain->getSampleRate(), chain->getLargestBlockSize());

    {
        auto mc = chain->getMainController();
        const bool onAir = chain->isOnAir();
        std::unique_ptr<ScopedEngineLock> il, al;

        if (mc != nullptr)
        {
            il = std::make_unique<ScopedEngineLock>(*mc, LockHelpers::IteratorLock, onAir);
            al = std::make_unique<ScopedEngineLock>(*mc, LockHelpers::AudioLock, onAir);
        }

        newProcessor->setIsOnAir(onAir);

        if (auto v = castRemembered<VoiceEffectProcessor>(newProcessor))
        {
            const int index = chain->voiceEffects.indexOf(castRemembered<VoiceEffectProcessor>(sibling));
            chain->voiceEffects.insert(index, v);
            v->setRenderMonophonically(chain->renderVoiceEffectsMonophonically);
        }
        else if (auto m = castRemembered<MasterEffectProcessor>(newProcessor))
        {
            const int index = chain->masterEffects.indexOf(castRemembered<MasterEffectProcessor>(sibling));
            chain->masterEffects.insert(index, m);
            m->setDryBuffer(&chain->rampBuffer);

            if (auto g = castRemembered<SoundGeneratorSeam>(chain->parentProcessor))
                m->setOwnerEventBuffer(g->getEventBufferForMasterEffects());
        }
        else if (auto mono = castRemembered<MonophonicEffectProcessor>(newProcessor))
        {
            const int index = chain->monophonicEffects.indexOf(castRemembered<MonophonicEffectProcessor>(sibling));
            chain->monophonicEffects.insert(index, mono);
        }

        chain->allEffects.add(newProcessor);
    }

    Processor::treeChanged();

    if (auto routable = castRemembered<RoutableProcessor>(newProcessor))
    {
        if (auto g = castRemembered<SoundGeneratorSeam>(chain->parentProcessor))
        {
            if (auto parentRouting = g->getRoutableOwner())
            {
                const int n = juce::jlimit(1, RoutableProcessor::maxChannels, parentRouting->getMatrix().getNumSourceChannels());
                routable->getMatrix().setNumSourceChannels(n);
                routable->getMatrix().setNumDestinationChannels(n);
                routable->getMatrix().setTargetProcessor(chain->parentProcessor);
            }
        }
    }

    notifyListeners(ListenerEvent::ProcessorAdded, newProcessor);
}

void Handler::remove(Processor* processor, bool deleteProcessor)
{
    if (processor == nullptr)
        return;

    notifyListeners(ListenerEvent::ProcessorRemoved, processor);

    {
        auto mc = chain->getMainController();
        // An effect of a chain off air (a replaced tree being deleted) is out of the audio thread's reach.
        const bool onAir = chain->isOnAir() || processor->isOnAir();
        std::unique_ptr<ScopedEngineLock> il, al;

        if (mc != nullptr)
        {
            il = std::make_unique<ScopedEngineLock>(*mc, LockHelpers::IteratorLock, onAir);
            al = std::make_unique<ScopedEngineLock>(*mc, LockHelpers::AudioLock, onAir);
        }

        processor->setIsOnAir(false);
        chain->allEffects.removeAllInstancesOf(processor);

        if (auto v = dynamic_cast<VoiceEffectProcessor*>(processor))
            chain->voiceEffects.removeFirstMatchingValue(v);
        else if (auto m = dynamic_cast<MasterEffectProcessor*>(processor))
            chain->masterEffects.removeFirstMatchingValue(m);
        else if (auto mono = dynamic_cast<MonophonicEffectProcessor*>(processor))
            chain->monophonicEffects.removeFirstMatchingValue(mono);
    }

    Processor::treeChanged();

    if (deleteProcessor)
        delete processor;
}

Processor* Handler::getProcessor(int index)
{
    return const_cast<Processor*>(static_cast<const Handler*>(this)->getProcessor(index));
}

const Processor* Handler::getProcessor(int index) const
{
    if (index < 0)
        return nullptr;

    if (index < chain->voiceEffects.size())
        return chain->voiceEffects[index];

    index -= chain->voiceEffects.size();

    if (index < chain->monophonicEffects.size())
        return chain->monophonicEffects[index];

    index -= chain->monophonicEffects.size();

    if (index < chain->masterEffects.size())
        return chain->masterEffects[index];

    return nullptr;
}

void Handler::moveProcessor(Processor* processor, int delta)
{
    auto m = dynamic_cast<MasterEffectProcessor*>(processor);

    if (m == nullptr)
        return;

    const int oldIndex = chain->masterEffects.indexOf(m);

    if (oldIndex == -1)
        return;

    const int newIndex = juce::jlimit(0, chain->masterEffects.size(), oldIndex + delta);

    if (newIndex == oldIndex)
        return;

    auto mc = chain->getMainController();
    std::unique_ptr<juce::ScopedLock> sl;

    if (mc != nullptr)
        sl = std::make_unique<juce::ScopedLock>(mc->getLock());

    if (juce::isPositiveAndBelow(newIndex, chain->masterEffects.size()))
        chain->masterEffects.swap(oldIndex, newIndex);

    const int oldAll = chain->allEffects.indexOf(processor);
    const int newAll = juce::jlimit(0, chain->allEffects.size(), oldAll + delta);

    if (oldAll != -1 && juce::isPositiveAndBelow(newAll, chain->allEffects.size()))
        chain->allEffects.swap(oldAll, newAll);

    Processor::treeChanged();
}

void Handler::clear()
{
    notifyListeners(ListenerEvent::ChainCleared, nullptr);
    chain->voiceEffects.clear();
    chain->masterEffects.clear();
    chain->monophonicEffects.clear();
    chain->allEffects.clear();
    Processor::treeChanged();
}

void EffectProcessorChain::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    Processor::prepareToPlay(sampleRate, samplesPerBlock);

    for (auto e : allEffects)
        e->prepareToPlay(sampleRate, samplesPerBlock);

    const int deviceType = ModuleTreeHooks::get(getMainController()).getDeviceType();
    const bool exact = deviceType == 2 || deviceType == 4;

    if (samplesPerBlock > 0 && samplesPerBlock != rampBuffer.getNumSamples()
        && (exact || samplesPerBlock > rampBuffer.getNumSamples()))
    {
        rampBuffer.setSize(2, samplesPerBlock, true, true, false);
        rampBuffer.clear();
    }

    tailLength = (int) (sampleRate * 0.12);

    for (auto m : masterEffects)
        m->setDryBuffer(&rampBuffer);
}

void EffectProcessorChain::renderMasterEffects(juce::AudioSampleBuffer& buffer)
{
    if (isBypassed())
        return;

    const int numMaster = masterEffects.size();

    for (int i = 0; i < numMaster; ++i)
    {
        auto m = masterEffects.getUnchecked(i);

        if (m->isSoftBypassed())
            continue;

        // Neighbours that can run their work as one (a compressor before a limiter) do so.
        if (i + 1 < numMaster && m->renderWholeBufferWith(*masterEffects.getUnchecked(i + 1), buffer))
            ++i;
        else
            m->renderWholeBuffer(buffer);
    }

    if (tailCountdown > 0)
    {
        tailCountdown -= buffer.getNumSamples();

        if (tailCountdown <= 0)
            finishTail();
    }

    const bool clear = buffer.hasBeenCleared();
    const int n = buffer.getNumSamples();
    currentValues.outL = clear || buffer.getNumChannels() < 1 ? 0.0f : peakScan::findMagnitude(buffer.getReadPointer(0), n);
    currentValues.outR = clear || buffer.getNumChannels() < 2 ? 0.0f : peakScan::findMagnitude(buffer.getReadPointer(1), n);
}

void EffectProcessorChain::renderNextBlock(juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    if (isBypassed())
        return;

    if (renderVoiceEffectsMonophonically)
        for (auto v : voiceEffects)
            if (! v->isBypassed())
                v->preRenderCallback(startSample, numSamples);

    for (auto e : allEffects)
    {
        if (e->isBypassed())
            continue;

        // Remembered per class: a full dynamic_cast per effect and block walks the class hierarchy.
        if (auto fx = castRemembered<EffectProcessor>(e))
            fx->renderNextBlock(buffer, startSample, numSamples);
    }
}

void EffectProcessorChain::preRenderVoiceEffects(int startSample, int numSamples)
{
    for (auto v : voiceEffects)
        if (! v->isBypassed())
            v->preRenderCallback(startSample, numSamples);
}

void EffectProcessorChain::renderVoice(int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    if (isBypassed())
        return;

    for (auto v : voiceEffects)
        if (! v->isBypassed())
            v->renderVoice(voiceIndex, buffer, startSample, numSamples);
}

void EffectProcessorChain::startVoice(int voiceIndex, const MivoEvent& noteOn)
{
    if (isBypassed())
        return;

    for (auto v : voiceEffects)
        if (! v->isBypassed())
            v->startVoice(voiceIndex, noteOn);

    for (auto m : monophonicEffects)
        if (! m->isBypassed())
            m->startMonophonicVoice(noteOn);

    for (auto m : masterEffects)
        if (! m->isSoftBypassed())
            m->startMonophonicVoice(noteOn);
}

void EffectProcessorChain::stopVoice(int voiceIndex)
{
    if (isBypassed())
        return;

    for (auto v : voiceEffects)
        if (! v->isBypassed())
            v->stopVoice(voiceIndex);

    for (auto m : monophonicEffects)
        if (! m->isBypassed())
            m->stopMonophonicVoice();

    for (auto m : masterEffects)
        if (! m->isSoftBypassed())
            m->stopMonophonicVoice();
}

void EffectProcessorChain::resetVoice(int voiceIndex)
{
    if (isBypassed())
        return;

    for (auto v : voiceEffects)
        if (! v->isBypassed())
            v->resetVoice(voiceIndex);

    for (auto m : monophonicEffects)
        if (! m->isBypassed())
            m->resetMonophonicVoice();

    for (auto m : masterEffects)
        if (! m->isSoftBypassed())
            m->resetMonophonicVoice();
}

void EffectProcessorChain::handleMivoEvent(const MivoEvent& e)
{
    if (isBypassed())
        return;

    for (auto p : allEffects)
        if (auto fx = dynamic_cast<EffectProcessor*>(p))
            fx->handleMivoEvent(e);
}

bool EffectProcessorChain::isVoiceEndedByEffect(int voiceIndex) const noexcept
{
    if (isBypassed())
        return false;

    for (auto v : voiceEffects)
        if (! v->isBypassed() && v->hasEndedVoice(voiceIndex))
            return true;

    return false;
}

bool EffectProcessorChain::hasTailingVoiceEffects() const
{
    for (auto v : voiceEffects)
        if (! v->isBypassed() && v->hasTail() && v->getTailActive())
            return true;

    return false;
}

void EffectProcessorChain::resetMasterEffects()
{
    // The block reads the tail's countdown; the loading thread resuming the voices changes it.
    const auto sl = lockProcessingOffAudioThread(getMainController());

    for (auto m : masterEffects)
        m->updateSoftBypass();

    tailCountdown = -1;
}

void EffectProcessorChain::fadeOutMasterEffects()
{
    if (tailCountdown > 0)
        return;

    if (isBypassed())
    {
        tailCountdown = -1;
        return;
    }

    bool anyTail = false;

    for (auto m : masterEffects)
        anyTail |= ! m->isBypassed() && m->hasTail();

    if (! anyTail)
        return;

    auto mc = getMainController();
    std::unique_ptr<juce::ScopedLock> sl;

    if (mc != nullptr)
        sl = std::make_unique<juce::ScopedLock>(mc->getLock());

    for (auto m : masterEffects)
        if (! m->isBypassed())
            m->setSoftBypass(true, true);

    tailCountdown = tailLength;
}

void EffectProcessorChain::finishTail()
{
    resetMasterEffects();

    for (auto m : masterEffects)
        if (m->hasTail())
            m->resetEffectState();

    tailCountdown = -1;
}
} // namespace mivo
