/*
 * Runs the multi-channel audio buffer against small in-memory providers and checks how references
 * are loaded, stored, compared and exported, and how ranges and loops are clamped. A reference
 * goes either to the data provider, which answers with a sample record, or to a multi-sample
 * provider, which parses it into entries. The fakes count their loads, and a listener counts
 * content events, so the tests can tell a real load from a skipped one. The later tests cover the
 * record pool that several providers can share.
 */
#include "toolkit/buffers/VariantBuffer.h"
#include "toolkit/complex_data/MultiChannelAudioBuffer.h"

#include <gtest/gtest.h>

namespace mivo
{
namespace
{
using EventType = ComplexDataUIUpdaterBase::EventType;

// Counts content changes only, so other event types cannot disturb the expected numbers.
struct ContentCounter : public ComplexDataUIUpdaterBase::EventListener
{
    void onComplexDataEvent(EventType t, juce::var) override { count += t == EventType::ContentRedirect ? 1 : 0; }
    int count = 0;
};

// Parses "{XYZ::Fake}a;b;c" into one item per name; "throw" makes it fail like a broken map.
struct FakeProvider : public MultiChannelAudioBuffer::XYZProviderBase
{
    // Without a pool the base class makes one of its own, so getXYZPool() is not null in either
    // case.
    explicit FakeProvider(MultiChannelAudioBuffer::XYZPool::Ptr pool = nullptr) : XYZProviderBase(std::move(pool)) {}
    juce::Component* createProviderEditor() override { return nullptr; }
    juce::Identifier getProviderId() const override { return "Fake"; }

    bool parseReference(const juce::String& ref, MultiChannelAudioBuffer::XYZItemList& items) override
    {
        // Takes what follows the first closing brace: "{XYZ::Fake}a;b" gives "a;b", which becomes
        // two items.
        auto body = ref.fromFirstOccurrenceOf("}", false, false);

        // The exception is a juce::String, and its text is what the buffer later reports from
        // getLastError().
        if (body == "throw")
            throw juce::String("broken map");

        for (auto& name : juce::StringArray::fromTokens(body, ";", ""))
        {
            MultiChannelAudioBuffer::XYZItem item;
            // The record is marked as loaded but has no samples; the tests using these items look
            // only at their number and names.
            item.data = new MultiChannelAudioBuffer::SampleReference(true, name);
            items.push_back(item);
        }

        return true;
    }

    MultiChannelAudioBuffer::DataProvider::Ptr getSampleLoader() override { return nullptr; }
};

// Knows "good.wav" (100 stereo samples); answers a failed record for "bad.wav" and nothing otherwise.
struct MemoryProvider : public MultiChannelAudioBuffer::DataProvider
{
    MultiChannelAudioBuffer::SampleReference::Ptr loadReference(const juce::String& ref) override
    {
        if (ref == "bad.wav")
            return new MultiChannelAudioBuffer::SampleReference(false, ref);

        if (ref != "good.wav")
            return nullptr;

        // The raw pointer gets its owner when it is returned and turns into a reference-counted
        // pointer.
        auto r = new MultiChannelAudioBuffer::SampleReference(true, ref);
        r->buffer.setSize(2, 100);
        for (int i = 0; i < 100; ++i)
        {
            // The left channel holds the sample's index and the right channel its negative, so one
            // value tells both channel and position: -20 is sample 20 on the right.
            r->buffer.setSample(0, i, (float) i);
            r->buffer.setSample(1, i, (float) -i);
        }
        r->sampleRate = 48000.0;
        r->loopRange = { 10, 50 };
        return r;
    }
};

// Counts the loads that reach the sample loader behind a provider's pool.
struct CountingLoader : public MemoryProvider
{
    MultiChannelAudioBuffer::SampleReference::Ptr loadReference(const juce::String& ref) override
    {
        // Counted before the call, so loads that fail are included.
        ++loads;
        return MemoryProvider::loadReference(ref);
    }

    int loads = 0;
};

// Loads any path under its own canonical form "{ROOT}<name>", counting the loads.
struct CanonicalProvider : public MultiChannelAudioBuffer::DataProvider
{
    MultiChannelAudioBuffer::SampleReference::Ptr loadReference(const juce::String& ref) override
    {
        ++loads;
        // The record carries a different text from the one asked for: "/some/where/loop.wav" comes
        // back as "{ROOT}loop.wav".
        auto r = new MultiChannelAudioBuffer::SampleReference(true, "{ROOT}" + ref.fromLastOccurrenceOf("/", false, false));
        r->buffer.setSize(1, 4000);
        // setSize() alone does not promise silence in newly allocated memory.
        r->buffer.clear();
        r->sampleRate = 44100.0;
        return r;
    }

    int loads = 0;
};

// Adds a loader to the fake provider, so loadCachedSample() has something to ask when the pool has
// no usable record.
struct PooledProvider : public FakeProvider
{
    explicit PooledProvider(MultiChannelAudioBuffer::XYZPool::Ptr pool) : FakeProvider(std::move(pool)) {}
    MultiChannelAudioBuffer::DataProvider::Ptr getSampleLoader() override { return loader; }

    // Public because the tests read its load count and set it to null to get a provider without a
    // loader.
    juce::ReferenceCountedObjectPtr<CountingLoader> loader = new CountingLoader();
};

// The left channel rises from 0 to just below 1, so a sample shows where it was copied from; the
// right one is a constant 0.5.
juce::AudioSampleBuffer stereo(int n)
{
    juce::AudioSampleBuffer b(2, n);
    for (int i = 0; i < n; ++i)
    {
        b.setSample(0, i, (float) i / (float) n);
        b.setSample(1, i, 0.5f);
    }
    return b;
}
} // namespace

TEST(MultiChannelAudioBuffer, BufferFromMemoryExportsInternalAndClampsRanges)
{
    MultiChannelAudioBuffer::Ptr b = new MultiChannelAudioBuffer();
    EXPECT_TRUE(b->isEmpty());
    EXPECT_FALSE(b->hasAnyData());

    auto audio = stereo(44100);
    b->loadFromBuffer(audio, 44100.0);
    // Audio handed over from memory has no file behind it, so a fixed text stands in for the
    // reference.
    EXPECT_EQ(b->exportAsText(), "{INTERNAL}");
    EXPECT_EQ(b->getCurrentRange(), juce::Range<int>(0, 44100));
    EXPECT_EQ(b->getTotalRange(), juce::Range<int>(0, 44100));
    EXPECT_FALSE(b->isEmpty());

    struct Case
    {
        juce::Range<int> asked, expected;
    };

    // Both ends are clamped to the 44100 samples, so 50000..60000 shrinks to an empty range at the
    // end. For 500..100, juce::Range itself raises the end to the start, which makes it empty at
    // 500.
    for (auto c : { Case{ { -10, 1000000 }, { 0, 44100 } }, Case{ { 500, 100 }, { 500, 500 } },
                    Case{ { 100, 200 }, { 100, 200 } }, Case{ { 50000, 60000 }, { 44100, 44100 } } })
    {
        b->setRange(c.asked);
        EXPECT_EQ(b->getCurrentRange(), c.expected) << c.asked.getStart() << ".." << c.asked.getEnd();
    }

    b->setRange({ 100, 200 });
    EXPECT_EQ(b->getLoopRange(true), juce::Range<int>(0, 100)); // no loop: the range from 0
    b->setLoopRange({ 150, 500 });
    EXPECT_EQ(b->getLoopRange(false), juce::Range<int>(150, 200));
    // True gives the loop relative to the start of the current range. The loop 150..500 is cut to
    // 150..200 by the range 100..200, and subtracting 100 leaves 50..100.
    EXPECT_EQ(b->getLoopRange(true), juce::Range<int>(50, 100));

    auto copy = b->copyRange({ 10, 20 });
    ASSERT_EQ(copy.getNumChannels(), 2);
    ASSERT_EQ(copy.getNumSamples(), 10);
    // copyRange() counts from the start of the whole buffer. The current range starts at 100, yet
    // the first copied sample is number 10.
    EXPECT_FLOAT_EQ(copy.getSample(0, 0), 10.0f / 44100.0f);
    EXPECT_EQ(b->copyRange({ 20, 20 }).getNumSamples(), 0);

    // The same text again is an unchanged reference.
    EXPECT_FALSE(b->restoreFromString("{INTERNAL}"));
}

TEST(MultiChannelAudioBuffer, TheLoopStaysWhenTheRangeChangesAndClampsToTheRangesEndWithoutAnEvent)
{
    MultiChannelAudioBuffer::Ptr b = new MultiChannelAudioBuffer();
    b->loadFromBuffer(stereo(4000), 44100.0);
    // Attached after the load, so the load's own events are not counted.
    ContentCounter events;
    b->addEventListener(&events);

    // setRange() must not overwrite this loop. The cut to the current range is made when the loop
    // is read, which is why 1000..2000 returns once the range is wide enough again.
    b->setLoopRange({ 1000, 2000 });
    b->setRange({ 0, 500 });
    EXPECT_EQ(b->getLoopRange(false), juce::Range<int>(0, 500)) << "a loop outside the range plays the range";
    b->setRange({ 0, 4000 });
    EXPECT_EQ(b->getLoopRange(false), juce::Range<int>(1000, 2000)) << "the loop comes back with the range";

    struct Case
    {
        juce::Range<int> range, asked, stored;
    };

    // Here the loop is set after the range and is limited to it: 100..1000 within 500..2000
    // becomes 500..1000, and a loop wholly outside collapses to the nearer end of the range.
    for (auto c : { Case { { 0, 2000 }, { 3000, 4000 }, { 2000, 2000 } }, Case { { 500, 2000 }, { 0, 100 }, { 500, 500 } },
                    Case { { 500, 2000 }, { 100, 1000 }, { 500, 1000 } }, Case { { 0, 2000 }, { 1500, 1200 }, { 1500, 1500 } } })
    {
        b->setRange(c.range);
        // Taken after setRange(), so that only events from setLoopRange() would show.
        const int before = events.count;
        b->setLoopRange(c.asked);
        EXPECT_EQ(b->getLoopRange(), c.stored) << c.asked.getStart() << ".." << c.asked.getEnd();
        EXPECT_EQ(events.count, before) << "setting the loop sends nothing";
    }

    b->removeEventListener(&events);
}

TEST(MultiChannelAudioBuffer, TheLoadersFormOfTheReferenceIsStoredSoARestoreDoesNotLoadAgain)
{
    MultiChannelAudioBuffer::Ptr b = new MultiChannelAudioBuffer();
    // The test keeps its own pointer to the provider to read the load count at the end.
    juce::ReferenceCountedObjectPtr<CanonicalProvider> provider = new CanonicalProvider();
    b->setProvider(provider.get());

    ASSERT_TRUE(b->restoreFromString("/some/where/loop.wav"));
    EXPECT_EQ(b->exportAsText(), "{ROOT}loop.wav");
    // False stands for an unchanged reference. The exported text equals the stored
    // "{ROOT}loop.wav", so the provider is not asked again and its count stays at 1.
    EXPECT_FALSE(b->restoreFromString(b->exportAsText()));
    EXPECT_EQ(provider->loads, 1);
}

TEST(MultiChannelAudioBuffer, ChannelDataOwnsItsSamplesAfterAReload)
{
    MultiChannelAudioBuffer::Ptr b = new MultiChannelAudioBuffer();
    b->setProvider(new MemoryProvider());
    ASSERT_TRUE(b->restoreFromString("good.wav"));

    // True asks for the whole file, here 100 samples; false asks for the current range only.
    auto left = b->getChannelData(0, true);
    // A plain pointer into the var. The var has to stay in scope for as long as the pointer is
    // used.
    auto* lb = dynamic_cast<juce::VariantBuffer*>(left.getObject());
    ASSERT_NE(lb, nullptr);
    EXPECT_EQ(lb->getSize(), 100);
    // The file has channels 0 and 1, and an index past them gives an undefined value, not an empty
    // buffer.
    EXPECT_TRUE(b->getChannelData(2, true).isUndefined());

    b->setRange({ 20, 30 });
    auto rangeRight = b->getChannelData(1, false);
    auto* rb = dynamic_cast<juce::VariantBuffer*>(rangeRight.getObject());
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(rb->getSize(), 10);
    // The range starts at sample 20, and the right channel holds the negative index.
    EXPECT_EQ(rb->getReadPointer()[0], -20.0f);

    // Unloading frees the file; the script buffers still read their own samples.
    EXPECT_FALSE(b->restoreFromString({}));
    EXPECT_TRUE(b->isEmpty());
    EXPECT_EQ(lb->getReadPointer()[99], 99.0f);
    // Index 9 of the copied range is sample 29 of the file, which is no longer loaded at this
    // point.
    EXPECT_EQ(rb->getReadPointer()[9], -29.0f);
}

TEST(MultiChannelAudioBuffer, FailedLoadAnswersFalseAndKeepsItsError)
{
    MultiChannelAudioBuffer::Ptr b = new MultiChannelAudioBuffer();
    ContentCounter events;
    b->addEventListener(&events);

    // With no provider to ask, the call fails with an error text but sends no event, unlike the
    // failed loads below.
    EXPECT_FALSE(b->restoreFromString("good.wav")); // no data provider yet
    EXPECT_EQ(events.count, 0);
    EXPECT_TRUE(b->getLastError().isNotEmpty());

    b->setProvider(new MemoryProvider());

    struct Case
    {
        const char* reference;
        bool loads;
        const char* error;
    };

    // The good file comes last: it shows that a successful load clears the previous error, and it
    // leaves the buffer filled for the checks after the loop.
    for (auto c : { Case{ "bad.wav", false, "bad.wav not found" }, Case{ "missing.wav", false, "missing.wav not found" },
                    Case{ "good.wav", true, "" } })
    {
        const int before = events.count;
        EXPECT_EQ(b->restoreFromString(c.reference), c.loads) << c.reference;
        EXPECT_EQ(b->getLastError(), juce::String(c.error)) << c.reference;
        // The reference is stored even if its file could not be loaded.
        EXPECT_EQ(b->exportAsText(), juce::String(c.reference));
        // A failed load also sends one content event, since the earlier content is gone.
        EXPECT_EQ(events.count, before + 1) << c.reference;
        EXPECT_EQ(b->isEmpty(), ! c.loads) << c.reference;
    }

    EXPECT_EQ(b->getSampleRate(), 48000.0);
    // The loop comes from the loaded record, not from a call to setLoopRange().
    EXPECT_EQ(b->getLoopRange(false), juce::Range<int>(10, 50));
    b->removeEventListener(&events);
}

TEST(MultiChannelAudioBuffer, MultiSampleReferencesGoThroughTheirProvider)
{
    struct Case
    {
        const char* reference;
        const char* id;
    };

    // The identifier is the part after the last colon and before the closing brace, so "a:b:SFZ"
    // gives "SFZ". A missing closing brace is tolerated, but without the opening one the text is
    // no multi-sample reference and the identifier is empty.
    for (auto c : { Case{ "{XYZ::Fake}abc", "Fake" }, Case{ "{XYZ::SampleMap}Strings", "SampleMap" },
                    Case{ "{XYZ::a:b:SFZ}x.sfz", "SFZ" }, Case{ "{XYZ::Fake", "Fake" }, Case{ "{PROJECT_FOLDER}a.wav", "" },
                    Case{ "XYZ::Fake}abc", "" } })
        EXPECT_EQ(MultiChannelAudioBuffer::parseXYZProviderId(c.reference), juce::Identifier(c.id)) << c.reference;

    MultiChannelAudioBuffer::Ptr b = new MultiChannelAudioBuffer();
    b->addXYZProviderFactory("Fake", [] { return new FakeProvider(); });
    ContentCounter events;
    b->addEventListener(&events);

    EXPECT_TRUE(b->restoreFromString("{XYZ::Fake}abc"));
    EXPECT_EQ(events.count, 1);
    EXPECT_TRUE(b->hasXYZProvider());
    EXPECT_EQ(b->getXYZProviderId(), juce::Identifier("Fake"));
    ASSERT_EQ(b->getXYZEntries().size(), 1u);
    ASSERT_NE(b->getFirstXYZSample(), nullptr);
    EXPECT_EQ(b->getFirstXYZSample()->reference, "abc");

    // Kept only to compare addresses after the next restore.
    auto* provider = b->getXYZProvider().get();
    // The same text again is neither parsed nor announced, so the event count stays at 1.
    EXPECT_FALSE(b->restoreFromString("{XYZ::Fake}abc"));
    EXPECT_EQ(events.count, 1);

    EXPECT_TRUE(b->restoreFromString("{XYZ::Fake}a;b"));
    EXPECT_EQ(b->getXYZProvider().get(), provider); // the same provider stays selected
    EXPECT_EQ(b->getXYZEntries().size(), 2u);

    // A throwing parse: false, no event, cleared entries, the text kept as the error.
    const int before = events.count;
    EXPECT_FALSE(b->restoreFromString("{XYZ::Fake}throw"));
    EXPECT_EQ(events.count, before);
    EXPECT_TRUE(b->getXYZEntries().empty());
    EXPECT_EQ(b->getLastError(), "broken map");

    // A valid reference after the failure fills the entries again, so the empty text that follows
    // has something to clear.
    EXPECT_TRUE(b->restoreFromString("{XYZ::Fake}c"));
    // With a multi-sample provider selected the empty text answers true, whereas unloading a
    // single file answers false.
    EXPECT_TRUE(b->restoreFromString({})); // clears the entries, keeps the provider
    EXPECT_TRUE(b->getXYZEntries().empty());
    EXPECT_TRUE(b->hasXYZProvider());

    // An unknown identifier also drops the provider selected before it.
    EXPECT_FALSE(b->restoreFromString("{XYZ::Unknown}x"));
    EXPECT_FALSE(b->hasXYZProvider());
    b->removeEventListener(&events);
}

TEST(MultiChannelAudioBuffer, PoolFindsItsRecordsAndAnswersMissingOnesAsFailed)
{
    // This pool is a local object, so no reference-counted pointer may be made to it: releasing
    // the last one would delete it.
    MultiChannelAudioBuffer::XYZPool pool;
    MultiChannelAudioBuffer::SampleReference::Ptr a = new MultiChannelAudioBuffer::SampleReference(true, "a.wav");
    pool.add(a);
    // Adding the same record twice keeps a single entry.
    pool.add(a);
    EXPECT_EQ(pool.size(), 1);
    EXPECT_EQ(pool.loadReference("a.wav").get(), a.get());

    auto missing = pool.loadReference("b.wav");
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->isOk());
    EXPECT_EQ(missing->r.getErrorMessage(), "b.wav not found");

    pool.remove(a.get());
    // The size of 0 also shows that the failed answer for "b.wav" was not put into the pool.
    EXPECT_EQ(pool.size(), 0);
}

TEST(MultiChannelAudioBuffer, ProvidersLoadSamplesOnceThroughTheSharedPool)
{
    MultiChannelAudioBuffer::XYZPool::Ptr pool = new MultiChannelAudioBuffer::XYZPool();
    // Both providers share the pool, but each has its own loader, so the counts tell which of them
    // did the loading.
    PooledProvider a(pool), b(pool);
    ASSERT_EQ(a.getXYZPool(), pool.get());

    auto first = a.loadCachedSample("good.wav");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isOk());
    EXPECT_EQ(first->buffer.getNumSamples(), 100);
    EXPECT_EQ(a.loader->loads, 1);
    EXPECT_EQ(pool->size(), 1);

    // The second provider of the same pool finds the record without loading it again.
    EXPECT_EQ(b.loadCachedSample("good.wav").get(), first.get());
    EXPECT_EQ(b.loader->loads, 0);

    // A failed record in the pool is not an answer: the loader is asked and its record replaces it.
    pool->add(new MultiChannelAudioBuffer::SampleReference(false, "good.wav"));
    auto reloaded = b.loadCachedSample("good.wav");
    EXPECT_TRUE(reloaded->isOk());
    EXPECT_EQ(b.loader->loads, 1);
    // Records are kept by reference text: the failed one took the place of the first, and the
    // reloaded one took its place in turn, so there is still one entry.
    EXPECT_EQ(pool->size(), 1);
    EXPECT_EQ(pool->find("good.wav").get(), reloaded.get());

    // Removing drops the record from the pool and the caller's reference: the next ask loads again.
    a.removeFromPool(reloaded);
    // removeFromPool() takes the pointer by reference and sets it to null.
    EXPECT_EQ(reloaded, nullptr);
    EXPECT_EQ(pool->size(), 0);
    // find() answers null for an unknown reference, where the pool's loadReference() gives a
    // failed record.
    EXPECT_EQ(pool->find("good.wav"), nullptr);
    EXPECT_TRUE(a.loadCachedSample("good.wav")->isOk());
    // One load at the start of the test and one after the removal; the reload in between went
    // through the other provider.
    EXPECT_EQ(a.loader->loads, 2);

    MultiChannelAudioBuffer::SampleReference::Ptr none;
    a.removeFromPool(none);
    EXPECT_EQ(pool->size(), 1) << "removing nothing leaves the pool as it is";
}

TEST(MultiChannelAudioBuffer, CachedSampleLoadsThatFailThrowTheirErrorAndPoolNothing)
{
    struct Case
    {
        const char* reference;
        bool withLoader;
        const char* error;
    };

    const Case cases[] = {
        { "bad.wav", true, "bad.wav not found" }, // the loader's failed record
        { "unknown.wav", true, "unknown.wav not found" }, // the loader has nothing
        { "good.wav", false, "good.wav not found" }, // no loader at all
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reference);
        // A new provider for each case, so each starts with an empty pool.
        PooledProvider p(nullptr);
        ASSERT_NE(p.getXYZPool(), nullptr) << "a provider made without a pool has one of its own";

        if (! c.withLoader)
            p.loader = nullptr;

        try
        {
            // The error is thrown as a juce::String. Reaching the next line means that nothing was
            // thrown, which has to count as a failure.
            p.loadCachedSample(c.reference);
            ADD_FAILURE() << "a failed load must throw";
        }
        catch (const juce::String& error)
        {
            EXPECT_EQ(error, c.error);
        }

        // A failed load must leave no record behind, not even the failed one that the loader
        // returned for "bad.wav".
        EXPECT_EQ(p.getXYZPool()->size(), 0);
    }
}
} // namespace mivo
