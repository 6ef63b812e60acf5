/*
 * Renders lists of notes offline while a second thread keeps asking the same processor for blocks,
 * as a host would. RenderRig::start hands the list and a script function to AudioRenderer, whose
 * export thread pulls blocks through HookedProcessor. Its reports are queued as script jobs and
 * reach the arrays "first" and "second" only when a test runs the owner's jobs. The tests check
 * those reports and the rendered buffers, and that the engine returns to the host after a finished
 * or stopped render.
 */
#include "scripting/api/AudioRenderer.h"
#include "scripting/api/ScriptCallbackRig.h"

#include "controller/KillStateHandler.h"
#include "dsp_network/network/NodeParameter.h"
#include "frontend/FrontendProcessor.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "modules/synths/TestSynthFixtures.h"
#include "scripting/api/MessageHolder.h"
#include "scripting/modules/ScriptSynth.h"
#include "toolkit/ThreadPriority.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace mivo;
using namespace mivo::test;

namespace
{
constexpr double renderRate = 44100.0;
constexpr int renderBlock = 512;
// This also limits how long a render held by a test's hook waits, so a failed test cannot leave it
// blocked for good.
constexpr int renderTimeoutMs = 30000;
// Two minutes: long enough to be still rendering when the test stops it.
constexpr int longRender = 120 * 44100;

/** The host's audio thread: asks for a block every 2 ms, as a host keeps doing while a script
    renders offline, and remembers the loudest block it got while the render holds the engine. */
struct HostAudioThread : public juce::Thread
{
    // The thread starts in the constructor body, when the counters below are already initialised.
    // The processor must outlive this object.
    explicit HostAudioThread(FrontendProcessor& p) : juce::Thread("host audio"), processor(p) { startThread(); }
    ~HostAudioThread() override { stopThread(2000); }

    void run() override
    {
        juce::AudioBuffer<float> buffer(2, renderBlock);
        juce::MidiBuffer midi;

        while (! threadShouldExit())
        {
            buffer.clear();
            processor.processBlock(buffer, midi);
            // Counted after the block returns, so a test that waits for more than 4 knows that
            // five blocks are complete.
            ++numBlocks;

            // Only this thread writes the peak, so a separate load and store lose no update; the
            // test's thread just reads it.
            if (processor.getKillStateHandler().getAudioExportThread() != nullptr)
                loudestWhileRendering.store(juce::jmax(loudestWhileRendering.load(), buffer.getMagnitude(0, renderBlock)));

            wait(2);
        }
    }

    FrontendProcessor& processor;
    std::atomic<int> numBlocks { 0 };
    std::atomic<float> loudestWhileRendering { 0.0f };
};

/** The plug-in, with a hook that the render's thread calls before each block it renders. */
struct HookedProcessor : public FrontendProcessor
{
    using FrontendProcessor::processBlock;

    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        // The host's blocks come through here too, and the thread id keeps them away from the
        // hook. Both threads read the std::function without a lock, so it must not be assigned
        // while either runs.
        if (beforeRenderedBlock && getKillStateHandler().getAudioExportThread() == juce::Thread::getCurrentThreadId())
            beforeRenderedBlock();

        FrontendProcessor::processBlock(buffer, midi);
    }

    // Set before the host's thread starts.
    std::function<void()> beforeRenderedBlock;
};

/** The plug-in with a scripted synthesiser whose network plays 0.25 on every voice. */
struct RenderRig
{
    RenderRig()
    {
        synth = new JavascriptSynthesiser(&processor, "synth", 8);
        processor.getMainSynthChain()->getHandler()->add(synth, nullptr);

        auto* net = synth->getOrCreate("net");
        net->createAndAdd("math.add", "a", juce::var("net"));
        // A constant level lets a test find the edge between sound and silence at an exact sample.
        net->getNodeWithId("a")->getParameterFromIndex(0)->setValueSync(0.25);

        // Without this call there is no block size, and startRender would start no thread.
        processor.prepareToPlay(renderRate, renderBlock);
    }

    // The render ends first, then the host's thread, while the processor and the script owner that
    // they use still exist.
    ~RenderRig()
    {
        slot.reset();
        host.reset();
    }

    void startHost() { host = std::make_unique<HostAudioThread>(processor); }

    juce::var events(std::initializer_list<MivoEvent> list)
    {
        juce::Array<juce::var> holders;

        for (const auto& e : list)
        {
            auto* h = new ScriptingObjects::ScriptingMessageHolder(&owner);
            h->setMessage(e);
            holders.add(juce::var(h));
        }

        return holders;
    }

    // The note-off time also sets the length of the render: 4096 gives buffers of 4096 samples.
    juce::var noteList(int noteOffTime) { return events({ noteOn(60, 100, 0, 1), noteOff(60, noteOffTime, 1) }); }

    // The slot owns the renderer. Starting again with the same slot first stops the render it
    // holds, so the pointer from the earlier call must not be used afterwards.
    AudioRenderer* start(const juce::var& list, const juce::String& function)
    {
        return AudioRenderer::startRender(slot, &owner, &processor, list, owner.function(function));
    }

    // Returns a copy, which later callbacks do not change, and an empty array if the variable
    // holds no array.
    juce::Array<juce::var> reports(const juce::String& name) const
    {
        auto* a = owner.get(name).getArray();
        return a != nullptr ? *a : juce::Array<juce::var>();
    }

    // Looks at the last report only, and an empty list counts as not finished. Use numFinished to
    // catch a final report that is sent twice or too early.
    bool finished(const juce::String& name) const
    {
        auto r = reports(name);
        return ! r.isEmpty() && (bool) r.getLast()["finished"];
    }

    static int numFinished(const juce::Array<juce::var>& list)
    {
        int n = 0;

        for (const auto& r : list)
            n += (bool) r["finished"] ? 1 : 0;

        return n;
    }

    // Declared first and so destroyed last, after the members that refer to it.
    HookedProcessor processor;
    QueuedScriptOwner owner { "var first = []; var second = [];\n"
                              "function onFirst(r) { first.push(r); }\n"
                              "function onSecond(r) { second.push(r); }\n" };
    JavascriptSynthesiser* synth = nullptr;
    std::unique_ptr<HostAudioThread> host;
    std::unique_ptr<AudioRenderer> slot;
};
} // namespace

TEST(AudioRenderer, ANoteOfOneSecondRendersIntoOneBufferPerChannelFromTheFirstReportToTheLast)
{
    RenderRig rig;
    rig.startHost();
    ASSERT_TRUE(pumpUntil([&] { return rig.host->numBlocks.load() > 4; }));

    auto* r = rig.start(rig.noteList(44100), "onFirst");
    EXPECT_EQ(r->getThreadName(), "AudioExportThread");
    EXPECT_EQ(r->getNumActualSamples(), 44100);
    // 44100 / 512 is 86.13, rounded up to 87 whole blocks, or 44544 samples. The 444 samples
    // beyond the requested length do not appear in the channel buffers.
    EXPECT_EQ(r->getNumSamplesToRender(), 44544) << "87 blocks of 512";
    EXPECT_EQ(r->getNumChannels(), 2);
    EXPECT_EQ(threadPriorityFor(AudioRenderer::threadPriority), juce::Thread::Priority::high);

    // Waiting has to run the owner's jobs as well, or the script's array would stay empty however
    // far the render got.
    ASSERT_TRUE(rig.owner.runUntil([&] { return rig.finished("first"); }, renderTimeoutMs));

    const auto reports = rig.reports("first");
    ASSERT_GE(reports.size(), 2);
    EXPECT_FALSE((bool) reports.getFirst()["finished"]);
    EXPECT_EQ((double) reports.getFirst()["progress"], 0.0);
    EXPECT_TRUE((bool) reports.getLast()["finished"]);
    EXPECT_EQ((double) reports.getLast()["progress"], 1.0);
    EXPECT_EQ(RenderRig::numFinished(reports), 1);

    for (int i = 1; i < reports.size(); ++i)
        EXPECT_GE((double) reports[i]["progress"], (double) reports[i - 1]["progress"]) << i;

    auto* channels = reports.getLast()["channels"].getArray();
    ASSERT_NE(channels, nullptr);
    ASSERT_EQ(channels->size(), 2);

    for (const auto& c : *channels)
    {
        auto* b = VariantBufferHelpers::getBuffer(c);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->getSize(), 44100);

        // The voice plays from the first sample to the note-off, moved onto the 8-sample raster.
        const float* s = b->getReadPointer();
        // 44088 is 5511 * 8, so 44087 is the last sounding sample and the final 12 samples are
        // exactly zero.
        EXPECT_FLOAT_EQ(s[0], 0.25f);
        EXPECT_FLOAT_EQ(s[22050], 0.25f);
        EXPECT_FLOAT_EQ(s[44087], 0.25f);
        EXPECT_EQ(s[44088], 0.0f);
        EXPECT_EQ(s[44099], 0.0f);
    }

    EXPECT_EQ(rig.host->loudestWhileRendering.load(), 0.0f) << "the host's blocks are silent while the render runs";

    auto& ksh = rig.processor.getKillStateHandler();
    // The return to Clear is waited for with messages being pumped, as it need not have happened
    // when the last report arrives.
    ASSERT_TRUE(pumpUntil([&] { return ksh.getState() == MainController::KillStateHandler::Clear; }));
    EXPECT_EQ(ksh.getNumPendingTickets(), 0);
    EXPECT_EQ(ksh.getAudioExportThread(), nullptr);
    EXPECT_FALSE(rig.processor.isNonRealtime());
}

TEST(AudioRenderer, ListsWithoutMessageHoldersOrAnUnpreparedEngineNeverCallBack)
{
    RenderRig rig;

    // In turn: no value, an empty array, an array with no message holder in it, and a value that
    // is no array.
    const juce::var lists[] = { juce::var(), juce::var(juce::Array<juce::var>()), juce::var(juce::Array<juce::var>({ 1, 2, "x" })),
                                juce::var(5) };

    for (const auto& list : lists)
    {
        auto* r = rig.start(list, "onFirst");
        EXPECT_FALSE(r->isThreadRunning());
        EXPECT_EQ(r->getNumSamplesToRender(), 0);
    }

    FrontendProcessor unprepared;
    std::unique_ptr<AudioRenderer> other;
    // This list is a valid one, so only the unprepared processor can keep the thread from
    // starting.
    auto* r = AudioRenderer::startRender(other, &rig.owner, &unprepared, rig.noteList(1000), rig.owner.function("onSecond"));
    EXPECT_FALSE(r->isThreadRunning()) << "no block size";
    // The renderer goes before the processor it was given.
    other.reset();

    // Gives a callback sent by mistake time to arrive, so that zero jobs means none was queued.
    pumpMessages(100);
    EXPECT_EQ(rig.owner.runJobs(), 0);
    EXPECT_TRUE(rig.reports("first").isEmpty());
    EXPECT_TRUE(rig.reports("second").isEmpty());
}

TEST(AudioRenderer, ASecondRenderStopsTheFirstAndOnlyTheSecondFinishes)
{
    RenderRig rig;
    rig.startHost();
    ASSERT_TRUE(pumpUntil([&] { return rig.host->numBlocks.load() > 4; }));

    rig.start(rig.noteList(longRender), "onFirst");
    // The first report proves that the render is under way, so the next start has something to
    // stop.
    ASSERT_TRUE(rig.owner.runUntil([&] { return rig.reports("first").size() >= 1; }, renderTimeoutMs)) << "the first one starts";
    ASSERT_FALSE(rig.slot->hasCompleted());

    // The time covers the whole call, including the wait for the first render to stop. Two minutes
    // of audio leave far more than one block to go.
    const auto before = juce::Time::getMillisecondCounterHiRes();
    rig.start(rig.noteList(4096), "onSecond");
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - before, 1000.0) << "the first one stops at its next block";

    ASSERT_TRUE(rig.owner.runUntil([&] { return rig.finished("second"); }, renderTimeoutMs));
    // A late report of the stopped render would be queued by now and run here, before the finished
    // ones are counted.
    pumpMessages(50);
    rig.owner.runJobs();

    EXPECT_EQ(RenderRig::numFinished(rig.reports("first")), 0);
    EXPECT_EQ(RenderRig::numFinished(rig.reports("second")), 1);

    auto* channels = rig.reports("second").getLast()["channels"].getArray();
    ASSERT_NE(channels, nullptr);
    EXPECT_EQ(VariantBufferHelpers::getBuffer(channels->getFirst())->getSize(), 4096);
}

TEST(AudioRenderer, AStoppedRenderGivesTheEngineBackAndSendsNoFinalReport)
{
    // Made before the rig, so they outlive a render that an early failure leaves running.
    int numRendered = 0;
    // Both events are manual-reset and stay signalled, so nothing is lost if signal comes before
    // wait.
    juce::WaitableEvent held(true), mayGo(true);

    RenderRig rig;
    auto& ksh = rig.processor.getKillStateHandler();

    // The render waits at its tenth block, so however slow this thread is, it is still running
    // when it is stopped.
    rig.processor.beforeRenderedBlock = [&] {
        // Counts on the render's thread. Only the tenth block waits; the test reads the plain int
        // after slot.reset(), when that thread has ended.
        if (++numRendered == 10)
        {
            held.signal();
            mayGo.wait(renderTimeoutMs);
        }
    };

    rig.startHost();
    ASSERT_TRUE(pumpUntil([&] { return rig.host->numBlocks.load() > 4; }));

    rig.start(rig.noteList(longRender), "onFirst");
    // The export thread names itself before it switches the engine offline: wait for both.
    ASSERT_TRUE(pumpUntil([&] { return ksh.getAudioExportThread() != nullptr && rig.processor.isNonRealtime(); },
                          renderTimeoutMs))
        << "it renders";
    EXPECT_TRUE(held.wait(renderTimeoutMs)) << "it reaches its tenth block";
    EXPECT_FALSE(rig.slot->hasCompleted());
    EXPECT_NE(ksh.getAudioExportThread(), nullptr);

    // Stopped while it waits, it leaves the render after that block.
    rig.slot->signalThreadShouldExit();
    // Released only after the exit flag is set. The other way round, the render could start an
    // eleventh block before it saw the flag.
    mayGo.signal();
    rig.slot.reset();
    EXPECT_EQ(numRendered, 10);

    // Checked without pumping messages: all three must hold as soon as the renderer is destroyed.
    EXPECT_EQ(ksh.getAudioExportThread(), nullptr);
    EXPECT_EQ(ksh.getNumPendingTickets(), 0);
    EXPECT_FALSE(rig.processor.isNonRealtime());

    // The audio lock is free: another thread gets it (between the host's blocks, which take it too).
    bool locked = false;
    // A re-entrant lock would admit a thread that already holds it, so the attempt is made from a
    // new one. It tries up to 200 times, 1 ms apart, because the host's blocks may hold the lock
    // at any single try.
    std::thread other([&] {
        for (int attempt = 0; attempt < 200 && ! locked; ++attempt)
        {
            locked = rig.processor.getLock().tryEnter();

            if (locked)
                rig.processor.getLock().exit();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    other.join();
    EXPECT_TRUE(locked);

    ASSERT_TRUE(pumpUntil([&] { return ksh.getState() == MainController::KillStateHandler::Clear; })) << "the host plays again";

    pumpMessages(50);
    rig.owner.runJobs();
    // Progress reports from before the stop may be in the list; only a finished one would be
    // wrong.
    EXPECT_EQ(RenderRig::numFinished(rig.reports("first")), 0);
}
