/*
 * Checks that PooledAudioFileDataProvider turns a path or reference text into a record with its
 * own copy of the audio, and that it picks the right pools and root folder. The tests write small
 * WAV files into the product's or an expansion's folders, load them through the provider and
 * compare the record with what was written. The provider remembers the pools it used last, so the
 * order of loads within a test matters for the root folder checks.
 */
#include "pools/PooledAudioFileDataProvider.h"

#include "common/TestHelpers.h"
#include "pools/PoolFixtures.h"
#include "pools/PoolTestContext.h"

#include <gtest/gtest.h>

using namespace mivo;
using namespace mivo::test;

namespace
{
struct ProviderTest : public ::testing::Test
{
    // The initialisers build on each other: the context needs the temporary folder, the file
    // handler needs the context's product path, the pools keep a pointer to the handler, and the
    // provider works on the pools. The members have to be declared in that order, and they are
    // destroyed in reverse, so the provider's pointer is released first.
    ProviderTest()
        : context(temp.folder),
          product(context.product()),
          productPools(nullptr, &product),
          provider(new PooledAudioFileDataProvider(nullptr, productPools))
    {
        // Has to be set before the first load, as references need the context to turn paths into
        // wildcard texts.
        productPools.setReferenceContext(&context);
    }

    juce::File productAudio(const juce::String& name) const { return product.folder(FileHandlerBase::AudioFiles).getChildFile(name); }

    ScopedTempFolder temp;
    PoolTestContext context;
    TestFileHandler product;
    PoolCollection productPools;
    juce::ReferenceCountedObjectPtr<PooledAudioFileDataProvider> provider;
};
} // namespace

TEST_F(ProviderTest, AFileThatClaimsMoreThanItHoldsGivesNoRecord)
{
    // What a module's audio slot loads when a user picks such a file.
    auto file = writeWav(productAudio("liar.wav"), 2, 500);
    // The header now claims 4294967280 bytes of audio, while the file holds 500 samples in each of
    // two channels.
    ASSERT_TRUE(setWavDataSize(file, 0xfffffff0u));

    EXPECT_EQ(provider->loadFile(file.getFullPathName()), nullptr);

    // The same shape with a truthful header loads, so the null above comes from the false size and
    // not from the folder or the format.
    auto honest = writeWav(productAudio("honest.wav"), 2, 500);
    auto record = provider->loadFile(honest.getFullPathName());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->buffer.getNumSamples(), 500);
}

TEST_F(ProviderTest, RecordHoldsACopyWithRateAndLoopRange)
{
    struct Case
    {
        int loopStart, loopEnd;
        juce::Range<int> expected;
    };

    const Case cases[] = {
        { 100, 199, { 100, 200 } },  // the stored end is the last sample inside the loop
        { -1, -1, {} },              // no loop
        { 300, 999, { 300, 500 } },  // never past the buffer's end
    };

    // Numbers the files so that each row loads a new one from the pool. The first, loop0.wav, is
    // used again further down.
    int n = 0;

    for (auto& c : cases)
    {
        auto file = writeWav(productAudio("loop" + juce::String(n++) + ".wav"), 2, 500, 48000.0, c.loopStart, c.loopEnd);
        auto record = provider->loadFile(file.getFullPathName());
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(record->isOk());
        EXPECT_EQ(record->sampleRate, 48000.0);
        // The stored end is inclusive and the range's end is exclusive: 100..199 becomes [100,
        // 200). For 300..999 the end would be 1000 and is cut to the 500 samples of the buffer.
        EXPECT_EQ(record->loopRange, c.expected) << c.loopStart << ".." << c.loopEnd;
        EXPECT_EQ(record->buffer.getNumChannels(), 2);
        EXPECT_EQ(record->buffer.getNumSamples(), 500);
        // The product's audio folder has no wildcard of its own here, so the absolute path stays
        // as the reference.
        EXPECT_EQ(record->reference, file.getFullPathName());
    }

    // The pooled buffer changes later; the record does not.
    auto file = productAudio("loop0.wav");
    // Gets hold of the pool's own entry for the same file, so that its buffer and metadata can be
    // changed behind the provider's back.
    auto entry = productPools.getAudioSampleBufferPool()->loadFromReference(
        productPools.getAudioSampleBufferPool()->createReference(file.getFullPathName(), SubDirectoryType::AudioFiles), CacheStrong);
    auto record = provider->loadFile(file.getFullPathName());
    ASSERT_NE(record, nullptr);
    const auto original = record->buffer.getSample(0, 10);
    entry.getData()->clear();
    EXPECT_EQ(record->buffer.getSample(0, 10), original);
    // Guards the check above: if the sample had been silent from the start, clearing the pooled
    // buffer would prove nothing.
    EXPECT_NE(original, 0.0f);

    // A loop stored below its start gives an empty range at the start.
    auto* obj = entry.getAdditionalData().getDynamicObject();
    // The provider reads the loop from this shared object on the next load. The stored end 50
    // would give 51, which lies before the start at 100, so the end is raised to 100.
    obj->setProperty("LoopEnabled", true);
    obj->setProperty("LoopStart", 100);
    obj->setProperty("LoopEnd", 50);
    record = provider->loadFile(file.getFullPathName());
    EXPECT_EQ(record->loopRange, juce::Range<int>(100, 100));
}

TEST_F(ProviderTest, ReferencesTakeTheirStoredFormAndNothingGivesNull)
{
    auto sample = product.folder(FileHandlerBase::Samples).getChildFile("Kit/kick.wav");
    sample.getParentDirectory().createDirectory();
    writeWav(sample, 1, 50);

    auto record = provider->loadFile(sample.getFullPathName());
    ASSERT_NE(record, nullptr);
    // The file was asked for by its absolute path, yet the record carries the wildcard form,
    // because the file lies below the product's sample folder.
    EXPECT_EQ(record->reference, "{SAMPLE_FOLDER}Kit/kick.wav");

    // An empty text, a missing file and a file that is not audio all end in null, so callers need
    // just one check.
    EXPECT_EQ(provider->loadFile({}), nullptr);
    EXPECT_EQ(provider->loadFile(productAudio("missing.wav").getFullPathName()), nullptr);

    auto junk = productAudio("junk.wav");
    junk.replaceWithText("garbage");
    EXPECT_EQ(provider->loadFile(junk.getFullPathName()), nullptr);
}

TEST_F(ProviderTest, ExpansionTextsLoadThroughTheExpansionsPools)
{
    // The expansion's name differs from its folder, so the wildcard can only be resolved through
    // the installed name.
    context.install("Strings", "StringsPack");
    TestFileHandler expansion(context.expansions().getChildFile("StringsPack"));
    PoolCollection expansionPools(nullptr, &expansion);
    expansionPools.setReferenceContext(&context);

    auto file = expansion.folder(FileHandlerBase::AudioFiles).getChildFile("Loops/a.wav");
    file.getParentDirectory().createDirectory();
    writeWav(file, 1, 80);

    juce::StringArray asked;
    // The first function finds the pools for a text, with null for a text that belongs to no
    // expansion; the second gives the current expansion's pools. Both capture locals by reference,
    // so they must not be called after this test body ends.
    provider->setExpansionLookups(
        [&](const juce::String& text) -> PoolCollection* {
            asked.add(text);
            return text.startsWith("{EXP::Strings}") ? &expansionPools : nullptr;
        },
        [&]() -> PoolCollection* { return &expansionPools; });

    // One listener on each side shows which pool did the loading: the expansion's must report
    // something and the product's nothing.
    RecordingListener productListener, expansionListener;
    productPools.getAudioSampleBufferPool()->addListener(&productListener);
    expansionPools.getAudioSampleBufferPool()->addListener(&expansionListener);

    auto record = provider->loadFile("{EXP::Strings}Loops/a.wav");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->reference, "{EXP::Strings}Loops/a.wav");
    EXPECT_EQ(record->buffer.getNumSamples(), 80);
    // The lookup is asked once and gets the whole text, not just the wildcard.
    EXPECT_EQ(asked, juce::StringArray("{EXP::Strings}Loops/a.wav"));

    // Runs the message loop first, so that notifications still waiting there reach the listeners
    // before they are read.
    pumpMessages(30);
    EXPECT_FALSE(expansionListener.take().empty());
    EXPECT_TRUE(productListener.take().empty());

    // The root folder: the stored one while it exists, else the audio folder of the pools used last.
    auto stored = temp.folder.getChildFile("Custom");
    stored.createDirectory();
    provider->setRootDirectory(stored);
    EXPECT_EQ(provider->getRootDirectory(), stored);
    stored.deleteRecursively();
    // The stored folder is gone, and the last load went through the expansion's pools, so their
    // audio folder takes over.
    EXPECT_EQ(provider->getRootDirectory(), expansion.folder(FileHandlerBase::AudioFiles));

    auto productFile = writeWav(productAudio("p.wav"), 1, 10);
    // This path matches no expansion, so the product's pools load it and become the ones used
    // last, which moves the root folder back to the product.
    ASSERT_NE(provider->loadFile(productFile.getFullPathName()), nullptr);
    EXPECT_EQ(provider->getRootFolder(), product.folder(FileHandlerBase::AudioFiles));

    // The listeners are locals and the product's pools belong to the fixture, which outlives them,
    // so they have to be removed before the test returns.
    productPools.getAudioSampleBufferPool()->removeListener(&productListener);
    expansionPools.getAudioSampleBufferPool()->removeListener(&expansionListener);
}

TEST_F(ProviderTest, RootFolderWithoutAnyLoadIsTheCurrentExpansionsOrTheProducts)
{
    // No lookups are set on this provider, which leaves the product's audio folder as the last
    // resort.
    EXPECT_EQ(provider->getRootDirectory(), product.folder(FileHandlerBase::AudioFiles));

    juce::ReferenceCountedObjectPtr<PooledAudioFileDataProvider> second(new PooledAudioFileDataProvider(nullptr, productPools));
    TestFileHandler expansion(temp.folder.getChildFile("Other"));
    PoolCollection expansionPools(nullptr, &expansion);
    // With no load to go by, the current expansion's pools come before the product's. The first
    // lookup may stay empty, since no text is loaded here.
    second->setExpansionLookups({}, [&]() -> PoolCollection* { return &expansionPools; });
    EXPECT_EQ(second->getRootDirectory(), expansion.folder(FileHandlerBase::AudioFiles));
}
