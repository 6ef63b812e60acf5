/*
 * Covers an analyser effect that passes audio through unchanged while copying it to a ring buffer
 * for display. The preview type selects the ring buffer's property object, and that object decides
 * which buffer lengths are valid, so the two attributes are tested separately and then together
 * through saved state. Rendering runs under a realtime guard, and its output is compared sample by
 * sample with the input. The tests create a controller first and the effect from it, so the effect
 * is destroyed before the controller.
 */
#include <gtest/gtest.h>

#include "common/RealtimeGuard.h"
#include "modules/effects/AnalyserEffect.h"
#include "modules/effects/EffectTestHelpers.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
constexpr double analyserRate = 44100.0;
constexpr int analyserBlock = 512;

// The result may be null if creation fails, which is why tests assert on it before use.
std::unique_ptr<AnalyserEffect> createAnalyser(ModuleTestController& mc)
{
    return createPreparedEffect<AnalyserEffect>(mc, "Analyser", "Analyser1", analyserRate, analyserBlock);
}

// The fixed seed makes the noise repeatable, and the scaling maps it to the range from -1 up to
// but not including 1.
juce::AudioSampleBuffer analyserNoise(int numSamples, int seed)
{
    juce::Random r(seed);
    juce::AudioSampleBuffer b(2, numSamples);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample(c, i, r.nextFloat() * 2.0f - 1.0f);

    return b;
}
} // namespace

TEST(AnalyserEffect, IsInTheEffectFactoryWithItsAttributes)
{
    ModuleTestController mc;
    auto fx = createAnalyser(mc);
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->getType().toString(), "Analyser");
    EXPECT_EQ(fx->getName(), "Analyser");
    EXPECT_EQ(fx->getDescription(), "A audio analysis module");
    EXPECT_EQ(fx->getAttribute(AnalyserEffect::PreviewType), 1.0f);
    EXPECT_EQ(fx->getAttribute(AnalyserEffect::BufferSize), 8192.0f);
    EXPECT_EQ(fx->getAttribute(5), -1.0f);
    EXPECT_EQ(fx->getDefaultValue(0), 1.0f);
    EXPECT_EQ(fx->getNumDataObjects(snex::ExternalDataHolder::DataType::DisplayBuffer), 1);
    EXPECT_EQ(fx->getNumDataObjects(snex::ExternalDataHolder::DataType::Table), 0);
    EXPECT_EQ(fx->getRingBuffer()->getSampleRate(), analyserRate);
    EXPECT_EQ(fx->getRingBuffer()->getWriteBuffer().getNumChannels(), 2);
}

TEST(AnalyserEffect, AudioLeavesBitForBitWhileTheRingBufferFills)
{
    ModuleTestController mc;
    auto fx = createAnalyser(mc);
    ASSERT_NE(fx, nullptr);

    for (const float previewType : { 1.0f, 2.0f, 3.0f, 4.0f })
    {
        set(*fx, AnalyserEffect::PreviewType, previewType);
        set(*fx, AnalyserEffect::BufferSize, 4096.0f);

        // Three blocks are 1536 samples, which fit into the 4096 set above. The type doubles as
        // the seed, so each kind gets its own noise.
        auto input = analyserNoise(analyserBlock * 3, (int) previewType);
        auto output = input;

        {
            // The guard's scope holds the rendering alone; the attribute changes and buffer
            // allocations happen outside it and do not enter the report.
            RealtimeGuard guard;
            forEachBlock(output, analyserBlock, [&](juce::AudioSampleBuffer& view, int) { renderMaster(*fx, view); });
            EXPECT_EQ(guard.report(), RealtimeReport {});
        }

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ(output.getSample(c, i), input.getSample(c, i)) << "type " << previewType << " channel " << c << " sample " << i;

        // The newest block sits just before the write position.
        auto* rb = fx->getRingBuffer();
        const auto& stored = rb->getWriteBuffer();
        const int end = rb->getWriteIndex();
        // An index of 0 would make the reads below start at sample -1.
        ASSERT_GE(end, 1);
        EXPECT_EQ(stored.getSample(0, end - 1), input.getSample(0, input.getNumSamples() - 1));

        // The spectrum kind keeps one channel.
        if (stored.getNumChannels() > 1)
            EXPECT_EQ(stored.getSample(1, end - 1), input.getSample(1, input.getNumSamples() - 1));
    }
}

TEST(AnalyserEffect, PreviewTypeChoosesThePropertyObjectOnce)
{
    ModuleTestController mc;
    auto fx = createAnalyser(mc);
    ASSERT_NE(fx, nullptr);
    auto* rb = fx->getRingBuffer();
    const auto initial = rb->getPropertyObject();
    ASSERT_NE(initial, nullptr);
    EXPECT_EQ(initial->getTypeId(), 0) << "the construction value keeps the default object";

    set(*fx, AnalyserEffect::PreviewType, 1.0f);
    EXPECT_EQ(rb->getPropertyObject(), initial);

    set(*fx, AnalyserEffect::PreviewType, 2.0f);
    const auto goniometer = rb->getPropertyObject();
    EXPECT_EQ(goniometer->getTypeId(), AnalyserEffect::goniometerPropertyId);
    set(*fx, AnalyserEffect::PreviewType, 2.0f);
    EXPECT_EQ(rb->getPropertyObject(), goniometer) << "the same type again creates nothing";

    // The value is truncated, not rounded: 2.9 becomes 2 and selects the goniometer again. It
    // comes last so that the display has to switch back from kind 4 and cannot pass by staying
    // unchanged.
    const std::pair<float, int> cases[] = { { 3.0f, 3002 }, { 4.0f, 3001 }, { 2.9f, 3003 } };

    for (const auto& c : cases)
    {
        set(*fx, AnalyserEffect::PreviewType, c.first);
        EXPECT_EQ(rb->getPropertyObject()->getTypeId(), c.second) << c.first;
        EXPECT_EQ(fx->getAttribute(AnalyserEffect::PreviewType), (float) (int) c.first);
    }

    const auto before = rb->getPropertyObject();
    set(*fx, AnalyserEffect::PreviewType, 7.0f);
    EXPECT_EQ(rb->getPropertyObject(), before) << "an unknown kind keeps the display";
    // The attribute reports the unknown 7 although the display is still the one chosen by 2, so
    // the two can differ.
    EXPECT_EQ(fx->getAttribute(AnalyserEffect::PreviewType), 7.0f);
}

TEST(AnalyserEffect, BufferSizeIsValidatedByTheDefaultPropertyObject)
{
    ModuleTestController mc;
    auto fx = createAnalyser(mc);
    ASSERT_NE(fx, nullptr);

    // Lengths are clamped to 512 at the bottom and 131072 at the top, so 100 and -3 both give 512.
    // In between the fraction is cut and nothing is rounded to a power of two: 1000.5 gives 1000.
    const std::pair<float, float> cases[] = { { 100.0f, 512.0f }, { 8192.0f, 8192.0f }, { 1000.5f, 1000.0f },
                                              { 1.0e7f, 131072.0f }, { -3.0f, 512.0f } };

    for (const auto& c : cases)
    {
        set(*fx, AnalyserEffect::BufferSize, c.first);
        EXPECT_EQ(fx->getAttribute(AnalyserEffect::BufferSize), c.second) << c.first;
        EXPECT_EQ(fx->getRingBuffer()->getWriteBuffer().getNumChannels(), 2);
    }
}

TEST(AnalyserEffect, StateStoresSizeAndTypeAndMissingKeysReadAsZero)
{
    ModuleTestController mc;
    auto fx = createAnalyser(mc);
    ASSERT_NE(fx, nullptr);
    set(*fx, AnalyserEffect::BufferSize, 2048.0f);
    set(*fx, AnalyserEffect::PreviewType, 3.0f);

    const auto v = fx->exportAsValueTree();
    EXPECT_EQ((double) v.getProperty("BufferSize"), 2048.0);
    EXPECT_EQ((double) v.getProperty("PreviewType"), 3.0);
    juce::StringArray order;

    for (int i = 0; i < v.getNumProperties(); ++i)
        order.add(v.getPropertyName(i).toString());

    // The size must be stored ahead of the type. A missing size would have index -1 and pass this
    // comparison, but the value check above already rules that out.
    EXPECT_LT(order.indexOf("BufferSize"), order.indexOf("PreviewType"));

    auto copy = createAnalyser(mc);
    copy->restoreFromValueTree(v);
    EXPECT_EQ(copy->getAttribute(AnalyserEffect::BufferSize), 2048.0f);
    EXPECT_EQ(copy->getAttribute(AnalyserEffect::PreviewType), 3.0f);
    EXPECT_EQ(copy->getRingBuffer()->getPropertyObject()->getTypeId(), 3002);

    // Working on a copy leaves the first tree intact. The bare tree is restored into an effect
    // that already holds 2048 and 3, so a value that was merely left alone would show up.
    auto bare = v.createCopy();
    bare.removeProperty("BufferSize", nullptr);
    bare.removeProperty("PreviewType", nullptr);
    copy->restoreFromValueTree(bare);
    // Validating 0 makes the current property object raise it to its own minimum, so the expected
    // length comes from the active kind and not from a fixed number.
    int smallest = 0;
    copy->getRingBuffer()->getPropertyObject()->validateInt("BufferLength", smallest);
    EXPECT_GT(smallest, 0);
    EXPECT_EQ(copy->getAttribute(AnalyserEffect::BufferSize), (float) smallest) << "a missing size gives the kind's smallest length";
    // Zero is stored as the attribute but selects no kind, so the display from the earlier restore
    // stays, just as it does for the unknown type 7.
    EXPECT_EQ(copy->getAttribute(AnalyserEffect::PreviewType), 0.0f);
    EXPECT_EQ(copy->getRingBuffer()->getPropertyObject()->getTypeId(), 3002) << "a missing type keeps the display kind";
}
