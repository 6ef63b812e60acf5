/*
 * Handles the misses of the call site cache: it does the full lookup, then stores the answer in
 * one atomic word for the inline fast path. An answer that does not fit its word is returned but
 * not remembered.
 */
#include "scripting/interpreter/nodes/ApiCallSiteCache.h"

#include "toolkit/ClassCastCache.h"

namespace mivo
{
ConstScriptingObject* ApiCallSiteCache::findAndRemember(juce::ReferenceCountedObject& object, juce::uint64 key) const
{
    auto* scriptObject = castRemembered<ConstScriptingObject>(&object);

    if (key == 0)
        return scriptObject;

    // The shortcut casts statically, so a class is kept only when that lands on the same object.
    if (scriptObject == nullptr)
        otherClass.store(key, std::memory_order_relaxed);
    else if (static_cast<juce::ReferenceCountedObject*>(scriptObject) == &object)
        scriptObjectClass.store(key, std::memory_order_relaxed);

    return scriptObject;
}

void ApiCallSiteCache::findAndRememberFunction(const ApiClass& object, const juce::Identifier& name, int& index, int& numArgs) const
{
    object.findFunction(name, index, numArgs);

    const auto serial = object.getFunctionTableSerial();

    // Serial 0 marks an empty entry, and a negative index would overwrite the serial bits.
    if (serial == 0 || index < 0 || (serial >> (64 - slotBits)) != 0)
        return;

    // Serial 5, index 3 and 2 arguments give 5 * 512 + 3 * 8 + 2 = 2586; findFunction shifts and
    // masks them out again.
    functionSlot.store((serial << slotBits) | (static_cast<juce::uint64>(index) << argumentBits) | static_cast<juce::uint64>(numArgs),
                       std::memory_order_relaxed);
}
} // namespace mivo
