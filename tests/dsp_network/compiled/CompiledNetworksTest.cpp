/*
 * Runs each compiled network as an effect slot would and compares the audio with values worked out
 * by hand. The first tests cover the factory, the parameter lists and the channel check; the later
 * ones take one network at a time. A test builds a rig, sets parameters, prepares, then processes
 * a buffer in place and measures it. The order matters: values set before prepare or reset apply
 * from the first sample, while values set afterwards may glide. Impulses measure delays, and
 * steady sines measure gains.
 */
#include "dsp_network/compiled/CompiledNetworkRig.h"

#include "dsp_network/core/NodeError.h"
#include "networks/NetworkParameters.h"
#include "networks/SoftSaturator.h"

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

using namespace project;
using namespace project::test;
using namespace scriptnode;

namespace
{
/** The networks this build compiles. */
const juce::StringArray builtNetworks { "Chorus", "Delay", "Filter", "Gate", "Reverb", "Saturation", "Tone", "Width", "Wobble" };

// Compares magnitudes, so a negative peak counts too. The strict comparison keeps the first of
// equal peaks, and a silent range returns its start.
int findPeakPosition(const juce::AudioSampleBuffer& b, int channel, int start, int num)
{
    int best = start;

    for (int i = start; i < start + num; ++i)
        if (std::abs(b.getSample(channel, i)) > std::abs(b.getSample(channel, best)))
            best = i;

    return best;
}

float dbToGain(double dB)
{
    // Amplitude decibels: 20 dB gives 10, -20 dB gives 0.1.
    return (float) std::pow(10.0, dB / 20.0);
}

/** The gain of an xfader output value o through the -100..0 dB range with skew 5.42227. */
float fadeGain(double o)
{
    // For o = 0.5 the power is about 0.88, so the level is -12 dB and the gain about 0.25. An
    // output of 1 gives 0 dB, a gain of 1.
    const double dB = -100.0 + 100.0 * std::pow(juce::jlimit(0.0, 1.0, o), 1.0 / 5.42227);
    // The bottom of the range counts as true silence, not as the 0.00001 that -100 dB would give.
    return dB > -100.0 ? dbToGain(dB) : 0.0f;
}
} // namespace

TEST(CompiledNetworks, FactoryListsTheNineNetworksInOrder)
{
    Factory f;
    ASSERT_EQ(f.getNumNodes(), 9);

    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(f.getNodeId(i), Factory::getNetworkIds()[i]);
        EXPECT_FALSE(f.isModulationNode(i));
        EXPECT_EQ(f.getNodeTag(i), -1);
        EXPECT_FALSE(f.isExternalNode(i));

        for (int t = 0; t < 5; ++t)
            EXPECT_EQ(f.getNumDataObjects(i, t), 0);
    }

    // An index just past either end gives an empty id and leaves the factory without an error.
    EXPECT_EQ(f.getNodeId(9), "");
    EXPECT_EQ(f.getNodeId(-1), "");
    EXPECT_EQ(f.getError(), Error {});

    OpaqueNode n;
    // A failed init must report false and also leave the node empty, so a caller cannot run a
    // half-made one.
    EXPECT_FALSE(f.initOpaqueNode(&n, 9, false));
    EXPECT_FALSE(n.hasObject());
}

TEST(CompiledNetworks, PolyphonyGivesTheIllegalVariantOnlyWhereOneExists)
{
    struct Case
    {
        const char* id;
        bool hasPolyVariant;
    };

    // The flag tells whether a polyphonic variant exists. Where it does not, asking for one still
    // succeeds and gives the monophonic network.
    for (auto c : { Case { "Chorus", false }, Case { "Delay", true }, Case { "Filter", true }, Case { "Gate", true },
                    Case { "Reverb", false }, Case { "Saturation", true }, Case { "Tone", true }, Case { "Width", false },
                    Case { "Wobble", true } })
    {
        SCOPED_TRACE(c.id);
        Factory f;
        const int index = Factory::getNetworkIds().indexOf(c.id);

        OpaqueNode mono, poly;
        ASSERT_TRUE(f.initOpaqueNode(&mono, index, false));
        ASSERT_TRUE(f.initOpaqueNode(&poly, index, true));

        // The monophonic node already tells whether a polyphonic variant exists, so a caller can
        // ask before creating one.
        EXPECT_EQ(mono.canBePolyphonic, c.hasPolyVariant);
        EXPECT_FALSE(mono.isPolyphonic);
        EXPECT_EQ(mono.numChannels, 2);
        EXPECT_EQ(mono.description, "");
        EXPECT_EQ(poly.isPolyphonic, c.hasPolyVariant);

        // The same parameters either way.
        ASSERT_EQ(poly.getParameterList().size(), mono.getParameterList().size());

        // Parameter order must match as well as the count, since parameters are addressed by
        // index.
        for (int i = 0; i < mono.getParameterList().size(); ++i)
            EXPECT_EQ(poly.getParameterList()[i].getId(), mono.getParameterList()[i].getId());

        if (c.hasPolyVariant)
        {
            EXPECT_EQ(poly.description, "(not available in a poly network)");
            // The variant is a placeholder with no usable channel count; it can be created and
            // listed, but not prepared.
            EXPECT_EQ(poly.numChannels, -1);

            PrepareSpecs ps { 48000.0, 512, 2, nullptr };

            // Preparing must throw. The line after the call is reached only when it did not, and
            // then fails the test.
            try
            {
                poly.prepare(ps);
                ADD_FAILURE() << "the illegal-poly variant prepared";
            }
            catch (Error& e)
            {
                EXPECT_EQ(e.error, (uint32_t) Error::IllegalPolyphony);
            }
        }
    }
}

TEST(CompiledNetworks, EveryListedNetworkIsBuilt)
{
    Factory f;

    for (int i = 0; i < f.getNumNodes(); ++i)
    {
        OpaqueNode n;
        EXPECT_TRUE(f.initOpaqueNode(&n, i, false)) << f.getNodeId(i);
        EXPECT_TRUE(n.hasObject()) << f.getNodeId(i);
    }
}

TEST(CompiledNetworks, ParameterListsHaveTheDocumentedNamesRangesAndDefaults)
{
    // Bounds and default are floats here, as in the table below: id, min, max, default.
    struct P
    {
        const char* id;
        float min, max, def;
    };

    struct Case
    {
        const char* network;
        std::vector<P> parameters;
    };

    // The row order is part of the check, because the index of a parameter is its place in the
    // list. The default of Width is 0.5 / 0.7, about 0.714, the setting at which that network
    // leaves the signal unchanged.
    const Case cases[] = {
        { "Chorus", { { "Mix", 0, 1, 0.5f }, { "Unused", 0, 1, 0 }, { "Depth", 0, 1, 0.3f }, { "Feedback", 0, 0.95f, 0.3f }, { "Rate", 0.05f, 10, 0.45f } } },
        { "Delay", { { "Time", 0, 18, 8 }, { "Mix", 0, 1, 0.35f }, { "Feedback", 0, 1, 0.4f } } },
        { "Filter", { { "HighPass", 0, 1, 0 }, { "LowPass", 20, 20000, 20000 } } },
        { "Gate", { { "Time", 0, 18, 11 }, { "Unused1", 0, 1, 0 }, { "Unused2", 0, 1, 0 }, { "Release", 0, 1, 0.132f }, { "Active", 0, 1, 1 } } },
        { "Reverb", { { "Mix", 0, 1, 0.25f }, { "Damping", 0, 1, 0.4f }, { "Width", 0, 1, 0.5f }, { "Size", 0, 1, 0.8f } } },
        { "Saturation", { { "Amount", 0, 1, 0.25f } } },
        { "Tone", { { "Tone", 0, 1, 0.516f }, { "Unused", 0, 1, 0 } } },
        { "Width", { { "Width", 0, 1, (float) (0.5 / 0.7) } } },
        { "Wobble", { { "Amount", 0, 1, 0.2f }, { "Smoothing", 0, 500, 36.6f }, { "Rate", 0.05f, 10, 0.7f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.network);
        NetworkRig rig(c.network);
        ASSERT_TRUE(rig.created);
        // A reference into the node, so the rig has to outlive it.
        const auto& list = rig.node.getParameterList();
        // Stops here on a wrong count; the loop below would otherwise index past the expected
        // rows.
        ASSERT_EQ(list.size(), (int) c.parameters.size());
        EXPECT_TRUE(validateParameterList(list).wasOk());

        for (int i = 0; i < list.size(); ++i)
        {
            EXPECT_EQ(list[i].index, i);
            EXPECT_EQ(list[i].getId(), c.parameters[(size_t) i].id);
            EXPECT_FLOAT_EQ(list[i].min, c.parameters[(size_t) i].min);
            EXPECT_FLOAT_EQ(list[i].max, c.parameters[(size_t) i].max);
            // The table's floats are slightly off as doubles (0.3f is about 0.30000001), hence a
            // tolerance instead of equality.
            EXPECT_NEAR(list[i].defaultValue, c.parameters[(size_t) i].def, 1e-6);
            EXPECT_TRUE(list[i].callback.isValid());
        }
    }

    NetworkRig delay("Delay");
    // The default Time of 8 names an eighth note here, and the Gate's default of 11 a sixteenth. A
    // shifted name list would change the tempo value without changing the number.
    EXPECT_EQ(delay.node.getParameterList()[0].valueNames[8], "1/8");

    NetworkRig gate("Gate");
    EXPECT_EQ(gate.node.getParameterList()[0].valueNames[11], "1/16");
}

TEST(CompiledNetworks, DescribedEntriesPastTheListAreIgnoredAndMissingOnesStayUnnamed)
{
    parameter::list<parameter::empty, parameter::empty> root;
    ParameterDataList list;
    // The root has two parameters and the description covers 0 and 2. Entry 0 gets its name and
    // range, 1 has no description and keeps its initial data, and 2 lies past the end and is
    // dropped.
    createNetworkParameters(root, decodeParameterInfo({ { 0, "First", -1.0, 1.0, 0.5 }, { 2, "Past", 0.0, 1.0, 0.0 } }), list);

    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].getId(), "First");
    EXPECT_FLOAT_EQ(list[0].min, -1.0f);
    EXPECT_EQ(list[1].getId(), "plainUnNamed");
    // An index of -1 marks a parameter that no entry described.
    EXPECT_EQ(list[1].index, -1);
    EXPECT_FLOAT_EQ(list[1].max, 1.0f);
}

TEST(CompiledNetworks, EveryNetworkWantsExactlyTwoChannels)
{
    for (const auto& id : builtNetworks)
    {
        NetworkRig rig(id);

        try
        {
            // One channel must be refused with the wanted count first and the given count second:
            // 2, then 1.
            rig.prepare(1);
            ADD_FAILURE() << id << " prepared with one channel";
        }
        catch (Error& e)
        {
            EXPECT_EQ(e, (Error { Error::ChannelMismatch, 2, 1 })) << id;
        }
    }
}

TEST(CompiledNetworks, ChorusDepthSetsTheSwingOfTheDelay)
{
    // Impulses every 1000 samples through the wet chorus: the echo of each lies at the delay of that
    // moment, which swings 10 ms x depth around the centre of 7 ms.
    for (double depth : { 0.2, 0.5 })
    {
        NetworkRig rig("Chorus");
        // Defaults come first, because each later call overrides one of them.
        rig.setDefaults();
        rig.set("Mix", 1.0);
        // Without feedback an impulse has a single echo, so the highest peak in its window is the
        // one to measure.
        rig.set("Feedback", 0.0);
        rig.set("Rate", 1.0);
        rig.set("Depth", depth);
        rig.prepare();

        // 1000 samples are about 20.8 ms, longer than the longest delay here (12 ms at depth 0.5),
        // so an echo falls before the next impulse.
        constexpr int spacing = 1000;
        // Two seconds, two full swings at 1 Hz.
        auto b = silence(96000);

        for (int i = 0; i < b.getNumSamples(); i += spacing)
            b.setSample(0, i, 1.0f);

        rig.process(b);

        int shortest = 100000, longest = 0;

        // Skips the first quarter second, while the network settles. The 1.75 s left still hold a
        // whole swing, so both extremes are met.
        for (int i = 12000; i + spacing <= b.getNumSamples(); i += spacing)
        {
            const int d = findPeakPosition(b, 0, i, spacing) - i;
            shortest = juce::jmin(shortest, d);
            longest = juce::jmax(longest, d);
        }

        const double ms = 48.0;
        // At depth 0.5 the delay runs from 2 ms to 12 ms, 96 to 576 samples. The tolerance is 3 %
        // of the swing plus 2 samples, here 9.2, as impulses rarely hit the exact turning point.
        EXPECT_NEAR(shortest, (7.0 - 10.0 * depth) * ms, 0.03 * 10.0 * depth * ms + 2) << depth;
        EXPECT_NEAR(longest, (7.0 + 10.0 * depth) * ms, 0.03 * 10.0 * depth * ms + 2) << depth;
    }

    // Mix 0 leaves the signal alone.
    NetworkRig dry("Chorus");
    dry.set("Mix", 0.0);
    dry.prepare();
    auto s = sine(0.5f, 440.0, 4800);
    // Processing overwrites the buffer, so the input is copied first.
    auto original = s;
    dry.process(s);
    EXPECT_NEAR(s.getSample(0, 1234), original.getSample(0, 1234), 1e-5);
}

TEST(CompiledNetworks, DelayEchoesANoteValueAtTheTempoAndFeedsBack32SamplesLater)
{
    // 120 BPM, "1/8" = 250 ms = 12000 samples; the feedback re-enters 32 samples after it left,
    // whatever the host's block size.
    for (int blockSize : { 512, 100, 31 })
    {
        SCOPED_TRACE(blockSize);
        NetworkRig rig("Delay", blockSize, 120.0);
        rig.setDefaults();
        rig.set("Mix", 1.0);
        rig.set("Feedback", 0.5);
        rig.prepare();

        constexpr int start = 1000;
        auto b = impulse(31000, start);
        rig.process(b);

        // The wet path adds 1.3 dB, a gain of about 1.16.
        const float makeup = dbToGain(1.3);
        EXPECT_NEAR(b.getSample(0, start), 0.0f, 1e-6) << "wet only";
        EXPECT_NEAR(b.getSample(0, start + 12000), makeup, 1e-4);
        // The second echo lies at 12000 + 32 + 12000 = 24032 samples and is halved by the
        // feedback.
        EXPECT_NEAR(b.getSample(0, start + 24032), 0.5f * makeup, 1e-4);
        // The window starts right after the first echo and ends at start + 24030, short of the
        // second, so the stretch between them must be silent. It reads the right channel to cover
        // that side too.
        EXPECT_NEAR(peak(b, 1, start + 12001, 12030), 0.0f, 1e-6);
    }

    // At 100 BPM a quarter ("1/4", index 5) is 600 ms; mix 0.5 passes dry and echo at full level.
    NetworkRig rig("Delay", 512, 100.0);
    rig.setDefaults();
    // 600 ms are 28800 samples, so the echo of the impulse at 1000 is expected at 29800.
    rig.set("Time", 5.0);
    rig.set("Mix", 0.5);
    rig.set("Feedback", 0.0);
    rig.prepare();
    auto b = impulse(41000, 1000);
    rig.process(b);
    EXPECT_NEAR(b.getSample(0, 1000), 1.0f, 1e-4);
    EXPECT_NEAR(b.getSample(0, 29800), dbToGain(1.3), 1e-4);
    EXPECT_NEAR(peak(b, 0, 29801, 11199), 0.0f, 1e-6) << "feedback 0: one echo";
}

TEST(CompiledNetworks, ReverbMixBalancesDryAndWet)
{
    NetworkRig dry("Reverb");
    dry.setDefaults();
    dry.set("Mix", 0.0);
    dry.prepare();
    auto a = impulse(9600, 1000);
    dry.process(a);
    EXPECT_NEAR(a.getSample(0, 1000), 1.0f, 1e-5);
    // From the sample after the impulse to the end of the buffer: 1001 + 8599 = 9600.
    EXPECT_NEAR(peak(a, 0, 1001, 8599), 0.0f, 1e-6) << "no reverb at mix 0";

    NetworkRig wet("Reverb");
    wet.setDefaults();
    wet.set("Mix", 1.0);
    wet.prepare();
    auto b = impulse(9600, 1000);
    wet.process(b);
    EXPECT_NEAR(b.getSample(0, 1000), 0.0f, 1e-4) << "no dry signal at mix 1";
    EXPECT_GT(peak(b, 0, 2000, 7000), 1e-3f) << "the reverb tail";

    // Equal power in between: at 0.5 both paths are at sqrt(0.5) of the fade.
    NetworkRig half("Reverb");
    half.setDefaults();
    half.set("Mix", 0.5);
    half.prepare();
    // Only the sample of the impulse is read. The wet test above shows that the reverb adds almost
    // nothing there, so it measures the dry gain alone.
    auto c = impulse(1064, 1000);
    half.process(c);
    // sqrt(0.5) is about 0.707; the fade curve turns it into -6.2 dB, a gain of about 0.49, not
    // 0.707.
    EXPECT_NEAR(c.getSample(0, 1000), fadeGain(std::sqrt(0.5)), 1e-4);
}

TEST(CompiledNetworks, WidthScalesTheSideOfAMidSideSignal)
{
    // L = m + s, R = m - s with a 1 kHz mid and a 300 Hz side.
    auto makeInput = [] {
        // Different frequencies keep mid and side apart, so a gain on one cannot pass for a gain
        // on the other.
        auto mid = sine(0.4f, 1000.0, 4800);
        auto side = sine(0.2f, 300.0, 4800);
        juce::AudioSampleBuffer b(2, 4800);

        for (int i = 0; i < 4800; ++i)
        {
            b.setSample(0, i, mid.getSample(0, i) + side.getSample(0, i));
            b.setSample(1, i, mid.getSample(0, i) - side.getSample(0, i));
        }

        return b;
    };

    struct Case
    {
        double width;
        float midGain, sideGain;
    };

    // Width 0 removes the side and gives mono, 0.5 / 0.7 changes nothing, and 1 keeps the side but
    // lowers the mid to about 0.36.
    for (auto c : { Case { 0.0, 1.0f, 0.0f }, Case { 0.5 / 0.7, 1.0f, 1.0f }, Case { 1.0, fadeGain(0.6), 1.0f } })
    {
        NetworkRig rig("Width");
        rig.set("Width", c.width);
        rig.prepare();
        auto in = makeInput();
        auto out = in;
        rig.process(out);

        // The periods are 48 and 160 samples. A step of 97 shares no factor with either, so the 40
        // readings never repeat a phase of either sine.
        for (int i = 1000; i < 4800; i += 97)
        {
            // Half the sum and half the difference undo L = m + s and R = m - s.
            const float m = 0.5f * (in.getSample(0, i) + in.getSample(1, i));
            const float s = 0.5f * (in.getSample(0, i) - in.getSample(1, i));
            const float outM = 0.5f * (out.getSample(0, i) + out.getSample(1, i));
            const float outS = 0.5f * (out.getSample(0, i) - out.getSample(1, i));
            EXPECT_NEAR(outM, m * c.midGain, 1e-4) << c.width << " at " << i;
            EXPECT_NEAR(outS, s * c.sideGain, 1e-4) << c.width << " at " << i;
        }
    }
}

TEST(CompiledNetworks, GainsStandAtTheirTargetsFromTheFirstSampleAfterPrepareAndReset)
{
    // Each case: what the first samples after prepare (and after a reset with other values) must be.
    struct Case
    {
        const char* network;
        std::vector<std::pair<const char*, double>> values;
        // An ASSERT inside the check leaves only that call, so the loop over the samples goes on
        // after a failure.
        std::function<void(const juce::AudioSampleBuffer& in, const juce::AudioSampleBuffer& out, int i)> check;
    };

    // The last case expects silence for the whole buffer: at the default eighth note the first
    // echo comes after 12000 samples, far beyond the 1024 checked.
    const Case cases[] = {
        { "Width", { { "Width", 0.0 } },
          [](const auto& in, const auto& out, int i) {
              const float mono = 0.5f * (in.getSample(0, i) + in.getSample(1, i));
              ASSERT_NEAR(out.getSample(0, i), mono, 1e-5) << "sample " << i;
              ASSERT_NEAR(out.getSample(1, i), mono, 1e-5) << "sample " << i;
          } },
        { "Reverb", { { "Mix", 0.0 } },
          [](const auto& in, const auto& out, int i) {
              ASSERT_NEAR(out.getSample(0, i), in.getSample(0, i), 1e-5) << "sample " << i;
              ASSERT_NEAR(out.getSample(1, i), in.getSample(1, i), 1e-5) << "sample " << i;
          } },
        { "Delay", { { "Mix", 0.0 } },
          [](const auto& in, const auto& out, int i) {
              ASSERT_NEAR(out.getSample(0, i), in.getSample(0, i), 1e-5) << "sample " << i;
          } },
        { "Delay", { { "Mix", 1.0 } },
          [](const auto&, const auto& out, int i) { ASSERT_NEAR(out.getSample(0, i), 0.0f, 1e-6) << "sample " << i; } },
    };

    auto makeInput = [] {
        auto b = sine(0.5f, 440.0, 1024);
        // Taking a second tone from the right channel makes the two differ; with equal channels
        // the mono check of Width would pass at any setting.
        auto side = sine(0.25f, 130.0, 1024);

        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample(1, i, b.getSample(1, i) - side.getSample(0, i));

        return b;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.network);

        // Both ways of settling are tried, each on a fresh rig so that no state carries over.
        for (const bool afterReset : { false, true })
        {
            NetworkRig rig(c.network);
            rig.setDefaults();

            if (afterReset)
            {
                // Running at the defaults, then the values change and the host resets.
                rig.prepare();
                // Audio has to run at the defaults first, so that the gains really stand somewhere
                // else when the values change.
                auto warm = makeInput();
                rig.process(warm);

                for (const auto& [id, v] : c.values)
                    rig.set(id, v);

                // The reset must put the gains on the new values at once; without it they would
                // glide from the old ones and the first samples would miss.
                rig.node.reset();
            }
            else
            {
                for (const auto& [id, v] : c.values)
                    rig.set(id, v);

                rig.prepare();
            }

            const auto in = makeInput();
            auto out = in;
            rig.process(out);

            // Starts at sample 0 on purpose: a glide shows most in the first samples.
            for (int i = 0; i < 1024; ++i)
                c.check(in, out, i);
        }
    }
}

TEST(CompiledNetworks, SaturationFollowsItsCurveAndGlidesOverOneSecond)
{
    struct Case
    {
        double amount;
        // The listed values fit k = 2a / (1 - a): 0.5 gives 2, and 0.999 gives 1998. Amounts 1 and
        // 3 share that top value, which keeps k finite.
        float k;
    };

    // Amounts below 0 count as 0: a negative k would put a pole inside the signal range.
    for (auto c : { Case { 0.0, 0.0f }, Case { 0.5, 2.0f }, Case { 1.0, 1998.0f }, Case { 3.0, 1998.0f }, Case { -1.0, 0.0f },
                    Case { -0.5, 0.0f } })
    {
        NetworkRig rig("Saturation");
        rig.set("Amount", c.amount);
        rig.prepare(); // the reset settles the glide

        juce::AudioSampleBuffer b(2, 5);
        // Both signs, zero and full scale. At -1 and 1 the curve gives back its input whatever k
        // is.
        const float xs[] = { -1.0f, -0.5f, 0.0f, 0.25f, 1.0f };

        for (int i = 0; i < 5; ++i)
            b.setSample(0, i, xs[i]), b.setSample(1, i, xs[i]);

        rig.process(b);

        for (int i = 0; i < 5; ++i)
        {
            // For k = 2 and x = 0.25: 3 * 0.25 / (2 * 0.25 + 1) = 0.5.
            const float expected = (c.k + 1.0f) * xs[i] / (c.k * std::abs(xs[i]) + 1.0f);
            EXPECT_TRUE(std::isfinite(b.getSample(0, i)));
            EXPECT_NEAR(b.getSample(0, i), expected, 1e-4) << c.amount << " x " << xs[i];
        }
    }

    // From 0 to 0.5 (k = 2): after half a second k is 1, after a second 2.
    NetworkRig rig("Saturation");
    rig.set("Amount", 0.0);
    // Preparing at 0 fixes the start of the glide; the change that follows is then a glide and not
    // a jump.
    rig.prepare();
    rig.set("Amount", 0.5);
    // Amplitude 0 makes a silent second of audio; the two samples set below probe the curve at
    // their own moments.
    auto b = sine(0.0f, 1.0, 48000);
    b.setSample(0, 24000, 0.5f);
    b.setSample(0, 47999, 0.5f);
    rig.process(b);
    // By the formula above, an input of 0.5 gives about 0.667 at k = 1 and 0.75 at k = 2. It is k
    // that moves in a straight line, so halfway in time means half of k.
    EXPECT_NEAR(b.getSample(0, 24000), soft_saturator::shape(0.5f, 1.0f), 1e-3);
    EXPECT_NEAR(b.getSample(0, 47999), soft_saturator::shape(0.5f, 2.0f), 1e-3);
}

TEST(CompiledNetworks, ToneFadesFromTheBrightPathToTheWarmPath)
{
    auto levelAt = [](double tone, double freq) {
        NetworkRig rig("Tone");
        rig.set("Tone", tone);
        rig.prepare();
        // At this small level the shaper is almost linear, so the result can be read as a plain
        // gain.
        auto b = sine(0.01f, freq, 24000);
        rig.process(b);
        // Measures the second half only, after the filters have settled, relative to the input
        // level.
        return peak(b, 0, 12000, 12000) / 0.01f;
    };

    // Bright only: a 1 kHz high-pass, x2 x5.
    EXPECT_NEAR(levelAt(0.0, 10000.0), 10.0f, 0.5f);
    EXPECT_LT(levelAt(0.0, 50.0), 0.05f);

    // Warm only: the low-passed shaper (k + 1 for small signals), -15 dB, x5.
    const float warmLow = 2.2589213f * dbToGain(-15.0) * 5.0f;
    EXPECT_NEAR(levelAt(1.0, 30.0), warmLow, 0.1f * warmLow);
    EXPECT_LT(levelAt(1.0, 10000.0), 0.02f);

    // A full-scale input never leaves the shaper above full scale.
    EXPECT_FLOAT_EQ(soft_saturator::shape(1.0f, 1.2589213f), 1.0f);
}

TEST(CompiledNetworks, FilterCutsBelowTheHighPassAndAboveTheLowPass)
{
    struct Case
    {
        double highPass, lowPass, freq;
        float minDb, maxDb;
    };

    // The high-pass cutoff of a knob value v: 20 + 19980 v^(1/0.323803) Hz.
    auto cutoff = [](double v) { return 20.0 + 19980.0 * std::pow(v, 1.0 / 0.323803); };
    const double fc = cutoff(0.5);
    ASSERT_NEAR(fc, 2370.0, 10.0);

    // Columns: high-pass knob from 0 to 1, low-pass in Hz, test frequency, then the lowest and
    // highest level allowed. Three octaves at 12 dB each make -36 dB, inside the -40 to -30
    // window.
    const Case cases[] = {
        { 0.0, 20000.0, 100.0, -0.5f, 0.5f },        // both open: a flat pass band
        { 0.0, 20000.0, 5000.0, -0.5f, 0.5f },
        { 0.5, 20000.0, fc * 4.0, -1.0f, 1.5f },     // two octaves above the high-pass
        { 0.5, 20000.0, fc / 8.0, -40.0f, -30.0f },  // three octaves below: 12 dB per octave
        { 1.0, 20000.0, 1000.0, -200.0f, -40.0f },   // high-pass at 20 kHz
        { 0.0, 1000.0, 125.0, -1.0f, 1.0f },
        { 0.0, 1000.0, 8000.0, -40.0f, -30.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.highPass) + " / " + juce::String(c.lowPass) + " at " + juce::String(c.freq));
        NetworkRig rig("Filter");
        rig.setDefaults();
        rig.set("HighPass", c.highPass);
        rig.set("LowPass", c.lowPass);
        rig.prepare();
        auto b = sine(0.5f, c.freq, 48000);
        rig.process(b);
        // Leaves out the first half second. The -200 dB floor gives silence a finite level, which
        // the high-pass case at 20 kHz accepts.
        const auto dB = juce::Decibels::gainToDecibels(peak(b, 0, 24000, 24000) / 0.5f, -200.0f);
        EXPECT_GE(dB, c.minDb);
        EXPECT_LE(dB, c.maxDb);
        EXPECT_NEAR(peak(b, 1, 24000, 24000), peak(b, 0, 24000, 24000), 1e-5);
    }
}

TEST(CompiledNetworks, FilterSendsOnlyTheLastOfTwoChangesWithinABlock)
{
    auto render = [](std::initializer_list<double> values) {
        NetworkRig rig("Filter");
        rig.setDefaults();
        // Prepared before the changes, so they reach a network that is already set up.
        rig.prepare();

        // No audio runs between the calls, so both values are pending when the first block starts.
        for (auto v : values)
            rig.set("HighPass", v);

        auto b = sine(0.5f, 300.0, 4096);
        rig.process(b);
        return b;
    };

    // The first value, 1.0, would put the high-pass at 20 kHz. If it reached the filter and left a
    // trace, the two renders would differ.
    auto twice = render({ 1.0, 0.3 }), once = render({ 0.3 });

    for (int i = 0; i < 4096; i += 5)
        ASSERT_FLOAT_EQ(twice.getSample(0, i), once.getSample(0, i)) << i;
}

TEST(CompiledNetworks, GateChopsTheSignalInNoteValuesOfTheTempo)
{
    // 1/4 at 120 bpm and 48 kHz: the toggle flips every 24000 samples; after the reset the gate is
    // closed (0 dB threshold) and opens after one interval.
    auto render = [](bool active) {
        NetworkRig rig("Gate");
        rig.setDefaults();
        // Index 5 is a quarter note: 500 ms at 120 BPM.
        rig.set("Time", 5.0);
        rig.prepare();

        // Switched off after preparing, so the change meets a gate that has already been reset.
        if (! active)
            rig.set("Active", 0.0);

        auto b = sine(0.5f, 440.0, 96000);
        // 480 divides 24000, so each flip falls on a block boundary.
        rig.process(b, 480);
        return b;
    };

    auto b = render(true);
    // The windows start 1000 samples after a flip and end 1000 before the next, which keeps the
    // opening and closing slopes out of the measurement. Closed and open alternate, beginning with
    // closed.
    EXPECT_LT(peak(b, 0, 1000, 22000), 0.01f);
    EXPECT_GT(peak(b, 0, 25000, 22000), 0.45f);
    EXPECT_LT(peak(b, 0, 49000, 22000), 0.01f);
    EXPECT_GT(peak(b, 1, 73000, 22000), 0.45f);

    // The switch-off flips the toggle once: the gate opens and stays open.
    auto still = render(false);

    for (int start : { 1000, 25000, 49000, 73000 })
        EXPECT_GT(peak(still, 0, start, 22000), 0.45f) << start;
}

/** The delay of each echo of impulses sent every `spacing` samples (the centre of the interpolated
    pair), in milliseconds, and the level of the echo. The spacing stays above the longest delay, so
    every window holds one echo. */
struct Echoes
{
    // 2400 samples are 50 ms, against a longest delay of 32 ms.
    int spacing = 2400;
    std::vector<double> delayMs;
    std::vector<float> levels;

    /** Seconds from the start to the echo k. */
    double timeOf(size_t k) const { return ((double) k * spacing) / NetworkRig::rate + delayMs[k] * 0.001; }
};

/** A Wobble with the amount and rate given, prepared at its defaults. */
struct WobbleRig : NetworkRig
{
    WobbleRig(double amount, double rate) : NetworkRig("Wobble")
    {
        // Amount and rate are set over the defaults and before prepare, so the network starts on
        // them without a glide.
        setDefaults();
        set("Amount", amount);
        set("Rate", rate);
        prepare();
    }

    /** Impulses every `spacing` samples through the network; `atSample` (a block boundary) runs
        `change` on the rig first, once the samples before it are processed. */
    Echoes renderEchoes(int numSamples, int spacing = 2400, int atSample = 0, const std::function<void(WobbleRig&)>& change = {})
    {
        auto b = silence(numSamples);

        for (int i = 0; i < numSamples; i += spacing)
            b.setSample(0, i, 1.0f), b.setSample(1, i, 1.0f);

        // Both buffers refer to the memory of b and copy nothing, so the output lands in b, which
        // must outlive them. With atSample at 0 the first one is empty.
        juce::AudioSampleBuffer before(b.getArrayOfWritePointers(), 2, 0, atSample);
        juce::AudioSampleBuffer after(b.getArrayOfWritePointers(), 2, atSample, numSamples - atSample);
        process(before);

        if (change)
            change(*this);

        process(after);

        Echoes e;
        e.spacing = spacing;

        // Only whole windows are read; a cut one could miss its echo.
        for (int start = 0; start + spacing <= numSamples; start += spacing)
        {
            // A delay between two samples spreads the echo over both, and their weighted mean
            // gives the exact place. With 0.25 at 1200 and 0.75 at 1201 it is 1200.75 samples,
            // about 25.02 ms.
            double sum = 0.0, weighted = 0.0;

            for (int i = start; i < start + spacing; ++i)
            {
                sum += b.getSample(0, i);
                weighted += (double) b.getSample(0, i) * (i - start);
                EXPECT_EQ(b.getSample(0, i), b.getSample(1, i));
            }

            // A window without an echo gives 0 ms instead of a division by zero.
            e.delayMs.push_back(sum > 0.0 ? weighted / sum / NetworkRig::rate * 1000.0 : 0.0);
            e.levels.push_back((float) sum);
        }

        return e;
    }
};

Echoes renderWobbleEchoes(double amount, double rate, int numSamples)
{
    return WobbleRig(amount, rate).renderEchoes(numSamples);
}

/** The mean time between the rises of the delay through 25 ms after `from` seconds (linearly
    interpolated between echoes); 0 with fewer than three rises. */
double risingPeriod(const Echoes& e, double from = 0.0)
{
    std::vector<double> rising;

    // Starts with the pair of echoes 1 and 2, as echo 0 still comes from the start-up.
    for (size_t k = 2; k < e.delayMs.size(); ++k)
    {
        if (e.timeOf(k - 1) >= from && e.delayMs[k - 1] < 25.0 && e.delayMs[k] >= 25.0)
        {
            // From 24 ms to 26 ms the crossing lies halfway, so frac is 0.5.
            const double frac = (25.0 - e.delayMs[k - 1]) / (e.delayMs[k] - e.delayMs[k - 1]);
            // Impulse times are used, not echo times. The delay is the same 25 ms at each
            // crossing, so the offset drops out of the difference.
            rising.push_back(((double) k - 1.0 + frac) * e.spacing / NetworkRig::rate);
        }
    }

    // Rises at 0.5, 1.5 and 2.5 s give 2.0 / 2 = 1 s.
    return rising.size() < 3 ? 0.0 : (rising.back() - rising.front()) / (double) (rising.size() - 1);
}

TEST(CompiledNetworks, WobbleHalfAmountHoldsTheDelayAt25Milliseconds)
{
    // At 0.5 the swing has no depth, so the rate of 3 Hz must not show in the delay.
    const auto e = renderWobbleEchoes(0.5, 3.0, 96000);

    // +7 dB in, the output level settles at 0.5.
    const float settled = dbToGain(7.0) * 0.5f;

    // The first echo comes while the output level still rises from silence.
    for (size_t k = 1; k < e.delayMs.size(); ++k)
        EXPECT_NEAR(e.delayMs[k], 25.0, 0.01) << k;

    // Echo 10 starts at half a second, when the output level has settled near 1.12.
    for (size_t k = 10; k < e.levels.size(); ++k)
        EXPECT_NEAR(e.levels[k], settled, 1e-3f) << k;
}

TEST(CompiledNetworks, WobbleMovesTheDelayAtItsRateBetween18And32Milliseconds)
{
    for (double rate : { 1.0, 2.0 })
    {
        SCOPED_TRACE(rate);
        // Four seconds give enough rises for a mean period even at 1 Hz.
        const auto e = renderWobbleEchoes(0.0, rate, 4 * 48000);
        double lo = 1000.0, hi = 0.0;

        for (size_t k = 1; k < e.delayMs.size(); ++k)
        {
            lo = std::min(lo, e.delayMs[k]);
            hi = std::max(hi, e.delayMs[k]);
        }

        // Two bounds on each side: the delay stays between 18 and 32 ms, and it comes within 2 ms
        // of both ends.
        EXPECT_GT(lo, 18.0);
        EXPECT_LT(lo, 20.0);
        EXPECT_LT(hi, 32.0);
        EXPECT_GT(hi, 30.0);
        EXPECT_NEAR(risingPeriod(e), 1.0 / rate, 0.02);
    }
}

TEST(CompiledNetworks, WobbleANoteOnRetunesTheSwingToTheNotesPitch)
{
    // Note 33 transposed down 48 semitones and detuned up 2: 440 * 2^((33 - 48 + 2 - 69) / 12) Hz,
    // about 3.86 Hz. The swing keeps its depth; only its rate follows the note.
    const double noteRate = 440.0 * std::pow(2.0, (33.0 - 48.0 + 2.0 - 69.0) / 12.0);
    // One second in, a multiple of the 1600 spacing, so the note arrives together with an impulse.
    const int noteAt = 48000;

    WobbleRig rig(0.0, 0.7);
    // 1600 samples are 33.3 ms, just above the longest delay. The closer spacing gives almost
    // eight echoes per swing at the note's rate.
    const auto e = rig.renderEchoes(4 * 48000, 1600, noteAt, [](WobbleRig& r) {
        mivo::MivoEvent on(mivo::MivoEvent::Type::NoteOn, 33, 100);
        on.setTransposeAmount(-48);
        on.setCoarseDetune(2);
        r.node.handleMivoEvent(on);
    });

    // Before the note the sine runs at 0.7 Hz: it rises through 25 ms at most once in that second.
    int risesBefore = 0;

    // At 0.7 Hz a swing takes 1.43 s. A higher count would mean that the rate had changed before
    // the note.
    for (size_t k = 2; e.timeOf(k) < 1.0; ++k)
        risesBefore += e.delayMs[k - 1] < 25.0 && e.delayMs[k] >= 25.0 ? 1 : 0;

    EXPECT_LE(risesBefore, 1);
    // Leaves 0.1 s after the note for the change to take hold, then allows 1 % of the period of
    // about 259 ms.
    EXPECT_NEAR(risingPeriod(e, 1.1), 1.0 / noteRate, 0.01 / noteRate);

    double lo = 1000.0, hi = 0.0;

    for (size_t k = 0; k < e.delayMs.size(); ++k)
        if (e.timeOf(k) > 1.1)
            lo = std::min(lo, e.delayMs[k]), hi = std::max(hi, e.delayMs[k]);

    EXPECT_GT(lo, 18.0);
    EXPECT_LT(lo, 19.5);
    EXPECT_LT(hi, 32.0);
    EXPECT_GT(hi, 30.5);
}

TEST(CompiledNetworks, WobbleAmountGlidesOverOneSecondAndThenStops)
{
    // From Amount 0.5 (still) to 0 (full swing): the swing's scale c follows the one-pole smoother
    // of 1000 ms, c(t) = 1 - exp(-2 pi t), and lands on 1 once it is within 0.001 of the target
    // (after about 0.99 s). c is read as the deviation from 25 ms over that of a network that
    // swings fully from the start with the same sine.
    const int changeAt = 24000;
    const double changeTime = changeAt / NetworkRig::rate;
    const auto full = WobbleRig(0.0, 0.5).renderEchoes(3 * 48000, 1600);
    const auto glide = WobbleRig(0.5, 0.5).renderEchoes(3 * 48000, 1600, changeAt, [](WobbleRig& r) { r.set("Amount", 0.0); });

    ASSERT_EQ(full.delayMs.size(), glide.delayMs.size());
    // Counts the echoes that were measured, since the loop skips many and could otherwise pass
    // without testing anything.
    int checked = 0;

    for (size_t k = 1; k < full.delayMs.size(); ++k)
    {
        const double reference = full.delayMs[k] - 25.0;
        const double t = glide.timeOf(k) - changeTime;
        SCOPED_TRACE(t);

        if (t < 0.0)
        {
            EXPECT_NEAR(glide.delayMs[k], 25.0, 0.01);
            continue;
        }

        // Where the sine passes through its centre the reference is close to 0, and dividing by it
        // would blow up small errors.
        if (std::abs(reference) < 1.5)
            continue;

        const double scale = (glide.delayMs[k] - 25.0) / reference;

        // At t = 0.1 the expected scale is about 0.47. Between 0.95 and 1.05 s nothing is
        // compared, because the glide lands on its target in that gap.
        if (t < 0.95)
            EXPECT_NEAR(scale, 1.0 - std::exp(-juce::MathConstants<double>::twoPi * t), 0.05);
        else if (t > 1.05)
            EXPECT_NEAR(glide.delayMs[k], full.delayMs[k], 0.005);

        ++checked;
    }

    // 90 echoes are rendered, and more than 30 must remain after the skips.
    EXPECT_GT(checked, 30);
}

TEST(CompiledNetworks, EmptyParametersChangeNothing)
{
    for (auto [id, parameter] : { std::pair { "Chorus", "Unused" }, std::pair { "Tone", "Unused" }, std::pair { "Gate", "Unused1" },
                                  std::pair { "Gate", "Unused2" } })
    {
        // Twin rigs that differ only in the parameter under test.
        NetworkRig a(id), b(id);
        a.setDefaults();
        b.setDefaults();
        // The default of these parameters is 0, so 1 is the largest change they can get.
        b.set(parameter, 1.0);
        a.prepare();
        b.prepare();
        auto x = sine(0.3f, 220.0, 4096), y = x;
        a.process(x);
        b.process(y);

        // Exact equality, as both rigs do the same arithmetic on the same input.
        for (int i = 0; i < 4096; i += 7)
            ASSERT_EQ(x.getSample(0, i), y.getSample(0, i)) << id;
    }
}
