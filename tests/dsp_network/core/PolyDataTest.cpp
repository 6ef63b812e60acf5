/*
 * Checks which elements of a per-voice array a thread reaches. PolyData gets its PolyHandler in
 * prepare and asks it for the voice index: -1 makes a range loop cover all voices, any other valid
 * index narrows it to one. The voice index is shared by all threads, while the all-voices mark
 * belongs to the one thread that holds it, so the answer depends on who asks. The tests write
 * through the loop and then count by explicit index, which ignores the current voice.
 */
#include "dsp_network/core/PolyData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace scriptnode;
using snex::Types::PolyHandler;

namespace
{
using PolyFloat = PolyData<float, 256>;

// The loop runs over whatever the calling thread addresses at this moment, so the number of
// elements written is the result under test.
void setInScope(PolyFloat& d, float v)
{
    for (auto& e : d)
        e = v;
}

// Looks at all 256 elements by explicit index, so the count is the same inside and outside a voice
// scope.
int countEqual(PolyFloat& d, float v)
{
    int n = 0;

    for (int i = 0; i < 256; ++i)
        n += d.getVoice(i) == v ? 1 : 0;

    return n;
}

struct RecordingResetter : public snex::Types::VoiceResetter
{
    void resetVoice(bool all, int voice) override
    {
        allVoices = all;
        lastVoice = voice;
        ++numCalls;
    }

    int getNumActiveVoices() const override { return 0; }

    // The start values are ones that a reset of a single voice has to change, so a call that
    // passes nothing useful is noticed.
    bool allVoices = true;
    int lastVoice = -2;
    int numCalls = 0;
};
} // namespace

TEST(PolyDataTest, WithoutAHandlerEveryVoiceIsAddressed)
{
    PolyFloat d;
    EXPECT_EQ(d.getVoiceIndex(), -1);
    setInScope(d, 0.5f);
    EXPECT_EQ(countEqual(d, 0.5f), 256);
    EXPECT_EQ(d.getLastVoiceIndex(), -1);
}

TEST(PolyDataTest, WhileAVoiceRendersOnlyItsElementChanges)
{
    PolyHandler h(true);
    PolyFloat d;
    // The specs carry the handler; until this call the data has none and addresses every voice.
    d.prepare({ 44100.0, 512, 2, &h });

    PolyHandler::ScopedVoiceSetter voice(h, 7);
    setInScope(d, 1.0f);
    EXPECT_EQ(countEqual(d, 1.0f), 1);
    EXPECT_EQ(d.getVoice(7), 1.0f);
    // get() has to return the element itself and not a copy, hence the comparison of addresses.
    EXPECT_EQ(&d.get(), &d.getVoice(7));
}

TEST(PolyDataTest, TheAllVoicesThreadReachesEveryVoiceWhileOthersKeepTheirVoice)
{
    PolyHandler h(true);
    PolyFloat d;
    d.prepare({ 44100.0, 512, 2, &h });
    h.setVoiceIndex(5);

    {
        PolyHandler::ScopedAllVoiceSetter all(h);
        EXPECT_TRUE(all.ownsMark());
        EXPECT_EQ(d.getVoiceIndex(), -1);

        // Another thread (the audio thread) still addresses its voice meanwhile.
        int otherIndex = -9;
        // Joined at once, so the read happens while the mark is still held and its result is
        // visible here.
        std::thread([&] { otherIndex = d.getVoiceIndex(); }).join();
        EXPECT_EQ(otherIndex, 5);

        setInScope(d, 2.0f);
    }

    EXPECT_EQ(countEqual(d, 2.0f), 256);
    // 0 means that no thread is marked. Voice 5 was never overwritten, so it applies again as soon
    // as the scope ends.
    EXPECT_EQ(h.getAllVoiceThread(), 0);
    EXPECT_EQ(d.getVoiceIndex(), 5);
}

TEST(PolyDataTest, OutsideAPolyphonicNetworkEverythingIsVoiceZero)
{
    // With polyphony off, neither the voice index nor the all-voices mark counts: both lead to
    // element 0 alone.
    PolyHandler h(false);
    PolyFloat d;
    d.prepare({ 44100.0, 512, 2, &h });
    h.setVoiceIndex(9);

    setInScope(d, 3.0f);
    EXPECT_EQ(countEqual(d, 3.0f), 1);
    EXPECT_EQ(d.getVoice(0), 3.0f);

    PolyHandler::ScopedAllVoiceSetter all(h);
    setInScope(d, 4.0f);
    EXPECT_EQ(countEqual(d, 4.0f), 1);
    EXPECT_EQ(d.getVoice(0), 4.0f);
}

TEST(PolyDataTest, AnIndexOutsideTheVoicesNeverAddressesPastTheArray)
{
#if JUCE_DEBUG
    GTEST_SKIP() << "asserts in debug builds";
#endif
    PolyHandler h(true);
    PolyFloat d;
    d.prepare({ 44100.0, 512, 2, &h });
    // The valid indexes are 0 to 255. A release build answers 300 with voice 0, so the write stays
    // inside the array.
    h.setVoiceIndex(300);
    setInScope(d, 6.0f);
    EXPECT_EQ(countEqual(d, 6.0f), 1);
    EXPECT_EQ(d.getVoice(0), 6.0f);
}

TEST(PolyDataTest, OneVoiceDataIgnoresTheHandler)
{
    PolyHandler h(true);
    PolyData<float, 1> d;
    d.prepare({ 44100.0, 512, 2, &h });
    // Index 12 would be outside an array of one element, so data with one voice must not ask the
    // handler at all.
    h.setVoiceIndex(12);

    int n = 0;

    for (auto& e : d)
    {
        e = 1.0f;
        ++n;
    }

    EXPECT_EQ(n, 1);
    EXPECT_EQ(d.getVoice(0), 1.0f);

    // Copies carry the values and the handler.
    auto copy = d;
    EXPECT_EQ(copy.getVoice(0), 1.0f);
    EXPECT_EQ(copy.getHandler(), &h);
}

TEST(PolyDataTest, NestedMarksOnOneThreadKeepTheOuterMark)
{
    PolyHandler h(true);
    PolyHandler::ScopedAllVoiceSetter outer(h);

    {
        // The thread is already marked, so the inner scope takes no ownership and its end must not
        // clear the outer mark.
        PolyHandler::ScopedAllVoiceSetter inner(h);
        EXPECT_FALSE(inner.ownsMark());
    }

    EXPECT_EQ(h.getAllVoiceThread(), PolyHandler::getCurrentThreadId());
}

TEST(PolyDataTest, InterleavedMarksOfTwoThreadsNeverLeaveAThreadMarked)
{
    // The pattern that used to leave a thread marked for good: A marks, B marks, A restores, B
    // restores. B now waits for A's mark to go, and each restores only its own mark.
    PolyHandler h(true);
    // Orders the two threads: 1 means that A holds the mark, 2 that B is about to ask for it.
    std::atomic<int> step { 0 };
    // Stays -1 if B never gets past its scope; B writes its own thread id, or 0 if it did not
    // obtain the mark.
    int64_t markSeenByB = -1;

    std::thread a([&]
    {
        PolyHandler::ScopedAllVoiceSetter mark(h);
        step = 1;

        while (step.load() < 2)
            std::this_thread::yield();

        // Gives B time to start waiting while A still holds the mark. The checks below hold
        // without this overlap too.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });

    std::thread b([&]
    {
        while (step.load() < 1)
            std::this_thread::yield();

        // Has to come before the scope: A keeps its mark until step is 2, and B would otherwise
        // wait for A while A waits for B.
        step = 2;
        PolyHandler::ScopedAllVoiceSetter mark(h);
        markSeenByB = mark.ownsMark() ? h.getAllVoiceThread() : 0;
    });

    a.join();
    b.join();

    EXPECT_EQ(h.getAllVoiceThread(), 0);
    EXPECT_NE(markSeenByB, -1);

    // Many concurrent scopes: the mark always ends cleared.
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&h]
        {
            for (int i = 0; i < 2000; ++i)
            {
                PolyHandler::ScopedAllVoiceSetter mark(h);

                // A scope can end its wait without the mark, so only an owner may expect to find
                // its own thread id.
                if (mark.ownsMark())
                {
                    EXPECT_EQ(h.getAllVoiceThread(), PolyHandler::getCurrentThreadId());
                }
            }
        });

    for (auto& t : threads)
        t.join();

    EXPECT_EQ(h.getAllVoiceThread(), 0);
}

TEST(PolyDataTest, VoiceResetMessagesGoToTheAddressedVoice)
{
    PolyHandler h(true);
    RecordingResetter resetter;

    h.sendVoiceResetMessage(); // no resetter: nothing
    h.setVoiceResetter(&resetter);

    // An index of -1 stands for all voices, and no message is sent for it; only a single voice is
    // reset this way.
    h.setVoiceIndex(-1);
    h.sendVoiceResetMessage(); // no single voice addressed
    EXPECT_EQ(resetter.numCalls, 0);

    h.setVoiceIndex(3);
    h.sendVoiceResetMessage();
    EXPECT_EQ(resetter.numCalls, 1);
    EXPECT_FALSE(resetter.allVoices);
    EXPECT_EQ(resetter.lastVoice, 3);
}
