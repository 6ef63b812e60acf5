#include "scripting/content/ProcessorWithScriptingContent.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include "scripting/content/ContentIds.h"
#include "controller/KillStateHandler.h"
#include "controller/ScopedTryEngineLock.h"
#include "controller/MainController.h"
#include "controller/automation/MacroControlBroadcaster.h"
#include "controller/files/FrontendHandler.h"
#include "controller/presets/UserPresetHandler.h"
#include "controller/samples/SampleManager.h"
#include "modules/core/Processor.h"
#include "modules/core/ProcessorHelpers.h"
#include "scripting/api/ScriptValueConverters.h"
#include "scripting/components/ScriptPanel.h"
#include "scripting/components/ValueControls.h"

#include <memory>
#include <optional>
#include <typeinfo>

namespace mivo
{
using ScriptComponent = ScriptingApi::Content::ScriptComponent;

namespace
{
/** Whether the caller is the message thread, without JUCE's check (it takes a mutex): the
    controller's kill state knows the thread. */
bool isMessageThread(MainController* mc)
{
    if (mc != nullptr)
        return mc->getKillStateHandler().isCurrentThreadTheMessageThread();

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}
} // namespace

ProcessorWithScriptingContent::ProcessorWithScriptingContent(MainController* mc) : controller(mc) {}

ProcessorWithScriptingContent::~ProcessorWithScriptingContent()
{
    if (content != nullptr)
        content->releaseScriptReferences();

    content = nullptr;
    masterReference.clear();
}

void ProcessorWithScriptingContent::createContent()
{
    if (content != nullptr)
        content->releaseScriptReferences();

    content = new ScriptingApi::Content(this);
}

bool ProcessorWithScriptingContent::isFrontInterface() const
{
    return content != nullptr && content->isFrontInterface();
}

juce::String ProcessorWithScriptingContent::getInterfaceId() const
{
    auto* p = const_cast<ProcessorWithScriptingContent*>(this)->getContentProcessor();
    return p != nullptr ? p->getId() : juce::String();
}

juce::ValueTree ProcessorWithScriptingContent::exportInterfaceContent()
{
    return content != nullptr ? content->exportAsValueTree() : juce::ValueTree();
}

void ProcessorWithScriptingContent::restoreInterfaceContent(const juce::ValueTree& contentState)
{
    if (content != nullptr)
        content->restoreControlValues(contentState);
}

juce::String ProcessorWithScriptingContent::getInterfaceControlName(int controlIndex) const
{
    return getControlName(controlIndex).toString();
}

juce::File ProcessorWithScriptingContent::getUserPresetFolder() const
{
    if (controller == nullptr)
        return {};

    return controller->getProjectHandler().getSubDirectory(FileHandlerBase::UserPresets);
}

void ProcessorWithScriptingContent::setControlCallbackResult(const juce::Result& r)
{
    // Nothing to write in the common case of a callback that went well again.
    if (r.wasOk() && ! lastControlResultFailed.load())
        return;

    const juce::ScopedLock sl(resultLock);
    lastControlResult = r;
    lastControlResultFailed.store(r.failed());
}

juce::Result ProcessorWithScriptingContent::getLastControlResult() const
{
    const juce::ScopedLock sl(resultLock);
    return lastControlResult;
}

int ProcessorWithScriptingContent::getNumContentProperties() const
{
    if (content == nullptr)
        return 0;

    int n = 0;
    ScriptingApi::Content::forEach(content->getContentProperties(), [&n](juce::ValueTree& node) {
        n += node.hasType("Component") ? 1 : 0;
        return true;
    });
    return n;
}

float ProcessorWithScriptingContent::getControlValue(int index) const
{
    if (content == nullptr || ! juce::isPositiveAndBelow(index, content->getNumComponents()))
        return 1.0f;

    return (float) (double) content->getComponentAtIndex(index)->getValue();
}

float ProcessorWithScriptingContent::getControlDefaultValue(int index) const
{
    if (content == nullptr || ! juce::isPositiveAndBelow(index, content->getNumComponents()))
        return 0.0f;

    return (float) (double) content->getComponentAtIndex(index)->getScriptObjectProperty(ScriptComponent::Properties::defaultValue);
}

juce::Identifier ProcessorWithScriptingContent::getControlName(int index) const
{
    if (content == nullptr)
        return {};

    if (auto* c = content->getComponentAtIndex(index))
        return c->getName();

    const auto id = content->getContentProperties().getChild(index)[ContentIds::id].toString();
    return id.isEmpty() ? juce::Identifier() : juce::Identifier(id);
}

int ProcessorWithScriptingContent::findControlIndex(const juce::Identifier& name) const
{
    return content != nullptr ? content->getComponentIndex(name) : -1;
}

void ProcessorWithScriptingContent::setControlValue(int index, float newValue)
{
    if (content == nullptr || ! juce::isPositiveAndBelow(index, content->getNumComponents()))
        return;

    // The content keeps its components until it goes: no reference is needed while this runs.
    auto* c = content->getComponentAtIndex(index);

    if (auto* target = c->getLinkedTarget())
        c = target;

    const juce::var value((double) newValue);
    c->setValue(value);

    // Only a button has a radio group (the flag is 0 for every other type); no type derives from
    // the button, so its type tells it without a dynamic cast.
    const int group = c->getRestoreFlags().radioGroup;

    if (group != 0 && newValue > 0.5f && typeid(*c) == typeid(ScriptingApi::Content::ScriptButton))
    {
        for (int i = 0; i < content->getNumComponents(); ++i)
        {
            auto* other = content->getComponentAtIndex(i);

            if (other != c && other->getRestoreFlags().radioGroup == group
                && dynamic_cast<ScriptingApi::Content::ScriptButton*>(other) != nullptr)
                other->setValue(0);
        }
    }

    controlCallback(c, value);
}

void ProcessorWithScriptingContent::sendHostParameterChange(const juce::String& parameterName, float value)
{
    if (controller != nullptr)
        controller->setScriptedPluginParameter(parameterName, value);
}

void ProcessorWithScriptingContent::controlCallback(ScriptComponent* component, const juce::var& value)
{
    if (component == nullptr)
        return;

    ScriptComponent::Ptr keepAlive(component);
    const bool onMessageThread = isMessageThread(controller);

    // Only the host, module and cable routes take the value as a float.
    const auto sanitised = [&value] { return ScriptValueHelpers::sanitizeFloat((double) value); };

    if (component->canBeHostParameter() && component->getRestoreFlags().isPluginParameter
        && controller != nullptr && controller->areHostParameterUpdatesEnabled())
    {
        const auto paramName = component->getScriptObjectProperty(ScriptComponent::Properties::pluginParameterName).toString();
        sendHostParameterChange(paramName.isNotEmpty() ? paramName : component->getName().toString(), sanitised());
    }

    const int macroIndex = component->getConnectedMacroIndex();

    if (macroIndex >= 0 && ! component->isMacroUpdateRunning())
    {
        component->setMacroUpdateRunning(true);

        if (auto* macros = controller != nullptr ? controller->getMacroChain() : nullptr)
            macros->setMacroValue(macroIndex, juce::jlimit(0.0f, 127.0f, (float) (double) value), juce::sendNotification);

        component->setMacroUpdateRunning(false);
    }
    else if (component->isConnectedToProcessor())
    {
        auto* p = component->getConnectedProcessor();
        const int index = component->getConnectedParameterIndex();
        const float v = sanitised();

        switch (index)
        {
            case -2:
                if (auto* m = dynamic_cast<ModulationSeam*>(p))
                    m->setIntensity(v);
                break;
            case -3: p->setBypassed(v > 0.5f, juce::sendNotification); break;
            case -4: p->setBypassed(v < 0.5f, juce::sendNotification); break;
            default:
                p->setAttribute(index, v, juce::sendNotification);
                p->postUpdate();
                break;
        }
    }
    else if (auto automation = component->getCustomAutomation())
    {
        automation->call((float) (double) value);
    }
    else if (component->hasCustomControlCallback())
    {
        runOrQueue(true, component, value, onMessageThread);
    }
    else if (component->isConnectedToGlobalCable())
    {
        component->sendToGlobalCable(sanitised());
    }
    else if (auto popup = component->getModulationPopupData(); popup != nullptr && popup->hasValueSetter())
    {
        // A modulation matrix knob: the matrix mixes its value into the target.
        popup->setValue((double) value);
    }
    else if (isControlCallbackDefined())
    {
        runOrQueue(false, component, value, onMessageThread);
    }

    if (changeBatchDepth.load() > 0)
        changeHeld.store(true, std::memory_order_release);
    else
        sendContentChange(onMessageThread);
}

void ProcessorWithScriptingContent::sendContentChange(bool onMessageThread)
{
    if (auto* p = getContentProcessor())
    {
        if (onMessageThread)
            p->sendSynchronousChangeMessage();
        else if (controller != nullptr && controller->getKillStateHandler().isAudioThread())
            p->postUpdate(); // a JUCE message would take a lock
        else
            p->sendChangeMessage();
    }
}

ProcessorWithScriptingContent::ScopedChangeBatch::ScopedChangeBatch(ProcessorWithScriptingContent* p) : owner(p)
{
    if (owner != nullptr)
        ++owner->changeBatchDepth;
}

ProcessorWithScriptingContent::ScopedChangeBatch::~ScopedChangeBatch()
{
    if (owner != nullptr && --owner->changeBatchDepth == 0 && owner->changeHeld.exchange(false))
        owner->sendContentChange(isMessageThread(owner->controller));
}

ProcessorWithScriptingContent::ScopedCallbackBatch::ScopedCallbackBatch(ProcessorWithScriptingContent* p)
{
    void* none = nullptr;

    // Only the outermost batch of one thread owns the hold; a nested one, or one while another
    // thread batches, changes nothing.
    if (p != nullptr && p->callbackBatchThread.compare_exchange_strong(none, juce::Thread::getCurrentThreadId()))
        owner = p;
}

ProcessorWithScriptingContent::ScopedCallbackBatch::~ScopedCallbackBatch()
{
    if (owner == nullptr)
        return;

    // Taken out while this batch still owns them: once it ends another thread may start one, and
    // so may a paint.
    const auto paints = std::move(owner->deferredPaints);
    owner->deferredPaints.clear();

    owner->callbackBatchLock.reset();
    owner->callbackBatchThread.store(nullptr);

    for (const auto& panel : paints)
        if (auto* p = panel.get())
            p->repaint();
}

bool ProcessorWithScriptingContent::deferPaintToCallbackBatch(ScriptingApi::Content::ScriptPanel* panel)
{
    if (panel == nullptr || callbackBatchThread.load() != juce::Thread::getCurrentThreadId())
        return false;

    for (const auto& p : deferredPaints)
        if (p.get() == panel)
            return true;

    deferredPaints.emplace_back(panel);
    return true;
}

namespace
{
// About two seconds of 1 ms tries.
constexpr int offlineLockAttempts = 2000;
} // namespace

bool ProcessorWithScriptingContent::holdForLaterIfLockTaken(bool custom, ScriptComponent* component, const juce::var& value)
{
    auto& threads = controller->getKillStateHandler();

    // A callback inside one that holds the lock (a script's changed() in onNoteOn) runs at once.
    if (threads.currentThreadHoldsLock(LockHelpers::ScriptLock))
        return false;

    // An offline render waits for the lock: its callbacks (the host's lanes) must come in the
    // order of its blocks, and nothing there waits for real time. Not for a worker that waits
    // for this thread's next block (it holds a ticket), and not for ever: then they queue.
    if (controller->getSampleManager().isNonRealtime() && heldCallbacks.numWaiting.load() == 0)
    {
        for (int attempt = 0; attempt < offlineLockAttempts && threads.hasNoPendingTickets(); ++attempt)
        {
            ScopedTryEngineLock sl(*controller, LockHelpers::ScriptLock);

            if (sl)
            {
                custom ? runCustomControlCallback(component, value) : runControlCallback(component, value);
                return true;
            }

            juce::Thread::sleep(1);
        }
    }

    if (heldCallbacks.numWaiting.load() == 0)
    {
        ScopedTryEngineLock sl(*controller, LockHelpers::ScriptLock);

        if (sl)
        {
            custom ? runCustomControlCallback(component, value) : runControlCallback(component, value);
            return true;
        }
    }

    // Only numbers come this way (host, MIDI learn, macros); the component is found again by
    // address on the message thread, so a recompile meanwhile drops the call.
    if (heldCallbacks.queue.push({ component, (double) value, custom, getQueuedCallbackEpoch() }))
    {
        heldCallbacks.numWaiting.fetch_add(1);
        heldCallbacks.triggerAsyncUpdate();
    }
    else
        heldCallbacks.numLost.fetch_add(1);

    return true;
}

void ProcessorWithScriptingContent::HeldControlCallbacks::handleAsyncUpdate()
{
    HeldControlCallbacks::Entry e;

    while (queue.pop(e))
    {
        ScriptComponent::Ptr c;

        if (auto* content = owner.getScriptingContent())
            for (int i = 0; i < content->getNumComponents() && c == nullptr; ++i)
                if (content->getComponentAtIndex(i) == e.component)
                    c = e.component;

        if (c == nullptr)
        {
            numWaiting.fetch_sub(1);
            continue;
        }

        // The count drops when the job is gone, run or dropped by the pool, so no later callback
        // overtakes it and a dropped one does not hold the rest back for ever.
        juce::WeakReference<ProcessorWithScriptingContent> weakOwner(&owner);
        const std::shared_ptr<void> done(nullptr, [weakOwner](void*) {
            if (auto* p = weakOwner.get())
                p->heldCallbacks.numWaiting.fetch_sub(1);
        });
        const auto value = e.value;
        const auto custom = e.custom;
        const auto epoch = e.epoch;
        auto run = [weakOwner, c, value, custom, epoch, done](ScriptEngineOwner*) {
            if (auto* p = weakOwner.get())
                if (const ScopedQueuedCallback queued(*p, epoch); queued.shouldRun())
                    return custom ? p->runCustomControlCallback(c.get(), value) : p->runControlCallback(c.get(), value);

            return juce::Result::ok();
        };

        auto* scriptOwner = owner.getContentScriptOwner();

        if (scriptOwner == nullptr || ! scriptOwner->acceptsCallbackJobs() || ! scriptOwner->addCallbackJob(true, run))
            run(scriptOwner);
    }
}

ProcessorWithScriptingContent::ScopedQueuedCallback::ScopedQueuedCallback(ProcessorWithScriptingContent& p, uint32_t epochWhenQueued)
{
    if (p.controller != nullptr)
        scriptLock.emplace(p.controller->getLockForType(LockHelpers::ScriptLock));

    run = p.getQueuedCallbackEpoch() == epochWhenQueued;
}

void ProcessorWithScriptingContent::runOrQueue(bool custom, ScriptComponent* component, const juce::var& value, bool onMessageThread)
{
    if (! onMessageThread && controller != nullptr && controller->getKillStateHandler().isAudioThread()
        && holdForLaterIfLockTaken(custom, component, value))
        return;

    // Script callbacks never run on the message thread: they wait for the scripting thread. An
    // owner without one runs them at once, so no job is built for it.
    if (onMessageThread)
    {
        auto* owner = getContentScriptOwner();

        if (owner != nullptr && owner->acceptsCallbackJobs())
        {
            ScriptComponent::Ptr c(component);
            juce::WeakReference<ProcessorWithScriptingContent> weakThis(this);

            const auto epoch = getQueuedCallbackEpoch();
            const bool queued = owner->addCallbackJob(true, [weakThis, c, value, custom, epoch](ScriptEngineOwner*) {
                if (auto* p = weakThis.get())
                    if (const ScopedQueuedCallback job(*p, epoch); job.shouldRun())
                        return custom ? p->runCustomControlCallback(c.get(), value) : p->runControlCallback(c.get(), value);

                return juce::Result::ok();
            });

            if (queued)
                return;
        }
    }

    if (custom)
        runCustomControlCallback(component, value);
    else
        runControlCallback(component, value);
}

template <typename Function>
juce::Result ProcessorWithScriptingContent::runWithScriptLock(const Function& f)
{
    auto* owner = getContentScriptOwner();
    auto* engine = owner != nullptr ? owner->getScriptEngine() : nullptr;

    if (engine == nullptr)
        return juce::Result::ok();

    // Loads and plain stores instead of an exchange: a restore runs this once per control.
    const bool wasAllowed = objectCreationAllowed.load(std::memory_order_acquire);

    if (! wasAllowed)
        objectCreationAllowed.store(true, std::memory_order_release);

    auto result = juce::Result::ok();

    {
        std::optional<juce::ScopedLock> sl;

        if (controller != nullptr)
        {
            if (callbackBatchThread.load() != juce::Thread::getCurrentThreadId())
                sl.emplace(controller->getLockForType(LockHelpers::ScriptLock));
            else if (! callbackBatchLock.has_value())
                callbackBatchLock.emplace(controller->getLockForType(LockHelpers::ScriptLock));
        }

        engine->callbackTimeoutSeconds.store(5.0, std::memory_order_relaxed);
        f(*engine, result);
    }

    if (! wasAllowed)
        objectCreationAllowed.store(false, std::memory_order_release);

    setControlCallbackResult(result);
    return result;
}

juce::Result ProcessorWithScriptingContent::runControlCallback(ScriptComponent* component, const juce::var& value)
{
    // One reference in the lambda keeps the function object free of an allocation.
    struct Call
    {
        int index;
        ScriptComponent* component;
        const juce::var& value;
    } call { getControlCallbackIndex(), component, value };

    return runWithScriptLock([&call](MivoJavascriptEngine& engine, juce::Result& result) {
        engine.setCallbackParameter(call.index, 0, juce::var(call.component));
        engine.setCallbackParameter(call.index, 1, call.value);
        engine.executeCallback(call.index, &result);
    });
}

ProcessorWithScriptingContent::BatchedCallbacks ProcessorWithScriptingContent::getBatchedCallbacks()
{
    BatchedCallbacks target;

    if (controller == nullptr || callbackBatchThread.load() != juce::Thread::getCurrentThreadId())
        return target;

    auto& threads = controller->getKillStateHandler();
    auto* owner = getContentScriptOwner();

    // The message thread queues its callbacks for the scripting thread when there is one.
    if (threads.isAudioThread() || (threads.isCurrentThreadTheMessageThread() && owner != nullptr && owner->acceptsCallbackJobs()))
        return target;

    target.runAtOnce = true;

    if (isControlCallbackDefined() && owner != nullptr)
    {
        target.engine = owner->getScriptEngine();
        target.callbackIndex = getControlCallbackIndex();
    }

    return target;
}

void ProcessorWithScriptingContent::runBatchedControlCallback(const BatchedCallbacks& target, const juce::var& component, double value)
{
    // What controlCallback() does at its end inside a batch.
    changeHeld.store(true, std::memory_order_release);

    auto* engine = target.engine;

    if (engine == nullptr)
        return;

    // The lock is held from the batch's first callback to its end.
    if (! callbackBatchLock.has_value())
        callbackBatchLock.emplace(controller->getLockForType(LockHelpers::ScriptLock));

    const bool wasAllowed = objectCreationAllowed.load(std::memory_order_acquire);

    if (! wasAllowed)
        objectCreationAllowed.store(true, std::memory_order_release);

    auto result = juce::Result::ok();
    engine->callbackTimeoutSeconds.store(5.0, std::memory_order_relaxed);
    engine->setCallbackParameter(target.callbackIndex, 0, component);
    engine->setCallbackParameter(target.callbackIndex, 1, value);
    engine->executeCallback(target.callbackIndex, &result);

    if (! wasAllowed)
        objectCreationAllowed.store(false, std::memory_order_release);

    setControlCallbackResult(result);
}

juce::Result ProcessorWithScriptingContent::runCustomControlCallback(ScriptComponent* component, const juce::var& value)
{
    if (component == nullptr)
        return juce::Result::ok();

    return runWithScriptLock([&](MivoJavascriptEngine& engine, juce::Result& result) {
        const juce::var args[2] = { juce::var(component), value };
        engine.runInlineFunction(component->getCustomControlCallback(), args, &result);
    });
}

void ProcessorWithScriptingContent::saveContent(juce::ValueTree& tree) const
{
    if (content != nullptr)
        tree.addChild(content->exportAsValueTree(), -1, nullptr);
}

void ProcessorWithScriptingContent::restoreContent(const juce::ValueTree& tree)
{
    auto* presets = controller != nullptr ? &controller->getUserPresetHandler() : nullptr;

    if (presets == nullptr || ! presets->isUsingCustomDataModel())
    {
        storedValues = tree.getChildWithName(MIVO_STATIC_ID("Content"));

        if (content != nullptr)
            content->restoreFromValueTree(storedValues);

        return;
    }

    // The interface keeps its own data model: its state comes back under "CustomJSON".
    if (presets->isPersistentCustomState())
    {
        storedValues = tree;
        auto state = tree.createCopy();
        presets->restoreStateManagers(state, "CustomJSON");
    }
}

juce::var ProcessorWithScriptingContent::getSavedControlValue(const juce::Identifier& name) const
{
    // Asked for every component a script makes, mostly with nothing stored.
    if (storedValues.getNumChildren() == 0)
        return juce::var::undefined();

    // The stored "Content" tree names each control by its "id"; a child typed after the name
    // (the older form) is read as well.
    auto child = storedValues.getChildWithProperty(ContentIds::id, name.toString());

    if (! child.isValid())
        child = storedValues.getChildWithName(name);

    return child.isValid() ? child.getProperty(ContentIds::value, juce::var::undefined()) : juce::var::undefined();
}
void ProcessorWithScriptingContent::setTimersSuspended(bool shouldBeSuspended)
{
    if (content != nullptr)
        content->setPanelTimersSuspended(shouldBeSuspended);
}
} // namespace mivo
