#include "controller/files/KnownXmlFiles.h"

#include "toolkit/text/CheckedText.h"

#include <sys/stat.h>
#include <time.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace mivo
{
namespace
{
struct Status
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified {}, changed {};

    bool operator==(const Status& other) const noexcept
    {
        return device == other.device && inode == other.inode && size == other.size
               && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec
               && changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

struct Entry
{
    juce::String path;
    Status status;
    std::shared_ptr<const juce::XmlElement> xml;
};

/** Compares the bytes: juce::String's comparison decodes every character, and paths are long. */
bool samePath(const juce::String& a, const juce::String& b) noexcept
{
    return std::strcmp(a.toRawUTF8(), b.toRawUTF8()) == 0;
}

bool isBefore(const timespec& a, const timespec& b) noexcept
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// A product keeps a handful of settings files; a process that sees many keeps the latest.
constexpr size_t maxFiles = 32;

std::mutex& entriesLock()
{
    static std::mutex m;
    return m;
}

std::vector<Entry>& entries()
{
    static std::vector<Entry> e;
    return e;
}
} // namespace

KnownXmlFiles::Read KnownXmlFiles::read(const juce::File& file)
{
    Read r;
    const auto path = file.getFullPathName();
    struct stat info {};

    // The clock file times are taken from, read before the status: a file last changed before then
    // gets other times from any later write, even one of the same size into the same file.
    timespec now {};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);

    if (path.isEmpty() || ::stat(path.toRawUTF8(), &info) != 0 || ! S_ISREG(info.st_mode))
        return r;

    r.exists = true;
    const Status status { info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim };

    {
        const std::lock_guard<std::mutex> lock(entriesLock());

        for (const auto& e : entries())
            if (e.status == status && samePath(e.path, path))
                return r.xml = e.xml, r;
    }

    // The status was taken before the read: a write in between gives a new status next time.
    std::unique_ptr<juce::XmlElement> parsed;
    r.result = CheckedText::parseXmlFile(file, parsed);

    if (r.result.failed() || parsed == nullptr)
    {
        if (r.result.wasOk())
            r.result = juce::Result::fail("no document");

        forget(file);
        return r;
    }

    r.xml = std::shared_ptr<const juce::XmlElement>(std::move(parsed));

    if (! isBefore(info.st_mtim, now) || ! isBefore(info.st_ctim, now))
        return forget(file), r;

    const std::lock_guard<std::mutex> lock(entriesLock());
    auto& list = entries();

    for (auto& e : list)
        if (samePath(e.path, path))
            return e.status = status, e.xml = r.xml, r;

    if (list.size() >= maxFiles)
        list.erase(list.begin());

    list.push_back({ path, status, r.xml });
    return r;
}

void KnownXmlFiles::forget(const juce::File& file)
{
    const auto path = file.getFullPathName();
    const std::lock_guard<std::mutex> lock(entriesLock());
    auto& list = entries();

    for (auto it = list.begin(); it != list.end(); ++it)
    {
        if (samePath(it->path, path))
        {
            list.erase(it);
            return;
        }
    }
}
} // namespace mivo
