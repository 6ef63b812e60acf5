#include "controller/files/KnownXmlFiles.h"

#include "controller/files/FileStatus.h"
#include "toolkit/text/CheckedText.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace mivo
{
namespace
{
struct Entry
{
    juce::String path;
    FileStatus status;
    std::shared_ptr<const juce::XmlElement> xml;
};

/** Compares the bytes: juce::String's comparison decodes every character, and paths are long. */
bool samePath(const juce::String& a, const juce::String& b) noexcept
{
    return std::strcmp(a.toRawUTF8(), b.toRawUTF8()) == 0;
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
    // The clock file times are taken from, read before the status: a file last changed before then
    // gets other times from any later write, even one of the same size into the same file.
    const auto now = FileStatus::clockNow();
    FileStatus status;

    if (! FileStatus::read(path, status))
        return r;

    r.exists = true;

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

    if (! status.settledBefore(now))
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
