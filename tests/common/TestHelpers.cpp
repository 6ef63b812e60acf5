#include "common/TestHelpers.h"

#include "common/FileTimes.h"
#include "controller/files/FileStatus.h"

#include <gtest/gtest.h>

#include <thread>

namespace juce
{
// JUCE's Linux message loop step; the plug-in client's message thread uses the same call.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace mivo::test
{
void waitUntilSettled(const juce::File& f)
{
    const auto path = f.getFullPathName();
    FileStatus status;

    if (! FileStatus::read(path, status) && ! FileStatus::read(path, status, S_IFDIR))
    {
        ADD_FAILURE() << "no file or folder at " << path;
        return;
    }

    for (int i = 0; i < 1000; ++i)
    {
        if (status.settledBefore(FileStatus::clockNow()))
            return;

        juce::Thread::sleep(2);
    }

    ADD_FAILURE() << "the clock never passed the times of " << path;
}

void pumpMessages(int milliseconds)
{
    pumpUntil([] { return false; }, milliseconds);
}

bool pumpUntil(const std::function<bool()>& predicate, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;

    for (;;)
    {
        if (predicate())
            return true;

        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return predicate();

        if (! juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Below the process's own HOME (made with mkdtemp by the test main), so test programs that
// ctest runs side by side never pick the same folder.
ScopedTempFolder::ScopedTempFolder()
    : folder(juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                 .getChildFile("tmp")
                 .getNonexistentChildFile("mivo-test", "", false))
{
    folder.createDirectory();
}

ScopedTempFolder::~ScopedTempFolder()
{
    folder.deleteRecursively();
}
} // namespace mivo::test
