/*
 * Keeps a list of child sound generators and renders them as one source. The handler edits that
 * list: preparing and deleting a child happen outside the iterator and audio locks, while the list
 * and the group voices' references change inside them. In the plain container a block is filtered
 * by MIDI channel, given to the children, mixed in the internal buffer and then passed through
 * effects, gain modulation and balance. The group takes another route: its own voices start child
 * voices for a note and render them, so they hold raw pointers that must be dropped before a child
 * goes. Saving interface values and exchanging the shared voice handler complete the chain's work.
 */
#include "modules/synths/ModulatorSynthChain.h"

#include "controller/EngineLocks.h"
#include "controller/MainController.h"
#include "controller/presets/InterfaceContentSeam.h"
#include "modules/core/ModuleTreeHooks.h"

namespace mivo
{
namespace
{
/** The iterator lock and then the audio lock, while the chain is on air: neither the tree's
    walkers nor the audio thread meet the list half changed, or a synth that joins half made. A
    detached or replaced chain has nothing to lock. */
struct ListLocks
{
    // Members are destroyed in reverse order, so the audio lock is released first and the iterator
    // lock after it, mirroring how they were taken.
    std::unique_ptr<ScopedEngineLock> iterator, audio;
};

// The locks last as long as the returned object, so the caller must keep it in a named local; a
// discarded result would unlock at once. With no main controller, or off air, both pointers stay
// null and nothing is held.
ListLocks lockAudio(Processor* p)
{
    ListLocks locks;

    if (auto mc = p->getMainController(); mc != nullptr && p->isOnAir())
    {
        locks.iterator = std::make_unique<ScopedEngineLock>(*mc, LockHelpers::IteratorLock);
        locks.audio = std::make_unique<ScopedEngineLock>(*mc, LockHelpers::AudioLock);
    }

    return locks;
}
} // namespace

// Handler -------------------------------------------------------------------------------------

void ModulatorSynthChain::ModulatorSynthChainHandler::add(Processor* newProcessor, Processor* sibling)
{
    auto s = dynamic_cast<ModulatorSynth*>(newProcessor);

    if (s == nullptr)
    {
        // The handler takes ownership of whatever it is given, even a processor it cannot hold, so
        // the caller must not use the pointer after a refused add.
        delete newProcessor;
        return;
    }

    s->setParentProcessor(chain);
    chain->synthAdded(s);

    // Preparing happens before the locks are taken, so the audio thread does not wait for it. A
    // sample rate of 0 means the chain itself is not prepared yet; its own prepareToPlay reaches
    // this child later.
    if (chain->getSampleRate() > 0.0)
        s->prepareToPlay(chain->getSampleRate(), chain->getLargestBlockSize());

    {
        auto lock = lockAudio(chain);
        // A null or unknown sibling gives -1, and JUCE's insert appends for a negative index. With
        // three children and the sibling at 1, the new one lands at 1 and the sibling moves to 2.
        const int index = chain->synths.indexOf(dynamic_cast<ModulatorSynth*>(sibling));
        chain->synths.insert(index, s);
        // Runs inside the lock because a group may reallocate its voices' arrays here, which the
        // audio thread reads while rendering.
        chain->synthJoined();
    }

    Processor::treeChanged();

    // The child takes over the chain's state once it is in the list, so a child added to a
    // detached chain is not marked as on air.
    s->isLive.store(chain->isLive.load());
    s->setIsOnAir(chain->isOnAir());

    notifyListeners(Listener::ProcessorAdded, s);
    notifyPostEventListeners(Listener::ProcessorAdded, s);
}

// With deleteProcessor false the generator is only taken out of the list, and the caller becomes
// responsible for it. A pointer this chain does not hold is ignored without any notification.
void ModulatorSynthChain::ModulatorSynthChainHandler::remove(Processor* p, bool deleteProcessor)
{
    auto s = dynamic_cast<ModulatorSynth*>(p);

    if (s == nullptr || ! chain->synths.contains(s))
        return;

    // Listeners hear of the removal while the generator is still in the list and alive, so they
    // can still look it up and let go of it.
    notifyListeners(Listener::ProcessorRemoved, p);
    notifyPostEventListeners(Listener::ProcessorRemoved, p);

    {
        auto lock = lockAudio(chain);
        // Group voices must drop their pointers to this child in the same locked section that
        // takes it off the list; otherwise the next block could render voices of a generator that
        // has left.
        chain->synthRemoved(s);
        chain->synths.removeFirstMatchingValue(s);

        // Out of the audio thread's reach from here: its deletion takes no audio lock.
        s->setIsOnAir(false);
    }

    Processor::treeChanged();

    if (deleteProcessor)
        ModuleTreeHooks::get(chain->getMainController()).removeProcessorSafely(s);
}

void ModulatorSynthChain::ModulatorSynthChainHandler::moveProcessor(Processor* p, int delta)
{
    const int index = chain->synths.indexOf(dynamic_cast<ModulatorSynth*>(p));

    if (index < 0)
        return;

    // The target is clamped to the list. With four children, index 2 and delta 5 give 7, which
    // becomes 3; delta -5 gives -3, which becomes 0.
    const int newIndex = juce::jlimit(0, chain->synths.size() - 1, index + delta);

    {
        auto lock = lockAudio(chain);
        chain->synths.move(index, newIndex);
    }

    Processor::treeChanged();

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

        for (auto s : chain->synths)
            chain->synthRemoved(s);

        // The swap empties the chain's list while the locks are held and leaves the pointers in
        // the local array, so the deletions below can run after the locks are released.
        old.swapWith(chain->synths);

        for (auto s : old)
            s->setIsOnAir(false);
    }

    Processor::treeChanged();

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
    // Slot 16 is the all-channels switch: a new chain passes every channel until it is turned off.
    activeChannels[16] = true;
}

ModulatorSynthChain::~ModulatorSynthChain()
{
    // Virtual calls made from this destructor reach the chain's own empty synthRemoved, not a
    // subclass's. A subclass that needs its hook must therefore clear the handler in its own
    // destructor.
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
    // The internal chains come first in the child numbering. Index numInternalChains is the first
    // generator, and an index past the last one returns null because JUCE's Array checks its
    // bounds.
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
    if (filteredEvents == nullptr)
        filteredEvents = std::make_unique<MivoEventBuffer>();

    ModulatorSynth::prepareToPlay(sampleRate, samplesPerBlock);

    for (auto s : synths)
        s->prepareToPlay(sampleRate, samplesPerBlock);

    // A sampler makes its voices at its first prepare: the group's room for child voices follows them.
    synthJoined();
}

bool ModulatorSynthChain::getChannelSwitch(int index) const noexcept
{
    // Relaxed order is enough because each switch stands alone: no other data is published through
    // it. A block may see one switch changed and another not yet.
    return juce::isPositiveAndBelow(index, 17) && __atomic_load_n(&activeChannels[(size_t) index], __ATOMIC_RELAXED);
}

void ModulatorSynthChain::setChannelSwitch(int index, bool shouldBeOn) noexcept
{
    if (juce::isPositiveAndBelow(index, 17))
        __atomic_store_n(&activeChannels[(size_t) index], shouldBeOn, __ATOMIC_RELAXED);
}

bool ModulatorSynthChain::isChannelEnabled(int midiChannel) const noexcept
{
    if (getChannelSwitch(16))
        return true;

    // Channel 1 maps to slot 0 and channel 16 to slot 15. Channel 0 gives -1 and channel 17 gives
    // 16; both are refused here, so neither can be mistaken for the all-channels slot.
    return juce::isPositiveAndBelow(midiChannel - 1, 16) && getChannelSwitch(midiChannel - 1);
}

void ModulatorSynthChain::filterEvents(const MivoEventBuffer& events)
{
    if (getChannelSwitch(16))
    {
        filteredEvents->copyFrom(events);
        return;
    }

    filteredEvents->clear();

    for (const auto& e : events)
    {
        // Only channel messages are filtered; timers and fades carry other data in the field.
        const bool channelMessage = e.isNoteOnOrOff() || e.isController() || e.isPitchWheel() || e.isAftertouch()
                                    || e.isProgramChange();

        if (! channelMessage || isChannelEnabled(e.getChannel()))
            filteredEvents->addEvent(e);
    }
}

void ModulatorSynthChain::renderNextBlock(juce::AudioBuffer<float>& buffer, const MivoEventBuffer& events)
{
    const int numSamples = buffer.getNumSamples();

    // A block longer than the prepared internal buffer is skipped rather than split, and so is any
    // block before the first prepare, when the filtered event buffer does not exist.
    if (numSamples <= 0 || numSamples > internalBuffer.getNumSamples() || filteredEvents == nullptr)
        return;

    // A bypassed chain keeps rendering until its voices and effect tails have ended, so switching
    // bypass on does not cut the sound off.
    if (isBypassed() && ! areVoicesActive())
        return;

    filterEvents(events);
    preRenderEvents(*filteredEvents, numSamples);

    // Children add their output to this buffer, so last block's signal has to be cleared first.
    // Only the samples of this block are touched.
    for (int c = 0; c < internalBuffer.getNumChannels(); ++c)
        juce::FloatVectorOperations::clear(internalBuffer.getWritePointer(c), numSamples);

    // The view shares the internal buffer's memory but reports numSamples as its length. Children
    // take their block size from the buffer they get, so passing the full internal buffer would
    // make them render too far.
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

            // One modulation value covers eight samples: samples 0 to 7 use mono[0], samples 8 to
            // 15 use mono[1], and a 512-sample block reads 64 values.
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
    resetAllMacros();
    ModuleTreeHooks::get(getMainController()).sendProcessorChangeMessage(this, 3);
}

// ModulatorSynthGroup ---------------------------------------------------------------------------

namespace
{
// Child voices one group voice can hold without allocating on the audio thread.
constexpr int childVoicesPerGroupVoice = 32;
} // namespace

ModulatorSynthGroup::GroupVoice::GroupVoice(ModulatorSynthGroup* o) : ModulatorSynthVoice(o), group(*o)
{
    childVoices.ensureStorageAllocated(childVoicesPerGroupVoice);
    started.ensureStorageAllocated(childVoicesPerGroupVoice);
}

void ModulatorSynthGroup::GroupVoice::startNote(int midiNoteNumber, float velocity, ModulatorSynthSound* s, int pitchWheel)
{
    ModulatorSynthVoice::startNote(midiNoteNumber, velocity, s, pitchWheel);
    childVoices.clearQuick();

    for (int i = 0; i < group.getNumSynths(); ++i)
    {
        auto child = group.getSynth(i);

        if (child == nullptr || child->isBypassed())
            continue;

        // This scratch list is emptied for each child, so that every voice in it is paired with
        // the generator that started it.
        started.clearQuick();
        child->startVoicesForEvent(getCurrentEvent(), &started);

        // The start order is stored with the voice to recognise it later. If it was 7 here and the
        // voice is then restarted for another note as 12, the entry no longer counts as live and
        // this group voice leaves it alone.
        for (auto v : started)
            childVoices.add({ child, v, v->getStartOrder() });
    }
}

void ModulatorSynthGroup::GroupVoice::stopNote(float velocity, bool allowTailOff)
{
    if (! isActive())
        return;

    // Under a group release envelope a child without envelopes of its own keeps sounding (it
    // would end at once) and ends with the group voice.
    auto groupGain = owner->getGainChain();
    const bool groupReleases = allowTailOff && groupGain != nullptr && groupGain->hasActiveEnvelopes();

    for (const auto& c : childVoices)
    {
        if (! c.isLive())
            continue;

        auto childGain = c.synth->getGainChain();

        // Example: in a group with a gain envelope, a released child that has its own envelope
        // gets stopNote, while one without is only told that the key is up. If tail-off is not
        // allowed, every live child voice is stopped.
        if (groupReleases && (childGain == nullptr || ! childGain->hasActiveEnvelopes()))
            c.voice->setKeyDown(false);
        else
            c.voice->stopNote(velocity, allowTailOff);
    }

    ModulatorSynthVoice::stopNote(velocity, allowTailOff);
}

void ModulatorSynthGroup::GroupVoice::resetVoice()
{
    for (const auto& c : childVoices)
        if (c.isLive())
            c.voice->resetVoice();

    childVoices.clearQuick();
    ModulatorSynthVoice::resetVoice();
}

void ModulatorSynthGroup::GroupVoice::calculateBlock(int startSample, int numSamples)
{
    auto pitch = owner->getPitchBuffer();
    const float* pitchValues = pitch != nullptr ? pitch->getValuesFrom(startSample) : nullptr;
    const float voicePitch = float(voicePitchValue);
    // With per-sample group values the constant carries just the voice's pitch, as the values
    // travel separately. Otherwise both are folded into it: a group constant of 2.0 and a voice
    // pitch of 0.5 give 1.0, and without a pitch buffer the result is 0.5.
    const float pitchConstant = pitchValues != nullptr ? voicePitch : (pitch != nullptr ? pitch->getConstantValue() : 1.0f) * voicePitch;

    for (const auto& c : childVoices)
    {
        if (! c.isLive())
            continue;

        // The external pitch is set on the child generator, which other group voices share. It is
        // therefore set right before this voice renders and reset to neutral right after, or the
        // next note would inherit it.
        c.synth->setExternalPitchModulation(pitchValues, pitchConstant);
        c.voice->renderNextBlock(voiceBuffer, startSample, numSamples);
        c.synth->setExternalPitchModulation(nullptr, 1.0f);
    }
}

void ModulatorSynthGroup::GroupVoice::checkRelease()
{
    if (! isActive())
        return;

    bool anyChildPlays = false;

    for (const auto& c : childVoices)
        anyChildPlays = anyChildPlays || c.isLive();

    // Also covers a note that started no child voice at all, for example when every child is
    // bypassed: the group voice frees itself at its first check.
    if (! anyChildPlays)
    {
        resetVoice();
        return;
    }

    // Without gain envelopes in the group the children's own envelopes decide the release.
    auto gainChain = owner->getGainChain();

    if (gainChain != nullptr && gainChain->hasActiveEnvelopes())
        ModulatorSynthVoice::checkRelease();
    else if (isKillPending() && getKillFadeLevel() <= 0.0f)
        resetVoice();
}

// Removes the entries without stopping the voices. It has to run before the child's voices are
// deleted, because even the isLive check reads through the voice pointer.
void ModulatorSynthGroup::GroupVoice::forgetSynth(ModulatorSynth* s)
{
    childVoices.removeIf([s](const ChildVoice& c) { return c.synth == s; });
}

int ModulatorSynthGroup::GroupVoice::getNumChildVoices() const
{
    int n = 0;

    for (const auto& c : childVoices)
        n += c.isLive() ? 1 : 0;

    return n;
}

ModulatorSynthVoice* ModulatorSynthGroup::GroupVoice::getChildVoice(int index) const
{
    // The index counts live entries only, since it is decreased just for those. With entries live,
    // ended, live, index 1 returns the third one and index 2 returns null.
    for (const auto& c : childVoices)
        if (c.isLive() && index-- == 0)
            return c.voice;

    return nullptr;
}

ModulatorSynthGroup::ModulatorSynthGroup(MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynthChain(mc, id, numVoices), fxConstrainer(std::make_unique<SynthGroupFXConstrainer>())
{
    getFactoryType()->setConstrainer(new SynthGroupConstrainer(), true);

    // Unlike a plain container the group has voices: envelopes, voice-start modulators and
    // voice effects belong here.
    if (auto g = getGainChain())
        g->getFactoryType()->setConstrainer(nullptr, false);

    if (auto f = effectChain->getFactoryType())
        f->setConstrainer(nullptr, false);

    // Reverts the setting made by the container's constructor, since here each group voice needs
    // its own effect rendering.
    effectChain->setRenderVoiceEffectsMonophonically(false);

    for (int i = 0; i < numVoices; ++i)
        addVoice(new GroupVoice(this));

    addSound(new GroupSound());
}

ModulatorSynthGroup::~ModulatorSynthGroup()
{
    // The voices refer to the children: they go first.
    deleteAllVoices();
    // Clearing here, and not in the base destructor, still reaches the group's synthRemoved. It
    // also deletes the children before fxConstrainer, which their effect factories point to, is
    // destroyed as a member.
    getHandler()->clear();
}

void ModulatorSynthGroup::synthAdded(ModulatorSynth* s)
{
    if (auto f = s->getEffectChain()->getFactoryType())
        f->setConstrainer(fxConstrainer.get(), false);
}

// Any group voice might have to hold every child voice, so each reserves the full sum: children
// with 64 and 128 voices give room for 192. Storage only grows, so calling this again after a
// removal does no harm.
void ModulatorSynthGroup::synthJoined()
{
    int total = 0;

    for (int i = 0; i < getNumSynths(); ++i)
        if (auto* child = getSynth(i))
            total += child->getNumVoices();

    for (int i = 0; i < getNumVoices(); ++i)
        if (auto* v = dynamic_cast<GroupVoice*>(getVoice(i)))
            v->reserveChildVoices(total);
}

void ModulatorSynthGroup::GroupVoice::reserveChildVoices(int numVoices)
{
    childVoices.ensureStorageAllocated(numVoices);
    started.ensureStorageAllocated(numVoices);
}

void ModulatorSynthGroup::synthRemoved(ModulatorSynth* s)
{
    forgetChildVoices(s);
}

void ModulatorSynthGroup::forgetChildVoices(ModulatorSynth* s)
{
    for (int i = 0; i < getNumVoices(); ++i)
        if (auto v = dynamic_cast<GroupVoice*>(getVoice(i)))
            v->forgetSynth(s);
}

void ModulatorSynthGroup::renderNextBlock(juce::AudioBuffer<float>& buffer, const MivoEventBuffer& events)
{
    const int numSamples = buffer.getNumSamples();

    if (numSamples <= 0 || numSamples > internalBuffer.getNumSamples())
        return;

    if (isBypassed() && ! areVoicesActive())
        return;

    // The children's time-variant modulation of the block, before their voices render.
    for (int i = 0; i < getNumSynths(); ++i)
        if (auto child = getSynth(i))
            child->getModulationChains().calculateMonophonicValues(0, numSamples);

    // Goes straight to the generator's own rendering and not the container's: the container would
    // render the children directly, while here their voices sound through the group voices.
    ModulatorSynth::renderNextBlock(buffer, events);
}

void ModulatorSynthGroup::renderVoices(int startSample, int numSamples)
{
    // Each child's effect chain is prepared once for this range, before any group voice renders,
    // because several group voices may play voices of the same child.
    for (int i = 0; i < getNumSynths(); ++i)
        if (auto child = getSynth(i))
            child->getEffectChain()->preRenderVoiceEffects(startSample, numSamples);

    ModulatorSynth::renderVoices(startSample, numSamples);
}

void ModulatorSynthGroup::handleMivoEvent(const MivoEvent& e)
{
    // The children's modulators and effects see every event, as inside their own generator.
    for (int i = 0; i < getNumSynths(); ++i)
    {
        if (auto child = getSynth(i))
        {
            child->getModulationChains().handleMivoEvent(e);
            child->getEffectChain()->handleMivoEvent(e);
        }
    }

    ModulatorSynth::handleMivoEvent(e);
}

void ModulatorSynthGroup::resetAllVoices()
{
    ModulatorSynth::resetAllVoices();

    // This second pass also reaches child voices that no group voice tracks any more, and the
    // children's effect tails.
    for (int i = 0; i < getNumSynths(); ++i)
        if (auto child = getSynth(i))
            child->resetAllVoices();
}

namespace
{
// Visits the processors of the MIDI chain that are both interfaces and marked as the front one, in
// chain order. Without a MIDI chain or handler the callback is simply not called.
template <typename F>
void forEachInterface(ModulatorSynthChain& chain, F&& f)
{
    auto* midi = chain.getMidiChain();

    if (midi == nullptr || midi->getHandler() == nullptr)
        return;

    auto* h = midi->getHandler();

    for (int i = 0; i < h->getNumProcessors(); ++i)
        if (auto* ui = dynamic_cast<InterfaceContentSeam*>(h->getProcessor(i)))
            if (ui->isFrontInterface())
                f(*ui);
}
} // namespace

void ModulatorSynthChain::saveInterfaceData(juce::ValueTree& parent)
{
    juce::ValueTree interfaceData("InterfaceData");

    forEachInterface(*this, [&](InterfaceContentSeam& ui) {
        auto content = ui.exportInterfaceContent();

        if (content.isValid())
        {
            content.setProperty("Processor", ui.getInterfaceId(), nullptr);
            interfaceData.appendChild(content, nullptr);
        }
    });

    // The tree is added even when no interface had valid content; restoring treats such an empty
    // tree as nothing to do.
    parent.appendChild(interfaceData, nullptr);
}

void ModulatorSynthChain::restoreInterfaceData(const juce::ValueTree& interfaceData)
{
    if (interfaceData.getNumChildren() == 0)
        return;

    forEachInterface(*this, [&](InterfaceContentSeam& ui) {
        // Matching goes by id, not by position, so the processors may have been reordered since
        // saving. An interface without a saved entry keeps its current values.
        auto content = interfaceData.getChildWithProperty("Processor", ui.getInterfaceId());

        if (content.isValid())
            ui.restoreInterfaceContent(content);
    });
}

void ModulatorSynthChain::setUseUniformVoiceHandler(bool shouldUse, UniformVoiceHandler* externalHandler)
{
    std::unique_ptr<UniformVoiceHandler> newOwned;
    UniformVoiceHandler* newHandler = nullptr;

    if (shouldUse)
    {
        // A handler of the chain's own is allocated before the audio lock is taken, to keep the
        // locked section down to two pointer changes.
        if (externalHandler == nullptr)
            newOwned = std::make_unique<UniformVoiceHandler>();

        newHandler = externalHandler != nullptr ? externalHandler : newOwned.get();
    }

    {
        ScopedEngineLock sl(*getMainController(), LockHelpers::AudioLock);
        uniformVoiceHandler = newHandler;
        // After the swap newOwned holds the previous own handler, if there was one. With an
        // external handler, or when switching off, it was null before, so the chain ends up owning
        // nothing; an external handler stays the caller's and must outlive its use here.
        std::swap(ownedVoiceHandler, newOwned);
    }
    // The old handler is freed here, outside the audio lock.
}
} // namespace mivo
