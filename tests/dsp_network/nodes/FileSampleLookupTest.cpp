/*
 * Looks up which sample data a note plays, first in hand-built lists of multi-sample items and
 * then in single files. find takes a view of the data, a note-on event and a result; the result's
 * rrGroup is an input, set before the call where the group matters, and the other fields are read
 * back afterwards. It returns false when no item matches, when the view is empty or while a writer
 * holds the data lock.
 */
#include "DataNodeTestHelpers.h"
#include "dsp_network/network/NetworkTestHelpers.h"
#include "dsp_network/nodes/file/SampleLookup.h"

using namespace scriptnode;
using namespace scriptnode::test;
using Lookup = core::sample_lookup;
using Item = mivo::MultiChannelAudioBuffer::XYZItem;

namespace
{
/** A multi-sample view over items, as a slot with a multi-sample source hands it to a node. */
struct MultiSampleView
{
    // The view only points at items and owner, so this object must outlive it and the list must
    // not change while it is used. With isXYZ set, data is the item list and numSamples is the
    // number of items, not of samples.
    snex::ExternalData view() const
    {
        snex::ExternalData d;
        d.dataType = snex::ExternalData::DataType::AudioFile;
        d.isXYZ = 1;
        d.data = const_cast<mivo::MultiChannelAudioBuffer::XYZItemList*>(&items);
        d.numSamples = (int) items.size();
        d.obj = owner.get();
        return d;
    }

    // Ranges are half-open, so velocity { 0, 64 } ends at 63. Channel c holds value + c in all 100
    // samples, so a single sample identifies the item and the channel.
    Item& add(juce::Range<int> velocity, juce::Range<int> keys, double root, int group, int numChannels, float value)
    {
        Item item;
        item.velocityRange = velocity;
        item.keyRange = keys;
        item.root = root;
        item.rrGroup = group;
        item.data = new mivo::MultiChannelAudioBuffer::SampleReference(true, "item");
        item.data->buffer = makeAudio(numChannels, 100, [value](int c, int) { return value + (float) c; });
        item.data->sampleRate = 48000.0;
        item.data->loopRange = { 10, 90 };
        items.push_back(item);
        return items.back();
    }

    mivo::MultiChannelAudioBuffer::Ptr owner { new mivo::MultiChannelAudioBuffer() };
    mivo::MultiChannelAudioBuffer::XYZItemList items;
};
} // namespace

TEST(FileSampleLookup, MultiSampleItemsAreFoundByVelocityNoteAndGroup)
{
    MultiSampleView v;
    // The first two items split the velocity at 64; the last two share keys and velocities and
    // differ in group. So velocity, note and group each decide some of the cases.
    v.add({ 0, 64 }, { 0, 60 }, 48.0, 1, 2, 0.1f);
    v.add({ 64, 128 }, { 0, 60 }, 50.0, 1, 2, 0.2f);
    v.add({ 0, 128 }, { 60, 128 }, 72.0, 1, 1, 0.3f);
    v.add({ 0, 128 }, { 60, 128 }, 74.0, 2, 2, 0.4f);

    struct Case
    {
        int note, velocity, group;
        double root;
        float value;
    };

    // Note 59 with velocity 63 is the last point inside the first item. Note 60 already belongs to
    // the upper key range; group -1 matches both items there, and the first in the list, root 72,
    // is taken.
    const Case found[] = {
        { 40, 10, 1, 48.0, 0.1f }, { 40, 100, 1, 50.0, 0.2f }, { 70, 100, 1, 72.0, 0.3f }, { 70, 100, 2, 74.0, 0.4f },
        { 59, 63, 1, 48.0, 0.1f }, { 60, 64, -1, 72.0, 0.3f }, // any group
    };

    for (const auto& c : found)
    {
        Lookup::Result r;
        r.rrGroup = c.group;
        ASSERT_TRUE(Lookup::find(v.view(), noteOn(c.note, c.velocity), r)) << c.note << " " << c.velocity;
        EXPECT_EQ(r.rootNote, c.root);
        EXPECT_EQ(r.note, (double) c.note);
        EXPECT_EQ(r.velocity, c.velocity);
        EXPECT_TRUE(r.fromMultiSample);
        EXPECT_EQ(r.loopStart, 10);
        EXPECT_EQ(r.loopEnd, 90);
        EXPECT_EQ(r.sampleRate, 48000.0);
        ASSERT_EQ(r.channels[0].size, 100);
        EXPECT_FLOAT_EQ(r.channels[0].data[5], c.value);
    }

    // A mono item gives both channels the same data.
    Lookup::Result mono;
    mono.rrGroup = 1;
    ASSERT_TRUE(Lookup::find(v.view(), noteOn(70), mono));
    EXPECT_EQ(mono.channels[0].data, mono.channels[1].data);

    // Nothing matches: false and root -1.
    Lookup::Result none;
    none.rrGroup = 3;
    EXPECT_FALSE(Lookup::find(v.view(), noteOn(70), none));
    EXPECT_EQ(none.rootNote, -1.0);
    EXPECT_TRUE(none.channels[0].isEmpty());
}

TEST(FileSampleLookup, ASingleFilePlaysItsRangeAndClampsItsLoopIntoIt)
{
    // The loop is cut to the range and then made relative to its start: { 500, 3000 } in { 1000,
    // 5000 } is cut to { 1000, 3000 } and gives { 0, 2000 }. When nothing is left of it, the whole
    // range of 4000 samples is the loop.
    EXPECT_EQ(Lookup::getRelativeLoop({ 1000, 5000 }, { 2000, 3000 }), juce::Range<int>(1000, 2000));
    EXPECT_EQ(Lookup::getRelativeLoop({ 1000, 5000 }, { 2000, 2000 }), juce::Range<int>(0, 4000));
    EXPECT_EQ(Lookup::getRelativeLoop({ 1000, 5000 }, { 5000, 6000 }), juce::Range<int>(0, 4000));
    EXPECT_EQ(Lookup::getRelativeLoop({ 1000, 5000 }, { 500, 3000 }), juce::Range<int>(0, 2000));
    EXPECT_EQ(Lookup::getRelativeLoop({ 1000, 5000 }, { 4000, 9000 }), juce::Range<int>(3000, 4000));

    auto file = makeAudioFile(indexRamp(1, 6000), 44100.0, { 2000, 3000 });
    file->setRange({ 1000, 5000 });

    Lookup::Result r;
    ASSERT_TRUE(Lookup::find(snex::ExternalData(file.get()), noteOn(50, 30), r));
    EXPECT_FALSE(r.fromMultiSample);
    // The single file brings no root here, so the played note becomes the root and no
    // transposition results.
    EXPECT_EQ(r.rootNote, 50.0);
    EXPECT_EQ(r.loopStart, 1000);
    EXPECT_EQ(r.loopEnd, 2000);
    EXPECT_EQ(r.getNumSamples(), 4000);
    EXPECT_EQ(r.channels[0].data, r.channels[1].data); // a mono file
    // The data pointer already includes the range start, so its index 0 is file sample 1000.
    EXPECT_FLOAT_EQ(r.channels[0].data[0], 1000.0f / 100000.0f);
}

TEST(FileSampleLookup, NothingIsFoundWithoutDataOrWhileAWriterHoldsIt)
{
    Lookup::Result r;
    EXPECT_FALSE(Lookup::find({}, noteOn(60), r));

    auto file = makeAudioFile(indexRamp(2, 100), 44100.0);
    const snex::ExternalData view(file.get());

    {
        // The writer keeps the lock until the scope ends, so find has to give up at once; waiting
        // for the lock would hang the test.
        WriterThread writer(file->getDataLock());
        EXPECT_FALSE(Lookup::find(view, noteOn(60), r));
    }

    // The same view works once the lock is free, so a failed lookup can simply be repeated.
    EXPECT_TRUE(Lookup::find(view, noteOn(60), r));
}
