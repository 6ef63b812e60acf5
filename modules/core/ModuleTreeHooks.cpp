/*
 * Supplies the default services for module trees. get() picks the hooks object, whose calls then
 * go to the controller's dispatcher or macro chain, or to the JUCE message queue. The defaults
 * keep no state, so one fallback object serves every controller without hooks.
 */
#include "modules/core/ModuleTreeHooks.h"

#include "controller/LockFreeDispatcher.h"
#include "controller/MainController.h"
#include "controller/automation/MacroControlBroadcaster.h"
#include "modules/core/Processor.h"
#include "toolkit/ClassCastCache.h"

namespace mivo
{
ModuleTreeHooks& ModuleTreeHooks::get(MainController* mc)
{
    // Asked by every module made and deleted: one cast per controller type.
    if (auto h = castRemembered<ModuleTreeHooks>(mc))
        return *h;

    // A controller that is not a hooks object itself may still hand one out.
    if (mc != nullptr)
        if (auto h = mc->getModuleTreeHooks())
            return *h;

    static ModuleTreeHooks fallback;
    return fallback;
}

void ModuleTreeHooks::sendProcessorChangeMessage(Processor*, int)
{
}

void ModuleTreeHooks::callOnMessageThreadAfterSuspension(Dispatchable* target, const Dispatchable::Function& f)
{
    if (auto p = dynamic_cast<Processor*>(target); p != nullptr && p->getMainController() != nullptr)
    {
        p->getMainController()->getLockFreeDispatcher().callOnMessageThreadAfterSuspension(target, f);
        return;
    }

    // The target may be deleted before the queued call runs: the reference then gives null and f
    // is skipped.
    juce::WeakReference<Dispatchable> ref(target);

    if (auto mm = juce::MessageManager::getInstanceWithoutCreating(); mm == nullptr)
    {
        if (ref.get() != nullptr)
            f(ref.get());
        return;
    }

    juce::MessageManager::callAsync([ref, f]()
    {
        if (auto d = ref.get())
            f(d);
    });
}

void ModuleTreeHooks::removeMacroConnectionsTo(Processor* p)
{
    if (auto mc = p != nullptr ? p->getMainController() : nullptr)
        if (auto chain = mc->getMacroManager().macroChain)
            chain->removeAllConnectionsTo(p);
}

void ModuleTreeHooks::removeProcessorSafely(Processor* p)
{
    if (p == nullptr)
        return;

    // Set before the deletion is queued, and passed on to the children already made, so the branch
    // reads as pending meanwhile.
    p->setPendingDelete();

    auto mc = p->getMainController();
    // Without a message manager, no loop would run a queued deletion.
    const bool deleteNow = (mc != nullptr && mc->isBeingDeleted())
                           || juce::MessageManager::getInstanceWithoutCreating() == nullptr;

    if (deleteNow)
    {
        // Told first, while listeners can still use the module.
        p->sendDeleteMessage();
        delete p;
        return;
    }

    juce::MessageManager::callAsync([p]()
    {
        p->sendDeleteMessage();
        delete p;
    });
}
} // namespace mivo
