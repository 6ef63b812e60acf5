/*
 * Drives the notifications of a bare pool, then the slots and options of a pool collection, then
 * the mapping between reference texts and files. The notification tests share one pattern:
 * register a listener that records what it hears, send, pump the message loop where delivery is
 * asynchronous, then call take(), which hands over the record and empties it. Coalescing, holding
 * and removal are judged from the number, type, reference and thread of the recorded events. The
 * later tests work in a temporary folder with a file handler made for it.
 */
#include "controller/files/FrontendHandler.h"
#include "pools/ControllerReferenceContext.h"
#include "pools/PoolCollection.h"
#include "sampler/sound/ModulatorSamplerSoundPool.h"

#include "common/TestHelpers.h"
#include "pools/PoolFixtures.h"

#include <gtest/gtest.h>

#include <thread>

using namespace mivo;
using namespace mivo::test;

static_assert(std::is_same_v<SubDirectoryType, FileHandlerBase::SubDirectories>, "one enumeration for both");
// Pins the numbers that the tests below use as plain integers, such as 12 for "DspNetworks" and 13
// as the upper end of the slot loop. An enumerator inserted before them stops the build here.
static_assert(toInt(SubDirectoryType::DspNetworks) == 12 && toInt(SubDirectoryType::NoSubDirectory) == 13);

namespace
{
/** The base alone: no entries. */
struct BarePool : public PoolBase
{
    BarePool() : PoolBase(nullptr, nullptr) {}
    int getNumLoadedFiles() const override { return 0; }
    PoolReference getReference(int) const override { return {}; }
    void clearData() override {}
    juce::var getAdditionalData(PoolReference) const override { return {}; }
    juce::StringArray getTextDataForId(int) const override { return {}; }
    void writeItemToOutput(juce::OutputStream&, PoolReference) override {}
    juce::Identifier getFileTypeName() const override { return "Bare"; }
};

// The reference is typed Images although the pool itself reports NoSubDirectory; the notification
// tests read back just the text.
PoolReference embedded(BarePool& pool, const juce::String& text)
{
    return PoolReference(&pool, text, SubDirectoryType::Images);
}
} // namespace

TEST(PoolBase, SubDirectoryNamesAndFreshBase)
{
    struct Case { int type; const char* name; };
    // The first three names end in a slash, "DspNetworks" does not. The values -1 and 99 lie
    // outside the enumeration and give the same empty name as 13.
    const Case cases[] = { { 0, "AudioFiles/" }, { 1, "Images/" }, { 10, "AdditionalSourceCode/" },
                           { 12, "DspNetworks" }, { 13, "" }, { -1, "" }, { 99, "" } };

    for (auto& c : cases)
        EXPECT_EQ(getSubDirectoryName(c.type), juce::String(c.name)) << c.type;

    // An integer beyond the enumeration becomes NoSubDirectory instead of an enum value without a
    // name.
    EXPECT_EQ(toSubDirectoryType(42), SubDirectoryType::NoSubDirectory);

    BarePool pool;
    EXPECT_EQ(pool.getFileType(), SubDirectoryType::NoSubDirectory);
    EXPECT_FALSE(pool.isUsingSharedCache());
}

TEST(PoolBase, AsyncNotificationsCoalesceIntoTheLastEvent)
{
    BarePool pool;
    RecordingListener l;
    pool.addListener(&l);

    pool.sendPoolNotification(PoolBase::EntryAdded, juce::sendNotificationAsync, {});
    // Both sends come before any pumping, so this one replaces the first: EntryAdded with an empty
    // reference gives way to EntryChanged with "b.png".
    pool.sendPoolNotification(PoolBase::EntryChanged, juce::sendNotificationAsync, embedded(pool, "b.png"));
    EXPECT_TRUE(l.take().empty()) << "nothing before the message loop runs";

    pumpMessages(50);
    auto events = l.take();
    // An assertion rather than an expectation, because events[0] is read next and must exist.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, PoolBase::EntryChanged);
    EXPECT_EQ(events[0].reference, "b.png");
    EXPECT_TRUE(events[0].onMessageThread);

    // Synchronous delivery runs on the caller's thread at once.
    std::thread t([&] { pool.sendPoolNotification(PoolBase::EntryReloaded, juce::sendNotificationSync, embedded(pool, "c.png")); });
    // The join ensures that the callback has finished and that its record is visible here. The
    // loop is not pumped again, so an event found now was delivered by the call itself.
    t.join();
    events = l.take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, PoolBase::EntryReloaded);
    EXPECT_FALSE(events[0].onMessageThread);
    pool.removeListener(&l);
}

TEST(PoolBase, AsyncEventsOfAPoolWithoutListenersPostNothingForALaterListener)
{
    BarePool pool;
    pool.sendPoolNotification(PoolBase::EntryChanged, juce::sendNotificationAsync, embedded(pool, "a.png"));
    {
        // The hold ends at once, and its closing notification also finds no listener.
        PoolBase::ScopedNotificationHold hold(PoolBase::EntryAdded, pool);
    }

    // Registered before the message loop ran: nothing was posted that it could hear.
    RecordingListener l;
    pool.addListener(&l);
    pumpMessages(50);
    EXPECT_TRUE(l.take().empty());

    // Sending with a listener present must work as usual: the events dropped above may not leave
    // the pool believing that a delivery is still pending.
    pool.sendPoolNotification(PoolBase::EntryReloaded, juce::sendNotificationAsync, embedded(pool, "b.png"));
    pumpMessages(50);
    auto events = l.take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, PoolBase::EntryReloaded);
    EXPECT_EQ(events[0].reference, "b.png");
    pool.removeListener(&l);
}

// The inner scope sets the lifetime of the hold, so what arrives during it and what arrives after
// it can be read separately.
TEST(PoolBase, HoldDropsAsyncKeepsSyncAndEndsWithOneNotification)
{
    BarePool pool;
    RecordingListener l;
    pool.addListener(&l);

    {
        PoolBase::ScopedNotificationHold hold(PoolBase::EntryAdded, pool);
        EXPECT_TRUE(pool.areNotificationsHeld());
        // Dropped for good, not postponed: "lost" does not turn up after the hold has ended
        // either.
        pool.sendPoolNotification(PoolBase::EntryChanged, juce::sendNotificationAsync, embedded(pool, "lost"));
        pool.sendPoolNotification(PoolBase::EntryReloaded, juce::sendNotificationSync, embedded(pool, "kept"));

        // Read without pumping, since the synchronous event passes through the hold within the
        // call that sent it.
        auto events = l.take();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, PoolBase::EntryReloaded);
        EXPECT_EQ(events[0].reference, "kept");
    }

    EXPECT_FALSE(pool.areNotificationsHeld());
    pumpMessages(50);
    auto events = l.take();
    ASSERT_EQ(events.size(), 1u);
    // The closing event has the type given to the hold and an empty reference, as it stands for
    // the whole held period and not for one entry.
    EXPECT_EQ(events[0].type, PoolBase::EntryAdded);
    EXPECT_TRUE(events[0].reference.isEmpty());
    pool.removeListener(&l);
}

TEST(PoolBase, ListenersAreRegisteredOnceAndDeadOnesAreSkipped)
{
    BarePool pool;
    RecordingListener kept;
    pool.addListener(&kept);
    pool.addListener(&kept);

    pool.sendPoolNotification(PoolBase::EntryRemoved, juce::sendNotificationSync, {});
    EXPECT_EQ(kept.take().size(), 1u) << "added twice, registered once";

    pool.removeListener(&kept);
    pool.sendPoolNotification(PoolBase::EntryRemoved, juce::sendNotificationSync, {});
    EXPECT_TRUE(kept.take().empty()) << "one removal removes it entirely";

    {
        // Destroyed at the end of this scope without being removed. The next send must skip it;
        // calling it would reach into a dead object.
        RecordingListener gone;
        pool.addListener(&gone);
    }

    pool.addListener(&kept);
    pool.sendPoolNotification(PoolBase::EntryChanged, juce::sendNotificationSync, {});
    EXPECT_EQ(kept.take().size(), 1u);

    // A listener that removes another one from its callback: the removed one is not called.
    struct Remover : RecordingListener
    {
        PoolBase* pool = nullptr;
        PoolBase::Listener* victim = nullptr;
        // Records its own event through the base before removing the victim, so the test can tell
        // that this callback ran.
        void onEntryAdded() override
        {
            RecordingListener::onEntryAdded();
            pool->removeListener(victim);
        }
    } remover;

    BarePool other;
    RecordingListener victim;
    remover.pool = &other;
    remover.victim = &victim;
    // The order of registration matters: the remover has to be called before the victim, otherwise
    // the victim would already have heard the event when it is removed.
    other.addListener(&remover);
    other.addListener(&victim);
    other.sendPoolNotification(PoolBase::EntryAdded, juce::sendNotificationSync, {});
    EXPECT_EQ(remover.take().size(), 1u);
    EXPECT_TRUE(victim.take().empty());
    // The victim needs no removal here, because the remover's callback has already taken it out.
    other.removeListener(&remover);
    pool.removeListener(&kept);
}

TEST(PoolCollection, SlotsAndCaches)
{
    ScopedTempFolder temp;
    TestFileHandler handler(temp.folder);

    // Default options: expansions are off and audio files are not shared. The second collection
    // below turns both on.
    PoolCollection plain(nullptr, &handler);
    EXPECT_NE(plain.getAudioSampleBufferPool(), nullptr);
    EXPECT_NE(plain.getImagePool(), nullptr);
    EXPECT_NE(plain.getSampleMapPool(), nullptr);
    EXPECT_NE(plain.getMidiFilePool(), nullptr);
    EXPECT_EQ(plain.getAdditionalDataPool(), nullptr) << "no text pool while expansions are off";

    // The sampler's sound pool is there from the start, though no sampler has run.
    auto* samples = dynamic_cast<ModulatorSamplerSoundPool*>(plain.getSamplePool());
    // The cast result is dereferenced below, so a missing pool or one of another class must end
    // the test here.
    ASSERT_NE(samples, nullptr);
    EXPECT_EQ(samples->getFileType(), SubDirectoryType::Samples);
    EXPECT_EQ(samples->getFileHandler(), &handler);
    EXPECT_EQ(samples->getNumSoundsInPool(), 0);

    // Leaves 4, 6, 7, 8, 9, 11, 12 and 13, which have no pool. Type 10 is skipped because its
    // empty slot was checked above through its own getter.
    for (int i = 0; i <= 13; ++i)
        if (i > 3 && i != 5 && i != 10)
            EXPECT_EQ(plain.getPool(toSubDirectoryType(i)), nullptr) << i;

    // Images use the shared cache by default, while audio files do so once shareAudioFiles is set.
    EXPECT_TRUE(plain.getImagePool()->isUsingSharedCache());
    EXPECT_FALSE(plain.getAudioSampleBufferPool()->isUsingSharedCache());
    EXPECT_EQ(plain.getImagePool()->getFileType(), SubDirectoryType::Images);
    EXPECT_EQ(plain.getImagePool()->getFileTypeName(), juce::Identifier("Images/"));
    // The content type alone selects the pool, and juce::ValueTree stands for sample maps.
    EXPECT_EQ(plain.getTypedPool<juce::ValueTree>(), plain.getSampleMapPool());

    // These static names differ from getFileTypeName(), which gives the directory name "Images/"
    // for the image pool.
    EXPECT_EQ(ImagePool::getPoolName(), juce::Identifier("ImagePool"));
    EXPECT_EQ(AudioSampleBufferPool::getPoolName(), juce::Identifier("AudioFilePool"));
    EXPECT_EQ(SampleMapPool::getPoolName(), juce::Identifier("SampleMapPool"));
    EXPECT_EQ(MidiFilePool::getPoolName(), juce::Identifier("MidiFilePool"));
    EXPECT_TRUE(AdditionalDataPool::getPoolName().isNull());

    PoolCollection::Options options;
    options.expansionsEnabled = true;
    options.shareAudioFiles = true;
    PoolCollection full(nullptr, &handler, options);
    ASSERT_NE(full.getAdditionalDataPool(), nullptr);
    EXPECT_EQ(full.getAdditionalDataPool()->getType(), SubDirectoryType::AdditionalSourceCode);
    EXPECT_TRUE(full.getAudioSampleBufferPool()->isUsingSharedCache());
}

TEST(ControllerReferenceContext, ResolvesFromTheHandlersFoldersAndExpansions)
{
    ScopedTempFolder temp;
    // A subfolder, so that the "Expansions" folder used later lies beside the product and not
    // inside it.
    TestFileHandler product(temp.folder.getChildFile("Product"));
    ControllerReferenceContext context(product);

    auto sample = product.folder(FileHandlerBase::Samples).getChildFile("Piano/C3.wav");
    // The file lies in the Samples folder although the type asked for is AudioFiles. The folder
    // decides the prefix, and the rest of the path is kept relative to it.
    PoolReference inSamples(context, sample.getFullPathName(), SubDirectoryType::AudioFiles);
    EXPECT_EQ(inSamples.getMode(), PoolReference::ProjectFolder);
    EXPECT_EQ(inSamples.getReferenceString(), "{SAMPLE_FOLDER}Piano/C3.wav");

    PoolReference back(context, "{SAMPLE_FOLDER}Piano/C3.wav", SubDirectoryType::AudioFiles);
    EXPECT_EQ(back.getFile(), sample);

    // This prefix leads to the static directory of FrontendHandler, not to a folder of the handler
    // given to the context.
    PoolReference audioFiles(context, "{AUDIO_FILES}loop.wav", SubDirectoryType::AudioFiles);
    EXPECT_EQ(audioFiles.getFile(), FrontendHandler::getAudioFileDirectory().getChildFile("loop.wav"));

    // Without an expansion lookup, expansion texts name nothing.
    EXPECT_FALSE(context.areExpansionsEnabled());
    EXPECT_EQ(PoolReference(context, "{EXP::Strings}a.wav", SubDirectoryType::AudioFiles).getMode(), PoolReference::Invalid);

    // Knows one expansion whose name, "Strings", differs from its folder, "StringsPack", so a
    // mix-up of the two would show in the results.
    struct Lookup : ControllerReferenceContext::ExpansionLookup
    {
        juce::File folder;
        bool isEnabled() const override { return true; }
        juce::File getExpansionFolder() const override { return folder; }
        std::optional<juce::File> getExpansionRoot(const juce::String& name) const override
        {
            if (name == "Strings")
                return folder.getChildFile("StringsPack");
            return std::nullopt;
        }
        // The reverse direction, needed when a full path has to become an expansion text. An
        // unknown root gives no name.
        std::optional<juce::String> getNameOfRoot(const juce::File& root) const override
        {
            if (root == folder.getChildFile("StringsPack"))
                return juce::String("Strings");
            return std::nullopt;
        }
    } lookup;

    lookup.folder = temp.folder.getChildFile("Expansions");
    // The context is given a pointer, so the lookup has to stay alive while references are
    // resolved.
    context.setExpansionLookup(&lookup);

    PoolReference exp(context, "{EXP::Strings}Loops/a.wav", SubDirectoryType::AudioFiles);
    EXPECT_EQ(exp.getMode(), PoolReference::ExpansionFolder);
    // The path is put together from the expansion's root "StringsPack", the directory of the type,
    // "AudioFiles", and the text after the brace, "Loops/a.wav".
    EXPECT_EQ(exp.getFile(), lookup.folder.getChildFile("StringsPack/AudioFiles/Loops/a.wav"));

    auto fileInPack = lookup.folder.getChildFile("StringsPack/AudioFiles/Loops/b.wav");
    PoolReference fromPath(context, fileInPack.getFullPathName(), SubDirectoryType::AudioFiles);
    // "AudioFiles" vanishes from the text because the type already implies it, and the folder name
    // is turned back into the expansion's name.
    EXPECT_EQ(fromPath.getReferenceString(), "{EXP::Strings}Loops/b.wav");

    // With expansions enabled, a name that the lookup does not know still gives an invalid
    // reference.
    EXPECT_EQ(PoolReference(context, "{EXP::Brass}a.wav", SubDirectoryType::AudioFiles).getMode(), PoolReference::Invalid);
}
