/*
 * Fills the slots from the front and frees none before destruction, so a name keeps its index for
 * life. Only addRegister names a slot and makes its lock. Lookups by name stop at numUsed, while
 * access by index reaches all 32 slots.
 */
#include "scripting/interpreter/data/VarRegister.h"

namespace mivo
{
// The values go while the locks still exist; member destruction alone would free the locks first.
// All slots are visited because an unnamed one can hold a value too.
VarRegister::~VarRegister()
{
    for (int i = 0; i < numRegisters; ++i)
    {
        values[i] = juce::var();
        names[i] = {};
    }
}

void VarRegister::addRegister(const juce::Identifier& name, const juce::var& value)
{
    for (int i = 0; i < numRegisters; ++i)
    {
        // An existing name is met before the first free slot. With "a" and "b" stored, adding "b"
        // overwrites slot 1 and adding "c" takes slot 2.
        if (names[i] == name || names[i].isNull())
        {
            if (locks[i] == nullptr)
                locks[i] = std::make_unique<juce::ReadWriteLock>();

            names[i] = name;
            values[i] = value;

            // A null name also lands in the first free slot, but that slot stays uncounted and the
            // next new name takes it over.
            if (!name.isNull())
                numUsed = juce::jmax(numUsed, i + 1);

            return;
        }
    }
}

int VarRegister::getRegisterIndex(const juce::Identifier& name) const noexcept
{
    // addRegister fills the slots from the front: the first empty one ends the names.
    for (int i = 0; i < numUsed; ++i)
        if (names[i] == name)
            return i;

    return -1;
}

int VarRegister::getNumUsedRegisters() const noexcept
{
    return numUsed;
}

juce::Identifier VarRegister::getRegisterId(int index) const noexcept
{
    return juce::isPositiveAndBelow(index, numRegisters) ? names[index] : juce::Identifier();
}

const juce::var& VarRegister::getRegisterValue(int index) const noexcept
{
    return juce::isPositiveAndBelow(index, numRegisters) ? values[index] : spare;
}

juce::var* VarRegister::getRegisterValuePointer(int index) noexcept
{
    return juce::isPositiveAndBelow(index, numRegisters) ? values + index : nullptr;
}

juce::ReadWriteLock& VarRegister::getLock(int index) noexcept
{
    jassert(juce::isPositiveAndBelow(index, numRegisters));

    if (auto* own = locks[juce::jlimit(0, numRegisters - 1, index)].get())
        return *own;

    // No node refers to a slot without a name: this is never reached by a running script.
    static juce::ReadWriteLock unnamedSlots;
    return unnamedSlots;
}
} // namespace mivo
