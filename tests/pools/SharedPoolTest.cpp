/*
 * Pins down how a pool treats its entries over their life: which cache a load mode fills, when an
 * entry leaves, what listeners and the log are told, and what a handle still gives afterwards. A
 * fixture supplies a temporary product folder, one collection of pools, and recorders for audio
 * events, image events and log lines. Tests write a file, turn it into a reference, load it and
 * then look at the pool's count and the recorders. Notifications are mostly delivered by the
 * message loop, so a test pumps messages before taking the recorded events, and takes them once
 * beforehand to drop earlier ones.
 */
#include "pools/PoolCollection.h"
#include "pools/PoolDataProvider.h"

#include "common/TestHelpers.h"
#include "pools/PoolFixtures.h"

#include <gtest/gtest.h>

#include <optional>

using namespace mivo;
using namespace mivo::test;

namespace
{
struct SharedPoolTest : public ::testing::Test
{
    SharedPoolTest() : handler(temp.folder.getChildFile("Product")), pools(nullptr, &handler)
    {
        // The body runs after all members are built, so log already exists when the callback that
        // writes to it is installed.
        pools.setLogFunction([this](const juce::String& t) { log.add(t); });
        pools.getAudioSampleBufferPool()->addListener(&audioListener);
        pools.getImagePool()->addListener(&imageListener);
        pumpMessages(10);
    }

    // The listeners are declared after pools and so are destroyed before it; without this the
    // pools would be left pointing at dead objects.
    ~SharedPoolTest() override
    {
        pools.getAudioSampleBufferPool()->removeListener(&audioListener);
        pools.getImagePool()->removeListener(&imageListener);
    }

    juce::File audioFile(const juce::String& name) const { return handler.folder(FileHandlerBase::AudioFiles).getChildFile(name); }
    juce::File imageFile(const juce::String& name) const { return handler.folder(FileHandlerBase::Images).getChildFile(name); }

    // References for every type are made through the image pool, audio included. The type argument
    // decides what they refer to, and the audio pool accepts them.
    PoolReference ref(const juce::File& f, SubDirectoryType type) const
    {
        return pools.getImagePool()->createReference(f.getFullPathName(), type);
    }

    AudioSampleBufferPool& audio() { return *pools.getAudioSampleBufferPool(); }
    ImagePool& images() { return *pools.getImagePool(); }

    // The order of these members matters: handler is built from temp's folder and pools from a
    // pointer to handler. Destruction runs the other way round, so the pools go before the folder
    // they read from.
    ScopedTempFolder temp;
    TestFileHandler handler;
    PoolCollection pools;
    RecordingListener audioListener, imageListener;
    juce::StringArray log;
};

// Reduces events to their types, so that one comparison checks both their number and their order.
std::vector<PoolBase::EventType> typesOf(const std::vector<RecordingListener::Event>& events)
{
    std::vector<PoolBase::EventType> t;
    for (auto& e : events)
        t.push_back(e.type);
    return t;
}
} // namespace

TEST_F(SharedPoolTest, ImagesGoToTheSharedCacheUnlessStronglyCached)
{
    auto a = ref(writePng(imageFile("a.png"), 8, 6), SubDirectoryType::Images);
    auto b = ref(writePng(imageFile("b.png"), 4, 4), SubDirectoryType::Images);
    const auto before = images().getNumSharedCacheEntries();

    auto h1 = images().loadFromReference(a, CacheWeak);
    auto h2 = images().loadFromReference(a, CacheWeak);
    ASSERT_NE(h1.get(), nullptr);
    EXPECT_EQ(h1.get(), h2.get());
    EXPECT_EQ(h1.getData()->getWidth(), 8);
    EXPECT_EQ(images().getNumLoadedFiles(), 0) << "shared-cache entries are not the pool's own";
    EXPECT_EQ(images().getNumSharedCacheEntries(), before + 1);

    auto strong = images().loadFromReference(b, CacheStrong);
    EXPECT_EQ(images().getNumLoadedFiles(), 1);
    EXPECT_EQ(images().getNumSharedCacheEntries(), before + 1);
    // Index 0 although a.png was loaded first: indices cover the pool's own entries, and a.png
    // lives in the shared cache.
    EXPECT_EQ(images().indexOfReference(b), 0);

    // A shared entry is found for every mode, before the pool's own lists.
    auto viaReload = images().loadFromReference(a, ReloadStrong);
    EXPECT_EQ(viaReload.get(), h1.get());

    // Releasing handles to shared entries tells nobody anything; the cache keeps them.
    pumpMessages(30);
    // Taking the events empties the recorder, so the check below sees only what releasing the
    // handles causes.
    imageListener.take();
    h1.clear();
    h2.clear();
    viaReload.clear();
    pumpMessages(30);
    EXPECT_TRUE(imageListener.take().empty());
    EXPECT_EQ(images().getNumSharedCacheEntries(), before + 1);
    // ExistingOnly does not load from disk, so a result here proves that the entry outlived all
    // its handles.
    EXPECT_NE(images().loadFromReference(a, ExistingOnly).get(), nullptr);
}

TEST_F(SharedPoolTest, WeakEntriesLeaveWithTheirLastHandleStrongOnesStay)
{
    auto weakRef = ref(writeWav(audioFile("weak.wav"), 1, 100), SubDirectoryType::AudioFiles);
    auto strongRef = ref(writeWav(audioFile("strong.wav"), 1, 100), SubDirectoryType::AudioFiles);

    {
        auto first = audio().loadFromReference(weakRef, CacheWeak);
        auto second = audio().loadFromReference(weakRef, CacheWeak);
        EXPECT_EQ(first.get(), second.get());
        EXPECT_EQ(audio().getNumLoadedFiles(), 1);

        second.clear();
        EXPECT_EQ(audio().getNumLoadedFiles(), 1) << "one strong handle still holds it";
        pumpMessages(30);
        // Both loads and the release happen before any message runs, yet a single event arrives.
        // Its type is that of the release, not EntryAdded, so pending notifications are merged and
        // the later one counts.
        auto events = audioListener.take();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, PoolBase::EntryChanged);
        EXPECT_EQ(events[0].reference, weakRef.getReferenceString());
    }

    // Both handles ended with the block, and the entry is gone without any pumping. Only the
    // notification about it waits for the message loop.
    EXPECT_EQ(audio().getNumLoadedFiles(), 0);
    pumpMessages(30);
    auto events = audioListener.take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, PoolBase::EntryRemoved);

    {
        auto h = audio().loadFromReference(strongRef, CacheStrong);
        // Pumping while the handle is alive separates the two events: EntryAdded arrives here, and
        // the EntryChanged from dropping the handle arrives after the block.
        pumpMessages(30);
        EXPECT_EQ(typesOf(audioListener.take()), std::vector<PoolBase::EventType>{ PoolBase::EntryAdded });
    }

    EXPECT_EQ(audio().getNumLoadedFiles(), 1);
    pumpMessages(30);
    EXPECT_EQ(typesOf(audioListener.take()), std::vector<PoolBase::EventType>{ PoolBase::EntryChanged });
}

TEST_F(SharedPoolTest, ExistingOnlyReloadAndAlwaysNew)
{
    auto file = writeWav(audioFile("r.wav"), 1, 100, 44100.0, -1, -1, 0.0f);
    auto r = ref(file, SubDirectoryType::AudioFiles);

    EXPECT_EQ(audio().loadFromReference(r, ExistingOnly).get(), nullptr);
    EXPECT_EQ(audio().getNumLoadedFiles(), 0);

    auto held = audio().loadFromReference(r, CacheStrong);
    auto found = audio().loadFromReference(r, ExistingOnly);
    EXPECT_EQ(found.get(), held.get());
    // Copied as a plain number now, because the reload below replaces the data behind this same
    // handle.
    const auto before = held.getData()->getSample(0, 0);

    // Reload: existing handles see the new data; delivered at once, even while notifications are held.
    writeWav(file, 1, 100, 44100.0, -1, -1, 0.25f);
    pumpMessages(30);
    audioListener.take();
    {
        PoolBase::ScopedNotificationHold hold(PoolBase::EntryAdded, audio());
        auto reloaded = audio().loadFromReference(r, ReloadWeak);
        EXPECT_EQ(reloaded.get(), held.get());
        // No messages are pumped between the load and this line, so an event found here must have
        // been sent during the load itself.
        auto events = audioListener.take();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, PoolBase::EntryReloaded);
        EXPECT_EQ(events[0].reference, r.getReferenceString());
    }
    EXPECT_NEAR(held.getData()->getSample(0, 0), before + 0.25f, 1.0e-4f);

    // The file is gone: reported, nothing returned, the entry stays.
    file.deleteFile();
    log.clear();
    EXPECT_EQ(audio().loadFromReference(r, ReloadStrong).get(), nullptr);
    EXPECT_EQ(log, juce::StringArray(r.getReferenceString() + " wasn't found."));
    // A failed reload returns the empty handle but leaves the old entry in the pool, where held
    // still refers to it.
    EXPECT_EQ(audio().getNumLoadedFiles(), 1);

    auto fresh = ref(writeWav(audioFile("n.wav"), 1, 10), SubDirectoryType::AudioFiles);
    auto viaReload = audio().loadFromReference(fresh, ReloadWeak);
    EXPECT_NE(viaReload.get(), nullptr) << "not loaded yet: loads like mode 0";

    auto n1 = audio().loadFromReference(fresh, AlwaysNewStrong);
    auto n2 = audio().loadFromReference(fresh, AlwaysNewStrong);
    // AlwaysNewStrong skips the search for an existing entry, so two calls give two entries with
    // the same reference.
    EXPECT_NE(n1.get(), n2.get());
    EXPECT_TRUE(n1.hasSameReference(n2));
    EXPECT_EQ(audio().indexOfReference(fresh), 1) << "the first entry of that hash";
    // One entry for r.wav and three for n.wav: the weak one held by viaReload and the two made
    // anew.
    EXPECT_EQ(audio().getNumLoadedFiles(), 4);
}

TEST_F(SharedPoolTest, MissingFilesAreLoggedAndGiveTheEmptyHandle)
{
    auto missing = ref(audioFile("nope.wav"), SubDirectoryType::AudioFiles);
    auto h = audio().loadFromReference(missing, CacheWeak);
    // A missing file gives a handle without an entry, and its accessors must still answer: no
    // data, an invalid reference and void metadata.
    EXPECT_EQ(h.get(), nullptr);
    EXPECT_EQ(h.getData(), nullptr);
    EXPECT_FALSE(h.getRef().isValid());
    EXPECT_TRUE(h.getAdditionalData().isVoid());
    EXPECT_EQ(log, juce::StringArray(missing.getReferenceString() + " wasn't found."));

    // A file that opens but does not decode still gives an entry, without data.
    auto junk = audioFile("junk.wav");
    junk.replaceWithText("not audio");
    auto j = audio().loadFromReference(ref(junk, SubDirectoryType::AudioFiles), CacheStrong);
    // Unlike the missing file, this one has an entry and a data object, which merely holds no
    // samples. Callers must therefore check the length as well as the pointer.
    ASSERT_NE(j.get(), nullptr);
    EXPECT_EQ(j.getData()->getNumSamples(), 0);
}

TEST_F(SharedPoolTest, AudioFilesThatClaimMoreThanTheyHoldAreLoggedAndLoadNoData)
{
    // 1000 samples whose data chunk claims 0xfffffff0 bytes: 8 GB of floats if it were believed.
    auto file = writeWav(audioFile("liar.wav"), 1, 1000);
    ASSERT_TRUE(setWavDataSize(file, 0xfffffff0u));

    auto r = ref(file, SubDirectoryType::AudioFiles);
    auto h = audio().loadFromReference(r, CacheWeak);
    // The load is refused in the same form as an undecodable file: the entry exists with zero
    // samples, and the log gives the reason.
    ASSERT_NE(h.get(), nullptr);
    EXPECT_EQ(h.getData()->getNumSamples(), 0);
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith(r.getReferenceString() + ": The audio file declares")) << log[0];
}

TEST_F(SharedPoolTest, HandleAssignmentAndPoolLifetime)
{
    auto a = ref(writeWav(audioFile("a.wav"), 1, 10), SubDirectoryType::AudioFiles);
    auto b = ref(writeWav(audioFile("b.wav"), 1, 10), SubDirectoryType::AudioFiles);

    auto h = audio().loadFromReference(a, CacheWeak);
    auto other = audio().loadFromReference(b, CacheWeak);
    EXPECT_EQ(audio().getNumLoadedFiles(), 2);

    // The old entry is released (and leaves the pool) before the new one is taken.
    h = other;
    EXPECT_EQ(audio().getNumLoadedFiles(), 1);
    EXPECT_EQ(audio().getReference(0), b);
    EXPECT_TRUE(h.hasSameReference(other));

    // A handle outliving its pool keeps its entry and reads it normally.
    std::optional<AudioSampleBufferPool::EntryPtr> survivor;
    {
        AudioSampleBufferPool lonely(nullptr, &handler);
        // The handle moves out of a pool that ends with this block, so the checks that follow read
        // an entry whose pool no longer exists.
        survivor = lonely.loadFromReference(a, CacheStrong);
    }
    ASSERT_NE(survivor->getData(), nullptr);
    EXPECT_EQ(survivor->getData()->getNumSamples(), 10);
    survivor.reset();

    // A file deleted before the last handle goes: its dead weak handle stays until cleared.
    auto c = ref(writeWav(audioFile("c.wav"), 1, 10), SubDirectoryType::AudioFiles);
    {
        auto hc = audio().loadFromReference(c, CacheWeak);
        audioFile("c.wav").deleteFile();
    }
    // The two are b.wav, held by h and other, and the dead weak handle of c.wav. It still takes up
    // an index, but has no valid reference and no row text.
    EXPECT_EQ(audio().getNumLoadedFiles(), 2);
    EXPECT_FALSE(audio().getReference(1).isValid());
    EXPECT_TRUE(audio().getTextDataForId(1).isEmpty());
    audio().clearData();
    // h and other are still alive here: clearing empties the lists whatever handles exist outside.
    EXPECT_EQ(audio().getNumLoadedFiles(), 0);
}

TEST_F(SharedPoolTest, ClearDataAndLoadAllFilesSendOneNotification)
{
    for (int i = 0; i < 3; ++i)
        writePng(imageFile("img" + juce::String(i) + ".png"), 4 + i, 4);

    const auto sharedBefore = images().getNumSharedCacheEntries();
    pumpMessages(20);
    imageListener.take();

    images().loadAllFilesInFolder();
    EXPECT_EQ(images().getNumLoadedFiles(), 3) << "into the pool's own lists despite the shared cache";
    EXPECT_EQ(images().getNumSharedCacheEntries(), sharedBefore);
    // The folder load filled the pool's own lists, yet the pool still reports the shared cache as
    // in use afterwards.
    EXPECT_TRUE(images().isUsingSharedCache());
    pumpMessages(30);
    auto events = imageListener.take();
    // Three files were added, but the listener hears of it once.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, PoolBase::EntryAdded);

    auto held = images().loadFromReference(ref(imageFile("img1.png"), SubDirectoryType::Images), CacheWeak);
    pumpMessages(30);
    imageListener.take();

    images().clearData();
    EXPECT_EQ(images().getNumLoadedFiles(), 0);
    EXPECT_EQ(images().getLoadedReferenceStrings().size(), 0);
    ASSERT_NE(held.getData(), nullptr) << "held elsewhere: kept alive, but out of the pool";
    // img1.png was written 4 + 1 = 5 pixels wide, so the handle still reads its own image after
    // the clear.
    EXPECT_EQ(held.getData()->getWidth(), 5);

    pumpMessages(30);
    events = imageListener.take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, PoolBase::EntryRemoved);
    // An empty reference marks a change to the pool as a whole, as opposed to the removal of one
    // named entry.
    EXPECT_TRUE(events[0].reference.isEmpty());
}

TEST_F(SharedPoolTest, RowTextsSizesAndReferenceLists)
{
    auto r = ref(writePng(imageFile("row.png"), 100, 50), SubDirectoryType::Images);
    auto h = images().loadFromReference(r, CacheStrong);

    auto row = images().getTextDataForId(0);
    // The size is that of the decoded pixels, not of the file: 100 x 50 pixels at 4 bytes each are
    // 20000 bytes, and 20000 / 1024 gives 19.5 kB.
    EXPECT_EQ(row, juce::StringArray(r.getReferenceString(), "19.5 kB", "2"));
    // An index past either end gives an empty list, so a caller need not check the range first.
    EXPECT_TRUE(images().getTextDataForId(1).isEmpty());
    EXPECT_TRUE(images().getTextDataForId(-1).isEmpty());
    EXPECT_EQ(images().getLoadedReferenceStrings(), juce::StringArray(r.getReferenceString()));

    auto meta = images().getAdditionalData(r);
    EXPECT_EQ(meta["Size"].toString(), "100 px x 50 px");
    EXPECT_TRUE(images().getAdditionalData(ref(imageFile("other.png"), SubDirectoryType::Images)).isVoid());

    auto stereo = ref(writeWav(audioFile("stereo.wav"), 2, 44100), SubDirectoryType::AudioFiles);
    auto s = audio().loadFromReference(stereo, CacheStrong);
    // Two channels of 44100 samples, 4 bytes each, are 352800 bytes. Divided by 1024 twice, that
    // is 0.34 MB.
    EXPECT_EQ(audio().getSizeDescription(), "Size: 1 (0.34 MB)");
}

TEST_F(SharedPoolTest, EmbeddedItemsWinOverFilesAndRoundTrip)
{
    // Write a sample-map pool's data stream, restore it into a second collection's pool.
    auto& maps = *pools.getSampleMapPool();
    auto mapFile = handler.folder(FileHandlerBase::SampleMaps).getChildFile("Piano.xml");
    juce::ValueTree map("samplemap");
    map.setProperty("ID", "Piano", nullptr);
    // Two children mark this map: the competing file written later has none, so the child count
    // tells which of the two was loaded.
    map.appendChild(juce::ValueTree("sample"), nullptr);
    map.appendChild(juce::ValueTree("sample"), nullptr);
    mapFile.replaceWithText(map.toXmlString());

    auto fromFile = maps.loadFromReference(maps.createReference(mapFile.getFullPathName(), SubDirectoryType::SampleMaps), CacheStrong);
    ASSERT_NE(fromFile.get(), nullptr);
    ASSERT_EQ(fromFile.getData()->getNumChildren(), 2);

    juce::MemoryBlock block;
    ASSERT_TRUE(maps.getDataProvider()->writePool(std::make_unique<juce::MemoryOutputStream>(block, false)).wasOk());

    ScopedTempFolder other;
    TestFileHandler otherHandler(other.folder);
    PoolCollection second(nullptr, &otherHandler);
    auto& restored = *second.getSampleMapPool();
    // The false means the stream reads block directly without copying it. That holds because block
    // is declared before second and so outlives the pool reading from it.
    ASSERT_TRUE(restored.getDataProvider()->restorePool(std::make_unique<juce::MemoryInputStream>(block, false)).wasOk());

    auto id = fromFile.getRef().getReferenceString();
    // The embedded item is listed although nothing has been loaded from it yet.
    EXPECT_EQ(restored.getAllReferences().size(), 1);

    // A file with the item's text exists in the second handler: the embedded data wins.
    auto shadow = otherHandler.folder(FileHandlerBase::SampleMaps).getChildFile("Piano.xml");
    shadow.replaceWithText(juce::ValueTree("samplemap").toXmlString());
    auto e = restored.loadFromReference(restored.createReference(id, SubDirectoryType::SampleMaps), CacheWeak);
    ASSERT_NE(e.get(), nullptr);
    EXPECT_TRUE(e.getRef().isEmbeddedReference());
    EXPECT_EQ(e.getData()->getNumChildren(), 2);
    // The load asked for CacheWeak, so without the rule for embedded entries this one would leave
    // with its last handle.
    EXPECT_EQ(restored.getNumLoadedFiles(), 1) << "embedded entries are always kept strongly";
    e.clear();

    restored.clearData();
    // Clearing drops the loaded entries but not the embedded data, so the item can be brought back
    // from the stream.
    restored.loadAllEmbeddedItems();
    EXPECT_EQ(restored.getNumLoadedFiles(), 1);
    EXPECT_EQ(restored.getAllReferences().size(), 1) << "a loaded embedded item is not listed twice";
}

TEST_F(SharedPoolTest, MidiFileCopiesShareOneFile)
{
    auto& midi = *pools.getMidiFilePool();
    auto file = handler.folder(FileHandlerBase::MidiFiles).getChildFile("a.mid");

    auto writeMidi = [&](int numNotes) {
        juce::MidiMessageSequence seq;
        for (int i = 0; i < numNotes; ++i)
            seq.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), i * 96.0);
        juce::MidiFile mf;
        mf.setTicksPerQuarterNote(96);
        mf.addTrack(seq);
        // A juce::FileOutputStream on an existing file starts at its end, so without the delete
        // the second call would append to the old MIDI data. The stream closes when the lambda
        // returns, before any load.
        file.deleteFile();
        juce::FileOutputStream out(file);
        mf.writeTo(out);
    };

    writeMidi(2);
    auto r = midi.createReference(file.getFullPathName(), SubDirectoryType::MidiFiles);
    auto h = midi.loadFromReference(r, CacheStrong);
    ASSERT_NE(h.getData(), nullptr);
    // This copies the value the entry holds, not the handle, and the copy still refers to the same
    // underlying object.
    auto copy = *h.getData();
    EXPECT_TRUE(copy.isSameObject(*h.getData()));
    // The count is stored before the reload, because afterwards the copy reports the new file.
    const auto before = copy.getFile().getTrack(0)->getNumEvents();

    writeMidi(5);
    // The returned handle is dropped on purpose: the reload acts on the existing entry, and the
    // copy shows the effect.
    midi.loadFromReference(r, ReloadStrong);
    EXPECT_GT(copy.getFile().getTrack(0)->getNumEvents(), before) << "the copy sees the reloaded file";
}
