#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace mivo
{
/** The fixed store behind a namespace's reg variables: 32 named value slots, each named one
    with its own read-write lock that only the script's lock statements take. Slots never move, so
    the parser may keep pointers to their values.
*/
class VarRegister
{
public:
    static constexpr int numRegisters = 32;

    VarRegister() = default;
    ~VarRegister();

    /** Stores the value in the slot of that name, or names the first free slot; nothing when all are taken. */
    void addRegister(const juce::Identifier& name, const juce::var& value);

    /** The slot of the name, -1 when no slot has it. */
    int getRegisterIndex(const juce::Identifier& name) const noexcept;

    /** The index of the first free slot (32 when all are named). */
    int getNumUsedRegisters() const noexcept;

    juce::Identifier getRegisterId(int index) const noexcept;

    /** The slot's value, or the empty spare for an index outside 0 to 31. */
    const juce::var& getRegisterValue(int index) const noexcept;

    /** The slot's value, or null for an index outside 0 to 31. */
    juce::var* getRegisterValuePointer(int index) noexcept;

    /** The slot's lock, made when the slot was first named; index must be 0 to 31. A slot no
        name took has none of its own and answers one all such slots share. */
    juce::ReadWriteLock& getLock(int index) noexcept;

private:
    juce::var values[numRegisters];
    juce::Identifier names[numRegisters];

    // A lock is a few hundred bytes and an allocation of its own, and most slots are never
    // named: each is made by the compilation that names its slot, before any node refers to it.
    std::unique_ptr<juce::ReadWriteLock> locks[numRegisters];
    juce::var spare;

    // The slots are named from the front: the parser asks this count at every body it may defer.
    int numUsed = 0;

    JUCE_DECLARE_NON_COPYABLE(VarRegister)
};
} // namespace mivo
