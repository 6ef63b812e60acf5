#pragma once

#include "codec/PositionalInput.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace mivo
{
/** A read-only stream over a sample file that also tells when the file changed on disk.

    Samples stream through positional reads instead of memory maps: a file that is truncated while it is
    mapped faults on the next access to a page beyond its new end, which takes the host down. A read of a
    shorter file only comes back short. The file's identity (size, modification time, links) is taken when
    it opens, so a truncated, rewritten, deleted or replaced file is noticed before its samples are used.
*/
class SampleFileStream : public juce::InputStream,
                         public mlac::PositionalInput
{
public:
    explicit SampleFileStream (const juce::File& file);
    ~SampleFileStream() override;

    bool openedOk() const noexcept { return handle >= 0; }

    /** True when the open file no longer is the file that was opened (one system call). */
    bool hasChanged() const noexcept;

    /** A change is looked up at most this often for all the readers of the file together. */
    static constexpr double changeCheckIntervalMs = 5.0;

    /** hasChanged for the refills of many voices that share the file: the system is asked at most once per
        changeCheckIntervalMs, a change once seen stays, and a read that comes back short of the size the file
        had when it opened is a change at once. */
    bool hasChangedLately() const noexcept;

    /** Asks the system to read a byte range into memory in the background (a hint; never blocks on the disk). */
    void willNeed (juce::int64 offset, juce::int64 numBytes) const noexcept;

    /** Reads at a position without moving the stream, safe from several threads; returns the bytes read. */
    int readAt (juce::int64 position, void* dest, int numBytes) const noexcept override;

    juce::int64 getTotalLength() override { return openedSize; }
    bool isExhausted() override { return position >= openedSize; }
    int read (void* dest, int numBytes) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;

private:
    int handle = -1;
    juce::int64 position = 0;
    juce::int64 openedSize = 0;
    juce::int64 openedModification = 0;
    mutable std::atomic<bool> changed { false };
    mutable std::atomic<double> lastCheckMs { -1.0e9 };

    JUCE_DECLARE_NON_COPYABLE (SampleFileStream)
};
} // namespace mivo
