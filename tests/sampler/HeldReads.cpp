/*
 * Parks one read of one file inside the pread hook until a test lets it go. The constructor stores
 * the file's identity and installs the hook; the reading thread then turns armed into holding and
 * sleeps on holdChanged. This state belongs to the whole program and is guarded by holdLock, so
 * one HeldRead at a time can be in use.
 */
#include "HeldReads.h"

#include "common/ReadHook.h"

#include <condition_variable>
#include <mutex>
#include <sys/stat.h>

namespace
{
std::mutex holdLock;
std::condition_variable holdChanged;
bool armed = false, holding = false, released = false;
dev_t heldDevice = 0;
ino_t heldInode = 0;

void holdFirstRead (int fd)
{
    std::unique_lock<std::mutex> sl (holdLock);

    if (! armed)
        return;

    struct stat info {};

    // Device and inode identify the file whatever path it was opened by; reads of other files
    // pass.
    if (::fstat (fd, &info) != 0 || info.st_dev != heldDevice || info.st_ino != heldInode)
        return;

    // Disarmed before the wait, which gives up the lock, so a second read of the file passes
    // through.
    armed = false;
    holding = true;
    holdChanged.notify_all();
    holdChanged.wait_for (sl, std::chrono::seconds (10), [] { return released; });
    holding = false;
    holdChanged.notify_all();
}
} // namespace

namespace mivo::test
{
HeldRead::HeldRead (const juce::File& file)
{
    struct stat info {};
    const bool found = ::stat (file.getFullPathName().toRawUTF8(), &info) == 0;
    jassert (found);

    {
        const std::lock_guard<std::mutex> sl (holdLock);
        heldDevice = info.st_dev;
        heldInode = info.st_ino;
        released = false;
        armed = found;
    }

    preadHook.store (&holdFirstRead);
}

HeldRead::~HeldRead()
{
    // Without this the wait below would sit out the reader's time limit.
    letGo();

    {
        std::unique_lock<std::mutex> sl (holdLock);
        holdChanged.wait_for (sl, std::chrono::seconds (10), [] { return ! holding; });
    }

    preadHook.store (nullptr);
}

bool HeldRead::waitUntilHeld (int timeoutMs) const
{
    std::unique_lock<std::mutex> sl (holdLock);
    return holdChanged.wait_for (sl, std::chrono::milliseconds (timeoutMs), [] { return holding; });
}

bool HeldRead::isHolding() const
{
    const std::lock_guard<std::mutex> sl (holdLock);
    return holding;
}

void HeldRead::letGo()
{
    const std::lock_guard<std::mutex> sl (holdLock);
    armed = false;
    released = true;
    holdChanged.notify_all();
}
} // namespace mivo::test
