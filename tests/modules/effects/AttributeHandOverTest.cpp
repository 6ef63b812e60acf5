#include <gtest/gtest.h>

#include "modules/effects/EffectTestHelpers.h"
#include "modules/effects/HardcodedMasterFX.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace mivo;
using namespace mivo::test;

// The product's master effects (its slots, the dynamics, the limiter and the gain) get their
// attributes from the scripting thread, the host and preset loads while the audio thread renders:
// each value is handed over whole (the thread sanitizer build checks that no access races) and
// the last one set is the one that stays.
namespace
{
using namespace mivo::test::effect_rig;

struct Case
{
    const char* type;
    const char* network; // for a slot
    std::vector<std::pair<int, std::pair<float, float>>> attributes; // index, two values to alternate
};

const Case cases[] = {
    { "SimpleGain", "", { { 0, { -12.0f, 3.0f } }, { 1, { 0.0f, 20.0f } }, { 2, { 50.0f, 150.0f } }, { 3, { -40.0f, 40.0f } }, { 4, { 0.0f, 1.0f } } } },
    { "Dynamics", "", { { 0, { 0.0f, 1.0f } }, { 1, { -60.0f, -20.0f } }, { 2, { 1.0f, 10.0f } }, { 3, { 20.0f, 200.0f } },
                        { 5, { 0.0f, 1.0f } }, { 6, { -30.0f, -6.0f } }, { 7, { 2.0f, 8.0f } }, { 8, { 1.0f, 30.0f } },
                        { 9, { 50.0f, 300.0f } }, { 11, { 0.0f, 1.0f } }, { 12, { 0.0f, 1.0f } }, { 13, { -12.0f, -1.0f } },
                        { 14, { 0.5f, 5.0f } }, { 15, { 10.0f, 100.0f } }, { 17, { 0.0f, 1.0f } } } },
    { "Limiter", "", { { 0, { 0.2f, 0.8f } }, { 1, { 0.3f, 0.7f } }, { 2, { 0.1f, 0.9f } }, { 3, { 0.2f, 0.6f } }, { 4, { 0.0f, 1.0f } } } },
    { "Hardcoded Master FX", "Delay", { { 0, { 0.1f, 0.4f } }, { 1, { 0.2f, 0.6f } } } },
};
} // namespace

TEST(MasterEffectAttributes, ValuesSetFromAnotherThreadWhileAudioRunsAreHandedOverWhole)
{
    for (const auto& c : cases)
    {
        ModuleTestController mc;
        auto fx = createPreparedEffect<MasterEffectProcessor>(mc, c.type, "FX", rate, blockSize);
        ASSERT_NE(fx, nullptr) << c.type;

        if (auto* slot = dynamic_cast<HardcodedMasterFX*>(fx.get()); slot != nullptr)
            ASSERT_TRUE(slot->setEffect(c.network, false)) << c.network;

        // A script's callbacks: every attribute, again and again, for as long as the audio thread
        // renders a few blocks (the count is read relaxed, so it orders nothing), then the second
        // values last.
        std::atomic<int> blocksRendered { 0 };
        std::atomic<bool> settingDone { false };

        std::thread setter([&] {
            for (int round = 0; blocksRendered.load(std::memory_order_relaxed) < 20; ++round)
                for (const auto& [index, values] : c.attributes)
                    set(*fx, index, round % 2 == 0 ? values.first : values.second);

            for (const auto& [index, values] : c.attributes)
                set(*fx, index, values.second);

            settingDone.store(true, std::memory_order_release);
        });

        // Fresh input each block: a silent one would suspend the effect.
        const auto input = stereoSine(0.5f, 220.0f, blockSize, rate);
        juce::AudioSampleBuffer b(2, blockSize);

        while (! settingDone.load(std::memory_order_acquire))
        {
            b.makeCopyOf(input, true);
            renderMaster(*fx, b);
            blocksRendered.fetch_add(1, std::memory_order_relaxed);
        }

        setter.join();

        for (const auto& [index, values] : c.attributes)
            EXPECT_NEAR(fx->getAttribute(index), values.second, 1e-3f) << c.type << " attribute " << index;

        // The audio thread goes on with the settings it was given.
        b.makeCopyOf(input, true);
        renderMaster(*fx, b);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_TRUE(std::isfinite(b.getSample(ch, i))) << c.type;
    }
}
