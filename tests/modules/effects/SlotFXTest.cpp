#include <gtest/gtest.h>

#include "controller/EngineLocks.h"
#include "modules/effects/DynamicsEffect.h"
#include "modules/effects/EffectTestHelpers.h"
#include "modules/effects/EmptyFX.h"
#include "modules/effects/GainEffect.h"
#include "modules/effects/SlotFX.h"

#include <atomic>
#include <cmath>
#include <future>
#include <thread>

using namespace mivo;
using namespace mivo::test;

namespace
{
using namespace mivo::test::effect_rig;

std::unique_ptr<SlotFX> createSlot(ModuleTestController& mc, const juce::String& id = "FX1")
{
    return createPreparedEffect<SlotFX>(mc, "SlotFX", id, rate, blockSize);
}

void fillSine(juce::AudioSampleBuffer& b, int64_t offset, float amplitude, float freq)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const float s = amplitude * (float) std::sin(juce::MathConstants<double>::twoPi * freq * (double) (offset + i) / rate);
        b.setSample(0, i, s);
        b.setSample(1, i, s);
    }
}

void renderBlock(SlotFX& slot, juce::AudioSampleBuffer& b)
{
    renderMaster(slot, b);
}
} // namespace

TEST(SlotFX, NewSlotIsEmptyAndPassesAudio)
{
    ModuleTestController mc;
    auto slot = createSlot(mc);
    ASSERT_NE(slot, nullptr);

    EXPECT_EQ(slot->getName(), "Effect Slot");
    EXPECT_EQ(slot->getCurrentEffectId(), "No Effect");
    EXPECT_TRUE(slot->isClearSlot());
    ASSERT_NE(dynamic_cast<EmptyFX*>(slot->getCurrentEffect()), nullptr);
    EXPECT_EQ(slot->getCurrentEffect()->getId(), "FX1_Empty");
    EXPECT_EQ(slot->getChildProcessor(7), slot->getCurrentEffect());
    EXPECT_EQ(slot->getNumChildProcessors(), 1);
    EXPECT_FLOAT_EQ(slot->getAttribute(3), -1.0f);

    juce::AudioSampleBuffer b(2, blockSize), copy(2, blockSize);
    fillSine(b, 0, 0.7f, 440.0f);
    copy.makeCopyOf(b);
    slot->setBypassed(true);
    renderBlock(*slot, b);
    slot->setBypassed(false);
    renderBlock(*slot, b);

    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ(b.getSample(1, i), copy.getSample(1, i));
}

TEST(SlotFX, ModuleListFollowsTheConstrainer)
{
    ModuleTestController mc;
    auto slot = createSlot(mc);
    const auto list = slot->getModuleList();

    for (auto allowed : { "SimpleGain", "Limiter", "Dynamics", "EmptyFX", "SendFX" })
        EXPECT_TRUE(list.contains(allowed)) << allowed;

    for (auto refused : { "PolyphonicFilter", "PolyshapeFX", "HarmonicFilter", "HarmonicFilterMono", "StereoFX", "RouteFX",
                          "SlotFX" })
        EXPECT_FALSE(list.contains(refused)) << refused;

    EXPECT_LT(list.indexOf("SimpleGain"), list.indexOf("Limiter")); // the effect factory's order
}

TEST(SlotFX, LoadsByTypeNameAndClearsOnRefusedOrUnknownNames)
{
    ModuleTestController mc;
    auto slot = createSlot(mc);

    EXPECT_TRUE(slot->setEffect("SimpleGain", false));
    auto gain = dynamic_cast<GainEffect*>(slot->getCurrentEffect());
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->getId(), "FX1_SimpleGain");
    EXPECT_EQ(gain->getParentProcessorLink(), slot.get());
    EXPECT_EQ(gain->getSampleRate(), rate);
    EXPECT_EQ(slot->getCurrentEffectId(), "SimpleGain");
    EXPECT_FALSE(slot->isClearSlot());

    EXPECT_TRUE(slot->setEffect("SimpleGain", false));
    EXPECT_EQ(slot->getCurrentEffect(), gain);

    for (auto name : { "StereoFX", "NoSuchEffect", "" })
    {
        ASSERT_TRUE(slot->setEffect("Dynamics", false));
        EXPECT_FALSE(slot->setEffect(name, false)) << name;
        EXPECT_EQ(slot->getCurrentEffectId(), "No Effect");
        EXPECT_NE(dynamic_cast<EmptyFX*>(slot->getCurrentEffect()), nullptr);
    }

    slot->clearEffect();
    EXPECT_TRUE(slot->setEffect("SimpleGain", false));
    EXPECT_EQ(slot->getCurrentEffectId(), "SimpleGain");
}

TEST(SlotFX, NeverInstallsAVoiceEffectAsMasterEffect)
{
    TestModuleRegistrations registrations;
    ModuleTestController mc;
    auto slot = createSlot(mc);

    // A polyphonic type passes the constrainer (like the scripted and compiled polyphonic effects)...
    ASSERT_TRUE(slot->getModuleList().contains("TestVoiceFx"));
    ASSERT_TRUE(slot->setEffect("SimpleGain", false));

    // ...but it is refused when it turns out not to be a master effect.
    EXPECT_FALSE(slot->setEffect("TestVoiceFx", false));
    EXPECT_EQ(slot->getCurrentEffectId(), "No Effect");
    EXPECT_NE(dynamic_cast<EmptyFX*>(slot->getCurrentEffect()), nullptr);

    juce::AudioSampleBuffer b(2, blockSize);
    fillSine(b, 0, 0.5f, 100.0f);
    const float before = b.getSample(0, 100);
    renderBlock(*slot, b);
    EXPECT_EQ(b.getSample(0, 100), before);
}

TEST(SlotFX, StateRestoresTheWrappedEffectAndItsAttributes)
{
    ModuleTestController mc;
    auto source = createSlot(mc);
    ASSERT_TRUE(source->setEffect("Dynamics", false));
    source->getCurrentEffect()->setAttribute(DynamicsEffect::CompressorThreshold, -32.8f, juce::dontSendNotification);

    const auto state = source->exportAsValueTree();
    EXPECT_EQ(state.getChildWithName("ChildProcessors").getNumChildren(), 1);

    auto slot = createSlot(mc);
    slot->restoreFromValueTree(state);
    EXPECT_EQ(slot->getCurrentEffectId(), "Dynamics");
    ASSERT_NE(dynamic_cast<DynamicsEffect*>(slot->getCurrentEffect()), nullptr);
    EXPECT_NEAR(slot->getCurrentEffect()->getAttribute(DynamicsEffect::CompressorThreshold), -32.8f, 1e-4f);

    // A child of a type the slot may not load leaves it empty.
    auto refused = state.createCopy();
    refused.getChildWithName("ChildProcessors").getChild(0).setProperty("Type", "StereoFX", nullptr);
    slot->restoreFromValueTree(refused);
    EXPECT_EQ(slot->getCurrentEffectId(), "No Effect");
}

TEST(SlotFX, SwapExchangesWhatTwoSlotsPlayWithoutRenaming)
{
    ModuleTestController mc;
    auto a = createSlot(mc, "A");
    auto b = createSlot(mc, "B");
    ASSERT_TRUE(a->setEffect("SimpleGain", false));
    ASSERT_TRUE(b->setEffect("Dynamics", false));
    auto gain = a->getCurrentEffect();

    EXPECT_TRUE(a->swap(b.get()));
    EXPECT_EQ(a->getCurrentEffectId(), "Dynamics");
    EXPECT_EQ(b->getCurrentEffectId(), "SimpleGain");
    EXPECT_EQ(b->getCurrentEffect(), gain);
    EXPECT_EQ(gain->getId(), "A_SimpleGain");
    EXPECT_FALSE(a->swap(nullptr));
}

TEST(SlotFX, SwapWhileRenderingCrossfadesWithoutAClick)
{
    ModuleTestController mc;
    auto slot = createSlot(mc);
    slot->setIsOnAir(true);

    // A 1 kHz sine moves at most this much from one sample to the next.
    constexpr float amplitude = 0.5f, freq = 1000.0f;
    const float sineStep = amplitude * juce::MathConstants<float>::twoPi * freq / (float) rate;

    constexpr int numBlocks = 400;
    std::vector<float> output((size_t) (numBlocks * blockSize));
    std::atomic<int> blocksDone { 0 };
    std::atomic<int> swaps { 0 };

    // Until eight swaps were asked for, the audio thread renders at most 50 blocks past the last
    // one: a slow build or a busy machine cannot let it finish before the swaps happen.
    constexpr int blocksPerSwap = 50, pacedSwaps = 8;

    std::thread audio([&]
    {
        juce::AudioSampleBuffer b(2, blockSize);

        for (int block = 0; block < numBlocks; ++block)
        {
            while (swaps < pacedSwaps && block >= (swaps + 1) * blocksPerSwap)
                std::this_thread::sleep_for(std::chrono::microseconds(100));

            fillSine(b, (int64_t) block * blockSize, amplitude, freq);
            renderBlock(*slot, b);
            std::copy(b.getReadPointer(0), b.getReadPointer(0) + blockSize, output.begin() + block * blockSize);
            blocksDone = block + 1;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });

    // Levels differ between these: the mda limiter adds its output trim, the empty effect passes.
    const char* sequence[] = { "Limiter", "EmptyFX", "Limiter", "SimpleGain", "Limiter", "Dynamics", "Limiter" };

    while (blocksDone < numBlocks - 40)
    {
        EXPECT_TRUE(slot->setEffect(sequence[swaps % 7], false));
        ++swaps;
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }

    audio.join();

    // A swap asked for while the last blocks rendered completes with the next ones. The message
    // thread collects what was replaced between them, as the slot's timer does: a slow audio thread
    // may still have had the previous effect to hand back when the last swap was asked for.
    {
        juce::AudioSampleBuffer b(2, blockSize);

        for (int block = 0; block < 10; ++block)
        {
            fillSine(b, (int64_t) (numBlocks + block) * blockSize, amplitude, freq);
            renderBlock(*slot, b);
            slot->collectReplacedEffects();
        }
    }

    EXPECT_GT(swaps.load(), 5);
    EXPECT_FALSE(slot->isSwapPending());

    // The limiter's output trim alone is a jump of 0.58 x the signal; a crossfade of 20 ms spreads it.
    float largestStep = 0.0f;

    for (size_t i = 1; i < output.size(); ++i)
        largestStep = std::max(largestStep, std::abs(output[i] - output[i - 1]));

    EXPECT_LT(largestStep, sineStep * 1.7f + 0.01f);
    const float peak = *std::max_element(output.begin() + (numBlocks - 10) * blockSize, output.end());
    EXPECT_GT(peak, 0.2f);
}

TEST(SlotFX, RenderPathTakesNoEngineLock)
{
    ModuleTestController mc;
    auto slot = createSlot(mc);
    slot->setIsOnAir(true);
    ASSERT_TRUE(slot->setEffect("Dynamics", false));

    // The loading side holds every lock the tree uses; the audio side must still get through,
    // including the hand-over of a new effect.
    ScopedEngineLock iterator(mc, LockHelpers::IteratorLock);
    ScopedEngineLock audioLock(mc, LockHelpers::AudioLock);
    const juce::ScopedLock processorLock(slot->getProcessorLock());
    ASSERT_TRUE(slot->setEffect("SimpleGain", false));

    auto rendered = std::async(std::launch::async, [&]
    {
        juce::AudioSampleBuffer b(2, blockSize);

        for (int i = 0; i < 20; ++i)
        {
            fillSine(b, i * blockSize, 0.5f, 200.0f);
            renderBlock(*slot, b);
        }

        return true;
    });

    ASSERT_EQ(rendered.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(rendered.get());
    slot->collectReplacedEffects();
    EXPECT_FALSE(slot->isSwapPending());
    EXPECT_EQ(slot->getCurrentEffectId(), "SimpleGain");
}
