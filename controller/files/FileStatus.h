#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>
#include <time.h>

namespace mivo
{
/** What tells a file's (or folder's) content apart without reading it: while the device, inode,
    size, modification and change times are the same, so is what it holds, provided both times
    lie before the tick of the clock they were taken from (a change within that tick may leave
    them as they were).
*/
struct FileStatus
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified {}, changed {};

    static FileStatus of(const struct stat& info) noexcept
    {
        return { info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim };
    }

    /** The status of what stands at path, when it is a regular file (or, with S_IFDIR, a folder). */
    static bool read(const juce::String& path, FileStatus& status, mode_t kind = S_IFREG) noexcept
    {
        struct stat info {};

        if (path.isEmpty() || ::stat(path.toRawUTF8(), &info) != 0 || (info.st_mode & S_IFMT) != kind)
            return false;

        status = of(info);
        return true;
    }

    /** The clock file times come from; read it before the statuses it is held against. */
    static timespec clockNow() noexcept
    {
        timespec now {};
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        return now;
    }

    /** Both times lie before the clock reading: a later change gives other times. */
    bool settledBefore(const timespec& now) const noexcept { return before(modified, now) && before(changed, now); }

    bool operator==(const FileStatus& other) const noexcept
    {
        return device == other.device && inode == other.inode && size == other.size && same(modified, other.modified)
               && same(changed, other.changed);
    }

    bool operator!=(const FileStatus& other) const noexcept { return ! (*this == other); }

private:
    static bool same(const timespec& a, const timespec& b) noexcept { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

    static bool before(const timespec& t, const timespec& now) noexcept
    {
        return t.tv_sec < now.tv_sec || (t.tv_sec == now.tv_sec && t.tv_nsec < now.tv_nsec);
    }
};
} // namespace mivo
