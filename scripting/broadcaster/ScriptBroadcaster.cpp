#include "scripting/broadcaster/ScriptBroadcaster.h"

#include "modules/core/Processor.h"
#include "scripting/broadcaster/BroadcasterDelayedFunction.h"
#include "scripting/broadcaster/BroadcasterListenerBase.h"
#include "scripting/broadcaster/BroadcasterTargetBase.h"
#include "scripting/broadcaster/targets/OtherBroadcasterTarget.h"
#include "scripting/interpreter/debug/DebugPopupMaker.h"
#include "scripting/interpreter/debug/ScriptDebugInformation.h"
#include "scripting/interpreter/nodes/NumberAccess.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace mivo::ScriptingObjects
{
namespace
{
// A message's values are mostly plain numbers: NumberAccess reads, compares and writes them without
// juce::var's calls through its type table, and everything else takes var's own way.

[[gnu::always_inline]] inline bool isUnset(const juce::var& v)
{
    return ! NumberAccess::isNumber(v) && (v.isUndefined() || v.isVoid());
}

/** a == b as juce::var answers it (doubles equal within an epsilon, integers exactly). */
[[gnu::always_inline]] inline bool equalValues(const juce::var& a, const juce::var& b)
{
    PlainNumber x, y;

    if (! NumberAccess::read(a, x) || ! NumberAccess::read(b, y))
        return a == b;

    if (x.isDouble || y.isDouble)
        return std::abs(y.asDouble() - x.asDouble()) < std::numeric_limits<double>::epsilon();

    return x.integer == y.integer;
}

/** slot = value for anything but a number over a number: the same object again (the sending
    component) keeps its count as it is. */
void assignOther(juce::var& slot, const juce::var& value)
{
    if (value.isObject())
        if (auto* object = value.getObject(); object != nullptr && object == slot.getObject())
            return;

    slot = value;
}

/** slot = value, a number over a number copied in place. */
[[gnu::always_inline]] inline void assignValue(juce::var& slot, const juce::var& value)
{
    if (! NumberAccess::copyNumber(slot, value))
        assignOther(slot, value);
}

const juce::var missingElement;

/** Element i without a copy (object values would be counted up and down); void past the end. */
inline const juce::var& elementOf(const juce::Array<juce::var>& list, int i)
{
    return i < list.size() ? list.getReference(i) : missingElement;
}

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
    // JUCE's master makes its shared pointer at the first weak reference, unguarded: made here,
    // before the broadcaster is known to any thread, the audio, message and scripting threads
    // that later take references only read it.
    masterReference.getSharedPointer(this);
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

    // The sources go first: none may send into the broadcaster while its targets are destroyed.
    changeList(sources, [](SourceList& l) { l.clear(); });
    changeList(targets, [](TargetList& l) { l.clear(); });
    destroyRetiredTargets();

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

    // Looked up once: every element access through the var would look for the array again.
    const auto* array = NumberAccess::readArray(args);

    if (array != nullptr ? array->size() != n : n != 1)
    {
        // The timer's parked values are dropped silently: no script is running to hear about it.
        if (! sendingFromTimer.load())
            reportScriptError("argument amount mismatch. Expected: " + juce::String(n));

        return;
    }

    if (sync && realtimeMode.load())
    {
        setLastResult(deliverRealtime(args));
        return;
    }

    sendValueList(array != nullptr ? array->getRawDataPointer() : &args, sync);
}

void ScriptBroadcaster::ValueLock::enterAsNewOwner(juce::Thread::ThreadID me) noexcept
{
    // Sections under the lock copy a few values; only a realtime delivery holds it longer.
    for (int attempt = 0;; ++attempt)
    {
        juce::Thread::ThreadID expected = nullptr;

        if (owner.load(std::memory_order_relaxed) == nullptr && owner.compare_exchange_weak(expected, me, std::memory_order_acquire))
        {
            depth = 1;
            return;
        }

        if (attempt < 64)
        {
#if defined(__x86_64__) || defined(__i386__)
            _mm_pause();
#endif
        }
        else
            juce::Thread::yield();
    }
}

bool ScriptBroadcaster::ValueLock::tryEnter() noexcept
{
    const auto me = currentThread();

    if (owner.load(std::memory_order_relaxed) == me)
    {
        ++depth;
        return true;
    }

    juce::Thread::ThreadID expected = nullptr;

    if (! owner.compare_exchange_strong(expected, me, std::memory_order_acquire))
        return false;

    depth = 1;
    return true;
}

void ScriptBroadcaster::SpareList::fill(const juce::var* values, int n)
{
    if (list.size() != n)
    {
        list.clearQuick();
        list.addArray(values, n);
        return;
    }

    for (int i = 0; i < n; ++i)
        assignValue(list.getReference(i), values[i]);
}

void ScriptBroadcaster::SpareList::giveBack() noexcept
{
    // Values that may hold objects go now; numbers stay, for the next send to overwrite in place.
    for (auto& v : list)
        if (! NumberAccess::isNumber(v))
            v = juce::var();

    lent.store(false, std::memory_order_release);
}

bool ScriptBroadcaster::storeIfChanged(const juce::var* newValues)
{
    jassert(lock.isHeldByCurrentThread());
    const int n = getNumArguments();
    bool changed = queueEnabled.load() || forceSend.load();

    for (int i = 0; i < n && ! changed; ++i)
        changed = ! equalValues(newValues[i], elementOf(lastValues, i));

    if (! changed)
        return false;

    if (lastValues.size() != n)
    {
        lastValues = juce::Array<juce::var>(newValues, n);
        return true;
    }

    for (int i = 0; i < n; ++i)
        assignValue(lastValues.getReference(i), newValues[i]);

    return true;
}

void ScriptBroadcaster::sendValueList(const juce::var* newValues, bool sync)
{
    if (sync)
    {
        sendSyncValues(newValues);
        return;
    }

    bool changed = false;

    {
        // One section compares and stores: nothing can change the values in between.
        const ValueLock::Scoped sl(lock);
        changed = storeIfChanged(newValues);
    }

    if (! changed || bypassed.load())
        return;

    // With the queue on, the job keeps this message's own values, not the stored ones: another
    // thread's message may have replaced those already. Without it, the job reads them when it runs.
    const bool queue = queueEnabled.load();
    queueAsyncDelivery(queue, queue ? juce::Array<juce::var>(newValues, getNumArguments()) : juce::Array<juce::var>());
}

void ScriptBroadcaster::sendSyncValues(const juce::var* newValues)
{
    const int n = getNumArguments();
    std::optional<SpareList> own; // for a send that finds the spare list lent out
    juce::Array<juce::var>* list = nullptr;
    Delivery delivery;

    {
        // One section compares, stores, makes the delivery's own copy and counts the delivery in:
        // a send pays for the lock once on its way in.
        const ValueLock::Scoped sl(lock);

        if (! storeIfChanged(newValues) || bypassed.load())
            return;

        bool anyUnset = false;

        for (int i = 0; i < n && ! anyUnset; ++i)
            anyUnset = isUnset(newValues[i]);

        if (! anyUnset)
        {
            auto* spare = spareList.take();

            if (spare == nullptr)
                spare = &own.emplace();

            spare->fill(newValues, n);
            list = &spare->list;
            enterDelivery(delivery, false);
        }
    }

    // Nothing is delivered while a value is unset, and that counts as done.
    auto failure = juce::Result::ok();
    const bool ok = list == nullptr || deliverCounted(delivery, *list, failure);

    if (list == &spareList.list)
        spareList.giveBack();

    // Success after success leaves the result as it is.
    if (! ok || ! lastResultEmpty.load())
        setLastResult(failure);
}

juce::Result ScriptBroadcaster::deliverRealtime(const juce::var& args)
{
    // The audio thread must not wait: a message that meets a reader or writer is dropped.
    if (! lock.tryEnter())
        return juce::Result::ok();

    const auto* array = NumberAccess::readArray(args);
    const int n = juce::jmin(lastValues.size(), array != nullptr ? array->size() : 1);

    for (int i = 0; i < n; ++i)
        lastValues.getReference(i) = array != nullptr ? array->getReference(i) : args;

    const auto r = sendInternal(lastValues);
    lock.exit();
    return r;
}

void ScriptBroadcaster::queueAsyncDelivery(bool queue, juce::Array<juce::var> captured)
{
    // A burst finds the job queued with a plain read: only its first send exchanges the flag.
    if (! queue && (asyncPending.load() || asyncPending.exchange(true)))
        return;

    auto* owner = getScriptProcessor();

    if (owner == nullptr || ! owner->acceptsCallbackJobs())
    {
        asyncPending.store(false);
        setLastResult(sendInternal(lastValues));
        return;
    }

    juce::WeakReference<ScriptBroadcaster> weakThis(this);

    const bool added = owner->addCallbackJob(true, [weakThis, captured, queue](ScriptEngineOwner*) {
        auto* b = weakThis.get();

        if (b == nullptr)
            return juce::Result::fail("dangling listener");

        if (queue)
            return b->sendValues(captured, true);

        // Cleared before the delivery: a send that comes while it runs queues the next job
        // instead of being lost behind values already handed out.
        b->asyncPending.store(false);
        return b->sendValues(b->getLastValues(), true);
    });

    if (! added && ! queue)
        asyncPending.store(false);
}

juce::Result ScriptBroadcaster::sendInternal(const juce::Array<juce::var>& values)
{
    return sendValues(values, false);
}

juce::Result ScriptBroadcaster::sendValues(const juce::Array<juce::var>& values, bool isPrivateCopy)
{
    auto failure = juce::Result::ok();
    deliverValues(values, isPrivateCopy, failure);
    return failure;
}

bool ScriptBroadcaster::deliverValues(const juce::Array<juce::var>& values, bool isPrivateCopy, juce::Result& failure)
{
    const int n = getNumArguments();
    const bool realtime = realtimeMode.load();
    juce::Array<juce::var> copy;
    Delivery delivery;

    {
        // A realtime delivery already holds the lock: entering again costs nothing.
        const ValueLock::Scoped sl(lock);

        for (int i = 0; i < n; ++i)
            if (isUnset(elementOf(values, i)))
                return true;

        // One private copy for the whole delivery: every target hears the message as it was sent,
        // also when an earlier target changes the broadcaster's values meanwhile.
        if (! isPrivateCopy && ! realtime)
            copy = values;

        enterDelivery(delivery, realtime);
    }

    const auto& delivered = isPrivateCopy || realtime ? values : copy;

    if (! realtime)
        return deliverCounted(delivery, delivered, failure);

    const bool ok = admitDelivery(delivery, failure) && deliverInRealtime(delivered, failure);
    leaveDelivery(delivery);
    return ok;
}

void ScriptBroadcaster::enterDelivery(Delivery& delivery, bool realtime)
{
    jassert(lock.isHeldByCurrentThread());

    // The nesting is counted for the first thread in; deliveries of other threads meanwhile are not.
    const auto me = ValueLock::currentThread();

    // Acquire: a slot given back comes with its depth back at 0.
    const auto current = deliveryThread.load(std::memory_order_acquire);

    if (current == me || current == nullptr)
    {
        deliveryThread.store(me, std::memory_order_relaxed);
        deliveryDepth.store(deliveryDepth.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        delivery.nested = true;
    }

    // A realtime delivery walks the item list under its lock instead of being counted. The nesting
    // thread's depth counts its own deliveries; the others are counted in deliveriesInFlight.
    if (! realtime)
    {
        if (! delivery.nested)
            deliveriesInFlight.store(deliveriesInFlight.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);

        delivery.list = deliveryTargets.load(std::memory_order_relaxed);
    }
}

void ScriptBroadcaster::leaveDelivery(Delivery& delivery)
{
    bool retired = false;

    if (delivery.nested)
    {
        // Only this thread changes its depth and gives the slot back: no lock needed to leave. A
        // writer that reads the depth under the lock sees the walk of the list done once it is 0.
        const int depth = deliveryDepth.load(std::memory_order_relaxed) - 1;
        deliveryDepth.store(depth, std::memory_order_release);

        if (depth == 0)
            deliveryThread.store(nullptr, std::memory_order_release);

        retired = delivery.list != nullptr && hasRetiredTargets.load(std::memory_order_acquire);
    }
    else if (delivery.list != nullptr)
    {
        const ValueLock::Scoped sl(lock);
        deliveriesInFlight.store(deliveriesInFlight.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
        retired = hasRetiredTargets.load(std::memory_order_relaxed);
    }

    if (retired)
        destroyRetiredTargets();
}

bool ScriptBroadcaster::admitDelivery(const Delivery& delivery, juce::Result& failure)
{
    if (delivery.nested && deliveryDepth.load(std::memory_order_relaxed) > maxForwardingDepth)
    {
        errorBroadcaster.sendMessage(juce::sendNotificationAsync, nullptr, metadata.id.toString() + ": " + recursionError);
        failure = juce::Result::fail(recursionError);
        return false;
    }

    // Only the debug display reads it (for its flash): a count lost between threads does no harm.
    messageCounter.store(messageCounter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return true;
}

bool ScriptBroadcaster::deliverInRealtime(const juce::Array<juce::var>& values, juce::Result& failure)
{
    // No copies and no waiting: the list is walked under the read side when it is free.
    ReadWriteSpinLock::ScopedTryRead sl(itemLock);

    if (! sl.ok())
        return true;

    const auto me = ReadWriteSpinLock::getCurrentThreadId();
    const auto previous = realtimeDeliveryThread.exchange(me);

    for (const auto& t : *targets)
    {
        if (! t->deliver(values, failure))
        {
            realtimeDeliveryThread.store(previous);
            sendErrorMessage(t.get(), failure.getErrorMessage());
            return false;
        }
    }

    realtimeDeliveryThread.store(previous);
    return true;
}

bool ScriptBroadcaster::deliverCounted(Delivery& delivery, const juce::Array<juce::var>& values, juce::Result& failure)
{
    const struct Leave
    {
        ~Leave() { b.leaveDelivery(d); }
        ScriptBroadcaster& b;
        Delivery& d;
    } leave { *this, delivery };

    if (! admitDelivery(delivery, failure))
        return false;

    // The list counted in with: a writer that replaces it meanwhile retires it until no delivery is.
    for (const auto& t : *delivery.list)
    {
        if (! t->deliver(values, failure))
        {
            sendErrorMessage(t.get(), metadata.id.toString() + ": " + failure.getErrorMessage());
            return false;
        }
    }

    if (numSources.load() == 0)
        return true;

    if (const auto currentSources = getSourceList(); ! currentSources->empty())
    {
        const auto current = getLastValues();

        for (const auto& s : *currentSources)
            s->messageDelivered(current);
    }

    return true;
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

    sendingFromTimer.store(true);
    sendMessage(args, false);
    sendingFromTimer.store(false);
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

std::shared_ptr<const ScriptBroadcaster::TargetList> ScriptBroadcaster::getTargetList() const
{
    ReadWriteSpinLock::ScopedReadLock sl(itemLock);
    return targets;
}

std::shared_ptr<const ScriptBroadcaster::SourceList> ScriptBroadcaster::getSourceList() const
{
    ReadWriteSpinLock::ScopedReadLock sl(itemLock);
    return sources;
}

template <typename List, typename Change>
void ScriptBroadcaster::changeList(std::shared_ptr<const List>& list, Change&& change)
{
    std::shared_ptr<const List> old;
    bool retired = false;

    {
        ReadWriteSpinLock::ScopedWriteLock sl(itemLock);
        auto next = std::make_shared<List>(*list);
        change(*next);
        old = std::move(list);
        list = std::move(next);

        if constexpr (std::is_same_v<List, TargetList>)
        {
            const ValueLock::Scoped vl(lock);
            deliveryTargets.store(list.get(), std::memory_order_relaxed);

            // A delivery that counted itself in may still walk the old list.
            if (isAnyDeliveryCounted())
            {
                retiredTargets.push_back(std::move(old));
                hasRetiredTargets.store(true, std::memory_order_relaxed);
                retired = true;
            }
        }
    }

    // Items that left the list are destroyed here, outside the lock, unless a delivery holds them;
    // a retired list goes now if its deliveries ended while it was retired.
    old.reset();

    if (retired)
        destroyRetiredTargets();
}

void ScriptBroadcaster::destroyRetiredTargets()
{
    std::vector<std::shared_ptr<const TargetList>> doomed;

    {
        ReadWriteSpinLock::ScopedWriteLock sl(itemLock);
        const ValueLock::Scoped vl(lock);

        // A delivery counted in now reads the current list, never a retired one; one counted in
        // before may still walk a retired list.
        if (isAnyDeliveryCounted())
            return;

        doomed.swap(retiredTargets);
        hasRetiredTargets.store(false, std::memory_order_relaxed);
    }
}

bool ScriptBroadcaster::isAnyDeliveryCounted() const
{
    jassert(lock.isHeldByCurrentThread());
    return deliveriesInFlight.load(std::memory_order_relaxed) != 0 || deliveryDepth.load(std::memory_order_acquire) != 0;
}

ScriptBroadcaster::TargetList ScriptBroadcaster::getTargets() const
{
    return *getTargetList();
}

ScriptBroadcaster::SourceList ScriptBroadcaster::getSources() const
{
    return *getSourceList();
}

int ScriptBroadcaster::getNumTargets() const
{
    return (int) getTargetList()->size();
}

int ScriptBroadcaster::getNumSources() const
{
    return (int) getSourceList()->size();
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

        for (const auto& t : *getTargetList())
            t->callSync(values);
    }
}

void ScriptBroadcaster::targetAdded(TargetBase& target)
{
    itemAdded(target, nullptr);

    const auto currentSources = getSourceList();

    if (! currentSources->empty())
    {
        for (const auto& s : *currentSources)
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

    changeList(targets, [&target](TargetList& l) { l.insert(l.begin() + findInsertIndex(l, target), std::move(target)); });
}

void ScriptBroadcaster::addSource(SourcePtr source)
{
    if (source == nullptr || refuseWhileRealtimeDelivery())
        return;

    changeList(sources, [&source](SourceList& l) { l.push_back(source); });
    numSources.store(getNumSources());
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

    changeList(targets, [&t](TargetList& l) { l.push_back(std::move(t)); });
    return juce::Result::ok();
}

template <typename List>
bool ScriptBroadcaster::removeFirstWithId(std::shared_ptr<const List>& list, const juce::var& metadataValue)
{
    const auto hash = Metadata::parse(metadataValue, true).hash;

    if (hash == 0 || refuseWhileRealtimeDelivery())
        return false;

    bool removed = false;

    changeList(list, [&](List& l) {
        const auto it = std::find_if(l.begin(), l.end(), [hash](const auto& item) { return item->metadata.hash == hash; });

        if (it != l.end())
        {
            l.erase(it);
            removed = true;
        }
    });

    numSources.store(getNumSources());
    return removed;
}

bool ScriptBroadcaster::removeListener(const juce::var& idFromMetadata)
{
    return removeFirstWithId(targets, idFromMetadata);
}

bool ScriptBroadcaster::removeSource(const juce::var& m)
{
    return removeFirstWithId(sources, m);
}

void ScriptBroadcaster::removeAllListeners()
{
    if (! refuseWhileRealtimeDelivery())
        changeList(targets, [](TargetList& l) { l.clear(); });
}

void ScriptBroadcaster::removeAllSources()
{
    if (! refuseWhileRealtimeDelivery())
        changeList(sources, [](SourceList& l) { l.clear(); });

    numSources.store(getNumSources());
}

void ScriptBroadcaster::refreshContextMenuState()
{
    for (const auto& s : *getSourceList())
        s->refreshItemStates();
}

// State --------------------------------------------------------------------------------------------

juce::Array<juce::var> ScriptBroadcaster::getLastValues() const
{
    const ValueLock::Scoped sl(lock);
    return lastValues;
}

void ScriptBroadcaster::setLastValues(const juce::Array<juce::var>& newValues)
{
    // Always one value per argument: reads by argument index stay inside the list.
    auto fitted = newValues;
    fitted.resize(getNumArguments());

    const ValueLock::Scoped sl(lock);
    lastValues.swapWith(fitted);
}

juce::String ScriptBroadcaster::getLastResult() const
{
    if (lastResultEmpty.load())
        return {};

    const juce::SpinLock::ScopedLockType sl(resultLock);
    return lastResult;
}

void ScriptBroadcaster::setLastResult(const juce::Result& r)
{
    // The common case, success after success, touches nothing but the flag.
    if (r.wasOk() && lastResultEmpty.load())
        return;

    const juce::SpinLock::ScopedLockType sl(resultLock);
    lastResult = r.getErrorMessage();
    lastResultEmpty.store(lastResult.isEmpty());
}

Processor* ScriptBroadcaster::getOwningProcessor() const
{
    return getScriptProcessor() != nullptr ? ownerAsProcessor : nullptr;
}

juce::Component* ScriptBroadcaster::createPopupComponent(const juce::MouseEvent&, juce::Component*)
{
    return DebugPopupMaker<ScriptBroadcaster>::make(*this);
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
    const auto currentSources = numSources.load() > 0 ? getSourceList() : std::shared_ptr<const SourceList>();

    if (currentSources != nullptr)
        for (const auto& s : *currentSources)
            if (s->handlesFunctionCalls())
                return s->handleFunctionCall(args);

    const int n = getNumArguments();

    if (args.numArguments != n)
        return juce::Result::fail(metadata.id.toString() + " - argument amount mismatch for connected callback. Expected: " + juce::String(n));

    const bool sync = currentSources == nullptr || currentSources->empty() || forceSynchronous.load();

    if (sync && realtimeMode.load())
    {
        sendMessageInternal(juce::var(juce::Array<juce::var>(args.arguments, args.numArguments)), true);
    }
    else
    {
        sendValueList(args.arguments, sync);
    }

    // Success after success leaves the result empty: nothing to copy.
    if (lastResultEmpty.load())
        return juce::Result::ok();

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
        const ValueLock::Scoped sl(lock);
        changed = ! (lastValues[index] == newValue);
    }

    if (! changed)
        return true;

    {
        const ValueLock::Scoped sl(lock);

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

    const ValueLock::Scoped sl(lock);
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
                        const ValueLock::Scoped sl(b->lock);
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
