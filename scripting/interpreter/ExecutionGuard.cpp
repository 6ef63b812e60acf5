#include "scripting/interpreter/ExecutionGuard.h"
#include "scripting/interpreter/data/SpareArrayStorage.h"

#include <array>
#include <typeinfo>

#include <pthread.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include <vector>

namespace mivo
{
namespace
{
// Native stack kept free below the deepest checked frame: the frames between two checks
// (an expression tree of the largest height, a native function, the sanitizers' padding).
constexpr size_t stackReserve = 768 * 1024;

struct ThreadState
{
    int callDepth = 0;
    int parseDepth = 0;
    const char* stackLimit = nullptr;
    bool stackLimitKnown = false;
    juce::uint32 deadline = 0;
    bool hasDeadline = false;
    unsigned int timeoutCounter = 0;
};

thread_local ThreadState threadState;

// The main thread's stack, worked out as the library's attribute query does (the top of the
// stack mapping, less the stack limit), without the query: for the main thread it reads and
// parses the whole memory map, about 0.1 ms in a host with a few hundred mappings. Only where
// nothing else can lie within the limit below the top (the kernel keeps its mappings at least
// 128 MB away) and where the kernel's layout is the usual one; otherwise nullptr.
const char* lowestMainStackAddress(const char* here)
{
    if (getpid() != (pid_t) syscall(SYS_gettid))
        return nullptr;

    rlimit limit {};

    if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY
        || limit.rlim_cur > (rlim_t) 128 * 1024 * 1024)
        return nullptr;

    // The kernel copies the program's file name first, just below the top of the stack.
    const auto* fileName = reinterpret_cast<const char*>(getauxval(AT_EXECFN));

    if (fileName == nullptr)
        return nullptr;

    const auto page = (uintptr_t) sysconf(_SC_PAGESIZE);
    const auto top = ((uintptr_t) fileName + std::strlen(fileName) + 1 + page - 1) & ~(page - 1);
    const auto size = (uintptr_t) limit.rlim_cur & ~(page - 1);
    const auto position = (uintptr_t) here;

    if (size == 0 || top < size || position >= top || position < top - size)
        return nullptr;

    return reinterpret_cast<const char*>(top - size);
}

const char* findStackLimit(const char* here)
{
    const char* lowest = ExecutionGuard::findLowestStackAddress(here);

    if (lowest == nullptr)
        return nullptr;

    // The stack grows down to lowest. Static thread-locals (large under ThreadSanitizer) sit
    // at the top of the block, so small stacks keep half of what is free below the first check.
    const size_t available = here > lowest ? static_cast<size_t>(here - lowest) : 0;
    return lowest + juce::jmin(stackReserve, available / 2);
}

bool stackIsNearlyFull(ThreadState& state)
{
    char probe = 0;
    const char* here = &probe;

    if (!state.stackLimitKnown)
    {
        state.stackLimit = findStackLimit(here);
        state.stackLimitKnown = true;
    }

    return state.stackLimit != nullptr && here < state.stackLimit;
}
} // namespace

ExecutionGuard::ParseState ExecutionGuard::getParseStateForThisThread() noexcept
{
    auto& state = threadState;
    return { state.parseDepth, state.stackLimit, state.stackLimitKnown };
}

const char* ExecutionGuard::queryLowestStackAddress()
{
    pthread_attr_t attributes;

    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return nullptr;

    void* stackAddress = nullptr;
    size_t stackSize = 0;
    const bool ok = pthread_attr_getstack(&attributes, &stackAddress, &stackSize) == 0;
    pthread_attr_destroy(&attributes);

    return ok && stackSize != 0 ? static_cast<const char*>(stackAddress) : nullptr;
}

const char* ExecutionGuard::findLowestStackAddress(const char* here)
{
    if (const char* lowest = lowestMainStackAddress(here))
        return lowest;

    return queryLowestStackAddress();
}

void ExecutionGuard::findStackLimitForThisThread(const char* here)
{
    auto& state = threadState;
    state.stackLimit = findStackLimit(here);
    state.stackLimitKnown = true;
}

ExecutionGuard::ExecutionGuard(Kind k, const SourceLocation& location) : kind(k)
{
    auto& state = threadState;
    auto& depth = kind == Kind::call ? state.callDepth : state.parseDepth;
    const int limit = kind == Kind::call ? maxCallDepth : maxParseDepth;

    if (depth >= limit || stackIsNearlyFull(state))
        location.throwError(kind == Kind::call ? "Maximum call depth exceeded" : "Script nested too deeply");

    ++depth;
}

ExecutionGuard::~ExecutionGuard()
{
    auto& state = threadState;
    --(kind == Kind::call ? state.callDepth : state.parseDepth);
}

void ExecutionGuard::checkTimeout(const SourceLocation& location)
{
    auto& state = threadState;

    if (!state.hasDeadline || (++state.timeoutCounter & 255u) != 0)
        return;

    // The millisecond counter wraps; compare the signed difference.
    if (static_cast<juce::int32>(juce::Time::getMillisecondCounter() - state.deadline) > 0)
        location.throwError("Execution timed-out: aborting");
}

void ExecutionGuard::extendDeadline(int milliseconds)
{
    if (threadState.hasDeadline && milliseconds > 0)
        threadState.deadline += static_cast<juce::uint32>(milliseconds);
}

void ExecutionGuard::extendDeadlineFromNow(int milliseconds) noexcept
{
    auto& state = threadState;

    if (! state.hasDeadline)
        return;

    const auto candidate = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(juce::jmax(0, milliseconds));

    if (static_cast<juce::int32>(candidate - state.deadline) > 0)
        state.deadline = candidate;
}

ExecutionGuard::ScopedDeadline::ScopedDeadline(double seconds)
    : previous(threadState.deadline), wasSet(threadState.hasDeadline)
{
    if (!wasSet && seconds > 0.0 && std::isfinite(seconds))
    {
        threadState.deadline = juce::Time::getMillisecondCounter()
                               + static_cast<juce::uint32>(juce::jmin(seconds, 86400.0) * 1000.0);
        threadState.hasDeadline = true;
        threadState.timeoutCounter = 0;
    }
}

namespace
{
// juce::var keeps an array in a reference-counted holder but does not tell its count. The
// holder pointer is the var's value word; the layout is checked once against a known array,
// and when it does not match arrays are released the ordinary way.
juce::ReferenceCountedObject* readArrayHolder(const juce::var& v) noexcept
{
    static_assert(sizeof(juce::var) == 2 * sizeof(void*), "unexpected juce::var layout");

    juce::ReferenceCountedObject* holder = nullptr;
    std::memcpy(&holder, reinterpret_cast<const char*>(&v) + sizeof(void*), sizeof(holder));
    return holder;
}

bool arrayHolderLayoutIsKnown()
{
    static const bool known = [] {
        juce::var a { juce::Array<juce::var>() };
        auto* holder = readArrayHolder(a);
        const auto* arrayAddress = reinterpret_cast<const char*>(a.getArray());
        const auto* holderAddress = reinterpret_cast<const char*>(holder);

        if (holder == nullptr || arrayAddress < holderAddress || arrayAddress > holderAddress + 64
            || holder->getReferenceCount() != 1)
            return false;

        const juce::var copy(a);
        return holder->getReferenceCount() == 2;
    }();

    return known;
}

/** The object as a dynamic object, or null. Whether a type is one is remembered for the last few
    types: arrays of hundreds of objects of one native type are let go without a cast each. */
juce::DynamicObject* asDynamicObject(juce::ReferenceCountedObject* o)
{
    struct Entry
    {
        const std::type_info* type = nullptr;
        bool isDynamic = false;
    };

    thread_local std::array<Entry, 4> recent {};
    thread_local size_t next = 0;
    const auto* type = &typeid(*o);

    for (const auto& e : recent)
        if (e.type == type)
            return e.isDynamic ? static_cast<juce::DynamicObject*>(o) : nullptr;

    auto* d = dynamic_cast<juce::DynamicObject*>(o);

    // A static_cast from the base is only right where the object is a DynamicObject at that address.
    const bool cacheable = d == nullptr || static_cast<juce::DynamicObject*>(o) == d;

    if (cacheable)
    {
        recent[next] = { type, d != nullptr };
        next = (next + 1) % recent.size();
    }

    return d;
}

/** True for arrays and dynamic objects, whatever their counts: values that may hold more. */
bool mayHoldContainers(const juce::var& v)
{
    if (v.isArray())
        return true;

    auto* o = v.getObject();
    return o != nullptr && asDynamicObject(o) != nullptr;
}

/** True when dropping v frees a container whose elements could hold further containers. */
bool isLastOwnerOfContainer(const juce::var& v)
{
    if (v.isArray())
        return arrayHolderLayoutIsKnown() && readArrayHolder(v)->getReferenceCount() == 1 && !v.getArray()->isEmpty();

    // The count first: the type test is a dynamic_cast, and most objects let go are shared.
    auto* o = v.getObject();

    if (o == nullptr || o->getReferenceCount() != 1)
        return false;

    auto* d = asDynamicObject(o);
    return d != nullptr && d->getProperties().size() > 0;
}
} // namespace

const juce::ReferenceCountedObject* ExecutionGuard::findArrayHolder(const juce::var& value) noexcept
{
    return value.isArray() && arrayHolderLayoutIsKnown() ? readArrayHolder(value) : nullptr;
}

void ExecutionGuard::releaseIteratively(juce::var value)
{
    // The common case (numbers, strings, shared objects) frees nothing nested: no work list.
    if (!value.isObject() || !isLastOwnerOfContainer(value))
        return;

    std::vector<juce::var> pending;
    pending.push_back(std::move(value));

    while (!pending.empty())
    {
        juce::var v = std::move(pending.back());
        pending.pop_back();

        // A container someone else still holds frees nothing nested when v goes.
        if (!isLastOwnerOfContainer(v))
            continue;

        if (auto* a = v.getArray())
        {
            // Only containers can nest; other objects (a selection's native ones) go with the
            // array, in its order, without a trip through the work list.
            for (auto& element : *a)
                if (mayHoldContainers(element))
                    pending.push_back(std::move(element));

            // Nobody else holds the array: its storage may serve the next large one.
            const int numElements = a->size();
            a->clearQuick();
            SpareArrayStorage::keep(*a, numElements);
            continue;
        }

        auto& properties = v.getDynamicObject()->getProperties();

        for (int i = 0; i < properties.size(); ++i)
            if (auto* p = properties.getVarPointerAt(i); p->isObject())
                pending.push_back(std::move(*p));

        properties.clear();
    }
}

ExecutionGuard::ScopedDeadline::~ScopedDeadline()
{
    threadState.deadline = previous;
    threadState.hasDeadline = wasSet;
}
} // namespace mivo
