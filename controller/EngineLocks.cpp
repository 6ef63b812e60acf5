#include "controller/EngineLocks.h"

#include "controller/KillStateHandler.h"
#include "controller/MainController.h"

#include <juce_events/juce_events.h>

namespace mivo
{
const char* LockHelpers::getLockName(Type t) noexcept
{
    switch (t)
    {
        case MessageLock: return "MessageLock";
        case ScriptLock: return "ScriptLock";
        case SampleLock: return "SampleLock";
        case IteratorLock: return "IteratorLock";
        case AudioLock: return "AudioLock";
        default: return "Unknown";
    }
}

bool LockHelpers::noMessageLockFromOtherThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr || mm->isThisTheMessageThread())
        return true;

    return ! mm->currentThreadHasLockedMessageManager();
}

bool LockHelpers::isLockedBySameThread(MainController& mc, Type t)
{
    if (t == MessageLock)
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        return mm != nullptr && (mm->isThisTheMessageThread() || mm->currentThreadHasLockedMessageManager());
    }

    return mc.getKillStateHandler().currentThreadHoldsLock(t);
}

juce::CriticalSection& LockHelpers::getLockChecked(MainController& mc, Type t)
{
    if (t <= MessageLock || t >= numLockTypes)
        throw BadLockException(t);

    if (isLockedBySameThread(mc, t))
        throw BadLockException(t);

    if (! noMessageLockFromOtherThread())
        throw BadLockException(t);

    auto& ksh = mc.getKillStateHandler();

    if (t == IteratorLock && ksh.currentThreadHoldsLock(SampleLock))
        throw BadLockException(t);

    // No exception for the iterator lock inside the audio lock: a thread that takes them the
    // other way round deadlocks against one that follows the order.
    for (int higher = t + 1; higher < numLockTypes; ++higher)
        if (ksh.currentThreadHoldsLock(Type(higher)))
            throw BadLockException(t);

    return mc.getLockForType(t);
}

ScopedEngineLock::ScopedEngineLock(MainController& controller, LockHelpers::Type t, bool enabled)
    : mc(controller), type(t)
{
    if (! enabled)
        return;

    auto& ksh = mc.getKillStateHandler();

    // An instance being taken apart renders no more blocks (it shut its kill state down and let
    // the last block end first), so its scopes have nothing to lock against. A host may delete
    // it on its own thread while holding the message-manager lock, where every lock is refused.
    if (mc.isBeingDeleted() && ksh.getState() == MainController::KillStateHandler::ShutDown)
        return;

    if (type > LockHelpers::MessageLock && type < LockHelpers::numLockTypes && ksh.currentThreadHoldsLock(type))
        return; // this thread owns it already; the outer scope releases it

    // The message thread holds the message lock by being it, as does a thread that locked the
    // message manager: the scope has what it asks for.
    if (type == LockHelpers::MessageLock && LockHelpers::isLockedBySameThread(mc, type))
        return;

    try
    {
        section = &LockHelpers::getLockChecked(mc, type);
    }
    catch (const LockHelpers::BadLockException& e)
    {
        // Never silent: the breach of the order is reported. Waiting could deadlock against a
        // thread that keeps the order, but a lock that is free now is taken without waiting, so
        // the scope still runs protected; only one held by another thread leaves it unlocked.
        ksh.reportRefusedLock(e.type);
        section = nullptr;

        auto* wanted = type > LockHelpers::MessageLock && type < LockHelpers::numLockTypes ? &mc.getLockForType(type) : nullptr;

        if (wanted != nullptr && wanted->tryEnter())
        {
            section = wanted;
            ksh.setLockOwner(type, true);
            holds = true;
            return;
        }

        jassertfalse; // the scope runs without the lock it needs
        return;
    }

    section->enter();
    ksh.setLockOwner(type, true);
    holds = true;
}

ScopedEngineLock::~ScopedEngineLock()
{
    if (holds)
    {
        mc.getKillStateHandler().setLockOwner(type, false);
        section->exit();
    }
}

SafeFunctionCall::SafeFunctionCall(Processor* p, Function f) : function(std::move(f)), target(p), processor(p)
{
}

SafeFunctionCall::Status SafeFunctionCall::call() const
{
    if (processor == nullptr || ! function)
        return nullPointerCall;

    if (target.get() == nullptr)
        return processorWasDeleted;

    if (processor->isWaitingForDeletion())
        return nullPointerCall;

    return function(processor);
}

namespace SuspendHelpers
{
ScopedTicket::ScopedTicket(MainController* controller) : mc(controller)
{
    if (mc != nullptr && mc->getKillStateHandler().isActive())
        ticket = mc->getKillStateHandler().requestNewTicket();
}

ScopedTicket::~ScopedTicket()
{
    release();
}

void ScopedTicket::release()
{
    // A ticket taken before shutdown is simply dropped after it. One returned during a state
    // restore is returned all the same: dropped, it would keep the voices suspended for good.
    if (mc != nullptr && ticket != 0 && mc->getKillStateHandler().getState() != MainController::KillStateHandler::ShutDown)
        mc->getKillStateHandler().invalidateTicket(ticket);

    ticket = 0;
}

ScopedTicket::ScopedTicket(ScopedTicket&& other) noexcept : mc(other.mc), ticket(other.ticket)
{
    other.ticket = 0;
}

ScopedTicket& ScopedTicket::operator=(ScopedTicket&& other) noexcept
{
    if (this != &other)
    {
        release();
        mc = other.mc;
        ticket = other.ticket;
        other.ticket = 0;
    }

    return *this;
}

void ScopedTicket::swapWith(ScopedTicket& other) noexcept
{
    std::swap(mc, other.mc);
    std::swap(ticket, other.ticket);
}
} // namespace SuspendHelpers
} // namespace mivo
