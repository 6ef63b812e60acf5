/*
 * Drives a DebugLogger through its public calls and compares the Markdown file it writes with
 * expected text. Logging calls queue records; flush(), or a timer once the message loop runs,
 * writes them, and records() returns what follows the header. A typical test therefore starts
 * logging, makes its calls, flushes and only then reads. The fixture clears the log folder around
 * each test, because the name of a new file depends on the files already there.
 */
#include "common/TestHelpers.h"
#include "controller/logging/DebugLogger.h"

#include <gtest/gtest.h>

#include <thread>

namespace mivo
{
namespace
{
// The counters are plain ints, so the callbacks have to arrive on the thread that reads them.
struct CountingListener : DebugLogger::Listener
{
    void loggingStarted() override { ++started; }
    void loggingStopped() override { ++stopped; }
    void errorsLogged() override { ++errors; }
    int started = 0, stopped = 0, errors = 0;
};

struct DebugLoggerTest : ::testing::Test
{
    // A leftover Debuglog.txt would push the first start of a test to a numbered name such as
    // "Debuglog (2).txt".
    void SetUp() override { DebugLogger::getLogFolder().deleteRecursively(); }

    void TearDown() override
    {
        // Some tests end with logging on and others have already stopped it, so a stop while off
        // has to be accepted too.
        logger.stopLogging();
        DebugLogger::getLogFolder().deleteRecursively();
    }

    juce::String logText() { return logger.getLogFile().loadFileAsString(); }

    /** The records written after the header. */
    juce::String records()
    {
        // The marker is the last header line plus the blank line after it. JUCE returns an empty
        // string when the marker is absent, so an empty result means either no records or no
        // complete header.
        return logText().fromFirstOccurrenceOf("Sandboxed: ** No**  \n\n", false, false);
    }

    // GoogleTest builds a new fixture for each test, so the warning level and the error count
    // start from their defaults.
    DebugLogger logger { nullptr };
    Processor processor { nullptr, "Sampler1" };
};
} // namespace

TEST_F(DebugLoggerTest, StartWritesTheHeaderIntoANewFileEachTime)
{
    CountingListener listener;
    logger.addListener(&listener);
    // Added twice on purpose: the count of 1 after the start shows that a duplicate registration
    // is not notified twice.
    logger.addListener(&listener);
    logger.setHostDescription("Test Host", 0);

    logger.startLogging();
    EXPECT_TRUE(logger.isLogging());
    EXPECT_EQ(listener.started, 1);

    const auto home = juce::File(juce::SystemStats::getEnvironmentVariable("HOME", {}));
    EXPECT_EQ(logger.getLogFile(), home.getChildFile(".config/MIVO/Logs/Debuglog.txt"));

    const auto lines = juce::StringArray::fromLines(logText());
    // The header fills indices 0 to 20. Values that depend on the machine are matched by prefix or
    // computed here.
    ASSERT_GT(lines.size(), 22);
    EXPECT_EQ(lines[0], "# Debug Log file");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "Product: **Orvandel - Orvandel Lumivex**  ");
    EXPECT_EQ(lines[4], "Version: **1.0.0**  ");
    EXPECT_TRUE(lines[5].startsWith("Time created: **") && lines[5].endsWith("**  "));
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[7], "## System specification");
    EXPECT_EQ(lines[9], "Device: **Linux (Desktop)**  ");
    EXPECT_TRUE(lines[10].startsWith("User name: **"));
    EXPECT_EQ(lines[12], "CPU cores: **" + juce::String(juce::SystemStats::getNumCpus()) + "**  ");
    EXPECT_TRUE(lines[16].startsWith("OS: **") && lines[16].endsWith(" 64bit**  "));
    EXPECT_EQ(lines[17], "Host: **Test Host**  ") << "no plug-in format line for VST3";
    EXPECT_TRUE(lines[18].startsWith("Host Path: **"));
    EXPECT_EQ(lines[19], "Process bit architecture: **64 bit**  ");
    EXPECT_EQ(lines[20], "Sandboxed: ** No**  ");
    // JUCE's default newline is "\r\n", while the expected texts in these tests use a bare "\n".
    EXPECT_FALSE(logText().containsChar('\r'));

    const auto first = logger.getLogFile();
    logger.stopLogging();
    EXPECT_EQ(listener.stopped, 1);
    logger.startLogging();
    EXPECT_EQ(logger.getLogFile(), first.getSiblingFile("Debuglog (2).txt"));
    EXPECT_TRUE(first.existsAsFile());
    // The listener is a local and TearDown stops the logger after it is gone, so it must be
    // removed here. The count staying at 1 after the next stop confirms the removal.
    logger.removeListener(&listener);
    logger.stopLogging();
    EXPECT_EQ(listener.stopped, 1);
}

// Output order differs from call order: events come first, then errors, then text, then rate and
// size changes. "hello" is logged first, yet lands after ClickLeft.
TEST_F(DebugLoggerTest, RecordsAreWrittenInKindOrderWithTheirFormats)
{
    logger.startLogging();

    logger.logMessage("hello");
    logger.setSampleRateAndBlockSize(44100.0, 512);
    logger.setSampleRateAndBlockSize(44100.0, 512); // unchanged: nothing new

    // The NoteOn is added first but has timestamp 16, so the Controller event at 0 precedes it in
    // the buffer and in the log. The CI of 2 follows two setSampleRateAndBlockSize calls, although
    // the second adds no record.
    MivoEventBuffer events;
    MivoEvent on(MivoEvent::Type::NoteOn, 60, 100, 2);
    on.setEventId(7);
    on.setTimestamp(16);
    events.addEvent(on);
    events.addEvent(MivoEvent(MivoEvent::Type::Aftertouch, 60, 50, 2));
    events.addEvent(MivoEvent(MivoEvent::Type::Controller, 1, 64, 1));
    logger.logEvents(events);

    // One sample of three is out of range, which makes this a click rather than a burst. The value
    // 40 comes back as AdditionalInfo, and "Voice 2" sits between processor and location in the
    // path.
    const float left[] = { 0.0f, 40.0f, 0.5f };
    EXPECT_FALSE(logger.checkSampleData(&processor, DebugLogger::SampleRendering, true, left, 3, "Voice 2"));

    logger.flush();

    const auto text = records();
    // The two spaces before each line end are a Markdown line break and part of the format. V1 is
    // a note name for notes (60 gives C3) but a plain number for controllers.
    const auto expected = juce::String()
        + "**Controller** CI: `2` ID: `0` TS: `0` V1: `1`, V2: `64`, Ch: `1`  \n"
        + "**NoteOn** CI: `2` ID: `7` TS: `16` V1: `C3`, V2: `100`, Ch: `2`  \n"; // buffer order
    EXPECT_TRUE(text.startsWith(expected)) << text;
    EXPECT_FALSE(text.contains("Aftertouch"));

    EXPECT_TRUE(text.contains("### ClickLeft\n- Time: **"));
    EXPECT_TRUE(text.contains("- Location: `Sampler1::Voice 2::SampleRendering`  \n- AdditionalInfo: **40.000**  \n\n\n"));
    EXPECT_TRUE(text.contains("hello(CI: `0`)  \n"));
    EXPECT_TRUE(text.contains("### SampleRateChange\n- Time: **"));
    // Old is -1 because no rate or block size had been set before.
    EXPECT_TRUE(text.contains(" / CallbackIndex: **1**  \n- Old: **-1**  \n- New: **44100**  \n\n\n"));
    EXPECT_TRUE(text.contains("### BufferSizeChange\n"));
    EXPECT_TRUE(text.contains("- Old: **-1**  \n- New: **512**  \n"));
    EXPECT_LT(text.indexOf("ClickLeft"), text.indexOf("hello"));
    EXPECT_LT(text.indexOf("hello"), text.indexOf("SampleRateChange"));
    // Equal first and last positions mean a single occurrence; the contains() check above rules
    // out that both are -1.
    EXPECT_EQ(text.indexOf("SampleRateChange"), text.lastIndexOf("SampleRateChange"));
    EXPECT_EQ(logger.getNumErrors(), 1);

    // Nothing pending: the flush leaves the file alone.
    const auto size = logger.getLogFile().getSize();
    logger.flush();
    EXPECT_EQ(logger.getLogFile().getSize(), size);
}

TEST_F(DebugLoggerTest, BurstTestCountsSamplesOutsideTheRange)
{
    struct Case
    {
        std::vector<float> data;
        bool left;
        const char* expected; // nullptr: passes
        const char* info;
    };

    // Exactly 32 or -32 still passes. One sample beyond is a click, two are a burst, and the flag
    // selects Left or Right. { 40, 33 } reports 40, the value further out.
    const Case cases[] = {
        { { 0.0f, 1.0f, -1.0f, 32.0f, -32.0f }, true, nullptr, "" },
        { { 40.0f, 0.0f }, true, "### ClickLeft", "40.000" },
        { { 40.0f, 33.0f }, true, "### BurstLeft", "40.000" },
        { { -50.0f }, false, "### ClickRight", "-50.000" },
        { { 40.0f, -50.0f }, false, "### BurstRight", "-50.000" }, // the minimum wins
    };

    logger.startLogging();

    for (const auto& c : cases)
    {
        // Each case restarts into a fresh log, because startsWith() below needs this case's
        // failure to be the first record.
        DebugLogger::getLogFolder().getChildFile("Debuglog.txt").deleteFile();
        logger.stopLogging();
        logger.startLogging();

        const bool ok = logger.checkSampleData(&processor, 10, c.left, c.data.data(), (int) c.data.size());
        logger.flush();

        EXPECT_EQ(ok, c.expected == nullptr);

        if (c.expected != nullptr)
        {
            EXPECT_TRUE(records().startsWith(juce::String(c.expected) + "\n")) << records();
            EXPECT_TRUE(records().contains("- AdditionalInfo: **" + juce::String(c.info) + "**"));
        }
        else
        {
            EXPECT_EQ(records(), "");
        }
    }
}

// A later value replaces the pending one in place: Knob1 goes 0.1, 0.2, 0.75 and is written once,
// still ahead of Button, which was logged after its first value. A bool is written as 1.
TEST_F(DebugLoggerTest, ParameterChangesKeepTheLatestValuePerControl)
{
    logger.startLogging();
    logger.logParameterChange("Knob1", 0.1);
    logger.logParameterChange("Button", true);
    logger.logParameterChange("Knob1", 0.2);
    logger.logParameterChange("Knob1", 0.75);
    logger.flush();

    const auto text = records();
    EXPECT_EQ(text, "**Parameter Change** ID: `Knob1` value: `0.75`  CI: `0`  \n"
                    "**Parameter Change** ID: `Button` value: `1`  CI: `0`  \n");
}

// Messages are queued even while logging is off, but failed checks are dropped. The exact
// comparison at the end covers both.
TEST_F(DebugLoggerTest, TextQueuedWhileOffWaitsForTheNextStart)
{
    logger.logMessage("early");
    logger.checkAssertion(&processor, 1, false, 2.0); // ignored while off
    logger.startLogging();
    logger.flush();
    EXPECT_EQ(records(), "early(CI: `0`)  \n");
}

// The factor is 3 minus the level for the three levels tested: 2 gives 1.0, 1 gives 2.0 and 0
// gives 3.0.
TEST_F(DebugLoggerTest, WarningLevelScalesTheProbeBudget)
{
    EXPECT_EQ(logger.getWarningLevel(), 2);
    EXPECT_DOUBLE_EQ(logger.getScaleFactorForWarningLevel(), 1.0);
    logger.setWarningLevel(0);
    EXPECT_DOUBLE_EQ(logger.getScaleFactorForWarningLevel(), 3.0);
    logger.setWarningLevel(1);
    EXPECT_DOUBLE_EQ(logger.getScaleFactorForWarningLevel(), 2.0);

    logger.startLogging();
    logger.flush();
    // Each level change queues its own message, here before the start, so both appear in call
    // order.
    EXPECT_EQ(records(), "New Warning level selected: 0(CI: `0`)  \nNew Warning level selected: 1(CI: `0`)  \n");

    EXPECT_DOUBLE_EQ(DebugLogger::getProbeBudget(DebugLogger::MasterEffectRendering), 0.3);
    EXPECT_DOUBLE_EQ(DebugLogger::getProbeBudget(DebugLogger::ScriptFXRenderingPost), 0.0);
    // Indices outside the name tables yield a fallback text instead of being used for a lookup.
    EXPECT_EQ(DebugLogger::getLocationName(99), "Unknown Location");
    EXPECT_EQ(DebugLogger::getFailureName(-1), "Unknown failure");
}

// A probe compares its lifetime, as a share of the block, with budget times level factor. After a
// warning, other locations stay quiet until the location that warned is probed again.
TEST_F(DebugLoggerTest, ProbeWarnsOncePerLatchAndFollowsTheLevel)
{
    logger.setVoiceCountFunction([] { return 5; });
    logger.startLogging();

    // The sleep lies inside the probe's scope, so it counts towards the time measured when p is
    // destroyed.
    auto probe = [&](int location, double blockMs, int sleepMs)
    {
        DebugLogger::ScopedPerformanceProbe p(logger, &processor, location, blockMs);
        juce::Thread::sleep(sleepMs);
    };

    // Level "High": master effects may take 0.3 of the block (wide margins: a loaded machine
    // oversleeps).
    probe(DebugLogger::MasterEffectRendering, 1000.0, 5);
    logger.flush();
    EXPECT_EQ(records(), "");

    probe(DebugLogger::SynthRendering, 10.0, 5); // 0.5 > 0.15: warns and latches
    probe(DebugLogger::MasterEffectRendering, 10.0, 5); // latched by location 6
    logger.flush();
    auto text = records();
    EXPECT_EQ(text.indexOf("### PerformanceWarning"), text.lastIndexOf("### PerformanceWarning"));
    EXPECT_TRUE(text.contains("- Location: `Sampler1::SynthRendering`  \n- Voice Amount: **5**  \n- Limit: `15.0%` Avg: `"));
    EXPECT_EQ(logger.getLastErrorType(), "PerformanceWarning");

    // The next probe of location 6 opens the latch again.
    probe(DebugLogger::SynthRendering, 1000.0, 0);
    // 5 ms of a 10 ms block is 0.5, above the 0.3 budget, and this time no latch holds it back.
    probe(DebugLogger::MasterEffectRendering, 10.0, 5);
    logger.flush();
    EXPECT_TRUE(records().contains("MasterEffectRendering`  \n- Voice Amount: **5**  \n- Limit: `30.0%`"));

    // Level "Low": 3 × 0.3 of the block; half the block would warn at "High".
    logger.setWarningLevel(0);
    probe(DebugLogger::MasterEffectRendering, 100.0, 50);
    logger.flush();
    // Earlier warnings are still in the file, so the check looks for the limit only a new one
    // would carry: 3 × 30% = 90%.
    EXPECT_EQ(records().indexOf("Limit: `90.0%`"), -1);

    // A probe whose processor is gone records nothing.
    {
        auto gone = std::make_unique<Processor>(nullptr, "Gone");
        DebugLogger::ScopedPerformanceProbe p(logger, gone.get(), DebugLogger::SampleStart, 0.001);
        // The processor dies while the probe still refers to it, so the probe has to notice this
        // when it ends.
        gone.reset();
        juce::Thread::sleep(1);
    }
    logger.flush();
    EXPECT_FALSE(records().contains("Gone"));
}

TEST_F(DebugLoggerTest, RecordingEndsAfterTwoHundredErrors)
{
    CountingListener listener;
    logger.addListener(&listener);
    logger.startLogging();

    for (int i = 0; i < 199; ++i)
        logger.checkAssertion(&processor, 1, false, 1.0);

    logger.flush();
    EXPECT_TRUE(logger.isLogging());
    // 199 errors but one notification: listeners are told once per flush, not once per error.
    EXPECT_EQ(listener.errors, 1);

    // The 200th error reaches the limit and recording ends; later checks and rate changes leave
    // the file untouched.
    logger.checkAssertion(&processor, 1, false, 1.0);
    logger.flush();
    EXPECT_FALSE(logger.isLogging());
    EXPECT_EQ(logger.getNumErrors(), 200);

    const auto size = logger.getLogFile().getSize();
    logger.checkAssertion(&processor, 1, false, 1.0);
    logger.setSampleRateAndBlockSize(48000.0, 256);
    logger.flush();
    EXPECT_EQ(logger.getLogFile().getSize(), size);

    logger.toggleLogging(); // not logging: starts a new file
    EXPECT_TRUE(logger.isLogging());
    EXPECT_EQ(logger.getLogFile().getFileName(), "Debuglog (2).txt");
    logger.removeListener(&listener);
}

TEST_F(DebugLoggerTest, PriorityInversionCarriesTheMessageThreadTrace)
{
    logger.startLogging();
    logger.setMessageThreadBacktrace("frame 1\nframe 2\n");

    juce::CriticalSection audioLock;
    logger.checkAudioLock(audioLock); // free: nothing
    {
        // JUCE's CriticalSection is re-entrant, so only another thread can make the lock look
        // taken. "locked" ensures it is held before the check, and the 2000 ms timeouts keep a
        // failure from hanging the test.
        juce::WaitableEvent locked, release;
        std::thread holder([&] {
            const juce::ScopedLock sl(audioLock);
            locked.signal();
            release.wait(2000);
        });
        locked.wait(2000);
        logger.setSampleRateAndBlockSize(44100.0, 512);
        logger.checkAudioLock(audioLock);
        release.signal();
        holder.join();
    }

    std::atomic<int> flag { 1 };
    // A flag of 1 counts as an inversion. This second report must not repeat the stack trace.
    logger.checkPriorityInversion(flag, &processor, "Node");
    logger.flush();

    const auto text = records();
    EXPECT_TRUE(text.contains("### PriorityInversion\n- Time: **")) << text;
    EXPECT_TRUE(text.contains(" / CallbackIndex: **0**  \n- Location: `MainRenderCallback`  \n\n\n#### Stack back trace\n\n```\nframe 1\nframe 2\n```\n\n"));
    EXPECT_TRUE(text.contains("- Location: `Sampler1::Node::DspInstanceRendering`  \n"));
    EXPECT_EQ(text.indexOf("Stack back trace"), text.lastIndexOf("Stack back trace")) << "the trace is written once";
}

TEST_F(DebugLoggerTest, ProducersOnOtherThreadsAreCollectedByTheTimer)
{
    logger.startLogging();
    std::vector<std::thread> producers;

    for (int t = 0; t < 4; ++t)
        producers.emplace_back([this, t] {
            for (int i = 0; i < 50; ++i)
                logger.logMessage("thread " + juce::String(t) + " message " + juce::String(i));
        });

    for (auto& p : producers)
        p.join();

    // All producers are joined, so all 4 × 50 messages are queued before the message loop first
    // runs. No flush() is called: only the timer can write them.
    EXPECT_TRUE(test::pumpUntil([&] { return records().contains("thread 3 message 49"); }, 3000));
    // trimEnd() removes the final line break, which would otherwise count as an extra empty line.
    EXPECT_EQ(juce::StringArray::fromLines(records().trimEnd()).size(), 200);
}
} // namespace mivo
