#pragma once

#include "scripting/interpreter/core/ScriptingObject.h"

#include <atomic>
#include <typeinfo>

namespace mivo
{
/** What one call site of a method on a native script object remembers between its runs: the
    class of object it last saw (so that it need not dynamic_cast every object to tell whether it
    is a script object) and the slot it found for the method (so that it need not search the
    function tables by name).

    One syntax tree runs on several threads at once (the audio thread's MIDI callbacks and the
    scripting thread), so each entry is one word, written whole and only ever holding immutable
    facts: "objects of this class, seen through this base, are (or are not) script objects" and
    "tables with this serial hold the method at this slot". A thread that reads an entry another
    one is replacing sees either the old or the new fact, both true; a miss asks again.
*/
class ApiCallSiteCache
{
public:
    /** The object as a script object, or null when it is none. */
    ConstScriptingObject* findScriptObject(juce::ReferenceCountedObject& object) const
    {
        const auto key = classKey(object);

        if (key != 0)
        {
            if (key == scriptObjectClass.load(std::memory_order_relaxed))
                return static_cast<ConstScriptingObject*>(&object);

            if (key == otherClass.load(std::memory_order_relaxed))
                return nullptr;
        }

        return findAndRemember(object, key);
    }

    /** As ApiClass::findFunction, from the entry when the object's tables are the ones it names. */
    void findFunction(const ApiClass& object, const juce::Identifier& name, int& index, int& numArgs) const
    {
        const auto serial = object.getFunctionTableSerial();
        const auto entry = functionSlot.load(std::memory_order_relaxed);

        if (serial != 0 && (entry >> slotBits) == serial)
        {
            index = static_cast<int>((entry >> argumentBits) & indexMask);
            numArgs = static_cast<int>(entry & argumentMask);
            return;
        }

        findAndRememberFunction(object, name, index, numArgs);
    }

    /** Forgets the method's slot (the call site now names another method). */
    void forgetFunction() noexcept { functionSlot.store(0, std::memory_order_relaxed); }

private:
    /** The class of the object and the place of the ReferenceCountedObject part it is seen
        through, in one word; 0 when they do not fit. Two bases of one class are told apart. */
    static juce::uint64 classKey(const juce::ReferenceCountedObject& object) noexcept
    {
        const auto type = reinterpret_cast<juce::uint64>(&typeid(object));
        const auto offset = reinterpret_cast<const char*>(&object) - static_cast<const char*>(dynamic_cast<const void*>(&object));

        if ((type >> typeBits) != 0 || offset < 0 || offset >= (1 << (64 - typeBits)))
            return 0;

        return type | (static_cast<juce::uint64>(offset) << typeBits);
    }

    ConstScriptingObject* findAndRemember(juce::ReferenceCountedObject& object, juce::uint64 key) const;
    void findAndRememberFunction(const ApiClass& object, const juce::Identifier& name, int& index, int& numArgs) const;

    static constexpr int typeBits = 48;
    static constexpr int argumentBits = 3, indexBits = 6, slotBits = argumentBits + indexBits;
    static constexpr juce::uint64 argumentMask = (1 << argumentBits) - 1, indexMask = (1 << indexBits) - 1;

    static_assert(ApiClass::maxArguments <= static_cast<int>(argumentMask) && ApiClass::maxFunctions <= static_cast<int>(indexMask));

    mutable std::atomic<juce::uint64> scriptObjectClass { 0 }, otherClass { 0 }, functionSlot { 0 };
};
} // namespace mivo
