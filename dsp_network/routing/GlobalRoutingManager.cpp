/*
 * Routes control values and audio blocks through named slots. A cable stores a value and calls its
 * targets under the read side of its lock; changes to the target list take the write side, and a
 * record of the sends in progress lets a target change the list from inside its own call. A signal
 * holds one block that the sender writes and the receivers add from, and both skip a block when
 * the lock is busy. The manager finds or creates slots under its own lock, announces list changes
 * after releasing it, and gives cables whose id starts with "/" an output target while an OSC
 * sender exists.
 */
#include "dsp_network/routing/GlobalRoutingManager.h"

#include "controller/MainController.h"
#include "controller/ModuleHandlers.h"
#include "dsp_network/network/NodeErrors.h"
#include "dsp_network/routing/OSCRouting.h"
#include "modules/synths/ModulatorSynthChain.h"

#include <limits>
#include <mutex>

#if defined(__SSE2__)
 #include <xmmintrin.h>
#endif

namespace scriptnode::routing
{
using ScopedRead = mivo::ReadWriteSpinLock::ScopedReadLock;
using ScopedWrite = mivo::ReadWriteSpinLock::ScopedWriteLock;
using ScopedTryRead = mivo::ReadWriteSpinLock::ScopedTryRead;

//==============================================================================
/** Registered in the cable while its read section is held (or suspended by a change made on its
    thread), so a change under the write side sees every send that is in progress. */
struct GlobalRoutingManager::Cable::Walk
{
    // The next send outwards on the same slot, so on the same thread; null for the outermost one.
    Walk* outer = nullptr;
    WalkSlot* slot = nullptr;
    int cursor = -1; // the target called last
    int end = 0;     // targets added during the send got the value from addTarget
    // Optional, so that a change on the same thread can give up the read side and take it again
    // while the send stays on the stack.
    std::optional<ScopedRead> read;
};

void GlobalRoutingManager::Cable::sendValue (CableTargetBase* source, double v)
{
    // Non-finite input becomes 0 before the clamp: NaN fails both comparisons of a clamp and would
    // pass through it. Infinity therefore gives 0, not 1, while 1.7 gives 1.
    v = juce::jlimit (0.0, 1.0, std::isfinite (v) ? v : 0.0);
    // Stored before the lock is taken, so a target that joins meanwhile gets the value either way:
    // from the loop if it joins before the walk, from addTarget if it joins after.
    lastValue.store (v, std::memory_order_release);

    // Writers (adding or removing targets) are short; the walk never sees a list being reallocated.
    Walk w;
    w.read.emplace (lock);

    // The thread's own slot when it is inside a send already, else a free one; the probe starts
    // at a place of the thread's own, so it usually ends at the first slot.
    const auto me = mivo::ReadWriteSpinLock::getCurrentThreadId();

    for (int k = 0; k < maxSendingThreads && w.slot == nullptr; ++k)
    {
        // Thread id 70 starts at slot 70 % 32 = 6 and goes on to 7, 8 and so on. Zero marks a free
        // slot, so thread ids must not be zero. A failed exchange means that another thread took
        // the slot first, and the probe moves on.
        auto& s = walks[(size_t) ((me + (uint32_t) k) % (uint32_t) maxSendingThreads)];
        auto owner = s.thread.load (std::memory_order_relaxed);

        if (owner == me || (owner == 0 && s.thread.compare_exchange_strong (owner, me)))
            w.slot = &s;
    }

    if (w.slot != nullptr)
    {
        // The walk is linked after the read side is taken and unlinked before it is given back, so
        // a thread holding the write side finds a chain that does not move.
        w.outer = w.slot->top.load (std::memory_order_relaxed);
        w.slot->top.store (&w, std::memory_order_relaxed);
    }

    w.end = targets.size();

    // By index: a change made by a target on this thread shifts the cursor and the end.
    for (;;)
    {
        const auto i = w.cursor + 1;

        if (i >= w.end || i >= targets.size())
            break;

        // Set before the call, because the target may remove itself or others in it and
        // removeTargetUnlocked compares their positions with the cursor. The target pointer is not
        // used after the call, as the target may be gone by then.
        w.cursor = i;
        auto* target = targets.getUnchecked (i);

        if (target != source)
            target->sendValue (v);
    }

    if (w.slot != nullptr)
    {
        // An inner send puts the outer one back on top; the outermost also frees the slot. The
        // release order lets the next thread to claim the slot see the emptied top.
        w.slot->top.store (w.outer, std::memory_order_relaxed);

        if (w.outer == nullptr)
            w.slot->thread.store (0, std::memory_order_release);
    }
}

// Waiting for the write side while this thread still holds a read section would never end, so its
// own sends give theirs up first. Sends of other threads are left alone and waited for.
GlobalRoutingManager::Cable::ScopedMutation::ScopedMutation (Cable& c) : cable (c)
{
    // A nested change: the outer one holds the write side and has stepped the sends out already.
    if (! cable.lock.isWriteLockedByCurrentThread())
    {
        // A thread may hold more than one slot (its inner send found a free one first).
        const auto me = mivo::ReadWriteSpinLock::getCurrentThreadId();

        for (auto& s : cable.walks)
        {
            if (s.thread.load (std::memory_order_relaxed) != me)
                continue;

            for (auto* w = s.top.load (std::memory_order_relaxed); w != nullptr; w = w->outer)
            {
                w->read.reset();

                // Serves as a flag: the destructor tests it for null and finds the walks through
                // the slots again.
                if (suspended == nullptr)
                    suspended = w;
            }
        }
    }

    // Taken in a nested change as well, for instance when addOwnedTarget calls addTarget, so the
    // lock has to let its writer enter again.
    write.emplace (cable.lock);
}

GlobalRoutingManager::Cable::ScopedMutation::~ScopedMutation()
{
    // Released first, so the sends come back as plain readers. Another thread may change the list
    // in between; the walks stayed registered, so their cursor and end are shifted by that change
    // too.
    write.reset();

    if (suspended == nullptr)
        return;

    // The sends that stepped out: sends begun inside the change have ended with it.
    const auto me = mivo::ReadWriteSpinLock::getCurrentThreadId();

    for (auto& s : cable.walks)
        if (s.thread.load (std::memory_order_relaxed) == me)
            for (auto* w = s.top.load (std::memory_order_relaxed); w != nullptr; w = w->outer)
                if (! w->read.has_value())
                    w->read.emplace (cable.lock);
}

void GlobalRoutingManager::Cable::addTarget (CableTargetBase* t)
{
    ScopedMutation sl (*this);

    // Takes the read side while this thread holds the write side. A target already on the list is
    // not added twice, but still gets the current value below.
    if (! containsTarget (t))
    {
        targets.add (t);
        // The order is the cable's lock first, then the target's. The entry made here is how the
        // target's destructor finds this cable.
        const juce::SpinLock::ScopedLockType tl (t->cableLock);
        t->cables.addIfNotAlreadyThere (this);
    }

    // Sent under the write side: a send on another thread that has already stored a newer value
    // can only deliver it after this one, so the target does not end up on the older value.
    t->sendValue (lastValue.load());
}

void GlobalRoutingManager::Cable::removeTarget (CableTargetBase* t)
{
    ScopedMutation sl (*this);
    removeTargetUnlocked (t);

    const juce::SpinLock::ScopedLockType tl (t->cableLock);
    t->cables.removeAllInstancesOf (this);
}

// Leaves the target's own list of cables untouched: removeTarget cleans that itself, and an owned
// target goes through its list when it is deleted.
void GlobalRoutingManager::Cable::removeTargetUnlocked (CableTargetBase* t)
{
    // Under the write side every registered send is suspended: none is inside its loop.
    for (int i = targets.size(); --i >= 0;)
    {
        if (targets.getUnchecked (i) != t)
            continue;

        for (auto& s : walks)
        {
            for (auto* w = s.top.load (std::memory_order_relaxed); w != nullptr; w = w->outer)
            {
                // Keeps running sends on course. With targets A B C D, B being called (cursor 1)
                // and end 4, removing B gives cursor 0 and end 3, so the next index is 1, where C
                // now stands. Removing D instead leaves the cursor at 1 and lowers the end to 3.
                if (i <= w->cursor)
                    --w->cursor;

                if (i < w->end)
                    --w->end;
            }
        }

        // The array gives back storage once it is less than half full.
        targets.remove (i);
    }

    // Restores room for eight targets that the removal may have given back, so additions up to
    // that number need no allocation while they hold the write side.
    targets.ensureStorageAllocated (8);
}

GlobalRoutingManager::CableTargetBase::~CableTargetBase()
{
    juce::Array<juce::WeakReference<SlotBase>> connected;

    {
        // The list is swapped out and the lock released before removeTarget is called. That method
        // takes the cable's lock and then this one, so holding it here would reverse the order and
        // also take a non-recursive spin lock twice.
        const juce::SpinLock::ScopedLockType tl (cableLock);
        connected.swapWith (cables);
    }

    for (auto& c : connected)
        if (auto* cable = dynamic_cast<Cable*> (c.get()))
            cable->removeTarget (this);

    masterReference.clear();
}

GlobalRoutingManager::Cable::~Cable()
{
    // Done in the destructor body, while the members still exist, because the deleted targets call
    // back into removeTarget. Targets that are not owned need no visit: their weak references to
    // the cable read null once the base is gone.
    removeOwnedTargets ([] (CableTargetBase&) { return true; });
}

void GlobalRoutingManager::Cable::addOwnedTarget (std::unique_ptr<CableTargetBase> t)
{
    if (t == nullptr)
        return;

    // One write section around both steps, so removeOwnedTargets on another thread sees the target
    // owned and listed, or neither.
    ScopedMutation sl (*this);
    auto* target = t.get();
    ownedTargets.push_back (std::move (t));
    addTarget (target);
}

int GlobalRoutingManager::Cable::removeOwnedTargets (const std::function<bool (CableTargetBase&)>& pick)
{
    // Declared outside the block so that the targets are deleted after the write section has
    // ended. Their base destructor calls removeTarget, which takes the cable's lock again and
    // finds them already off the list.
    std::vector<std::unique_ptr<CableTargetBase>> removed;

    {
        ScopedMutation sl (*this);

        for (auto it = ownedTargets.begin(); it != ownedTargets.end();)
        {
            if (pick (**it))
            {
                auto* t = it->get();
                removeTargetUnlocked (t);
                removed.push_back (std::move (*it));
                it = ownedTargets.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }

    return (int) removed.size();
}

int GlobalRoutingManager::Cable::getNumOwnedTargets() const
{
    ScopedRead sl (const_cast<mivo::ReadWriteSpinLock&> (lock));
    return (int) ownedTargets.size();
}

bool GlobalRoutingManager::Cable::containsTarget (CableTargetBase* t) const
{
    ScopedRead sl (const_cast<mivo::ReadWriteSpinLock&> (lock));

    return targets.contains (t);
}

int GlobalRoutingManager::Cable::getNumTargets() const
{
    ScopedRead sl (const_cast<mivo::ReadWriteSpinLock&> (lock));
    return targets.size();
}

void GlobalRoutingManager::Cable::adoptValueIfUnused (double v)
{
    ScopedMutation sl (*this);

    // Test and store share one write section, so no target can join between them. Nobody is told
    // of the value, since there is nobody to tell.
    if (targets.isEmpty())
        lastValue.store (juce::jlimit (0.0, 1.0, v));
}

bool GlobalRoutingManager::Cable::cleanup()
{
    // Targets leave by themselves, so there is nothing to drop. An OSC output on the list counts
    // as use like other targets and keeps the cable registered.
    ScopedRead sl (lock);
    return targets.isEmpty();
}

juce::Array<juce::WeakReference<GlobalRoutingManager::SelectableTargetBase>> GlobalRoutingManager::Cable::getTargetList() const
{
    ScopedRead sl (const_cast<mivo::ReadWriteSpinLock&> (lock));
    juce::Array<juce::WeakReference<SelectableTargetBase>> list;

    for (auto* t : targets)
        list.add (static_cast<SelectableTargetBase*> (t));

    return list;
}

//==============================================================================
namespace
{
/** dst = src x gain, answering the largest value written: one pass for the copy and the meter. */
float multiplyAndFindMaximum (float* dst, const float* src, float gain, int n) noexcept
{
    int i = 0;
    // The maximum is signed, not a magnitude: -0.9 and 0.1 at gain 1 give 0.1. Starting at minus
    // infinity lets a block of negative samples report its true maximum; it is also the answer for
    // n = 0.
    float m = -std::numeric_limits<float>::infinity();

#if defined(__SSE2__)
    if (n >= 4)
    {
        const auto g = _mm_set1_ps (gain);
        auto mx = _mm_set1_ps (m);

        for (; i + 4 <= n; i += 4)
        {
            // Unaligned access, because a channel starts at a multiple of the block size, which
            // need not be a multiple of four. With n = 10 this loop does 8 samples and the plain
            // one below the other 2.
            const auto v = _mm_mul_ps (_mm_loadu_ps (src + i), g);
            _mm_storeu_ps (dst + i, v);
            mx = _mm_max_ps (mx, v);
        }

        alignas (16) float lanes[4];
        _mm_store_ps (lanes, mx);
        m = juce::jmax (lanes[0], lanes[1], lanes[2], lanes[3]);
    }
#endif

    for (; i < n; ++i)
    {
        dst[i] = src[i] * gain;
        m = juce::jmax (m, dst[i]);
    }

    return m;
}
} // namespace

juce::String GlobalRoutingManager::Signal::setSendNode (NodeBase* n, PrepareSpecs ps)
{
    // A deleted sender reads null here, so its slot can be taken over. The current sender may come
    // again with new specs.
    if (auto* current = sendNode.get(); current != nullptr && n != nullptr && current != n)
        return "Slot already has a send node";

    // Tested before anything changes, so a refused call leaves the present layout in use. The
    // channel arrays have exactly this many entries.
    if (ps.numChannels > snex::Types::NumMaxChannels)
        return getErrorMessage (Error { Error::ChannelMismatch, snex::Types::NumMaxChannels, ps.numChannels });

    {
        ScopedWrite sl (lock);
        sendNode = n;
        lastSpecs = ps;

        if (ps.isValid())
        {
            const auto needed = ps.numChannels * ps.blockSize;

            // The buffer only grows. Going from 2 x 512 to 2 x 256 keeps the 1024 floats, and
            // channel 1 then starts at 256 instead of 512.
            if (needed > bufferSize)
            {
                buffer.allocate ((size_t) needed, true);
                bufferSize = needed;
            }

            // Every channel count gets its layout: channel i starts at i x block size.
            for (int i = 0; i < snex::Types::NumMaxChannels; ++i)
                channels[(size_t) i] = i < ps.numChannels ? buffer.get() + i * ps.blockSize : nullptr;
        }
        else
        {
            channels.fill (nullptr);
        }
    }

    // A reused buffer still holds samples in the old layout, which receivers would add until the
    // next push. clear tries the lock itself, so it comes after the write section.
    clear();
    return {};
}

void GlobalRoutingManager::Signal::releaseSendNode (NodeBase* n)
{
    // A late release by a node that is no longer the sender must not free the slot under its
    // successor. The buffer stays allocated for the next sender.
    if (sendNode.get() != n)
        return;

    {
        ScopedWrite sl (lock);
        sendNode = nullptr;
        lastSpecs = {};
        channels.fill (nullptr);
    }
}

Error GlobalRoutingManager::Signal::getMatchError (const PrepareSpecs& r) const
{
    // Later rules overwrite earlier ones, so a wrong block size hides a wrong rate. With a sender
    // block of 512, a receiver block of 128 passes, 1024 fails as larger, and 200 fails because
    // 512 % 200 = 112. A receiver block of 0 skips the division.
    Error e;
    const auto& s = lastSpecs;

    if (s.sampleRate != r.sampleRate)
        e = { Error::SampleRateMismatch, (int) s.sampleRate, (int) r.sampleRate };

    if (s.numChannels != r.numChannels)
        e = { Error::ChannelMismatch, s.numChannels, r.numChannels };

    // A smaller receiver block reads the sender's block in pieces, so it must divide it.
    if (s.blockSize < r.blockSize || (r.blockSize > 0 && s.blockSize % r.blockSize != 0))
        e = { Error::BlockSizeMismatch, s.blockSize, r.blockSize };

    return e;
}

juce::String GlobalRoutingManager::Signal::addReceiveNode (NodeBase* n, PrepareSpecs ps)
{
    // Registered before the checks: a receiver that comes before the sender, or with specs that do
    // not match, stays on the list. The returned text reports the problem but does not undo the
    // registration.
    if (! receivers.contains (n))
        receivers.add (n);

    if (sendNode.get() == nullptr)
        return "Unconnected";

    const auto e = getMatchError (ps);
    return e.error == Error::OK ? juce::String() : getErrorMessage (e);
}

void GlobalRoutingManager::Signal::removeReceiveNode (NodeBase* n)
{
    receivers.removeAllInstancesOf (n);
}

juce::String GlobalRoutingManager::Signal::connectNode (NodeBase* n, bool isReceive, PrepareSpecs ps, bool isSend)
{
    // isSend wins over isReceive. With neither set the node is taken off as a receiver; a sender
    // leaves through releaseSendNode instead.
    if (isSend)
        return setSendNode (n, ps);

    if (isReceive)
        return addReceiveNode (n, ps);

    removeReceiveNode (n);
    return {};
}

void GlobalRoutingManager::Signal::push (const ProcessDataDyn& d, float gain)
{
    // Push writes samples under the read side: the lock covers the layout, that is specs, pointers
    // and allocation, not the samples in it.
    ScopedTryRead sl (lock);

    if (! sl.ok() || ! lastSpecs.isValid())
        return;

    // The smaller count wins on both axes, so surplus input is dropped; with a shorter input, the
    // rest of the slot's block keeps its earlier samples.
    const auto numChannels = juce::jmin (d.getNumChannels(), lastSpecs.numChannels);
    const auto numSamples = juce::jmin (d.getNumSamples(), lastSpecs.blockSize);

    for (int c = 0; c < numChannels; ++c)
    {
        const auto m = multiplyAndFindMaximum (channels[(size_t) c], d.getChannel (c), gain, numSamples);
        maxValues[(size_t) c].store (m, std::memory_order_relaxed);
    }
}

int GlobalRoutingManager::Signal::popUnlocked (ProcessDataDyn& d, float gain, int offset)
{
    if (! lastSpecs.isValid())
        return 0;

    const auto block = lastSpecs.blockSize;
    const auto numSamples = d.getNumSamples();
    const auto numChannels = juce::jmin (d.getNumChannels(), lastSpecs.numChannels);
    // A full block starts at 0 whatever the offset. With a sender block of 512 and pieces of 128,
    // the calls read from 0, 128, 256 and 384, and the last returns (384 + 128) % 512 = 0.
    const auto start = numSamples == block ? 0 : juce::jlimit (0, block - 1, offset);

    if (numSamples > block)
        return 0;

    // Wraps at the end of the sender's block, so a piece never reads past a channel.
    const auto first = juce::jmin (numSamples, block - start);

    for (int c = 0; c < numChannels; ++c)
    {
        auto* src = channels[(size_t) c];
        auto* dst = d.getChannel (c);
        juce::FloatVectorOperations::addWithMultiply (dst, src + start, gain, first);

        if (first < numSamples)
            juce::FloatVectorOperations::addWithMultiply (dst + first, src, gain, numSamples - first);
    }

    return (start + numSamples) % block;
}

int GlobalRoutingManager::Signal::pop (ProcessDataDyn& d, float gain, int offset)
{
    ScopedTryRead sl (lock);
    // A busy lock sends the reader back to offset 0, whereas pull keeps its offset and resumes
    // where it was.
    return sl.ok() ? popUnlocked (d, gain, offset) : 0;
}

int GlobalRoutingManager::Signal::pull (ProcessDataDyn& d, float gain, int offset, const PrepareSpecs& r)
{
    ScopedTryRead sl (lock);

    if (! sl.ok() || ! lastSpecs.isValid())
        return offset;

    // Tested on every call, because the sender may have been set up anew since the receiver
    // connected. Divisibility, which getMatchError also asks for, is not tested here; popUnlocked
    // wraps such pieces.
    if (lastSpecs.sampleRate != r.sampleRate || lastSpecs.numChannels != r.numChannels || lastSpecs.blockSize < r.blockSize)
        return offset;

    return popUnlocked (d, gain, offset);
}

void GlobalRoutingManager::Signal::clear()
{
    ScopedTryRead sl (lock);

    // Zeroes the part the current layout uses, not the whole allocation, which may be larger.
    if (sl.ok() && lastSpecs.isValid())
        juce::FloatVectorOperations::clear (buffer.get(), lastSpecs.numChannels * lastSpecs.blockSize);
}

bool GlobalRoutingManager::Signal::cleanup()
{
    receivers.removeIf ([] (const NodeBase::WeakPtr& r) { return r.get() == nullptr; });
    return receivers.isEmpty() && sendNode.get() == nullptr;
}

bool GlobalRoutingManager::Signal::isConnected() const
{
    return sendNode.get() != nullptr && ! receivers.isEmpty();
}

juce::Array<juce::WeakReference<GlobalRoutingManager::SelectableTargetBase>> GlobalRoutingManager::Signal::getTargetList() const
{
    juce::Array<juce::WeakReference<SelectableTargetBase>> list;

    // A node that is no selectable target, or a missing sender, gives a null entry, so callers
    // must test the entries. The sender comes last.
    for (const auto& r : receivers)
        list.add (dynamic_cast<SelectableTargetBase*> (r.get()));

    list.add (dynamic_cast<SelectableTargetBase*> (sendNode.get()));
    return list;
}

//==============================================================================
GlobalRoutingManager::GlobalRoutingManager()
{
    managerLock.setEnabled (true);
}

GlobalRoutingManager::~GlobalRoutingManager()
{
    // The receive thread goes first: it reads the slot lists.
    receiver = nullptr;
    sender = nullptr;
}

namespace
{
/** The manager of each live controller. The controller has no slot of its own for it, so the
    registry keeps one counted reference per controller and drops it once the controller is gone. */
struct ManagerRegistry
{
    std::mutex mutex;
    std::vector<std::pair<juce::WeakReference<mivo::MainController>, GlobalRoutingManager::Ptr>> entries;
};

ManagerRegistry& getRegistry()
{
    static ManagerRegistry r;
    return r;
}
} // namespace

GlobalRoutingManager::Ptr GlobalRoutingManager::getOrCreate (mivo::MainController* mc)
{
    // Without a controller there is no key to register under, so two such calls give two managers
    // that share no slots.
    if (mc == nullptr)
        return new GlobalRoutingManager();

    auto& r = getRegistry();
    // Holds managers whose controller is gone until the mutex is free again. Dropping the last
    // reference under it would run the manager's destructor, which stops the OSC receiver, while
    // other callers wait.
    std::vector<Ptr> released;
    Ptr result;

    {
        std::lock_guard<std::mutex> sl (r.mutex);

        // Goes on after a match, since the same pass also clears out the entries of controllers
        // that are gone.
        for (auto it = r.entries.begin(); it != r.entries.end();)
        {
            if (it->first.get() == nullptr)
            {
                released.push_back (it->second);
                it = r.entries.erase (it);
            }
            else
            {
                if (it->first.get() == mc)
                    result = it->second;

                ++it;
            }
        }

        if (result == nullptr)
        {
            result = new GlobalRoutingManager();
            r.entries.push_back ({ mc, result });
        }
        else
        {
            // Leaves before the refresh below, which is meant for a newly made manager and is sent
            // without the mutex.
            return result;
        }
    }

    // Module editors list the routing once it exists.
    if (auto* root = mc->getMainSynthChain())
        mc->sendProcessorChangeMessage (root, mivo::MainController::ProcessorChangeHandler::RefreshRequested);

    return result;
}

GlobalRoutingManager::SlotBase::Ptr GlobalRoutingManager::getSlotBase (const juce::String& id, SlotBase::SlotType type)
{
    // Works in three steps: search, build the slot unlisted, then search again and insert. The
    // manager's lock is dropped in the middle because addOSCTarget takes the cable's lock, calls
    // into the OSC sender and reads the settings under the manager's lock.
    SlotBase::Ptr slot;

    {
        ScopedWrite sl (managerLock);

        for (auto* s : listOf (type))
            if (s->id == id)
                return s;

        if (type == SlotBase::SlotType::Cable)
            slot = new Cable (id);
        else
            slot = new Signal (id);
    }

    // The OSC output is there before anything else sees the cable.
    if (type == SlotBase::SlotType::Cable)
        addOSCTarget (slot);

    {
        ScopedWrite sl (managerLock);

        // Another thread may have made the same slot meanwhile: the first one stays.
        for (auto* s : listOf (type))
            if (s->id == id)
                return s;

        listOf (type).add (slot);
    }

    // Reached by the thread that inserted the slot, after the write section, so a listener may
    // query the manager from its callback.
    slotBroadcaster.sendMessage (juce::sendNotificationSync, type, getIdList (type));
    return slot;
}

juce::StringArray GlobalRoutingManager::getIdList (SlotBase::SlotType type) const
{
    ScopedRead sl (managerLock);
    juce::StringArray ids;

    for (auto* s : listOf (type))
        ids.addIfNotAlreadyThere (s->id);

    return ids;
}

GlobalRoutingManager::SlotBase::Ptr GlobalRoutingManager::findSlot (const juce::String& id, SlotBase::SlotType type) const
{
    ScopedRead sl (managerLock);

    // The counted pointer is made while the lock is held, so a slot pruned right afterwards stays
    // alive for the caller.
    for (auto* s : listOf (type))
        if (s->id == id)
            return s;

    return nullptr;
}

void GlobalRoutingManager::removeUnconnectedSlots (SlotBase::SlotType type)
{
    // Keeps the pruned slots until the method ends, so this reference to them goes outside the
    // lock and after the announcement.
    juce::ReferenceCountedArray<SlotBase> removed;

    {
        ScopedWrite sl (managerLock);
        auto& list = listOf (type);

        for (int i = 0; i < list.size();)
        {
            // Asks for users, not for the reference count: a slot still held elsewhere leaves the
            // list too, and a later request for its id makes a new one. The index stays put after
            // a removal because the next slot slides into its place.
            if (list[i]->cleanup())
                removed.add (list.removeAndReturn (i));
            else
                ++i;
        }
    }

    if (! removed.isEmpty())
        slotBroadcaster.sendMessage (juce::sendNotificationSync, type, getIdList (type));
}

void GlobalRoutingManager::setErrorHandler (mivo::WeakErrorHandler* handler)
{
    const juce::ScopedLock sl (errorLock);
    errorHandler = handler;
}

void GlobalRoutingManager::sendOSCError (const juce::String& message)
{
    const juce::ScopedLock sl (errorLock);

    if (auto* h = errorHandler.get())
        h->reportError (message);
}

void GlobalRoutingManager::addOSCMessageListener (OSCMessageListener* l)
{
    const juce::ScopedLock sl (oscListenerLock);
    oscListeners.addIfNotAlreadyThere (l);
}

void GlobalRoutingManager::removeOSCMessageListener (OSCMessageListener* l)
{
    const juce::ScopedLock sl (oscListenerLock);
    oscListeners.removeAllInstancesOf (l);
}

void GlobalRoutingManager::sendToOSCMessageListeners (const juce::OSCMessage& m)
{
    // Held during the whole delivery, which makes a removal on another thread wait for a running
    // callback. The lock is re-entrant, so a callback must not add or remove listeners itself: the
    // loop runs over that same array.
    const juce::ScopedLock sl (oscListenerLock);

    for (auto* l : oscListeners)
        l->oscMessageReceived (m);
}

GlobalRoutingManager::SlotBase::Ptr GlobalRoutingManager::getSlotForOSC (const juce::String& id) const
{
    if (! id.startsWith ("/"))
        return nullptr;

    ScopedRead sl (managerLock);

    // An id can exist as a cable and as a signal; the cable wins.
    for (auto* s : cableSlots)
        if (s->id == id)
            return s;

    for (auto* s : signalSlots)
        if (s->id == id)
            return s;

    return nullptr;
}

GlobalRoutingManager::ConnectionPtr GlobalRoutingManager::getConnectionData() const
{
    ScopedRead sl (managerLock);
    return connectionData;
}

bool GlobalRoutingManager::connectToOSC (ConnectionPtr settings)
{
    if (settings == nullptr)
        return false;

    if (! settings->isValid())
    {
        sendOSCError (settings->error);
        return false;
    }

    // Equal settings keep the running connection and just fill in missing outputs; addOSCTarget
    // leaves a cable alone that already has one on a live sender.
    if (auto current = getConnectionData(); current != nullptr && *current == *settings)
    {
        if (! settings->isReceiveOnly && sender != nullptr)
            for (auto& id : getIdList (SlotBase::SlotType::Cable))
                addOSCTarget (getSlotForOSC (id));

        return true;
    }

    {
        ScopedWrite sl (managerLock);
        connectionData = settings;
    }

    // The old receiver stops its thread here; the old output targets leave their cables.
    receiver = nullptr;
    sender = nullptr;

    // Made after the old one is dropped: assigning over it would construct the new receiver while
    // the old one still existed.
    receiver = new MivoOSCReceiver (this, *settings);

    if (! settings->isReceiveOnly)
    {
        sender = new MivoOSCSender (this, *settings);

        for (auto& id : getIdList (SlotBase::SlotType::Cable))
            addOSCTarget (getSlotForOSC (id));
    }

    connectionBroadcaster.sendMessage (juce::sendNotificationAsync, settings);
    return receiver->connected && (sender == nullptr || sender->connected);
}

void GlobalRoutingManager::addOSCTarget (SlotBase::Ptr slot)
{
    auto* cable = dynamic_cast<Cable*> (slot.get());

    // Callers need not check first: without a sender, or for a null slot, a signal or an id
    // without "/", nothing happens.
    if (sender == nullptr || cable == nullptr || ! cable->id.startsWith ("/"))
        return;

    {
        Cable::ScopedMutation sl (*cable);
        // A copy, because removeTargetUnlocked changes the cable's array during the loop.
        const auto targets = cable->getTargetsUnlocked();

        for (auto* target : targets)
        {
            if (auto* t = dynamic_cast<MivoOSCSender::OSCCableTarget*> (target))
            {
                // An output on a live sender is enough. One whose sender is gone is taken off
                // below, and a new one is added after the loop.
                if (t->sender.get() != nullptr)
                    return;

                cable->removeTargetUnlocked (t);
            }
        }
    }

    const auto settings = getConnectionData();
    sender->addCableTarget (*cable, settings != nullptr ? settings->getRangeFor (cable->id) : nullptr);
}
} // namespace scriptnode::routing
