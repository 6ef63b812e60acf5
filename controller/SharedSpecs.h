#pragma once

namespace mivo::SharedSpecs
{
/** Plain members that one thread writes under the audio lock while others read them without it
    (the audio thread's bookkeeping, the loading thread's oversampling change): every such access
    goes through these, atomic accesses of the member itself, so no reader sees a torn value and
    the thread sanitizer sees the order. */
template <typename T>
T read(const T& value) noexcept
{
    T result;
    __atomic_load(&value, &result, __ATOMIC_ACQUIRE);
    return result;
}

template <typename T>
void write(T& value, T newValue) noexcept
{
    __atomic_store(&value, &newValue, __ATOMIC_RELEASE);
}
} // namespace mivo::SharedSpecs
