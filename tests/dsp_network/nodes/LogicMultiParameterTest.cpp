/*
 * Tests the control nodes that combine several parameters into one output value. Each logic class
 * is plugged into the same multi_parameter wrapper, whose output goes to a recorder, so a test
 * sets parameters or processes audio and then looks at which values were sent. The tests cover
 * when a value is sent, what it is computed to, the declared ranges and flags, and how voices keep
 * separate states. The last one compares an output connected at compile time with the run-time
 * connection.
 */
#include "ControlNodeTestHelpers.h"
#include "dsp_network/compiled/StaticParameters.h"
#include "dsp_network/nodes/control_logic/MultiParameter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace scriptnode;
using namespace scriptnode::test;
using namespace scriptnode::control;

namespace
{
/** A one-voice multi-parameter node whose output is recorded. */
template <typename Logic>
struct LogicRig
{
    LogicRig()
    {
        rig.obj().getParameter().setParameter(recorder.makeTarget());
        // Anything recorded while connecting is dropped, so each test starts with an empty list.
        recorder.values.clear();
    }

    // Returns the values recorded since the previous call and empties the list. Calling it twice
    // in a row therefore gives an empty second result, and a call whose result is ignored just
    // discards.
    std::vector<double> sent()
    {
        auto v = recorder.values;
        recorder.values.clear();
        return v;
    }

    void set(const juce::String& id, double v) { rig.set(id, v); }

    void processBlock(int numSamples)
    {
        // The sample content does not matter here. Processing is what lets time pass for the
        // logic.
        Block b(1, numSamples);
        b.processWith(rig.node);
    }

    NodeRig<multi_parameter<1, Logic>> rig;
    ValueRecorder recorder;
};

using Values = std::vector<double>;
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
} // namespace

TEST(LogicMultiParameter, ChangeSendsOnlyNewValuesAndNaNAlways)
{
    LogicRig<multilogic::change> r;

    r.set("Value", 0.5);
    r.set("Value", 0.5);
    // Two equal sets must leave one recorded value.
    EXPECT_EQ(r.sent(), Values({ 0.5 }));

    r.set("Value", 0.3);
    r.set("Value", 0.3);
    EXPECT_EQ(r.sent(), Values({ 0.3 }));

    r.set("Value", notANumber);
    r.set("Value", notANumber);
    // NaN is unequal to itself, so a comparison with the last value sees a change each time. For
    // the same reason the results are tested with isnan and not against an expected list.
    const auto v = r.sent();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_TRUE(std::isnan(v[0]) && std::isnan(v[1]));
}

TEST(LogicMultiParameter, BangSendsTheStoredValueOnlyWhenBanged)
{
    LogicRig<multilogic::bang> r;

    r.set("Value", 0.7);
    // Value is just stored here. It goes out with the bang further down.
    EXPECT_TRUE(r.sent().empty());

    r.set("Bang", 0.0);
    EXPECT_TRUE(r.sent().empty());

    r.set("Bang", 1.0);
    EXPECT_EQ(r.sent(), Values({ 0.7 }));

    // The bang is used up: nothing is sent again until the next bang.
    r.processBlock(64);
    // After a used bang a new value is again stored without being sent.
    r.set("Value", 0.2);
    EXPECT_TRUE(r.sent().empty());
}

TEST(LogicMultiParameter, DelayCableSendsAfterTheDelayInProcessedSamples)
{
    struct Case
    {
        double delay;
        int blockSize;
        int sendingBlock; // counted from 1 after the value was set
    };

    // The value leaves in the block in which the processed samples reach the delay. For 100
    // samples and blocks of 64 that is block 2 (64 < 100 <= 128). A delay of 512 with one block of
    // 512 is reached exactly and sends in block 1. Delay 0 still waits for the first block and
    // does not send from the setter.
    for (auto c : { Case { 100.0, 64, 2 }, Case { 1000.0, 512, 2 }, Case { 0.0, 64, 1 }, Case { 512.0, 512, 1 } })
    {
        LogicRig<multilogic::delay_cable> r;
        r.set("DelayTimeSamples", c.delay);
        r.set("Value", 0.4);
        EXPECT_TRUE(r.sent().empty()) << c.delay;

        // Running four blocks also shows that the value is sent once and not repeated afterwards.
        for (int b = 1; b <= 4; ++b)
        {
            r.processBlock(c.blockSize);
            EXPECT_EQ(r.sent(), b == c.sendingBlock ? Values({ 0.4 }) : Values()) << c.delay << " block " << b;
        }
    }

    // A new value before the delay has passed restarts the count.
    LogicRig<multilogic::delay_cable> r;
    r.set("DelayTimeSamples", 100.0);
    r.set("Value", 0.4);
    r.processBlock(64);
    r.set("Value", 0.6);
    r.processBlock(64);
    // 128 samples have passed since 0.4 was set but 64 since 0.6, so nothing is due. The next
    // block brings the count to 128, past the delay of 100, and 0.4 is never sent.
    EXPECT_TRUE(r.sent().empty());
    r.processBlock(64);
    EXPECT_EQ(r.sent(), Values({ 0.6 }));

    // Frames count one sample each.
    r.set("DelayTimeSamples", 3.0);
    r.set("Value", 0.1);
    float frame[1] = { 0.0f };

    // Two of the three samples pass here without a send. The third frame below completes the
    // delay.
    for (int i = 0; i < 2; ++i)
        r.rig.node.processFrame(frame, 1);

    EXPECT_TRUE(r.sent().empty());
    r.rig.node.processFrame(frame, 1);
    EXPECT_EQ(r.sent(), Values({ 0.1 }));
}

TEST(LogicMultiParameter, LogicOpWaitsForBothInputsThenCombines)
{
    LogicRig<multilogic::logic_op> r;
    // Brings both inputs back to "not set", which the first expectation depends on. Whatever was
    // sent up to here is then discarded.
    r.rig.node.reset();
    r.sent();

    r.set("Left", 1.0);
    EXPECT_TRUE(r.sent().empty()); // right is not set yet

    r.set("Right", 1.0);
    EXPECT_EQ(r.sent(), Values({ 1.0 })); // AND of on, on

    r.set("Right", 0.0);
    EXPECT_EQ(r.sent(), Values({ 0.0 }));

    r.set("Right", 0.0); // no change of state: nothing
    EXPECT_TRUE(r.sent().empty());

    r.set("Operator", 2.0); // XOR of on, off; the operator always sends
    EXPECT_EQ(r.sent(), Values({ 1.0 }));
    r.set("Operator", 2.0);
    EXPECT_EQ(r.sent(), Values({ 1.0 }));

    r.set("Right", 1.0); // XOR of on, on
    // Both inputs are on now: XOR gives 0 here, and switching to OR below gives 1 without touching
    // an input.
    EXPECT_EQ(r.sent(), Values({ 0.0 }));

    r.set("Operator", 1.0); // OR
    EXPECT_EQ(r.sent(), Values({ 1.0 }));

    r.set("Operator", 3.7); // clamped to XOR
    EXPECT_EQ(r.rig.obj().getUIData().op, multilogic::logic_op::Xor);

    // Only left set after a reset: AND of (on, off) is sent once the right input is set.
    r.rig.node.reset();
    r.set("Operator", 0.0);
    r.sent();
    r.set("Left", 1.0);
    EXPECT_TRUE(r.sent().empty());
    // An input set to 0 counts as set, so "off" and "not set yet" are different states. Without
    // that difference this send would never happen.
    r.set("Right", 0.0);
    EXPECT_EQ(r.sent(), Values({ 0.0 }));
}

TEST(LogicMultiParameter, ValueTablesOfTheArithmeticLogics)
{
    struct Step
    {
        const char* id;
        double value;
    };

    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        double expected;
    };

    // Without skew the result is min + value * (max - min), and polarity uses 1 - value: 0.2 +
    // 0.75 * 0.6 = 0.65. Steps are counted from the minimum: 0.5 lies 0.3 above 0.2, which rounds
    // to one step of 0.25, giving 0.45. Skew is the exponent 1 / skew, so 0.25 with skew 2 gives
    // 0.5, and it is limited to 0.1 to 10. With the minimum above the maximum the result is the
    // minimum, not an inverted range.
    const std::vector<Case> minmaxCases = {
        { "range 0.2..0.8", { { "Minimum", 0.2 }, { "Maximum", 0.8 }, { "Value", 0.5 } }, 0.5 },
        { "inverted 0.25", { { "Minimum", 0.2 }, { "Maximum", 0.8 }, { "Polarity", 1.0 }, { "Value", 0.25 } }, 0.65 },
        { "inverted 0", { { "Minimum", 0.2 }, { "Maximum", 0.8 }, { "Polarity", 1.0 }, { "Value", 0.0 } }, 0.8 },
        { "reversed range", { { "Minimum", 1.0 }, { "Maximum", 0.0 }, { "Value", 0.3 } }, 1.0 },
        { "step from minimum", { { "Minimum", 0.2 }, { "Maximum", 0.8 }, { "Step", 0.25 }, { "Value", 0.5 } }, 0.45 },
        { "skew 2", { { "Skew", 2.0 }, { "Value", 0.25 } }, 0.5 },
        { "skew 20 acts as 10", { { "Skew", 20.0 }, { "Value", 0.5 } }, std::pow(0.5, 0.1) },
        { "skew 0.05 acts as 0.1", { { "Skew", 0.05 }, { "Value", 0.5 } }, std::pow(0.5, 10.0) },
    };

    for (const auto& c : minmaxCases)
    {
        // A new rig per case, so that no parameter carries over from the case before.
        LogicRig<multilogic::minmax> r;

        for (const auto& s : c.steps)
            r.set(s.id, s.value);

        const auto v = r.sent();
        ASSERT_FALSE(v.empty()) << c.name;
        // Setting the other parameters may send values as well, so the last one, sent with the
        // complete setup, is compared.
        EXPECT_NEAR(v.back(), c.expected, 1e-12) << c.name;
    }

    // Applies the steps in order and returns the last value sent. The rig is passed by reference
    // and keeps its state, so a later call builds on the parameters of earlier ones.
    auto last = [](auto& rig, std::vector<Step> steps)
    {
        for (const auto& s : steps)
            rig.set(s.id, s.value);

        const auto v = rig.sent();
        // NaN marks "nothing was sent". It equals no expected value, so the comparison then fails.
        return v.empty() ? notANumber : v.back();
    };

    {
        LogicRig<multilogic::pma> a;
        LogicRig<multilogic::pma_unscaled> b;
        // Both compute value * multiply + add = 1.3. pma limits the result to 0 to 1, pma_unscaled
        // passes it on.
        EXPECT_DOUBLE_EQ(last(a, { { "Value", 0.8 }, { "Multiply", 1.0 }, { "Add", 0.5 } }), 1.0);
        EXPECT_DOUBLE_EQ(last(b, { { "Value", 0.8 }, { "Multiply", 1.0 }, { "Add", 0.5 } }), 1.3);
        // Multiply is still 1.0 from the calls above, so the sum is 1.5 before the limit.
        EXPECT_DOUBLE_EQ(last(a, { { "Value", 1.0 }, { "Add", 0.5 } }), 1.0);
        EXPECT_DOUBLE_EQ(last(b, { { "Value", 1.0 }, { "Add", 0.5 } }), 1.5);
        // 0.5 * -1 + 0 = -0.5, which the lower limit turns into 0.
        EXPECT_DOUBLE_EQ(last(a, { { "Value", 0.5 }, { "Multiply", -1.0 }, { "Add", 0.0 } }), 0.0);
    }

    // The result is (1 - intensity) + intensity * value, with intensity limited to 0 to 1.
    // Intensity 0.25 and value 0 give 0.75. An intensity of 1.5 acts as 1 and passes the value
    // through, and -2 acts as 0, which gives a constant 1.
    const std::vector<std::pair<std::vector<Step>, double>> intensityCases = {
        { { { "Intensity", 0.25 }, { "Value", 0.0 } }, 0.75 },
        { { { "Intensity", 1.5 }, { "Value", 0.3 } }, 0.3 },
        { { { "Intensity", 0.0 }, { "Value", 0.3 } }, 1.0 },
        { { { "Intensity", -2.0 }, { "Value", 0.9 } }, 1.0 },
    };

    for (const auto& [steps, expected] : intensityCases)
    {
        LogicRig<multilogic::intensity> r;
        EXPECT_DOUBLE_EQ(last(r, steps), expected);
    }

    // The value is centred to 2 * value - 1, its magnitude raised to gamma with the sign kept,
    // multiplied by scale and mapped back. For 0.75 and gamma 2: 0.5 becomes 0.25, then 0.5 + 0.25
    // / 2 = 0.625. Keeping the sign is what makes value 0 with gamma 2 end at 0 and not at 1.
    // Scale 0 gives the centre 0.5.
    const std::vector<std::pair<std::vector<Step>, double>> bipolarCases = {
        { { { "Value", 0.75 }, { "Scale", 1.0 }, { "Gamma", 1.0 } }, 0.75 },
        { { { "Value", 0.75 }, { "Scale", 1.0 }, { "Gamma", 2.0 } }, 0.625 },
        { { { "Value", 0.75 }, { "Scale", -1.0 }, { "Gamma", 1.0 } }, 0.25 },
        { { { "Value", 1.0 }, { "Scale", 1.0 }, { "Gamma", 1.0 } }, 1.0 },
        { { { "Value", 0.0 }, { "Scale", 1.0 }, { "Gamma", 1.0 } }, 0.0 },
        { { { "Value", 0.0 }, { "Scale", 1.0 }, { "Gamma", 2.0 } }, 0.0 },
        { { { "Value", 0.9 }, { "Scale", 0.0 }, { "Gamma", 0.5 } }, 0.5 },
    };

    for (const auto& [steps, expected] : bipolarCases)
    {
        LogicRig<multilogic::bipolar> r;
        EXPECT_DOUBLE_EQ(last(r, steps), expected);
    }
}

TEST(LogicMultiParameter, ParametersRangesAndDefaults)
{
    struct Expected
    {
        const char* id;
        double min, max, step, defaultValue;
    };

    // Compares the whole parameter list in order, so an added, missing or moved parameter fails.
    // The lambda must return void, as ASSERT_EQ needs, and a failed ASSERT_EQ leaves the lambda
    // but not the test.
    auto check = [](const OpaqueNode& n, std::vector<Expected> expected, const char* name)
    {
        const auto& list = n.getParameterList();
        ASSERT_EQ(list.size(), (int) expected.size()) << name;

        for (int i = 0; i < list.size(); ++i)
        {
            const auto& p = list.getReference(i);
            const auto& e = expected[(size_t) i];
            EXPECT_EQ(p.getId(), juce::String(e.id)) << name;
            // The stored index has to agree with the list position, because parameters are also
            // set by index.
            EXPECT_EQ(p.index, i) << name;
            EXPECT_FLOAT_EQ(p.min, (float) e.min) << name << " " << e.id;
            EXPECT_FLOAT_EQ(p.max, (float) e.max) << name << " " << e.id;
            EXPECT_FLOAT_EQ(p.step, (float) e.step) << name << " " << e.id;
            EXPECT_FLOAT_EQ(p.defaultValue, (float) e.defaultValue) << name << " " << e.id;
        }
    };

    // The temporary rig lives until the end of the full expression, so the node reference stays
    // valid for the whole check.
    check(NodeRig<multi_parameter<1, multilogic::bang>>().node, { { "Value", 0, 1, 0, 0 }, { "Bang", 0, 1, 1, 0 } }, "bang");
    check(NodeRig<multi_parameter<1, multilogic::delay_cable>>().node,
          { { "Value", 0, 1, 0, 0 }, { "DelayTimeSamples", 0, 44100, 0, 0 } }, "delay_cable");
    check(NodeRig<multi_parameter<1, multilogic::intensity>>().node, { { "Value", 0, 1, 0, 0 }, { "Intensity", 0, 1, 0, 1 } }, "intensity");
    check(NodeRig<multi_parameter<1, multilogic::bipolar>>().node,
          { { "Value", 0, 1, 0, 0 }, { "Scale", -1, 1, 0, 0 }, { "Gamma", 0.5, 2, 0, 1 } }, "bipolar");
    check(NodeRig<multi_parameter<256, multilogic::pma>>().node,
          { { "Value", 0, 1, 0, 0 }, { "Multiply", -1, 1, 0, 1 }, { "Add", -1, 1, 0, 0 } }, "pma");
    check(NodeRig<multi_parameter<1, multilogic::minmax>>().node,
          { { "Value", 0, 1, 0, 0 }, { "Minimum", 0, 1, 0, 0 }, { "Maximum", 0, 1, 0, 1 }, { "Skew", 0.1, 10, 0, 1 },
            { "Step", 0, 1, 0, 0 }, { "Polarity", 0, 1, 1, 0 } },
          "minmax");
    check(NodeRig<multi_parameter<1, multilogic::logic_op>>().node,
          { { "Left", 0, 1, 0, 0 }, { "Right", 0, 1, 0, 0 }, { "Operator", 0, 2, 1, 0 } }, "logic_op");

    // The skewed parameters put 1 at their centre.
    NodeRig<multi_parameter<1, multilogic::minmax>> mm;
    // Position 0.5 of the range 0.1 to 10 would be 5.05 without a skew.
    EXPECT_NEAR(mm.node.getParameterList()[3].getRange().convertFrom0to1(0.5, false), 1.0, 1e-5);
    NodeRig<multi_parameter<1, multilogic::bipolar>> bp;
    // Likewise, the middle of 0.5 to 2 would be 1.25 without a skew.
    EXPECT_NEAR(bp.node.getParameterList()[2].getRange().convertFrom0to1(0.5, false), 1.0, 1e-5);
    NodeRig<multi_parameter<1, multilogic::logic_op>> op;
    EXPECT_EQ(op.node.getParameterList()[2].valueNames, juce::StringArray({ "AND", "OR", "XOR" }));
}

TEST(LogicMultiParameter, APolyphonicNodeSendsEachVoiceAtItsNextBlock)
{
    snex::Types::PolyHandler handler(true);
    NodeRig<multi_parameter<256, multilogic::pma>> rig;
    ValueRecorder recorder;
    // Room is reserved up front so that recording a value under the realtime guard below does not
    // make the vector allocate.
    recorder.values.reserve(64);
    rig.obj().getParameter().setParameter(recorder.makeTarget());
    rig.prepare(44100.0, 64, 1, &handler);
    recorder.values.clear();

    {
        // Both changes go to every voice. No single voice is rendering, so they stay pending and
        // nothing is sent yet.
        snex::Types::PolyHandler::ScopedAllVoiceSetter all(handler);
        rig.set("Value", 0.5);
        rig.set("Multiply", 0.5);
    }

    EXPECT_TRUE(recorder.values.empty());

    Block b(1, 64);
    mivo::test::RealtimeGuard guard;

    // Voice 3 comes twice on purpose: its pending value goes out with its first block and the
    // second has nothing left to send.
    for (int voice : { 3, 7, 3 })
    {
        snex::Types::PolyHandler::ScopedVoiceSetter sv(handler, voice);
        b.processWith(rig.node);
    }

    // Outside a voice nothing is sent either.
    b.processWith(rig.node);

    EXPECT_EQ(guard.report(), mivo::test::RealtimeReport {});
    // One 0.5 * 0.5 = 0.25 for voice 3 and one for voice 7.
    EXPECT_EQ(recorder.values, Values({ 0.25, 0.25 }));

    // A change made while a voice renders is sent at once, for that voice only.
    recorder.values.clear();
    {
        snex::Types::PolyHandler::ScopedVoiceSetter sv(handler, 9);
        rig.set("Add", 0.5);
        EXPECT_EQ(rig.obj().getStates().getVoice(9).add, 0.5);
        EXPECT_EQ(rig.obj().getStates().getVoice(3).add, 0.0);
    }
    // 0.5 * 0.5 + 0.5 = 0.75, recorded without processing a block.
    EXPECT_EQ(recorder.values, Values({ 0.75 }));
}

TEST(LogicMultiParameter, APolyphonicNodeWithoutAVoiceHandlerNeverSends)
{
    NodeRig<multi_parameter<256, multilogic::intensity>> rig;
    ValueRecorder recorder;
    rig.obj().getParameter().setParameter(recorder.makeTarget());
    recorder.values.clear();

    rig.set("Value", 0.3);
    Block b(1, 16);
    b.processWith(rig.node);

    EXPECT_TRUE(recorder.values.empty());
    // The value is still stored, even in a high voice. What is missing without a handler is the
    // send.
    EXPECT_EQ(rig.obj().getStates().getVoice(200).value, 0.3);
}

TEST(LogicMultiParameter, RegistersItsFlags)
{
    NodeRig<multi_parameter<1, multilogic::pma_unscaled>> a;
    NodeRig<multi_parameter<256, multilogic::pma_unscaled>> b;
    NodeRig<multi_parameter<1, multilogic::bipolar>> c;

    const auto id = multilogic::pma_unscaled::getStaticId();
    EXPECT_TRUE(NodeFlagRegistry::hasFlag(id, NodeFlagRegistry::Flags::IsControlNode));
    // The id is shared by the mono and the poly version, so this flag is set for the id although
    // the one-voice node reports false for itself further down.
    EXPECT_TRUE(NodeFlagRegistry::hasFlag(id, NodeFlagRegistry::Flags::IsPolyphonic));
    EXPECT_TRUE(NodeFlagRegistry::hasFlag(id, NodeFlagRegistry::Flags::UseUnnormalisedModulation));
    // Multiply is not in the list: it stays normalised while Value and Add take plain values. The
    // array comparison also fixes the order.
    const juce::Array<juce::Identifier> unscaled { "Value", "Add" };
    EXPECT_EQ(ControlNodeRegistry::getUnnormalisedParameters(id), unscaled);
    EXPECT_FALSE(NodeFlagRegistry::hasFlag(multilogic::bipolar::getStaticId(), NodeFlagRegistry::Flags::UseUnnormalisedModulation));

    EXPECT_FALSE(a.node.isNormalisedModulation);
    EXPECT_TRUE(c.node.isNormalisedModulation);
    EXPECT_TRUE(b.node.isPolyphonic);
    EXPECT_FALSE(a.node.isPolyphonic);

    // The editor's copy is the first voice's state.
    c.set("Gamma", 1.5);
    EXPECT_EQ(c.obj().getUIData().gamma, 1.5);
}

TEST(LogicMultiParameter, ACompileTimeOutputSendsWhatTheRunTimeListSends)
{
    // A compiled network gives the node its connection type: the same values reach the target as a
    // direct call, without the run-time holder.
    using Direct = multi_parameter<1, multilogic::bipolar, parameter::plain<&ValueRecorder::receive>>;
    // Fails the build if the compile-time version ever inherits the run-time parameter holder.
    static_assert(! std::is_base_of_v<pimpl::parameter_node_base, Direct>);

    LogicRig<multilogic::bipolar> list;
    ValueRecorder recorder;
    recorder.values.reserve(16);

    // Connected before any value is sent, as a network's constructor connects.
    OpaqueNode node;
    node.create<Direct>();
    static_cast<Direct*>(node.getObjectPtr())->getParameter().connect(recorder);

    // Sends each declared default through its callback, so the node starts from its default state.
    // The values recorded by this are cleared next.
    for (const auto& p : node.getParameterList())
        p.callback.call((double) p.defaultValue);

    recorder.values.clear();
    // Looks the parameter up by id and calls its callback directly. An unknown id does nothing, so
    // a typo would show up as a wrong count below.
    auto set = [&node](const char* id, double v) {
        for (const auto& p : node.getParameterList())
            if (p.getId() == id)
                p.callback.call(v);
    };

    const std::vector<std::pair<const char*, double>> steps { { "Gamma", 1.39119 }, { "Scale", 0.6 }, { "Value", 0.7 },
                                                              { "Value", 0.2 }, { "Scale", -1.0 }, { "Value", 0.5 } };

    for (auto [id, v] : steps)
    {
        // Both nodes get the same step, so their lists stay comparable entry by entry.
        list.set(id, v);
        set(id, v);
    }
    // Each step sends exactly one value. This must hold before entry 3 is read below.
    ASSERT_EQ(recorder.values.size(), steps.size());
    // Compared exactly, without a tolerance: both kinds of connection must deliver identical
    // doubles.
    EXPECT_EQ(recorder.values, list.sent());
    // Entry 3 is Value 0.2 with Scale 0.6 and Gamma 1.39119. The centred value is 2 * 0.2 - 1 =
    // -0.6, so its magnitude 0.6 is raised to gamma and the negative sign becomes the factor -0.5.
    EXPECT_NEAR(recorder.values[3], 0.5 + 0.6 * -0.5 * std::pow(0.6, 1.39119), 1e-12);
}
