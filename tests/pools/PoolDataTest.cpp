/*
 * Writes pools to memory, restores them and checks that what comes back matches, then feeds the
 * restore damaged or misleading bytes. A stream consists of an 8-byte header size, a compressed
 * "PoolData" tree with one "Item" per entry, and the chunks, whose "ChunkStart" and "ChunkEnd"
 * count from the end of the header. TestPool supplies entries through callbacks that run during
 * writePool(), while restorePool() fills the provider from which items are opened by text or
 * reference. Many streams here are read in place, so the memory block below them has to outlive
 * the provider's use of it.
 */
#include "pools/PoolDataProvider.h"
#include "pools/PoolFrames.h"
#include "pools/PoolItemLoaders.h"
#include "toolkit/valuetree/ValueTreeConverters.h"

#include "common/TestHelpers.h"
#include "pools/PoolFixtures.h"
#include "tests/pools/PoolTestContext.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <functional>
#include <vector>

using namespace mivo;

namespace
{
/** A pool whose entries are written by functions the test gives. */
struct TestPool : public PoolBase
{
    struct Item
    {
        PoolReference reference;
        juce::var metadata;
        // Runs during writePool(), not when the entry is added. The tests capture local variables
        // by reference, so those must still exist at that time.
        std::function<void(juce::OutputStream&)> write;
    };

    TestPool() : PoolBase(nullptr, nullptr) {}

    int getNumLoadedFiles() const override { return (int) items.size(); }
    PoolReference getReference(int index) const override
    {
        // An index outside the list gives an empty reference instead of reading past the vector.
        return juce::isPositiveAndBelow(index, (int) items.size()) ? items[(size_t) index].reference : PoolReference();
    }
    // Counts the calls and keeps the items, so a test can check how often a restore clears its
    // pool.
    void clearData() override { ++numClears; }
    juce::var getAdditionalData(PoolReference r) const override
    {
        for (auto& i : items)
            if (i.reference == r)
                return i.metadata;
        // A reference without an entry gives a void value.
        return {};
    }
    juce::StringArray getTextDataForId(int) const override { return {}; }
    // Leaves the encoding to the entry's own callback; a reference that matches no entry writes
    // nothing.
    void writeItemToOutput(juce::OutputStream& output, PoolReference r) override
    {
        for (auto& i : items)
            if (i.reference == r)
                i.write(output);
    }
    juce::Identifier getFileTypeName() const override { return "TestPool"; }

    // Gives each entry the type Images, whatever its content. In these tests the id text is what
    // identifies an item.
    void add(const juce::String& id, juce::var metadata, std::function<void(juce::OutputStream&)> write)
    {
        items.push_back({ PoolReference(this, id, SubDirectoryType::Images), metadata, std::move(write) });
    }

    // Dereferences the provider and its compressor without a check, so it relies on both being
    // present from construction on.
    PoolBase::DataProvider::Compressor& codec() { return *getDataProvider()->getCompressor(); }

    std::vector<Item> items;
    int numClears = 0;
};

// Gives neighbouring pixels different colours, so shifted or swapped rows show up: pixel (2, 3) is
// red 14, green 15, blue 5. Red wraps at 256, so x = 39 gives 273 - 256 = 17. Full alpha keeps the
// colours exact in the premultiplied ARGB format.
juce::Image makeTestImage(int w, int h)
{
    juce::Image image(juce::Image::ARGB, w, h, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt(x, y, juce::Colour((juce::uint8) (x * 7), (juce::uint8) (y * 5), (juce::uint8) (x + y), (juce::uint8) 255));
    return image;
}

juce::MemoryBlock encodePng(const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(image, out);
    return out.getMemoryBlock();
}

// Values on the 24-bit grid survive FLAC exactly.
juce::AudioBuffer<float> makeTestSignal(int channels, int samples)
{
    juce::AudioBuffer<float> b(channels, samples);
    // Values run from -8000 to 8000 in steps of 1/32768, which is at most about 0.244 in size and
    // a multiple of the 24-bit step. The offset of 131 per channel makes channels differ: sample 0
    // is -8000/32768 in channel 0 and -7869/32768 in channel 1.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample(c, i, (float) (((i * 977 + c * 131) % 16001) - 8000) / (float) (1 << 15));
    return b;
}

// Encodes at 24 bits, fine enough for the test signal to pass unchanged. An empty block means that
// the format refused the settings.
juce::MemoryBlock encodeAudio(juce::AudioFormat& format, const juce::AudioBuffer<float>& buffer, double rate,
                              const juce::StringPairArray& metadata = {})
{
    juce::MemoryBlock block;
    // A raw pointer because the writer takes over the stream when it is created. If creation
    // fails, ownership stays here and the stream is deleted below.
    auto* stream = new juce::MemoryOutputStream(block, false);
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format.createWriterFor(stream, rate, (unsigned) buffer.getNumChannels(), 24, metadata, 0));
    if (writer == nullptr)
    {
        delete stream;
        return {};
    }
    writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
    // Destroying the writer finishes the file and deletes the stream, which brings the block to
    // its final size. This has to happen before the block is returned.
    writer.reset();
    return block;
}

// Eight notes from 60 to 67, one every 240 ticks and 120 ticks long: note 61 starts at 240 and
// ends at 360. That makes 16 note events.
juce::MidiFile makeTestMidi()
{
    juce::MidiMessageSequence track;
    for (int i = 0; i < 8; ++i)
    {
        track.addEvent(juce::MidiMessage::noteOn(1, 60 + i, (juce::uint8) 100), i * 240.0);
        track.addEvent(juce::MidiMessage::noteOff(1, 60 + i), i * 240.0 + 120.0);
    }
    track.updateMatchedPairs();
    juce::MidiFile file;
    file.setTicksPerQuarterNote(960);
    file.addTrack(track);
    return file;
}

// Keeps note events alone, because writing a MIDI file adds others, such as the end of the track.
// Time and description as a pair let two files be compared with one equality check.
std::vector<std::pair<double, juce::String>> noteEvents(const juce::MidiFile& f)
{
    std::vector<std::pair<double, juce::String>> events;
    for (int t = 0; t < f.getNumTracks(); ++t)
        for (auto* e : *f.getTrack(t))
            if (e->message.isNoteOnOrOff())
                events.emplace_back(e->message.getTimeStamp(), e->message.getDescription());
    return events;
}

// Takes the header size as a number of its own instead of measuring the header, so a test can
// declare a size that is negative, too large or otherwise wrong.
juce::MemoryBlock makeStream(juce::int64 headerSize, const juce::MemoryBlock& header, const juce::MemoryBlock& data)
{
    juce::MemoryOutputStream out;
    out.writeInt64(headerSize);
    out.write(header.getData(), header.getSize());
    out.write(data.getData(), data.getSize());
    return out.getMemoryBlock();
}

// A failed compression is reported as a test failure, yet the frame is still returned and the
// calling test goes on.
juce::MemoryBlock compressedTree(const juce::ValueTree& tree)
{
    juce::MemoryBlock frame;
    EXPECT_TRUE(PoolFrames::compressValueTree(tree, frame).wasOk());
    return frame;
}

// The chunk bounds are passed as var, so a test can also give void or extreme values. The hash
// code always matches the id.
juce::ValueTree headerWithItem(const juce::String& id, juce::var start, juce::var end)
{
    juce::ValueTree root("PoolData");
    juce::ValueTree item("Item");
    item.setProperty("ID", id, nullptr);
    item.setProperty("HashCode", id.hashCode64(), nullptr);
    item.setProperty("ChunkStart", start, nullptr);
    item.setProperty("ChunkEnd", end, nullptr);
    root.appendChild(item, nullptr);
    return root;
}

std::unique_ptr<juce::InputStream> overBlock(const juce::MemoryBlock& block)
{
    // The false means that the bytes are not copied: the block must outlive this stream and
    // whatever reads through it.
    return std::make_unique<juce::MemoryInputStream>(block, false);
}

// Tells reading in place from copying by comparing addresses. The stream's whole range must lie
// within the block, and its end may coincide with the block's end. A stream that is not a memory
// stream counts as not in place.
bool pointsInto(juce::InputStream& stream, const juce::MemoryBlock& block)
{
    auto* mis = dynamic_cast<juce::MemoryInputStream*>(&stream);
    if (mis == nullptr)
        return false;
    auto* p = static_cast<const char*>(mis->getData());
    auto* begin = static_cast<const char*>(block.getData());
    return p >= begin && p + mis->getDataSize() <= begin + block.getSize();
}
} // namespace

// Takes six kinds of content through a full write and restore and compares the result with the
// originals, not just with what was loaded from them.
TEST(PoolData, WrittenPoolReadsBackIdenticallyAndInPlace)
{
    TestPool source;
    auto& codec = source.codec();
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // A PNG made here, loaded as a pool would load a file.
    auto image = makeTestImage(40, 30);
    juce::Image loadedImage;
    juce::var imageMeta;
    // The true makes the stream keep its own copy, since the encoded PNG is a temporary that is
    // gone after this statement.
    PoolHelpers::loadImage(std::make_unique<juce::MemoryInputStream>(encodePng(image), true), 1, loadedImage, imageMeta);
    ASSERT_TRUE(loadedImage.isValid());
    source.add("{PROJECT_FOLDER}image.png", imageMeta, [&](juce::OutputStream& o) { codec.writeImage(o, loadedImage, {}); });

    // WAV at 48 kHz and FLAC at 22.05 kHz, both made with JUCE's writers.
    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;
    // The two signals differ in channel count, length and sample rate, so data mixed up between
    // the two items cannot pass the comparison.
    auto wavSignal = makeTestSignal(2, 3001);
    auto flacSignal = makeTestSignal(1, 1500);

    juce::AudioBuffer<float> wavBuffer, flacBuffer;
    juce::var wavMeta, flacMeta;
    PoolHelpers::loadAudio(formats, std::make_unique<juce::MemoryInputStream>(encodeAudio(wav, wavSignal, 48000.0), true), wavBuffer, wavMeta);
    PoolHelpers::loadAudio(formats, std::make_unique<juce::MemoryInputStream>(encodeAudio(flac, flacSignal, 22050.0), true), flacBuffer, flacMeta);
    // The lengths must be unchanged after loading, which also shows that nothing was resampled.
    // The sample loops further down rely on it.
    ASSERT_EQ(wavBuffer.getNumSamples(), 3001);
    ASSERT_EQ(flacBuffer.getNumSamples(), 1500);
    source.add("{PROJECT_FOLDER}a.wav", wavMeta, [&](juce::OutputStream& o) { codec.writeAudio(o, wavBuffer, {}); });
    source.add("{PROJECT_FOLDER}b.flac", flacMeta, [&](juce::OutputStream& o) { codec.writeAudio(o, flacBuffer, {}); });

    // A MIDI file, a text and a sample map.
    SharedFileReference<juce::MidiFile> midi;
    juce::var midiMeta;
    {
        // The MIDI file goes through its byte form first, so the entry holds what a loader makes
        // of a file.
        juce::MemoryOutputStream smf;
        makeTestMidi().writeTo(smf, 1);
        PoolHelpers::loadMidiFile(std::make_unique<juce::MemoryInputStream>(smf.getMemoryBlock(), true), midi, midiMeta);
    }
    ASSERT_EQ(noteEvents(midi.getFile()).size(), 16u);
    source.add("{PROJECT_FOLDER}song.mid", midiMeta, [&](juce::OutputStream& o) { codec.writeMidiFile(o, midi, {}); });

    SharedFileReference<juce::String> text;
    // Characters outside ASCII would reveal a text that was written or read in the wrong encoding.
    text.getFile() = juce::String::fromUTF8(u8"Grüße – text");
    source.add("{PROJECT_FOLDER}notes.txt", juce::var(new juce::DynamicObject()), [&](juce::OutputStream& o) { codec.writeText(o, text, {}); });

    juce::ValueTree map("samplemap");
    map.setProperty("ID", "Piano", nullptr);
    map.appendChild(juce::ValueTree("sample").setProperty("FileName", "a.wav", nullptr), nullptr);
    // The id is a plain name without a folder prefix, so lookups may not depend on one.
    source.add("Piano", juce::var(new juce::DynamicObject()), [&](juce::OutputStream& o) { codec.writeValueTree(o, map, {}); });

    juce::MemoryBlock block;
    // The callbacks added above run inside this call. The provider also keeps the metadata it
    // wrote, which the checks below read from the source pool.
    ASSERT_TRUE(source.getDataProvider()->writePool(std::make_unique<juce::MemoryOutputStream>(block, false)).wasOk());

    // The layout: 8-byte size, the header frame, chunks to the end.
    juce::MemoryInputStream layout(block, false);
    auto headerSize = layout.readInt64();
    auto lastItem = source.getDataProvider()->getMetadata().getChild(source.getDataProvider()->getMetadata().getNumChildren() - 1);
    // Chunk offsets count from the end of the header, so the last item's end plus the header size
    // plus 8 must equal the size of the whole block.
    EXPECT_EQ(8 + headerSize + (juce::int64) lastItem["ChunkEnd"], (juce::int64) block.getSize());

    TestPool restored;
    auto* provider = restored.getDataProvider();
    ASSERT_TRUE(provider->restorePool(overBlock(block)).wasOk());
    // A restore replaces the pool's content, so the pool is cleared once on the way.
    EXPECT_EQ(restored.numClears, 1);
    EXPECT_EQ(provider->getMetadataOffset(), 8 + headerSize);
    EXPECT_TRUE(provider->getMetadata().isEquivalentTo(source.getDataProvider()->getMetadata()));
    // One for each added entry: image, two audio files, MIDI file, text and sample map.
    EXPECT_EQ(provider->getEmbeddedReferences().size(), 6);
    EXPECT_EQ(provider->getHashCodes().size(), 6);
    EXPECT_TRUE(provider->isEmbeddedReference(PoolReference(juce::var())) == false);

    // Opens an item and checks that the stream points into the original block. It uses
    // expectations because a googletest assertion returns without a value and cannot stand in a
    // lambda that returns a stream.
    auto open = [&](const juce::String& id) {
        auto s = provider->createInputStream(id);
        EXPECT_NE(s, nullptr) << id;
        if (s != nullptr)
            EXPECT_TRUE(pointsInto(*s, block)) << id << " was copied instead of read in place";
        return s;
    };

    juce::Image imageBack;
    restored.codec().readImage(open("{PROJECT_FOLDER}image.png"), imageBack);
    ASSERT_EQ(imageBack.getWidth(), 40);
    ASSERT_EQ(imageBack.getHeight(), 30);
    // Compares with the image from before the PNG step, so both the PNG and the pool's codec have
    // to be lossless. The assertion stops at the first wrong pixel instead of reporting up to
    // 1200.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(imageBack.getPixelAt(x, y).getARGB(), image.getPixelAt(x, y).getARGB());

    auto imageItem = provider->getItemMetadata(PoolReference(&restored, "{PROJECT_FOLDER}image.png", SubDirectoryType::Images));
    EXPECT_EQ(imageItem["Size"].toString(), "40 px x 30 px");
    // Half of 40 by 30. The key really contains the colon and the trailing space.
    EXPECT_EQ(imageItem["Non-retina size: "].toString(), "20 px x 15 px");
    EXPECT_TRUE(imageItem.hasProperty("ChunkStart"));
    // The id and the hash code identify the item and are taken out of the metadata object, while
    // the chunk bounds stay in it.
    EXPECT_FALSE(imageItem.hasProperty("ID"));
    EXPECT_FALSE(imageItem.hasProperty("HashCode"));

    for (auto [id, expected, rate] : { std::make_tuple("{PROJECT_FOLDER}a.wav", &wavSignal, 48000.0),
                                       std::make_tuple("{PROJECT_FOLDER}b.flac", &flacSignal, 22050.0) })
    {
        SCOPED_TRACE(id);
        juce::AudioBuffer<float> back;
        restored.codec().readAudio(open(id), back);
        ASSERT_EQ(back.getNumChannels(), expected->getNumChannels());
        ASSERT_EQ(back.getNumSamples(), expected->getNumSamples());
        // Exact equality of floats is intended: the signal was built from values that 24 bits can
        // hold.
        for (int c = 0; c < back.getNumChannels(); ++c)
            for (int i = 0; i < back.getNumSamples(); ++i)
                ASSERT_EQ(back.getSample(c, i), expected->getSample(c, i));

        // The chunk claims 44.1 kHz; the real rate travels in the item.
        auto chunk = provider->createInputStream(id);
        // Ownership of the chunk passes to the reader. With true as the second argument the stream
        // is deleted even if no reader can be made.
        std::unique_ptr<juce::AudioFormatReader> reader(flac.createReaderFor(chunk.release(), true));
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->sampleRate, 44100.0);
        // A reader of the chunk alone would get the wrong rate for both items, so the rate has to
        // be taken from here.
        EXPECT_EQ((double) provider->getItemMetadata(PoolReference(&restored, id, SubDirectoryType::AudioFiles))["SampleRate"], rate);
    }

    SharedFileReference<juce::MidiFile> midiBack;
    restored.codec().readMidiFile(open("{PROJECT_FOLDER}song.mid"), midiBack);
    EXPECT_EQ(noteEvents(midiBack.getFile()), noteEvents(midi.getFile()));
    EXPECT_EQ(midiBack.getFile().getTimeFormat(), 960);

    SharedFileReference<juce::String> textBack;
    restored.codec().readText(open("{PROJECT_FOLDER}notes.txt"), textBack);
    EXPECT_EQ(textBack.getFile(), text.getFile());

    juce::ValueTree mapBack;
    restored.codec().readValueTree(open("Piano"), mapBack);
    EXPECT_TRUE(mapBack.isEquivalentTo(map));

    EXPECT_EQ(provider->createInputStream("{PROJECT_FOLDER}unknown.png"), nullptr);

    // Item streams keep the data alive after the provider has moved on.
    auto survivor = provider->createInputStream("{PROJECT_FOLDER}notes.txt");
    // Eight zero bytes declare an empty header and restore as an empty pool, which replaces the
    // provider's data while the item stream is still open.
    ASSERT_TRUE(provider->restorePool(std::make_unique<juce::MemoryInputStream>(makeStream(0, {}, {}), true)).wasOk());
    ASSERT_NE(survivor, nullptr);
    SharedFileReference<juce::String> late;
    restored.codec().readText(std::move(survivor), late);
    EXPECT_EQ(late.getFile(), text.getFile());
}

TEST(PoolData, EmbeddedReferencesOpenThroughTheirPool)
{
    TestPool source;
    SharedFileReference<juce::String> text;
    text.getFile() = "hello";
    // The metadata is void here, which must not keep the item from being written and found again.
    source.add("{PROJECT_FOLDER}a.txt", {}, [&](juce::OutputStream& o) { source.codec().writeText(o, text, {}); });

    juce::MemoryBlock block;
    ASSERT_TRUE(source.getDataProvider()->writePool(std::make_unique<juce::MemoryOutputStream>(block, false)).wasOk());

    TestPool restored;
    ASSERT_TRUE(restored.getDataProvider()->restorePool(overBlock(block)).wasOk());

    auto refs = restored.getDataProvider()->getEmbeddedReferences();
    ASSERT_EQ(refs.size(), 1);
    // The reference belongs to the pool that was restored, not to the one that wrote the stream.
    EXPECT_EQ(refs[0].getPool(), &restored);
    EXPECT_EQ(refs[0].getHashCode(), juce::String("{PROJECT_FOLDER}a.txt").hashCode64());

    // The reference finds its data through the pool it carries; the provider is not named.
    auto stream = refs[0].createInputStream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->readEntireStreamAsString(), "hello");
}

// Two forms count as an empty pool: what writePool() produces without entries, and a bare size
// field of zero with no header behind it.
TEST(PoolData, EmptyStreamsGiveEmptyPools)
{
    TestPool empty;
    juce::MemoryBlock written;
    ASSERT_TRUE(empty.getDataProvider()->writePool(std::make_unique<juce::MemoryOutputStream>(written, false)).wasOk());

    juce::MemoryBlock zeros(8, true);

    for (auto* block : { &written, &zeros })
    {
        TestPool pool;
        auto* provider = pool.getDataProvider();
        ASSERT_TRUE(provider->restorePool(overBlock(*block)).wasOk());
        EXPECT_TRUE(provider->getEmbeddedReferences().isEmpty());
        EXPECT_EQ(provider->createInputStream("{PROJECT_FOLDER}x.png"), nullptr);
        // An empty text must find nothing either, rather than match some default item.
        EXPECT_EQ(provider->createInputStream(""), nullptr);
    }

    // The written empty pool is the size field plus a header frame of an empty "PoolData" tree.
    juce::MemoryInputStream in(written, false);
    auto n = in.readInt64();
    EXPECT_EQ((juce::int64) written.getSize(), 8 + n);
    juce::ValueTree header;
    // Skips the 8 bytes of the size field, since the compressed frame starts right behind it.
    ASSERT_TRUE(PoolFrames::expandValueTree(static_cast<const char*>(written.getData()) + 8, (size_t) n, header).wasOk());
    EXPECT_TRUE(header.hasType("PoolData"));
    EXPECT_EQ(header.getNumChildren(), 0);
}

TEST(PoolData, HeadersAreCheckedBeforeAnythingIsReadOrAllocated)
{
    // One item "a" whose range 0 to 4 covers the four data bytes exactly.
    auto goodHeader = compressedTree(headerWithItem("a", (juce::int64) 0, (juce::int64) 4));
    juce::MemoryBlock fourBytes("abcd", 4);

    // A tree in binary form that claims far more properties than it holds.
    juce::MemoryBlock lyingTree;
    {
        // The inner scope ends the stream before the block is used, so the block has its final
        // size when it is compressed below.
        juce::MemoryOutputStream raw(lyingTree, false);
        // Nine bytes: the eight letters and the terminating zero that ends the type name in the
        // binary form of a tree.
        raw.write("PoolData", 9);
        // Stands where the number of properties is read, and nothing follows it. A reader that
        // trusted the count would try to make room for about two billion properties.
        raw.writeCompressedInt(0x7fffffff);
    }
    juce::MemoryBlock lyingFrame;
    {
        juce::MemoryBlock out(1024);
        // Compressed as a regular frame, so decompression succeeds and the refusal has to come
        // from reading the tree.
        auto n = ZSTD_compress(out.getData(), out.getSize(), lyingTree.getData(), lyingTree.getSize(), 3);
        out.setSize(n);
        lyingFrame = out;
    }

    struct Case
    {
        const char* name;
        juce::MemoryBlock stream;
    };

    // The streams fail at successive stages: the size field, the declared size, the frame, the
    // tree. For "one past the stream", the good header is followed by 4 bytes, so a declared size
    // of header plus 5 asks for one byte more than there is.
    const Case cases[] = {
        { "shorter than the size field", juce::MemoryBlock("abc", 3) },
        { "negative header size", makeStream(-1, goodHeader, fourBytes) },
        { "huge header size", makeStream(juce::int64(1) << 62, goodHeader, fourBytes) },
        { "header size one past the stream", makeStream((juce::int64) goodHeader.getSize() + 5, goodHeader, fourBytes) },
        { "header that is no zstd frame", makeStream(10, juce::MemoryBlock("0123456789", 10), {}) },
        { "header frame of another tree", makeStream(0, {}, {}) },
        { "header frame whose tree lies about its counts", makeStream((juce::int64) lyingFrame.getSize(), lyingFrame, {}) },
    };

    // Patch the "another tree" case in place: a valid frame of a tree not called "PoolData".
    auto other = compressedTree(juce::ValueTree("Other"));
    const_cast<Case&>(cases[5]).stream = makeStream((juce::int64) other.getSize(), other, {});

    for (auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestPool pool;
        auto* provider = pool.getDataProvider();

        // A good stream first, so a failure must also drop what was there.
        ASSERT_TRUE(provider->restorePool(overBlock(makeStream((juce::int64) goodHeader.getSize(), goodHeader, fourBytes))).wasOk());
        // Proves that the item could be opened before the bad restore, so its absence afterwards
        // is an effect of the failure.
        ASSERT_NE(provider->createInputStream("a"), nullptr);

        auto result = provider->restorePool(overBlock(c.stream));
        EXPECT_TRUE(result.failed());
        EXPECT_TRUE(result.getErrorMessage().isNotEmpty());
        // A failed restore leaves an invalid tree, unlike an empty pool, whose restore succeeds.
        EXPECT_FALSE(provider->getMetadata().isValid());
        EXPECT_EQ(provider->createInputStream("a"), nullptr);
        EXPECT_TRUE(provider->getEmbeddedReferences().isEmpty());
    }

    TestPool pool;
    // A missing stream is reported as a failure like the damaged ones.
    EXPECT_TRUE(pool.getDataProvider()->restorePool(nullptr).failed());
}

// Chunk bounds are judged when an item is opened, not during the restore, which succeeds for every
// case in the table.
TEST(PoolData, ChunkRangesMustLieInsideTheStream)
{
    const juce::MemoryBlock data("0123456789", 10);
    constexpr auto maxInt64 = std::numeric_limits<juce::int64>::max();

    // Ranges include the start and exclude the end, so 2 to 5 gives "234". An empty range inside
    // the data, 5 to 5, gives an empty stream, but 10 to 10 gives none because its start is not
    // below the data size of 10. With bounds near the largest int64, adding the offset of the
    // chunks would overflow. Void bounds stand for an item without usable ones.
    struct Case
    {
        juce::var start, end;
        const char* expected; // nullptr: no stream
    } cases[] = {
        { (juce::int64) 2, (juce::int64) 5, "234" },
        { (juce::int64) 0, (juce::int64) 10, "0123456789" },
        { (juce::int64) 9, (juce::int64) 10, "9" },
        { (juce::int64) 5, (juce::int64) 5, "" },
        { (juce::int64) -5, (juce::int64) 3, nullptr },
        { (juce::int64) 6, (juce::int64) 2, nullptr },
        { (juce::int64) 4, (juce::int64) 11, nullptr },
        { (juce::int64) 10, (juce::int64) 10, nullptr },
        { (juce::int64) 20, (juce::int64) 30, nullptr },
        { maxInt64 - 2, maxInt64, nullptr },
        { (juce::int64) 0, maxInt64, nullptr },
        { juce::var(), juce::var(), nullptr },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE(c.start.toString() + " .. " + c.end.toString());
        auto header = compressedTree(headerWithItem("item", c.start, c.end));
        auto stream = makeStream((juce::int64) header.getSize(), header, data);

        // Both a stream over memory (read in place) and a file (read by chunk).
        test::ScopedTempFolder temp;
        auto file = temp.folder.getChildFile("pool.dat");
        ASSERT_TRUE(file.replaceWithData(stream.getData(), stream.getSize()));

        // The same bytes from both sources, because the two ways of reading have to agree on which
        // ranges they accept.
        std::unique_ptr<juce::InputStream> inputs[] = { overBlock(stream), file.createInputStream() };

        for (auto& input : inputs)
        {
            TestPool pool;
            ASSERT_TRUE(pool.getDataProvider()->restorePool(std::move(input)).wasOk());
            auto chunk = pool.getDataProvider()->createInputStream("item");

            if (c.expected == nullptr)
            {
                EXPECT_EQ(chunk, nullptr);
            }
            else
            {
                ASSERT_NE(chunk, nullptr);
                // For the range 5 to 5 this expects a stream that exists and holds nothing, which
                // differs from no stream at all.
                EXPECT_EQ(chunk->readEntireStreamAsString(), juce::String(c.expected));
            }
        }
    }
}

TEST(PoolData, StoppingTheWritingThreadAbortsWithoutOutput)
{
    TestPool pool;
    SharedFileReference<juce::String> text;
    text.getFile() = "x";

    // Three items, so that two are still to be written when the stop request arrives.
    for (int i = 0; i < 3; ++i)
        pool.add("{PROJECT_FOLDER}" + juce::String(i), {}, [&](juce::OutputStream& o) {
            pool.codec().writeText(o, text, {});
            // Asked to stop while the first item is written.
            juce::Thread::getCurrentThread()->signalThreadShouldExit();
        });

    // writePool() has to run on a juce::Thread, because the stop request is a flag of the thread
    // that is writing.
    struct Writer : public juce::Thread
    {
        Writer(TestPool& p) : juce::Thread("pool writer"), pool(p) {}
        void run() override
        {
            result = pool.getDataProvider()->writePool(std::make_unique<juce::MemoryOutputStream>(block, false), &progress);
        }
        TestPool& pool;
        juce::MemoryBlock block;
        // Starts as a success, so the failure checked below can only come from writePool().
        juce::Result result = juce::Result::ok();
        double progress = -1.0;
    } writer(pool);

    writer.startThread();
    // Waits before the fields are read, since the thread writes to them until it ends.
    ASSERT_TRUE(writer.waitForThreadToExit(10000));

    EXPECT_TRUE(writer.result.failed());
    EXPECT_EQ(writer.result.getErrorMessage(), "Aborted");
    // The first item had been encoded by then, so an empty block shows that nothing reaches the
    // output before the pool is complete.
    EXPECT_EQ(writer.block.getSize(), 0u);
    // One of three items was counted. The starting value of -1 would show that no progress was
    // reported.
    EXPECT_EQ(writer.progress, 1.0 / 3.0);
}

TEST(PoolData, AudioChunksThatClaimMoreThanTheyHoldAreRefused)
{
    TestPool source;
    auto& codec = source.codec();
    auto signal = makeTestSignal(1, 1500);
    source.add("{PROJECT_FOLDER}b.flac", juce::var(new juce::DynamicObject()),
               [&](juce::OutputStream& o) { codec.writeAudio(o, signal, {}); });

    juce::MemoryBlock block;
    ASSERT_TRUE(source.getDataProvider()->writePool(std::make_unique<juce::MemoryOutputStream>(block, false)).wasOk());

    // The chunk's FLAC header now claims 2^31 - 16 samples (8 GB of floats) in about 3 KB.
    juce::MemoryInputStream layout(block, false);
    // Where the header ends and the first chunk begins. With a single item, that is the start of
    // its FLAC data.
    const auto chunksStart = 8 + (int) layout.readInt64();
    ASSERT_TRUE(test::setFlacTotalSamples(block, 0x7ffffff0u, chunksStart));

    // Both sources are tried because the chunk comes from memory in one case and from the file in
    // the other.
    for (bool fromFile : { false, true })
    {
        SCOPED_TRACE(fromFile ? "from a file" : "embedded");
        test::ScopedTempFolder temp;
        auto file = temp.folder.getChildFile("pool.dat");
        ASSERT_TRUE(file.replaceWithData(block.getData(), block.getSize()));

        TestPool restored;
        ASSERT_TRUE(restored.getDataProvider()->restorePool(fromFile ? std::unique_ptr<juce::InputStream>(file.createInputStream())
                                                                     : overBlock(block)).wasOk());

        // Given a small size beforehand, so the check at the end can tell an untouched buffer from
        // one that was resized or emptied.
        juce::AudioBuffer<float> back(1, 8);
        auto result = restored.codec().readAudio(restored.getDataProvider()->createInputStream("{PROJECT_FOLDER}b.flac"), back);
        EXPECT_TRUE(result.failed());
        // Looks for the word in the message to make sure that the claimed length caused the
        // refusal and not some other error.
        EXPECT_TRUE(result.getErrorMessage().contains("declares")) << result.getErrorMessage();
        EXPECT_EQ(back.getNumSamples(), 8) << "left as it was";
    }
}

namespace
{
/** A pool data stream whose items hold their position in the list as their chunk's text. */
juce::MemoryBlock streamOfItems(const juce::Array<juce::var>& ids)
{
    // Builds the header and the chunks side by side, so the recorded offsets always agree with the
    // data. Ids are passed as var to allow numbers and void values.
    juce::ValueTree root("PoolData");
    juce::MemoryOutputStream data;

    for (int i = 0; i < ids.size(); ++i)
    {
        juce::ValueTree item("Item");
        // Taken before the text is written and read again afterwards for the end. Item 1 thus
        // covers 1 to 2 and holds the text "1".
        auto start = (juce::int64) data.getDataSize();
        data.writeText(juce::String(i), false, false, nullptr);

        // A void id leaves the item without an "ID" property. Its hash code is still written and
        // equals that of an empty text.
        if (!ids[i].isVoid())
            item.setProperty("ID", ids[i], nullptr);

        item.setProperty("HashCode", ids[i].toString().hashCode64(), nullptr);
        item.setProperty("ChunkStart", start, nullptr);
        item.setProperty("ChunkEnd", (juce::int64) data.getDataSize(), nullptr);
        // Ten times the position, so a test can tell from the metadata which item it came from.
        item.setProperty("Width", i * 10, nullptr);

        // Some items carry a child, which the metadata object shows as a property of its own.
        if (i % 3 == 2)
            item.appendChild(juce::ValueTree("Loop").setProperty("Start", i, nullptr), nullptr);

        root.appendChild(item, nullptr);
    }

    auto header = compressedTree(root);
    return makeStream((juce::int64) header.getSize(), header, data.getMemoryBlock());
}

/** The position of the first item whose "ID" reads as the text, found by walking the metadata. */
int firstItemWithText(const PoolBase::DataProvider& provider, const juce::String& text)
{
    // A plain walk that uses no hash codes, so it can serve as the yardstick for the provider's
    // own lookup. A missing "ID" reads as an empty text and therefore matches "".
    auto metadata = provider.getMetadata();

    for (int i = 0; i < metadata.getNumChildren(); ++i)
        if (metadata.getChild(i).getProperty("ID").toString() == text)
            return i;

    return -1;
}

/** What each way of opening an item gives, as the item's position (-1 for nothing). */
void expectEveryLookupFindsTheFirstItemWithTheText(TestPool& pool, const juce::StringArray& texts)
{
    auto* provider = pool.getDataProvider();
    // Turns the chunk's text back into the item's position, which makes the results of the
    // different lookups comparable as numbers.
    auto positionOf = [](std::unique_ptr<juce::InputStream> s) {
        return s == nullptr ? -1 : s->readEntireStreamAsString().getIntValue();
    };

    for (auto& text : texts)
    {
        SCOPED_TRACE("\"" + text + "\"");
        const auto expected = firstItemWithText(*provider, text);
        const PoolReference embedded(&pool, text, SubDirectoryType::Images);

        // A script object's hash code need not be the text's.
        auto form = embedded.toVar();
        // Replaces the hash code with one that does not belong to the text. The lookup must still
        // find the item, so it may not rely on the code that a reference carries.
        form.getDynamicObject()->setProperty("HashCode", (juce::int64) 12345);
        const PoolReference fromScript(form);

        // Four ways to open an item: by text, by embedded reference, by script reference and
        // through the reference itself. They have to agree with the walk, also when it finds
        // nothing.
        EXPECT_EQ(positionOf(provider->createInputStream(text)), expected);
        EXPECT_EQ(positionOf(provider->createInputStream(embedded)), expected);
        EXPECT_EQ(positionOf(provider->createInputStream(fromScript)), expected);
        EXPECT_EQ(positionOf(embedded.createInputStream()), expected);

        for (auto* reference : { &embedded, &fromScript })
        {
            auto metadata = provider->getItemMetadata(*reference);

            if (expected < 0)
            {
                EXPECT_TRUE(metadata.isVoid());
                continue;
            }

            // The item converted whole, less its "ID" and "HashCode".
            auto whole = ValueTreeConverters::valueTreeToVar(provider->getMetadata().getChild(expected));
            whole.getDynamicObject()->removeProperty("ID");
            whole.getDynamicObject()->removeProperty("HashCode");
            // Compared as JSON because two var objects are equal only if they are the same object.
            // Any child of the item is part of the comparison.
            EXPECT_EQ(juce::JSON::toString(metadata, true), juce::JSON::toString(whole, true));
            EXPECT_EQ((int) metadata["Width"], expected * 10);
            EXPECT_FALSE(metadata.hasProperty("ID"));
            EXPECT_FALSE(metadata.hasProperty("HashCode"));
        }
    }
}
} // namespace

// Uses one provider for its whole life, from no data through two restores and a failed one to a
// write. A lookup that kept anything from an earlier stage would give an item that is gone.
TEST(PoolData, ItemsAreFoundByTheirTextThroughEveryChangeOfTheItems)
{
    // Two texts of one hash code: the first item found by the hash must not be taken unseen.
    const juce::String collidingA = juce::String("A") + juce::String::charToString((juce::juce_wchar) 0xc7);
    const juce::String collidingB = "Bb";
    // JUCE multiplies by 101 and adds the next character: 65 * 101 + 199 and 66 * 101 + 98 are
    // both 6764. The assertion guards the premise of the test.
    ASSERT_EQ(collidingA.hashCode64(), collidingB.hashCode64());

    // Holds the awkward cases together: "a.png" at 0 and 4 must give 0, and "Bb" at 1 must not be
    // mistaken for its hash twin at 3. The number 42 is found by the text "42", and "" gives 6,
    // the item without an id, rather than 7.
    const juce::Array<juce::var> firstIds { "{PROJECT_FOLDER}a.png", collidingB, "{PROJECT_FOLDER}b.png", collidingA,
                                            "{PROJECT_FOLDER}a.png", 42, juce::var(), "", collidingB };
    // Moves "b.png" from position 2 to 1 and keeps just one of the two colliding texts, so
    // searching for the other must find nothing although the hash code is present.
    const juce::Array<juce::var> secondIds { "{PROJECT_FOLDER}c.png", "{PROJECT_FOLDER}b.png", collidingA };

    // The last entry differs from the first in case alone and must not be found.
    const juce::StringArray texts { "{PROJECT_FOLDER}a.png", "{PROJECT_FOLDER}b.png", "{PROJECT_FOLDER}c.png", collidingA,
                                    collidingB, "42", "", "{PROJECT_FOLDER}missing.png", "{project_folder}a.png" };

    // The restored streams are read where they lie: they must outlive the provider's use.
    const auto firstStream = streamOfItems(firstIds);
    const auto secondStream = streamOfItems(secondIds);

    TestPool pool;
    auto* provider = pool.getDataProvider();

    {
        SCOPED_TRACE("no data");
        expectEveryLookupFindsTheFirstItemWithTheText(pool, texts);
    }

    ASSERT_TRUE(provider->restorePool(overBlock(firstStream)).wasOk());
    // Duplicates and the item without an id are kept, so all nine items have to be there.
    ASSERT_EQ(provider->getMetadata().getNumChildren(), firstIds.size());
    {
        SCOPED_TRACE("first restore");
        expectEveryLookupFindsTheFirstItemWithTheText(pool, texts);
    }

    ASSERT_TRUE(provider->restorePool(overBlock(secondStream)).wasOk());
    {
        SCOPED_TRACE("second restore");
        EXPECT_EQ(provider->createInputStream("{PROJECT_FOLDER}a.png"), nullptr);
        expectEveryLookupFindsTheFirstItemWithTheText(pool, texts);
    }

    ASSERT_TRUE(provider->restorePool(overBlock(juce::MemoryBlock("abc", 3))).failed());
    {
        SCOPED_TRACE("failed restore");
        // This item belonged to the second restore and must be gone after the failed one.
        EXPECT_EQ(provider->createInputStream("{PROJECT_FOLDER}c.png"), nullptr);
        expectEveryLookupFindsTheFirstItemWithTheText(pool, texts);
    }

    // Writing replaces the items with the pool's entries.
    SharedFileReference<juce::String> text;
    text.getFile() = "written";

    // Both callbacks write the same text, since what counts here is the ids and the order of the
    // items.
    for (auto id : { "{PROJECT_FOLDER}c.png", "{PROJECT_FOLDER}d.png" })
        pool.add(id, {}, [&](juce::OutputStream& o) { pool.codec().writeText(o, text, {}); });

    juce::MemoryBlock written;
    ASSERT_TRUE(provider->writePool(std::make_unique<juce::MemoryOutputStream>(written, false)).wasOk());
    EXPECT_EQ(firstItemWithText(*provider, "{PROJECT_FOLDER}d.png"), 1);
    EXPECT_NE(provider->getItemMetadata(PoolReference(&pool, "{PROJECT_FOLDER}d.png", SubDirectoryType::Images)), juce::var());
    // Was present after the second restore; writing two other entries has to remove it from the
    // lookup.
    EXPECT_EQ(provider->getItemMetadata(PoolReference(&pool, collidingA, SubDirectoryType::Images)), juce::var());
}

TEST(PoolData, PoolsRestoredFromTheSameBytesEachHaveTheirOwnMetadata)
{
    // Every instance of a product restores the same embedded pools; what one does to its items
    // must never show in another's, nor in a later restore of the same bytes.
    const juce::Array<juce::var> ids { "{PROJECT_FOLDER}a.png", "{PROJECT_FOLDER}b.png", "{PROJECT_FOLDER}c.png" };
    const juce::Array<juce::var> otherIds { "{PROJECT_FOLDER}x.png", "{PROJECT_FOLDER}y.png", "{PROJECT_FOLDER}z.png" };
    const auto stream = streamOfItems(ids);
    const auto otherStream = streamOfItems(otherIds);

    TestPool first, second, third, other;
    ASSERT_TRUE(first.getDataProvider()->restorePool(overBlock(stream)).wasOk());
    // A real copy, because a ValueTree is a handle to shared data and a plain assignment would
    // change along with the edits below.
    const auto original = first.getDataProvider()->getMetadata().createCopy();

    ASSERT_TRUE(second.getDataProvider()->restorePool(overBlock(stream)).wasOk());
    EXPECT_TRUE(second.getDataProvider()->getMetadata().isEquivalentTo(original));

    auto firstMetadata = first.getDataProvider()->getMetadata();
    // A changed property and an added child cover both kinds of edit that could leak into another
    // pool.
    firstMetadata.getChild(0).setProperty("Width", 999, nullptr);
    firstMetadata.appendChild(juce::ValueTree("Item"), nullptr);
    EXPECT_TRUE(second.getDataProvider()->getMetadata().isEquivalentTo(original));

    // Restored after the edits, which would expose a cache that hands out the tree the first pool
    // has changed.
    ASSERT_TRUE(third.getDataProvider()->restorePool(overBlock(stream)).wasOk());
    EXPECT_TRUE(third.getDataProvider()->getMetadata().isEquivalentTo(original));
    EXPECT_NE(third.getDataProvider()->createInputStream("{PROJECT_FOLDER}b.png"), nullptr);

    // Other bytes are read for what they hold.
    ASSERT_TRUE(other.getDataProvider()->restorePool(overBlock(otherStream)).wasOk());
    // The other stream has the same number of items and ids of the same length, so a mix-up based
    // on shape alone would be noticed here.
    EXPECT_EQ(other.getDataProvider()->createInputStream("{PROJECT_FOLDER}b.png"), nullptr);
    EXPECT_NE(other.getDataProvider()->createInputStream("{PROJECT_FOLDER}y.png"), nullptr);
    EXPECT_EQ(other.getDataProvider()->getHashCodes().size(), 3);
}

// Compares asEmbedded() with the constructor that takes a pool and a text, for references of many
// origins. Text and type are carried over; file, mode and a foreign hash code are not.
TEST(PoolData, AnEmbeddedReferenceIsWhatTheEmbeddedConstructorMakesOfTheText)
{
    TestPool pool;
    test::ScopedTempFolder temp;
    test::PoolTestContext context(temp.folder);

    // Builds a reference from a script object. The hash code is a parameter of its own so that it
    // can disagree with the text, and the file is set to check that it is dropped.
    auto scriptForm = [&temp](const juce::String& text, juce::int64 hash) {
        auto* obj = new juce::DynamicObject();
        obj->setProperty("HashCode", hash);
        obj->setProperty("Mode", (int) PoolReference::ProjectFolder);
        obj->setProperty("Reference", text);
        obj->setProperty("Type", toInt(SubDirectoryType::Samples));
        obj->setProperty("File", temp.folder.getFullPathName());
        return PoolReference(juce::var(obj));
    };

    // Covers an empty reference, resolved texts, a full path, a text that is no reference, a null
    // context, script objects with a matching hash code and with 99, and a var that is no object.
    const PoolReference references[] = {
        PoolReference(),
        PoolReference(context, "{PROJECT_FOLDER}logo.png", SubDirectoryType::Images),
        PoolReference(context, "Piano", SubDirectoryType::SampleMaps),
        PoolReference(context, "{PROJECT_FOLDER}Piano/C3.wav", SubDirectoryType::Samples),
        PoolReference(context, temp.folder.getChildFile("x.png").getFullPathName(), SubDirectoryType::Images),
        PoolReference(context, "not a reference", SubDirectoryType::Images),
        PoolReference(nullptr, "{PROJECT_FOLDER}other.png", SubDirectoryType::Images),
        scriptForm("{PROJECT_FOLDER}s.wav", juce::String("{PROJECT_FOLDER}s.wav").hashCode64()),
        scriptForm("{PROJECT_FOLDER}s.wav", 99),
        PoolReference(juce::var(7)),
    };

    for (auto& r : references)
    {
        SCOPED_TRACE(r.getReferenceString() + " / " + juce::String((int) r.getMode()) + " / " + juce::String(r.getHashCode()));
        const auto made = r.asEmbedded(&pool);
        const PoolReference expected(&pool, r.getReferenceString(), r.getFileType());

        EXPECT_EQ(made.getReferenceString(), expected.getReferenceString());
        EXPECT_EQ(made.getHashCode(), expected.getHashCode());
        EXPECT_EQ(made.getMode(), PoolReference::Embedded);
        EXPECT_EQ(made.getPool(), &pool);
        EXPECT_EQ(made.getFileType(), expected.getFileType());
        EXPECT_EQ(made.getFile(), juce::File());
        // Must also hold for the script form with hash code 99: the code is worked out from the
        // text again instead of being copied.
        EXPECT_TRUE(made.isHashOfText());
        // The provider's way of making an embedded reference has to give the same hash code as the
        // constructor.
        EXPECT_EQ(pool.getDataProvider()->createEmbeddedReference(r).getHashCode(), expected.getHashCode());
    }
}
