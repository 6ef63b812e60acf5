/*
 * Checks how a sample module restores a file reference with its range and loop, limits them to the
 * loaded audio and writes them back. The fixture writes wav files into a temporary product folder,
 * and the modules load them through the pool collection their controller hands out. State passes
 * through a value tree in both directions, so most checks compare the tree with the module's
 * buffer. The later tests cover references that give no audio, a reload in the pool while a module
 * uses the file, and a controller without pools.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "modules/ModuleTestHelpers.h"
#include "modules/core/AudioSampleProcessor.h"
#include "pools/PoolCollection.h"
#include "pools/PoolFixtures.h"
#include "pools/PoolTestContext.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
/** A controller whose audio files load through a pool collection of a temporary product. */
struct PoolController : public ModuleTestController
{
    // Keeps only a reference, so the collection has to outlive the controller.
    explicit PoolController(PoolCollection& p) : pools(p) {}
    PoolCollection* getProductPools() override { return &pools; }
    PoolCollection& pools;
};

// The members depend on each other in the order of their declaration: the folder carries the
// context, the context the product, the product the pools and the pools the controller. Changing
// that order would hand unconstructed objects to the constructors.
struct AudioSampleProcessorTest : public ::testing::Test
{
    AudioSampleProcessorTest() : context(temp.folder), product(context.product()), pools(nullptr, &product), mc(pools)
    {
        pools.setReferenceContext(&context);
    }

    // Writes a stereo file at 48 kHz. Using a name again puts new audio behind the same reference,
    // which the reload test relies on; the offset shifts the sample values so that old and new
    // audio can be told apart.
    juce::File wav(const juce::String& name, int samples, int loopStart = -1, int loopEnd = -1, float offset = 0.0f)
    {
        return writeWav(product.folder(FileHandlerBase::AudioFiles).getChildFile(name), 2, samples, 48000.0, loopStart,
                        loopEnd, offset);
    }

    // Takes vars instead of ints so that a test can also store text, huge numbers or void values.
    static juce::ValueTree state(const juce::String& file, juce::var min, juce::var max, juce::var loopStart, juce::var loopEnd)
    {
        juce::ValueTree v("Processor");
        v.setProperty("FileName", file, nullptr);
        v.setProperty("min", min, nullptr);
        v.setProperty("max", max, nullptr);
        v.setProperty("loopStart", loopStart, nullptr);
        v.setProperty("loopEnd", loopEnd, nullptr);
        return v;
    }

    ScopedTempFolder temp;
    PoolTestContext context;
    TestFileHandler product;
    PoolCollection pools;
    PoolController mc;
};
} // namespace

TEST_F(AudioSampleProcessorTest, RestoresFileRangeAndLoopAndWritesThemBack)
{
    // The loop given to the file, 100 to 199, differs from the one in the state, so the check for
    // 150 to 300 shows that the restored loop wins.
    auto file = wav("a.wav", 1000, 100, 199);
    AudioSampleProcessor p(&mc);
    EXPECT_EQ(p.getNumDataObjects(snex::ExternalDataHolder::DataType::AudioFile), 1);

    p.restoreFromValueTree(state(file.getFullPathName(), 100, 800, 150, 300));

    auto& b = p.getBuffer();
    EXPECT_EQ(b.getWholeBuffer().getNumSamples(), 1000);
    // The end is exclusive: 800 - 100 = 700 samples.
    EXPECT_EQ(b.getRangeBuffer().getNumSamples(), 700);
    EXPECT_EQ(b.getCurrentRange(), juce::Range<int>(100, 800));
    EXPECT_EQ(b.getLoopRange(), juce::Range<int>(150, 300));
    EXPECT_EQ(p.getSampleRate(), 48000.0);

    juce::ValueTree saved("Processor");
    p.saveToValueTree(saved);
    EXPECT_EQ(saved["FileName"].toString(), file.getFullPathName());

    for (auto [key, value] : { std::pair("min", 100), std::pair("max", 800), std::pair("loopStart", 150), std::pair("loopEnd", 300) })
        EXPECT_EQ((int) saved[key], value) << key;

    // A second module restores the same state from the saved tree.
    AudioSampleProcessor q(&mc);
    q.restoreFromValueTree(saved);
    EXPECT_EQ(q.getBuffer().getCurrentRange(), b.getCurrentRange());
    EXPECT_EQ(q.getBuffer().getLoopRange(), b.getLoopRange());
}

TEST_F(AudioSampleProcessorTest, RangesAreClampedToTheAudioAndTheLoopToTheRange)
{
    auto file = wav("b.wav", 500);

    // One restored state, the ranges it must give in the buffer, and the loop positions a save
    // must then write.
    struct Case
    {
        juce::var min, max, loopStart, loopEnd;
        juce::Range<int> range, loop;        // in the buffer
        int savedLoopStart, savedLoopEnd;    // written back
    };

    // The range is limited to the 500 samples first and the loop to that range after it. An empty
    // loop is saved as the whole range: 350 to 200 becomes an empty loop at 350, and 100 and 400
    // are written. A loop with a length is saved as clipped, so 50 to 450 also ends up as 100 and
    // 400. Fractions are cut off, which turns "220.7" into 220.
    const Case cases[] = {
        { 0, 9999, 0, 0, { 0, 500 }, { 0, 0 }, 0, 500 },                    // empty loop: the range is written
        { 300, 100, 0, 0, { 300, 300 }, { 300, 300 }, 300, 300 },             // max below min: empty range at min
        { 100, 400, 50, 450, { 100, 400 }, { 100, 400 }, 100, 400 },          // loop clipped to the range
        { 100, 400, 350, 200, { 100, 400 }, { 350, 350 }, 100, 400 },         // loop end below its start
        { -20, "abc", juce::var(), 1.0e12, { 0, 0 }, { 0, 0 }, 0, 0 },        // nonsense from a file
        { "120", "220.7", "130", "150", { 120, 220 }, { 130, 150 }, 130, 150 } // numbers stored as text
    };

    for (const auto& c : cases)
    {
        AudioSampleProcessor p(&mc);
        p.restoreFromValueTree(state(file.getFullPathName(), c.min, c.max, c.loopStart, c.loopEnd));
        EXPECT_EQ(p.getBuffer().getCurrentRange(), c.range) << c.min.toString() << ".." << c.max.toString();
        EXPECT_EQ(p.getBuffer().getLoopRange(), c.loop) << c.loopStart.toString() << ".." << c.loopEnd.toString();

        juce::ValueTree saved("Processor");
        p.saveToValueTree(saved);
        EXPECT_EQ((int) saved["loopStart"], c.savedLoopStart);
        EXPECT_EQ((int) saved["loopEnd"], c.savedLoopEnd);
        EXPECT_GE((int) saved["loopEnd"], (int) saved["loopStart"]);
    }
}

TEST_F(AudioSampleProcessorTest, MissingOrEmptyReferencesLeaveAnEmptyBuffer)
{
    AudioSampleProcessor p(&mc);
    // A real file is loaded first, so that the zero lengths below prove that a failed load removes
    // the old audio.
    p.restoreFromValueTree(state(wav("c.wav", 200).getFullPathName(), 0, 200, 0, 0));
    ASSERT_EQ(p.getBuffer().getWholeBuffer().getNumSamples(), 200);

    for (auto reference : { juce::String(temp.folder.getChildFile("missing.wav").getFullPathName()), juce::String() })
    {
        p.setLoadedFile(reference);
        EXPECT_EQ(p.getBuffer().getWholeBuffer().getNumSamples(), 0) << reference;
        EXPECT_TRUE(p.getBuffer().getCurrentRange().isEmpty());
        // The reference survives even when no file is found, so saving the module again does not
        // lose it.
        EXPECT_EQ(p.getBuffer().toBase64String(), reference);
    }

    // No "FileName" at all restores the empty reference.
    p.restoreFromValueTree(juce::ValueTree("Processor"));
    EXPECT_EQ(p.getBuffer().toBase64String(), "");
}

TEST_F(AudioSampleProcessorTest, AFileReloadedInThePoolIsLoadedAgainKeepingRangeAndLoop)
{
    auto file = wav("d.wav", 600);
    AudioSampleProcessor p(&mc);
    ASSERT_EQ(p.getCurrentPool(), pools.getAudioSampleBufferPool());

    p.restoreFromValueTree(state(file.getFullPathName(), 100, 500, 200, 300));
    // Sample 10 serves as the fingerprint of the first version of the file.
    const float before = p.getBuffer().getWholeBuffer().getSample(0, 10);

    auto* pool = pools.getAudioSampleBufferPool();
    auto reference = pool->createReference(file.getFullPathName(), SubDirectoryType::AudioFiles);
    auto held = pool->loadFromReference(reference, CacheStrong);

    // The length stays at 600, so the restored range and loop still fit the new audio.
    wav("d.wav", 600, -1, -1, 0.25f);
    // Nothing is called on the module itself; the reload in the pool alone has to reach it.
    pool->loadFromReference(reference, ReloadWeak);

    EXPECT_NEAR(p.getBuffer().getWholeBuffer().getSample(0, 10), before + 0.25f, 1.0e-4f);
    EXPECT_EQ(p.getBuffer().getCurrentRange(), juce::Range<int>(100, 500));
    EXPECT_EQ(p.getBuffer().getLoopRange(), juce::Range<int>(200, 300));

    // Another file's reload changes nothing here.
    auto other = wav("e.wav", 50);
    auto otherReference = pool->createReference(other.getFullPathName(), SubDirectoryType::AudioFiles);
    auto heldOther = pool->loadFromReference(otherReference, CacheStrong);
    pool->loadFromReference(otherReference, ReloadWeak);
    // The other file has 50 samples, so a module that reacted to the wrong reference would show
    // that length here.
    EXPECT_EQ(p.getBuffer().getWholeBuffer().getNumSamples(), 600);
}

TEST_F(AudioSampleProcessorTest, WithoutPoolsTheReferenceIsOnlyStored)
{
    // This controller provides no pools, unlike the one in the fixture.
    ModuleTestController plain;
    AudioSampleProcessor p(&plain);
    EXPECT_EQ(p.getCurrentPool(), nullptr);
    p.setLoadedFile(wav("f.wav", 100).getFullPathName());
    EXPECT_EQ(p.getBuffer().getWholeBuffer().getNumSamples(), 0);
    // The name is kept although no audio could be loaded.
    EXPECT_TRUE(p.getBuffer().toBase64String().endsWith("f.wav"));
}
