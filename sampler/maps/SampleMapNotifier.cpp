#include "sampler/maps/SampleMap.h"

#include "controller/EngineLocks.h"
#include "controller/KillStateHandler.h"
#include "controller/LockFreeDispatcher.h"
#include "controller/MainController.h"
#include "controller/samples/SampleManager.h"
#include "sampler/SamplePropertyIds.h"
#include "sampler/sound/ModulatorSamplerSound.h"

#include <unordered_set>
#include <vector>

namespace mivo
{
void SampleMap::Notifier::AsyncPropertyChange::add (ModulatorSamplerSound* sound, const juce::var& value)
{
    const auto [position, isNew] = positions.try_emplace (sound, sounds.size());

    if (! isNew)
    {
        values.set (position->second, value);
        return;
    }

    sounds.add (sound);
    values.add (value);
}

SampleMap::Notifier::Notifier (SampleMap& p) : parent (p)
{
}

SampleMap::Notifier::~Notifier()
{
    collector.cancelPendingUpdate();
    masterReference.clear();
}

void SampleMap::Notifier::setTimerSuspended (bool shouldBeSuspended)
{
    collector.setSuspended (shouldBeSuspended);

    // A writer that found the timer running left its edits to the next tick, which will not come
    // now: the loading thread takes them, as it takes those that come while the timer rests.
    if (shouldBeSuspended && collector.isUpdatePending())
    {
        collector.cancelPendingUpdate();
        queueStreamingPass();
    }
}

int SampleMap::Notifier::getNumPendingStreamingChanges() const
{
    const juce::ScopedLock sl (asyncLock);
    int n = 0;

    for (auto& c : asyncPropertyChanges)
        n += c.sounds.size();

    return n;
}

void SampleMap::Notifier::addPropertyChange (int soundIndex, const juce::Identifier& id, const juce::var& newValue)
{
    auto* sound = parent.owner.getZone (soundIndex);

    if (sound == nullptr)
        return;

    if (SamplePropertyIds::isStreamingProperty (id))
    {
        // Read here, on the thread that wrote the zone: the loading thread never reads a zone
        // another thread may be writing.
        const bool moves = id != SamplePropertyIds::SampleState;
        const auto positions = moves ? sound->getStreamingPositions() : ZonePositions {};

        {
            const juce::ScopedLock sl (asyncLock);

            if (moves)
                movedPositions[sound] = positions;
            else
                silenceWanted.store (true);

            bool found = false;

            for (auto& c : asyncPropertyChanges)
            {
                if (c.id == id)
                {
                    c.add (sound, newValue);
                    found = true;
                    break;
                }
            }

            if (! found)
            {
                AsyncPropertyChange c;
                c.id = id;
                c.add (sound, newValue);
                asyncPropertyChanges.push_back (std::move (c));
            }
        }

        // An offline render runs ahead of the loading thread: a change the render itself made
        // (host automation between its blocks) applies before the next block, as the render
        // waits for streams anyway. Not inside a block, where the audio lock is held.
        auto* mc = parent.getMainController();

        if (mc != nullptr && mc->getSampleManager().isNonRealtime())
        {
            auto& ksh = mc->getKillStateHandler();

            if (ksh.isAudioThread() && ! ksh.currentThreadHoldsLock (LockHelpers::AudioLock))
            {
                // A script callback writes a range position by position, zone by zone: the zones move
                // once, in the owner's next block, instead of once for every position.
                if (parent.getOwner().takesOverPreparedRanges())
                {
                    editsWaitForBlock.store (true);
                    parent.getOwner().streamingEditsWaitForBlock();
                }
                else
                    applyStreamingChanges (Pass::BetweenBlocks);

                return;
            }
        }

        collector.triggerAsyncUpdate();

        // The collector's timer rests while no editor is open, but the sound must follow all the
        // same (a host automates a sample range with the editor closed): the loading thread gets
        // one pass for what gathers until it runs. The audio thread, which must not allocate the
        // call, leaves it to the collector.
        if (collector.isSuspended() && ! (mc != nullptr && mc->getKillStateHandler().isAudioThread()))
            queueStreamingPass();

        return;
    }

    sound->updateInternalData (id, newValue);

    const juce::ScopedLock sl (pendingChangesLock);

    for (auto* c : pendingChanges)
    {
        if (c->soundIndex == soundIndex)
        {
            c->properties.set (id, newValue);
            triggerDispatch();
            return;
        }
    }

    auto* c = pendingChanges.add (new PropertyChange());
    c->soundIndex = soundIndex;
    c->properties.set (id, newValue);
    triggerDispatch();
}

void SampleMap::Notifier::sendMapChangeMessage (juce::NotificationType type)
{
    {
        const juce::ScopedLock sl (pendingChangesLock);
        mapWasChanged = true;
        sampleAmountWasChanged = false;
    }

    if (type == juce::sendNotificationAsync)
        triggerDispatch();
    else
        handleUpdates();
}

void SampleMap::Notifier::sendSampleAmountChangeMessage()
{
    {
        const juce::ScopedLock sl (pendingChangesLock);
        sampleAmountWasChanged = true;
    }

    triggerDispatch();
}

void SampleMap::Notifier::triggerDispatch()
{
    if (dispatchPending.exchange (true))
        return;

    auto run = [] (Dispatchable* d)
    {
        auto* n = static_cast<Notifier*> (d);
        n->handleUpdates();
        n->dispatchPending.store (false);
        return Dispatchable::Status::OK;
    };

    if (auto* mc = parent.getMainController())
    {
        mc->getLockFreeDispatcher().callOnMessageThreadAfterSuspension (this, run);
        return;
    }

    juce::WeakReference<Dispatchable> weak (this);
    juce::MessageManager::callAsync ([weak, run]()
    {
        if (auto* d = weak.get())
            run (d);
    });
}

void SampleMap::Notifier::handleUpdates()
{
    const auto liveListeners = [this]()
    {
        juce::Array<Listener*> live;

        for (auto& l : parent.listeners)
            if (auto* p = l.get())
                live.add (p);

        return live;
    };

    bool mapChanged = false, amountChanged = false;

    {
        const juce::ScopedLock sl (pendingChangesLock);
        mapChanged = mapWasChanged;
        amountChanged = sampleAmountWasChanged;

        if (mapChanged)
            mapWasChanged = sampleAmountWasChanged = false;
        else if (amountChanged)
            sampleAmountWasChanged = false;
    }

    if (mapChanged)
    {
        const juce::ScopedLock sl (parent.listenerLock);
        const auto ref = parent.getReference();

        for (auto* l : liveListeners())
            l->sampleMapWasChanged (ref);

        return;
    }

    if (amountChanged)
    {
        const juce::ScopedLock sl (parent.listenerLock);

        for (auto* l : liveListeners())
            l->sampleAmountChanged();

        return;
    }

    for (;;)
    {
        std::unique_ptr<PropertyChange> change;

        {
            const juce::ScopedLock sl (pendingChangesLock);

            if (pendingChanges.isEmpty())
                break;

            change.reset (pendingChanges.removeAndReturn (0));
        }

        if (auto* sound = parent.owner.getZone (change->soundIndex))
        {
            const juce::ScopedLock sl (parent.listenerLock);

            for (auto* l : liveListeners())
                for (const auto& nv : change->properties)
                    l->samplePropertyWasChanged (sound, nv.name, nv.value);
        }
    }
}

void SampleMap::Notifier::Collector::handleAsyncUpdate()
{
    notifier.queueStreamingPass();
}

void SampleMap::Notifier::applyEditsBeforeBlock()
{
    if (editsWaitForBlock.exchange (false))
        applyStreamingChanges (Pass::BeforeBlock);
}

int SampleMap::Notifier::RangePass::runJob()
{
    notifier.applyStreamingChanges (Pass::VoicesPlaying);
    return jobHasFinished;
}

void SampleMap::Notifier::queueStreamingPass()
{
    auto* mc = parent.getMainController();
    auto* pool = mc != nullptr ? mc->getSampleManager().getGlobalSampleThreadPool() : nullptr;

    // A range moves while the voices play: only a purge state fades them out (and suspends the audio).
    if (pool != nullptr && ! silenceWanted.load())
    {
        pool->addJob (&rangePass);
        return;
    }

    if (! streamingPassQueued.exchange (true))
    {
        parent.callOnLoadingThread ([this]()
        {
            streamingPassQueued.store (false);
            applyStreamingChanges (Pass::VoicesSilent);
        });
    }
}

void SampleMap::Notifier::applyStreamingChanges (Pass pass)
{
    auto* mc = parent.getMainController();
    std::unique_ptr<ScopedEngineLock> engineLock;

    // In the block the audio lock is held, and the lock order has the sample lock before it: no
    // loading-thread change of the zones runs while an offline block renders.
    if (mc != nullptr && pass != Pass::BeforeBlock)
        engineLock = std::make_unique<ScopedEngineLock> (*mc, LockHelpers::SampleLock);

    auto changes = std::make_shared<std::vector<AsyncPropertyChange>>();
    std::unordered_map<const ModulatorSamplerSound*, ZonePositions> positions;

    bool needsSilence = false;

    {
        const juce::ScopedLock sl (asyncLock);

        // A purge state that came after the pass was queued waits for a pass with the voices silent.
        needsSilence = pass == Pass::VoicesPlaying && silenceWanted.load();

        if (! needsSilence)
        {
            changes->swap (asyncPropertyChanges);
            positions.swap (movedPositions);
            silenceWanted.store (false);
        }
    }

    if (needsSilence)
    {
        engineLock.reset();
        queueStreamingPass();
        return;
    }

    if (changes->empty())
        return;

    // The positions of a sound go in together, as its zone held them after the last write: one by
    // one, in the order the changes came, a position could be refused for one that follows it.
    std::vector<ModulatorSamplerSound*> moved;
    std::unordered_set<ModulatorSamplerSound*> seen;

    for (auto& c : *changes)
    {
        for (int i = 0; i < c.sounds.size(); ++i)
        {
            auto* sound = c.sounds.getObjectPointer (i);

            if (sound->isDeletePending())
                continue;

            if (c.id == SamplePropertyIds::SampleState)
                sound->updateStreamingProperty (c.id, ZoneProperties::toInt (c.values[i]));
            else if (seen.insert (sound).second)
                moved.push_back (sound);
        }
    }

    for (auto* sound : moved)
    {
        const auto p = positions.find (sound);

        if (p != positions.end())
            sound->moveRange (p->second, pass != Pass::VoicesSilent);
    }

    // Counted once its sounds hold the new positions: who waits for the count may read them.
    ++numStreamingPasses;

    juce::WeakReference<SampleMap> weakMap (&parent);

    juce::MessageManager::callAsync ([weakMap, changes]()
    {
        auto* map = weakMap.get();

        if (map == nullptr)
            return;

        const juce::ScopedLock sl (map->listenerLock);

        for (auto& c : *changes)
            for (int i = 0; i < c.sounds.size(); ++i)
                if (! c.sounds.getObjectPointer (i)->isDeletePending())
                    for (auto& l : map->listeners)
                        if (auto* listener = l.get())
                            listener->samplePropertyWasChanged (c.sounds.getObjectPointer (i), c.id, c.values[i]);
    });
}
} // namespace mivo
