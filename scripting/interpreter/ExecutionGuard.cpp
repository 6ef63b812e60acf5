#include "scripting/interpreter/ExecutionGuard.h"

#include <pthread.h>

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

const char* findStackLimit()
{
    pthread_attr_t attributes;

    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return nullptr;

    void* stackAddress = nullptr;
    size_t stackSize = 0;
    const bool ok = pthread_attr_getstack(&attributes, &stackAddress, &stackSize) == 0;
    pthread_attr_destroy(&attributes);

    if (!ok || stackAddress == nullptr || stackSize == 0)
        return nullptr;

    // The stack grows down from stackAddress + stackSize; small stacks keep half free.
    return static_cast<const char*>(stackAddress) + juce::jmin(stackReserve, stackSize / 2);
}

bool stackIsNearlyFull()
{
    auto& state = threadState;

    if (!state.stackLimitKnown)
    {
        state.stackLimit = findStackLimit();
        state.stackLimitKnown = true;
    }

    char probe = 0;
    const char* here = &probe;
    return state.stackLimit != nullptr && here < state.stackLimit;
}
} // namespace

ExecutionGuard::ExecutionGuard(Kind k, const SourceLocation& location) : kind(k)
{
    auto& state = threadState;
    auto& depth = kind == Kind::call ? state.callDepth : state.parseDepth;
    const int limit = kind == Kind::call ? maxCallDepth : maxParseDepth;

    if (depth >= limit || stackIsNearlyFull())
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

void ExecutionGuard::releaseIteratively(juce::var value)
{
    // The common case (numbers, strings, shared objects) frees nothing nested: no work list.
    if (auto* d = value.getDynamicObject(); d == nullptr || d->getReferenceCount() > 1)
        return;

    std::vector<juce::var> pending;
    pending.push_back(std::move(value));

    while (!pending.empty())
    {
        juce::var v = std::move(pending.back());
        pending.pop_back();

        // Only objects tell their reference count (a var's array does not): an object someone
        // else still holds frees nothing nested when v goes.
        auto* d = v.getDynamicObject();

        if (d == nullptr || d->getReferenceCount() > 1)
            continue;

        {
            auto& properties = d->getProperties();

            for (int i = 0; i < properties.size(); ++i)
                pending.push_back(std::move(*properties.getVarPointerAt(i)));

            properties.clear();
        }
    }
}

ExecutionGuard::ScopedDeadline::~ScopedDeadline()
{
    threadState.deadline = previous;
    threadState.hasDeadline = wasSet;
}
} // namespace mivo
