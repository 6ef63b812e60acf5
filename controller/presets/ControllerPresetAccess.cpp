/*
 * Gives preset code one narrow access point to the main controller: voices, locks, macros, sample
 * preloading and the front interface. Most methods forward a single call. Those about the
 * interface go through findInterface, which searches the module tree under its lock and remembers
 * the result. Without a macro chain or an interface, exports come back empty and loads do nothing.
 */
#include "controller/presets/ControllerPresetAccess.h"

#include "controller/files/FileHandlerBase.h"
#include "controller/files/FrontendHandler.h"

#include "controller/KillStateHandler.h"
#include "controller/automation/MacroControlBroadcaster.h"

#include "controller/presets/InterfaceContentSeam.h"
#include "controller/samples/SampleManager.h"
#include "modules/core/ProcessorHelpers.h"
#include "modules/synths/ModulatorSynthChain.h"

namespace mivo
{
// The work is handed over with the sample loading thread as its target, so callers must not count
// on it having run on return. The lambda holds its own copy of f and whatever f captured by
// reference must outlive the call.
void ControllerPresetAccess::killVoicesAndCall(std::function<void()> f)
{
    mc.allNotesOff();

    mc.getKillStateHandler().killVoicesAndCall(mc.getMainSynthChain(), [f](Processor*)
    {
        f();
        return SafeFunctionCall::OK;
    }, MainController::KillStateHandler::SampleLoadingThread);
}

void ControllerPresetAccess::callWithTreeHeld(const std::function<void()>& f)
{
    // Held until f returns, so f should be short.
    ScopedEngineLock il(mc, LockHelpers::IteratorLock);
    f();
}

void ControllerPresetAccess::askOkCancel(const juce::String& title, const juce::String& text, int boxType,
                                         std::function<void(bool)> onAnswer)
{
    FileHandlerBase::askUser(title, text, boxType, std::move(onAnswer));
}

juce::UndoManager* ControllerPresetAccess::getUndoManager()
{
    return mc.getControlUndoManager();
}

void ControllerPresetAccess::logMessage(const juce::String& text)
{
    mc.writeToConsole(text, 1);
}

juce::File ControllerPresetAccess::getUserPresetRoot() const
{
    return FrontendHandler::getUserPresetDirectory();
}

bool ControllerPresetAccess::hasFrontendMacros() const
{
    return areMacrosInUserPresets();
}

bool ControllerPresetAccess::areMacrosInUserPresets() const
{
    // The flag alone is not enough: without a chain there would be nothing to save or load.
    return mc.getMacroManager().macrosInUserPresets && mc.getMacroChain() != nullptr;
}

juce::ValueTree ControllerPresetAccess::exportMacroControls()
{
    // The chain writes into a temporary parent, from which just the macro child is handed out.
    // With no chain the parent stays empty and the result is an invalid tree.
    juce::ValueTree parent("Preset");

    if (auto chain = mc.getMacroChain())
        chain->saveMacrosToValueTree(parent);

    return parent.getChildWithName("macro_controls");
}

void ControllerPresetAccess::loadMacrosFromPreset(const juce::ValueTree& preset)
{
    if (auto chain = mc.getMacroChain())
        chain->loadMacrosFromValueTree(preset, false);
}

void ControllerPresetAccess::loadMacroValuesFromPreset(const juce::ValueTree& preset)
{
    if (auto chain = mc.getMacroChain())
        chain->loadMacroValuesFromValueTree(preset);
}

juce::String ControllerPresetAccess::getDefaultUserPresetName() const
{
    return mc.getProjectHandler().getDefaultUserPreset();
}

void ControllerPresetAccess::setShouldSkipPreloading(bool shouldSkip)
{
    mc.getSampleManager().setShouldSkipPreloading(shouldSkip);
}

void ControllerPresetAccess::preloadEverything()
{
    mc.getSampleManager().preloadEverything();
}

namespace
{
/** Whether every module on the way up from p to the root lists the one below it as its child:
    a module taken out of the tree keeps its parent link. */
bool isAttachedTo(Processor* p, Processor* root)
{
    // Starting at the root itself counts as attached, since the loop body is then skipped.
    for (auto* child = p; child != root;)
    {
        auto* parent = child->getParentProcessorLink();

        if (parent == nullptr)
            return false;

        bool listed = false;

        for (int i = 0; i < parent->getNumChildProcessors() && ! listed; ++i)
            listed = parent->getChildProcessor(i) == child;

        // Example: B was taken out of A but still links to it. A's children no longer include B,
        // so the answer is false even though A itself hangs under the root.
        if (! listed)
            return false;

        child = parent;
    }

    return true;
}

/** The first module holding the front interface, each module before its children (the order of
    ProcessorIterator), and the module itself; the walk ends there instead of listing the tree. */
InterfaceContentSeam* findFrontInterface(Processor* p, Processor*& module)
{
    if (p == nullptr)
        return nullptr;

    if (auto* seam = castRemembered<InterfaceContentSeam>(p); seam != nullptr && seam->isFrontInterface())
    {
        // Written on a hit alone; after a null result the caller's variable is unchanged.
        module = p;
        return seam;
    }

    for (int i = 0; i < p->getNumChildProcessors(); ++i)
        if (auto* found = findFrontInterface(p->getChildProcessor(i), module))
            return found;

    return nullptr;
}
} // namespace

// Returns the remembered interface if it still qualifies, otherwise searches from the root and
// remembers what it finds. A valid remembered one wins even if another front interface now comes
// earlier in the tree. A failed search leaves the old entry in place, which is harmless because
// each use checks it again.
InterfaceContentSeam* ControllerPresetAccess::findInterface() const
{
    auto* root = mc.getMainSynthChain();

    if (root == nullptr)
        return nullptr;

    // The last one found serves while it lives, is still the front interface and still in the
    // tree. The tree's lock first; the cache's own only to read or write it.
    const ScopedEngineLock treeLock(mc, LockHelpers::IteratorLock);

    {
        Processor* module = nullptr;
        InterfaceContentSeam* last = nullptr;

        {
            // Both fields are copied under one lock so that they belong together; the spin lock is
            // released before the slower walk up the tree.
            const juce::SpinLock::ScopedLockType sl(cacheLock);
            module = cachedModule.get();
            last = cachedInterface;
        }

        // The order of tests matters: last is a plain pointer into the module, so it may be used
        // only after the weak reference has shown that the module still exists.
        if (module != nullptr && last->isFrontInterface() && isAttachedTo(module, root))
            return last;
    }

    Processor* module = nullptr;
    auto* found = findFrontInterface(root, module);

    if (found != nullptr)
    {
        // The pair is replaced under the same lock as the read, so no reader sees a new module
        // with an old interface.
        const juce::SpinLock::ScopedLockType sl(cacheLock);
        cachedModule = module;
        cachedInterface = found;
    }

    return found;
}

bool ControllerPresetAccess::hasInterfaceProcessor() const
{
    return findInterface() != nullptr;
}

juce::String ControllerPresetAccess::getInterfaceProcessorId() const
{
    auto* p = findInterface();
    return p != nullptr ? p->getInterfaceId() : juce::String();
}

juce::ValueTree ControllerPresetAccess::exportInterfaceContent()
{
    auto* p = findInterface();
    return p != nullptr ? p->exportInterfaceContent() : juce::ValueTree();
}

void ControllerPresetAccess::restoreInterfaceContent(const juce::ValueTree& content)
{
    // With no front interface the content is dropped silently; callers that need to know can ask
    // hasInterfaceProcessor first.
    if (auto* p = findInterface())
        p->restoreInterfaceContent(content);
}

juce::String ControllerPresetAccess::getInterfaceControlName(int controlIndex) const
{
    auto* p = findInterface();
    return p != nullptr ? p->getInterfaceControlName(controlIndex) : juce::String();
}
} // namespace mivo
