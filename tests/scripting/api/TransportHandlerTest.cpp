/*
 * Checks the script's transport handler against a real controller and its master clock: a test
 * sets the host position, plays a block and looks at what the script's callbacks recorded.
 * Synchronous callbacks have run when the block returns. Deferred ones need the interface clock
 * and the queued script calls, so tests go through deliver() or runUntil() before they read the
 * result. Script findings travel back through globals such as got, mostly compared as JSON text,
 * while modes, states and grid lengths are read from the master clock itself.
 */
#include "scripting/api/EngineScriptRig.h"
#include "scripting/api/ScriptCallbackRig.h"

#include "common/RealtimeGuard.h"
#include "controller/BlockSizeAdapter.h"
#include "controller/ControllerTestHelpers.h"
#include "scripting/api/TransportHandler.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
/** A host play head whose position the test sets between blocks (no lock: the guard watches). */
struct FixedPlayHead : public juce::AudioPlayHead
{
    // Hands out a copy of the plain member. Tests change it and play blocks on the same thread, so
    // the two never overlap.
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

// Reports no host play head until playHead is set, which the rig does first thing in its
// constructor.
struct ClockController : public RootController
{
    juce::AudioPlayHead* getHostPlayHead() override { return playHead; }
    juce::AudioPlayHead* playHead = nullptr;
};

/** A controller playing blocks of 64 samples at 48 kHz and a script whose queued callbacks run
    on the test's thread when it asks, with one handler as the script variable "th". */
struct TransportRig
{
    /** The declarations run as the script's onInit, where inline functions may be defined. */
    explicit TransportRig(const juce::String& declarations = {})
    {
        mc.playHead = &playHead;
        setHost(120.0, false);
        mc.getBlockSizeAdapter().prepareToPlay(48000.0, 64);

        owner = std::make_unique<QueuedScriptOwner>("var th; var got = [];");
        // The handler is reference counted and the script variable "th" holds the reference. The
        // raw pointer kept here does not count, so it is valid only while the script keeps the
        // object.
        handler = new ScriptingApi::TransportHandler(owner.get(), &mc);
        owner->engine->getRootObject()->setProperty("th", juce::var(handler));

        if (declarations.isNotEmpty())
        {
            // Inline functions have to be declared here, before a test passes them by name to a
            // registration in run().
            const auto r = owner->engine->execute(declarations, true, "onInit");
            EXPECT_TRUE(r.wasOk()) << r.getErrorMessage();
        }
    }

    // Ends the script and its handler while the controller and the play head still exist. The
    // declaration order gives the same result, so keep owner below mc if members are moved.
    ~TransportRig() { owner = nullptr; }

    // Hands the result back unchecked, for scripts that are expected to fail; run() turns a
    // failure into a test failure.
    juce::Result tryRun(const juce::String& code) { return owner->engine->execute(code); }

    void run(const juce::String& code)
    {
        const auto r = tryRun(code);
        EXPECT_TRUE(r.wasOk()) << code << ": " << r.getErrorMessage();
    }

    juce::String json(const juce::String& name) const { return asJson(owner->get(name)); }

    // Only prepares the position for the next block; callbacks hear of it when block() runs. The
    // info is reset first so that no field from an earlier position survives.
    void setHost(double bpm, bool playing, double ppq = 0.0, int num = 4, int den = 4)
    {
        playHead.info = {};
        playHead.info.setBpm(bpm);
        playHead.info.setIsPlaying(playing);
        playHead.info.setPpqPosition(ppq);
        playHead.info.setTimeSignature(juce::AudioPlayHead::TimeSignature { num, den });
    }

    void block()
    {
        // The MIDI buffer is emptied after the call, so events left in it by one block do not
        // enter the next.
        mc.processBlockCommon(buffer, midi);
        midi.clear();
    }

    /** One block with the host at this position. */
    void blockAt(double bpm, bool playing, double ppq = 0.0, int num = 4, int den = 4)
    {
        setHost(bpm, playing, ppq, num, den);
        block();
    }

    /** Lets the interface clock tick and runs the queued script calls for a while. */
    void deliver(int milliseconds = 120) { owner->runUntil([] { return false; }, milliseconds); }

    ClockController mc;
    FixedPlayHead playHead;
    juce::AudioBuffer<float> buffer { 2, 64 };
    juce::MidiBuffer midi;
    std::unique_ptr<QueuedScriptOwner> owner;
    ScriptingApi::TransportHandler* handler = nullptr;
};
} // namespace

TEST(TransportHandler, TheEngineMakesANewHandlerWithTheSyncModesAsConstants)
{
    EngineRig rig;

    // The numbers matter as well as the names, because setSyncMode() takes them directly: passing
    // 3 selects PreferInternal.
    EXPECT_EQ(asJson(rig.run("var th = Engine.createTransportHandler();"
                             "var r = [th.Inactive, th.ExternalOnly, th.InternalOnly, th.PreferInternal, th.PreferExternal, th.SyncInternal];")),
              "[0, 1, 2, 3, 4, 5]");

    // Two calls give two separate objects, so handlers from different calls are not one shared
    // instance.
    EXPECT_TRUE((bool) rig.run("var r = Engine.createTransportHandler() != Engine.createTransportHandler();"));

    // A fresh handler knows 120 bpm at once, even for a deferred callback.
    EXPECT_EQ((double) rig.run("var r = 0; th.setOnTempoChange(false, function(bpm) { r = bpm; });"), 120.0);

    auto* th = dynamic_cast<ScriptingApi::TransportHandler*>(getScriptProperty(*rig.processor, "th").getObject());
    ASSERT_NE(th, nullptr);
    EXPECT_EQ(th->getObjectName().toString(), "TransportHandler");
}

TEST(TransportHandler, AFreshHandlerReportsTheCachedStateToNewCallbacksAtOnce)
{
    TransportRig rig;

    // Tempo, signature and transport have a current value that can be reported on registration,
    // without a block being played. Beat and grid are events with nothing to report yet, so their
    // two functions leave no entry in the log. The entries appear in the order of registration,
    // although all of these callbacks are deferred.
    rig.run("th.setOnTempoChange(false, function(bpm) { got.push(['tempo', bpm]); });"
            "th.setOnSignatureChange(false, function(n, d) { got.push(['signature', n, d]); });"
            "th.setOnTransportChange(false, function(playing) { got.push(['transport', playing]); });"
            "th.setOnBeatChange(false, function(beat, newBar) { got.push(['beat', beat, newBar]); });"
            "th.setOnGridChange(false, function(i, t, first) { got.push(['grid', i, t, first]); });");

    EXPECT_EQ(rig.json("got"), "[[\"tempo\", 120.0], [\"signature\", 4, 4], [\"transport\", false]]");
}

TEST(TransportHandler, DeferredCallbacksSeeTheLatestOfSeveralReportsOnce)
{
    TransportRig rig;
    // Registration itself logs 120.0, so the log already has one entry before the first block.
    rig.run("th.setOnTempoChange(false, function(bpm) { got.push(bpm); });");

    // Three tempo changes before the interface clock ticks.
    for (double bpm : { 100.0, 110.0, 130.0 })
        rig.blockAt(bpm, false);

    EXPECT_EQ(rig.json("got"), "[120.0]") << "nothing before the clock ticks";
    // The second entry is the single deferred call for all three changes. It carries 130, the
    // value at the time of the call, and not 100 or 110.
    EXPECT_TRUE(rig.owner->runUntil([&] { return rig.owner->get("got").size() == 2; }, 2000));
    // Reaching two entries does not prove that no third follows, so the queue gets more time
    // before the log is compared.
    rig.deliver();
    EXPECT_EQ(rig.json("got"), "[120.0, 130.0]");

    // A report that changes nothing is no report.
    rig.block();
    rig.deliver();
    EXPECT_EQ(rig.json("got"), "[120.0, 130.0]");
}

TEST(TransportHandler, ASynchronousCallbackMustBeAnInlineFunctionWithTheEventsArguments)
{
    // The two functions miss the expected count from both sides: two has one parameter too many
    // for tempo and transport and one too few for the grid, and one has too few for signature and
    // beat.
    TransportRig rig("inline function two(a, b) {}; inline function one(a) {};");

    struct Case
    {
        const char* code;
        const char* error;
    };

    // In synchronous mode undefined is refused just like an ordinary function. For a deferred
    // callback it is accepted and removes the previous one.
    const Case cases[] = {
        { "th.setOnTempoChange(true, function(bpm) {});", "Must use inline functions for synchronous callback" },
        { "th.setOnTempoChange(true, undefined);", "Must use inline functions for synchronous callback" },
        { "th.setOnTempoChange(true, two);", "Parameter amount mismatch for callback. Expected 1" },
        { "th.setOnTransportChange(true, two);", "Parameter amount mismatch for callback. Expected 1" },
        { "th.setOnSignatureChange(true, one);", "Parameter amount mismatch for callback. Expected 2" },
        { "th.setOnBeatChange(true, one);", "Parameter amount mismatch for callback. Expected 2" },
        { "th.setOnGridChange(true, two);", "Parameter amount mismatch for callback. Expected 3" },
    };

    for (const auto& c : cases)
    {
        const auto r = rig.tryRun(c.code);
        ASSERT_TRUE(r.failed()) << c.code;
        EXPECT_TRUE(r.getErrorMessage().contains(c.error)) << c.code << ": " << r.getErrorMessage();
    }
}

TEST(TransportHandler, SynchronousCallbacksRunInTheAudioBlockWithoutAllocating)
{
    // These callbacks only assign numbers to globals. Something like got.push() may have to grow
    // an array, and that allocation would count against the guarded blocks below.
    TransportRig rig("var tempo = 0; var playing = -1; var beats = 0; var lastBeat = -1; var grids = 0;"
                     "inline function onTempo(bpm) { tempo = bpm; }"
                     "inline function onTransport(p) { playing = p; }"
                     "inline function onBeat(b, bar) { beats = beats + 1; lastBeat = b; }"
                     "inline function onGrid(i, t, f) { grids = grids + 1; }");
    // Tempo gets a synchronous and a deferred callback at once; they are separate slots, and
    // setting the second leaves the first in place.
    rig.run("th.setOnTempoChange(true, onTempo); th.setOnTransportChange(true, onTransport);"
            "th.setOnBeatChange(true, onBeat); th.setOnGridChange(true, onGrid);"
            "th.setOnTempoChange(false, function(bpm) { got.push(bpm); });");

    EXPECT_EQ((double) rig.owner->get("tempo"), 120.0) << "called at registration";
    // playing started as -1, which reads as true, so false here shows that the transport callback
    // was called on registration too.
    EXPECT_FALSE((bool) rig.owner->get("playing"));

    rig.blockAt(90.0, true, 0.0);
    EXPECT_EQ((double) rig.owner->get("tempo"), 90.0) << "inside the block";
    EXPECT_TRUE((bool) rig.owner->get("playing"));

    rig.blockAt(90.0, true, 1.0);
    EXPECT_EQ((int) rig.owner->get("lastBeat"), 1);

    // GTEST_SKIP leaves the test at this point, so the checks above run in every build and those
    // below only where the guard is available.
    if (! RealtimeGuard::isAvailable())
        GTEST_SKIP() << "no real-time guard in this build";

    {
        // The guard covers nothing but the blocks. Reading script variables and building JSON text
        // allocate, so they stay outside its scope.
        RealtimeGuard guard;

        // Tempo and beat both change in each block, so both synchronous callbacks have work every
        // time. The last round has i = 15, which gives 91 + 15 = 106 bpm and beat 2 + 15 = 17, the
        // values expected below.
        for (int i = 0; i < 16; ++i)
            rig.blockAt(91.0 + i, true, 2.0 + i);

        MIVO_EXPECT_REALTIME_SAFE(guard);
    }

    EXPECT_EQ((double) rig.owner->get("tempo"), 106.0);
    EXPECT_EQ((int) rig.owner->get("lastBeat"), 17);

    // The deferred one saw none of it yet and then the last value once.
    EXPECT_EQ(rig.json("got"), "[120.0]");
    // Seventeen tempo changes, 90 and then 91 to 106, end in one deferred call, because nothing
    // was delivered between the blocks.
    EXPECT_TRUE(rig.owner->runUntil([&] { return rig.owner->get("got").size() == 2; }, 2000));
    EXPECT_EQ(rig.json("got"), "[120.0, 106.0]");
}

TEST(TransportHandler, OneFunctionIsNeverBothTheSynchronousAndTheDeferredCallback)
{
    // f logs the tempo and g its negative, so the sign of each entry tells which function was
    // called.
    TransportRig rig("inline function f(bpm) { got.push(bpm); } inline function g(bpm) { got.push(-bpm); }");

    // f deferred, then f synchronous: the deferred registration is gone.
    rig.run("th.setOnTempoChange(false, f); th.setOnTempoChange(true, f);");
    // Each of the two registrations calls f once with the current tempo, hence two equal entries.
    EXPECT_EQ(rig.json("got"), "[120.0, 120.0]");

    rig.blockAt(100.0, false);
    // A deferred call that wrongly survived would only show up after the queue has run, so the log
    // is compared after this wait.
    rig.deliver();
    EXPECT_EQ(rig.json("got"), "[120.0, 120.0, 100.0]") << "only the synchronous call";

    // A different deferred function leaves the synchronous one in place.
    rig.run("got = []; th.setOnTempoChange(false, g);");
    // Registering g has already logged -100. This block adds 110 from the synchronous f at once,
    // and -110 from the deferred g follows when the queue runs.
    rig.blockAt(110.0, false);
    EXPECT_TRUE(rig.owner->runUntil([&] { return rig.owner->get("got").size() == 3; }, 2000));
    rig.deliver();
    EXPECT_EQ(rig.json("got"), "[-100.0, 110.0, -110.0]");

    // g synchronous after deferred: the synchronous f is replaced, the deferred g removed.
    rig.run("got = []; th.setOnTempoChange(true, g);");
    // Registration logged -110 and the block logs -120 once. An entry of 120 would mean f was
    // still registered, and a second -120 that g was still deferred as well.
    rig.blockAt(120.0, false);
    rig.deliver();
    EXPECT_EQ(rig.json("got"), "[-110.0, -120.0]");
}

TEST(TransportHandler, AnUndefinedDeferredTempoCallbackSilencesThePreviousOne)
{
    TransportRig rig;
    // The one entry comes from the first registration; passing undefined makes no call of its own.
    rig.run("th.setOnTempoChange(false, function(bpm) { got.push(bpm); }); th.setOnTempoChange(false, undefined);");
    EXPECT_EQ(rig.json("got"), "[120.0]");

    rig.blockAt(100.0, false);
    rig.deliver();
    EXPECT_EQ(rig.json("got"), "[120.0]");
}

TEST(TransportHandler, BeatCallbacksWaitForTheFirstBeatAndStopWithAnUndefinedGridCallback)
{
    TransportRig rig;
    // The empty log shows that registering reports no beat, since none has been reached.
    rig.run("th.setOnBeatChange(false, function(beat, newBar) { got.push([beat, newBar]); });");
    EXPECT_EQ(rig.json("got"), "[]");

    rig.blockAt(120.0, true, 0.0);
    // No queued calls run between the two blocks, so the deferred callback sees only the latest
    // beat, which is 1. It is not a multiple of 4, so newBar is false.
    rig.blockAt(120.0, true, 1.0);
    EXPECT_TRUE(rig.owner->runUntil([&] { return rig.owner->get("got").size() == 1; }, 2000));
    EXPECT_EQ(rig.json("got"), "[[1, false]]");

    // Beats and grid stop together; the beat callback stays stored.
    rig.run("th.setOnGridChange(false, undefined);");
    // Beat 4 would start a bar in 4/4, but nothing is delivered while the beat and grid reports
    // are off.
    rig.blockAt(120.0, true, 4.0);
    rig.deliver();
    EXPECT_EQ(rig.json("got"), "[[1, false]]");

    // Any grid function switches the reports on again. setOnBeatChange() is not called a second
    // time, so the entry for beat 5 must come from the stored callback.
    rig.run("th.setOnGridChange(false, function(i, t, f) {});");
    rig.blockAt(120.0, true, 5.0);
    EXPECT_TRUE(rig.owner->runUntil([&] { return rig.owner->get("got").size() == 2; }, 2000));
    EXPECT_EQ(rig.json("got"), "[[1, false], [5, false]]");
}

TEST(TransportHandler, TransportAndSignatureReportsReachTheirCallbacks)
{
    TransportRig rig;
    rig.run("th.setOnTransportChange(false, function(p) { got.push(p); });"
            "th.setOnSignatureChange(false, function(n, d) { got.push([n, d]); });");
    EXPECT_EQ(rig.json("got"), "[false, [4, 4]]");

    // One block changes both the play state and the signature, so two reports are pending together
    // and the log grows from two entries to four.
    rig.blockAt(120.0, true, 0.0, 3, 4);
    EXPECT_TRUE(rig.owner->runUntil([&] { return rig.owner->get("got").size() == 4; }, 2000));
    rig.deliver();

    const auto got = rig.owner->get("got");
    ASSERT_EQ(got.size(), 4);
    juce::StringArray reports;
    for (int i = 2; i < 4; ++i)
        reports.add(asJson(got[i]));
    // The order of two different deferred reports is left open. Sorting makes the comparison
    // independent of it: "[3, 4]" comes before "true".
    reports.sort(false);
    EXPECT_EQ(reports.joinIntoString(" "), "[3, 4] true");
}

TEST(TransportHandler, TheInternalClockDrivesTheGridOfTheChosenNoteValue)
{
    TransportRig rig("var grid = []; inline function onGrid(i, t, first) { grid.push([i, t, first]); }");
    // The sync mode has to be set before the clock is started, because in the Inactive mode
    // startInternalClock() starts nothing. The host stays stopped throughout, so the grid can only
    // come from the internal clock.
    rig.run("th.setOnGridChange(true, onGrid);"
            "th.setSyncMode(th.InternalOnly);"
            "th.setEnableGrid(true, 17);"
            "th.startInternalClock(0);");

    auto& clock = rig.mc.getMasterClock();
    EXPECT_EQ(clock.getSyncMode(), MasterClock::SyncMode::InternalOnly);
    EXPECT_TRUE(clock.isGridEnabled());
    EXPECT_EQ(clock.getGridTempoIndex(), 17);
    // 1/64 at 120 bpm and 48 kHz: 60 / 120 * 1/16 * 48000.
    EXPECT_EQ(clock.getGridLength(), 1500);

    // 40 blocks of 64 samples are 2560 samples. With a grid length of 1500 and a first point at
    // sample 0, the next falls at 1500, which is offset 28 of the block that begins at 1472.
    for (int i = 0; i < 40; ++i)
        rig.block();

    const auto grid = rig.owner->get("grid");
    ASSERT_GE(grid.size(), 2) << asJson(grid);

    // The index counts up from 0 without gaps, the time is an offset inside the block (0 to 63),
    // and only the first grid point after the start carries the flag.
    for (int i = 0; i < grid.size(); ++i)
    {
        EXPECT_EQ((int) grid[i][0], i) << asJson(grid);
        EXPECT_TRUE(juce::isPositiveAndBelow((int) grid[i][1], 64)) << asJson(grid);
        EXPECT_EQ((bool) grid[i][2], i == 0) << asJson(grid);
    }

    rig.run("th.stopInternalClock(0);");
    rig.block();
    EXPECT_FALSE(clock.isPlaying());
}

TEST(TransportHandler, RefusesGridNoteValuesOutsideTheTempoTable)
{
    TransportRig rig;
    // Refused values go to the error sink and do not stop the script. That is why run() still
    // succeeds and both calls in the next line are executed and counted.
    RecordingErrorSink errors;
    auto& clock = rig.mc.getMasterClock();

    // 19 lies just above the highest index and -1 just below the lowest.
    rig.run("th.setEnableGrid(true, 19); th.setEnableGrid(true, -1);");
    EXPECT_FALSE(clock.isGridEnabled());
    EXPECT_EQ(errors.count("Illegal tempo value. Use 1-18"), 2);

    // Index 0 ("1/1") is accepted although the message names 1-18.
    rig.run("th.setEnableGrid(true, 0);");
    EXPECT_TRUE(clock.isGridEnabled());
    EXPECT_EQ(clock.getGridTempoIndex(), 0);
    // A whole note at 120 bpm lasts four beats of half a second, 2 seconds or 96000 samples at 48
    // kHz.
    EXPECT_EQ(clock.getGridLength(), 96000);

    // Disabling keeps the length.
    rig.run("th.setEnableGrid(false, 5);");
    // The index 5 passed along with false is not applied; the length is still that of index 0.
    EXPECT_FALSE(clock.isGridEnabled());
    EXPECT_EQ(clock.getGridLength(), 96000);
}

TEST(TransportHandler, TheClockFunctionsFollowTheSyncMode)
{
    TransportRig rig;
    auto& clock = rig.mc.getMasterClock();

    // Inactive: nothing starts.
    rig.run("th.startInternalClock(0);");
    EXPECT_FALSE(clock.isInternalClockStarted());
    EXPECT_EQ(clock.getNextState(), MasterClock::State::Idle);

    // PreferExternal while the host plays: the internal clock is only marked as running.
    rig.run("th.setSyncMode(th.PreferExternal);");
    // The host has to play a block first, so that the external clock is in charge before the
    // script asks for the internal one.
    rig.blockAt(120.0, true);
    ASSERT_EQ(clock.getState(), MasterClock::State::ExternalClockPlay);
    rig.run("th.startInternalClock(10);");
    EXPECT_TRUE(clock.isInternalClockStarted());
    EXPECT_NE(clock.getNextState(), MasterClock::State::InternalClockPlay);

    struct ModeCase
    {
        const char* value;
        MasterClock::SyncMode mode;
    };

    // The values are written into the script as plain numbers. 99 and -2 name no mode and end up
    // as Inactive; each follows a call that could have left another mode set, except -2, which
    // follows 99.
    for (auto c : { ModeCase { "3", MasterClock::SyncMode::PreferInternal }, ModeCase { "5", MasterClock::SyncMode::SyncInternal },
                    ModeCase { "99", MasterClock::SyncMode::Inactive }, ModeCase { "-2", MasterClock::SyncMode::Inactive } })
    {
        rig.run(juce::String("th.setSyncMode(") + c.value + ");");
        EXPECT_EQ(clock.getSyncMode(), c.mode) << c.value;
    }

    // The mode is Inactive by now, from the last case above, and the request for a grid sync is
    // noted all the same.
    rig.run("th.sendGridSyncOnNextCallback();");
    EXPECT_TRUE(clock.isWaitingForGridSync());
}

TEST(TransportHandler, AHostStopEndsTheInternalClockOnlyWhenAsked)
{
    for (const bool stopWithHost : { false, true })
    {
        TransportRig rig;
        rig.run(juce::String("th.setSyncMode(th.PreferExternal); th.stopInternalClockOnExternalStop(") + (stopWithHost ? "true" : "false") + ");");

        // The host plays first, so the internal clock is only marked as running. Whether it takes
        // over or ends is decided when the host stops below.
        rig.blockAt(120.0, true);
        rig.run("th.startInternalClock(0);");

        rig.setHost(120.0, false);
        // A few blocks pass so that the clock can act on the stop. Without the option the internal
        // clock carries on and the master clock still plays.
        for (int i = 0; i < 3; ++i)
            rig.block();

        EXPECT_EQ(rig.mc.getMasterClock().isPlaying(), ! stopWithHost) << stopWithHost;
    }
}

TEST(TransportHandler, LinkingTheTempoToTheSyncModeLetsTheHostTempoWin)
{
    for (const bool link : { false, true })
    {
        TransportRig rig;
        const double globalTempo = 100.0;
        // The controller is given the address and not the value, so the variable has to outlive
        // its use.
        rig.mc.setGlobalTempoSource(&globalTempo);
        rig.run(juce::String("th.setSyncMode(th.ExternalOnly); th.setLinkBpmToSyncMode(") + (link ? "true" : "false") + ");");

        rig.blockAt(140.0, true);
        // Without the link the global tempo of 100 wins although the host plays at 140; with it
        // the host's 140 does.
        EXPECT_EQ(rig.mc.getBpm(), link ? 140.0 : 100.0) << link;

        // globalTempo is declared after the rig and goes before it, so the controller must let go
        // of the address here.
        rig.mc.setGlobalTempoSource(nullptr);
    }
}

TEST(TransportHandler, ReplacingSynchronousCallbacksWhileReportsRunNeverFreesOneInUse)
{
    TransportRig rig("inline function a(beat, bar) { } inline function b(beat, bar) { }");

    std::atomic<int> beat { 0 };
    // The thread calls the handler directly, past the controller and the clock. Each report has a
    // new beat number, so it differs from the one before.
    CallbackThread audio("Reporting", [&] { rig.handler->onBeatChange(++beat, false); }, 0);
    audio.startThread();

    // The swaps must meet running reports: a busy machine may start the thread late.
    const auto started = juce::Time::getMillisecondCounter();

    while (audio.numCalls.load() == 0 && juce::Time::getMillisecondCounter() - started < 5000)
        juce::Thread::yield();

    // Taken before the first swap: a count above 0 proves that the reports were already running
    // when the swaps began.
    const int before = audio.numCalls.load();

    // a and b alternate, so each registration after the first replaces a different function that a
    // report may be calling at that moment.
    for (int i = 0; i < 300; ++i)
        rig.run(i % 2 == 0 ? "th.setOnBeatChange(true, a);" : "th.setOnBeatChange(true, b);");

    // The thread uses the rig's handler, so it has to end before the rig is destroyed.
    audio.stopThread(4000);
    EXPECT_GT(before, 0);
}

TEST(TransportHandler, AHandlerThatIsGoneIsNoLongerTold)
{
    TransportRig rig("var tempo = 0; inline function onTempo(bpm) { tempo = bpm; }");
    rig.run("th.setOnTempoChange(true, onTempo);"
            "th.setOnTempoChange(false, function(bpm) { got.push(bpm); });");

    // Leaves a deferred report in the queue on purpose: nothing is pumped before the script goes.
    rig.blockAt(100.0, false);

    // The script and its handler go while a deferred report is pending.
    rig.owner = nullptr;

    // A further tempo change would reach the synchronous callback if the handler were still
    // registered. From here on rig.handler points to nothing usable.
    rig.blockAt(80.0, false);
    // Gives the pending deferred report its chance to run without its handler. Getting through
    // both steps is the whole result, since no script is left to ask.
    pumpMessages(100);
    SUCCEED();
}
