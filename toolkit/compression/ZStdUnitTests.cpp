/*
 * Round-trips random trees, strings and text files through the compressor and expects to get the
 * same content back. runTest first fills the word and number pools, then runs the cases. Each case
 * makes a source, sends it out and back, compares both ends and calls endCase, which frees the
 * temporary files it used. The pools and the random generator are shared by all cases, while each
 * case has its own compressor. Failed expectations are recorded by JUCE's unit test class and do
 * not stop the run.
 */
#include "toolkit/compression/ZCompressor.h"

#include <memory>

namespace zstd
{
/** Sends material through the compressor and back for every type pairing the engine uses. */
class ZStdUnitTests : public juce::UnitTest
{
public:
    ZStdUnitTests() : juce::UnitTest("Zstd Unit Tests") {}

    void runTest() override
    {
        // Has to come first: randomWord draws an index below the pool size, and nextInt needs a
        // range above zero, so no tree can be built from empty pools.
        makeTestWords();

        testBufferedCompression();
        testDirectCompression();
        // Makes no expectations, so it can do without a beginTest of its own; its lines appear in
        // the log after the direct compression cases.
        logGzipSize();
        testConversion();
    }

private:
    using Compressor = ZCompressor<NoDictionaryProvider<void>>;

    //==============================================================================
    void testBufferedCompression()
    {
        {
            // beginTest precedes createRandomTextFile as well as the comparisons, because that
            // helper calls expect itself and JUCE needs an open test to book the result under.
            beginTest("Testing buffered compression");
            Compressor compressor;
            const auto tree = createRandomValueTree();
            juce::MemoryBlock block;
            expectResult(compressor.compress(tree, block), "Compression failed");
            juce::ValueTree back;
            compressor.expand(block, back);
            expect(compareValueTrees(tree, back), "Not equal");
            endCase();
        }

        {
            beginTest("Testing buffered compression");
            Compressor compressor;
            const auto text = createRandomString();
            juce::MemoryBlock block;
            expectResult(compressor.compress(text, block), "Compression failed");
            juce::String back;
            compressor.expand(block, back);
            expect(text == back, "Not equal");
            endCase();
        }

        {
            beginTest("Testing buffered compression");
            Compressor compressor;
            const auto source = createRandomTextFile();
            juce::MemoryBlock block;
            expectResult(compressor.compress(source, block), "Compression failed");
            auto target = createTargetFile();
            compressor.expand(block, target);
            expect(compareFiles(source, target), "Not equal");
            endCase();
        }
    }

    // Same three kinds of source as the buffered cases, but the compressed form goes to a file on
    // disk and is read back from there instead of from a MemoryBlock.
    void testDirectCompression()
    {
        {
            beginTest("Testing direct compression");
            Compressor compressor;
            const auto tree = createRandomValueTree();
            auto file = createTargetFile();
            expectResult(compressor.compress(tree, file), "Compression failed");
            juce::ValueTree back;
            expectResult(compressor.expand(file, back), "Decompression failed");
            expect(compareValueTrees(tree, back), "Not equal");
            endCase();
        }

        {
            beginTest("Testing direct compression");
            Compressor compressor;
            const auto text = createRandomString();
            auto file = createTargetFile();
            expectResult(compressor.compress(text, file), "Compression failed");
            juce::String back;
            expectResult(compressor.expand(file, back), "Decompression failed");
            expect(text == back, "Not equal");
            endCase();
        }

        {
            beginTest("Testing direct compression");
            Compressor compressor;
            const auto source = createRandomTextFile();
            // Two calls give two separate temporary files, so the expanded text does not overwrite
            // the compressed file it is read from.
            auto compressed = createTargetFile();
            auto back = createTargetFile();
            expectResult(compressor.compress(source, compressed), "Compression failed");
            expectResult(compressor.expand(compressed, back), "Decompression failed");
            expect(compareFiles(source, back), "Not equal");
            endCase();
        }
    }

    void testConversion()
    {
        const juce::String heading("Testing conversion without compression");

        {
            beginTest(heading);
            Compressor compressor;
            const auto tree = createRandomValueTree();
            auto file = createTargetFile();
            expectResult(compressor.convert(tree, file), "Conversion failed");
            juce::ValueTree back;
            expectResult(compressor.convert(file, back), "Deconversion failed");
            expect(compareValueTrees(tree, back), "Not equal");
            endCase();
        }

        {
            beginTest(heading);
            Compressor compressor;
            const auto text = createRandomString();
            auto file = createTargetFile();
            expectResult(compressor.convert(text, file), "Conversion failed");
            juce::String back;
            expectResult(compressor.convert(file, back), "Deconversion failed");
            expect(text == back, "Not equal");
            endCase();
        }

        {
            beginTest(heading);
            Compressor compressor;
            const auto source = createRandomTextFile();
            auto first = createTargetFile();
            auto second = createTargetFile();
            expectResult(compressor.convert(source, first), "Conversion failed");
            expectResult(compressor.convert(first, second), "Deconversion failed");
            expect(compareFiles(source, second), "Not equal");
            endCase();
        }

        {
            beginTest(heading);
            Compressor compressor;
            const auto source = createRandomTextFile();
            // The source is a file and the middle form a string, so this checks reading a file
            // into memory and writing it out again as one chain.
            juce::String text;
            auto target = createTargetFile();
            expectResult(compressor.convert(source, text), "Conversion failed");
            expectResult(compressor.convert(text, target), "Deconversion failed");
            expect(compareFiles(source, target), "Not equal");
            endCase();
        }

        {
            beginTest(heading);
            Compressor compressor;
            const auto source = createRandomTextFile();
            // The file holds plain random letters, not a stored tree, so the two conversions must
            // carry arbitrary text through a ValueTree and give it back unchanged.
            juce::ValueTree tree;
            auto target = createTargetFile();
            expectResult(compressor.convert(source, tree), "Conversion failed");
            expectResult(compressor.convert(tree, target), "Deconversion failed");
            expect(compareFiles(source, target), "Not equal");
            endCase();
        }

        {
            beginTest(heading);
            Compressor compressor;
            const auto text = createRandomString();
            // Source and result have the same type here; the second call takes the output of the
            // first, so whatever form the first one leaves must be readable by the second.
            juce::String first, second;
            expectResult(compressor.convert(text, first), "Conversion failed");
            expectResult(compressor.convert(first, second), "Deconversion failed");
            expect(text == second, "Not equal");
            endCase();
        }

        {
            beginTest(heading);
            Compressor compressor;
            const auto tree = createRandomValueTree();
            juce::ValueTree first, second;
            expectResult(compressor.convert(tree, first), "Conversion failed");
            expectResult(compressor.convert(first, second), "Deconversion failed");
            expect(compareValueTrees(tree, second), "Not equal");
            endCase();
        }
    }

    void logGzipSize()
    {
        // A fresh random tree, not one from the compression cases: the two logged sizes can be
        // compared with each other, but not with any other case.
        const auto tree = createRandomValueTree();

        juce::MemoryOutputStream plain;
        tree.writeToStream(plain);

        juce::MemoryOutputStream zipped;

        {
            // The inner scope matters: the gzip stream writes its remaining data when it is
            // destroyed, so reading the size of zipped before that would give too small a number.
            juce::GZIPCompressorOutputStream gzip(zipped);
            tree.writeToStream(gzip);
        }

        logMessage("Uncompressed size: " + juce::String(plain.getDataSize()) + " bytes");
        logMessage("Gzip size: " + juce::String(zipped.getDataSize()) + " bytes");
    }

    //==============================================================================
    void expectResult(const juce::Result& result, const juce::String& failureMessage)
    {
        // A failed result is recorded and the case carries on, so its comparison and endCase still
        // run.
        expect(result.wasOk(), failureMessage);
    }

    // Call it last in a case, after the comparison: destroying a TemporaryFile deletes its file
    // from disk. It also sets currentRandomFile back to null, which createRandomTextFile expects
    // at the start of the next file case.
    void endCase()
    {
        targetFiles.clear();
        currentRandomFile.reset();
    }

    void makeTestWords()
    {
        // The one static instance can be run more than once; clearing keeps the pools at 16
        // entries each.
        testWords.clear();
        testNumbers.clear();

        for (int i = 0; i < 16; ++i)
        {
            juce::String word;
            // nextInt(14) gives 0 to 13, so words have 4 to 17 letters. They are never empty and
            // hold only lower-case letters, which makes them valid as juce::Identifier names.
            const auto length = 4 + random.nextInt(14);

            for (int c = 0; c < length; ++c)
                word << juce::String::charToString(juce::juce_wchar('a' + random.nextInt(25)));

            testWords.add(word);
            testNumbers.add(random.nextDouble());
        }
    }

    juce::String randomWord() { return testWords[random.nextInt(testWords.size())]; }

    juce::String createRandomString()
    {
        juce::String text;
        // Room for 2048 one-byte letters and the terminating null, so the appends below need not
        // reallocate.
        text.preallocateBytes(2049);

        for (int i = 0; i < 2048; ++i)
            text << juce::String::charToString(juce::juce_wchar('a' + random.nextInt(25)));

        return text;
    }

    // Depth bounds the recursion. A node at depth 8 gets 0 to 7 children at depth 7, one at depth
    // 2 gets 0 or 1, and one at depth 1 gets none since nextInt(1) is 0. A tree therefore has at
    // most 8 levels, and may be a single node.
    juce::ValueTree createRandomValueTree(int depth = 8)
    {
        juce::ValueTree tree(randomWord());
        const auto numProperties = random.nextInt(16);

        for (int i = 0; i < numProperties; ++i)
        {
            // Setting a name twice replaces the earlier value, so numProperties is an upper limit.
            // All numbers share the name "value": 5 rounds with 3 numbers and 2 different words
            // leave 3 properties.
            if (random.nextBool())
                tree.setProperty(juce::Identifier(randomWord()), randomWord(), nullptr);
            else
                tree.setProperty("value", testNumbers[random.nextInt(testNumbers.size())], nullptr);
        }

        // The depth test keeps nextInt from being called with zero, which it does not accept.
        const auto numChildren = depth > 0 ? random.nextInt(depth) : 0;

        for (int i = 0; i < numChildren; ++i)
            tree.addChild(createRandomValueTree(depth - 1), -1, nullptr);

        return tree;
    }

    juce::File createRandomTextFile()
    {
        // Only one source file may be live at a time. A non-null pointer here means the previous
        // case did not call endCase; the assignment below would then delete that earlier file.
        expect(currentRandomFile == nullptr, {});

        currentRandomFile = std::make_unique<juce::TemporaryFile>();
        currentRandomFile->getFile().replaceWithText(createRandomString());
        return currentRandomFile->getFile();
    }

    juce::File createTargetFile()
    {
        // The array owns the TemporaryFile, so the file stays until endCase clears it; the caller
        // gets only a File, which is a path. Any number of targets can be live in one case.
        return targetFiles.add(new juce::TemporaryFile())->getFile();
    }

    static bool compareFiles(const juce::File& a, const juce::File& b)
    {
        // An unreadable file loads as an empty string, so a target that was never written differs
        // from the 2048-letter source.
        return a.loadFileAsString() == b.loadFileAsString();
    }

    static bool compareValueTrees(const juce::ValueTree& a, const juce::ValueTree& b)
    {
        // Compares type, properties and children in depth. The == of ValueTree would ask whether
        // both refer to the same shared node, which a rebuilt tree never does.
        return a.isEquivalentTo(b);
    }

    std::unique_ptr<juce::TemporaryFile> currentRandomFile;
    juce::OwnedArray<juce::TemporaryFile> targetFiles;
    juce::StringArray testWords;
    juce::Array<double> testNumbers;
    // Seeded once, when the instance is built, so the data differs between program runs. Every
    // helper draws from this one sequence: adding or moving a case changes the data of those after
    // it.
    juce::Random random { juce::Random::getSystemRandom().nextInt64() };
};

// Registered with JUCE's list of unit tests for the life of the engine.
static ZStdUnitTests zstdUnitTests;
} // namespace zstd
