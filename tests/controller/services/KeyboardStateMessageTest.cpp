// Messages other than notes that on-screen keyboards add to the controller's keyboard state:
// their listeners, and their way to the audio thread with a deadline.

#include <gtest/gtest.h>

#include "common/RealtimeGuard.h"
#include "common/TestHelpers.h"
#include "controller/services/ControllerServices.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
struct MessageCollector : public CustomKeyboardState::MessageListener
{
    void handleIncomingMessage(CustomKeyboardState*, const juce::MidiMessage& m) override { messages.push_back(m); }
    std::vector<juce::MidiMessage> messages;
};

/** The events one audio block takes from the state, inside a guard. */
std::vector<MivoEvent> takeBlockEvents(CustomKeyboardState& s)
{
    // No host input, so whatever comes out was added to the state itself.
    juce::MidiBuffer none;
    // The buffers are created outside the guarded scope, so that only the call to
    // processNextBlock() is measured.
    MivoEventBuffer events;
    RealtimeReport report;
    {
        RealtimeGuard guard;
        s.processNextBlock(none, events);
        // Read while the guard still exists, and checked after its scope so the check itself is
        // not measured.
        report = guard.report();
    }

    if (RealtimeGuard::isAvailable())
        EXPECT_EQ(report, RealtimeReport {});

    return { events.begin(), events.end() };
}
} // namespace

TEST(KeyboardStateMessages, ReachListenersAndTheNextBlock)
{
    CustomKeyboardState state;
    MessageCollector collector;
    state.addMessageListener(&collector);

    state.addMessage(juce::MidiMessage::pitchWheel(3, 8533));
    state.addMessage(juce::MidiMessage::channelPressureChange(3, 90));
    state.addMessage(juce::MidiMessage::controllerEvent(3, 74, 95));

    // No messages are pumped before this check: listeners are called within addMessage(), while
    // the block receives the same messages later.
    ASSERT_EQ(collector.messages.size(), 3u);
    EXPECT_TRUE(collector.messages[0].isPitchWheel());
    EXPECT_EQ(collector.messages[0].getPitchWheelValue(), 8533);

    const auto events = takeBlockEvents(state);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].getType(), MivoEvent::Type::PitchBend);
    EXPECT_EQ(events[0].getChannel(), 3);
    EXPECT_EQ(events[1].getType(), MivoEvent::Type::Aftertouch);
    EXPECT_EQ(events[1].getControllerValue(), 90) << "channel pressure keeps its two bytes";
    EXPECT_EQ(events[2].getType(), MivoEvent::Type::Controller);
    EXPECT_EQ(events[2].getControllerValue(), 95);

    // A block takes the messages out of the state, so the next one finds nothing.
    EXPECT_TRUE(takeBlockEvents(state).empty());
    // The collector is declared after the state and so destroyed before it; it has to be removed
    // first.
    state.removeMessageListener(&collector);
}

TEST(KeyboardStateMessages, ABlockDropsMessagesOlderThanHalfASecond)
{
    CustomKeyboardState state;
    state.addMessage(juce::MidiMessage::controllerEvent(2, 74, 10));

    const auto start = juce::Time::getMillisecondCounter();
    // The clock starts after the message was added, so its age is at least the time measured here.
    // The extra 50 ms puts it clearly past the limit, and the unsigned subtraction stays right if
    // the counter wraps.
    pumpUntil([&] { return juce::Time::getMillisecondCounter() - start > CustomKeyboardState::maxPendingMessageAgeMs + 50; }, 2000);
    state.noteOn(2, 60, 1.0f); // a key pressed on screen never goes stale

    const auto events = takeBlockEvents(state);
    // The one event left is the note, so the controller message was discarded and not just
    // delayed.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].getType(), MivoEvent::Type::NoteOn);
}
