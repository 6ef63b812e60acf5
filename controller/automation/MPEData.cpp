/*
 * Manages which modules are assigned as MPE modulators and whether MPE is on, and keeps listeners
 * informed of both. Assigned modules and listeners are weak references, each list under its own
 * lock. An assignment is told to the modulator directly, while the other listeners can hear of it
 * later through an event on the message thread. Restoring takes several steps: the state is
 * stored, the voices are killed, and then the sample loading thread clears everything, applies the
 * stored state and posts one event for the whole.
 */
#include "controller/automation/MPEData.h"

#include "controller/EngineLocks.h"
#include "controller/KillStateHandler.h"
#include "controller/LockFreeDispatcher.h"
#include "controller/MainController.h"
#include "controller/automation/MidiControllerAutomationHandler.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <array>
#include <atomic>
#include <mutex>
#include <typeinfo>

namespace mivo
{
namespace
{
/** Whether processors of this one's class are MPE modulators, remembered per class: a failed
    cast walks the whole class tree, and every preset load looks at every module. */
bool isMpeModulator(Processor* p)
{
    // A tree holds few classes: their answers are kept by the class's type object and read without
    // a lock. A slot's answer is written before its type is published; a class past the last slot,
    // or another type object for the same class, is simply asked again.
    struct Seen
    {
        // Slots are filled from the front and are not emptied again, so the first null type ends
        // the search.
        std::atomic<const std::type_info*> type { nullptr };
        std::atomic<bool> is { false };
    };

    // Shared by all engines in the process, since the answer depends on the class alone.
    static std::array<Seen, 32> seen;
    static std::mutex publishing;
    // Gives the class of the object itself, not of the pointer; `p` must not be null, which
    // `collectBelow` checks first.
    const auto& info = typeid(*p);

    for (auto& s : seen)
    {
        // Pairs with the release store below: whoever sees the type also sees the answer written
        // before it, so the answer can be read relaxed.
        const auto* t = s.type.load(std::memory_order_acquire);

        if (t == &info)
            return s.is.load(std::memory_order_relaxed);

        if (t == nullptr)
            break;
    }

    const bool is = MPEData::asMpeModulator(p) != nullptr;
    // Keeps two writers from claiming the same empty slot. The cast above runs outside it: threads
    // asking about the same class at once get the same answer.
    const std::lock_guard<std::mutex> sl(publishing);

    for (auto& s : seen)
    {
        const auto* t = s.type.load(std::memory_order_relaxed);

        // Another thread has entered this class since the first search; one entry is enough.
        if (t == &info)
            break;

        if (t == nullptr)
        {
            s.is.store(is, std::memory_order_relaxed);
            s.type.store(&info, std::memory_order_release);
            break;
        }
    }

    return is;
}

// Adds a module before its children, depth first. The tree must not change during the walk, so the
// caller holds the iterator lock.
void collectBelow(Processor* p, juce::Array<juce::WeakReference<Processor>>& result)
{
    if (p == nullptr)
        return;

    if (isMpeModulator(p))
        result.add(p);

    const auto* unmade = p->getUnmadeChildren();

    // An unmade child is an empty chain: no MPE modulator there.
    for (int i = 0; i < p->getNumChildProcessors(); ++i)
        if (unmade == nullptr || unmade->getUnmadeId(i) == nullptr)
            collectBelow(p->getChildProcessor(i), result);
}
} // namespace

MPEData::MPEData(MainController* mc, MidiControllerAutomationHandler& h) : ControlledObject(mc), handler(h)
{
}

MPEData::~MPEData()
{
    // A module may outlive this object and would otherwise report its deletion to a listener that
    // is gone.
    const juce::ScopedLock sl(modulatorLock);

    for (auto& w : modulators)
        if (auto p = w.get())
            p->removeDeleteListener(&data);

    modulators.clear();
}

void MPEData::callListeners(const std::function<void(Listener&)>& f, Processor* except)
{
    // Held during the callbacks, so another thread's `removeListener` waits until the pass is
    // over. The lock can be entered again by the same thread, so a callback may add or remove
    // listeners; the loop runs on a copy for that reason, and a listener removed in mid-pass can
    // still be called if it is alive.
    const juce::ScopedLock sl(listenerLock);
    const auto copy = listeners;
    // A modulator is a listener too. It can be left out here because assigning and unassigning
    // tell it directly.
    Listener* exceptListener = except != nullptr ? asMpeModulator(except) : nullptr;

    for (auto& w : copy)
        if (auto l = w.get(); l != nullptr && l != exceptListener)
            f(*l);
}

void MPEData::setEnabled(bool on)
{
    // The gesture controllers start from neutral, and no note may keep sounding across the switch.
    handler.queueMidiMessagesUnlessWaiting({ juce::MidiMessage::controllerEvent(1, 74, 64), juce::MidiMessage::pitchWheel(1, 8192) });

    if (auto mc = getMainController())
        mc->allNotesOff();

    // The exchange returns the old state in the same step, so when two threads switch MPE on
    // together only one of them tells the listeners. The notes are stopped above even if the state
    // stays the same.
    if (enabled.exchange(on) != on)
        callListeners([on](Listener& l) { l.onMpeModeChanged(on); });
}

void MPEData::assignModulator(Processor* p, juce::NotificationType n)
{
    auto m = asMpeModulator(p);

    if (m == nullptr)
        return;

    {
        const juce::ScopedLock sl(modulatorLock);

        // A second assignment ends here, without another delete listener or notification.
        for (auto& w : modulators)
            if (w.get() == p)
                return;

        p->addDeleteListener(&data);
        modulators.add(p);
    }

    // Called outside the lock and whatever `n` says: that argument only decides whether the other
    // listeners get an event.
    m->onMpeModulatorAssigned(m, true);

    if (n == juce::sendNotification)
        postListenerEvent(p, ModulatorAdded);
}

void MPEData::removeEntriesOf(Processor* p)
{
    // The caller holds `modulatorLock`. Counting down keeps a removal from shifting entries that
    // are still to be looked at.
    for (int i = modulators.size(); --i >= 0;)
        if (modulators.getReference(i).get() == p)
            modulators.remove(i);
}

void MPEData::unassignModulator(Processor* p)
{
    bool wasAssigned = false;

    {
        const juce::ScopedLock sl(modulatorLock);

        for (auto& w : modulators)
            wasAssigned = wasAssigned || (p != nullptr && w.get() == p);

        if (wasAssigned)
        {
            p->removeDeleteListener(&data);
            removeEntriesOf(p);
        }
    }

    if (wasAssigned)
    {
        // `p` cannot be null here, as the search above only matches a real module. One that is not
        // on air is not told directly.
        if (p->isOnAir())
            if (auto m = asMpeModulator(p))
                m->onMpeModulatorAssigned(m, false);

        postListenerEvent(p, ModulatorRemoved);
    }
    else if (p != nullptr)
    {
        // No entry has changed, but the listeners are asked, on this thread, to look at the set
        // again.
        notifyModulatorSetChanged();
    }
}

bool MPEData::isAssigned(Processor* p) const
{
    const juce::ScopedLock sl(modulatorLock);

    for (auto& w : modulators)
        if (p != nullptr && w.get() == p)
            return true;

    return false;
}

int MPEData::getNumAssigned() const
{
    const juce::ScopedLock sl(modulatorLock);
    return modulators.size();
}

Processor* MPEData::getAssignedModulator(int index) const
{
    const juce::ScopedLock sl(modulatorLock);
    // The list may have shrunk since the caller asked for its size, so the index is checked under
    // the lock. Null can also mean that the module is gone.
    return juce::isPositiveAndBelow(index, modulators.size()) ? modulators.getReference(index).get() : nullptr;
}

Processor* MPEData::findModulatorById(const juce::String& id) const
{
    auto mc = const_cast<MPEData*>(this)->getMainController();
    Processor* root = mc != nullptr ? mc->getMainSynthChain() : nullptr;

    if (root == nullptr || id.isEmpty())
        return nullptr;

    auto p = Processor::findProcessorWithId(root, id);
    // An id that belongs to another kind of module counts as not found.
    return asMpeModulator(p) != nullptr ? p : nullptr;
}

juce::Array<juce::WeakReference<Processor>> MPEData::collectMpeModulators() const
{
    juce::Array<juce::WeakReference<Processor>> result;
    auto mc = const_cast<MPEData*>(this)->getMainController();

    if (mc == nullptr)
        return result;

    // Keeps the tree still during the walk. It is released on return, which is why the result
    // holds weak references.
    ScopedEngineLock sl(*mc, LockHelpers::IteratorLock);
    collectBelow(mc->getMainSynthChain(), result);
    return result;
}

juce::StringArray MPEData::getUnassignedModulatorIds(bool displayNames) const
{
    juce::StringArray ids;

    // The tree is no longer locked, so a module found a moment ago may have gone and is skipped.
    for (auto& w : collectMpeModulators())
        if (auto p = w.get(); p != nullptr && ! isAssigned(p))
            ids.add(displayNames ? makeDisplayName(p->getId()) : p->getId());

    return ids;
}

juce::String MPEData::makeDisplayName(const juce::String& id)
{
    const auto s = id.replace("MPE", "");
    juce::String result;
    juce::juce_wchar previous = 0;

    for (auto c : s)
    {
        // A space goes before a capital that follows anything but a capital: "GlobalMPEPitchMod"
        // becomes "Global Pitch Mod" and "Mod1Gain" becomes "Mod1 Gain", while the capitals in
        // "LFODepth" stay together.
        if (previous != 0 && juce::CharacterFunctions::isUpperCase(c) && ! juce::CharacterFunctions::isUpperCase(previous))
            result << ' ';

        result << juce::String::charToString(c);
        previous = c;
    }

    return result;
}

void MPEData::addListener(Listener* l)
{
    if (l == nullptr)
        return;

    {
        const juce::ScopedLock sl(listenerLock);
        bool found = false;

        for (auto& w : listeners)
            found = found || w.get() == l;

        if (! found)
            listeners.add(l);
    }

    // The listener learns the present mode at once, on this thread and outside the lock, even if
    // it was already in the list.
    l->onMpeModeChanged(enabled.load());
}

void MPEData::removeListener(Listener* l)
{
    const juce::ScopedLock sl(listenerLock);

    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference(i).get() == l)
            listeners.remove(i);
}

void MPEData::notifyModulatorSetChanged()
{
    callListeners([](Listener& l) { l.onMpeModulatorSetChanged(); });
}

void MPEData::postListenerEvent(Processor* modulator, EventType type)
{
    auto mc = getMainController();

    if (mc == nullptr)
        return;

    // The event runs later, when the module may have been deleted.
    juce::WeakReference<Processor> weakModulator(modulator);
    const bool needsModulator = type == ModulatorAdded || type == ModulatorRemoved;

    mc->getLockFreeDispatcher().callOnMessageThreadAfterSuspension(this, [weakModulator, type, needsModulator](Dispatchable* d)
    {
        auto self = static_cast<MPEData*>(d);
        auto p = weakModulator.get();
        auto m = asMpeModulator(p);

        // Without its modulator an added or removed event has nothing to hand on and is dropped.
        // The other two kinds go ahead without one.
        if (needsModulator && m == nullptr)
            return Dispatchable::Status::OK;

        // Read when the event runs, not when it was posted: after two quick changes both events
        // report the latest mode.
        const bool isOn = self->isEnabled();

        self->callListeners([type, m, isOn](Listener& l)
        {
            switch (type)
            {
                case ModeChanged: l.onMpeModeChanged(isOn); break;
                case ModulatorAdded: l.onMpeModulatorAssigned(m, true); break;
                case ModulatorRemoved: l.onMpeModulatorAssigned(m, false); break;
                case StateRestored: l.onMpeStateRestored(); break;
            }
        }, p);

        return Dispatchable::Status::OK;
    });
}

void MPEData::clear()
{
    juce::Array<juce::WeakReference<Processor>> old;

    {
        const juce::ScopedLock sl(modulatorLock);
        // Empties the list in one step; the modules are then bypassed and send their change
        // messages with the lock released.
        old.swapWith(modulators);

        for (auto& w : old)
            if (auto p = w.get())
                p->removeDeleteListener(&data);
    }

    for (auto& w : old)
    {
        if (auto p = w.get())
        {
            p->setBypassed(true, juce::dontSendNotification);
            p->sendChangeMessage();
        }
    }

    // Reaches each MPE modulator in the tree, including those that were not assigned.
    for (auto& w : collectMpeModulators())
        if (auto m = asMpeModulator(w.get()))
            m->resetToDefault();
}

juce::ValueTree MPEData::exportAsValueTree() const
{
    juce::ValueTree v(MIVO_STATIC_ID("MPEData"));
    v.setProperty(MIVO_STATIC_ID("Enabled"), enabled.load(), nullptr);

    juce::Array<juce::WeakReference<Processor>> copy;

    {
        const juce::ScopedLock sl(modulatorLock);
        // Exporting a module can take a while, so it works on a copy and does not hold the lock.
        copy = modulators;
    }

    for (auto& w : copy)
    {
        if (auto p = w.get())
        {
            auto child = p->exportAsValueTree();

            // The editor states and the (empty) child list are not part of the MPE state.
            child.removeChild(child.getChildWithName("EditorStates"), nullptr);
            child.removeChild(child.getChildWithName("ChildProcessors"), nullptr);
            // `restoreStep` puts the type, the intensity and an empty child list back. The
            // intensity returns as 1.0 whatever it was here.
            child.removeProperty("Type", nullptr);
            child.removeProperty("Intensity", nullptr);
            v.appendChild(child, nullptr);
        }
    }

    return v;
}

void MPEData::restoreFromValueTree(const juce::ValueTree& tree)
{
    {
        const juce::ScopedLock sl(stateLock);
        // A `ValueTree` shares its data with its copies by reference, so a real copy is needed to
        // keep later changes by the caller out of the waiting state.
        pendingState = tree.createCopy();
    }

    auto mc = getMainController();

    if (mc == nullptr)
        return;

    // Killing the voices can take time, and this object may be gone when the function runs.
    juce::WeakReference<Dispatchable> weak(this);

    mc->getKillStateHandler().killVoicesAndCall(mc->getMainSynthChain(), [weak](Processor*)
    {
        if (auto d = weak.get())
            static_cast<MPEData*>(d)->restoreStep();

        return SafeFunctionCall::OK;
    }, MainController::KillStateHandler::SampleLoadingThread);
}

void MPEData::restoreStep()
{
    juce::ValueTree state;

    {
        const juce::ScopedLock sl(stateLock);
        // Taken when the step runs: if two restores follow each other quickly, both steps may
        // apply the newer state. That tree is replaced as a whole and not edited, so it can be
        // read after the lock is released.
        state = pendingState;
    }

    // Must come first: it unassigns and resets all modulators, so those the state does not mention
    // do not keep their old settings.
    clear();
    setEnabled(state.getProperty(MIVO_STATIC_ID("Enabled"), false));

    for (auto child : state)
    {
        // The properties added below go into a copy, which leaves the stored state as it was
        // exported.
        auto c = child.createCopy();
        c.setProperty("Type", "MPEModulator", nullptr);
        c.setProperty("Intensity", 1.0, nullptr);
        c.appendChild(juce::ValueTree("ChildProcessors"), nullptr);

        if (auto p = findModulatorById(c.getProperty("ID").toString()))
        {
            p->restoreFromValueTree(c);
            // The other listeners are not told about each module; the single event after the loop
            // covers them all.
            assignModulator(p, juce::dontSendNotification);
        }
    }

    postListenerEvent(nullptr, StateRestored);
}

void MPEData::resetState()
{
    clear();
    // Stored directly and not through `setEnabled`, so no notes are stopped and no controllers are
    // queued. The listeners hear of it later by the event, even if MPE was off already.
    enabled.store(false);
    postListenerEvent(nullptr, ModeChanged);
}

void MPEData::Data::processorDeleted(Processor* deleted)
{
    if (asMpeModulator(deleted) == nullptr)
        return;

    {
        const juce::ScopedLock sl(parent.modulatorLock);
        // The module itself is not called as in `unassignModulator`, since it is being deleted.
        parent.removeEntriesOf(deleted);
    }

    parent.postListenerEvent(deleted, ModulatorRemoved);
}
} // namespace mivo
