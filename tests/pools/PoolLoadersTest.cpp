/*
 * Drives the pool's loaders with media built in memory or in temporary folders, then checks the
 * content, the metadata and the error each load gives back. The helpers encode audio with JUCE's
 * own writers, and the resulting bytes go through PoolHelpers as streams, so a test first makes a
 * valid file and may then alter its header. Stub readers and a stub format stand in where a real
 * file of the claimed length would be impractical. Several tests hand the loader a buffer, tree or
 * metadata that already holds something, because what a failed load leaves behind is part of what
 * they check.
 */
#include "pools/PoolItemLoaders.h"
#include "pools/PoolFrames.h"

#include "common/TestHelpers.h"
#include "modules/midi/MidiTestFiles.h"
#include "pools/PoolFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace mivo;

namespace
{
// Encodes a buffer as a 16-bit file at 44.1 kHz and returns its bytes, or an empty block when the
// format offers no writer for these settings. The writer owns the stream once it exists, which
// decides who deletes it below.
juce::MemoryBlock encode(juce::AudioFormat& format, const juce::AudioBuffer<float>& buffer, const juce::StringPairArray& metadata)
{
    juce::MemoryBlock block;
    // The stream writes straight into the block, which must therefore outlive it; false means it
    // starts from empty rather than appending.
    auto* stream = new juce::MemoryOutputStream(block, false);
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format.createWriterFor(stream, 44100.0, (unsigned int) buffer.getNumChannels(), 16, metadata, 0));
    if (writer == nullptr)
    {
        // A failed createWriterFor leaves the stream with the caller, so it is deleted here and
        // nowhere else.
        delete stream;
        return {};
    }
    writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
    // Destroying the writer finishes the file and deletes the stream, which trims the block to the
    // bytes written. Returning the block before this step could hand out an unfinished header and
    // spare bytes at the end.
    writer.reset();
    return block;
}

// Mono sine at half amplitude: content that compresses to a realistic size, unlike the silence of
// writeSilence.
juce::MemoryBlock writeAudio(juce::AudioFormat& format, int numSamples, const juce::StringPairArray& metadata)
{
    juce::AudioBuffer<float> buffer(1, numSamples);
    for (int i = 0; i < numSamples; ++i)
        buffer.setSample(0, i, std::sin((float) i * 0.01f) * 0.5f);

    return encode(format, buffer, metadata);
}

juce::MemoryBlock writeSilence(juce::AudioFormat& format, int numChannels, int numSamples)
{
    juce::AudioBuffer<float> buffer(numChannels, numSamples);
    // A new AudioBuffer's samples are not initialised, so the silence has to be written
    // explicitly.
    buffer.clear();
    return encode(format, buffer, {});
}

// Loads through the same entry point the pool uses and drops the result. A void return value thus
// tells the caller that the load gave no metadata.
juce::var loadAudioMetadata(const juce::MemoryBlock& data, juce::AudioBuffer<float>& buffer)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::var metadata;
    PoolHelpers::loadAudio(formats, std::make_unique<juce::MemoryInputStream>(data, true), buffer, metadata);
    return metadata;
}

// Metadata in the keys JUCE's WAV writer turns into a "smpl" chunk with one forward loop. The end
// is the last sample played, so 1000 to 5000 covers 4001 samples.
juce::StringPairArray wavLoop(int start, int end)
{
    juce::StringPairArray m;
    m.set("NumSampleLoops", "1");
    m.set("Loop0Start", juce::String(start));
    m.set("Loop0End", juce::String(end));
    m.set("Loop0Type", "0");
    return m;
}

// An AIFF loop names markers instead of sample positions: the loop refers to identifiers 1 and 2,
// and the two cue points with those identifiers carry the offsets. The identifiers must agree in
// both places or the loop points at nothing.
juce::StringPairArray aiffLoop(int playMode, int startOffset, int endOffset)
{
    juce::StringPairArray m;
    m.set("NumCuePoints", "2");
    m.set("NumCueLabels", "2");
    m.set("Cue0Identifier", "1");
    m.set("Cue0Offset", juce::String(startOffset));
    m.set("CueLabel0Identifier", "1");
    m.set("CueLabel0Text", "start");
    m.set("Cue1Identifier", "2");
    m.set("Cue1Offset", juce::String(endOffset));
    m.set("CueLabel1Identifier", "2");
    m.set("CueLabel1Text", "end");
    // JUCE's AIFF writer emits the instrument chunk, where the loop is stored, when this key is
    // present; without it the loop would not reach the file.
    m.set("MidiUnityNote", "60");
    m.set("Loop0Type", juce::String(playMode));
    m.set("Loop0StartIdentifier", "1");
    m.set("Loop0EndIdentifier", "2");
    return m;
}

/** A reader that only declares: the format name, channels, bits and length, over a stream of a
    given size that is never read. */
struct DeclaringReader : public juce::AudioFormatReader
{
    // The stream keeps its own copy of the zeroed block, since the block is a temporary. The base
    // class owns the stream and deletes it, and its total length is what the length check compares
    // with the declaration.
    DeclaringReader(const juce::String& format, int channels, int bits, juce::int64 length, size_t streamBytes)
        : juce::AudioFormatReader(new juce::MemoryInputStream(juce::MemoryBlock(streamBytes, true), true), format)
    {
        sampleRate = 44100.0;
        numChannels = (unsigned int) channels;
        bitsPerSample = (unsigned int) bits;
        lengthInSamples = length;
    }

    bool readSamples(int* const*, int, int, juce::int64, int) override { return true; }
};

/** A reader of a file whose header claims more samples than any buffer can hold. */
struct HugeReader : public juce::AudioFormatReader
{
    // There is no stream behind this reader; the length is all that matters, and it may be
    // negative.
    explicit HugeReader(juce::int64 length) : juce::AudioFormatReader(nullptr, "Huge")
    {
        sampleRate = 44100.0;
        bitsPerSample = 16;
        numChannels = 1;
        lengthInSamples = length;
    }

    bool readSamples(int* const*, int, int, juce::int64, int) override
    {
        // Reaching this point fails the test: a length has to be refused before the first read,
        // not after a failing one.
        ADD_FAILURE() << "samples were read";
        return false;
    }
};

// Lets loadAudio meet a HugeReader through the normal route of an AudioFormatManager. It accepts
// any stream, so the bytes given to it are irrelevant.
struct HugeFormat : public juce::AudioFormat
{
    HugeFormat() : juce::AudioFormat("Huge", ".huge") {}
    juce::Array<int> getPossibleSampleRates() override { return { 44100 }; }
    juce::Array<int> getPossibleBitDepths() override { return { 16 }; }
    bool canDoStereo() override { return false; }
    bool canDoMono() override { return true; }
    juce::AudioFormatReader* createReaderFor(juce::InputStream* in, bool deleteStreamIfOpeningFails) override
    {
        // A reader that opens takes over its stream, but HugeReader has none to hold, so the
        // stream is released here to avoid a leak.
        delete in; // the reader never reads from it
        // 1 << 32 is 4294967296, twice what an int sample count can reach. The shift is done on an
        // int64 because it would overflow an int.
        return new HugeReader(juce::int64(1) << 32);
    }
    juce::AudioFormatWriter* createWriterFor(juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&, int) override
    {
        return nullptr;
    }
};
} // namespace

// The stored end is inclusive while a juce::Range excludes its end, hence 5000 becoming 5001. With
// the end clipped to 10000 in a 10000-sample file, adding one would give 10001, so the range is
// limited to the buffer again. A loop that starts and ends on one sample is reported with its
// positions but disabled, and its range is the default empty one.
TEST(PoolLoaders, WavLoopsAreReadAndClippedAndTheirRangeStaysInTheBuffer)
{
    juce::WavAudioFormat wav;

    struct Case
    {
        int length, start, end;
        bool enabled;
        int expectedStart, expectedEnd;
        juce::Range<int> range;
    } cases[] = {
        { 10000, 1000, 5000, true, 1000, 5000, { 1000, 5001 } },
        { 10000, 0, 0, false, 0, 0, {} },
        { 10000, 1000, 50000, true, 1000, 10000, { 1000, 10000 } }, // end clipped; range never past the buffer
        { 10000, 9999, 9999, false, 9999, 9999, {} },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.start) + " .. " + juce::String(c.end));
        juce::AudioBuffer<float> buffer;
        auto meta = loadAudioMetadata(writeAudio(wav, c.length, wavLoop(c.start, c.end)), buffer);

        EXPECT_EQ(buffer.getNumSamples(), c.length);
        EXPECT_EQ((double) meta["SampleRate"], 44100.0);
        EXPECT_EQ((bool) meta["LoopEnabled"], c.enabled);
        EXPECT_EQ((int) meta["LoopStart"], c.expectedStart);
        EXPECT_EQ((int) meta["LoopEnd"], c.expectedEnd);

        auto range = PoolHelpers::getLoopRange(meta, buffer.getNumSamples());
        EXPECT_EQ(range, c.range);
        EXPECT_LE(range.getEnd(), buffer.getNumSamples());
    }
}

// Stored metadata is not bound to the buffer it is applied to, so the range is clamped on its own.
// With 1000 samples, -20 to 10 becomes [0, 11), 5000 to 6000 collapses to an empty range at 1000,
// and an end before the start gives an empty range at the start. A disabled loop and a var that is
// no object are both empty.
TEST(PoolLoaders, LoopRangesOfStoredMetadata)
{
    auto meta = [](bool on, int s, int e) {
        auto* o = new juce::DynamicObject();
        o->setProperty("LoopEnabled", on);
        o->setProperty("LoopStart", s);
        o->setProperty("LoopEnd", e);
        return juce::var(o);
    };

    EXPECT_EQ(PoolHelpers::getLoopRange(meta(true, 100, 199), 1000), juce::Range<int>(100, 200));
    EXPECT_EQ(PoolHelpers::getLoopRange(meta(true, 100, 50), 1000), juce::Range<int>(100, 100));
    EXPECT_EQ(PoolHelpers::getLoopRange(meta(true, 100, 999), 1000), juce::Range<int>(100, 1000));
    EXPECT_EQ(PoolHelpers::getLoopRange(meta(true, 100, 1000), 1000), juce::Range<int>(100, 1000));
    EXPECT_EQ(PoolHelpers::getLoopRange(meta(true, 5000, 6000), 1000), juce::Range<int>(1000, 1000));
    EXPECT_EQ(PoolHelpers::getLoopRange(meta(true, -20, 10), 1000), juce::Range<int>(0, 11));
    EXPECT_TRUE(PoolHelpers::getLoopRange(meta(false, 100, 199), 1000).isEmpty());
    EXPECT_TRUE(PoolHelpers::getLoopRange(juce::var(3), 1000).isEmpty());
}

// Play mode 0 means no looping in AIFF, and equal start and end leave nothing to loop. In both
// cases the positions are still reported; just the enabled flag tells them from a real loop.
TEST(PoolLoaders, AiffSustainLoops)
{
    juce::AiffAudioFormat aiff;

    struct Case
    {
        int playMode, start, end;
        bool enabled;
    } cases[] = { { 1, 100, 900, true }, { 0, 100, 900, false }, { 1, 400, 400, false } };

    for (auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.playMode) + ": " + juce::String(c.start) + " .. " + juce::String(c.end));
        juce::AudioBuffer<float> buffer;
        auto meta = loadAudioMetadata(writeAudio(aiff, 2000, aiffLoop(c.playMode, c.start, c.end)), buffer);
        EXPECT_EQ((bool) meta["LoopEnabled"], c.enabled);
        EXPECT_EQ((int) meta["LoopStart"], c.start);
        EXPECT_EQ((int) meta["LoopEnd"], c.end);
    }
}

TEST(PoolLoaders, FlacHasRateAndNoLoop)
{
    juce::FlacAudioFormat flac;
    juce::AudioBuffer<float> buffer;
    auto meta = loadAudioMetadata(writeAudio(flac, 500, {}), buffer);
    EXPECT_EQ(buffer.getNumSamples(), 500);
    EXPECT_EQ((double) meta["SampleRate"], 44100.0);
    EXPECT_FALSE((bool) meta["LoopEnabled"]);
}

// Separates two outcomes on failure. readAllSamples refuses the length and leaves the buffer's
// size alone, while loadAudio, having opened a reader whose length it then refuses, empties the
// buffer. Data that no format opens changes nothing.
TEST(PoolLoaders, LengthsNoBufferCanHoldAreRefused)
{
    HugeReader reader(juce::int64(1) << 32);
    juce::AudioBuffer<float> buffer(1, 10);
    EXPECT_TRUE(PoolHelpers::readAllSamples(reader, buffer).failed());
    EXPECT_EQ(buffer.getNumSamples(), 10);

    HugeReader negative(-5);
    EXPECT_TRUE(PoolHelpers::readAllSamples(negative, buffer).failed());

    juce::AudioFormatManager formats;
    // The manager takes ownership of the format and deletes it.
    formats.registerFormat(new HugeFormat(), true);
    // Starts with 2 channels of 100 samples so that the 0 by 0 below shows the loader emptied it.
    juce::AudioBuffer<float> loaded(2, 100);
    juce::var metadata;
    PoolHelpers::loadAudio(formats, std::make_unique<juce::MemoryInputStream>(juce::MemoryBlock(16, true), true), loaded, metadata);
    EXPECT_EQ(loaded.getNumSamples(), 0);
    EXPECT_EQ(loaded.getNumChannels(), 0);
    EXPECT_TRUE(metadata.isVoid());

    // Data no format accepts leaves buffer and metadata alone.
    juce::AudioFormatManager basic;
    basic.registerBasicFormats();
    juce::AudioBuffer<float> untouched(1, 7);
    PoolHelpers::loadAudio(basic, std::make_unique<juce::MemoryInputStream>(juce::MemoryBlock("garbage!", 8), true), untouched, metadata);
    EXPECT_EQ(untouched.getNumSamples(), 7);
    EXPECT_TRUE(metadata.isVoid());
}

// This refusal differs from that of a too long sample count: the buffer keeps its 16 samples, and
// the message begins with "Damaged audio file" instead of saying what the file declares.
TEST(PoolLoaders, AudioWithAMetadataChunkLargerThanTheFileIsRefusedBeforeReading)
{
    juce::WavAudioFormat wav;
    auto file = writeAudio(wav, 1000, wavLoop(100, 900));
    juce::AudioBuffer<float> buffer;
    // Loading the unaltered file first shows that the refusal below comes from the changed size
    // field alone.
    EXPECT_FALSE(loadAudioMetadata(file, buffer).isVoid());
    EXPECT_EQ(buffer.getNumSamples(), 1000);

    // The "smpl" chunk now claims almost 4 GB: JUCE's reader would try to allocate it.
    auto* data = static_cast<char*>(file.getData());
    int at = -1;
    // The bound leaves room for the four id bytes and the four size bytes after them, so the write
    // at offset 4 stays inside the block.
    for (int i = 0; i + 8 <= (int) file.getSize(); ++i)
        if (std::memcmp(data + i, "smpl", 4) == 0)
            at = i;
    ASSERT_GT(at, 0);
    const juce::uint32 huge = 0xfffffff0u;
    std::memcpy(data + at + 4, &huge, 4);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::AudioBuffer<float> damaged(1, 16);
    juce::var metadata;
    auto result = PoolHelpers::loadAudio(formats, std::make_unique<juce::MemoryInputStream>(file, true), damaged, metadata);
    EXPECT_TRUE(result.failed());
    EXPECT_TRUE(result.getErrorMessage().startsWith("Damaged audio file")) << result.getErrorMessage();
    EXPECT_EQ(damaged.getNumSamples(), 16);
    EXPECT_TRUE(metadata.isVoid());
}

// Metadata sizes are text, and the half-size entry exists just for the larger image here: 1250 x
// 700 gives 625 x 350. The key to look up includes its colon and trailing space. Memory is counted
// at four bytes a pixel even though the PNG is written from an RGB image, so 250 x 99 counts as
// 99000 bytes.
TEST(PoolLoaders, ImageSizes)
{
    struct Case
    {
        int w, h;
        const char* size;
        const char* nonRetina; // nullptr: absent
    } cases[] = { { 250, 99, "250 px x 99 px", nullptr }, { 1250, 700, "1250 px x 700 px", "625 px x 350 px" } };

    for (auto& c : cases)
    {
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream(juce::Image(juce::Image::RGB, c.w, c.h, true), png);

        juce::Image image;
        juce::var meta;
        // Each case needs a hash of its own: with a shared one, the image cached by the first case
        // would satisfy the cache check of the second.
        auto hash = juce::String("img" + juce::String(c.w)).hashCode64();
        PoolHelpers::loadImage(std::make_unique<juce::MemoryInputStream>(png.getMemoryBlock(), true), hash, image, meta);

        EXPECT_EQ(image.getWidth(), c.w);
        EXPECT_EQ(meta["Size"].toString(), c.size);
        EXPECT_EQ(meta.hasProperty("Non-retina size: "), c.nonRetina != nullptr);
        if (c.nonRetina != nullptr)
            EXPECT_EQ(meta["Non-retina size: "].toString(), c.nonRetina);
        EXPECT_TRUE(juce::ImageCache::getFromHashCode(hash).isValid());
        EXPECT_EQ(PoolHelpers::getDataSize(image), (juce::int64) c.w * c.h * 4);
    }

    juce::Image none;
    juce::var meta;
    PoolHelpers::loadImage(std::make_unique<juce::MemoryInputStream>(juce::MemoryBlock("nope", 4), true), 1, none, meta);
    // Undecodable data still yields metadata, with a size of zero, unlike audio, where the
    // metadata stays void.
    EXPECT_FALSE(none.isValid());
    EXPECT_EQ(meta["Size"].toString(), "0 px x 0 px");
    EXPECT_EQ(PoolHelpers::getDataSize(none), 0);
}

// The loader gets no hint whether a stream holds XML or ValueTree's binary form, so both must lead
// to the same tree and metadata. The data size of a sample map is its number of children, not
// bytes. Save mode 2 reads as "Monolith"; 0, 1 and an absent property read as "Single files".
TEST(PoolLoaders, SampleMapsFromXmlFilesAndBinaryStreams)
{
    juce::ValueTree map("samplemap");
    map.setProperty("ID", "Strings", nullptr);
    map.setProperty("RRGroupAmount", 3, nullptr);
    map.setProperty("MicPositions", "Close;Far", nullptr);
    map.setProperty("SaveMode", 2, nullptr);
    for (int i = 0; i < 4; ++i)
        map.appendChild(juce::ValueTree("sample"), nullptr);

    test::ScopedTempFolder temp;
    auto file = temp.folder.getChildFile("Strings.xml");
    ASSERT_TRUE(map.createXml()->writeTo(file));

    juce::MemoryOutputStream binary;
    map.writeToStream(binary);

    std::unique_ptr<juce::InputStream> sources[] = { file.createInputStream(),
                                                     std::make_unique<juce::MemoryInputStream>(binary.getMemoryBlock(), true) };

    for (auto& source : sources)
    {
        juce::ValueTree tree;
        juce::var meta;
        PoolHelpers::loadSampleMap(std::move(source), tree, meta);
        EXPECT_TRUE(tree.isEquivalentTo(map));
        EXPECT_EQ(meta["ID"].toString(), "Strings");
        EXPECT_EQ((int) meta["Round Robin Groups"], 3);
        EXPECT_EQ(meta["Sample Mode"].toString(), "Monolith");
        EXPECT_EQ(meta["Mic Positions"].toString(), "Close;Far");
        EXPECT_EQ((int) meta["Samples"], 4);
        EXPECT_EQ(PoolHelpers::getDataSize(tree), 4);
    }

    for (auto saveMode : { juce::var(0), juce::var(1), juce::var() })
    {
        juce::ValueTree other("samplemap");
        if (!saveMode.isVoid())
            other.setProperty("SaveMode", saveMode, nullptr);
        juce::MemoryOutputStream out;
        other.writeToStream(out);
        juce::ValueTree tree;
        juce::var meta;
        PoolHelpers::loadSampleMap(std::make_unique<juce::MemoryInputStream>(out.getMemoryBlock(), true), tree, meta);
        EXPECT_EQ(meta["Sample Mode"].toString(), "Single files");
    }

    // Binary data that lies about its counts gives an invalid tree instead of a runaway read.
    juce::MemoryOutputStream lying;
    // Ten bytes take in the terminating zero that ends the type name in the binary form. The next
    // number is the property count, here 2147483647 with no property data behind it.
    lying.write("samplemap", 10);
    lying.writeCompressedInt(0x7fffffff);
    // Starts as a valid tree, so finding it invalid afterwards shows that the loader replaced it.
    juce::ValueTree tree("keep");
    juce::var meta;
    PoolHelpers::loadSampleMap(std::make_unique<juce::MemoryInputStream>(lying.getMemoryBlock(), true), tree, meta);
    EXPECT_FALSE(tree.isValid());
    EXPECT_EQ((int) meta["Samples"], 0);
}

namespace
{
// Opens a new stream and fills a new tree on each call, so any sharing between two results could
// come just from the loader itself.
juce::ValueTree loadSampleMapFile(const juce::File& file)
{
    juce::ValueTree tree;
    juce::var meta;
    PoolHelpers::loadSampleMap(file.createInputStream(), tree, meta);
    return tree;
}

// Gives the samples consecutive roots from 60, so each child differs and a lost or reordered one
// breaks isEquivalentTo.
juce::ValueTree makeSampleMap(const juce::String& id, int numSamples)
{
    juce::ValueTree map("samplemap");
    map.setProperty("ID", id, nullptr);

    for (int i = 0; i < numSamples; ++i)
        map.appendChild(juce::ValueTree("sample").setProperty("Root", 60 + i, nullptr), nullptr);

    return map;
}
} // namespace

// A map file read again (another instance listing the same expansion) gives a tree of its own,
// and whatever changes in the file is seen, even a rewrite of the same size and time.
TEST(PoolLoaders, ASampleMapFileReadAgainIsATreeOfItsOwnAndSeesEveryChange)
{
    test::ScopedTempFolder temp;
    const auto file = temp.folder.getChildFile("Kit.xml");
    const auto original = makeSampleMap("Kit A", 3);
    ASSERT_TRUE(original.createXml()->writeTo(file));
    // Put back after each rewrite below, so that the modification time can't reveal the change.
    const auto written = file.getLastModificationTime();

    auto first = loadSampleMapFile(file);
    auto second = loadSampleMapFile(file);
    ASSERT_TRUE(first.isEquivalentTo(original));
    ASSERT_TRUE(second.isEquivalentTo(original));
    // ValueTree's operators compare identity, whether both handles refer to the same underlying
    // tree, whereas isEquivalentTo compares content. Both checks are needed: equal content,
    // separate objects.
    EXPECT_NE(first, second) << "two loads share no tree";

    first.setProperty("ID", "Edited", nullptr);
    first.getChild(0).setProperty("Root", 1, nullptr);
    first.appendChild(juce::ValueTree("sample"), nullptr);
    EXPECT_TRUE(second.isEquivalentTo(original)) << "an edit of one load reaches no other";
    // Loads once more after the edits: a loader that kept the first tree and handed it out again
    // would return the edited one here.
    EXPECT_TRUE(loadSampleMapFile(file).isEquivalentTo(original));

    struct Case
    {
        const char* what;
        std::string bytes; // empty: the map's XML
        // An invalid tree marks a case whose bytes can't be parsed; the load is then expected to
        // be invalid too, not to fall back on earlier content.
        juce::ValueTree map;
    };

    // Changes one letter of the ID, which keeps the byte count. With the time restored as well,
    // just reading the content can tell the two files apart.
    const auto sameSize = makeSampleMap("Kit B", 3); // as many bytes as "Kit A"
    const Case cases[] = {
        { "same size, same time, other content", {}, sameSize },
        { "cut short", "<samplemap ID=\"Kit", {} },
        { "no text", std::string("<samplemap/>\0", 13), {} },
        { "the first content again", {}, original },
        { "fewer samples", {}, makeSampleMap("Kit A", 1) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto bytes = c.bytes.empty() ? c.map.createXml()->toString().toStdString() : c.bytes;
        ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
        ASSERT_TRUE(file.setLastModificationTime(written));

        // An identity comparison, true for the one case that holds this very tree. It guards the
        // premise of that case: if the sizes differed, the test would no longer prove anything
        // about files of equal size.
        if (c.map == sameSize)
            ASSERT_EQ(file.getSize(), (juce::int64) original.createXml()->toString().getNumBytesAsUTF8());

        const auto loaded = loadSampleMapFile(file);

        if (c.map.isValid())
            EXPECT_TRUE(loaded.isEquivalentTo(c.map)) << loaded.toXmlString();
        else
            EXPECT_FALSE(loaded.isValid());
    }
}

// Instances start on several threads (hosts load plug-ins in parallel): loads of one map at once
// each get the whole map, and edit it without disturbing the others.
TEST(PoolLoaders, OneSampleMapLoadedOnSeveralThreadsAtOnce)
{
    test::ScopedTempFolder temp;
    const auto file = temp.folder.getChildFile("Shared.xml");
    const auto original = makeSampleMap("Shared", 20);
    ASSERT_TRUE(original.createXml()->writeTo(file));

    // Sized before any thread starts and not resized afterwards, so each thread can count in its
    // own element without a lock. The main thread reads the counts after joining.
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;

    for (size_t t = 0; t < failures.size(); ++t)
    {
        // The index is captured by value because the loop goes on changing its own t while the
        // threads run; everything else is shared by reference.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i)
            {
                auto tree = loadSampleMapFile(file);

                if (! tree.isEquivalentTo(original))
                    ++failures[t];

                // These edits make sharing visible: if two loads held one tree, another thread
                // would see a changed ID or 19 samples instead of 20 in its comparison.
                tree.setProperty("ID", juce::String((int) t), nullptr);
                tree.removeChild(0, nullptr);
            }
        });
    }

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(failures, std::vector<int>(failures.size(), 0));
    EXPECT_TRUE(loadSampleMapFile(file).isEquivalentTo(original));
}

// Size means something different for each type: a text counts characters, so the four UTF-8 bytes
// of "ab" and one accented letter give 3, while a MIDI file is measured by its length in time.
TEST(PoolLoaders, TextAndMidiFiles)
{
    SharedFileReference<juce::String> text;
    juce::var textMeta("previous");
    PoolHelpers::loadText(std::make_unique<juce::MemoryInputStream>(juce::MemoryBlock("ab\xc3\xa4", 4), true), text, textMeta);
    EXPECT_EQ(text.getFile(), juce::String::fromUTF8("ab\xc3\xa4"));
    EXPECT_EQ(PoolHelpers::getDataSize(text), 3);
    ASSERT_NE(textMeta.getDynamicObject(), nullptr);
    // The earlier value "previous" must give way to an object without properties, not merely be
    // left in place or set to void.
    EXPECT_TRUE(textMeta.getDynamicObject()->getProperties().isEmpty());

    // Copies share one object.
    auto copy = text;
    EXPECT_TRUE(copy.isSameObject(text));

    // The last event lies at tick 1920, which is two quarter notes at 960 ticks each, for an
    // expected size of 8. A time format of 0 offers no ticks to divide by and still has to give a
    // definite size, 80. The empty second track must not disturb either result.
    for (auto [timeFormat, expectedSize] : { std::make_pair(960, 8), std::make_pair(0, 80) })
    {
        juce::MidiMessageSequence track;
        track.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0.0);
        track.addEvent(juce::MidiMessage::noteOff(1, 60), 1920.0);
        juce::MidiFile file;
        file.setTicksPerQuarterNote(timeFormat);
        file.addTrack(track);
        file.addTrack(juce::MidiMessageSequence());

        SharedFileReference<juce::MidiFile> midi;
        midi.getFile() = file;
        EXPECT_EQ(PoolHelpers::getDataSize(midi), expectedSize) << timeFormat;
    }

    juce::MidiFile file;
    file.setTicksPerQuarterNote(480);
    juce::MidiMessageSequence track;
    track.addEvent(juce::MidiMessage::noteOn(1, 64, (juce::uint8) 90), 480.0);
    file.addTrack(track);
    juce::MemoryOutputStream smf;
    file.writeTo(smf, 1);

    SharedFileReference<juce::MidiFile> midi;
    // Set before loading, because the ID in the metadata is taken from the reference; the MIDI
    // data holds no such name.
    midi.setId("Groove");
    juce::var midiMeta;
    PoolHelpers::loadMidiFile(std::make_unique<juce::MemoryInputStream>(smf.getMemoryBlock(), true), midi, midiMeta);
    EXPECT_EQ(midi.getFile().getTimeFormat(), 480);
    EXPECT_EQ(midiMeta["ID"].toString(), "Groove");
}

TEST(PoolLoaders, MidiFilesWhoseTimesOverflowLoadAsEmptyFiles)
{
    using namespace test::rawmidi;

    // Nine of the largest deltas: the last note lies past what an int holds.
    const std::vector<juce::uint32> deltas(9, 0x0fffffff);
    const auto bytes = fileOf(960, { trackOf({ 0, 960 }), trackOf(deltas) });

    SharedFileReference<juce::MidiFile> midi;
    juce::var meta;
    PoolHelpers::loadMidiFile(std::make_unique<juce::MemoryInputStream>(bytes.data(), bytes.size(), true), midi, meta);
    EXPECT_EQ(midi.getFile().getNumTracks(), 0) << "not even the good first track is kept";

    // Reuses the same reference, so a rejected file must not keep a later good one from loading
    // into it.
    const auto good = fileOf(960, { trackOf({ 0, 960 }) });
    PoolHelpers::loadMidiFile(std::make_unique<juce::MemoryInputStream>(good.data(), good.size(), true), midi, meta);
    EXPECT_EQ(midi.getFile().getNumTracks(), 1);
}

// The row index is the mode's number, so the table pins the numeric values as well as the answers;
// renumbering a mode breaks it. Reloading applies to 2 and 3 alone, and any number outside 0 to 9
// has none of the three properties.
TEST(PoolLoaders, LoadModeTestsAndTypes)
{
    const bool expected[10][3] = {
        // reload, search, strong
        { false, true, false },  { false, true, true },  { true, true, false }, { true, true, true },
        { false, false, false }, { false, false, true }, { false, true, false }, { false, false, false },
        { false, true, false },  { false, true, true },
    };

    for (int mode = 0; mode < 10; ++mode)
    {
        EXPECT_EQ(PoolHelpers::isReloadMode(mode), expected[mode][0]) << mode;
        EXPECT_EQ(PoolHelpers::isPoolSearchMode(mode), expected[mode][1]) << mode;
        EXPECT_EQ(PoolHelpers::isStrongCachingMode(mode), expected[mode][2]) << mode;
    }

    for (auto mode : { -1, 10, 1000 })
        EXPECT_FALSE(PoolHelpers::isReloadMode(mode) || PoolHelpers::isPoolSearchMode(mode) || PoolHelpers::isStrongCachingMode(mode));

    // Checked while compiling: mapping a content type to a different folder stops the build
    // instead of failing a run.
    static_assert(PoolHelpers::getSubDirectoryType<juce::AudioBuffer<float>>() == SubDirectoryType::AudioFiles);
    static_assert(PoolHelpers::getSubDirectoryType<juce::Image>() == SubDirectoryType::Images);
    static_assert(PoolHelpers::getSubDirectoryType<juce::ValueTree>() == SubDirectoryType::SampleMaps);
    static_assert(PoolHelpers::getSubDirectoryType<SharedFileReference<juce::MidiFile>>() == SubDirectoryType::MidiFiles);
    static_assert(PoolHelpers::getSubDirectoryType<SharedFileReference<juce::String>>() == SubDirectoryType::AdditionalSourceCode);

    // The names aren't uniform: this one ends in a slash and the one at index 12 doesn't. An index
    // out of range gives an empty string.
    EXPECT_EQ(getSubDirectoryName(SubDirectoryType::SampleMaps), "SampleMaps/");
    EXPECT_EQ(getSubDirectoryName(12), "DspNetworks");
    EXPECT_EQ(getSubDirectoryName(13), "");
    EXPECT_EQ(getSubDirectoryName(-1), "");
}

// Pairs of cases sit on either side of a limit. Two channels of 24 bits take 6 bytes a frame, so
// 1000 frames need 6000 bytes and 5999 are refused. For compressed data, 100 bytes may stand for
// up to 819200 samples, regardless of channels, and one more is refused. The 65-channel case would
// need just 1300 of its 10000 bytes, so it is the channel count that rules it out.
TEST(PoolLoaders, DeclaredLengthsAreCheckedAgainstTheStreamSize)
{
    struct Case
    {
        const char* format;
        int channels, bits;
        juce::int64 length;
        size_t streamBytes;
        bool accepted;
    } cases[] = {
        // Uncompressed: every frame needs its bytes.
        { "WAV file", 2, 24, 1000, 6000, true },
        { "WAV file", 2, 24, 1000, 5999, false },
        { "AIFF file", 1, 16, 4000, 8000, true },
        { "AIFF file", 1, 16, 4001, 8000, false },
        { "WAV file", 1, 8, 1000, 1000, true },
        // Compressed and unknown formats: at least one byte per 8192 samples.
        { "FLAC file", 2, 16, 8192 * 100, 100, true },
        { "FLAC file", 2, 16, 8192 * 100 + 1, 100, false },
        { "Ogg-Vorbis file", 1, 16, 8192 * 50, 50, true },
        { "Ogg-Vorbis file", 1, 16, 0x7ffffff0, 2048, false },
        { "MLAC", 1, 16, 0x7ffffff0, 2048, false },
        // What no buffer can hold, whatever the size.
        { "WAV file", 1, 16, (juce::int64) 1 << 32, (size_t) 1 << 16, false },
        { "WAV file", 0, 16, 10, 100, false },
        { "WAV file", 65, 16, 10, 10000, false },
        { "WAV file", 1, 16, -1, 100, false },
        // Sample widths the readers cannot copy: a frame wider than their block is never read past.
        { "AIFF file", 1, 59408, 3, 100, false },
        { "WAV file", 2, 12, 10, 1000, false },
        { "WAV file", 1, 0, 10, 1000, false },
        { "AIFF file", 2, 32, 10, 80, true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.format) + ", " + juce::String(c.channels) + " ch, " + juce::String(c.length)
                     + " samples in " + juce::String((juce::int64) c.streamBytes) + " bytes");
        DeclaringReader reader(c.format, c.channels, c.bits, c.length, c.streamBytes);
        auto result = PoolHelpers::checkDeclaredLength(reader, reader.input->getTotalLength());
        EXPECT_EQ(result.wasOk(), c.accepted) << result.getErrorMessage();
        // A refusal must carry a message and an accepted length must not.
        EXPECT_EQ(result.getErrorMessage().isEmpty(), c.accepted);
    }

    // A stream of unknown size cannot back any length.
    DeclaringReader reader("WAV file", 1, 16, 10, 100);
    // JUCE streams report -1 when they don't know their length. The same declaration would need 20
    // of the 100 bytes, so the unknown size alone causes the refusal.
    EXPECT_TRUE(PoolHelpers::checkDeclaredLength(reader, -1).failed());
}

// Each case goes through three steps: the untouched file loads, the altered one is opened directly
// to show that its reader believes the header, and loadAudio then refuses it. Without the middle
// step, a refusal could come from a file that had merely become unreadable.
TEST(PoolLoaders, AudioFilesThatClaimMoreThanTheyHoldAreRefused)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    // Each file holds 1000 samples (about 2 KB as PCM); its header then claims more. The Ogg
    // file is longer so that it has several audio pages: its reader takes the length from the
    // last page's position less what the first page holds.
    auto wavFile = writeAudio(wav, 1000, {});
    auto aiffFile = writeAudio(aiff, 1000, {});
    auto flacFile = writeAudio(flac, 1000, {});
    auto oggFile = writeAudio(ogg, 400000, {});

    // Past what one byte of any codec can carry, but small enough to stay harmless if loaded.
    auto beyondCompressed = [](const juce::MemoryBlock& file) {
        // Twice the bound for the whole file, so the claim is over the limit whatever size the
        // encoder produced. At 8192 samples a byte, a 2000-byte file would claim 32768000 samples.
        // The product is formed in 64 bits.
        return (juce::int64) file.getSize() * PoolHelpers::maxSamplesPerCompressedByte * 2;
    };

    struct Case
    {
        juce::String name;
        juce::MemoryBlock file;
        std::function<bool(juce::MemoryBlock&)> lie;
        // The length of the file before it is altered; the Ogg case overrides the default.
        int numSamples = 1000;
    } cases[] = {
        { "WAV, data chunk of 0xfffffff0 bytes", wavFile, [](auto& f) { return test::setWavDataSize(f, 0xfffffff0u); } },
        { "WAV, data chunk of 1 MB", wavFile, [](auto& f) { return test::setWavDataSize(f, 1u << 20); } },
        { "WAV, data chunk of twice the file", wavFile, [](auto& f) { return test::setWavDataSize(f, (juce::uint32) f.getSize() * 2); } },
        { "AIFF, 500,000 frames", aiffFile, [](auto& f) { return test::setAiffFrames(f, 500000, 2); } },
        { "AIFF, 0x7ffffff0 frames", aiffFile, [](auto& f) { return test::setAiffFrames(f, 0x7ffffff0u, 2); } },
        { "FLAC, 0x7ffffff0 samples", flacFile, [](auto& f) { return test::setFlacTotalSamples(f, 0x7ffffff0u); } },
        { "FLAC, past the compressed bound", flacFile,
          [&](auto& f) { return test::setFlacTotalSamples(f, (juce::uint64) beyondCompressed(f)); } },
        { "Ogg, past the compressed bound", oggFile,
          [&](auto& f) { return test::setOggLastGranule(f, beyondCompressed(f)); }, 400000 },
    };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (auto& c : cases)
    {
        SCOPED_TRACE(c.name);

        // The file as written loads.
        juce::AudioBuffer<float> honest;
        juce::var honestMeta;
        ASSERT_TRUE(PoolHelpers::loadAudio(formats, std::make_unique<juce::MemoryInputStream>(c.file, true), honest, honestMeta).wasOk());
        EXPECT_EQ(honest.getNumSamples(), c.numSamples);

        // Works on a copy, and the assertion makes sure the field was found and rewritten, since a
        // helper that returns false leaves the file honest.
        auto lying = c.file;
        ASSERT_TRUE(c.lie(lying));

        // The lie is what the format's own reader now reports.
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(std::make_unique<juce::MemoryInputStream>(lying, true)));
        ASSERT_NE(reader, nullptr);
        EXPECT_GT(reader->lengthInSamples, c.numSamples);

        juce::AudioBuffer<float> buffer(1, 16);
        juce::var metadata;
        auto result = PoolHelpers::loadAudio(formats, std::make_unique<juce::MemoryInputStream>(lying, true), buffer, metadata);
        EXPECT_TRUE(result.failed());
        EXPECT_TRUE(result.getErrorMessage().contains("declares")) << result.getErrorMessage();
        // The one-channel, 16-sample buffer is emptied, so a caller that ignores the result finds
        // no old audio in it.
        EXPECT_EQ(buffer.getNumSamples(), 0);
        EXPECT_EQ(buffer.getNumChannels(), 0);
        EXPECT_TRUE(metadata.isVoid());
    }
}

TEST(PoolLoaders, CompressedFilesOfLongSilenceStillLoad)
{
    // Silence compresses best of all: the length check must not take it for a lie.
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // The casts give both pointers one type; a braced list of two different pointer types can't be
    // deduced in a range-based for.
    for (auto* format : { (juce::AudioFormat*) &flac, (juce::AudioFormat*) &ogg })
    {
        SCOPED_TRACE(format->getFormatName());
        // At one byte per 8192 samples, 2000000 samples need at least 245 bytes of file. Lowering
        // the number of samples allowed per byte raises that minimum and could make such silence
        // fail to load.
        auto file = writeSilence(*format, 2, 2000000);
        juce::AudioBuffer<float> buffer;
        juce::var metadata;
        auto result = PoolHelpers::loadAudio(formats, std::make_unique<juce::MemoryInputStream>(file, true), buffer, metadata);
        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ(buffer.getNumSamples(), 2000000);
        EXPECT_EQ(buffer.getNumChannels(), 2);
    }
}

