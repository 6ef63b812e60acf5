/*
 * Checks the nine filter nodes, each in a one-voice and a 256-voice instance, for sound,
 * parameters, voices and display data. A table of factories lets the general tests loop over
 * instances and modes, and an impulse response helper turns a rig into samples that are compared
 * directly or as magnitudes in dB. The remaining tests reach into the node to read a voice's
 * targets or coefficients, since the output alone would not show which voice changed or whether a
 * glide has ended.
 */
#include "SignalNodeRig.h"
#include "common/RealtimeGuard.h"
#include "dsp_network/filters/FilterTestHelpers.h"
#include "dsp_network/nodes/filters/FilterNode.h"

#include <functional>

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
constexpr double sr = 48000.0;

// One row of the instance table. The factory builds a new rig on each call, so no filter state
// passes from one check to the next. numModes bounds the mode loops and is also the expected
// number of mode names.
struct FilterCase
{
    const char* id;
    std::function<SignalNodeRig()> make;
    int numModes;
};

template <template <int> class F, int NV>
std::function<SignalNodeRig()> maker()
{
    // Returns a function, not a rig, so a direct use needs two pairs of parentheses: the first
    // gets the factory and the second builds the rig.
    return [] { return SignalNodeRig::make<F<NV>>(); };
}

/** The nine ids, each in its one-voice and 256-voice instance. */
std::vector<FilterCase> allInstances()
{
    std::vector<FilterCase> cases;

    // Adds the two instances of an id with the same mode count, so the table ends up with 18 rows.
    auto both = [&cases](const char* id, std::function<SignalNodeRig()> mono, std::function<SignalNodeRig()> poly, int modes)
    {
        cases.push_back({ id, std::move(mono), modes });
        cases.push_back({ id, std::move(poly), modes });
    };

    both("svf", maker<filters::svf, 1>(), maker<filters::svf, 256>(), 5);
    both("svf_eq", maker<filters::svf_eq, 1>(), maker<filters::svf_eq, 256>(), 5);
    both("biquad", maker<filters::biquad, 1>(), maker<filters::biquad, 256>(), 6);
    both("one_pole", maker<filters::one_pole, 1>(), maker<filters::one_pole, 256>(), 2);
    both("ring_mod", maker<filters::ring_mod, 1>(), maker<filters::ring_mod, 256>(), 1);
    both("allpass", maker<filters::allpass, 1>(), maker<filters::allpass, 256>(), 1);
    both("ladder", maker<filters::ladder, 1>(), maker<filters::ladder, 256>(), 1);
    both("moog", maker<filters::moog, 1>(), maker<filters::moog, 256>(), 3);
    both("linkwitzriley", maker<filters::linkwitzriley, 1>(), maker<filters::linkwitzriley, 256>(), 3);
    return cases;
}

/** Stereo impulse response of a node set to (mode, frequency) without smoothing, by blocks or frames.
    The impulse comes after a run-in, so designs whose coefficients glide have settled. */
std::vector<float> nodeImpulseResponse(SignalNodeRig& rig, int mode, double frequency, bool frames, int length = 8192)
{
    // Length of the silence before the impulse, which is cut off again on return.
    constexpr int runIn = 2048;
    rig.set("Smoothing", 0.0);
    rig.set("Mode", mode);
    rig.set("Frequency", frequency);
    // About 1 / sqrt(2), the Butterworth value, for which a second-order low-pass is 3.01 dB down
    // at its cutoff.
    rig.set("Q", 0.7071);
    rig.prepare(sr, 2);

    auto d = impulse(2, runIn + length, runIn);
    rig.run(d, frames);
    // Not an ASSERT, because those return without a value and this function has to return one.
    EXPECT_EQ(d[0], d[1]) << "both channels share one set of coefficients";
    // Index 0 of the result is the sample at which the impulse went in.
    return std::vector<float>(d[0].begin() + runIn, d[0].end());
}

double magnitudeDb(const std::vector<float>& h, double f) { return mivo::test::toDb(std::abs(mivo::test::dtft(h, f, sr))); }
} // namespace

TEST(SignalFilterNodes, EveryInstanceFiltersBlocksAndFramesAlikeInEveryMode)
{
    for (auto& c : allInstances())
    {
        for (int mode = 0; mode < c.numModes; ++mode)
        {
            SCOPED_TRACE(std::string(c.id) + " mode " + std::to_string(mode));
            // Two rigs, because a filter keeps state and the second run would otherwise start with
            // the tail of the first.
            auto blockRig = c.make();
            auto frameRig = c.make();
            const auto blocks = nodeImpulseResponse(blockRig, mode, 2000.0, false, 4096);
            const auto frames = nodeImpulseResponse(frameRig, mode, 2000.0, true, 4096);

            double peak = 0.0;

            for (size_t i = 0; i < blocks.size(); ++i)
            {
                ASSERT_TRUE(std::isfinite(blocks[i]));
                ASSERT_NEAR(blocks[i], frames[i], 1.0e-4) << "sample " << i;
                peak = std::max(peak, (double) std::abs(blocks[i]));
            }

            // Two silent outputs would agree perfectly, so the comparison above needs this lower
            // limit on the peak.
            EXPECT_GT(peak, 1.0e-3) << "the filter passes something";
        }
    }
}

TEST(SignalFilterNodes, MagnitudeResponsesMatchTheirDesigns)
{
    struct Case
    {
        const char* what;
        std::function<SignalNodeRig()> make;
        int mode;
        double crossover;
        std::vector<std::pair<double, double>> expectedDb; // frequency, dB
        double tolerance;
    };

    const double fc = 1000.0;
    // A Linkwitz-Riley slope is two Butterworth stages in a row, so at the crossover it is down 2
    // * 3.01 = 6.02 dB, where the single biquad is down 3.01.
    const std::vector<Case> cases {
        { "LR all-pass is flat", maker<filters::linkwitzriley, 1>(), 2, fc, { { 50, 0 }, { 500, 0 }, { 1000, 0 }, { 4000, 0 }, { 15000, 0 } }, 0.01 },
        { "LR low-pass", maker<filters::linkwitzriley, 1>(), 0, fc, { { 1000, -6.0206 }, { 30, 0 } }, 0.02 },
        { "LR high-pass", maker<filters::linkwitzriley, 256>(), 1, fc, { { 1000, -6.0206 }, { 15000, 0 } }, 0.02 },
        { "SVF all-pass is flat", maker<filters::svf, 1>(), 4, fc, { { 50, 0 }, { 1000, 0 }, { 8000, 0 }, { 15000, 0 } }, 0.01 },
        { "SVF low-pass", maker<filters::svf, 256>(), 0, fc, { { 30, 0 } }, 0.05 },
        { "biquad low-pass", maker<filters::biquad, 1>(), 0, fc, { { 1000, -3.0103 }, { 30, 0 } }, 0.05 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto rig = c.make();
        const auto h = nodeImpulseResponse(rig, c.mode, c.crossover, false);

        for (auto [f, dB] : c.expectedDb)
            EXPECT_NEAR(magnitudeDb(h, f), dB, c.tolerance) << f << " Hz";

        // In this table mode 0 is a low-pass on each filter. 15 kHz is 3.9 octaves above the
        // cutoff, and at 12 dB per octave that is already about 47 dB down.
        if (c.mode == 0)
            EXPECT_LT(magnitudeDb(h, 15000.0), -40.0) << "low-passes stop the top";
    }

    // LR low-pass and high-pass sum to the all-pass: their outputs are in phase at the crossover.
    auto lp = maker<filters::linkwitzriley, 1>()();
    auto hp = maker<filters::linkwitzriley, 1>()();
    auto ap = maker<filters::linkwitzriley, 1>()();
    const auto l = nodeImpulseResponse(lp, 0, fc, false);
    const auto hi = nodeImpulseResponse(hp, 1, fc, false);
    const auto a = nodeImpulseResponse(ap, 2, fc, false);

    // Compares samples and not magnitudes, so a phase error between the two halves would show as
    // well. At the crossover each contributes half the amplitude.
    for (size_t i = 0; i < 2048; ++i)
        ASSERT_NEAR(l[i] + hi[i], a[i], 1.0e-5) << i;
}

TEST(SignalFilterNodes, ParameterListIsTheSameSixEntriesForEveryInstance)
{
    for (auto& c : allInstances())
    {
        SCOPED_TRACE(c.id);
        auto rig = c.make();
        const auto& list = rig.node->getParameterList();
        ASSERT_EQ(list.size(), 6);

        // The order matters as much as the names, since each entry's index must equal its
        // position.
        const char* ids[] = { "Frequency", "Q", "Gain", "Smoothing", "Mode", "Enabled" };
        const float defaults[] = { 1000.0f, 1.0f, 0.0f, 0.01f, 0.0f, 1.0f };

        for (int i = 0; i < 6; ++i)
        {
            EXPECT_EQ(list[i].getId(), ids[i]);
            EXPECT_EQ(list[i].index, i);
            EXPECT_FLOAT_EQ(list[i].defaultValue, defaults[i]);
        }

        // Each centred range puts its centre at the middle.
        EXPECT_NEAR(list[0].getRange().convertTo0to1(1000.0, false), 0.5, 1.0e-5);
        EXPECT_NEAR(list[1].getRange().convertTo0to1(1.0, false), 0.5, 1.0e-5);
        EXPECT_NEAR(list[2].getRange().convertTo0to1(0.0, false), 0.5, 1.0e-5);
        EXPECT_NEAR(list[3].getRange().convertTo0to1(0.1, false), 0.5, 1.0e-5);
        // This skew fits a range of 20 to 20000 with 1000 in the middle: log(0.5) / log(980 /
        // 19980) = 0.2299046.
        EXPECT_NEAR(list[0].skew, 0.2299046f, 1.0e-6f);

        EXPECT_EQ(list[4].valueNames.size(), c.numModes);

        // With a single mode the top would be numModes - 1 = 0, which leaves no range at all. Such
        // filters have a top of 1 and no step instead, while five modes give a top of 4 in steps
        // of 1.
        if (c.numModes == 1)
        {
            EXPECT_EQ(list[4].max, 1.0f);
            EXPECT_EQ(list[4].step, 0.0f);
        }
        else
        {
            EXPECT_EQ(list[4].max, (float) (c.numModes - 1));
            EXPECT_EQ(list[4].step, 1.0f);
        }

        EXPECT_EQ(list[5].valueNames, juce::StringArray({ "Off", "On" }));
        EXPECT_EQ(rig.node->description, "A filter node");
    }

    const auto ladder = maker<filters::ladder, 1>()();
    EXPECT_EQ(ladder.node->getParameterList()[4].valueNames, juce::StringArray("LP24"));
    const auto poly = maker<filters::svf, 256>()();
    const auto mono = maker<filters::svf, 1>()();
    EXPECT_TRUE(poly.node->isPolyphonic);
    EXPECT_FALSE(mono.node->isPolyphonic);
}

TEST(SignalFilterNodes, SettersConvertAndLimitTheirValues)
{
    auto rig = maker<filters::biquad, 1>()();
    // A reference to the filter of voice 0, so each set below can be read back at once. Nothing is
    // prepared here: the targets have to follow without it.
    auto& f = rig.object<filters::biquad<1>>().filter.getVoice(0);

    // -100 dB counts as silence and gives a gain of exactly 0. Just above it the usual conversion
    // holds: -99.9 dB is 10^(-99.9 / 20) = 10^-4.995.
    rig.set("Gain", -100.0);
    EXPECT_EQ(f.getTargetGain(), 0.0);
    rig.set("Gain", -99.9);
    EXPECT_NEAR(f.getTargetGain(), std::pow(10.0, -4.995), 1.0e-15);
    rig.set("Gain", 0.0);
    EXPECT_DOUBLE_EQ(f.getTargetGain(), 1.0);

    rig.set("Q", 10.0);
    EXPECT_DOUBLE_EQ(f.getTargetQ(), 9.999);
    rig.set("Frequency", 10.0);
    EXPECT_DOUBLE_EQ(f.getTargetFrequency(), 20.0);
    // The mode is cut to a whole number, not rounded: 1.999 is still mode 1.
    rig.set("Mode", 1.999);
    EXPECT_EQ(f.getMode(), 1);

    // Half way already counts as on.
    rig.set("Enabled", 0.5);
    EXPECT_TRUE(rig.object<filters::biquad<1>>().isEnabled());
    rig.set("Enabled", 0.0);
    EXPECT_FALSE(rig.object<filters::biquad<1>>().isEnabled());

    juce::IIRCoefficients zero;
    // While switched off, the node reports the same values as default-constructed coefficients,
    // not those of its filter.
    const auto off = rig.object<filters::biquad<1>>().getApproximateCoefficients();

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(off.coefficients[i], zero.coefficients[i]);
}

TEST(SignalFilterNodes, ASwitchedOffNodeLeavesBlocksAndFramesUnchanged)
{
    auto rig = maker<filters::svf, 1>()();
    rig.set("Enabled", 0.0);
    rig.prepare(sr, 2);

    auto d = sine(2, 600, 440.0, sr);
    const auto copy = d;
    rig.processBlocks(d);
    // Runs on the result of the block pass, so the one comparison below covers both ways of
    // processing.
    rig.processFrames(d);
    EXPECT_EQ(d, copy);
}

TEST(SignalFilterNodes, APolyphonicNodeChangesOnlyTheRenderingVoice)
{
    snex::Types::PolyHandler handler(true);
    auto rig = maker<filters::svf, 256>()();
    rig.set("Smoothing", 0.0);
    // The handler goes in with prepare. From then on, the voice it has selected decides which
    // filter state is used and which voices a parameter change reaches.
    rig.prepare(sr, 1, 512, &handler);
    auto& node = rig.object<filters::svf<256>>();

    {
        // Selects voice 7 until the end of this scope, so both the impulse and the frequency
        // change below belong to it.
        snex::Types::PolyHandler::ScopedVoiceSetter voice(handler, 7);
        auto d = impulse(1, 64);
        mivo::test::RealtimeGuard guard;
        rig.processBlocks(d);
        EXPECT_EQ(guard.report(), mivo::test::RealtimeReport {});

        // A change that arrives while voice 7 renders reaches voice 7 only.
        rig.set("Frequency", 500.0);
    }

    EXPECT_EQ(node.filter.getVoice(7).getTargetFrequency(), 500.0);

    // The direct neighbours and both ends of the voice range must still have the default of 1000
    // Hz.
    for (int v : { 0, 6, 8, 255 })
        EXPECT_EQ(node.filter.getVoice(v).getTargetFrequency(), 1000.0) << v;

    // Silence through voice 7 rings on with its state; voice 8 was never touched.
    auto ring = [&](int voice)
    {
        // Zeroing the only non-zero sample leaves a silent block, so whatever comes out was stored
        // in the chosen voice.
        snex::Types::PolyHandler::ScopedVoiceSetter v(handler, voice);
        auto d = impulse(1, 64);
        d[0][0] = 0.0f;
        rig.processBlocks(d);
        return rms(d[0]);
    };

    EXPECT_GT(ring(7), 1.0e-4);
    // Exactly 0 and not merely small: a state shared between voices would leak the impulse into
    // this one.
    EXPECT_EQ(ring(8), 0.0);

    {
        // With all voices selected, the same call reaches each of them, voice 7 with its own
        // earlier value included.
        snex::Types::PolyHandler::ScopedAllVoiceSetter all(handler);
        rig.set("Frequency", 3000.0);
    }

    for (int v : { 0, 7, 100, 255 })
        EXPECT_EQ(node.filter.getVoice(v).getTargetFrequency(), 3000.0) << v;
}

TEST(SignalFilterNodes, BlocksWiderThanSixteenChannelsFilterTheFirstSixteenOnly)
{
    auto rig = maker<filters::one_pole, 1>()();
    rig.set("Frequency", 200.0);
    rig.prepare(sr, 18);

    auto d = sine(18, 512, 5000.0, sr);
    const auto copy = d;
    rig.processBlocks(d);
    rig.processBlocks(d);

    // A 200 Hz one-pole low-pass leaves roughly 200 / 5000, or 4 percent, of a 5 kHz sine, so half
    // the input level is a wide limit.
    for (int c = 0; c < 16; ++c)
        EXPECT_LT(rms(d[(size_t) c], 256), 0.5 * rms(copy[(size_t) c], 256)) << c;

    EXPECT_EQ(d[16], copy[16]);
    EXPECT_EQ(d[17], copy[17]);
}

TEST(SignalFilterNodes, PhaseAllpassStaysStableAtTheHighestQ)
{
    auto rig = maker<filters::allpass, 1>()();
    rig.set("Q", 9.999);
    rig.set("Smoothing", 0.0);
    rig.prepare(sr, 1);

    // Q modulation may push the filter past the parameter's top; the engine limit is 9.999.
    rig.object<filters::allpass<1>>().setQ(12.0);
    // A full second of signal gives a slow growth time to show. The limit of 100 is 200 times the
    // input's peak.
    auto d = sine(1, 48000, 300.0, sr, 0.5f);
    rig.processBlocks(d);

    for (float s : d[0])
        ASSERT_TRUE(std::isfinite(s) && std::abs(s) < 100.0f);
}

TEST(SignalFilterNodes, DisplayFollowsThroughTheFilterDataAndANodeLeavesItWhenDestroyed)
{
    mivo::FilterDataObject::Ptr data = new mivo::FilterDataObject();

    {
        // The rig lives in this inner scope, so the node is destroyed while the data object, held
        // by the outer pointer, lives on and can be asked for its listeners.
        auto rig = maker<filters::biquad, 256>()();
        auto& node = rig.object<filters::biquad<256>>();
        node.bindFilterData(data.get());
        EXPECT_EQ(data->getNumEventListeners(), 1);

        rig.prepare(sr, 2);
        EXPECT_EQ(data->getSampleRate(), sr);

        rig.set("Frequency", 5000.0);
        // The change is only pending at this point; the display coefficients follow when the event
        // is delivered, which the test does by calling the handler itself.
        EXPECT_EQ(data->getPendingType(), mivo::ComplexDataUIUpdaterBase::EventType::ContentChange);

        // What the timer delivers: the coefficients of voice 0 at its targets.
        node.onComplexDataEvent(mivo::ComplexDataUIUpdaterBase::EventType::ContentChange, 0);
        const auto expected = node.filter.getVoice(0).getApproximateCoefficients();

        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(node.getDisplayCoefficients().coefficients[i], expected.coefficients[i]);

        // Other event types change nothing.
        node.onComplexDataEvent(mivo::ComplexDataUIUpdaterBase::EventType::DisplayPosition, 0);
        // One update for the content change and none for the display position.
        EXPECT_EQ(node.getNumDisplayUpdates(), 1);
    }

    // No stale entry is left behind for the next node to trip over.
    EXPECT_EQ(data->getNumEventListeners(), 0);
}

TEST(SignalFilterNodes, TheEqualiserGlidesToItsTargetsAndRestsThere)
{
    auto rig = maker<filters::svf_eq, 1>()();
    // Rules out the parameter's own smoothing, so the glide seen below is that of the
    // coefficients.
    rig.set("Smoothing", 0.0);
    rig.set("Mode", 4.0);
    rig.set("Gain", 6.0);
    rig.prepare(sr, 2);
    auto& sub = rig.object<filters::svf_eq<1>>().filter.getVoice(0).getSubType();

    // Exact comparison on purpose: the glide has to land on its target, not just come close to it.
    auto same = [](const auto& a, const auto& b)
    {
        return a.m0 == b.m0 && a.m1 == b.m1 && a.m2 == b.m2 && a.a1 == b.a1 && a.a2 == b.a2 && a.a3 == b.a3;
    };

    auto d = sine(2, 8192, 300.0, sr);
    rig.processBlocks(d);
    EXPECT_TRUE(same(sub.getCurrentCoefficients(), sub.getTargetCoefficients()));

    // A new target starts a new glide: one block later the coefficients are on their way.
    rig.set("Frequency", 4000.0);
    // 512 samples are too few to finish the glide, while the 8192 frames after them are enough.
    // The glide thus begins in a block and ends in frames.
    auto e = sine(2, 512, 300.0, sr);
    rig.processBlocks(e);
    EXPECT_FALSE(same(sub.getCurrentCoefficients(), sub.getTargetCoefficients()));

    auto f = sine(2, 8192, 300.0, sr);
    rig.processFrames(f);
    EXPECT_TRUE(same(sub.getCurrentCoefficients(), sub.getTargetCoefficients()));
}
