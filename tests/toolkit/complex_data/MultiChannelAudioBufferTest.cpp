#include "toolkit/buffers/VariantBuffer.h"
#include "toolkit/complex_data/MultiChannelAudioBuffer.h"

#include <gtest/gtest.h>

namespace mivo
{
namespace
{
using EventType = ComplexDataUIUpdaterBase::EventType;

struct ContentCounter : public ComplexDataUIUpdaterBase::EventListener
{
    void onComplexDataEvent(EventType t, juce::var) override { count += t == EventType::ContentRedirect ? 1 : 0; }
    int count = 0;
};

// Parses "{XYZ::Fake}a;b;c" into one item per name; "throw" makes it fail like a broken map.
struct FakeProvider : public MultiChannelAudioBuffer::XYZProviderBase
{
    juce::Component* createProviderEditor() override { return nullptr; }
    juce::Identifier getProviderId() const override { return "Fake"; }

    bool parseReference(const juce::String& ref, MultiChannelAudioBuffer::XYZItemList& items) override
    {
        auto body = ref.fromFirstOccurrenceOf("}", false, false);

        if (body == "throw")
            throw juce::String("broken map");

        for (auto& name : juce::StringArray::fromTokens(body, ";", ""))
        {
            MultiChannelAudioBuffer::XYZItem item;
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

        auto r = new MultiChannelAudioBuffer::SampleReference(true, ref);
        r->buffer.setSize(2, 100);
        for (int i = 0; i < 100; ++i)
        {
            r->buffer.setSample(0, i, (float) i);
            r->buffer.setSample(1, i, (float) -i);
        }
        r->sampleRate = 48000.0;
        r->loopRange = { 10, 50 };
        return r;
    }
};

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
    EXPECT_EQ(b->exportAsText(), "{INTERNAL}");
    EXPECT_EQ(b->getCurrentRange(), juce::Range<int>(0, 44100));
    EXPECT_EQ(b->getTotalRange(), juce::Range<int>(0, 44100));
    EXPECT_FALSE(b->isEmpty());

    struct Case
    {
        juce::Range<int> asked, expected;
    };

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
    EXPECT_EQ(b->getLoopRange(true), juce::Range<int>(50, 100));

    auto copy = b->copyRange({ 10, 20 });
    ASSERT_EQ(copy.getNumChannels(), 2);
    ASSERT_EQ(copy.getNumSamples(), 10);
    EXPECT_FLOAT_EQ(copy.getSample(0, 0), 10.0f / 44100.0f);
    EXPECT_EQ(b->copyRange({ 20, 20 }).getNumSamples(), 0);

    // The same text again is an unchanged reference.
    EXPECT_FALSE(b->restoreFromString("{INTERNAL}"));
}

TEST(MultiChannelAudioBuffer, ChannelDataOwnsItsSamplesAfterAReload)
{
    MultiChannelAudioBuffer::Ptr b = new MultiChannelAudioBuffer();
    b->setProvider(new MemoryProvider());
    ASSERT_TRUE(b->restoreFromString("good.wav"));

    auto left = b->getChannelData(0, true);
    auto* lb = dynamic_cast<juce::VariantBuffer*>(left.getObject());
    ASSERT_NE(lb, nullptr);
    EXPECT_EQ(lb->getSize(), 100);
    EXPECT_TRUE(b->getChannelData(2, true).isUndefined());

    b->setRange({ 20, 30 });
    auto rangeRight = b->getChannelData(1, false);
    auto* rb = dynamic_cast<juce::VariantBuffer*>(rangeRight.getObject());
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(rb->getSize(), 10);
    EXPECT_EQ(rb->getReadPointer()[0], -20.0f);

    // Unloading frees the file; the script buffers still read their own samples.
    EXPECT_FALSE(b->restoreFromString({}));
    EXPECT_TRUE(b->isEmpty());
    EXPECT_EQ(lb->getReadPointer()[99], 99.0f);
    EXPECT_EQ(rb->getReadPointer()[9], -29.0f);
}

TEST(MultiChannelAudioBuffer, FailedLoadAnswersFalseAndKeepsItsError)
{
    MultiChannelAudioBuffer::Ptr b = new MultiChannelAudioBuffer();
    ContentCounter events;
    b->addEventListener(&events);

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

    for (auto c : { Case{ "bad.wav", false, "bad.wav not found" }, Case{ "missing.wav", false, "missing.wav not found" },
                    Case{ "good.wav", true, "" } })
    {
        const int before = events.count;
        EXPECT_EQ(b->restoreFromString(c.reference), c.loads) << c.reference;
        EXPECT_EQ(b->getLastError(), juce::String(c.error)) << c.reference;
        EXPECT_EQ(b->exportAsText(), juce::String(c.reference));
        EXPECT_EQ(events.count, before + 1) << c.reference;
        EXPECT_EQ(b->isEmpty(), ! c.loads) << c.reference;
    }

    EXPECT_EQ(b->getSampleRate(), 48000.0);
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

    auto* provider = b->getXYZProvider().get();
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

    EXPECT_TRUE(b->restoreFromString("{XYZ::Fake}c"));
    EXPECT_TRUE(b->restoreFromString({})); // clears the entries, keeps the provider
    EXPECT_TRUE(b->getXYZEntries().empty());
    EXPECT_TRUE(b->hasXYZProvider());

    EXPECT_FALSE(b->restoreFromString("{XYZ::Unknown}x"));
    EXPECT_FALSE(b->hasXYZProvider());
    b->removeEventListener(&events);
}

TEST(MultiChannelAudioBuffer, PoolFindsItsRecordsAndAnswersMissingOnesAsFailed)
{
    MultiChannelAudioBuffer::XYZPool pool;
    MultiChannelAudioBuffer::SampleReference::Ptr a = new MultiChannelAudioBuffer::SampleReference(true, "a.wav");
    pool.add(a);
    pool.add(a);
    EXPECT_EQ(pool.size(), 1);
    EXPECT_EQ(pool.loadReference("a.wav").get(), a.get());

    auto missing = pool.loadReference("b.wav");
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->isOk());
    EXPECT_EQ(missing->r.getErrorMessage(), "b.wav not found");

    pool.remove(a.get());
    EXPECT_EQ(pool.size(), 0);
}
} // namespace mivo
