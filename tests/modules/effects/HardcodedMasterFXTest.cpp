/*
 * Takes hosted DSP networks through loading by id, parameters, rendering, saving, swapping and
 * failed loads. Audio is rendered block by block under a real-time guard, while loads and swaps
 * happen outside it, between renders. A network that was replaced or removed can still be heard
 * during a short fade, so tests measure the later part of a buffer. Besides the master effect, a
 * bare polyphonic host and a time-variant modulator show which networks a host refuses and which
 * it loads but doesn't run.
 */
#include <gtest/gtest.h>

#include "common/RealtimeGuard.h"
#include "modules/effects/EffectTestHelpers.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "modules/modulators/HardcodedTimeVariantModulator.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace mivo;
using namespace mivo::test;

namespace
{
using namespace mivo::test::effect_rig;

std::unique_ptr<HardcodedMasterFX> createHost(ModuleTestController& mc, const juce::String& id = "HardcodedMasterFX1")
{
    return createPreparedEffect<HardcodedMasterFX>(mc, "Hardcoded Master FX", id, rate, blockSize);
}

/** Renders the buffer block by block through the effect inside a real-time guard. */
void render(HardcodedMasterFX& fx, juce::AudioSampleBuffer& b)
{
    RealtimeGuard guard;
    forEachBlock(b, blockSize, [&](juce::AudioSampleBuffer& view, int) { renderMaster(fx, view); });
    EXPECT_EQ(guard.report(), RealtimeReport {});
}

/** A polyphonic host without a module around it: enough to load and prepare networks. */
struct PolyHost : HardcodedSwappableEffect
{
    // Prepared right in the constructor, so the rate and block size are already known when
    // setEffect loads a network.
    PolyHost() : HardcodedSwappableEffect(nullptr, true) { prepareHost(rate, blockSize); }
};
} // namespace

TEST(HardcodedMasterFX, LoadsANetworkByIdAndItsParametersBecomeTheAttributes)
{
    ModuleTestController mc;
    auto fx = createHost(mc);
    ASSERT_NE(fx, nullptr);

    EXPECT_EQ(fx->getName(), "HardcodedMasterFX");
    EXPECT_EQ(fx->getDescription(), "A master effect wrapper around a compiled DSP network");
    EXPECT_EQ(fx->getCurrentEffectId(), "No network");
    EXPECT_EQ(fx->getNumChildProcessors(), 9);
    EXPECT_EQ(fx->getChildProcessor(0)->getId(), "P1 Modulation");
    EXPECT_EQ(fx->getChildProcessor(8)->getId(), "P9 Modulation");
    EXPECT_EQ(fx->getModuleList(), project::Factory::getNetworkIds());

    ASSERT_TRUE(fx->setEffect("Delay", false));
    EXPECT_EQ(fx->getCurrentEffectId(), "Delay");
    EXPECT_EQ(fx->getNumParameters(), 3);

    const char* names[] = { "Time", "Mix", "Feedback" };
    const float defaults[] = { 8.0f, 0.35f, 0.4f };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(fx->getIdentifierForParameterIndex(i).toString(), names[i]);
        EXPECT_FLOAT_EQ(fx->getAttribute(i), defaults[i]);
    }

    const auto properties = fx->getParameterProperties();
    ASSERT_EQ(properties.size(), 3);
    EXPECT_EQ(properties[1]["text"].toString(), "Mix");
    EXPECT_FLOAT_EQ((float) properties[1]["middlePosition"], 0.5f);

    EXPECT_TRUE(fx->setEffect("Delay", false)) << "the same id again";
    // A failed load doesn't fall back to the network before it: Delay was loaded and is gone
    // afterwards.
    EXPECT_FALSE(fx->setEffect("Nope", false));
    EXPECT_EQ(fx->getCurrentEffectId(), "");
    EXPECT_FALSE(fx->hasNetwork());

    EXPECT_TRUE(fx->setEffect("Width", false));
    fx->clearEffect();
    EXPECT_FALSE(fx->hasNetwork());
}

TEST(HardcodedMasterFX, AParameterBehindASkewedMapTellsTheRangeItShowsIn)
{
    ModuleTestController mc;
    auto fx = createHost(mc);
    ASSERT_TRUE(fx->setEffect("Filter", false));
    const auto properties = fx->getParameterProperties();
    ASSERT_EQ(properties.size(), 2);

    // The high-pass stays 0..1 for what stores it; its knob shows the cutoff the map gives.
    const auto& highPass = properties[0];
    EXPECT_EQ(highPass["text"].toString(), "HighPass");
    EXPECT_FLOAT_EQ((float) highPass["min"], 0.0f);
    EXPECT_FLOAT_EQ((float) highPass["max"], 1.0f);
    EXPECT_EQ(highPass["mode"].toString(), "Frequency");
    EXPECT_FLOAT_EQ((float) highPass["shownMin"], 20.0f);
    EXPECT_FLOAT_EQ((float) highPass["shownMax"], 20000.0f);
    EXPECT_NEAR((double) highPass["shownSkew"], 0.323803, 1.0e-6);
    // The value at the middle of the knob: the skew turns 0.5 into 0.5^(1 / 0.323803), about
    // 0.11758, and 20 + 19980 * 0.11758 is about 2369 Hz.
    EXPECT_NEAR((double) highPass["shownMiddle"], 20.0 + 19980.0 * std::pow(0.5, 1.0 / 0.323803), 0.01);

    // The low-pass is in Hz itself.
    EXPECT_FALSE(properties[1].hasProperty("shownMin"));
    EXPECT_EQ(properties[1]["mode"].toString(), "Frequency");
}

TEST(HardcodedMasterFX, ProcessesTheStereoPairThroughTheNetwork)
{
    ModuleTestController mc;
    auto fx = createHost(mc);
    ASSERT_TRUE(fx->setEffect("Width", false));
    set(*fx, 0, 0.0f); // mono

    // Right is the negated left, so the mono sum is zero and a Width of 0 has to leave silence.
    // Only samples from 2048 on are measured, past the start where the output may still be
    // settling.
    auto b = stereoSine(0.5f, 200.0f, 4096, rate, -1.0f); // pure side
    render(*fx, b);
    EXPECT_LT(b.getMagnitude(0, 2048, 2048), 1e-4f) << "the side is gone";

    // Without a network the audio passes.
    fx->clearEffect();
    auto c = stereoSine(0.5f, 200.0f, 4096, rate, -1.0f);
    auto original = c;
    render(*fx, c);
    // Sample 4000 is near the end of the buffer, where the cleared network must no longer be
    // heard.
    EXPECT_FLOAT_EQ(c.getSample(1, 4000), original.getSample(1, 4000));
}

TEST(HardcodedMasterFX, DelayStateIsSavedAndRestored)
{
    ModuleTestController mc;
    auto fx = createHost(mc);
    ASSERT_TRUE(fx->setEffect("Delay", false));
    set(*fx, 0, 5.0f);
    set(*fx, 2, 0.75f);

    const auto state = fx->exportAsValueTree();
    EXPECT_EQ(state["Network"].toString(), "Delay");
    EXPECT_DOUBLE_EQ((double) state["Time"], 5.0);
    EXPECT_DOUBLE_EQ((double) state["Feedback"], 0.75);

    auto other = createHost(mc, "HardcodedMasterFX2");
    other->restoreFromValueTree(state);
    EXPECT_EQ(other->getCurrentEffectId(), "Delay");
    EXPECT_FLOAT_EQ(other->getAttribute(0), 5.0f);
    EXPECT_FLOAT_EQ(other->getAttribute(1), 0.35f) << "a missing key takes the default";
    EXPECT_FLOAT_EQ(other->getAttribute(2), 0.75f);

    // A state naming a network this build lacks is handed back unchanged.
    auto unknown = state.createCopy();
    unknown.setProperty("Network", "Flanger", nullptr);
    unknown.setProperty("Speed", 0.3, nullptr);
    // Delay is still loaded in this host, so the restore must also drop the current network, and
    // the export must give back the whole unknown state, Speed included.
    other->restoreFromValueTree(unknown);
    EXPECT_FALSE(other->hasNetwork());
    EXPECT_TRUE(other->exportAsValueTree().isEquivalentTo(unknown));

    // A caller editing what it was handed (a preset strips the editor states) leaves the kept state alone.
    auto edited = other->exportAsValueTree();
    edited.removeAllChildren(nullptr);
    edited.setProperty("Speed", 0.9, nullptr);
    EXPECT_TRUE(other->exportAsValueTree().isEquivalentTo(unknown));

    // Once a network of this build takes a state, nothing of the unknown one comes back.
    other->restoreFromValueTree(state);
    EXPECT_EQ(other->getCurrentEffectId(), "Delay");
    EXPECT_FALSE(other->exportAsValueTree().hasProperty("Speed"));
    EXPECT_EQ(other->exportAsValueTree()["Network"].toString(), "Delay");
}

TEST(HardcodedMasterFX, SwappingTheNetworkWhileAudioRunsDoesNotClick)
{
    ModuleTestController mc;
    auto fx = createHost(mc);
    ASSERT_TRUE(fx->setEffect("Width", false));
    set(*fx, 0, 0.0f); // the right channel carries half the left

    constexpr int length = blockSize * 40;
    juce::AudioSampleBuffer b(2, length);

    for (int i = 0; i < length; ++i)
    {
        // Only the left channel has signal, so whatever appears on the right comes from the
        // network. Width at 0 puts half the left there, a sine of amplitude 0.25; Saturation at 0
        // leaves it silent.
        b.setSample(0, i, 0.5f * (float) std::sin(juce::MathConstants<double>::twoPi * 100.0 * i / rate));
        b.setSample(1, i, 0.0f);
    }

    // Each range has a guard of its own, so the setEffect call between the two ranges isn't in
    // either report. The views point into b, so blocks are rendered in place and the result can be
    // scanned as one signal.
    auto renderRange = [&](int firstBlock, int lastBlock) {
        RealtimeGuard guard;

        for (int k = firstBlock; k < lastBlock; ++k)
        {
            float* channels[2] = { b.getWritePointer(0, k * blockSize), b.getWritePointer(1, k * blockSize) };
            juce::AudioSampleBuffer view(channels, 2, blockSize);
            renderMaster(*fx, view);
        }

        EXPECT_EQ(guard.report(), RealtimeReport {});
    };

    renderRange(0, 10);
    ASSERT_TRUE(fx->setEffect("Saturation", false));
    set(*fx, 0, 0.0f); // passes the signal: the right channel is silent again
    renderRange(10, 40);

    float largestStep = 0.0f;

    for (int i = 1; i < length; ++i)
        largestStep = juce::jmax(largestStep, std::abs(b.getSample(1, i) - b.getSample(1, i - 1)));

    // At 48 kHz, for example, a 100 Hz sine of amplitude 0.25 moves by at most about 0.0033 per
    // sample, well under the limit, while a hard cut could jump by up to 0.25.
    EXPECT_LT(largestStep, 0.01f) << "a 20 ms crossfade instead of a jump";
    EXPECT_LT(b.getMagnitude(1, length - blockSize, blockSize), 1e-6f) << "the new network alone";

    // Called outside the guard and after 30 blocks on the new network, when the fade is over and
    // nothing of the swap may be left pending.
    fx->collectRetiredNetworks();
    EXPECT_FALSE(fx->isSwapPending());
}

TEST(HardcodedMasterFX, SuspendsAfterHalfASecondOfSilence)
{
    ModuleTestController mc;
    auto fx = createHost(mc);
    ASSERT_TRUE(fx->setEffect("Saturation", false));

    // One second of samples, twice the half second that suspending takes.
    auto silent = stereoConstant(0.0f, 0.0f, (int) rate);
    render(*fx, silent);
    EXPECT_TRUE(fx->isCurrentlySuspended());

    auto loud = stereoSine(0.5f, 440.0f, blockSize, rate);
    render(*fx, loud);
    EXPECT_FALSE(fx->isCurrentlySuspended());
    // The block that wakes the effect must itself be heard, not lost to the waking.
    EXPECT_GT(loud.getMagnitude(0, 0, blockSize), 0.1f);
}

TEST(HardcodedMasterFX, AttributeIndicesWithoutStorageAreIgnored)
{
    ModuleTestController mc;
    auto fx = createHost(mc);
    ASSERT_TRUE(fx->setEffect("Reverb", false));

    // 16 is the first index past the storage. The others lie below zero or further beyond, with
    // the smallest int among them because arithmetic on it overflows easily.
    for (int index : { -1, 16, 17, 1000, std::numeric_limits<int>::min() })
    {
        set(*fx, index, 0.9f);
        EXPECT_FLOAT_EQ(fx->getAttribute(index), 0.0f) << index;
    }

    // Parameter 0 still reads 0.25, so none of the 0.9 writes landed on it. Index 15, the last one
    // before the rejected 16, reads 0 as well.
    EXPECT_FLOAT_EQ(fx->getAttribute(0), 0.25f);
    EXPECT_FLOAT_EQ(fx->getAttribute(15), 0.0f);
}

TEST(HardcodedMasterFX, AFailedLoadLeavesNoNetworkAndTheOldOneFadesOut)
{
    ModuleTestController mc;
    auto fx = createHost(mc);
    ASSERT_TRUE(fx->setEffect("Chorus", false));

    EXPECT_FALSE(fx->setEffect("NoSuchNetwork", false));
    EXPECT_FALSE(fx->hasNetwork());
    EXPECT_EQ(fx->getCurrentEffectId(), "");
    EXPECT_EQ(fx->getNumParameters(), 0);

    // The old network fades out, then the audio passes unchanged.
    auto b = stereoSine(0.5f, 440.0f, 4096, rate);
    auto original = b;
    render(*fx, b);

    // Starts past the fade and steps by 17, a spot check over the second half.
    for (int i = 2048; i < 4096; i += 17)
        EXPECT_FLOAT_EQ(b.getSample(0, i), original.getSample(0, i));
}

TEST(HardcodedSwappableEffect, ANetworkTheHostCannotRunIsDiscardedNotKeptHalfMade)
{
    PolyHost host;
    // Loaded first so that the refused load has a working network to replace: a host that kept the
    // old one, or the new one half made, would still report a network below.
    ASSERT_TRUE(host.setEffect("Chorus", false));
    ASSERT_TRUE(host.hasNetwork());

    // Built by the factory, refused by the polyphonic host while it is prepared.
    EXPECT_FALSE(host.setEffect("Delay", false));
    EXPECT_FALSE(host.hasNetwork());
    EXPECT_EQ(host.getCurrentEffectId(), "");
    EXPECT_EQ(host.getNumNetworkParameters(), 0);
    EXPECT_FALSE(host.getLastError().isEmpty());
}

TEST(HardcodedSwappableEffect, APolyphonicHostRefusesTheIllegalPolyVariantsWithError15)
{
    PolyHost host;

    // One host takes all three refusals in turn, so a refusal must leave it able to try again. The
    // reason is read from getLastError, as setEffect may not let an exception out.
    for (auto id : { "Delay", "Saturation", "Tone" })
    {
        EXPECT_NO_THROW(EXPECT_FALSE(host.setEffect(id, false)) << id);
        EXPECT_FALSE(host.hasNetwork());
        EXPECT_TRUE(host.getLastError().contains("Can't use this node in a polyphonic network")) << host.getLastError();
    }

    // The networks without a per-voice form run as one instance.
    EXPECT_TRUE(host.setEffect("Reverb", false));
    // A load that succeeds must clear the error the last refusal left.
    EXPECT_TRUE(host.getLastError().isEmpty());

    // Swapping with a host of the other kind is refused.
    ModuleTestController mc;
    auto fx = createHost(mc);
    EXPECT_FALSE(fx->swap(&host));
    EXPECT_FALSE(host.swap(fx.get()));
}

TEST(HardcodedMasterFX, SwapExchangesNetworksAndCannotDeadlock)
{
    ModuleTestController mc;
    auto a = createHost(mc, "A");
    auto b = createHost(mc, "B");
    ASSERT_TRUE(a->setEffect("Delay", false));
    ASSERT_TRUE(b->setEffect("Width", false));
    set(*a, 2, 0.9f);

    ASSERT_TRUE(a->swap(b.get()));
    EXPECT_EQ(a->getCurrentEffectId(), "Width");
    EXPECT_EQ(b->getCurrentEffectId(), "Delay");
    // Delay has three parameters and Width one, so the count shows which network a now holds. The
    // Feedback of 0.9 set on a must have moved to b with its network, not gone back to the default
    // 0.4.
    EXPECT_EQ(a->getNumParameters(), 1);
    EXPECT_EQ(b->getIdentifierForParameterIndex(2).toString(), "Feedback");
    EXPECT_FLOAT_EQ(b->getAttribute(2), 0.9f);

    // The swapped networks run in their new hosts.
    auto x = stereoSine(0.5f, 200.0f, 4096, rate, -1.0f);
    set(*a, 0, 0.0f);
    render(*a, x);
    EXPECT_LT(x.getMagnitude(0, 2048, 2048), 1e-4f);

    // Opposite swaps from two threads at once: one lock order, so both finish.
    std::atomic<int> done { 0 };
    // If each swap took its own host's lock first, the two threads could wait for each other
    // forever, and the test would hang in join instead of failing an EXPECT.
    std::thread t1([&] {
        for (int i = 0; i < 500; ++i)
            a->swap(b.get());
        ++done;
    });
    std::thread t2([&] {
        for (int i = 0; i < 500; ++i)
            b->swap(a.get());
        ++done;
    });
    t1.join();
    t2.join();
    EXPECT_EQ(done.load(), 2);

    // Which host ends up with which network isn't checked, only that neither was lost or doubled.
    const juce::StringArray ids { a->getCurrentEffectId(), b->getCurrentEffectId() };
    EXPECT_TRUE(ids.contains("Delay") && ids.contains("Width"));
}

TEST(HardcodedTimeVariantModulator, ATwoChannelNetworkLoadsButLeavesTheValuesAlone)
{
    ModuleTestController mc;
    HardcodedTimeVariantModulator m(&mc, "Mod", Modulation::GainMode);
    m.prepareToPlay(rate, blockSize);
    EXPECT_DOUBLE_EQ(m.getControlRate(), 6000.0);

    ASSERT_TRUE(m.setEffect("Reverb", false));
    EXPECT_TRUE(m.hasNetwork());
    EXPECT_EQ(m.getIdentifierForParameterIndex(0).toString(), "Mix");

    // The modulator holds one value for eight samples, so a block has blockSize / 8 of them. All
    // are filled beforehand, and value 5 is the one sampled to show that nothing was written over
    // them.
    juce::FloatVectorOperations::fill(m.getValueBuffer(), 0.7f, blockSize / 8);
    m.calculateBlock(0, blockSize / 8);
    EXPECT_FLOAT_EQ(m.getValueBuffer()[5], 0.7f) << "the one-channel modulator never runs a stereo network";

    // The network isn't run but still belongs to the state, so saving must not drop it.
    const auto state = m.exportAsValueTree();
    EXPECT_EQ(state["Network"].toString(), "Reverb");
}

TEST(HardcodedMasterFX, EveryBuiltNetworkRendersFiniteAudioWithItsDefaults)
{
    // Kept by hand: a new network is rendered here only once its id is added.
    for (auto id : { "Chorus", "Delay", "Reverb", "Saturation", "Tone", "Width" })
    {
        ModuleTestController mc;
        auto fx = createHost(mc);
        ASSERT_TRUE(fx->setEffect(id, false)) << id;

        auto b = stereoSine(0.5f, 220.0f, blockSize * 20, rate);
        render(*fx, b);

        bool finite = true;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                finite = finite && std::isfinite(b.getSample(c, i));

        EXPECT_TRUE(finite) << id;
        // Silence is finite too, so the last ten blocks must also carry a signal.
        EXPECT_GT(b.getMagnitude(0, blockSize * 10, blockSize * 10), 0.01f) << id;
    }
}
