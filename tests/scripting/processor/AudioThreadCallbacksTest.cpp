// The MIDI callbacks of a script processor on the audio thread share the engine with the
// scripting and message threads: they run under the script lock, which the audio thread only
// tries. A block that finds it taken waits whole for the next block.

#include "scripting/processor/ScriptProcessorRig.h"

#include "common/RealtimeGuard.h"
#include "controller/ControllerTestHelpers.h"
#include "controller/samples/SampleManager.h"
#include "scripting/components/ScriptComponent.h"

#include <atomic>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

using namespace mivo;
using namespace mivo::test;

namespace
{
/** Holds the script lock on its own thread, as a running callback or paint routine does; with a
    ticket, as one that waits for the voices to fall silent does. */
struct ScriptLockHolder
{
    explicit ScriptLockHolder(MainController& mc, bool withTicket = false)
    {
        thread = std::thread([this, &mc, withTicket] {
            ScopedEngineLock sl(mc, LockHelpers::ScriptLock);
            std::optional<SuspendHelpers::ScopedTicket> ticket;

            if (withTicket)
                ticket.emplace(&mc);

            held.signal();
            release.wait(20000);
        });

        EXPECT_TRUE(held.wait(5000));
    }

    ~ScriptLockHolder() { stop(); }

    void stop()
    {
        release.signal();

        if (thread.joinable())
            thread.join();
    }

    std::thread thread;
    juce::WaitableEvent held, release;
};

MivoEventBuffer blockOf(std::initializer_list<MivoEvent> events)
{
    MivoEventBuffer b;

    for (const auto& e : events)
        b.addEvent(e);

    return b;
}

const juce::String notesScript = scriptText("var notes = [];", "notes.push(Message.getNoteNumber());");

/** The host's audio thread: renders one block through the controller whenever it is asked to. */
struct HostAudioThread
{
    explicit HostAudioThread(MainController& mc)
    {
        thread = std::thread([this, &mc] {
            while (go.wait(20000) && ! quit.load())
            {
                buffer.clear();
                mc.processBlockCommon(buffer, midi);
                done.signal();
            }
        });
    }

    ~HostAudioThread()
    {
        quit = true;
        go.signal();
        thread.join();
    }

    void startBlock(const juce::MidiBuffer& events)
    {
        midi = events;
        go.signal();
    }

    static juce::MidiBuffer noteAtStart(int note)
    {
        juce::MidiBuffer m;
        m.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8) 100), 0);
        return m;
    }

    juce::AudioBuffer<float> buffer { 2, 512 };
    juce::MidiBuffer midi;
    juce::WaitableEvent go, done;
    std::atomic<bool> quit { false };
    std::thread thread;
};

/** A script rig whose controller renders whole host blocks, offline or in real time, with the
    engine started by a first empty block. */
struct HostBlockRig : public ScriptRig
{
    explicit HostBlockRig(bool offline)
    {
        mc.updateBufferSpecs(48000.0, 512);
        mc.getSampleManager().setNonRealtime(offline);
    }

    bool start()
    {
        host.startBlock({});
        return host.done.wait(5000) && mc.getKillStateHandler().isActive();
    }

    HostAudioThread host { mc };
};
} // namespace

// A host's bounce right after a state restore meets a callback the restore started (the interface's
// expansion callback, say) still running on another thread. Offline the block waits for the script
// and plays its note at its time; in real time it never waits, and its note goes to the next block.
TEST(AudioThreadCallbacks, AnOfflineBlockWaitsForTheScriptLockAndPlaysItsNoteInItsOwnBlock)
{
    for (const bool offline : { true, false })
    {
        SCOPED_TRACE(offline ? "offline" : "real time");
        HostBlockRig rig(offline);
        ASSERT_TRUE(rig.compile(notesScript).r.wasOk());
        ASSERT_TRUE(rig.start());

        ScriptLockHolder holder(rig.mc);
        rig.host.startBlock(HostAudioThread::noteAtStart(60));

        if (offline)
            EXPECT_FALSE(rig.host.done.wait(100)) << "the block waits for the script";
        else
            EXPECT_TRUE(rig.host.done.wait(5000)) << "a real-time block never waits";

        holder.stop();

        if (offline)
            ASSERT_TRUE(rig.host.done.wait(5000));

        EXPECT_EQ(juce::JSON::toString(rig.get("notes"), true), offline ? "[60]" : "[]");
        EXPECT_EQ(rig.host.buffer.getSample(0, 0) > 0.0f, offline) << "the note sounds from the block's first sample";

        // The next block plays what the real-time one handed on.
        rig.host.startBlock({});
        ASSERT_TRUE(rig.host.done.wait(5000));
        EXPECT_EQ(juce::JSON::toString(rig.get("notes"), true), "[60]");
        EXPECT_GT(rig.host.buffer.getSample(0, 0), 0.0f);
        EXPECT_EQ(rig.mc.getKillStateHandler().getLockOwnerType(LockHelpers::ScriptLock), MainController::KillStateHandler::Free);
    }
}

// A script that keeps the lock longer than an offline block waits: that block hands its events on,
// as in real time, and the blocks after it no longer wait until the lock is free again.
TEST(AudioThreadCallbacks, AnOfflineBlockGivesUpOnAScriptThatKeepsTheLockAndTheNextBlocksDoNotWait)
{
    HostBlockRig rig(true);
    ASSERT_TRUE(rig.compile(notesScript).r.wasOk());
    ASSERT_TRUE(rig.start());

    ScriptLockHolder holder(rig.mc);

    const auto timeBlock = [&rig](const juce::MidiBuffer& midi) {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        rig.host.startBlock(midi);
        EXPECT_TRUE(rig.host.done.wait(20000));
        return juce::Time::getMillisecondCounterHiRes() - started;
    };

    EXPECT_GT(timeBlock(HostAudioThread::noteAtStart(60)), 1500.0) << "the first block waits";
    EXPECT_LT(timeBlock(HostAudioThread::noteAtStart(62)), 1500.0) << "the next one does not";
    EXPECT_EQ(juce::JSON::toString(rig.get("notes"), true), "[]");
    EXPECT_EQ(rig.host.buffer.getSample(0, 0), 0.0f);

    holder.stop();
    timeBlock({});
    EXPECT_EQ(juce::JSON::toString(rig.get("notes"), true), "[60, 62]") << "in order, once the lock is free";

    // Free again: a later hold is waited for as before.
    {
        ScriptLockHolder again(rig.mc);
        rig.host.startBlock(HostAudioThread::noteAtStart(64));
        EXPECT_FALSE(rig.host.done.wait(100));
    }

    ASSERT_TRUE(rig.host.done.wait(5000));
    EXPECT_EQ(juce::JSON::toString(rig.get("notes"), true), "[60, 62, 64]");
}

// A thread that waits for the voices to fall silent may hold the script lock meanwhile: an offline
// block that fades the voices for it does not wait for the lock.
TEST(AudioThreadCallbacks, AnOfflineBlockThatFadesTheVoicesForAnotherThreadDoesNotWaitForTheScriptLock)
{
    HostBlockRig rig(true);
    ASSERT_TRUE(rig.compile(notesScript).r.wasOk());
    ASSERT_TRUE(rig.start());

    rig.host.startBlock(HostAudioThread::noteAtStart(60));
    ASSERT_TRUE(rig.host.done.wait(5000));
    ASSERT_TRUE(rig.synth->areVoicesActive());

    ScriptLockHolder holder(rig.mc, true);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    rig.host.startBlock(HostAudioThread::noteAtStart(62));

    EXPECT_TRUE(rig.host.done.wait(1500)) << "the block fades the voices instead of waiting";
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - started, 1500.0);
    EXPECT_EQ(rig.mc.getKillStateHandler().getState(), MainController::KillStateHandler::PendingSilence);
    holder.stop();
}

TEST(AudioThreadCallbacks, ABlockThatMeetsTheScriptLockTakenWaitsAndRunsFirstInOrderNextBlock)
{
    ScriptRig rig;
    ASSERT_TRUE(rig.compile(notesScript).r.wasOk());
    auto& chain = *rig.synth->getMidiChain();

    ScriptLockHolder holder(rig.mc);
    auto block1 = blockOf({ noteOn(60, 100, 10, 1), noteOn(62, 100, 20, 2) });

    {
        // Waiting never blocks nor allocates on the audio thread.
        RealtimeGuard guard;
        chain.processEventBuffer(block1, 512);

        if (RealtimeGuard::isAvailable())
            EXPECT_EQ(guard.report(), RealtimeReport {});
    }

    EXPECT_TRUE(block1.isEmpty()) << "the block waits whole";
    EXPECT_EQ(chain.getNumHeldEvents(), 2);
    holder.stop();

    EXPECT_EQ(rig.get("notes").size(), 0);

    auto block2 = blockOf({ noteOn(64, 100, 5, 3) });
    chain.processEventBuffer(block2, 512);

    EXPECT_EQ(juce::JSON::toString(rig.get("notes"), true), "[60, 62, 64]");
    ASSERT_EQ(block2.getNumEvents(), 3);
    EXPECT_EQ(block2[0].getEventId(), 1);
    EXPECT_EQ(block2[1].getEventId(), 2);
    EXPECT_EQ(block2[2].getEventId(), 3);
    EXPECT_EQ(block2[0].getTimestamp(), 0);
    EXPECT_EQ(block2[2].getTimestamp(), 5);
    EXPECT_EQ(chain.getNumHeldEvents(), 0);
    EXPECT_EQ(rig.processor->getNumSkippedCallbacks(), 0);
}

// A script that keeps the lock over many host blocks (a long callback, a compilation) meets far more
// events than one block holds: all of them wait, without the audio thread allocating or blocking,
// and once the lock is free every note-on is heard and every note-off ends its note, in the order
// the host sent them.
TEST(AudioThreadCallbacks, AThousandNotesSentWhileAScriptHoldsTheLockAllPlayInTheirOrderAfterwards)
{
    HostBlockRig rig(false);
    const auto script = scriptText("var ons = 0; var offs = 0; var check = 0;",
                                   "ons++; check = (check * 31 + Message.getNoteNumber()) % 1000003;",
                                   "offs++; check = (check * 31 + 128 + Message.getNoteNumber()) % 1000003;");
    ASSERT_TRUE(rig.compile(script).r.wasOk());
    ASSERT_TRUE(rig.start());
    auto& chain = *rig.synth->getMidiChain();

    // Fifty notes start in each block and end in the next; two sets of keys take turns, so no
    // key is struck again before it was let go.
    constexpr int numNoteBlocks = 20, notesPerBlock = 50;
    auto firstKey = [](int block) { return block % 2 == 0 ? 10 : 70; };

    std::vector<juce::MidiBuffer> held(numNoteBlocks + 1);
    double expectedCheck = 128.0; // key 0 struck and let go before the hold

    for (int b = 0; b <= numNoteBlocks; ++b)
    {
        int position = 0;

        if (b > 0)
        {
            for (int i = 0; i < notesPerBlock; ++i)
            {
                const int key = firstKey(b - 1) + i;
                held[size_t(b)].addEvent(juce::MidiMessage::noteOff(1, key), position++ * 4);
                expectedCheck = std::fmod(expectedCheck * 31.0 + 128.0 + key, 1000003.0);
            }
        }

        if (b < numNoteBlocks)
        {
            for (int i = 0; i < notesPerBlock; ++i)
            {
                const int key = firstKey(b) + i;
                held[size_t(b)].addEvent(juce::MidiMessage::noteOn(1, key, (juce::uint8) 100), position++ * 4);
                expectedCheck = std::fmod(expectedCheck * 31.0 + key, 1000003.0);
            }
        }
    }

    constexpr int numAfter = 40;
    std::vector<juce::MidiBuffer> after(numAfter);
    juce::MidiBuffer warmUp;
    warmUp.addEvent(juce::MidiMessage::noteOn(1, 0, (juce::uint8) 100), 0);
    warmUp.addEvent(juce::MidiMessage::noteOff(1, 0), 8);
    juce::AudioBuffer<float> buffer(2, 512);
    RealtimeReport whileHeld, afterwards;
    int numStillHeld = 0, onsBeforeRelease = -1;
    juce::WaitableEvent warmedUp, lockHeld, heldPlayed, lockReleased;

    // One audio thread throughout: its first callbacks (a note before the hold) are its own
    // business, not the hold's.
    std::thread audio([&] {
        rig.mc.processBlockCommon(buffer, warmUp);
        warmedUp.signal();

        if (! lockHeld.wait(10000))
            return;

        {
            RealtimeGuard guard;

            for (auto& midi : held)
                rig.mc.processBlockCommon(buffer, midi);

            whileHeld = guard.report();
        }

        numStillHeld = chain.getNumHeldEvents();
        heldPlayed.signal();

        if (! lockReleased.wait(10000))
            return;

        RealtimeGuard guard;

        for (auto& midi : after)
            rig.mc.processBlockCommon(buffer, midi);

        afterwards = guard.report();
    });

    EXPECT_TRUE(warmedUp.wait(10000));

    {
        ScriptLockHolder holder(rig.mc);
        lockHeld.signal();
        EXPECT_TRUE(heldPlayed.wait(10000));
        onsBeforeRelease = (int) rig.get("ons");
    }

    lockReleased.signal();
    audio.join();

    EXPECT_EQ(numStillHeld, 2 * numNoteBlocks * notesPerBlock) << "every event waits";
    EXPECT_EQ(onsBeforeRelease, 1) << "only the note before the hold";

    if (RealtimeGuard::isAvailable())
    {
        EXPECT_EQ(whileHeld, RealtimeReport {});
        EXPECT_EQ(afterwards, RealtimeReport {});
    }

    EXPECT_EQ(chain.getNumHeldEvents(), 0);
    EXPECT_EQ(chain.getNumLostHeldEvents(), 0);
    EXPECT_EQ((int) rig.get("ons"), 1 + numNoteBlocks * notesPerBlock);
    EXPECT_EQ((int) rig.get("offs"), 1 + numNoteBlocks * notesPerBlock);
    EXPECT_EQ((double) rig.get("check"), expectedCheck) << "in the order the host sent them";
    EXPECT_EQ(rig.synth->getNumActiveVoices(), 0) << "no note hangs";
}

TEST(AudioThreadCallbacks, EventsWhoseCallbackIsEmptyPassWhileTheLockIsTakenAndLeaveTheEngineAlone)
{
    ScriptRig rig;
    ASSERT_TRUE(rig.compile(scriptText("var calls = 0;", {}, {}, "calls++;")).r.wasOk());
    rig.processor->setTimerSlot(2);
    auto& chain = *rig.synth->getMidiChain();

    // A value no callback start would leave in place.
    auto* engine = rig.processor->getScriptEngine();
    ASSERT_NE(engine, nullptr);
    engine->callbackTimeoutSeconds = 123.0;

    ScriptLockHolder holder(rig.mc);
    auto block = blockOf({ noteOn(60, 100, 0, 1), MivoEvent::createTimerEvent(2, 8), noteOff(60, 16, 1) });
    chain.processEventBuffer(block, 512);

    ASSERT_EQ(block.getNumEvents(), 3) << "nothing waits: no callback runs for these";
    EXPECT_FALSE(block[0].isIgnored());
    EXPECT_TRUE(block[1].isIgnored()) << "its own timer event is still taken out";
    EXPECT_EQ(chain.getNumHeldEvents(), 0);
    EXPECT_EQ(engine->callbackTimeoutSeconds, 123.0);

    // The key state follows every event, without the lock.
    auto one = blockOf({ noteOn(61, 100, 0, 2) });
    chain.processEventBuffer(one, 512);
    EXPECT_TRUE(rig.processor->getSynthObject()->isKeyDown(61));
    EXPECT_FALSE(rig.processor->getSynthObject()->isKeyDown(60));
    EXPECT_EQ(rig.processor->getSynthObject()->getNumPressedKeys(), 1);

    // A controller has a callback: its block waits for the lock.
    auto cc = blockOf({ controllerEvent(1, 64) });
    chain.processEventBuffer(cc, 512);
    EXPECT_TRUE(cc.isEmpty());
    holder.stop();

    MivoEventBuffer next;
    chain.processEventBuffer(next, 512);
    EXPECT_EQ(next.getNumEvents(), 1);
    EXPECT_EQ((int) rig.get("calls"), 1);
    EXPECT_EQ(engine->callbackTimeoutSeconds, JavascriptProcessor::callbackTimeoutSeconds);
}

TEST(AudioThreadCallbacks, AnEventHandedOverOutsideABlockSkipsItsCallbackWhileTheLockIsTaken)
{
    ScriptRig rig;
    ASSERT_TRUE(rig.compile(notesScript).r.wasOk());

    {
        ScriptLockHolder holder(rig.mc);
        EXPECT_FALSE(rig.process(noteOn(60, 100, 0, 1)).isIgnored());
        EXPECT_EQ(rig.processor->getNumSkippedCallbacks(), 1);
    }

    rig.process(noteOn(62, 100, 0, 2));
    EXPECT_EQ(juce::JSON::toString(rig.get("notes"), true), "[62]");
}

TEST(AudioThreadCallbacks, AudioAndMessageThreadCallbacksNeverShareTheEngineAtOnce)
{
    ScriptRig rig;
    const auto script = scriptText("Content.makeFrontInterface(100, 100);\n"
                                   "const k = Content.addKnob(\"K\", 0, 0);\n"
                                   "var notes = []; var both = []; var controls = 0;",
                                   "notes.push(Message.getNoteNumber()); both.push(Message.getNoteNumber());",
                                   {}, {}, {},
                                   "controls++; both.push(-1); Synth.isKeyDown(60); Synth.getNumPressedKeys();");
    ASSERT_TRUE(rig.compile(script).r.wasOk());
    auto& chain = *rig.synth->getMidiChain();
    pumpMessages(50);
    const int controlsBefore = (int) rig.get("controls");

    constexpr int numBlocks = 200;
    std::atomic<bool> audioDone { false };

    std::thread audio([&] {
        for (int i = 0; i < numBlocks; ++i)
        {
            auto block = blockOf({ noteOn(i % 128, 100, i % 64, uint16_t(i + 1)), noteOff(i % 128, 100, uint16_t(i + 1)) });
            chain.processEventBuffer(block, 512);
            std::this_thread::yield();
        }

        // What waited for the lock comes out with the next blocks.
        for (int i = 0; i < 1000 && chain.getNumHeldEvents() > 0; ++i)
        {
            MivoEventBuffer empty;
            chain.processEventBuffer(empty, 512);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }

        audioDone = true;
    });

    // Before audio runs, a control change runs onControl at once on this thread, under the lock.
    int numControls = 0;

    while (! audioDone.load() || numControls < 50)
    {
        rig.processor->setAttribute(0, float(numControls % 10) / 10.0f, juce::sendNotification);
        ++numControls;
        pumpMessages(1);
    }

    audio.join();

    EXPECT_EQ(chain.getNumHeldEvents(), 0);
    EXPECT_EQ(chain.getNumLostHeldEvents(), 0);
    EXPECT_TRUE(pumpUntil([&] { return (int) rig.get("controls") == controlsBefore + numControls; }, 5000));

    const auto notes = rig.get("notes");
    ASSERT_EQ(notes.size(), numBlocks);

    for (int i = 0; i < numBlocks; ++i)
        ASSERT_EQ((int) notes[i], i % 128) << "in input order";

    EXPECT_EQ(rig.get("both").size(), controlsBefore + numBlocks + numControls);
}

namespace
{
const juce::String controlsScript = scriptText("Content.makeFrontInterface(100, 100);\n"
                                               "const k = Content.addKnob(\"K\", 0, 0);\n"
                                               "var seen = [];",
                                               {}, {}, {}, {}, "seen.push(value);");

/** Sets the knob's value on its own thread, registered as an audio thread, as host automation does. */
void setOnAudioThread(ScriptRig& rig, std::initializer_list<float> values, bool guarded)
{
    std::thread audio([&] {
        ScopedAudioThread a(rig.mc);

        for (const auto v : values)
        {
            RealtimeGuard guard;
            rig.processor->setControlValue(0, v);

            if (guarded && RealtimeGuard::isAvailable())
                EXPECT_EQ(guard.report(), RealtimeReport {});
        }
    });

    audio.join();
}

struct CountingListener : public SafeChangeListener
{
    void changeListenerCallback(SafeChangeBroadcaster*) override { ++count; }
    int count = 0;
};

bool waitForSeen(ScriptRig& rig, int count)
{
    for (int i = 0; i < 200 && rig.get("seen").size() < count; ++i)
        pumpMessages(10);

    return rig.get("seen").size() == count;
}
} // namespace

TEST(AudioThreadCallbacks, AControlSetOnTheAudioThreadWhileTheLockIsTakenRunsItsCallbackLaterInOrder)
{
    ScriptRig rig;
    ASSERT_TRUE(rig.compile(controlsScript).r.wasOk());
    pumpMessages(50);
    const int before = rig.get("seen").size(); // what the compilation itself called
    CountingListener widget;
    rig.processor->getScriptingContent()->getComponentAtIndex(0)->addChangeListener(&widget);

    {
        // The audio thread neither waits for the lock nor allocates: it hands the callbacks on.
        ScriptLockHolder holder(rig.mc);
        setOnAudioThread(rig, { 0.1f, 0.2f, 0.3f }, true);

        EXPECT_EQ(rig.processor->getNumHeldControlCallbacks(), 3);
        EXPECT_FLOAT_EQ(rig.processor->getControlValue(0), 0.3f) << "the value itself is set at once";
        EXPECT_EQ(rig.get("seen").size(), before) << "nothing runs while the lock is taken";
    }

    // The lock is free now, but a change made before the held ones ran waits behind them.
    setOnAudioThread(rig, { 0.4f }, false);
    ASSERT_TRUE(waitForSeen(rig, before + 4));
    const auto seen = rig.get("seen");

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ((double) seen[before + i], (double) (0.1f * float(i + 1))) << i;

    // The pooled updater delivers on its own timer.
    for (int i = 0; i < 200 && widget.count == 0; ++i)
        pumpMessages(10);

    EXPECT_GT(widget.count, 0) << "the widgets heard of the values set on the audio thread";

    EXPECT_EQ(rig.processor->getNumHeldControlCallbacks(), 0);
    EXPECT_EQ(rig.processor->getNumLostControlCallbacks(), 0);

    // With nothing waiting and the lock free, the callback runs at once on the audio thread.
    setOnAudioThread(rig, { 0.6f }, false);
    ASSERT_EQ(rig.get("seen").size(), before + 5);
    EXPECT_EQ((double) rig.get("seen")[before + 4], (double) 0.6f);
}

TEST(AudioThreadCallbacks, CallbacksHeldFromTheAudioThreadAreDroppedWhenARestoreBeginsBeforeTheyRun)
{
    ScriptRig rig;
    ASSERT_TRUE(rig.compile(controlsScript).r.wasOk());
    pumpMessages(50);
    const int before = rig.get("seen").size();

    {
        ScriptLockHolder holder(rig.mc);
        setOnAudioThread(rig, { 0.1f, 0.2f }, true);
        ASSERT_EQ(rig.processor->getNumHeldControlCallbacks(), 2);

        // What a restore sets replaces those values: run after it, they would put them back.
        rig.processor->dropQueuedControlCallbacks();
    }

    for (int i = 0; i < 200 && rig.processor->getNumHeldControlCallbacks() > 0; ++i)
        pumpMessages(10);

    ASSERT_EQ(rig.processor->getNumHeldControlCallbacks(), 0);
    pumpMessages(50);
    EXPECT_EQ(rig.get("seen").size(), before) << "a callback held from before the restore ran";

    // A value set after it runs as before.
    setOnAudioThread(rig, { 0.5f }, false);
    ASSERT_TRUE(waitForSeen(rig, before + 1));
    EXPECT_EQ((double) rig.get("seen")[before], (double) 0.5f);
}
