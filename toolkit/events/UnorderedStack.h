#pragma once

#include "toolkit/events/MivoEvent.h"

#include <algorithm>
#include <cstring>

namespace mivo
{
/** A fixed array that never allocates. Removing moves the last element into the gap, so the order
    of the elements is not kept. The empty element is a value-initialised T (all zero for events).
*/
template <typename T, int Size = 256>
class UnorderedStack
{
public:
    static constexpr int capacity = Size;

    UnorderedStack() noexcept
    {
        for (auto& d : data)
            d = T {};
    }

    ~UnorderedStack() noexcept { clear(); }

    UnorderedStack(const UnorderedStack&) noexcept = default;
    UnorderedStack& operator=(const UnorderedStack&) noexcept = default;

    /** Appends an element; false when the stack is full. */
    bool push(const T& element) noexcept
    {
        if (position >= Size)
            return false;

        data[position++] = element;
        return true;
    }

    /** Appends an element, but the count stops at Size - 1: on a stack of that size the element
        goes into the spare last slot and is not counted. Stores that must keep accepting writes
        on the audio thread use this instead of push. */
    void pushKeepingSpareSlot(const T& element) noexcept
    {
        data[position] = element;
        position = position + 1 < Size ? position + 1 : Size - 1;
    }

    /** The index of the first used element that the predicate accepts, -1 when there is none. */
    template <typename Predicate>
    int indexOf(Predicate&& accepts) const noexcept
    {
        const auto* found = std::find_if(data, data + position, accepts);
        return found != data + position ? static_cast<int>(found - data) : -1;
    }

    /** Moves the last element into the slot; false for an index outside the used slots (negative included). */
    bool removeElement(int index) noexcept
    {
        if (static_cast<unsigned>(index) >= static_cast<unsigned>(position))
            return false;

        position = position > 0 ? position - 1 : 0;
        data[index] = data[position];
        data[position] = T {};
        return true;
    }

    void clear() noexcept
    {
        for (int i = 0; i < position; ++i)
            data[i] = T {};

        position = 0;
    }

    /** Forgets the used elements without touching the slots (a copy target refills them). */
    void resetSize() noexcept { position = 0; }

    int size() const noexcept { return position; }
    bool isEmpty() const noexcept { return position == 0; }
    bool isFull() const noexcept { return position >= Size; }

    T& operator[](int index) noexcept { return data[index]; }
    const T& operator[](int index) const noexcept { return data[index]; }

    T* getRawData() noexcept { return data; }

    T* begin() noexcept { return data; }
    T* end() noexcept { return data + position; }
    const T* begin() const noexcept { return data; }
    const T* end() const noexcept { return data + position; }

private:
    T data[Size];
    int position = 0;
};

/** The voices that a polyphonic effect currently plays, with the event that started each. */
class ActiveVoiceStack
{
public:
    static constexpr int capacity = 256;

    struct Entry
    {
        int voiceIndex = 0;
        MivoEvent startEvent;
    };

    /** Adds a started voice. The count stops at 255: a further start overwrites the spare last entry. */
    void addVoice(int voiceIndex, const MivoEvent& startEvent) noexcept
    {
        entries[numActive] = { voiceIndex, startEvent };
        numActive = juce::jmin(numActive + 1, capacity - 1);
    }

    /** Removes the first entry of that voice by moving the last entry into its place. */
    void removeVoice(int voiceIndex) noexcept
    {
        for (int i = 0; i < numActive; ++i)
        {
            if (entries[i].voiceIndex != voiceIndex)
                continue;

            const int last = numActive - 1;
            entries[i] = entries[last];
            entries[last] = {};
            numActive = numActive > 1 ? numActive - 1 : 0;
            return;
        }
    }

    bool containsVoice(int voiceIndex) const noexcept
    {
        for (int i = 0; i < numActive; ++i)
            if (entries[i].voiceIndex == voiceIndex)
                return true;

        return false;
    }

    /** Zeroes every entry, not only the used ones. */
    void clear() noexcept
    {
        for (auto& e : entries)
            e = {};

        numActive = 0;
    }

    int size() const noexcept { return numActive; }
    bool isEmpty() const noexcept { return numActive == 0; }

    const Entry& operator[](int index) const noexcept { return entries[index]; }
    const Entry* begin() const noexcept { return entries; }
    const Entry* end() const noexcept { return entries + numActive; }

private:
    Entry entries[capacity] {};
    int numActive = 0;
};
} // namespace mivo
