#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace mivo
{
/** Sets a polyphony handler's current voice back to -1 when the scope ends.

    The handler needs `bool isEnabled() const` and an atomic `currentVoiceIndex`. A handler that is
    not enabled (a monophonic one) is left alone.
*/
template <typename HandlerType>
class ScopedCurrentVoiceReset
{
public:
    explicit ScopedCurrentVoiceReset(HandlerType* h) noexcept : handler(h) {}

    ~ScopedCurrentVoiceReset()
    {
        if (handler != nullptr && handler->isEnabled())
            handler->currentVoiceIndex.store(-1);
    }

    ScopedCurrentVoiceReset(ScopedCurrentVoiceReset&& other) noexcept : handler(other.handler) { other.handler = nullptr; }
    ScopedCurrentVoiceReset(const ScopedCurrentVoiceReset&) = delete;
    ScopedCurrentVoiceReset& operator=(const ScopedCurrentVoiceReset&) = delete;

private:
    HandlerType* handler;
};

template <typename HandlerType>
[[nodiscard]] ScopedCurrentVoiceReset<HandlerType> resetCurrentVoiceAtScopeEnd(HandlerType* handler) noexcept
{
    return ScopedCurrentVoiceReset<HandlerType>(handler);
}

template <typename HandlerType>
[[nodiscard]] ScopedCurrentVoiceReset<HandlerType> resetCurrentVoiceAtScopeEnd(HandlerType& handler) noexcept
{
    return ScopedCurrentVoiceReset<HandlerType>(&handler);
}

/** Writes a saved voice index back when the scope ends, if the object and its target still exist.

    The object is reached through a weak reference and offers `getVoiceIndexTarget()`: a pointer to
    the voice-index field to write (an int or an atomic int), or nullptr when its target is gone.
*/
template <typename ObjectType>
class ScopedVoiceIndexRestore
{
public:
    ScopedVoiceIndexRestore(juce::WeakReference<ObjectType> o, int indexToRestore) noexcept
        : object(std::move(o)), savedIndex(indexToRestore)
    {
    }

    ~ScopedVoiceIndexRestore()
    {
        if (! active)
            return;

        if (auto* o = object.get())
            if (auto* field = o->getVoiceIndexTarget())
                *field = savedIndex;
    }

    ScopedVoiceIndexRestore(ScopedVoiceIndexRestore&& other) noexcept
        : object(other.object), savedIndex(other.savedIndex)
    {
        other.active = false;
    }
    ScopedVoiceIndexRestore(const ScopedVoiceIndexRestore&) = delete;
    ScopedVoiceIndexRestore& operator=(const ScopedVoiceIndexRestore&) = delete;

private:
    juce::WeakReference<ObjectType> object;
    int savedIndex;
    bool active = true;
};

template <typename ObjectType>
[[nodiscard]] ScopedVoiceIndexRestore<ObjectType> restoreVoiceIndexAtScopeEnd(juce::WeakReference<ObjectType> object,
                                                                              int savedIndex) noexcept
{
    return ScopedVoiceIndexRestore<ObjectType>(std::move(object), savedIndex);
}
} // namespace mivo
