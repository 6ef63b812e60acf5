#define ZSTD_STATIC_LINKING_ONLY
#include <gtest/gtest.h>

#include "common/RealtimeGuard.h"
#include "common/TestHelpers.h"
#include "tests/toolkit/compression/CompressionTestMaterial.h"
#include "toolkit/compression/DictionaryProviders.h"
#include "toolkit/compression/ZCompressor.h"
#include "toolkit/compression/ZstdStreams.h"

#include <zstd.h>

#include <thread>
#include <vector>

using zstd::ZCompressor;
using Plain = zstd::ZCompressor<>;
using mivo::test::bytesOf;

namespace
{
juce::MemoryBlock randomBytes(size_t size, juce::int64 seed)
{
    juce::Random random(seed);
    juce::MemoryBlock block(size);
    random.fillBitsRandomly(block.getData(), block.getSize());
    return block;
}

ZSTD_frameHeader headerOf(const juce::MemoryBlock& frame)
{
    ZSTD_frameHeader header {};
    EXPECT_EQ(ZSTD_getFrameHeader(&header, frame.getData(), frame.getSize()), 0u);
    return header;
}

// Exposes the working buffer, to show what a refused frame did not allocate.
struct InspectableCompressor : public Plain
{
    size_t workBufferSize() const { return workBuffer.getSize(); }
};

// A dictionary trained once for the whole test program.
const juce::MemoryBlock& testDictionary()
{
    static const juce::MemoryBlock dictionary = mivo::test::trainModuleTreeDictionary();
    return dictionary;
}

/** The test dictionary with bytes near its end that no earlier call gave (in this process, a
    repeat too), so that no compressor of the process has expanded with it yet. */
juce::MemoryBlock unseenDictionary()
{
    static std::atomic<int> calls { 0 };
    const int n = ++calls;
    juce::MemoryBlock bytes(testDictionary());
    const auto size = bytes.getSize();
    bytes[size - 9] = (char) (bytes[size - 9] ^ (char) (1 + n % 255));
    bytes[size - 10] = (char) (bytes[size - 10] ^ (char) (n / 255));
    return bytes;
}

struct ScopedDictionary
{
    ScopedDictionary(mivo::CompressionDictionaryKind k, const juce::MemoryBlock& bytes) : kind(k)
    {
        EXPECT_TRUE(mivo::CompressionDictionaries::set(kind, bytes).wasOk());
    }

    ~ScopedDictionary() { mivo::CompressionDictionaries::clear(kind); }

    mivo::CompressionDictionaryKind kind;
};

struct GarbageDictionaryProvider : public zstd::DictionaryProviderBase<void>
{
    juce::MemoryBlock createDictionaryData() override { return randomBytes(4000, 5); }
};
} // namespace

//==============================================================================
TEST(ZCompressor, RoundTripsEveryTypeAsFramesThatRecordTheirContentSize)
{
    mivo::test::ScopedTempFolder temp;
    Plain compressor;

    const auto tree = mivo::test::makeModuleTreeOfSize(20000);
    const auto treeBytes = mivo::test::toStreamForm(tree);

    juce::MemoryBlock frame;
    ASSERT_TRUE(compressor.compress(tree, frame).wasOk());
    EXPECT_LT(frame.getSize(), treeBytes.getSize() / 4);

    const auto header = headerOf(frame);
    EXPECT_EQ(header.frameContentSize, treeBytes.getSize());
    EXPECT_EQ(header.checksumFlag, 0u);
    EXPECT_EQ(header.dictID, 0u);
    EXPECT_EQ(zstd::getFrameContentSize(frame), treeBytes.getSize());

    juce::ValueTree treeBack;
    ASSERT_TRUE(compressor.expand(frame, treeBack).wasOk());
    EXPECT_TRUE(treeBack.isEquivalentTo(tree));

    // Strings carry their terminating zero byte.
    const auto text = juce::String::fromUTF8("Lumivex \xc3\xa9t\xc3\xa9 ") + juce::String::repeatedString("ab", 500);
    juce::MemoryBlock textFrame;
    ASSERT_TRUE(compressor.compress(text, textFrame).wasOk());
    EXPECT_EQ(zstd::getFrameContentSize(textFrame), text.getNumBytesAsUTF8() + 1);
    juce::String textBack;
    ASSERT_TRUE(compressor.expand(textFrame, textBack).wasOk());
    EXPECT_EQ(textBack, text);

    // Files to files, and memory blocks in place.
    const auto source = temp.folder.getChildFile("source.bin");
    const auto data = randomBytes(5000, 7);
    ASSERT_TRUE(source.replaceWithData(data.getData(), data.getSize()));
    auto compressedFile = temp.folder.getChildFile("sub/compressed.zst");
    auto restored = temp.folder.getChildFile("restored.bin");
    ASSERT_TRUE(compressor.compress(source, compressedFile).wasOk());
    ASSERT_TRUE(compressor.expand(compressedFile, restored).wasOk());
    juce::MemoryBlock restoredBytes;
    ASSERT_TRUE(restored.loadFileAsData(restoredBytes));
    EXPECT_EQ(restoredBytes, data);

    juce::MemoryBlock block(treeBytes);
    ASSERT_TRUE(compressor.compressInplace(block).wasOk());
    EXPECT_EQ(zstd::getFrameContentSize(block), treeBytes.getSize());
    ASSERT_TRUE(compressor.expandInplace(block).wasOk());
    EXPECT_EQ(block, treeBytes);

    // The names other parts of the engine use.
    juce::MemoryBlock aliasFrame;
    ASSERT_TRUE(compressor.compressValueTree(tree, aliasFrame).wasOk());
    juce::MemoryBlock aliasBlock(aliasFrame);
    ASSERT_TRUE(compressor.expandMemoryBlock(aliasBlock).wasOk());
    EXPECT_EQ(aliasBlock, treeBytes);
    ASSERT_TRUE(compressor.compressMemoryBlock(aliasBlock).wasOk());
    EXPECT_EQ(zstd::getFrameContentSize(aliasBlock), treeBytes.getSize());
    juce::String aliasText;
    ASSERT_TRUE(compressor.expandToString(textFrame, aliasText).wasOk());
    EXPECT_EQ(aliasText, text);
}

TEST(ZCompressor, FramesWithoutDictionaryAreReadByTheZstdCommandLine)
{
    mivo::test::ScopedTempFolder temp;
    const juce::File cli("/usr/bin/zstd");
    ASSERT_TRUE(cli.existsAsFile()) << "the zstd package is needed";

    Plain compressor;
    const auto tree = mivo::test::makeModuleTreeOfSize(50000);
    auto frameFile = temp.folder.getChildFile("tree.zst");
    ASSERT_TRUE(compressor.compress(tree, frameFile).wasOk());

    const auto outFile = temp.folder.getChildFile("tree.bin");
    juce::ChildProcess process;
    ASSERT_TRUE(process.start(juce::StringArray { cli.getFullPathName(), "-q", "-d", "-f",
                                                  frameFile.getFullPathName(), "-o", outFile.getFullPathName() }));
    ASSERT_TRUE(process.waitForProcessToFinish(20000));
    EXPECT_EQ(process.getExitCode(), 0u);

    juce::MemoryBlock decoded;
    ASSERT_TRUE(outFile.loadFileAsData(decoded));
    EXPECT_EQ(decoded, mivo::test::toStreamForm(tree));
}

TEST(ZCompressor, DictionaryFramesRecordTheDictionaryIdAndNeedTheirDictionary)
{
    mivo::test::ScopedTempFolder temp;
    const auto& dictionary = testDictionary();
    ASSERT_FALSE(dictionary.isEmpty());
    const auto dictionaryId = ZDICT_getDictID(dictionary.getData(), dictionary.getSize());
    ASSERT_NE(dictionaryId, 0u);

    ScopedDictionary scoped(mivo::CompressionDictionaryKind::sampleMap, dictionary);
    EXPECT_EQ(mivo::CompressionDictionaries::getDictionaryId(mivo::CompressionDictionaryKind::sampleMap), dictionaryId);

    ZCompressor<mivo::SampleMapDictionaryProvider> withDictionary;
    ASSERT_TRUE(withDictionary.hasDictionary());

    juce::Random random(3);
    int budget = 3;
    const auto tree = mivo::test::makeModuleTree(random, 1, budget);

    juce::MemoryBlock frame;
    ASSERT_TRUE(withDictionary.compress(tree, frame).wasOk());
    EXPECT_EQ(headerOf(frame).dictID, dictionaryId);

    juce::ValueTree back;
    ASSERT_TRUE(withDictionary.expand(frame, back).wasOk());
    EXPECT_TRUE(back.isEquivalentTo(tree));

    // The dictionary pays for small trees.
    juce::MemoryBlock plainFrame;
    Plain plain;
    ASSERT_TRUE(plain.compress(tree, plainFrame).wasOk());
    EXPECT_LT(frame.getSize(), plainFrame.getSize());

    // Another compressor without the dictionary refuses the frame and stays usable.
    juce::ValueTree untouched("Untouched");
    const auto refused = plain.expand(frame, untouched);
    EXPECT_EQ(refused.getErrorMessage(), "Dictionary mismatch");
    EXPECT_EQ(untouched.getType().toString(), "Untouched");
    ASSERT_TRUE(plain.expand(plainFrame, back).wasOk());

    // So does a compressor with another kind's dictionary.
    const auto otherDictionary = mivo::test::trainModuleTreeDictionary(8 * 1024, 4321);
    ScopedDictionary other(mivo::CompressionDictionaryKind::preset, otherDictionary);
    ZCompressor<mivo::PresetDictionaryProvider> presetCompressor;
    ASSERT_NE(ZDICT_getDictID(otherDictionary.getData(), otherDictionary.getSize()), dictionaryId);
    EXPECT_EQ(presetCompressor.expand(frame, back).getErrorMessage(), "Dictionary mismatch");

    // A frame without dictionary expands in a compressor that has one.
    ASSERT_TRUE(withDictionary.expand(plainFrame, back).wasOk());
    EXPECT_TRUE(back.isEquivalentTo(tree));

    // The command line reads it with the same dictionary.
    const auto dictionaryFile = temp.folder.getChildFile("dictionary");
    const auto frameFile = temp.folder.getChildFile("frame.zst");
    const auto outFile = temp.folder.getChildFile("frame.bin");
    ASSERT_TRUE(dictionaryFile.replaceWithData(dictionary.getData(), dictionary.getSize()));
    ASSERT_TRUE(frameFile.replaceWithData(frame.getData(), frame.getSize()));
    juce::ChildProcess process;
    ASSERT_TRUE(process.start(juce::StringArray { "/usr/bin/zstd", "-q", "-d", "-f", "-D",
                                                  dictionaryFile.getFullPathName(), frameFile.getFullPathName(),
                                                  "-o", outFile.getFullPathName() }));
    ASSERT_TRUE(process.waitForProcessToFinish(20000));
    EXPECT_EQ(process.getExitCode(), 0u);
    juce::MemoryBlock decoded;
    ASSERT_TRUE(outFile.loadFileAsData(decoded));
    EXPECT_EQ(decoded, mivo::test::toStreamForm(tree));
}

TEST(ZCompressor, EveryProviderServesItsOwnRegisteredDictionary)
{
    using Kind = mivo::CompressionDictionaryKind;
    const auto& dictionary = testDictionary();

    EXPECT_FALSE(mivo::CompressionDictionaries::set(Kind::javascript, randomBytes(2000, 1)).wasOk());
    EXPECT_FALSE(mivo::CompressionDictionaries::has(Kind::javascript));

    ZCompressor<mivo::PresetDictionaryProvider> before;
    EXPECT_FALSE(before.hasDictionary());

    for (auto kind : { Kind::preset, Kind::javascript, Kind::userPreset, Kind::sampleMap })
    {
        ScopedDictionary scoped(kind, dictionary);
        EXPECT_EQ(mivo::PresetDictionaryProvider().createDictionaryData().getSize() > 0, kind == Kind::preset);
        EXPECT_EQ(mivo::JavascriptDictionaryProvider().createDictionaryData().getSize() > 0, kind == Kind::javascript);
        EXPECT_EQ(mivo::UserPresetDictionaryProvider().createDictionaryData().getSize() > 0, kind == Kind::userPreset);
        const auto sampleMapBytes = mivo::SampleMapDictionaryProvider().createDictionaryData();
        if (kind == Kind::sampleMap)
            EXPECT_EQ(sampleMapBytes, dictionary);
        else
            EXPECT_TRUE(sampleMapBytes.isEmpty());
    }

    // Bytes that are no zstd dictionary make every operation fail instead of writing odd frames.
    ZCompressor<GarbageDictionaryProvider> broken;
    juce::MemoryBlock target;
    EXPECT_EQ(broken.compress(juce::String("abc"), target).getErrorMessage(), "Invalid dictionary");
    EXPECT_TRUE(target.isEmpty());
}

// Each new instance installs the product's dictionaries again: the bytes in place, equal or not.
TEST(ZCompressor, DictionaryBytesInPlaceReplaceOnlyWhatDiffers)
{
    using Kind = mivo::CompressionDictionaryKind;
    const auto& dictionary = testDictionary();
    ScopedDictionary scoped(Kind::sampleMap, dictionary);

    EXPECT_TRUE(mivo::CompressionDictionaries::set(Kind::sampleMap, dictionary.getData(), dictionary.getSize()).wasOk());
    EXPECT_EQ(mivo::CompressionDictionaries::get(Kind::sampleMap), dictionary);

    // Same header, other content: replaced.
    juce::MemoryBlock changed(dictionary);
    changed[changed.getSize() - 1] = (char) (changed[changed.getSize() - 1] ^ 0x5a);
    EXPECT_TRUE(mivo::CompressionDictionaries::set(Kind::sampleMap, changed.getData(), changed.getSize()).wasOk());
    EXPECT_EQ(mivo::CompressionDictionaries::get(Kind::sampleMap), changed);

    // A shorter copy of the same bytes is another dictionary too.
    EXPECT_TRUE(mivo::CompressionDictionaries::set(Kind::sampleMap, dictionary.getData(), dictionary.getSize() - 8).wasOk());
    EXPECT_EQ(mivo::CompressionDictionaries::get(Kind::sampleMap).getSize(), dictionary.getSize() - 8);

    // Nothing, or no dictionary: refused, the stored bytes stay.
    EXPECT_FALSE(mivo::CompressionDictionaries::set(Kind::sampleMap, nullptr, 0).wasOk());
    const auto garbage = randomBytes(2000, 3);
    EXPECT_FALSE(mivo::CompressionDictionaries::set(Kind::sampleMap, garbage.getData(), garbage.getSize()).wasOk());
    EXPECT_EQ(mivo::CompressionDictionaries::get(Kind::sampleMap).getSize(), dictionary.getSize() - 8);

    // Bytes kept in place are read where they lie; a later copy of them no longer depends on them.
    juce::MemoryBlock lasting(dictionary);
    ASSERT_TRUE(mivo::CompressionDictionaries::setInPlace(Kind::sampleMap, lasting.getData(), lasting.getSize()).wasOk());
    EXPECT_EQ(mivo::CompressionDictionaries::get(Kind::sampleMap), dictionary);
    EXPECT_EQ(mivo::CompressionDictionaries::getDictionaryId(Kind::sampleMap), ZSTD_getDictID_fromDict(dictionary.getData(), dictionary.getSize()));
    lasting[lasting.getSize() - 1] = (char) (lasting[lasting.getSize() - 1] ^ 0x5a);
    EXPECT_EQ(mivo::CompressionDictionaries::get(Kind::sampleMap), lasting);

    ASSERT_TRUE(mivo::CompressionDictionaries::set(Kind::sampleMap, lasting.getData(), lasting.getSize()).wasOk());
    const auto copied = juce::MemoryBlock(lasting);
    lasting.fillWith(0);
    EXPECT_EQ(mivo::CompressionDictionaries::get(Kind::sampleMap), copied);

    EXPECT_FALSE(mivo::CompressionDictionaries::setInPlace(Kind::sampleMap, garbage.getData(), garbage.getSize()).wasOk());
    EXPECT_EQ(mivo::CompressionDictionaries::get(Kind::sampleMap), copied);
}

// The product's dictionaries are linked into the module: compressors use them where they lie.
TEST(ZCompressor, ADictionaryInPlaceIsUsedWhereItLies)
{
    using Kind = mivo::CompressionDictionaryKind;

    struct Inspectable : public ZCompressor<mivo::SampleMapDictionaryProvider>
    {
        const zstd::ZDictionary<juce::MemoryBlock>* shared() const { return dictionary.get(); }
    };

    // Lives as long as the process, as the module's data does; content no other test uses, so no
    // dictionary of the process holds these bytes yet.
    static const juce::MemoryBlock lasting = [] {
        juce::MemoryBlock bytes(testDictionary());
        bytes[bytes.getSize() - 3] = (char) (bytes[bytes.getSize() - 3] ^ 0x33);
        return bytes;
    }();
    ScopedDictionary scoped(Kind::sampleMap, testDictionary());
    ASSERT_TRUE(mivo::CompressionDictionaries::setInPlace(Kind::sampleMap, lasting.getData(), lasting.getSize()).wasOk());

    Inspectable inPlace;
    ASSERT_NE(inPlace.shared(), nullptr);
    EXPECT_EQ(inPlace.shared()->getData(), lasting.getData());
    EXPECT_EQ(inPlace.shared()->getSize(), lasting.getSize());

    const auto text = juce::String::repeatedString("sample map ", 40);
    juce::MemoryBlock frame;
    ASSERT_TRUE(inPlace.compress(text, frame).wasOk());
    EXPECT_EQ(ZSTD_getDictID_fromFrame(frame.getData(), frame.getSize()), ZSTD_getDictID_fromDict(lasting.getData(), lasting.getSize()));

    // The same bytes as a copy of the store's own find the dictionary made in place.
    ASSERT_TRUE(mivo::CompressionDictionaries::set(Kind::sampleMap, lasting).wasOk());
    Inspectable copied;
    EXPECT_EQ(copied.shared(), inPlace.shared());

    juce::String back;
    ASSERT_TRUE(copied.expand(frame, back).wasOk());
    EXPECT_EQ(back, text);

    // Other bytes make a dictionary of their own, from a copy.
    juce::MemoryBlock changed(lasting);
    changed[changed.getSize() - 2] = (char) (changed[changed.getSize() - 2] ^ 0x77);
    ASSERT_TRUE(mivo::CompressionDictionaries::set(Kind::sampleMap, changed).wasOk());
    Inspectable other;
    ASSERT_NE(other.shared(), nullptr);
    EXPECT_NE(other.shared(), inPlace.shared());
    EXPECT_NE(other.shared()->getData(), changed.getData());
    EXPECT_EQ(juce::MemoryBlock(other.shared()->getData(), other.shared()->getSize()), changed);
}

// Preparing a dictionary costs more than a plug-in instance's whole use of it: every compressor of the
// process with the same bytes uses one prepared dictionary, from any thread.
TEST(ZCompressor, CompressorsOfTheProcessShareOnePreparedDictionary)
{
    struct Inspectable : public ZCompressor<mivo::UserPresetDictionaryProvider>
    {
        const void* sharedDictionary() const { return dictionary.get(); }
    };

    const auto& dictionary = testDictionary();
    ScopedDictionary scoped(mivo::CompressionDictionaryKind::userPreset, dictionary);

    Inspectable first;
    ASSERT_NE(first.sharedDictionary(), nullptr);

    juce::Random random(11);
    int budget = 3;
    const auto tree = mivo::test::makeModuleTree(random, 1, budget);
    juce::MemoryBlock reference;
    ASSERT_TRUE(first.compress(tree, reference).wasOk());

    constexpr int numThreads = 4;
    std::vector<const void*> seen(numThreads, nullptr);
    std::vector<int> failures(numThreads, 0);
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back([&, t]
        {
            for (int i = 0; i < 10; ++i)
            {
                Inspectable c;
                seen[size_t(t)] = c.sharedDictionary();
                juce::MemoryBlock frame;
                juce::ValueTree back;
                const bool ok = c.compress(tree, frame).wasOk() && frame == reference && c.expand(reference, back).wasOk()
                             && back.isEquivalentTo(tree);
                failures[size_t(t)] += ok ? 0 : 1;
            }
        });

    for (auto& t : threads)
        t.join();

    for (int t = 0; t < numThreads; ++t)
    {
        EXPECT_EQ(seen[size_t(t)], first.sharedDictionary()) << "thread " << t;
        EXPECT_EQ(failures[size_t(t)], 0) << "thread " << t;
    }

    // Other bytes are another dictionary; the first stays as it was for whoever holds it.
    const auto otherDictionary = mivo::test::trainModuleTreeDictionary(8 * 1024, 4321);
    ScopedDictionary other(mivo::CompressionDictionaryKind::userPreset, otherDictionary);
    Inspectable second;
    EXPECT_NE(second.sharedDictionary(), first.sharedDictionary());

    juce::ValueTree back;
    EXPECT_EQ(second.expand(reference, back).getErrorMessage(), "Dictionary mismatch");
    ASSERT_TRUE(first.expand(reference, back).wasOk());
    EXPECT_TRUE(back.isEquivalentTo(tree));
}

// A dictionary used once (the embedded user presets, at the first start) is read as its bytes:
// its expansion form is prepared by the second expansion, and kept for every later one.
TEST(ZCompressor, ADictionaryIsPreparedForItsSecondExpansion)
{
    struct Inspectable : public ZCompressor<mivo::UserPresetDictionaryProvider>
    {
        const zstd::ZDictionary<juce::MemoryBlock>* shared() const { return dictionary.get(); }
    };

    const auto unique = unseenDictionary();
    ScopedDictionary scoped(mivo::CompressionDictionaryKind::userPreset, unique);

    juce::Random random(5);
    int budget = 20;
    const auto tree = mivo::test::makeModuleTree(random, 2, budget);
    Inspectable writer;
    juce::MemoryBlock frame;
    ASSERT_TRUE(writer.compress(tree, frame).wasOk());
    ASSERT_EQ(writer.shared()->getPreparedDecompressionDictionary(), nullptr);

    const void* prepared = nullptr;

    for (int i = 0; i < 3; ++i)
    {
        Inspectable reader;
        juce::ValueTree back;
        ASSERT_TRUE(reader.expand(frame, back).wasOk()) << "expansion " << i;
        EXPECT_TRUE(back.isEquivalentTo(tree)) << "expansion " << i;
        EXPECT_EQ(reader.shared(), writer.shared());

        const void* now = reader.shared()->getPreparedDecompressionDictionary();
        EXPECT_EQ(now != nullptr, i > 0) << "expansion " << i;

        if (i == 2)
            EXPECT_EQ(now, prepared) << "made once";

        prepared = now;
    }
}

//==============================================================================
TEST(ZCompressor, RefusesForgedContentSizesWithoutAllocatingThem)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock frame;
        const char* message;
    };

    // Header: magic, single segment with an 8-byte content size; then one RLE block of 1 byte (last).
    auto forgedWithBlock = [](uint64_t claimed)
    {
        auto block = bytesOf({ 0x28, 0xB5, 0x2F, 0xFD, 0xE0 });
        for (int i = 0; i < 8; ++i)
        {
            const auto byte = char((claimed >> (8 * i)) & 0xFF);
            block.append(&byte, 1);
        }
        block.append("\x0b\x00\x00" "A", 4);
        return block;
    };

    const Case cases[] = {
        { "huge claim, cut block", bytesOf({ 0x28, 0xB5, 0x2F, 0xFD, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x01, 0, 0 }), "Content size too large" },
        { "huge claim, whole frame", forgedWithBlock(uint64_t(1) << 40), "Content size too large" },
        { "claim under the cap that its blocks cannot carry", forgedWithBlock(900u << 20), "Content size too large" },
        { "claim of 2 for a 1-byte block", forgedWithBlock(2), "Content size too large" },
    };

    for (const auto& c : cases)
    {
        InspectableCompressor compressor;
        juce::MemoryBlock target("keep", 4);
        const auto result = compressor.expand(c.frame, target);
        EXPECT_TRUE(result.failed()) << c.name;
        EXPECT_EQ(result.getErrorMessage(), c.message) << c.name;
        EXPECT_EQ(target, juce::MemoryBlock("keep", 4)) << c.name;

        juce::ValueTree tree("Keep");
        EXPECT_EQ(compressor.expand(c.frame, tree).getErrorMessage(), c.message) << c.name;
        EXPECT_EQ(tree.getType().toString(), "Keep");
        EXPECT_LT(compressor.workBufferSize(), 1024u) << c.name;

        juce::MemoryBlock inplace(c.frame);
        EXPECT_TRUE(compressor.expandInplace(inplace).failed());
        EXPECT_EQ(inplace, c.frame);
        EXPECT_THROW(compressor.expandBlock(c.frame), juce::String);
    }

    // An honest frame of the same shape expands.
    InspectableCompressor compressor;
    juce::MemoryBlock target;
    ASSERT_TRUE(compressor.expand(forgedWithBlock(1), target).wasOk());
    EXPECT_EQ(target, juce::MemoryBlock("A", 1));
}

TEST(ZCompressor, RefusesValueTreeDataThatWouldAllocateWithoutBound)
{
    // The stream form: type "\0"-terminated, compressed property count, properties, compressed child count.
    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
    };

    juce::MemoryBlock deep;
    for (int i = 0; i < 5000; ++i)
        deep.append("a\0\0\x01\x01", 5);

    const Case cases[] = {
        { "child count of 2^31-1", bytesOf({ 'a', 0, 0, 0x04, 0xFF, 0xFF, 0xFF, 0x7F }) },
        { "child count larger than the data", bytesOf({ 'a', 0, 0, 0x02, 0x00, 0x10, 'b', 0, 0, 0 }) },
        { "binary property of 2 GB", bytesOf({ 'a', 0, 0x01, 0x01, 'p', 0, 0x04, 0xFF, 0xFF, 0xFF, 0x7F, 8, 1, 2 }) },
        { "array of 2^31-1 elements", bytesOf({ 'a', 0, 0x01, 0x01, 'p', 0, 0x01, 0x05, 7, 0x04, 0xFF, 0xFF, 0xFF, 0x7F }) },
        { "property count of 2^31-1", bytesOf({ 'a', 0, 0x04, 0xFF, 0xFF, 0xFF, 0x7F }) },
        { "count that cannot be negated", bytesOf({ 'a', 0, 0x84, 0x00, 0x00, 0x00, 0x80 }) },
        { "broken UTF-8 in the type", bytesOf({ 'a', 0xF0, 0x9F, 0 }) },
        { "nesting 5000 deep", deep },
        // The reader compares the two values of a repeated name: memcmp on null pointers.
        { "one name twice with empty blocks", bytesOf({ 'a', 0, 0x01, 0x02, 'p', 0, 0x01, 0x01, 8, 'p', 0, 0x01, 0x01, 8, 0 }) },
        // Damage that JUCE's reader only asserts on and reads past: JUCE never writes either.
        { "property without a name", bytesOf({ 'a', 0, 0x01, 0x01, 0, 0 }) },
        { "count wider than four bytes", bytesOf({ 'a', 0, 0x05, 0, 0, 0, 0, 0, 0 }) },
        { "one name twice with empty blocks in arrays",
          bytesOf({ 'a', 0, 0x01, 0x02, 'p', 0, 0x01, 0x06, 7, 0x01, 0x01, 0x01, 0x01, 8,
                    'p', 0, 0x01, 0x06, 7, 0x01, 0x01, 0x01, 0x01, 8, 0 }) },
    };

    for (const auto& c : cases)
    {
        EXPECT_FALSE(zstd::ZCompressorBase::isSafeValueTreeData(c.data.getData(), c.data.getSize())) << c.name;

        Plain compressor;
        juce::ValueTree target("Old");
        EXPECT_EQ(compressor.convert(c.data, target).getErrorMessage(), "Creation from memory failed") << c.name;
        EXPECT_FALSE(target.isValid()) << c.name;

        // The same bytes inside a frame.
        juce::MemoryBlock frame;
        ASSERT_TRUE(compressor.compress(c.data, frame).wasOk());
        EXPECT_EQ(compressor.expand(frame, target).getErrorMessage(), "Creation from memory failed") << c.name;
    }

    // Everything JUCE writes passes, including odd values.
    juce::ValueTree tree("Root");
    tree.setProperty("text", juce::String::fromUTF8("gr\xc3\xbc\xc3\x9f \xf0\x9f\x8e\xb5"), nullptr);
    tree.setProperty("blob", juce::var(randomBytes(3000, 2)), nullptr);
    tree.setProperty("list", juce::Array<juce::var> { 1, "two", 3.5, juce::Array<juce::var> { true, false } }, nullptr);
    tree.setProperty("big", juce::int64(1) << 40, nullptr);
    tree.setProperty("negative", -123456, nullptr);
    tree.setProperty("empty", juce::var(juce::MemoryBlock()), nullptr);
    tree.appendChild(mivo::test::makeModuleTreeOfSize(5000), nullptr);
    const auto bytes = mivo::test::toStreamForm(tree);
    EXPECT_TRUE(zstd::ZCompressorBase::isSafeValueTreeData(bytes.getData(), bytes.getSize()));

    Plain compressor;
    juce::ValueTree back;
    ASSERT_TRUE(compressor.convert(bytes, back).wasOk());
    ASSERT_TRUE(back["empty"].isBinaryData());
    EXPECT_EQ(back["empty"].getBinaryData()->getSize(), 0u);

    // JUCE compares binary properties with memcmp, which two empty blocks reach with null pointers.
    auto expected = tree.createCopy();
    expected.removeProperty("empty", nullptr);
    back.removeProperty("empty", nullptr);
    EXPECT_TRUE(back.isEquivalentTo(expected));
}

TEST(ZCompressor, DataThatDoesNotShrinkStillCompresses)
{
    for (size_t size : { size_t(1), size_t(255), size_t(300), size_t(100000) })
    {
        Plain compressor;
        const auto data = randomBytes(size, juce::int64(size));
        juce::MemoryBlock frame;
        ASSERT_TRUE(compressor.compress(data, frame).wasOk()) << size;
        EXPECT_GT(frame.getSize(), size);

        juce::MemoryBlock back;
        ASSERT_TRUE(compressor.expand(frame, back).wasOk());
        EXPECT_EQ(back, data);
    }
}

TEST(ZCompressor, FilesAreNeverLostToMissingSourcesOrEmptyFrames)
{
    mivo::test::ScopedTempFolder temp;
    Plain compressor;

    // Compressing a missing file is an error, and the target stays as it was.
    juce::MemoryBlock target("keep", 4);
    EXPECT_EQ(compressor.compress(temp.folder.getChildFile("missing.txt"), target).getErrorMessage(),
              "Writing to memory failed");
    EXPECT_EQ(target, juce::MemoryBlock("keep", 4));
    EXPECT_EQ(compressor.compress(temp.folder, target).getErrorMessage(), "Writing to memory failed");

    // A frame of empty content, and a skippable frame, leave an existing file empty but present.
    juce::MemoryBlock emptyFrame;
    ASSERT_TRUE(compressor.compress(juce::MemoryBlock(), emptyFrame).wasOk());
    EXPECT_EQ(zstd::getFrameContentSize(emptyFrame), 0u);

    const auto skippable = bytesOf({ 0x50, 0x2A, 0x4D, 0x18, 2, 0, 0, 0, 'x', 'y' });
    EXPECT_EQ(zstd::getFrameContentSize(skippable), 0u);

    for (const auto& frame : { emptyFrame, skippable })
    {
        auto file = temp.folder.getChildFile("existing.txt");
        ASSERT_TRUE(file.replaceWithText("precious"));
        EXPECT_TRUE(compressor.expand(frame, file).wasOk());
        EXPECT_TRUE(file.existsAsFile());
        EXPECT_EQ(file.getSize(), 0);
    }

    // A failed expansion leaves the file's content alone; so does a target that cannot be written.
    auto file = temp.folder.getChildFile("existing.txt");
    ASSERT_TRUE(file.replaceWithText("precious"));
    EXPECT_TRUE(compressor.expand(bytesOf({ 1, 2, 3, 4, 5, 6 }), file).failed());
    EXPECT_EQ(file.loadFileAsString(), "precious");

    juce::File folderTarget(temp.folder);
    EXPECT_EQ(compressor.expand(emptyFrame, folderTarget).getErrorMessage(), "Creation from memory failed");
    EXPECT_TRUE(temp.folder.isDirectory());
    EXPECT_EQ(temp.folder.getNumberOfChildFiles(juce::File::findFiles), 1);
}

TEST(ZCompressor, MemoryBlockTargetsGetExactlyTheResult)
{
    Plain compressor;
    const auto large = randomBytes(200000, 11);
    const auto small = juce::MemoryBlock("0123456789", 10);

    juce::MemoryBlock largeFrame, smallFrame;
    ASSERT_TRUE(compressor.compress(large, largeFrame).wasOk());
    ASSERT_TRUE(compressor.compress(small, smallFrame).wasOk());

    juce::MemoryBlock target;
    ASSERT_TRUE(compressor.expand(largeFrame, target).wasOk());
    EXPECT_EQ(target, large);

    // The same target and the same compressor, now for a small frame.
    ASSERT_TRUE(compressor.expand(smallFrame, target).wasOk());
    EXPECT_EQ(target, small);

    EXPECT_EQ(compressor.expandBlock(smallFrame), small);

    // A reused target for compression too.
    juce::MemoryBlock reused(largeFrame);
    ASSERT_TRUE(compressor.compress(small, reused).wasOk());
    EXPECT_EQ(reused.getSize(), smallFrame.getSize());
    EXPECT_EQ(reused, smallFrame);
}

TEST(ZCompressor, TruncatedAndRandomFramesFailCleanly)
{
    Plain compressor;
    const auto tree = mivo::test::makeModuleTreeOfSize(30000);
    juce::MemoryBlock frame;
    ASSERT_TRUE(compressor.compress(tree, frame).wasOk());

    for (size_t length = 0; length < frame.getSize(); length += (length < 64 ? 1 : 97))
    {
        juce::MemoryBlock cut(frame.getData(), length);
        juce::ValueTree target("Old");
        EXPECT_TRUE(compressor.expand(cut, target).failed()) << length;
        EXPECT_EQ(target.getType().toString(), "Old") << length;
    }

    // Valid header, random blocks; and flipped bytes inside a real frame.
    juce::Random random(17);
    for (int i = 0; i < 200; ++i)
    {
        auto damaged = frame;
        if (i < 100)
        {
            random.fillBitsRandomly(static_cast<char*>(damaged.getData()) + 12, damaged.getSize() - 12);
        }
        else
        {
            for (int k = 0; k < 4; ++k)
                damaged[random.nextInt(int(damaged.getSize()))] ^= char(1 + random.nextInt(255));
        }

        juce::MemoryBlock target;
        const auto result = compressor.expand(damaged, target);
        juce::ValueTree treeTarget;
        compressor.expand(damaged, treeTarget); // must not crash; a flipped byte may still decode
        if (result.failed())
            EXPECT_TRUE(target.isEmpty());
    }

    for (int i = 0; i < 100; ++i)
    {
        const auto junk = randomBytes(size_t(1 + random.nextInt(300)), i);
        juce::MemoryBlock target;
        EXPECT_TRUE(compressor.expand(junk, target).failed());
    }

    // The compressor stays usable.
    juce::ValueTree back;
    ASSERT_TRUE(compressor.expand(frame, back).wasOk());
    EXPECT_TRUE(back.isEquivalentTo(tree));
}

TEST(ZCompressor, SpecifiedEdgeCases)
{
    mivo::test::ScopedTempFolder temp;
    Plain compressor;
    juce::ValueTree tree;
    juce::String text;

    EXPECT_EQ(compressor.expand(juce::MemoryBlock(), tree).getErrorMessage(), "Can't resolve content size");
    EXPECT_EQ(compressor.expand(bytesOf({ 0x28, 0xB5, 0x2F }), tree).getErrorMessage(), "Can't resolve content size");

    // Frames of the stream adapter carry no content size.
    juce::MemoryBlock streamed;
    {
        zstd::ZstdOutputStream zout(std::make_unique<juce::MemoryOutputStream>(streamed, false));
        zout.writeString("streamed");
        zout.flush();
    }
    ASSERT_FALSE(streamed.isEmpty());
    EXPECT_EQ(compressor.expand(streamed, text).getErrorMessage(), "Can't resolve content size");

    // The empty string compresses to one zero byte and does not come back.
    juce::MemoryBlock frame;
    ASSERT_TRUE(compressor.compress(juce::String(), frame).wasOk());
    EXPECT_EQ(zstd::getFrameContentSize(frame), 1u);
    text = "old";
    EXPECT_EQ(compressor.expand(frame, text).getErrorMessage(), "Creation from memory failed");
    EXPECT_TRUE(text.isEmpty());

    // An invalid tree compresses, and expands to an invalid tree with a failure.
    ASSERT_TRUE(compressor.compress(juce::ValueTree(), frame).wasOk());
    EXPECT_EQ(zstd::getFrameContentSize(frame), 3u);
    tree = juce::ValueTree("Old");
    EXPECT_EQ(compressor.expand(frame, tree).getErrorMessage(), "Creation from memory failed");
    EXPECT_FALSE(tree.isValid());

    // Conversions.
    const juce::File a = temp.folder.getChildFile("a"), b0 = temp.folder.getChildFile("b");
    juce::File b = b0;
    ASSERT_TRUE(compressor.convert(a, b).wasOk());
    EXPECT_EQ(b, a);
    EXPECT_FALSE(a.exists());

    text = "kept";
    EXPECT_EQ(compressor.convert(juce::ValueTree("T"), text).getErrorMessage(), "Can't use String as target for Value");
    EXPECT_EQ(text, "kept");

    juce::String copy;
    ASSERT_TRUE(compressor.convert(text, copy).wasOk());
    EXPECT_EQ(copy, "kept");

    // Empty blocks copy without handing JUCE's assignment (and memcpy) null pointers.
    const juce::MemoryBlock emptySource;
    juce::MemoryBlock emptyTarget, filledTarget("old", 3);
    ASSERT_TRUE(compressor.convert(emptySource, emptyTarget).wasOk());
    ASSERT_TRUE(compressor.convert(emptySource, filledTarget).wasOk());
    EXPECT_EQ(emptyTarget.getSize(), 0u);
    EXPECT_EQ(filledTarget.getSize(), 0u);
    ASSERT_TRUE(compressor.convert(juce::MemoryBlock("new", 3), emptyTarget).wasOk());
    EXPECT_EQ(emptyTarget, juce::MemoryBlock("new", 3));

    // A string source hands its terminating zero byte to the library after the frame.
    EXPECT_EQ(compressor.expand(juce::String("abc"), tree).getErrorMessage(), "Can't resolve content size");
}

TEST(ZCompressor, NoBadAllocEscapes)
{
    // Sizes that would need far more memory than there is come back as failed results.
    Plain compressor;
    juce::MemoryBlock target;
    const auto forged = bytesOf({ 0x28, 0xB5, 0x2F, 0xFD, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x01, 0, 0 });

    EXPECT_NO_THROW({
        EXPECT_TRUE(compressor.expand(forged, target).failed());
        EXPECT_TRUE(compressor.expandInplace(target).failed());
        juce::ValueTree tree;
        EXPECT_TRUE(compressor.convert(bytesOf({ 'a', 0, 0, 0x04, 0xFF, 0xFF, 0xFF, 0x7F }), tree).failed());
    });
}

TEST(ZCompressor, AFrameOfBrokenUtf8ExpandsToAValidText)
{
    // Overlong sequences decode to fewer bytes than they take: JUCE's own decoder sized its
    // string by the first and copied the second.
    const std::string bytes = "m\xc1\xbb@gg\xc1\xbb,\xf0\x9a\xb7\xbc;";
    ZCompressor<> c;
    juce::MemoryBlock frame;
    ASSERT_TRUE(c.compress(juce::MemoryBlock(bytes.data(), bytes.size()), frame).wasOk());

    juce::String text;
    ASSERT_TRUE(c.expand(frame, text).wasOk());
    EXPECT_EQ(text, juce::String(juce::CharPointer_UTF8("m\xef\xbf\xbd\xef\xbf\xbd@gg\xef\xbf\xbd\xef\xbf\xbd,\xf0\x9a\xb7\xbc;")));
}

// The product's embedded trees go through one context and one buffer, with dictionaries that are
// used as their bytes until something prepares them: every frame reads as a compressor of its own
// reads it, whether the dictionary was prepared or not.
TEST(ZCompressor, AOneTimeExpansionReadsEveryFrameAsAnOwnCompressorDoes)
{
    using Kind = mivo::CompressionDictionaryKind;
    using Compressor = ZCompressor<mivo::UserPresetDictionaryProvider>;

    struct Inspectable : public Compressor
    {
        const zstd::ZDictionary<juce::MemoryBlock>* shared() const { return dictionary.get(); }
    };

    // Bytes no other test uses, so no compressor of the process prepared them yet.
    const auto unique = unseenDictionary();
    ScopedDictionary scoped(Kind::userPreset, unique);
    const auto otherDictionary = mivo::test::trainModuleTreeDictionary(8 * 1024, 777);
    ScopedDictionary other(Kind::sampleMap, otherDictionary);

    juce::Random random(11);
    int budget = 40;
    const auto smallTree = mivo::test::makeModuleTree(random, 2, budget);
    const auto largeTree = mivo::test::makeModuleTreeOfSize(60000);
    const auto text = juce::String::repeatedString("user preset ", 300);

    auto frameOf = [](auto& compressor, const auto& source) {
        juce::MemoryBlock frame;
        EXPECT_TRUE(compressor.compress(source, frame).wasOk());
        return frame;
    };

    Compressor withDictionary;
    Plain plain;
    ZCompressor<mivo::SampleMapDictionaryProvider> otherKind;
    const auto largeFrame = frameOf(withDictionary, largeTree);

    struct Case
    {
        const char* name;
        juce::MemoryBlock frame;
    };

    const Case cases[] = {
        { "small tree, dictionary", frameOf(withDictionary, smallTree) },
        { "large tree, dictionary", largeFrame },
        { "tree without dictionary", frameOf(plain, largeTree) },
        { "text, dictionary", frameOf(withDictionary, text) },
        { "another kind's dictionary", frameOf(otherKind, smallTree) },
        { "cut short", juce::MemoryBlock(largeFrame.getData(), largeFrame.getSize() / 2) },
        { "no frame", bytesOf({ 1, 2, 3, 4, 5, 6, 7, 8, 9 }) },
        { "empty", {} },
    };

    struct Outcome
    {
        juce::Result tree = juce::Result::ok(), text = juce::Result::ok();
        juce::ValueTree treeValue { "Old" };
        juce::String textValue;
    };

    // All one-time expansions first, so that none of them finds a dictionary prepared by an
    // own compressor of this pass.
    auto compare = [&](zstd::OneTimeExpansion& once, const char* when) {
        std::vector<Outcome> lent, own;

        for (const auto& c : cases)
        {
            Compressor compressor;
            compressor.useOneTimeExpansion(&once);
            Outcome o;
            o.tree = compressor.expandBytes(c.frame.getData(), c.frame.getSize(), o.treeValue);
            o.text = compressor.expand(c.frame, o.textValue);
            lent.push_back(o);
        }

        for (const auto& c : cases)
        {
            Compressor compressor;
            Outcome o;
            o.tree = compressor.expand(c.frame, o.treeValue);
            o.text = compressor.expand(c.frame, o.textValue);
            own.push_back(o);
        }

        for (size_t i = 0; i < own.size(); ++i)
        {
            SCOPED_TRACE(juce::String(cases[i].name) + ", " + when);
            EXPECT_EQ(lent[i].tree.wasOk(), own[i].tree.wasOk());
            EXPECT_EQ(lent[i].tree.getErrorMessage(), own[i].tree.getErrorMessage());
            EXPECT_TRUE(lent[i].treeValue.isEquivalentTo(own[i].treeValue));
            EXPECT_EQ(lent[i].text.getErrorMessage(), own[i].text.getErrorMessage());
            EXPECT_EQ(lent[i].textValue, own[i].textValue);
        }

        EXPECT_TRUE(own[0].tree.wasOk() && own[1].tree.wasOk() && own[2].tree.wasOk());
        EXPECT_EQ(own[4].tree.getErrorMessage(), "Dictionary mismatch");
    };

    {
        // Before anything prepares the dictionary: the one-time path reads it as bytes and
        // leaves it unprepared, until the own compressors of the comparison prepare it.
        zstd::OneTimeExpansion once;
        once.reserve(zstd::getFrameContentSize(largeFrame));
        Inspectable first;
        first.useOneTimeExpansion(&once);
        ASSERT_NE(first.shared(), nullptr);
        ASSERT_EQ(first.shared()->getPreparedDecompressionDictionary(), nullptr);

        juce::ValueTree back;
        ASSERT_TRUE(first.expandBytes(largeFrame.getData(), largeFrame.getSize(), back).wasOk());
        EXPECT_TRUE(back.isEquivalentTo(largeTree));
        EXPECT_EQ(first.shared()->getPreparedDecompressionDictionary(), nullptr);

        compare(once, "dictionary as bytes first");
        EXPECT_NE(first.shared()->getPreparedDecompressionDictionary(), nullptr);
    }

    zstd::OneTimeExpansion again;
    compare(again, "prepared dictionary, buffer grown as needed");
}

// Inside a shared context's scope, compressors of every kind read their frames as they read them
// alone, in any order of dictionaries, frames without one and broken frames.
TEST(ZCompressor, ASharedExpansionContextReadsEveryFrameAsAnOwnContextDoes)
{
    using Kind = mivo::CompressionDictionaryKind;
    ScopedDictionary scoped(Kind::userPreset, testDictionary());
    const auto otherDictionary = mivo::test::trainModuleTreeDictionary(8 * 1024, 778);
    ScopedDictionary other(Kind::sampleMap, otherDictionary);

    juce::Random random(12);
    int budget = 40;
    const auto smallTree = mivo::test::makeModuleTree(random, 2, budget);
    const auto largeTree = mivo::test::makeModuleTreeOfSize(30000);

    ZCompressor<mivo::UserPresetDictionaryProvider> withDictionary;
    ZCompressor<mivo::SampleMapDictionaryProvider> otherKind;
    Plain plain;

    auto frameOf = [](auto& compressor, const auto& source) {
        juce::MemoryBlock frame;
        EXPECT_TRUE(compressor.compress(source, frame).wasOk());
        return frame;
    };

    const auto largeFrame = frameOf(withDictionary, largeTree);
    const juce::MemoryBlock frames[] = {
        frameOf(withDictionary, smallTree), frameOf(plain, largeTree), frameOf(otherKind, smallTree),
        juce::MemoryBlock(largeFrame.getData(), largeFrame.getSize() / 2), largeFrame,
        bytesOf({ 1, 2, 3, 4, 5, 6, 7, 8, 9 }), frameOf(plain, smallTree), frameOf(otherKind, largeTree),
    };

    struct Outcome
    {
        juce::String error;
        juce::ValueTree tree;
        juce::MemoryBlock block;
    };

    // Each frame through a compressor of each kind: a kind reads frames of other dictionaries
    // (or none) as the library answers it.
    auto readAll = [&] {
        std::vector<Outcome> outcomes;

        for (const auto& frame : frames)
        {
            auto read = [&](auto&& compressor) {
                Outcome o;
                o.error = compressor.expand(frame, o.tree).getErrorMessage();
                o.error << "|" << compressor.expand(frame, o.block).getErrorMessage();
                outcomes.push_back(o);
            };

            read(ZCompressor<mivo::UserPresetDictionaryProvider>());
            read(ZCompressor<mivo::SampleMapDictionaryProvider>());
            read(Plain());
        }

        return outcomes;
    };

    const auto alone = readAll();
    std::vector<Outcome> shared;

    {
        const zstd::SharedExpansionContext context;
        shared = readAll();
    }

    ASSERT_EQ(shared.size(), alone.size());

    for (size_t i = 0; i < alone.size(); ++i)
    {
        SCOPED_TRACE("frame " + std::to_string(i / 3) + ", compressor " + std::to_string(i % 3));
        EXPECT_EQ(shared[i].error, alone[i].error);
        EXPECT_TRUE(shared[i].tree.isEquivalentTo(alone[i].tree));
        EXPECT_EQ(shared[i].block, alone[i].block);
    }

    // The frames of their own kind and without dictionary read in both.
    EXPECT_EQ(alone[0].error, "|");
    EXPECT_EQ(alone[3 + 2].error, "|");
    EXPECT_TRUE(alone[12].tree.isEquivalentTo(largeTree));
}

// Inside a scope a new compressor makes no library context of its own (one allocation fewer than
// outside, where each compressor makes one and frees it); an inner scope leaves the outer's.
TEST(ZCompressor, ASharedExpansionContextIsMadeOncePerScope)
{
    if (! mivo::test::RealtimeGuard::isAvailable())
        GTEST_SKIP() << "the allocation hooks are not available in this build";

    const auto text = juce::String::repeatedString("a frame without dictionary ", 40);
    juce::MemoryBlock frame;
    ASSERT_TRUE(Plain().compress(text, frame).wasOk());

    // The compressor is made outside the count: only its expansion is counted.
    auto allocationsOfOneExpansion = [&] {
        Plain compressor;
        juce::MemoryBlock result;
        mivo::test::RealtimeGuard guard;
        EXPECT_TRUE(compressor.expand(frame, result).wasOk());
        const auto n = guard.report().allocations;
        EXPECT_EQ(result, juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8() + 1)); // as written: with its zero
        return n;
    };

    const auto alone = allocationsOfOneExpansion();

    {
        const zstd::SharedExpansionContext context;
        const auto first = allocationsOfOneExpansion();
        const auto later = allocationsOfOneExpansion();

        EXPECT_EQ(first, alone);
        EXPECT_LT(later, alone);

        {
            const zstd::SharedExpansionContext inner;
            EXPECT_EQ(allocationsOfOneExpansion(), later);
        }

        EXPECT_EQ(allocationsOfOneExpansion(), later);
    }

    EXPECT_EQ(allocationsOfOneExpansion(), alone);

    // Another thread has no scope of its own.
    {
        const zstd::SharedExpansionContext context;
        allocationsOfOneExpansion();
        int onOtherThread = -1;
        std::thread([&] { onOtherThread = allocationsOfOneExpansion(); }).join();
        EXPECT_EQ(onOtherThread, alone);
    }
}
