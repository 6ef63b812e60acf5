/*
 * Compiles small scripts on a CableRig and checks what global cables and OSC routing do with them,
 * seen from the script and from C++. A cable holds one normalised value, while a script reference
 * adds its own range, a callback and connections to macros, module parameters or a global
 * modulator. Values enter through the script or through sendValue on the cable, in several tests
 * from a second thread, and come out in the cable, in the atomics of the rig's parameter module or
 * in script variables. Deferred callbacks report through further cables, so messages must be
 * pumped before those are read.
 */
#include "scripting/objects/CableRig.h"

#include "common/HostileChild.h"
#include "common/RealtimeGuard.h"
#include "controller/automation/MacroControlBroadcaster.h"
#include "dsp_network/routing/OSCRouting.h"
#include "modules/synths/GlobalModulatorContainer.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "scripting/objects/GlobalRoutingReferences.h"

#include <thread>

using namespace mivo;
using namespace mivo::test;
using Manager = scriptnode::routing::GlobalRoutingManager;
using ScriptingObjects::GlobalRoutingManagerReference;


TEST(GlobalCableReference, TwoReferencesShareTheCableButEachConvertsThroughItsOwnRange)
{
    CableRig rig;
    ASSERT_TRUE(rig.compile("const a = Routing.getCable(\"c\"); const b = Routing2.getCable(\"c\");"
                            "a.setRange(0, 100); a.setValue(50);"
                            "var out = [a.getValueNormalised(), a.getValue(), b.getValueNormalised(), b.getValue()];")
                    .r.wasOk());

    // The cable stores 50 of 0..100 as 0.5. The second reference never set a range, so its value
    // and its normalised value are the same 0.5.
    EXPECT_EQ(json(rig.get("out")), "[0.5, 50.0, 0.5, 0.5]");
    EXPECT_DOUBLE_EQ(rig.cable("c")->getLastValue(), 0.5);
    // The reference shows up in the cable's target list itself, next to whatever it connects.
    EXPECT_TRUE(rig.targetIds("c").contains("Interface.GlobalCable (Script Reference)"));
}

TEST(GlobalCableReference, RangesConvertBothWays)
{
    // The setup runs on a fresh cable; both views of the result are checked, because a range must
    // convert in both directions.
    struct Case
    {
        const char* setup;
        double value, normalised;
    };

    // The step acts on the converted value only: 0.55 of 0..10 reads as 5, yet the cable keeps
    // 0.55. The third skew argument is the value that sits at 0.5, so 1000 and 0.5 map to each
    // other. Normalised input outside 0..1 is clamped before it is stored.
    const Case cases[] = {
        { "c.setRange(0, 100); c.setValue(50);", 50.0, 0.5 },
        { "c.setRangeWithStep(0, 10, 1); c.setValueNormalised(0.55);", 5.0, 0.55 }, // 5.5 snapped down
        { "c.setRangeWithSkew(20, 20000, 1000); c.setValueNormalised(0.5);", 1000.0, 0.5 },
        { "c.setRangeWithSkew(20, 20000, 1000); c.setValue(1000);", 1000.0, 0.5 },
        { "c.setValueNormalised(1.5);", 1.0, 1.0 },
        { "c.setValueNormalised(-2);", 0.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        // A new rig for each case keeps the range and the cable value of one case out of the next.
        CableRig rig;
        ASSERT_TRUE(rig.compile(juce::String("const c = Routing.getCable(\"r\");") + c.setup + "var out = [c.getValue(), c.getValueNormalised()];").r.wasOk());
        const auto out = rig.get("out");
        EXPECT_NEAR((double) out[0], c.value, 1e-9) << c.setup;
        EXPECT_NEAR((double) out[1], c.normalised, 1e-9) << c.setup;
    }
}

TEST(GlobalCableReference, DegenerateRangesAreRefusedAndKeepThePreviousOne)
{
    // Covers equal ends, reversed ends, a negative step, a skew middle beyond an end or exactly on
    // one, and a NaN limit from the square root of -1. None of them gives a usable conversion
    // between value and position.
    const char* bad[] = { "c.setRange(5, 5);",
                          "c.setRange(100, 0);",
                          "c.setRangeWithStep(0, 0, 1);",
                          "c.setRangeWithStep(0, 10, -1);",
                          "c.setRangeWithSkew(0, 100, 150);",
                          "c.setRangeWithSkew(0, 100, 0);",
                          "c.setRangeWithSkew(0, 100, 100);",
                          "c.setRange(0, Math.sqrt(-1));" };

    for (auto* code : bad)
    {
        CableRig rig;
        // The sink has to exist before the compilation, since the refusal is reported while the
        // script's initialisation runs.
        RecordingErrorSink sink;
        ASSERT_TRUE(rig.compile(juce::String("const c = Routing.getCable(\"r\"); c.setRange(0, 100);") + code
                                + "c.setValue(25); var out = [c.getValueNormalised(), c.getValue()];")
                        .r.wasOk());

        // With the earlier 0..100 still in force, 25 is stored as 0.25 and reads back as 25.
        EXPECT_EQ(json(rig.get("out")), "[0.25, 25.0]") << code;
        // A refusal is one reported error and not a script failure: the compilation above succeeds
        // and the statements after the bad call still run.
        EXPECT_EQ(sink.get().size(), 1) << code;
    }
}

TEST(GlobalCableReference, AsynchronousCallbacksSeeTheLastValueOnceAfterABurst)
{
    CableRig rig;
    // The callback reports through two other cables: their values are atomics the test may read.
    ASSERT_TRUE(rig.compile("const c = Routing.getCable(\"in\"); c.setRange(0, 100);"
                            "const last = Routing.getCable(\"last\"); const count = Routing.getCable(\"count\");"
                            "c.registerCallback(function(v) { last.setValueNormalised(v / 100); count.setValueNormalised(count.getValueNormalised() + 0.01); }, 912);")
                    .r.wasOk());

    // Each callback adds 0.01 to this test's count cable, so its value divided by 0.01 is the
    // number of calls.
    auto* in = rig.cable("in");
    auto* count = rig.cable("count");
    auto* last = rig.cable("last");

    // Sends from a thread of its own and joins it, so the whole burst has been sent before the
    // test starts to wait for a callback.
    const auto burst = [in](std::vector<double> values) {
        std::thread audio([&] {
            for (auto v : values)
                in->sendValue(nullptr, v);
        });
        audio.join();
    };

    // The final 0.75 is lower than the 0.9 before it, which tells the last value apart from the
    // highest one.
    burst({ 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 0.75 });
    // 0.005 lies halfway between no call (0) and one call (0.01), so rounding cannot blur the
    // decision.
    ASSERT_TRUE(pumpUntil([&] { return count->getLastValue() > 0.005; }));
    // Pumping goes on after the first call, so that a surplus second call would have time to raise
    // the count.
    pumpMessages(150);
    EXPECT_NEAR(count->getLastValue(), 0.01, 1e-9) << "one call for the burst";
    // The callback receives 75 in the range 0..100 and divides by 100. Had it been given the
    // normalised value, this would be 0.0075.
    EXPECT_NEAR(last->getLastValue(), 0.75, 1e-6) << "with the last value, in the reference's range";

    burst({ 0.75, 0.75, 0.75 });
    pumpMessages(150);
    EXPECT_NEAR(count->getLastValue(), 0.01, 1e-9) << "the same value again calls nothing";

    // A value that differs from the last one delivered triggers the second call, which lifts the
    // count to 0.02 and past the 0.015 threshold.
    burst({ 0.25 });
    ASSERT_TRUE(pumpUntil([&] { return count->getLastValue() > 0.015; }));
    EXPECT_NEAR(last->getLastValue(), 0.25, 1e-6);
}

TEST(GlobalCableReference, SynchronousCallbacksRunAtOnceOnlyForRealtimeSafeFunctions)
{
    CableRig rig;
    RecordingErrorSink sink;
    // Both functions are registered the same way with 911; only the inline one is accepted. The
    // other is reported and dropped without failing the compilation, so the two setters at the end
    // reach just one callback.
    ASSERT_TRUE(rig.compile("const c = Routing.getCable(\"s\"); c.setRange(0, 10);"
                            "var inlineSeen = []; var plainSeen = [];"
                            "inline function onInline(v) { inlineSeen.push(v); }"
                            "c.registerCallback(onInline, 911);"
                            "c.registerCallback(function(v) { plainSeen.push(v); }, 911);"
                            "c.setValueNormalised(0.5); c.setValue(2);")
                    .r.wasOk());

    // In the range 0..10 the normalised 0.5 arrives as 5 and setValue(2) as 2. No pumping is
    // needed, because the calls happen inside the setters.
    EXPECT_EQ(json(rig.get("inlineSeen")), "[0.0, 5.0, 2.0]") << "the current value on registration, then each value";
    EXPECT_EQ(json(rig.get("plainSeen")), "[]");
    EXPECT_TRUE(sink.contains("This callable object is not realtime safe!"));
}

/** 0 when a synchronous callback that connects and disconnects its own cable takes effect and
    never waits for the send that is calling it. */
static int reconnectFromASynchronousCallback()
{
    // The limits are set before the rig is built, so everything the child does runs under them.
    // The first argument, 768 << 20, is 768 times 1048576.
    limitHostileChild(size_t(768) << 20, 20);
    CableRig rig;

    // Registration calls onValue with 0, which asks for a removal while nothing is connected. The
    // 1 then connects macro 2 from inside the running send, and the last 0 removes it from inside
    // the next one. The default range 0..1 is what lets the script compare v with exactly 1 and 0.
    const auto r = rig.compile("const c = Routing.getCable(\"r\"); var seen = [];"
                               "inline function onValue(v) {"
                               "  seen.push(v);"
                               "  if (v == 1) c.connectToMacroControl(2, true, false);"
                               "  if (v == 0) c.connectToMacroControl(-1, true, false);"
                               "}"
                               "c.registerCallback(onValue, 911);"
                               "c.setValueNormalised(1);"
                               "c.setValueNormalised(0);");

    // Each failed check returns its own number, because the exit status is the result that the
    // parent process tests.
    if (! r.r.wasOk())
        return 2;

    // Both halves matter: the list shows that each send called back exactly once, without
    // recursion through the new connection, and the zero shows that the last disconnection took
    // effect.
    if (json(rig.get("seen")) != "[0.0, 1.0, 0.0]" || rig.cable("r")->getNumOwnedTargets() != 0)
        return 3;

    // The macro joined inside the first send and heard its value; it left before the second reached it.
    if (rig.mc.getMacroChain()->getMacroControlData(2)->getValue() != 127.0f)
        return 4;

    return 0;
}

// GoogleTest runs suites whose names end in DeathTest ahead of the others, which is why this one
// has a suite name of its own.
TEST(GlobalCableReferenceDeathTest, ASynchronousCallbackReconnectsItsOwnCable)
{
    // A child forked from a process whose earlier tests left threads running can inherit a lock one
    // of them held; a fresh run of this test alone cannot.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child leaves through _Exit, which skips static destructors and exit handlers, so its
    // status is just the number returned by the function.
    EXPECT_EXIT(std::_Exit(reconnectFromASynchronousCallback()), ::testing::ExitedWithCode(0), "");
}

TEST(GlobalCableReference, MacroAndModuleParameterTargetsFollowTheCable)
{
    // At 44100 Hz a block of 441 samples lasts 10 ms. The cable is set to 0 before it is
    // connected, which gives the smoothing a known start.
    CableRig rig(44100.0, 441);
    ASSERT_TRUE(rig.compile("const c = Routing.getCable(\"m\"); c.setValueNormalised(0);"
                            "c.connectToMacroControl(2, true, false);"
                            "c.connectToModuleParameter(\"Params\", \"B\", { \"MinValue\": 0, \"MaxValue\": 1, \"SmoothingTime\": 100 });")
                    .r.wasOk());

    // Macro names count from one, so index 2 is listed as "Macro 3". A module target is named by
    // module and parameter.
    const auto ids = rig.targetIds("m");
    EXPECT_TRUE(ids.contains("Macro 3")) << ids.joinIntoString(", ");
    EXPECT_TRUE(ids.contains("Params::B")) << ids.joinIntoString(", ");

    // The macro gets a connection to parameter 0, separate from the cable's own target on
    // parameter 1, so the two paths can be checked apart.
    auto* macro = rig.mc.getMacroChain()->getMacroControlData(2);
    macro->addParameter(rig.params, 0, "A", { 0.0, 1.0 }, false, false, juce::dontSendNotification);

    auto* cable = rig.cable("m");
    std::vector<float> written;

    // Nothing is rendered here: each send moves the smoothing on by one step, and the parameter is
    // read straight after it.
    for (int i = 0; i < 4; ++i)
    {
        cable->sendValue(nullptr, 1.0);
        written.push_back(rig.params->values[1].load());
    }

    // 100 ms at 100 blocks per second: ten steps, each a tenth of the remaining distance.
    const std::vector<float> expected { 0.0f, 0.1f, 0.19f, 0.271f };

    // The first send still writes the start value 0. Then 0 + 0.1 * 1 = 0.1, 0.1 + 0.1 * 0.9 =
    // 0.19 and 0.19 + 0.1 * 0.81 = 0.271.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(written[i], expected[i], 1e-6) << "value " << i;

    // Macros run from 0 to 127 and this path has no smoothing, so a normalised 1 is there in full
    // at once.
    EXPECT_FLOAT_EQ(macro->getValue(), 127.0f);
    EXPECT_FLOAT_EQ(rig.params->values[0].load(), 1.0f) << "the macro drives its own connection";
}

TEST(GlobalCableReference, ConnectionsAreReplacedAndRemovedAsAsked)
{
    CableRig rig;
    ASSERT_TRUE(rig.compile("const c = Routing.getCable(\"k\");").r.wasOk());
    auto* cable = rig.cable("k");

    // The steps share one cable and build on each other; numOwned is the total after the step, not
    // the change it made.
    struct Step
    {
        const char* code;
        int numOwned;
    };

    // Connecting the same macro or parameter again replaces the target, so the first step ends
    // with one and not two. An index of -1 removes: for a named module its own targets, for an
    // empty module name those of every module. The macro target survives that, which takes the
    // count from 2 to 1. Unknown modules and parameters add nothing.
    const Step steps[] = {
        { "c.connectToMacroControl(1, true, false); c.connectToMacroControl(1, true, true);", 1 },
        { "c.connectToMacroControl(4, true, false);", 2 },
        { "c.connectToMacroControl(2, false, true);", 2 },  // the macro is no target: nothing changes
        { "c.connectToMacroControl(-1, true, false);", 0 }, // every macro target goes, none is added
        { "c.connectToModuleParameter(\"Params\", 0, {}); c.connectToModuleParameter(\"Params\", 0, {});", 1 },
        { "c.connectToModuleParameter(\"Params\", \"C\", {});", 2 },
        { "c.connectToModuleParameter(\"Params\", -1, {});", 0 }, // every target of the module
        { "c.connectToModuleParameter(\"Params\", 1, {}); c.connectToMacroControl(0, true, false);", 2 },
        { "c.connectToModuleParameter(\"\", -1, {});", 1 }, // every module-parameter target
        { "c.connectToModuleParameter(\"Nowhere\", 1, {});", 1 },
        { "c.connectToModuleParameter(\"Params\", \"Typo\", {});", 1 },
    };

    for (const auto& s : steps)
    {
        // The code runs in the existing engine without a new compilation, so c keeps its
        // connections between steps. An unknown name must not fail the script either.
        ASSERT_TRUE(rig.run(s.code).wasOk()) << s.code;
        EXPECT_EQ(cable->getNumOwnedTargets(), s.numOwned) << s.code;
    }
}

TEST(GlobalCableReference, AttributeIndicesOutsideTheModuleAreIgnoredAlsoThroughMacros)
{
    CableRig rig;
    RecordingErrorSink sink;
    // Neither 9 nor -7 names a parameter of the module, so neither becomes a target; the macro
    // connection after them is still made.
    ASSERT_TRUE(rig.compile("const c = Routing.getCable(\"x\");"
                            "c.connectToModuleParameter(\"Params\", 9, {});"
                            "c.connectToModuleParameter(\"Params\", -7, {});"
                            "c.connectToMacroControl(0, true, false);")
                    .r.wasOk());

    EXPECT_EQ(rig.cable("x")->getNumOwnedTargets(), 1) << "only the macro target";
    EXPECT_TRUE(sink.contains("Illegal parameter index 9"));

    // A macro connection that names an index the module does not have.
    rig.mc.getMacroChain()->getMacroControlData(0)->addParameter(rig.params, 7, "H", { 0.0, 1.0 }, false, false, juce::dontSendNotification);
    // Added after the invalid connection on the same macro, so a macro that gave up at the first
    // bad index would leave this parameter unwritten.
    rig.mc.getMacroChain()->getMacroControlData(0)->addParameter(rig.params, 3, "D", { 0.0, 1.0 }, false, false, juce::dontSendNotification);

    // The value goes from the cable to macro 0 and from there to both of its connections. The bad
    // index has to be dropped before it reaches the module, which counts writes outside its
    // parameters.
    rig.cable("x")->sendValue(nullptr, 0.5);
    EXPECT_EQ(rig.params->outOfRangeWrites.load(), 0);
    EXPECT_FLOAT_EQ(rig.params->values[3].load(), 0.5f) << "the valid connection still works";
}

TEST(GlobalCableReference, ConnectionsBelongToTheCableAndOutliveTheReference)
{
    CableRig rig;
    ASSERT_TRUE(rig.compile("const c = Routing.getCable(\"o\"); c.connectToModuleParameter(\"Params\", 2, {}); c.connectToMacroControl(5, true, false);"
                            "c.registerCallback(function(v) {}, 912);")
                    .r.wasOk());
    // Two of the four are the parameter and the macro, which the cable owns. The other two come
    // from the script reference and its callback and go away with it.
    EXPECT_EQ(rig.targetIds("o").size(), 4);

    // A new compilation drops the old engine and the references it held.
    ASSERT_TRUE(rig.compile("var nothing = 0;").r.wasOk());

    auto ids = rig.targetIds("o");
    // Sorting makes the comparison independent of the order in which the cable holds its targets.
    ids.sort(false);
    EXPECT_EQ(ids.joinIntoString(", "), "Macro 6, Params::C");

    // No script object refers to the cable any more, yet its connection still delivers.
    rig.cable("o")->sendValue(nullptr, 0.25);
    EXPECT_FLOAT_EQ(rig.params->values[2].load(), 0.25f);
}

TEST(GlobalCableReference, TheAudioThreadSendsIntoParameterAndMacroTargetsWithoutAllocatingOrLocking)
{
    if (! RealtimeGuard::isAvailable())
        GTEST_SKIP() << "the real-time guard is not available under the sanitizers";

    CableRig rig(44100.0, 441);
    ASSERT_TRUE(rig.compile("const c = Routing.getCable(\"rt\");"
                            "c.connectToMacroControl(3, true, true);"
                            "c.connectToModuleParameter(\"Params\", 1, { \"MinValue\": 0, \"MaxValue\": 10, \"SmoothingTime\": 50 });"
                            "c.connectToModuleParameter(\"Params\", 2, {});"
                            "c.registerCallback(function(v) {}, 912);")
                    .r.wasOk());
    // Gives the macro a parameter to drive, so the send covers the whole path through the macro
    // and not just the macro's own value.
    rig.mc.getMacroChain()->getMacroControlData(3)->addParameter(rig.params, 0, "A", { 0.0, 1.0 }, false, false, juce::dontSendNotification);

    auto* cable = rig.cable("rt");
    RealtimeReport report;

    // The guard is created on the sending thread, around nothing but the sends. The report is
    // written before the thread ends and read after join, so it needs no lock.
    std::thread audio([&] {
        RealtimeGuard guard;

        for (int i = 0; i < 1000; ++i)
            cable->sendValue(nullptr, (i % 100) / 100.0);

        report = guard.report();
    });
    audio.join();

    EXPECT_EQ(report, RealtimeReport {});
    // This target has no smoothing and holds the last value sent: i = 999 gives 99 / 100.
    EXPECT_FLOAT_EQ(rig.params->values[2].load(), 0.99f);
    // Neighbouring values always differ, so nearly all of the 1000 sends must pass through the
    // macro. Without this check the report could be empty because nothing had run.
    EXPECT_GT(rig.params->numWrites[0].load(), 900);
}

TEST(GlobalCableReference, TheAudioThreadKeepsSendingWhileTheScriptReconnectsAndChangesTheRange)
{
    CableRig rig(44100.0, 441);
    ASSERT_TRUE(rig.compile("var x = 0;").r.wasOk());
    // The cable is fetched by name before any script mentions it; the script below gets the same
    // cable under that name.
    auto* cable = rig.cable("race");
    rig.mc.getMacroChain()->getMacroControlData(1)->addParameter(rig.params, 3, "D", { 0.0, 1.0 }, false, false, juce::dontSendNotification);

    std::atomic<bool> stop { false };
    std::atomic<int> numSent { 0 };

    std::thread audio([&] {
        for (int i = 0; ! stop.load(); ++i)
        {
            // Dividing by 63 makes the values cover 0 to 1 with both ends included.
            cable->sendValue(nullptr, (i % 64) / 63.0);
            numSent.fetch_add(1);
        }
    });

    // Waits until sends are really under way, so that the script's changes overlap with them from
    // the start.
    ASSERT_TRUE(pumpUntil([&] { return numSent.load() > 100; }));

    // Every round changes the range and reconnects one parameter and one macro, with full removals
    // in between. Parameters are last cleared at i = 294 and macros at i = 297, so the later
    // rounds leave parameters 0, 1 and 2 and macros 1 and 2 connected.
    const auto result = rig.compile("const c = Routing.getCable(\"race\"); c.registerCallback(function(v) {}, 912);"
                                    "for (i = 0; i < 300; i++) {"
                                    "  c.setRange(0, 1 + i % 5);"
                                    "  c.connectToModuleParameter(\"Params\", i % 3, { \"SmoothingTime\": i % 20 });"
                                    "  c.connectToMacroControl(i % 3, true, i % 2 == 0);"
                                    "  if (i % 7 == 0) c.connectToModuleParameter(\"\", -1, {});"
                                    "  if (i % 11 == 0) c.connectToMacroControl(-1, true, false);"
                                    "}");

    stop.store(true);
    // After the join no send is in flight, so what follows looks at a cable that is at rest.
    audio.join();

    ASSERT_TRUE(result.r.wasOk()) << result.r.getErrorMessage();
    EXPECT_EQ(rig.params->outOfRangeWrites.load(), 0);

    // The connections of the last round are there and still respond.
    cable->sendValue(nullptr, 1.0);
    EXPECT_GT(cable->getNumOwnedTargets(), 0);
}

TEST(GlobalCableReference, AGlobalModulatorFeedsTheCablesItIsConnectedTo)
{
    CableRig rig;
    // The modulator has to sit in the gain chain of this container to count as global. "Params"
    // exists as a module but lies outside it, so it cannot be connected.
    auto* gmc = new GlobalModulatorContainer(&rig.mc, "GMC", 256);
    rig.mc.root.getHandler()->add(gmc, nullptr);
    gmc->getGainChain()->getHandler()->add(new VelocityMod(&rig.mc, "Vel", 256, Modulation::GainMode), nullptr);
    // Prepares the tree only after both modules have been added, so that they receive the sample
    // rate and block size too.
    rig.mc.root.prepareToPlay(48000.0, 512);

    ASSERT_TRUE(rig.compile("const a = Routing.getCable(\"a\"); const b = Routing.getCable(\"b\");"
                            "a.connectToGlobalModulator(\"Vel\", true); a.connectToGlobalModulator(\"Vel\", true);"
                            "b.connectToGlobalModulator(\"Vel\", true);"
                            "a.connectToGlobalModulator(\"Params\", true);" // no global modulator
                            "a.connectToGlobalModulator(\"Nowhere\", true);")
                    .r.wasOk());

    // The first cable asked twice for the same modulator and still counts once; the two names that
    // are not global modulators add nothing.
    EXPECT_EQ(gmc->getNumCableConnections(), 2) << "one per cable";
    // Rendering the block with the note is what makes the modulator send: velocity 64 reaches both
    // cables as 64 / 127, about 0.504.
    rig.render({ noteOn(60, 64, 0, 1) });
    EXPECT_NEAR(rig.cable("a")->getLastValue(), 64.0 / 127.0, 1e-6);
    EXPECT_NEAR(rig.cable("b")->getLastValue(), 64.0 / 127.0, 1e-6);

    // Removing one cable's connection leaves the other cable's.
    ASSERT_TRUE(rig.run("a.connectToGlobalModulator(\"Vel\", false);").wasOk());
    EXPECT_EQ(gmc->getNumCableConnections(), 1);
    EXPECT_EQ(rig.cable("a")->getNumOwnedTargets(), 0);

    // The disconnected cable keeps its old 64 / 127 while the other follows velocity 127 to 1.
    rig.render({ noteOn(61, 127, 0, 2) });
    EXPECT_NEAR(rig.cable("a")->getLastValue(), 64.0 / 127.0, 1e-6);
    EXPECT_NEAR(rig.cable("b")->getLastValue(), 1.0, 1e-6);
}

TEST(GlobalRoutingManagerReference, OSCMessagesOnLoopbackReachTheCallbacksBelowTheDomain)
{
    CableRig rig;
    // Binding to port 0 lets the system choose a free port. Its number is read while the socket is
    // still bound, and the socket is then closed so that the script's receiver can take the port.
    juce::DatagramSocket probe(false);
    ASSERT_TRUE(probe.bindToPort(0, "127.0.0.1"));
    const auto port = probe.getBoundPort();
    probe.shutdown();

    // Results travel through cables, whose values the test may read while the script thread runs.
    ASSERT_TRUE(rig.compile("const last = Routing.getCable(\"last\"); const count = Routing.getCable(\"count\"); const errors = Routing.getCable(\"errors\");"
                            "var received = [];"
                            "Routing.addOSCCallback(\"/pair\", function(unused, value) { received.push(value); count.setValueNormalised(count.getValueNormalised() + 0.01); });"
                            "Routing.addOSCCallback(\"/single\", function(unused, value) { last.setValueNormalised(value); count.setValueNormalised(count.getValueNormalised() + 0.01); });"
                            "Routing2.addOSCCallback(\"/other\", function(unused, value) {});"
                            "var connected = Routing.connectToOSC({ \"Domain\": \"/test\", \"SourcePort\": " + juce::String(port) + " },"
                            "                                     function(message) { if (message.indexOf(\"OSC parsing error\") == 0) errors.setValueNormalised(1); });")
                    .r.wasOk());

    EXPECT_TRUE((bool) rig.get("connected"));
    auto* reference = dynamic_cast<GlobalRoutingManagerReference*>(rig.get("Routing").getObject());
    auto* other = dynamic_cast<GlobalRoutingManagerReference*>(rig.get("Routing2").getObject());
    ASSERT_TRUE(reference != nullptr && other != nullptr);
    // The script registered its addresses without the domain; the pattern that is matched is the
    // domain followed by the address. Indices follow the order of registration.
    EXPECT_EQ(reference->getOSCPattern(0), "/test/pair");
    EXPECT_EQ(reference->getOSCPattern(1), "/test/single");
    EXPECT_EQ(other->getOSCPattern(0), "/*") << "that reference made no connection";

    juce::OSCSender out;
    ASSERT_TRUE(out.connect("127.0.0.1", port));
    ASSERT_TRUE(out.send(juce::OSCMessage("/test/*", 0.5f)));       // a wildcard address calls nothing
    ASSERT_TRUE(out.send(juce::OSCMessage("/other/single", 0.5f))); // outside the domain
    ASSERT_TRUE(out.send(juce::OSCMessage("/test/single", 0.25f)));
    // A message with two arguments reaches the callback as one array, whereas the single argument
    // above arrives as a plain value.
    juce::OSCMessage pair("/test/pair");
    pair.addFloat32(1.5f);
    pair.addString("a");
    ASSERT_TRUE(out.send(pair));

    // An OSC packet starts with "/" or "#bundle", so these 18 bytes, the closing zero included,
    // cannot be parsed. The error arrives at the function passed to connectToOSC, which sets the
    // errors cable.
    juce::DatagramSocket raw(false);
    const char junk[] = "not an OSC packet";
    raw.write("127.0.0.1", port, junk, (int) sizeof(junk));

    auto* count = rig.cable("count");
    // Waits for both results, since the packets are handled later on other threads. Two calls give
    // 0.02, which is above the threshold of 0.015.
    ASSERT_TRUE(pumpUntil([&] { return count->getLastValue() > 0.015 && rig.cable("errors")->getLastValue() > 0.5; }, 5000));
    // Leaves time for a wrongly matched message, such as the wildcard one, to raise the count
    // before it is compared.
    pumpMessages(100);

    EXPECT_NEAR(count->getLastValue(), 0.02, 1e-9) << "two messages matched";
    EXPECT_NEAR(rig.cable("last")->getLastValue(), 0.25, 1e-6);

    // The script thread ran the calls and is stopped before the test reads the script's array.
    rig.mc.getScriptThread()->stop();
    EXPECT_EQ(json(rig.get("received")), "[[1.5, \"a\"]]");
}
