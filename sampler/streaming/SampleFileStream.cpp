/*
 * Reads a sample file through one descriptor and compares its present state with the size and
 * modification time noted at opening. Positional reads leave the stream position alone and can be
 * shared by threads, while read and setPosition move it and need a single user. The changed flag
 * is set by a check or a short read and is not cleared again.
 */
#include "sampler/streaming/SampleFileStream.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mivo
{
namespace
{
juce::int64 modificationTimeOf (const struct stat& info) noexcept
{
    // Nanoseconds tell apart two writes within the same second.
    return (juce::int64) info.st_mtim.tv_sec * 1000000000 + (juce::int64) info.st_mtim.tv_nsec;
}
} // namespace

SampleFileStream::SampleFileStream (const juce::File& file)
{
    handle = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

    if (handle < 0)
        return;

    struct stat info {};

    // A folder can be opened for reading as well, so anything but a regular file is refused.
    if (::fstat (handle, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (handle);
        handle = -1;
        return;
    }

    openedSize = (juce::int64) info.st_size;
    openedModification = modificationTimeOf (info);
}

SampleFileStream::~SampleFileStream()
{
    if (handle >= 0)
        ::close (handle);
}

// Returns what the system says now, whereas the flag it sets stays. A stream that never opened
// counts as changed.
bool SampleFileStream::hasChanged() const noexcept
{
    if (handle < 0)
        return true;

    struct stat info {};

    // A deleted or replaced file keeps its data while it is open, but the sample folder no longer holds it.
    const bool now = ::fstat (handle, &info) != 0 || info.st_nlink == 0 || (juce::int64) info.st_size != openedSize
                     || modificationTimeOf (info) != openedModification;

    if (now)
        changed.store (true);

    return now;
}

bool SampleFileStream::hasChangedLately() const noexcept
{
    if (changed.load (std::memory_order_relaxed))
        return true;

    // Hundreds of voices refill from one monolith: one look serves them all for a while.
    const auto t = juce::Time::getMillisecondCounterHiRes();
    auto last = lastCheckMs.load (std::memory_order_relaxed);

    // Of several threads that find the interval over, the one whose exchange succeeds asks the
    // system and the others use the flag. After a look at 100 ms, a call at 103 ms reads the flag
    // and one at 105 ms asks again.
    if (t - last < changeCheckIntervalMs || ! lastCheckMs.compare_exchange_strong (last, t, std::memory_order_relaxed))
        return changed.load (std::memory_order_relaxed);

    return hasChanged();
}

void SampleFileStream::willNeed (juce::int64 offset, juce::int64 numBytes) const noexcept
{
    offset = juce::jlimit ((juce::int64) 0, openedSize, offset);
    numBytes = juce::jmin (numBytes, openedSize - offset);

    // A length of 0 would mean the rest of the file to posix_fadvise, so empty ranges are dropped.
    if (handle >= 0 && numBytes > 0)
        ::posix_fadvise (handle, (off_t) offset, (off_t) numBytes, POSIX_FADV_WILLNEED);
}

int SampleFileStream::readAt (juce::int64 readPosition, void* dest, int numBytes) const noexcept
{
    if (handle < 0 || numBytes <= 0 || readPosition < 0)
        return 0;

    auto* d = static_cast<char*> (dest);
    int done = 0;

    // pread may deliver less than requested, so it is repeated until the range is full, the file
    // ends or an error occurs.
    while (done < numBytes)
    {
        const auto n = ::pread (handle, d + done, (size_t) (numBytes - done), (off_t) (readPosition + done));

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            break;

        done += (int) n;
    }

    // Short of the size the file opened with: it was cut meanwhile.
    if (done < numBytes && readPosition + numBytes <= openedSize)
        changed.store (true);

    return done;
}

int SampleFileStream::read (void* dest, int numBytes)
{
    const auto n = readAt (position, dest, numBytes);
    position += n;
    return n;
}

bool SampleFileStream::setPosition (juce::int64 newPosition)
{
    // A position past the end is accepted; reads there return 0 bytes.
    position = juce::jmax ((juce::int64) 0, newPosition);
    return handle >= 0;
}
} // namespace mivo
