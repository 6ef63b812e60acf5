/*
 * Drives the ring buffer, the audio buffer's provider registry and the text form of slider packs
 * through their public calls and compares the resulting state with numbers worked out by hand. The
 * ring buffer tests carry one object through a chain of writes, so each expected index or count
 * builds on the writes before it. A listener records events in the order they arrive. The registry
 * is shared by the audio buffers, so its test depends on when they are created and released.
 */
#include "toolkit/buffers/VariantBuffer.h"
#include "toolkit/complex_data/FilterDataObject.h"
#include "toolkit/complex_data/MultiChannelAudioBuffer.h"
#include "toolkit/complex_data/SimpleRingBuffer.h"
#include "toolkit/complex_data/SliderPackData.h"

#include <gtest/gtest.h>

#include <thread>

namespace mivo
{
namespace
{
using EventType = ComplexDataUIUpdaterBase::EventType;

// Keeps the event types in order of arrival, so a test can check both how many were sent and which
// came first.
struct Recorder : public ComplexDataUIUpdaterBase::EventListener
{
    void onComplexDataEvent(EventType t, juce::var) override { types.push_back(t); }
    std::vector<EventType> types;
};

// Has an identifier and nothing else: it accepts a reference without adding items, which is enough
// to tell which factory made it.
struct TestProvider : public MultiChannelAudioBuffer::XYZProviderBase
{
    explicit TestProvider(juce::Identifier i) : id(i) {}
    juce::Component* createProviderEditor() override { return nullptr; }
    juce::Identifier getProviderId() const override { return id; }
    bool parseReference(const juce::String&, MultiChannelAudioBuffer::XYZItemList&) override { return true; }
    MultiChannelAudioBuffer::DataProvider::Ptr getSampleLoader() override { return nullptr; }
    juce::Identifier id;
};
} // namespace

TEST(SimpleRingBuffer, PropertyObjectValidatesDimensions)
{
    SimpleRingBuffer::PropertyObject p;

    struct Case
    {
        const char* id;
        int in, out;
        bool ok;
    };

    // An out-of-range value is corrected and answered with false: a length of 100 becomes 512, and
    // 9 channels become 2. For "Other" the false comes with an unchanged 77, so false alone does
    // not mean that the value was altered.
    const Case cases[] = {
        { "BufferLength", 512, 512, true }, { "BufferLength", 131072, 131072, true },
        { "BufferLength", 100, 512, false }, { "BufferLength", 200000, 131072, false },
        { "NumChannels", 1, 1, true }, { "NumChannels", 2, 2, true },
        { "NumChannels", 0, 1, false }, { "NumChannels", 9, 2, false },
        { "Other", 77, 77, false },
    };

    for (const auto& c : cases)
    {
        // validateInt() writes its correction into the argument, so it gets a copy and the table
        // stays constant.
        int v = c.in;
        EXPECT_EQ(p.validateInt(juce::Identifier(c.id), v), c.ok) << c.id << " " << c.in;
        EXPECT_EQ(v, c.out) << c.id << " " << c.in;
    }
}

TEST(SimpleRingBuffer, WritesWrapAndNeverLeaveTheBuffer)
{
    SimpleRingBuffer::Ptr rb = new SimpleRingBuffer();
    Recorder r;
    rb->addEventListener(&r);

    rb->resizeBuffer(5, 100); // corrected to 2 channels, 512 samples
    EXPECT_EQ(rb->getWriteBuffer().getNumChannels(), 2);
    EXPECT_EQ(rb->getWriteBuffer().getNumSamples(), 512);
    ASSERT_EQ(r.types.size(), 2u); // the redirect, then the last display position
    EXPECT_EQ(r.types[0], EventType::ContentRedirect);

    // The read buffer: one script buffer per channel, as long as the ring.
    EXPECT_EQ(rb->getReadBuffer().getNumChannels(), 2);
    EXPECT_EQ(rb->getReadBuffer().getNumSamples(), 512);
    ASSERT_EQ(rb->getScriptBuffers().size(), 2);
    auto* vb = dynamic_cast<juce::VariantBuffer*>(rb->getScriptBuffers()[0].getDynamicObject());
    ASSERT_NE(vb, nullptr);
    EXPECT_EQ(vb->getSize(), 512);
    // Equal pointers show that the script buffer refers to the read buffer's memory and holds no
    // copy of it.
    EXPECT_EQ(vb->getReadPointer(), rb->getReadBuffer().getReadPointer(0));

    // Equal dimensions change nothing.
    rb->resizeBuffer(2, 512);
    EXPECT_EQ(r.types.size(), 2u);

    // 10 samples with 4 places left: 4 at the end, 6 at the start.
    for (int i = 0; i < 508; ++i)
        rb->writeValue(0.0f, 1);
    // The wrap below needs exactly this start, so the test stops here if the index is different.
    ASSERT_EQ(rb->getWriteIndex(), 508);
    rb->writeValue(1.0f, 10);
    EXPECT_EQ(rb->getWriteIndex(), 6);
    // A reference, so the checks further down see the buffer as it is after the later writes and
    // after clear().
    const auto& s = rb->getWriteBuffer();
    for (int c = 0; c < 2; ++c)
    {
        // Samples 507 and 6 are the neighbours of the written stretch and must still hold zero.
        EXPECT_EQ(s.getSample(c, 507), 0.0f);
        for (int i = 508; i < 512; ++i)
            EXPECT_EQ(s.getSample(c, i), 1.0f);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(s.getSample(c, i), 1.0f);
        EXPECT_EQ(s.getSample(c, 6), 0.0f);
    }
    // The count adds up the written samples, 508 + 10, and is not limited to the buffer's 512.
    EXPECT_EQ(rb->getNumAvailable(), 518);
    EXPECT_EQ(rb->getPendingType(), EventType::DisplayPosition);

    // Longer than the buffer: it stays inside and ends where a full write would have ended.
    rb->writeValue(2.0f, 512 * 3 + 7);
    // 512 * 3 + 7 is 1543; from index 6 that leads to 1549, and 1549 modulo 512 is 13.
    EXPECT_EQ(rb->getWriteIndex(), 13);
    for (int i = 0; i < 512; ++i)
        EXPECT_EQ(s.getSample(1, i), 2.0f);

    // A count of 2^30 is far beyond the buffer's length; the index must still end up within 0 to
    // 511.
    rb->writeValue(3.0f, 1 << 30);
    EXPECT_GE(rb->getWriteIndex(), 0);
    EXPECT_LT(rb->getWriteIndex(), 512);

    rb->clear();
    EXPECT_EQ(rb->getNumAvailable(), 0);
    EXPECT_EQ(rb->getWriteIndex(), 0);
    EXPECT_EQ(s.getMagnitude(0, 512), 0.0f);
    // The recorder is declared after the buffer and is destroyed before it, so it has to be taken
    // off the listener list first.
    rb->removeEventListener(&r);
}

TEST(SimpleRingBuffer, WritesAreSkippedWhileAnotherThreadResizes)
{
    SimpleRingBuffer::Ptr rb = new SimpleRingBuffer();
    rb->resizeBuffer(1, 512);

    {
        // Held until the end of the block, so the other thread's calls and the later write on this
        // thread all meet a held write lock.
        const ReadWriteSpinLock::ScopedWriteLock sl(rb->getDataLock());
        // The lock is not released before join() returns. A write or clear that waited for it
        // would hang the test, so both have to give up at once.
        std::thread t([&] { rb->writeValue(1.0f, 4); rb->clear(); });
        t.join();
        EXPECT_EQ(rb->getNumAvailable(), 0);

        // The writer's own thread passes.
        rb->writeValue(1.0f, 4);
        EXPECT_EQ(rb->getNumAvailable(), 4);
    }

    // A single-sample display update every 1025 writes.
    SimpleRingBuffer::Ptr single = new SimpleRingBuffer();
    single->resizeBuffer(1, 512);
    for (int i = 0; i < 1024; ++i)
        single->writeValue(0.5f, 1);
    // 1024 single writes, twice round the buffer, leave no update pending; the next write brings
    // one.
    EXPECT_EQ(single->getPendingType(), EventType::Idle);
    single->writeValue(0.5f, 1);
    EXPECT_EQ(single->getPendingType(), EventType::DisplayPosition);
    // The display value is the number of samples written, not the write index, which would be 1
    // after 1025 writes.
    EXPECT_FLOAT_EQ(single->getLastDisplayValue(), 1025.0f);

    // A buffer that was never sized ignores writes.
    SimpleRingBuffer::Ptr empty = new SimpleRingBuffer();
    empty->writeValue(1.0f, 100);
    EXPECT_EQ(empty->getNumAvailable(), 0);
    EXPECT_EQ(empty->getSampleRate(), -1.0);
    EXPECT_TRUE(empty->isActive());
    EXPECT_EQ(empty->exportAsText(), juce::String());
}

TEST(MultiChannelAudioBuffer, FieldsAndSharedProviderRegistry)
{
    // The hold count is static, so a buffer still alive from another test would upset the numbers
    // below.
    ASSERT_EQ(MultiChannelAudioBuffer::getNumRegistryHolds(), 0);

    {
        // Both buffers live in this block, so their holds are gone when the count is checked after
        // it.
        MultiChannelAudioBuffer::Ptr a = new MultiChannelAudioBuffer();
        EXPECT_EQ(a->exportAsText(), juce::String());
        EXPECT_EQ(a->getCurrentRange(), juce::Range<int>());
        EXPECT_EQ(a->getLoopRange(), juce::Range<int>());
        EXPECT_EQ(a->getSampleRate(), 0.0);

        MultiChannelAudioBuffer::Ptr b = new MultiChannelAudioBuffer();
        EXPECT_EQ(MultiChannelAudioBuffer::getNumRegistryHolds(), 2);

        // Registered through one buffer, looked up through the other. A second factory with a
        // known identifier is ignored; had it replaced the first, the provider below would call
        // itself "Second".
        a->addXYZProviderFactory("SampleMap", [] { return new TestProvider("SampleMap"); });
        a->addXYZProviderFactory("SampleMap", [] { return new TestProvider("Second"); });
        b->addXYZProviderFactory("SFZ", [] { return new TestProvider("SFZ"); });

        EXPECT_EQ(b->getAvailableXYZProviders(), (juce::Array<juce::Identifier>{ "SampleMap", "SFZ" }));
        b->setXYZProvider("SampleMap");
        ASSERT_NE(b->getXYZProvider(), nullptr);
        EXPECT_EQ(b->getXYZProvider()->getProviderId(), juce::Identifier("SampleMap")); // the first factory stays
        EXPECT_EQ(b->getXYZProvider()->getWildcard(), "{XYZ::SampleMap}");

        b->deactivateXYZProvider("SFZ");
        EXPECT_EQ(b->getAvailableXYZProviders(), (juce::Array<juce::Identifier>{ "SampleMap" }));

        // "SFZ" was deactivated above and the other two were never registered. Choosing any of
        // them leaves no provider, so the first pass also drops the selected "SampleMap".
        for (const char* none : { "SFZ", "Single Sample", "Unknown" })
        {
            b->setXYZProvider(none);
            EXPECT_EQ(b->getXYZProvider(), nullptr) << none;
        }

        b->setXYZProvider({});
        EXPECT_EQ(b->getXYZProvider(), nullptr);

        EXPECT_FALSE(a->restoreFromText("{PROJECT_FOLDER}loop.wav")); // no data provider: nothing loaded
        // The text is kept although the load failed, so the reference is not lost on the next
        // export.
        EXPECT_EQ(a->exportAsText(), "{PROJECT_FOLDER}loop.wav");

        a->setLoopRange({ 10, 20 });
        EXPECT_TRUE(a->getLoopRange().isEmpty()); // clamped into the empty current range
    }

    EXPECT_EQ(MultiChannelAudioBuffer::getNumRegistryHolds(), 0);

    // The registry was deleted with the last buffer: the next one starts empty.
    MultiChannelAudioBuffer::Ptr c = new MultiChannelAudioBuffer();
    EXPECT_TRUE(c->getAvailableXYZProviders().isEmpty());

    MultiChannelAudioBuffer::SampleReference failed(false, "x.wav");
    EXPECT_FALSE(failed.isOk());
    EXPECT_EQ(failed.r.getErrorMessage(), "x.wav not found");
}

TEST(SliderPackData, TextRoundTripIsCheckedAndClean)
{
    SliderPackData a;
    a.setNumSliders(5);
    // Multiples of 0.25 are exact as floats, so the values can be compared for equality after the
    // round trip.
    for (int i = 0; i < 5; ++i)
        a.setValue(i, (float) i * 0.25f, juce::dontSendNotification);

    SliderPackData b;
    EXPECT_TRUE(b.restoreFromText(a.exportAsText()));
    ASSERT_EQ(b.getNumSliders(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(b.getValue(i), (float) i * 0.25f);

    // The answer is true even for text that cannot be used, so the slider count is the real check:
    // neither a huge nor a negative number before the dot may resize the pack.
    for (const char* bad : { "", "2000000000.AAAA", "-4.A", "3.AAAA" })
    {
        EXPECT_TRUE(b.restoreFromText(bad)) << bad;
        EXPECT_EQ(b.getNumSliders(), 5) << bad;
    }

    // The filter object accepts the text but still exports an empty string afterwards.
    FilterDataObject f;
    EXPECT_TRUE(f.restoreFromText("anything"));
    EXPECT_EQ(f.exportAsText(), juce::String());
}
} // namespace mivo
