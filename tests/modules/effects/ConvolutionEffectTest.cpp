/*
 * Feeds noise through a convolution effect and compares the output with a direct convolution, with
 * the untouched input or between the two channels. The fixture builds a temporary product folder,
 * a pool collection on top of it and a controller that hands out this collection, so impulse files
 * load through the pools. A rendering test writes a WAV file, creates the effect, loads the file,
 * prepares and then processes in blocks. The remaining checks read attributes, the engine's
 * impulse length and the saved state.
 */
#include <gtest/gtest.h>

#include "common/RealtimeGuard.h"
#include "common/TestHelpers.h"
#include "dsp_network/convolution/ConvolutionReference.h"
#include "modules/effects/ConvolutionEffect.h"
#include "modules/effects/EffectTestHelpers.h"
#include "pools/PoolCollection.h"
#include "pools/PoolFixtures.h"
#include "pools/PoolTestContext.h"

#include <cmath>

using namespace mivo;
using namespace mivo::test;

namespace
{
using namespace mivo::test::effect_rig;
// In samples. The written files and the length checks share this value.
constexpr int irLength = 6000;

/** A controller whose audio files load through a pool collection of a temporary product. */
struct PoolController : public ModuleTestController
{
    explicit PoolController(PoolCollection& p) : pools(p) {}
    PoolCollection* getProductPools() override { return &pools; }
    // Held by reference, so the collection has to outlive the controller. The fixture ensures this
    // by declaring it first.
    PoolCollection& pools;
};

struct ConvolutionEffectTest : public ::testing::Test
{
    // Members are built in the order of their declaration, and each one needs those before it:
    // folder, context, product, pools, controller. Reordering them would hand unbuilt objects to
    // constructors, and destruction in reverse order lets the controller go before its pools.
    ConvolutionEffectTest() : context(temp.folder), product(context.product()), pools(nullptr, &product), mc(pools)
    {
        pools.setReferenceContext(&context);
    }

    /** An impulse response in the product's audio files: the start of a real recording (the mono
        speech sample of alsa-utils), or, where that is missing, a decaying noise burst. */
    juce::File writeImpulse(const juce::String& name, int numChannels = 1)
    {
        juce::AudioBuffer<float> ir(numChannels, irLength);
        ir.clear();
        const juce::File recording("/usr/share/sounds/alsa/Front_Center.wav");
        juce::WavAudioFormat wav;

        // The reader takes over the released stream. The true argument has the stream deleted if
        // no reader can be made from it.
        if (auto* reader = recording.existsAsFile() ? wav.createReaderFor(recording.createInputStream().release(), true) : nullptr)
        {
            std::unique_ptr<juce::AudioFormatReader> r(reader);
            // Skips the first 4000 samples of the recording. The samples are used as they are,
            // without a conversion to the rate the file is written with.
            r->read(&ir, 0, irLength, 4000, true, numChannels > 1);
        }
        else
        {
            // The fixed seed gives the same burst in every run. Its envelope falls from 1 to about
            // 0.007 (e^-5) at the end.
            juce::Random random(5);
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < irLength; ++i)
                    ir.setSample(c, i, (random.nextFloat() - 0.5f) * std::exp(-5.0f * (float) i / irLength));
        }

        // With half the level and inverted sign, a swap of the two impulse channels cannot go
        // unnoticed in the comparison.
        if (numChannels > 1)
            ir.applyGain(1, 0, irLength, -0.5f); // a different right channel

        auto f = product.folder(FileHandlerBase::AudioFiles).getChildFile(name);
        // JUCE opens an existing file at its end, so old data under this name would stay in front
        // of the new.
        f.deleteFile();
        // The writer owns the stream and completes the file when it is destroyed. That happens on
        // return, before a caller can load the file.
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(new juce::FileOutputStream(f), rate, (unsigned) numChannels, 24, {}, 0));
        writer->writeFromAudioSampleBuffer(ir, 0, irLength);
        return f;
    }

    // Gives back an effect that is not yet prepared, so a test can load a file and write
    // attributes before prepareToPlay.
    std::unique_ptr<ConvolutionEffect> create()
    {
        auto fx = createEffectByType<ConvolutionEffect>(mc, "Convolution", "Convolution");
        return fx;
    }

    ScopedTempFolder temp;
    PoolTestContext context;
    TestFileHandler product;
    PoolCollection pools;
    PoolController mc;
};

// One random sequence fills the left and then the right channel, so the channels differ, while the
// same seed repeats the same buffer. Values lie between -0.5 and 0.5.
juce::AudioSampleBuffer noiseBuffer(int numSamples, int seed)
{
    juce::AudioSampleBuffer b(2, numSamples);
    juce::Random random(seed);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample(c, i, random.nextFloat() - 0.5f);

    return b;
}

// Processes the buffer in place. The guard covers the whole loop and its report has to be empty,
// so each render in these tests is a check of realtime behaviour as well.
void render(ConvolutionEffect& fx, juce::AudioSampleBuffer& b)
{
    RealtimeGuard guard;
    forEachBlock(b, blockSize, [&](juce::AudioSampleBuffer& view, int n) { fx.applyEffect(view, 0, n); });
    EXPECT_EQ(guard.report(), RealtimeReport {});
}
} // namespace

TEST_F(ConvolutionEffectTest, IdentityAttributesAndDefaults)
{
    auto fx = create();
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->getType().toString(), "Convolution");
    EXPECT_EQ(fx->getName(), "Convolution Reverb");
    EXPECT_EQ(fx->getDescription(), "A convolution reverb effect.");
    EXPECT_TRUE(fx->hasTail());
    EXPECT_EQ(fx->getNumDataObjects(snex::ExternalDataHolder::DataType::AudioFile), 1);

    const juce::StringArray names { "DryGain", "WetGain", "Latency", "ImpulseLength", "ProcessInput", "UseBackgroundThread", "Predelay",
                                    "HiCut", "Damping", "FFTType" };
    const float values[] = { -100.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 20000.0f, 0.0f, 5.0f };
    // Differs from the values above in the last entry: a new effect reads 5 for FFTType, but its
    // default is 0.
    const float defaults[] = { -100.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 20000.0f, 0.0f, 0.0f };

    for (int i = 0; i < names.size(); ++i)
    {
        EXPECT_EQ(fx->getIdentifierForParameterIndex(i).toString(), names[i]);
        EXPECT_FLOAT_EQ(fx->getAttribute(i), values[i]) << names[i];
        EXPECT_FLOAT_EQ(fx->getDefaultValue(i), defaults[i]) << names[i];
    }

    // The first index after the ten attributes reads 1.
    EXPECT_FLOAT_EQ(fx->getAttribute(10), 1.0f);

    // FFTType 5 is ignored, others stored; ImpulseLength reads 1 whatever is written.
    set(*fx, ConvolutionEffect::FFTType, 5.0f);
    EXPECT_FLOAT_EQ(fx->getAttribute(ConvolutionEffect::FFTType), 5.0f);
    set(*fx, ConvolutionEffect::FFTType, 2.0f);
    EXPECT_FLOAT_EQ(fx->getAttribute(ConvolutionEffect::FFTType), 2.0f);
    set(*fx, ConvolutionEffect::ImpulseLength, 0.3f);
    EXPECT_FLOAT_EQ(fx->getAttribute(ConvolutionEffect::ImpulseLength), 1.0f);
    set(*fx, ConvolutionEffect::WetGain, -6.0f);
    EXPECT_NEAR(fx->getAttribute(ConvolutionEffect::WetGain), -6.0f, 1e-4f);
    set(*fx, ConvolutionEffect::DryGain, -120.0f);
    // -100 dB is the floor, so -120 does not read back.
    EXPECT_FLOAT_EQ(fx->getAttribute(ConvolutionEffect::DryGain), -100.0f);
}

TEST_F(ConvolutionEffectTest, RendersAPooledImpulseLikeADirectConvolution)
{
    const auto file = writeImpulse("ir.wav", 2);
    auto fx = create();
    ASSERT_NE(fx, nullptr);
    fx->setLoadedFile(file.getFullPathName());
    fx->prepareToPlay(rate, blockSize);

    // The reference uses the samples the effect has loaded, not those that were written, so
    // rounding to 24 bit in the file does not count as an error.
    const auto& loaded = fx->getBuffer().getWholeBuffer();
    ASSERT_EQ(loaded.getNumSamples(), irLength);
    ASSERT_GT(loaded.getMagnitude(0, irLength), 0.01f);

    auto b = noiseBuffer(20000, 3);
    // This copies the samples, so the dry signal survives while b is overwritten.
    const auto input = b;
    render(*fx, b);

    // Only the wet signal (dry -100 dB), at half level.
    double worst = 0.0;

    for (int c = 0; c < 2; ++c)
    {
        // Each channel is checked against its own channel of the impulse.
        const auto expected = directConvolution(input.getReadPointer(c), input.getNumSamples(), loaded.getReadPointer(c), irLength);

        for (int i = 0; i < input.getNumSamples(); ++i)
            worst = std::max(worst, std::abs((double) b.getSample(c, i) - 0.5 * expected[(size_t) i]));
    }

    EXPECT_LT(worst, 1e-4);
}

TEST_F(ConvolutionEffectTest, DryGainWetGainAndTheBackgroundThread)
{
    const auto file = writeImpulse("mono.wav");
    auto fx = create();
    ASSERT_NE(fx, nullptr);
    fx->setLoadedFile(file.getFullPathName());
    set(*fx, ConvolutionEffect::DryGain, 0.0f);
    set(*fx, ConvolutionEffect::WetGain, -100.0f);
    set(*fx, ConvolutionEffect::UseBackgroundThread, 1.0f);
    fx->prepareToPlay(rate, blockSize);
    EXPECT_FLOAT_EQ(fx->getAttribute(ConvolutionEffect::UseBackgroundThread), 1.0f);

    auto b = noiseBuffer(8192, 4);
    const auto input = b;
    // Unlike the wet signal, the dry signal has no factor of one half: at 0 dB the output equals
    // the input.
    render(*fx, b);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_NEAR(b.getSample(c, i), input.getSample(c, i), 1e-6f) << i;

    // Offline rendering reads 0 while the switch stays on.
    fx->nonRealtimeModeChanged(true);
    EXPECT_FLOAT_EQ(fx->getAttribute(ConvolutionEffect::UseBackgroundThread), 0.0f);
    fx->nonRealtimeModeChanged(false);
    // The stored switch shows again without being written a second time.
    EXPECT_FLOAT_EQ(fx->getAttribute(ConvolutionEffect::UseBackgroundThread), 1.0f);

    // A mono file convolves both channels with the same impulse.
    set(*fx, ConvolutionEffect::DryGain, -100.0f);
    set(*fx, ConvolutionEffect::WetGain, 0.0f);
    // The previous render fed different noise to the two channels. What it left in the convolution
    // would make the outputs below differ.
    fx->resetEffectState();
    auto same = noiseBuffer(8192, 5);
    // With equal input on both sides, a difference in the output could only come from the impulse
    // or from old state.
    same.copyFrom(1, 0, same.getReadPointer(0), 8192);
    render(*fx, same);

    for (int i = 0; i < 8192; ++i)
        ASSERT_EQ(same.getSample(0, i), same.getSample(1, i)) << i;
}

TEST_F(ConvolutionEffectTest, AnotherFileReloadsWithoutTouchingTheAttributesAndStateRoundTrips)
{
    const auto first = writeImpulse("first.wav");
    auto fx = create();
    ASSERT_NE(fx, nullptr);
    fx->setLoadedFile(first.getFullPathName());
    set(*fx, ConvolutionEffect::Predelay, 12.0f);
    set(*fx, ConvolutionEffect::HiCut, 8000.0f);
    fx->prepareToPlay(rate, blockSize);
    const int before = fx->getEngine().getImpulseLength();
    EXPECT_EQ(before, irLength);

    // A shorter file through the slot: the convolution follows, the attributes stay.
    auto shortFile = product.folder(FileHandlerBase::AudioFiles).getChildFile("short.wav");
    writeWav(shortFile, 1, 100, rate);
    fx->setLoadedFile(shortFile.getFullPathName());
    // No second prepareToPlay is needed: loading alone gives the engine its new impulse.
    EXPECT_EQ(fx->getEngine().getImpulseLength(), 100);
    EXPECT_FLOAT_EQ(fx->getAttribute(ConvolutionEffect::Predelay), 12.0f);
    EXPECT_FLOAT_EQ(fx->getAttribute(ConvolutionEffect::HiCut), 8000.0f);

    // A new range of the same file reloads too.
    fx->getBuffer().setRange({ 0, 50 });
    EXPECT_EQ(fx->getEngine().getImpulseLength(), 50);

    auto saved = fx->exportAsValueTree();
    EXPECT_EQ(saved["FileName"].toString(), shortFile.getFullPathName());
    EXPECT_FLOAT_EQ((float) saved["HiCut"], 8000.0f);

    auto other = create();
    ASSERT_NE(other, nullptr);
    // Restored before preparation. The range is back at once, and the engine's length is checked
    // after prepareToPlay.
    other->restoreFromValueTree(saved);
    EXPECT_FLOAT_EQ(other->getAttribute(ConvolutionEffect::Predelay), 12.0f);
    EXPECT_EQ(other->getBuffer().getCurrentRange(), juce::Range<int>(0, 50));
    other->prepareToPlay(rate, blockSize);
    EXPECT_EQ(other->getEngine().getImpulseLength(), 50);

    // Missing keys: Predelay, HiCut and FFTType come back at their defaults, the others at 0.
    auto bare = create();
    bare->restoreFromValueTree(juce::ValueTree("Processor"));
    EXPECT_FLOAT_EQ(bare->getAttribute(ConvolutionEffect::HiCut), 20000.0f);
    // A new effect reads 5 here, so the 0 comes from the restore.
    EXPECT_FLOAT_EQ(bare->getAttribute(ConvolutionEffect::FFTType), 0.0f);
    EXPECT_FLOAT_EQ(bare->getAttribute(ConvolutionEffect::WetGain), 0.0f);
    // Also changed by the restore: a new effect has 1.
    EXPECT_FLOAT_EQ(bare->getAttribute(ConvolutionEffect::ProcessInput), 0.0f);
}
