// A script control's change reaching its host parameter: from the audio thread only stored and
// handed on without allocating or locking, from other threads at once as a whole gesture.

#include <gtest/gtest.h>

#include "common/RealtimeGuard.h"
#include "common/TestHelpers.h"
#include "controller/KillStateHandler.h"
#include "frontend/InterfaceProduct.h"

#include <thread>

using namespace mivo;
using namespace mivo::test;

namespace
{
// The range 0..10 makes the host's normalised values easy to follow: 5 arrives as 0.5, and 25 lies
// beyond the end.
const juce::String levelScript = R"(
Content.makeFrontInterface(600, 300);
const var Level = Content.addKnob("Level", 0, 0);
Level.set("min", 0);
Level.set("max", 10);
Level.set("isPluginParameter", true);
)";

/** The host's view: value changes, gesture starts and ends, each with the thread it came on. */
struct GestureListener : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float value) override { record('v', value); }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { record('b', 0.0f); }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { record('e', 0.0f); }

    // Events may come from the message thread or from a worker, so the list is locked. The kinds
    // are b for begin, v for value and e for end; only v carries a meaningful value.
    void record(char kind, float value)
    {
        const juce::ScopedLock sl(lock);
        events.add({ kind, value, std::this_thread::get_id() });
    }

    struct Event
    {
        char kind;
        float value;
        std::thread::id thread;
    };

    // Returns a copy made under the lock, so callers can go through it while further events
    // arrive.
    juce::Array<Event> get() const
    {
        const juce::ScopedLock sl(lock);
        return events;
    }

    juce::CriticalSection lock;
    juce::Array<Event> events;
};
} // namespace

TEST(HostParameterFromAudioThread, TheAudioThreadOnlyStoresTheValueAndTheHostHearsItLaterAsAGesture)
{
    if (!RealtimeGuard::isAvailable())
        GTEST_SKIP() << "the real-time guard is not built into sanitizer builds";

    InterfaceProduct product(levelScript);
    auto plugin = product.create();
    GestureListener host;
    plugin->addListener(&host);
    ASSERT_EQ(plugin->getParameters().size(), 1);

    RealtimeReport report;
    // The script hands over names it holds already.
    const juce::String level("Level"), unknown("NoSuchControl");
    std::thread audio([&] {
        // The processor decides by the calling thread, so the thread must be registered before the
        // first call. Registering and removing it stay outside the guarded block and are not
        // measured.
        plugin->getKillStateHandler().addCurrentThreadAsAudioThread();
        {
            RealtimeGuard guard;
            plugin->setScriptedPluginParameter(level, 5.0f);
            // A name that matches no control must be just as cheap, and must not reach the host:
            // only three events are expected in the end.
            plugin->setScriptedPluginParameter(unknown, 1.0f);
            report = guard.report();
        }
        plugin->getKillStateHandler().removeCurrentThreadAsAudioThread();
    });
    audio.join();

    // Equal to a fresh report means that the guard recorded nothing during the two calls.
    EXPECT_EQ(report, RealtimeReport {});
    EXPECT_TRUE(host.get().isEmpty()) << "nothing reaches the host from the audio thread";

    // The stored value is sent on by the message thread, so the message loop has to run until the
    // begin, the value and the end have arrived.
    ASSERT_TRUE(pumpUntil([&] { return host.get().size() >= 3; }));
    const auto events = host.get();
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events[0].kind, 'b');
    EXPECT_EQ(events[1].kind, 'v');
    EXPECT_NEAR(events[1].value, 0.5f, 1e-6f);
    EXPECT_EQ(events[2].kind, 'e');

    for (const auto& e : events)
        EXPECT_EQ(e.thread, std::this_thread::get_id()) << "the update runs on the message thread";

    plugin->removeListener(&host);
}

TEST(HostParameterFromAudioThread, OtherThreadsSendAWholeGestureAtOnceWithTheValueClamped)
{
    InterfaceProduct product(levelScript);
    auto plugin = product.create();
    GestureListener host;
    plugin->addListener(&host);

    std::thread worker([&] { plugin->setScriptedPluginParameter("Level", 25.0f); });
    // Must be read before join(), after which the thread object no longer has an id.
    const auto workerId = worker.get_id();
    worker.join();

    // No messages are pumped here: the whole gesture must already have happened inside the call on
    // the worker.
    const auto events = host.get();
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events[0].kind, 'b');
    EXPECT_EQ(events[1].kind, 'v');
    EXPECT_NEAR(events[1].value, 1.0f, 1e-6f) << "25 is clamped to the range end";
    EXPECT_EQ(events[2].kind, 'e');
    EXPECT_EQ(events[1].thread, workerId);

    plugin->removeListener(&host);
}
