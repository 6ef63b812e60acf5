#pragma once

#include "toolkit/events/MivoEvent.h"

#include <algorithm>
#include <cstring>

namespace mivo
{
/** A fixed array of 256 events in ascending timestamp order, filled anew every audio block.

    It never allocates and holds no lock; one thread uses it at a time. Events with the same
    timestamp keep the order in which they were added. Slots at and above the count are Empty,
    except after copyFrom() from a shorter buffer.
*/
class MivoEventBuffer
{
public:
    static constexpr int capacity = 256;

    MivoEventBuffer() noexcept = default;

    void clear() noexcept
    {
        for (int i = 0; i < numUsed; ++i)
            buffer[i] = {};

        numUsed = 0;
    }

    int getNumEvents() const noexcept { return numUsed; }
    bool isEmpty() const noexcept { return numUsed == 0; }

    /** Sorted insertion behind every event with the same timestamp; a full buffer ignores the event. */
    void addEvent(const MivoEvent& e) noexcept
    {
        if (numUsed >= capacity)
            return;

        // Binary search for the first later event: the buffer is sorted, and landing behind every
        // event of the same time keeps the order of arrival.
        const auto t = static_cast<uint32_t>(e.getTimestamp());
        int insertIndex = numUsed;

        if (numUsed > 0 && static_cast<uint32_t>(buffer[numUsed - 1].getTimestamp()) > t)
            insertIndex = int(std::upper_bound(buffer, buffer + numUsed, t, [](uint32_t time, const MivoEvent& other)
                                               { return time < static_cast<uint32_t>(other.getTimestamp()); })
                              - buffer);

        std::memmove(buffer + insertIndex + 1, buffer + insertIndex, sizeof(MivoEvent) * size_t(numUsed - insertIndex));
        buffer[insertIndex] = e;
        ++numUsed;
    }

    /** Converts the message (unknown kinds become Empty events) and adds it at the sample number. */
    void addMidiMessage(const juce::MidiMessage& message, int sampleNumber) noexcept
    {
        auto e = MivoEvent::fromRawMidi(message.getRawData(), message.getRawDataSize(), sampleNumber);
        e.setTimestamp(sampleNumber);
        addEvent(e);
    }

    /** Replaces the content by the known messages of a MIDI buffer, in that buffer's (sample) order.
        Messages beyond the 256th are dropped.
    */
    void fillFromMidiBuffer(const juce::MidiBuffer& midi) noexcept
    {
        clear();

        for (const auto metadata : midi)
        {
            if (numUsed >= capacity)
                break;

            const auto e = MivoEvent::fromRawMidi(metadata.data, metadata.numBytes, metadata.samplePosition);

            if (! e.isEmpty())
                buffer[numUsed++] = e;
        }
    }

    /** Inserts at a slot. Positions outside 0..count are clamped; a full buffer loses its last event. */
    void insertAt(const MivoEvent& e, int position) noexcept
    {
        if (numUsed == 0)
        {
            buffer[0] = e;
            numUsed = 1;
            return;
        }

        // Past the count (or the last slot) would leave a gap or write outside the array.
        position = juce::jlimit(0, std::min(numUsed, capacity - 1), position);

        for (int i = std::min(numUsed - 1, capacity - 2); i >= position; --i)
            buffer[i + 1] = buffer[i];

        buffer[position] = e;
        numUsed = std::min(numUsed + 1, capacity);
    }

    /** A copy of any of the 256 slots, or an Empty event for an index outside them. */
    MivoEvent getEventCopy(int index) const noexcept
    {
        if (juce::isPositiveAndBelow(index, capacity))
            return buffer[index];

        return {};
    }

    /** Copies the other buffer's used slots and count; slots above the new count keep what they held. */
    void copyFrom(const MivoEventBuffer& other) noexcept
    {
        if (&other == this)
            return;

        const int n = juce::jlimit(0, capacity, other.numUsed);
        std::copy(other.buffer, other.buffer + n, buffer);
        numUsed = n;
    }

    /** Moves every event at or after the timestamp into the target. Relies on this buffer being sorted. */
    void moveEventsFromTimestamp(MivoEventBuffer& target, int timestamp) noexcept
    {
        if (numUsed == 0 || &target == this || buffer[numUsed - 1].getTimestamp() < timestamp)
            return;

        int first = 0;

        while (first < numUsed && buffer[first].getTimestamp() < timestamp)
            ++first;

        for (int i = first; i < numUsed; ++i)
        {
            target.addEvent(buffer[i]);
            buffer[i] = {};
        }

        numUsed = first;
    }

    /** Moves the leading events before the timestamp into the target and closes the gap. */
    void moveEventsBeforeTimestamp(MivoEventBuffer& target, int timestamp) noexcept
    {
        if (&target == this)
            return;

        int numMoved = 0;

        while (numMoved < numUsed && buffer[numMoved].getTimestamp() < timestamp)
        {
            target.addEvent(buffer[numMoved]);
            ++numMoved;
        }

        if (numMoved == 0)
            return;

        const int numLeft = numUsed - numMoved;

        for (int i = 0; i < numLeft; ++i)
            buffer[i] = buffer[i + numMoved];

        for (int i = numLeft; i < numUsed; ++i)
            buffer[i] = {};

        numUsed = numLeft;
    }

    void moveTimestampsBack(int delta) noexcept
    {
        for (int i = 0; i < numUsed; ++i)
            buffer[i].setTimestamp(std::max<int64_t>(0, int64_t(buffer[i].getTimestamp()) - delta));
    }

    void scaleTimestamps(int factor) noexcept
    {
        for (int i = 0; i < numUsed; ++i)
            buffer[i].setTimestamp(int64_t(buffer[i].getTimestamp()) * factor);
    }

    /** Rounds every timestamp to the nearest multiple of 8 (remainders 5..7 go up), then steps back
        by 8 when that reaches the maximum, so no event leaves the block.
    */
    void alignTimestampsToRaster(int maxTimestamp) noexcept
    {
        for (int i = 0; i < numUsed; ++i)
        {
            const int64_t t = buffer[i].getTimestamp();
            const int64_t r = t & 7;
            int64_t aligned = r > 4 ? t - r + 8 : t - r;

            if (aligned >= maxTimestamp)
                aligned -= 8;

            buffer[i].setTimestamp(aligned);
        }
    }

    /** Re-sorts after timestamps were changed in place. Stable: events with the same timestamp
        keep their order (a note-off after its note-on at the same sample stays after it). In
        place and without allocation; quick for the usual case of a few moved events. */
    void sortByTimestamp() noexcept
    {
        for (int i = 1; i < numUsed; ++i)
        {
            const auto t = buffer[i].getTimestamp();

            if (buffer[i - 1].getTimestamp() <= t)
                continue;

            // After the last earlier event of the same time: the order of equal ones stays.
            const int j = int(std::upper_bound(buffer, buffer + i, t, [](int time, const MivoEvent& other)
                                               { return time < other.getTimestamp(); })
                              - buffer);

            const MivoEvent moved = buffer[i];
            std::memmove(buffer + j + 1, buffer + j, sizeof(MivoEvent) * size_t(i - j));
            buffer[j] = moved;
        }
    }

    // Direct access to the used slots.
    MivoEvent& operator[](int index) noexcept { return buffer[index]; }
    const MivoEvent& operator[](int index) const noexcept { return buffer[index]; }
    MivoEvent* begin() noexcept { return buffer; }
    MivoEvent* end() noexcept { return buffer + numUsed; }
    const MivoEvent* begin() const noexcept { return buffer; }
    const MivoEvent* end() const noexcept { return buffer + numUsed; }

    /** Walks a buffer from its first event; the count is read again at every step. */
    template <typename BufferType, typename EventType>
    class IteratorBase
    {
    public:
        explicit IteratorBase(BufferType& b) noexcept : buffer(&b) {}

        /** The next event, or nullptr at the end; optionally passes over ignored events. */
        EventType* nextEventPointer(bool skipIgnored = false) noexcept
        {
            while (index < buffer->getNumEvents())
            {
                auto* e = &(*buffer)[index++];

                if (! (skipIgnored && e->isIgnored()))
                    return e;
            }

            return nullptr;
        }

        /** Copies the next event that is not ignored and gives its timestamp; false at the end. */
        bool nextEvent(MivoEvent& e, int& samplePosition) noexcept
        {
            if (auto* next = nextEventPointer(true))
            {
                e = *next;
                samplePosition = next->getTimestamp();
                return true;
            }

            return false;
        }

    private:
        BufferType* buffer;
        int index = 0;
    };

    using Iterator = IteratorBase<MivoEventBuffer, MivoEvent>;
    using ConstIterator = IteratorBase<const MivoEventBuffer, const MivoEvent>;

private:
    MivoEvent buffer[capacity] {};
    int numUsed = 0;
};
} // namespace mivo
