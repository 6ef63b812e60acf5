#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

namespace mivo
{
/** dynamic_cast<T*>(object), asked once per type of object and thread.

    The walks of a module tree cast every module to the kind they look for, and most casts fail (a
    tree is mostly modulation chains), each searching the class hierarchy. Where the cast leads
    depends only on the object's type: no class of ours has virtual bases, so the way from B to T
    is one fixed distance per type (or none). The distance is remembered per thread in a few slots,
    looked up by the object's type information.
*/
template <class T, class B>
T* castByType(B* object) noexcept
{
    static_assert(std::is_polymorphic<B>::value, "the object's type is read from its virtual table");

    if (object == nullptr)
        return nullptr;

    constexpr std::ptrdiff_t noCast = PTRDIFF_MIN;
    constexpr unsigned numSlots = 16;

    struct Slot
    {
        const std::type_info* type;
        std::ptrdiff_t distance;
    };

    static thread_local Slot slots[numSlots] {};
    static thread_local unsigned nextSlot = 0;

    const auto* type = &typeid(*object);
    auto* bytes = reinterpret_cast<char*>(const_cast<typename std::remove_cv<B>::type*>(object));

    for (const auto& s : slots)
        if (s.type == type)
            return s.distance == noCast ? nullptr : reinterpret_cast<T*>(bytes + s.distance);

    auto* result = dynamic_cast<T*>(object);
    const auto distance = result == nullptr ? noCast
                                            : reinterpret_cast<const char*>(result) - static_cast<const char*>(bytes);
    slots[nextSlot++ % numSlots] = { type, distance };
    return result;
}
} // namespace mivo
