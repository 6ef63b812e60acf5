#include "scripting/broadcaster/ScriptBroadcaster.h"

#include "modules/core/Processor.h"
#include "scripting/broadcaster/BroadcasterDelayedFunction.h"
#include "scripting/broadcaster/BroadcasterListenerBase.h"
#include "scripting/broadcaster/BroadcasterTargetBase.h"
#include "scripting/broadcaster/targets/OtherBroadcasterTarget.h"
#include "scripting/interpreter/debug/ScriptDebugInformation.h"

namespace mivo::ScriptingObjects
{
namespace
{
bool isUnset(const juce::var& v)
{
    return v.isUndefined() || v.isVoid();
}

/** Counts the deliveries that nest on one thread (a broadcaster that forwards into itself, directly
    or through others); deliveries of other threads meanwhile are not counted. */
struct NestedDelivery
{
    NestedDelivery(std::atomic<juce::uint32>& threadSlot, int& depthOfThread)
        : thread(threadSlot), depth(depthOfThread)
    {
        const auto me = ReadWriteSpinLock::getCurrentThreadId();
        juce::uint32 expected = 0;

        if (thread.load() == me || thread.compare_exchange_strong(expected, me))
        {
            counted = true;
            ++depth;
        }
    }

    ~NestedDelivery()
    {
        if (counted && --depth == 0)
            thread.store(0);
    }

    bool isTooDeep() const noexcept { return counted && depth > ScriptBroadcaster::maxForwardingDepth; }

    std::atomic<juce::uint32>& thread;
    int& depth;
    bool counted = false;
};

/** Where equal priorities go directly after the first equal item the search meets, as the sorted
    insertion of juce::OwnedArray does. */
template <typename List, typename Item>
int findInsertIndex(const List& list, const Item& newItem)
{
    using Base = ScriptBroadcaster::ItemBase;
    int first = 0, last = (int) list.size();

    while (first < last)
    {
        if (Base::compareElements(newItem.get(), list[(size_t) first].get()) == 0)
        {
            ++first;
            break;
        }

        const int half = (first + last) / 2;

        if (half == first)
        {
            if (Base::compareElements(newItem.get(), list[(size_t) half].get()) >= 0)
                ++first;

            break;
        }

        if (Base::compareElements(newItem.get(), list[(size_t) half].get()) >= 0)
            first = half;
        else
            last = half;
    }

    return first;
}
} // namespace

ScriptBroadcaster::ScriptBroadcaster(ScriptEngineOwner* owner, const juce::var& creationValue)
    : ConstScriptingObject(owner, 0)
{
    registerApi();

    if (auto* manager = dynamic_cast<WeakCallbackHolder::CallableObjectManager*>(owner))
        manager->addCallable(this);

    parseCreationValue(creationValue);
    lastValues = defaultValues;
    initialValueSnapshot = juce::Array<juce::var> { juce::var(lastValues), juce::var(defaultValues) };
}

ScriptBroadcaster::~ScriptBroadcaster()
{
    stopTimer();

    SourceList oldSources;
    TargetList oldTargets;

    {
        ReadWriteSpinLock::ScopedWriteLock sl(itemLock);
        oldSources.swap(sources);
        oldTargets.swap(targets);
    }

    oldSources.clear();
    oldTargets.clear();

    if (auto* manager = dynamic_cast<WeakCallbackHolder::CallableObjectManager*>(getScriptProcessor()))
        manager->removeCallable(this);

    masterReference.clear();

    std::unique_ptr<DelayedFunction> pending;

    {
        const juce::ScopedLock sl(delayLock);
        pending = std::move(currentDelayedFunction);
    }

    pending.reset();
}

void ScriptBroadcaster::parseCreationValue(const juce::var& v)
{
    auto nameOf = [](const juce::var& element, int index) {
        const auto t = element.toString();
        return juce::Identifier(t.isNotEmpty() ? t : "arg" + juce::String(index));
    };

    auto addFromObject = [this](const juce::var& object) {
        if (auto* o = object.getDynamicObject())
            for (const auto& p : o->getProperties())
            {
                argumentIds.add(p.name);
                defaultValues.add(p.value);
            }
    };

    auto addFromArray = [this, &nameOf](const juce::var& array) {
        int index = 0;

        for (const auto& element : *array.getArray())
        {
            argumentIds.add(nameOf(element, index++));
            defaultValues.add(juce::var());
        }
    };

    if (auto* o = v.getDynamicObject())
    {
        if (o->hasProperty("id") && o->hasProperty("args"))
        {
            metadata = Metadata::parse(v, true);
            const auto args = v["args"];

            if (args.isArray())
                addFromArray(args);
            else if (args.getDynamicObject() != nullptr)
                addFromObject(args);
        }
        else
            addFromObject(v);

        return;
    }

    if (v.isArray())
    {
        addFromArray(v);
        return;
    }

    defaultValues.add(v);
}

// Messages -----------------------------------------------------------------------------------------

juce::Array<juce::var> ScriptBroadcaster::argumentsOf(const juce::var& args) const
{
    juce::Array<juce::var> list;
    const int n = getNumArguments();
    list.ensureStorageAllocated(n);

    for (int i = 0; i < n; ++i)
        list.add(args.isArray() ? args[i] : args);

    return list;
}

void ScriptBroadcaster::sendMessageInternal(const juce::var& args, bool isSync)
{
    const bool sync = forceSynchronous.load() || isSync;
    const int n = getNumArguments();

    if (args.isArray() ? args.size() != n : n != 1)
    {
        // The timer's parked values are dropped silently: no script is running to hear about it.
        if (! sendingFromTimer)
            reportScriptError("argument amount mismatch. Expected: " + juce::String(n));

        return;
    }

    if (sync && realtimeMode.load())
    {
        setLastResult(deliverRealtime(args));
        return;
    }

    auto newValues = argumentsOf(args);
    bool changed = queueEnabled.load() || forceSend.load();

    if (! changed)
    {
        ReadWriteSpinLock::ScopedReadLock sl(lock);

        for (int i = 0; i < n && ! changed; ++i)
            changed = ! (newValues.getReference(i) == lastValues[i]);
    }

    if (! changed)
        return;

    {
        ReadWriteSpinLock::ScopedWriteLock sl(lock);
        lastValues.swapWith(newValues);
    }

    if (bypassed.load())
        return;

    if (sync)
        setLastResult(sendInternal(lastValues));
    else
        queueAsyncDelivery();
}

juce::Result ScriptBroadcaster::deliverRealtime(const juce::var& args)
{
    // The audio thread must not wait: a message that meets a reader or writer is dropped.
    bool nested = false;

    if (! lock.tryEnterWrite(nested))
        return juce::Result::ok();

    const int n = juce::jmin(lastValues.size(), args.isArray() ? args.size() : 1);

    for (int i = 0; i < n; ++i)
        lastValues.getReference(i) = args.isArray() ? args[i] : args;

    const auto r = sendInternal(lastValues);

    if (! nested)
        lock.exitTryWrite();

    return r;
}

void ScriptBroadcaster::queueAsyncDelivery()
{
    const bool queue = queueEnabled.load();

    if (! queue && asyncPending.exchange(true))
        return;

    auto* owner = getScriptProcessor();

    if (owner == nullptr || ! owner->acceptsCallbackJobs())
    {
        asyncPending.store(false);
        setLastResult(sendInternal(lastValues));
        return;
    }

    juce::WeakReference<ScriptBroadcaster> weakThis(this);
    juce::Array<juce::var> captured;

    if (queue)
        captured = getLastValues();

    const bool added = owner->addCallbackJob(true, [weakThis, captured, queue](ScriptEngineOwner*) {
        auto* b = weakThis.get();

        if (b == nullptr)
            return juce::Result::fail("dangling listener");

        if (queue)
            return b->sendInternal(captured);

        // Cleared before the delivery: a send that comes while it runs queues the next job
        // instead of being lost behind values already handed out.
        b->asyncPending.store(false);
        return b->sendInternal(b->getLastValues());
    });

    if (! added && ! queue)
        asyncPending.store(false);
}

juce::Result ScriptBroadcaster::sendInternal(const juce::Array<juce::var>& values)
{
    const int n = getNumArguments();

    {
        ReadWriteSpinLock::ScopedReadLock sl(lock);

        for (int i = 0; i < n; ++i)
            if (isUnset(values[i]))
                return juce::Result::ok();
    }

    NestedDelivery nesting(deliveryThread, deliveryDepth);

    if (nesting.isTooDeep())
    {
        errorBroadcaster.sendMessage(juce::sendNotificationAsync, nullptr, metadata.id.toString() + ": " + recursionError);
        return juce::Result::fail(recursionError);
    }

    ++messageCounter;
    return deliverToTargets(values);
}

juce::Result ScriptBroadcaster::deliverToTargets(const juce::Array<juce::var>& values)
{
    if (realtimeMode.load())
    {
        // No copies and no waiting: the list is walked under the read side when it is free.
        ReadWriteSpinLock::ScopedTryRead sl(itemLock);

        if (! sl.ok())
            return juce::Result::ok();

        const auto me = ReadWriteSpinLock::getCurrentThreadId();
        const auto previous = realtimeDeliveryThread.exchange(me);

        for (const auto& t : targets)
        {
            const auto r = t->callSync(values);

            if (r.failed())
            {
                realtimeDeliveryThread.store(previous);
                sendErrorMessage(t.get(), r.getErrorMessage());
                return r;
            }
        }

        realtimeDeliveryThread.store(previous);
        return juce::Result::ok();
    }

    const auto snapshot = getTargets();

    for (const auto& t : snapshot)
    {
        juce::Array<juce::var> copy;

        {
            ReadWriteSpinLock::ScopedReadLock sl(lock);
            copy = values;
        }

        const auto r = t->callSync(copy);

        if (r.failed())
        {
            sendErrorMessage(t.get(), metadata.id.toString() + ": " + r.getErrorMessage());
            return r;
        }
    }

    const auto current = getLastValues();

    for (const auto& s : getSources())
        s->messageDelivered(current);

    return juce::Result::ok();
}

void ScriptBroadcaster::sendMessageWithDelay(const juce::var& args, int delayMs)
{
    if (forceSynchronous.load())
    {
        sendMessage(args, true);
        return;
    }

    {
        const juce::ScopedLock sl(delayLock);
        pendingDelayedArgs = args;
    }

    startTimer(juce::jmax(1, delayMs));
}

void ScriptBroadcaster::timerCallback()
{
    stopTimer();

    juce::var args;

    {
        const juce::ScopedLock sl(delayLock);
        args = pendingDelayedArgs;
    }

    const juce::ScopedValueSetter<bool> svs(sendingFromTimer, true);
    sendMessage(args, false);
}

void ScriptBroadcaster::resendLastMessage(const juce::var& isSync)
{
    bool sync = (bool) isSync;

    if (isSync.isInt() || isSync.isInt64() || isSync.isDouble())
    {
        if ((int) isSync == 911)
            sync = true;
        else if ((int) isSync == 912)
            sync = false;
    }

    const bool previous = forceSend.exchange(true);
    sendMessageInternal(juce::var(getLastValues()), forceSynchronous.load() || sync);
    forceSend.store(previous);
}

void ScriptBroadcaster::reset()
{
    sendInternal(defaultValues);
}

void ScriptBroadcaster::setBypassed(bool shouldBeBypassed, bool sendMessageIfEnabled, bool async)
{
    if (bypassed.exchange(shouldBeBypassed) == shouldBeBypassed)
        return;

    if (! shouldBeBypassed && sendMessageIfEnabled)
        resendLastMessage(async);
}

// Items --------------------------------------------------------------------------------------------

ScriptBroadcaster::TargetList ScriptBroadcaster::getTargets() const
{
    ReadWriteSpinLock::ScopedReadLock sl(itemLock);
    return targets;
}

ScriptBroadcaster::SourceList ScriptBroadcaster::getSources() const
{
    ReadWriteSpinLock::ScopedReadLock sl(itemLock);
    return sources;
}

int ScriptBroadcaster::getNumTargets() const
{
    ReadWriteSpinLock::ScopedReadLock sl(itemLock);
    return (int) targets.size();
}

int ScriptBroadcaster::getNumSources() const
{
    ReadWriteSpinLock::ScopedReadLock sl(itemLock);
    return (int) sources.size();
}

bool ScriptBroadcaster::refuseWhileRealtimeDelivery()
{
    if (realtimeDeliveryThread.load() != ReadWriteSpinLock::getCurrentThreadId())
        return false;

    reportScriptError("The items of a broadcaster can't change while it delivers in realtime mode");
    return true;
}

void ScriptBroadcaster::sendErrorMessage(ItemBase* item, const juce::String& text)
{
    if (item != nullptr)
        errorBroadcaster.sendMessage(juce::sendNotificationAsync, item, text);
}

void ScriptBroadcaster::itemAdded(ItemBase& item, ListenerBase* asSource)
{
    if (item.metadata.r.failed())
        sendErrorMessage(&item, item.metadata.r.getErrorMessage());

    if (asSource == nullptr)
        return;

    for (int i = 0; i < asSource->getNumInitialCalls(); ++i)
    {
        setLastValues(asSource->getInitialArgs(i));
        const auto values = getLastValues();

        for (const auto& t : getTargets())
            t->callSync(values);
    }
}

void ScriptBroadcaster::targetAdded(TargetBase& target)
{
    itemAdded(target, nullptr);

    const auto currentSources = getSources();

    if (! currentSources.empty())
    {
        for (const auto& s : currentSources)
            if (const auto r = s->callItem(&target); r.failed())
                sendErrorMessage(&target, r.getErrorMessage());

        return;
    }

    const auto values = getLastValues();
    bool allSet = true;

    for (const auto& v : values)
        allSet = allSet && ! isUnset(v);

    if (allSet || sendForUndefinedArgs || values.isEmpty())
        if (const auto r = target.callSync(values); r.failed())
            sendErrorMessage(&target, r.getErrorMessage());
}

void ScriptBroadcaster::insertTarget(TargetPtr target, bool runTargetAdded)
{
    if (target == nullptr || refuseWhileRealtimeDelivery())
        return;

    if (runTargetAdded)
        targetAdded(*target);

    ReadWriteSpinLock::ScopedWriteLock sl(itemLock);
    const auto index = findInsertIndex(targets, target);
    targets.insert(targets.begin() + index, std::move(target));
}

void ScriptBroadcaster::addSource(SourcePtr source)
{
    if (source == nullptr || refuseWhileRealtimeDelivery())
        return;

    {
        ReadWriteSpinLock::ScopedWriteLock sl(itemLock);
        sources.push_back(source);
    }

    itemAdded(*source, source.get());
}

juce::Result ScriptBroadcaster::addBroadcasterAsListener(ScriptBroadcaster* targetBroadcaster, const juce::var& transformFunction, bool async)
{
    if (targetBroadcaster == nullptr)
        return juce::Result::fail("no broadcaster");

    if (targetBroadcaster == this)
        return juce::Result::fail(selfAttachError);

    if (refuseWhileRealtimeDelivery())
        return juce::Result::fail("realtime delivery");

    auto t = std::make_shared<OtherBroadcasterTarget>(this, targetBroadcaster, transformFunction, ! async,
                                                      targetBroadcaster->getMetadata().toJSON());

    ReadWriteSpinLock::ScopedWriteLock sl(itemLock);
    targets.push_back(std::move(t));
    return juce::Result::ok();
}

namespace
{
template <typename List>
bool removeFirstWithHash(ReadWriteSpinLock& itemLock, List& list, juce::int64 hash)
{
    if (hash == 0)
        return false;

    typename List::value_type removed;

    {
        ReadWriteSpinLock::ScopedWriteLock sl(itemLock);

        for (auto it = list.begin(); it != list.end(); ++it)
            if ((*it)->metadata.hash == hash)
            {
                removed = std::move(*it);
                list.erase(it);
                break;
            }
    }

    // A delivery that still walks its snapshot keeps the item until it is done.
    return removed != nullptr;
}
} // namespace

bool ScriptBroadcaster::removeListener(const juce::var& idFromMetadata)
{
    if (refuseWhileRealtimeDelivery())
        return false;

    return removeFirstWithHash(itemLock, targets, Metadata::parse(idFromMetadata, true).hash);
}

bool ScriptBroadcaster::removeSource(const juce::var& m)
{
    if (refuseWhileRealtimeDelivery())
        return false;

    return removeFirstWithHash(itemLock, sources, Metadata::parse(m, true).hash);
}

void ScriptBroadcaster::removeAllListeners()
{
    if (refuseWhileRealtimeDelivery())
        return;

    TargetList old;
    ReadWriteSpinLock::ScopedWriteLock sl(itemLock);
    old.swap(targets);
}

void ScriptBroadcaster::removeAllSources()
{
    if (refuseWhileRealtimeDelivery())
        return;

    SourceList old;
    ReadWriteSpinLock::ScopedWriteLock sl(itemLock);
    old.swap(sources);
}

void ScriptBroadcaster::refreshContextMenuState()
{
    for (const auto& s : getSources())
        s->refreshItemStates();
}

// State --------------------------------------------------------------------------------------------

juce::Array<juce::var> ScriptBroadcaster::getLastValues() const
{
    ReadWriteSpinLock::ScopedReadLock sl(lock);
    return lastValues;
}

void ScriptBroadcaster::setLastValues(const juce::Array<juce::var>& newValues)
{
    // Always one value per argument: reads by argument index stay inside the list.
    auto fitted = newValues;
    fitted.resize(getNumArguments());

    ReadWriteSpinLock::ScopedWriteLock sl(lock);
    lastValues.swapWith(fitted);
}

juce::String ScriptBroadcaster::getLastResult() const
{
    const juce::SpinLock::ScopedLockType sl(resultLock);
    return lastResult;
}

void ScriptBroadcaster::setLastResult(const juce::Result& r)
{
    const juce::SpinLock::ScopedLockType sl(resultLock);
    lastResult = r.getErrorMessage();
}

Processor* ScriptBroadcaster::getOwningProcessor() const
{
    return getScriptProcessor() != nullptr ? ownerAsProcessor : nullptr;
}

bool ScriptBroadcaster::isPrimitiveArray(const juce::var& value)
{
    auto* a = value.getArray();

    if (a == nullptr)
        return false;

    for (const auto& v : *a)
        if (v.isObject() || v.isArray())
            return false;

    return true;
}

int ScriptBroadcaster::indexOfArgument(const juce::Identifier& id) const
{
    return argumentIds.indexOf(id);
}

// The broadcaster as a function, as an object with properties and for the debugger -----------------

juce::Result ScriptBroadcaster::call(MivoJavascriptEngine*, const juce::var::NativeFunctionArgs& args, juce::var* returnValue)
{
    const auto r = callAsFunction(args);

    if (returnValue != nullptr)
        *returnValue = juce::var::undefined();

    return r;
}

juce::Result ScriptBroadcaster::callAsFunction(const juce::var::NativeFunctionArgs& args)
{
    const auto currentSources = getSources();

    for (const auto& s : currentSources)
        if (s->handlesFunctionCalls())
            return s->handleFunctionCall(args);

    const int n = getNumArguments();

    if (args.numArguments != n)
        return juce::Result::fail(metadata.id.toString() + " - argument amount mismatch for connected callback. Expected: " + juce::String(n));

    juce::Array<juce::var> list;

    for (int i = 0; i < args.numArguments; ++i)
        list.add(args.arguments[i]);

    sendMessageInternal(juce::var(list), currentSources.empty());

    const auto last = getLastResult();
    return last.isEmpty() ? juce::Result::ok() : juce::Result::fail(last);
}

bool ScriptBroadcaster::assign(const juce::Identifier& id, const juce::var& newValue)
{
    const int index = indexOfArgument(id);

    if (index < 0)
    {
        reportScriptError("This broadcaster doesn't have a " + id.toString() + " property");
        return true;
    }

    bool changed = queueEnabled.load();

    if (! changed)
    {
        ReadWriteSpinLock::ScopedReadLock sl(lock);
        changed = ! (lastValues[index] == newValue);
    }

    if (! changed)
        return true;

    {
        ReadWriteSpinLock::ScopedWriteLock sl(lock);

        if (index < lastValues.size())
            lastValues.set(index, newValue);
    }

    setLastResult(sendInternal(getLastValues()));
    return true;
}

juce::var ScriptBroadcaster::getDotProperty(const juce::Identifier& id) const
{
    const int index = indexOfArgument(id);

    if (index < 0)
    {
        reportScriptError("This broadcaster doesn't have a " + id.toString() + " property");
        return juce::var::undefined();
    }

    ReadWriteSpinLock::ScopedReadLock sl(lock);
    return lastValues[index];
}

DebugInformationBase* ScriptBroadcaster::getChild(int index)
{
    if (! juce::isPositiveAndBelow(index, getNumArguments()))
        return nullptr;

    if (debugChildren.isEmpty())
    {
        juce::WeakReference<ScriptBroadcaster> weakThis(this);

        for (int i = 0; i < getNumArguments(); ++i)
        {
            const auto name = i < argumentIds.size() ? argumentIds[i].toString() : "arg" + juce::String(i);

            debugChildren.add(new LambdaValueInformation(
                [weakThis, i]() -> juce::var {
                    if (auto* b = weakThis.get())
                    {
                        ReadWriteSpinLock::ScopedReadLock sl(b->lock);
                        return b->lastValues[i];
                    }

                    return juce::var();
                },
                juce::Identifier("%PARENT%." + name), {}, DebugInformation::Constant, {}));
        }
    }

    return debugChildren[index].get();
}

// Delayed calls ------------------------------------------------------------------------------------

void ScriptBroadcaster::callWithDelay(int delayMs, const juce::var& argArray, const juce::var& function)
{
    {
        const juce::ScopedLock sl(delayLock);

        if (currentDelayedFunction != nullptr)
            currentDelayedFunction->stopTimer();
    }

    if (! argArray.isArray())
    {
        reportScriptError("argArray must be an array");
        return;
    }

    std::unique_ptr<DelayedFunction> next;

    if (WeakCallbackHolder::isCallable(function))
        next = std::make_unique<DelayedFunction>(this, function, *argArray.getArray(), delayMs, juce::var(this));

    std::unique_ptr<DelayedFunction> old;

    {
        const juce::ScopedLock sl(delayLock);
        old = std::move(currentDelayedFunction);
        currentDelayedFunction = std::move(next);
    }

    DelayedFunction::destroyOnMessageThread(std::move(old));
}

bool ScriptBroadcaster::isDelayedCallPending() const
{
    const juce::ScopedLock sl(delayLock);
    return currentDelayedFunction != nullptr && currentDelayedFunction->isTimerRunning();
}
} // namespace mivo::ScriptingObjects
