#pragma once

#include <juce_core/juce_core.h>

namespace mlac
{
/** A stream that can also read at a position without moving a shared position, from several threads at once.
    Readers that share one file read through it without the file's stream lock: a read the disk holds up
    then delays only its own caller. */
struct PositionalInput
{
    virtual ~PositionalInput() = default;

    /** Reads up to numBytes at the position; returns the bytes read (short at the end of the file or on an error). */
    virtual int readAt (juce::int64 position, void* dest, int numBytes) const noexcept = 0;
};

inline const PositionalInput* asPositionalInput (juce::InputStream* stream) noexcept
{
    return dynamic_cast<const PositionalInput*> (stream);
}
} // namespace mlac
