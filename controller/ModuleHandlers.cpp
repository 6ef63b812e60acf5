/*
 * Carries module-tree changes to the message thread and gives modules their way to the
 * controller's services. A change message overwrites the single pending slot, and the async update
 * hands its content to the listeners. Modules are normally inserted or detached in a job that runs
 * with the voices killed; the announcement or deletion then follows on the message thread through
 * the dispatcher. While the controller is being deleted, announcement and deletion happen directly
 * on the calling thread. The hooks mostly forward to the controller and cope with a missing
 * expansion handler.
 */
#include "controller/ModuleHandlers.h"

#include <atomic>

#include "pools/PooledAudioFileDataProvider.h"
#include "pools/expansion/ExpansionHandler.h"

#include "controller/KillStateHandler.h"
#include "controller/LockFreeDispatcher.h"
#include "controller/automation/MidiControllerAutomationHandler.h"

namespace mivo
{
using KSH = MainController::KillStateHandler;

// Processor changes ---------------------------------------------------------------------------

void MainController::ProcessorChangeHandler::sendProcessorChangeMessage(Processor* p, int eventType)
{
    {
        const juce::ScopedLock sl(lock);
        pendingProcessor = p;
        pendingType = eventType;
        // Kept apart from the weak pointer, which can turn null by itself. Sending a null
        // processor cancels whatever was pending.
        hasPending = p != nullptr;
    }

    triggerAsyncUpdate();
}

void MainController::ProcessorChangeHandler::addProcessorChangeListener(Listener* l)
{
    const juce::ScopedLock sl(lock);

    for (const auto& r : listeners)
        if (r.get() == l)
            return;

    listeners.add(l);
}

void MainController::ProcessorChangeHandler::removeProcessorChangeListener(Listener* l)
{
    const juce::ScopedLock sl(lock);

    // Runs backwards, so that removing an entry does not shift those still to be checked.
    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference(i).get() == l)
            listeners.remove(i);
}

void MainController::ProcessorChangeHandler::handleAsyncUpdate()
{
    Processor* p;
    int type;

    {
        const juce::ScopedLock sl(lock);

        if (! hasPending)
            return;

        // A processor deleted after it was sent is not handed out.
        p = pendingProcessor.get();
        type = pendingType;
        // The slot is emptied before the listeners run, so a message sent from inside a callback
        // is kept for the next dispatch.
        pendingProcessor = nullptr;
        pendingType = None;
        hasPending = false;
    }

    if (p == nullptr)
        return;

    // The lock is held to fetch one listener and released for its callback, so other threads are
    // not blocked meanwhile. The index moves on only after a call: when a dead entry is removed,
    // the next one slides into its place.
    for (int i = 0;;)
    {
        Listener* l;

        {
            const juce::ScopedLock sl(lock);

            if (i >= listeners.size())
                break;

            l = listeners.getReference(i).get();

            if (l == nullptr)
            {
                listeners.remove(i);
                continue;
            }
        }

        l->moduleListChanged(p, type);
        ++i;
    }
}

// Adding and removing modules -----------------------------------------------------------------

void MainController::AsyncModuleHandler::addAsync(Processor* p)
{
    if (p == nullptr)
        return;

    if (mc.isBeingDeleted())
    {
        p->sendChangeMessage();
        return;
    }

    mc.getLockFreeDispatcher().callOnMessageThreadAfterSuspension(p, [](Dispatchable* d)
    {
        if (auto* proc = dynamic_cast<Processor*>(d))
            proc->sendChangeMessage();

        return Dispatchable::Status::OK;
    });
}

// Takes over p: the caller must not delete it or rely on it afterwards, as during teardown it is
// already gone when this returns.
void MainController::AsyncModuleHandler::removeAsync(Processor* p)
{
    if (p == nullptr)
        return;

    if (mc.isBeingDeleted())
    {
        p->setPendingDelete();
        p->sendDeleteMessage();
        p->sendChangeMessage();
        delete p;
        return;
    }

    p->setPendingDelete();

    // The dispatcher holds the processor weakly: nothing else deletes a removed processor, so
    // its job runs unless the controller dies first (whose teardown then frees the tree).
    mc.getLockFreeDispatcher().callOnMessageThreadAfterSuspension(p, [](Dispatchable* d)
    {
        if (auto* proc = dynamic_cast<Processor*>(d))
        {
            proc->sendDeleteMessage();
            proc->sendChangeMessage();
            delete proc;
        }

        return Dispatchable::Status::OK;
    });
}

void MainController::AsyncModuleHandler::addProcessorSafely(Processor* p, const Function& insert)
{
    auto& ksh = mc.getKillStateHandler();

    // On the scripting thread the insert runs at once, without a voice-killing job, and its status
    // is dropped.
    if (ksh.getCurrentThreadType() == KSH::JavascriptThread)
    {
        if (insert)
            insert(p);

        addAsync(p);
        return;
    }

    auto* self = this;
    ksh.killVoicesAndCall(p, [self, insert](Processor* proc)
    {
        auto status = insert ? insert(proc) : SafeFunctionCall::OK;
        self->addAsync(proc);
        return status;
    }, KSH::SampleLoadingThread);
}

void MainController::AsyncModuleHandler::removeProcessorSafely(Processor* p, const Function& remove)
{
    // Without a remove function there is nothing to detach, so no voices are killed and the
    // processor goes straight to removeAsync.
    if (! remove)
    {
        removeAsync(p);
        return;
    }

    if (mc.isBeingDeleted())
    {
        remove(p);
        removeAsync(p);
        return;
    }

    auto* self = this;
    mc.getKillStateHandler().killVoicesAndCall(p, [self, remove](Processor* proc)
    {
        // Detaching comes first: with the order reversed, the message thread could delete the
        // processor while the tree still holds it.
        auto status = remove(proc);
        self->removeAsync(proc);
        return status;
    }, KSH::SampleLoadingThread);
}

// Soft bypass ---------------------------------------------------------------------------------

ScopedSoftBypassDisabler::ScopedSoftBypassDisabler(MainController& controller) : mc(controller)
{
    mc.setSoftBypassEnabled(false);
}

ScopedSoftBypassDisabler::~ScopedSoftBypassDisabler()
{
    mc.setSoftBypassEnabled(true);
}

// Module-tree hooks ---------------------------------------------------------------------------

void ControllerModuleHooks::sendProcessorChangeMessage(Processor* p, int eventType)
{
    mc.sendProcessorChangeMessage(p, eventType);
}

void ControllerModuleHooks::callOnMessageThreadAfterSuspension(Dispatchable* target, const Dispatchable::Function& f)
{
    mc.getLockFreeDispatcher().callOnMessageThreadAfterSuspension(target, f);
}

void ControllerModuleHooks::removeProcessorSafely(Processor* p)
{
    // Uses removeAsync and not the handler's method of the same name: nothing is detached here, so
    // the module must already be out of the tree.
    mc.getAsyncModuleHandler().removeAsync(p);
}

juce::UndoManager* ControllerModuleHooks::getControlUndoManager()
{
    return mc.getControlUndoManager();
}

PooledUIUpdater* ControllerModuleHooks::getDataUIUpdater()
{
    return mc.getPooledUIUpdater();
}

PoolCollection* ControllerModuleHooks::getProductPools()
{
    return mc.getProductPoolCollection();
}

// Falls back to the product pools at each missing step: no handler, no current expansion, or an
// expansion without pools.
PoolCollection* ControllerModuleHooks::getCurrentPools()
{
    if (auto* handler = mc.getExpansionHandlerIfCreated())
        if (auto* e = handler->getCurrentExpansion())
            if (auto* pools = e->getPoolCollection())
                return pools;

    return getProductPools();
}

namespace
{
std::atomic<ControllerModuleHooks::MultiSampleRegistration> multiSampleRegistration { nullptr };
} // namespace

void ControllerModuleHooks::setMultiSampleRegistration(MultiSampleRegistration f) noexcept
{
    multiSampleRegistration.store(f);
}

void ControllerModuleHooks::addMultiSampleProviders(MultiChannelAudioBuffer& buffer)
{
    // Until a registration function is set, the buffer is left as it is.
    if (auto f = multiSampleRegistration.load())
        f(buffer);
}

void ControllerModuleHooks::initialiseAudioFileProvider(PooledAudioFileDataProvider& provider)
{
    auto* handler = mc.getExpansionHandlerIfCreated();

    if (handler == nullptr)
        return;

    // Looked up at load time: expansions come and go while the module lives.
    juce::WeakReference<ExpansionHandler> weakHandler(handler);

    // Both lookups hold the handler weakly, since the provider may outlive it, and return null
    // once it is gone or no expansion fits.
    provider.setExpansionLookups(
        [weakHandler](const juce::String& reference) -> PoolCollection*
        {
            if (auto* h = weakHandler.get())
                if (auto* e = h->getExpansionForWildcardReference(reference))
                    return e->getPoolCollection();

            return nullptr;
        },
        [weakHandler]() -> PoolCollection*
        {
            if (auto* h = weakHandler.get())
                if (auto* e = h->getCurrentExpansion())
                    return e->getPoolCollection();

            return nullptr;
        });
}

MPEDataSeam* ControllerModuleHooks::getMPEData()
{
    // The getter returns a reference and cannot report a missing handler, so its existence is
    // checked first.
    return mc.hasMidiControllerAutomationHandler() ? &mc.getMidiControllerAutomationHandler().getMPEData() : nullptr;
}
} // namespace mivo
