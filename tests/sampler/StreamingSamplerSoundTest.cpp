#include "StreamingTestHelpers.h"

#include "common/HostileChild.h"
#include "common/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <thread>

using namespace mivo;
using namespace mivo::test;

namespace
{
struct SoundRig
{
    explicit SoundRig (int numSamples = 50000, int numChannels = 2)
    {
        file = temp.folder.getChildFile ("sound.wav");
        signal = writeAudioFile (pool, file, makeSignal (numChannels, numSamples, 17));
    }

    StreamingSamplerSound::Ptr make (int preload = 8192)
    {
        StreamingSamplerSound::Ptr s = new StreamingSamplerSound (file.getFullPathName(), &pool);
        s->checkFileReference();
        s->setPreloadSize (preload, true);
        return s;
    }

    ScopedTempFolder temp;
    StreamingSamplerSoundPool pool;
    std::vector<std::vector<float>> signal;
    juce::File file;
};
} // namespace

TEST (StreamingSamplerSound, PreloadIsAtLeast2048AndShortSamplesLoadWhole)
{
    SoundRig rig (5000);

    auto small = rig.make (1000);
    EXPECT_EQ (small->getInternalPreloadSize(), 2048);
    EXPECT_EQ (small->getPreloadBuffer().getNumSamples(), 2048);
    EXPECT_FALSE (small->isEntireSampleLoaded());

    auto whole = rig.make (4000);
    whole->setSampleStartModulation (2000);
    EXPECT_TRUE (whole->isEntireSampleLoaded()) << "5000 samples are less than preload plus start modulation";

    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ (whole->getPreloadBuffer().getFloatBuffer().getSample (1, i), rig.signal[1][(size_t) i]);

    // Asking again for the whole sample changes nothing.
    const auto* before = whole->getPreloadBuffer().getFloatBuffer().getReadPointer (0);
    whole->setPreloadSize (-1, false);
    EXPECT_EQ (whole->getPreloadBuffer().getFloatBuffer().getReadPointer (0), before);
}

TEST (StreamingSamplerSound, AFileWithASampleWidthItsReaderCannotCopyHasNoSamples)
{
    // An AIFF that declares three frames of 59408 bits each: JUCE's reader steps through its data
    // in blocks too small for one such frame and would preload forever.
    const unsigned char aiff[] = { 0x46, 0x4f, 0x52, 0x4d, 0x00, 0x00, 0x08, 0x3e, 0x41, 0x49, 0x46, 0x46, 0x43, 0x4f, 0x4d,
                                   0x4d, 0x00, 0x00, 0x00, 0x12, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0xe8, 0x10, 0x40, 0x0e,
                                   0xac, 0x44, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4d, 0x41, 0x52, 0x4b, 0x00, 0x00, 0x00,
                                   0x1c, 0x00, 0x03, 0x00, 0xff, 0xff, 0x5f, 0xc0, 0x00, 0x5b, 0x61, 0x72, 0x74, 0x00, 0x00,
                                   0x00, 0xff, 0x00, 0x00, 0x03, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0x29, 0xff,
                                   0x45 };
    ScopedTempFolder temp;
    StreamingSamplerSoundPool pool;
    const auto file = temp.folder.getChildFile ("wide.aiff");
    ASSERT_TRUE (file.replaceWithData (aiff, sizeof (aiff)));

    StreamingSamplerSound::Ptr s = new StreamingSamplerSound (file.getFullPathName(), &pool);
    s->checkFileReference();
    s->setPreloadSize (8192, true);
    EXPECT_EQ (s->getSampleLength(), 0);
}

namespace
{
/** 0 when a FLAC file of 5,000 samples whose header claims the given length streams as expected:
    refused (no samples) past what a sound addresses, else with the claimed length, and a block
    read 300 samples before that end either way. */
int streamFlacClaiming (juce::int64 claimedLength, int expectedLength)
{
    limitHostileChild (size_t (1) << 30, 20);

    ScopedTempFolder temp;
    StreamingSamplerSoundPool pool;
    const auto file = temp.folder.getChildFile ("claims.flac");
    writeAudioFile (pool, file, makeSignal (2, 5000, 5));

    juce::MemoryBlock data;

    if (! file.loadFileAsData (data) || data.getSize() < 26)
        return 2;

    // The 36 bits of the stream header's total, after its rate, channels and bits per sample.
    auto* bytes = static_cast<juce::uint8*> (data.getData()) + 8;
    bytes[13] = (juce::uint8) ((bytes[13] & 0xf0) | ((claimedLength >> 32) & 0x0f));

    for (int i = 0; i < 4; ++i)
        bytes[14 + i] = (juce::uint8) (claimedLength >> (24 - 8 * i));

    if (! file.replaceWithData (data.getData(), data.getSize()))
        return 2;

    StreamingSamplerSound::Ptr s = new StreamingSamplerSound (file.getFullPathName(), &pool);
    s->checkFileReference();
    s->setPreloadSize (2048, true);

    if (s->getSampleLength() != expectedLength)
        return 3;

    SampleBuffer target (true, 2, 1024);
    s->increaseVoiceCount();
    s->fillSampleBuffer (target, 1024, juce::jmax (0, s->getSampleLength() - 300));
    s->decreaseVoiceCount();
    return 0;
}

struct ClaimedLengthCase
{
    juce::int64 claimed;
    int expected;
};
} // namespace

// The header's total is what the reader reports: a claim past an int wrapped the sound's
// positions when it read near that end.
TEST (StreamingSamplerSound, AFileLongerThanASoundAddressesHasNoSamples)
{
    // A sound streams files of up to 2^30 samples.
    constexpr int longest = 1 << 30;
    const ClaimedLengthCase cases[] = {
        { 5000, 5000 },
        { longest, longest },
        { (juce::int64) longest + 1, 0 },
        { std::numeric_limits<int>::max(), 0 },
        { (juce::int64) 0x442f00000, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EXIT (std::_Exit (streamFlacClaiming (c.claimed, c.expected)), ::testing::ExitedWithCode (0), "")
            << "claimed " << c.claimed;
}

TEST (StreamingSamplerSound, StatesMissingPurgedAndTheirMemory)
{
    SoundRig rig;
    auto sound = rig.make();
    EXPECT_EQ (sound->getPurgeStateName(), "Normal");
    EXPECT_EQ (sound->getActualPreloadSize(), (size_t) (8192 * 2 * 4));

    sound->setPurged (true);
    EXPECT_EQ (sound->getPurgeStateName(), "Purged");
    EXPECT_EQ (sound->getActualPreloadSize(), 0u);
    EXPECT_EQ (sound->getPreloadBuffer().getNumSamples(), 0);

    StreamingSamplerSound::Ptr missing = new StreamingSamplerSound (rig.temp.folder.getChildFile ("none.wav").getFullPathName(), &rig.pool);
    missing->checkFileReference();
    EXPECT_EQ (missing->getPurgeStateName(), "Missing");
    missing->setPurged (true);
    EXPECT_EQ (missing->getPurgeStateName(), "Purged+Missing");
    EXPECT_EQ (missing->getActualPreloadSize(), 0u);

    // A relative name has no data.
    StreamingSamplerSound::Ptr relative = new StreamingSamplerSound ("Samples/kick.wav", &rig.pool);
    EXPECT_EQ (relative->getFileName (true), "Samples/kick.wav");
    EXPECT_EQ (relative->getFileName (false), "kick.wav");
    EXPECT_EQ (relative->getFileReader().getReader(), nullptr);
}

TEST (StreamingSamplerSound, AReversedReadMirrorsTheRangeAndTurnsTheBlock)
{
    SoundRig rig (5000);
    auto sound = rig.make();
    sound->setSampleEnd (1000);
    sound->setReversed (true);

    SampleBuffer target (true, 2, 100);
    sound->getFileReader().readFromDisk (target, 0, 100, 0);

    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (target.getFloatBuffer().getSample (0, i), rig.signal[0][(size_t) (999 - i)]) << i;
}

TEST (StreamingSamplerSound, RangeSettersKeepTheLoopInside)
{
    SoundRig rig;
    auto sound = rig.make();
    sound->setLoopEnabled (true);
    sound->setLoopEnd (30000);
    sound->setLoopStart (20000);

    sound->setSampleEnd (30000);
    EXPECT_EQ (sound->getSampleEnd(), 50000) << "an end at the loop end is ignored";
    sound->setSampleStart (25000);
    EXPECT_EQ (sound->getSampleStart(), 0) << "a start after the loop start is ignored";
    sound->setSampleEnd (40000);
    EXPECT_EQ (sound->getSampleLength(), 40000);
}

TEST (StreamingSamplerSound, FileHandlesStayOpenWhileAVoiceStreams)
{
    SoundRig rig;
    auto sound = rig.make();
    sound->openFileHandles();
    sound->increaseVoiceCount();
    sound->closeFileHandles();
    EXPECT_TRUE (sound->getFileReader().areFileHandlesOpen());

    sound->decreaseVoiceCount();
    EXPECT_EQ (sound->decreaseVoiceCount(), 0) << "the count never goes below 0";
    sound->closeFileHandles();
    EXPECT_FALSE (sound->getFileReader().areFileHandlesOpen());
}

// A finished stream gives its file handles back on the loading thread while a preload may be read on another
// thread (a host restores its state on its own): no read comes back silent because the handles closed under it.
TEST (StreamingSamplerSound, AReadMeetingAConcurrentCloseStillReadsTheFile)
{
    SoundRig rig;
    auto sound = rig.make();
    std::atomic<bool> stop { false };
    std::atomic<int> closes { 0 };

    std::thread closer ([&] {
        while (! stop.load())
        {
            sound->closeFileHandles();
            closes.fetch_add (1);
            std::this_thread::yield();
        }
    });

    SampleBuffer target (true, 2, 64);
    int wrongReads = 0;

    // On a loaded machine the closer may start late: the reads begin once it runs and go on
    // until it has closed the handles a number of times while they ran.
    while (closes.load() == 0)
        std::this_thread::yield();

    const int closesBefore = closes.load();

    for (int i = 0; i < 3000 || (closes.load() < closesBefore + 20 && i < 300000); ++i)
    {
        const int start = 1000 + i % 3000;
        sound->getFileReader().readFromDisk (target, 0, 64, start);

        if (target.getFloatBuffer().getSample (0, 0) != rig.signal[0][(size_t) start]
            || target.getFloatBuffer().getSample (1, 63) != rig.signal[1][(size_t) (start + 63)])
            ++wrongReads;
    }

    const int closesDuringTheReads = closes.load() - closesBefore;
    stop.store (true);
    closer.join();
    EXPECT_GT (closesDuringTheReads, 0);
    EXPECT_EQ (wrongReads, 0);
}

// A refill split at the loop end reads its first part from disk and its second part from the preload;
// filling the second part leaves the first one alone.
TEST (StreamingSamplerSound, ALoopSplitRefillKeepsBothParts)
{
    SoundRig rig;
    auto sound = rig.make();
    sound->setLoopEnabled (true);
    sound->setLoopEnd (12500);
    sound->setLoopStart (2000);
    ASSERT_EQ (sound->getSmallLoopBuffer(), nullptr);

    SampleBuffer target (true, 2, 4096);

    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (target.getFloatBuffer().getWritePointer (c), 7.0f, 4096);

    sound->increaseVoiceCount();
    sound->fillSampleBuffer (target, 4096, 11000);
    sound->decreaseVoiceCount();

    for (int i = 0; i < 4096; ++i)
    {
        const int source = i < 1500 ? 11000 + i : 2000 + (i - 1500);
        ASSERT_EQ (target.getFloatBuffer().getSample (0, i), rig.signal[0][(size_t) source]) << i;
    }
}

TEST (StreamingSamplerSound, CrossfadeIsShortenedToTheMaterialBeforeTheLoopStart)
{
    SoundRig rig;
    auto sound = rig.make();
    sound->setLoopEnabled (true);
    sound->setLoopEnd (20000);
    sound->setLoopStart (600);
    sound->setLoopCrossfade (1000);

    ASSERT_NE (sound->getCrossfadeBuffer(), nullptr);
    EXPECT_EQ (sound->getCrossfadeArea().getLength(), 600);
    EXPECT_EQ (sound->getCrossfadeBuffer()->getNumSamples(), 600);

    sound->setLoopStart (0);
    EXPECT_EQ (sound->getCrossfadeBuffer(), nullptr) << "a loop at the start has nothing to fade in from";
}

TEST (StreamingSamplerSound, CrossfadeGammaIsLimitedTo1Over32And32)
{
    SoundRig rig;

    auto crossfadeWith = [&] (float gamma)
    {
        auto sound = rig.make();
        sound->setLoopEnabled (true);
        sound->setLoopEnd (30000);
        sound->setLoopStart (20000);
        sound->setCrossfadeGamma (gamma);
        sound->setLoopCrossfade (2000);
        const auto& b = sound->getCrossfadeBuffer()->getFloatBuffer();
        return std::vector<float> (b.getReadPointer (0), b.getReadPointer (0) + b.getNumSamples());
    };

    EXPECT_EQ (crossfadeWith (0.01f), crossfadeWith (1.0f / 32.0f));
    EXPECT_EQ (crossfadeWith (100.0f), crossfadeWith (32.0f));
    EXPECT_NE (crossfadeWith (2.0f), crossfadeWith (1.0f));
}

// Crossfade gains below gamma 1 sum above 1: loud 16-bit material saturates instead of wrapping to the
// other side, which would be a full-scale click in every loop pass.
TEST (StreamingSamplerSound, LoudMonolithCrossfadesSaturateInsteadOfWrapping)
{
    ScopedTempFolder temp;
    std::vector<std::vector<std::vector<juce::int16>>> samples (1, std::vector<std::vector<juce::int16>> (2, std::vector<juce::int16> (40000, 30000)));
    TestMonolith mono (temp.folder, samples);

    StreamingSamplerSound::Ptr sound = new StreamingSamplerSound (mono.info, 0, 0);
    sound->setPreloadSize (8192, true);
    sound->setLoopEnabled (true);
    sound->setLoopEnd (35000);
    sound->setLoopStart (20000);
    sound->setCrossfadeGamma (0.5f);
    sound->setLoopCrossfade (4000);

    const auto* xf = sound->getCrossfadeBuffer();
    ASSERT_NE (xf, nullptr);
    ASSERT_FALSE (xf->isFloatingPoint());

    int maximum = -32768;

    for (int c = 0; c < 2; ++c)
    {
        const auto* words = static_cast<const juce::int16*> (xf->getReadPointer (c, 0));

        for (int i = 0; i < xf->getNumSamples(); ++i)
        {
            ASSERT_GE (words[i], 29999) << i;
            maximum = juce::jmax (maximum, (int) words[i]);
        }
    }

    EXPECT_EQ (maximum, 32767);
}

// Lazy loading: a note's job reads the preload on the loading thread while another note of the same
// zone asks on the audio thread whether it may play at once. The buffer has its size before its
// samples: only a complete preload may be played from.
TEST (StreamingSamplerSound, APreloadBeingReadIsNotCompleteUntilAllItsSamplesAreThere)
{
    constexpr int length = 600000;
    SoundRig rig (length);
    auto sound = rig.make (0);
    ASSERT_FALSE (sound->hasCompletePreload());

    std::atomic<bool> loaded { false }, asking { false };
    std::atomic<int> sawSizeBeforeSamples { 0 };

    std::thread asker ([&] {
        while (! loaded.load())
        {
            if (! sound->hasCompletePreload())
            {
                asking.store (true);
                continue;
            }

            // Complete: every sample is the file's, the last one too.
            const auto& b = sound->getPreloadBuffer().getFloatBuffer();

            if (b.getNumSamples() != length || b.getSample (1, length - 1) != rig.signal[1][(size_t) length - 1])
                ++sawSizeBeforeSamples;

            break;
        }
    });

    // The read starts once the asker is asking (on a busy machine it may start late).
    while (! asking.load())
        std::this_thread::yield();

    sound->setPreloadSize (-1, true);
    loaded.store (true);
    asker.join();

    EXPECT_EQ (sawSizeBeforeSamples.load(), 0);
    EXPECT_TRUE (sound->hasCompletePreload());

    // Purging empties it again.
    sound->setPurged (true);
    EXPECT_FALSE (sound->hasCompletePreload());
}

// The loading thread changes a sound's loop while its refills run on the streaming threads: each
// refill reads the loop as it was before or after a change, never half of each.
TEST (StreamingSamplerSound, ALoopChangedDuringRefillsGivesEachRefillOneWholeLoop)
{
    SoundRig rig;
    auto sound = rig.make();
    sound->setLoopEnabled (true);
    sound->setLoopEnd (12500);
    sound->setLoopStart (2000);

    const auto matchesLoopFrom = [&] (const SampleBuffer& b, int loopStart)
    {
        for (int i = 0; i < 4096; ++i)
        {
            const int source = i < 1500 ? 11000 + i : loopStart + (i - 1500) % (12500 - loopStart);

            if (b.getFloatBuffer().getSample (0, i) != rig.signal[0][(size_t) source])
                return false;
        }

        return true;
    };

    std::atomic<bool> done { false };
    std::atomic<int> refills { 0 }, mixed { 0 };
    sound->increaseVoiceCount();

    std::thread streaming ([&]
    {
        SampleBuffer target (true, 2, 4096);

        while (! done.load())
        {
            sound->fillSampleBuffer (target, 4096, 11000);
            ++refills;

            if (! matchesLoopFrom (target, 2000) && ! matchesLoopFrom (target, 3000))
                ++mixed;
        }
    });

    for (int i = 0; i < 400 || refills.load() < 20; ++i)
        sound->setLoopStart (i % 2 == 0 ? 3000 : 2000);

    done = true;
    streaming.join();
    sound->decreaseVoiceCount();

    EXPECT_GE (refills.load(), 20);
    EXPECT_EQ (mixed.load(), 0);
}
