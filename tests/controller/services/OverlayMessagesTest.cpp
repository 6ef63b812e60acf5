/*
 * Checks how overlay messages reach their listeners and how the set of active states decides the
 * overlay's text, buttons and layout. The broadcaster stores a message when it is sent and calls
 * the listeners later from the message loop, so those tests pump messages before looking at what
 * arrived. The state object is tested on its own, by switching states on and off and reading back
 * the results. The last test creates the animation manager through its holder and uses the same
 * listener to check that nothing was reported.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "controller/services/OverlayMessages.h"

#include <thread>
#include <vector>

using namespace mivo;
using S = DeactiveOverlayState;

namespace
{
struct Recorder : public OverlayMessageBroadcaster::Listener
{
    void overlayMessageSent(int state, const juce::String& message) override
    {
        received.push_back({ state, message });
        if (onMessage)
            onMessage();
    }

    std::vector<std::pair<int, juce::String>> received;
    // Runs inside the callback, so a test can change the listener list in the middle of a
    // delivery.
    std::function<void()> onMessage;
};
} // namespace

TEST(OverlayMessageBroadcaster, SendsCollapseIntoTheLastOne)
{
    OverlayMessageBroadcaster b;
    Recorder r;
    b.addOverlayListener(&r);
    // Added twice on purpose: the single message expected below also shows that a duplicate
    // registration does not deliver twice.
    b.addOverlayListener(&r);

    b.sendOverlayMessage(12, "first");
    b.sendOverlayMessage(13, "second");
    ASSERT_TRUE(test::pumpUntil([&] { return ! r.received.empty(); }));
    // Gives a second delivery the time to show up; without it the count of one could simply be
    // read too early.
    test::pumpMessages(30);
    ASSERT_EQ(r.received.size(), 1u);
    EXPECT_EQ(r.received[0].first, 13);
    EXPECT_EQ(r.received[0].second, "second");
}

TEST(OverlayMessageBroadcaster, CriticalStateIsNeverReplaced)
{
    OverlayMessageBroadcaster b;
    Recorder r;
    b.addOverlayListener(&r);

    std::thread t([&] { b.sendOverlayMessage(8, "fatal"); });
    // Joining fixes the order: state 8 is stored before 10 is sent. The getters then show 8
    // without any pumping.
    t.join();
    b.sendOverlayMessage(10, "The sample x was not found.");
    EXPECT_EQ(b.getCurrentOverlayState(), 8);
    EXPECT_EQ(b.getCurrentOverlayMessage(), "fatal");

    ASSERT_TRUE(test::pumpUntil([&] { return ! r.received.empty(); }));
    EXPECT_EQ(r.received.back(), std::make_pair(8, juce::String("fatal")));
}

TEST(OverlayMessageBroadcaster, DeadAndSelfRemovingListenersAreHandled)
{
    OverlayMessageBroadcaster b;
    auto dead = std::make_unique<Recorder>();
    Recorder selfRemoving, last;
    // Removes the listener while the broadcaster is calling its listeners; the one added after it
    // must still be reached.
    selfRemoving.onMessage = [&] { b.removeOverlayListener(&selfRemoving); };
    b.addOverlayListener(dead.get());
    b.addOverlayListener(&selfRemoving);
    b.addOverlayListener(&last);
    // Destroyed while still registered, so the broadcaster has to notice that it is gone.
    dead.reset();

    b.sendOverlayMessage(13, "a");
    ASSERT_TRUE(test::pumpUntil([&] { return ! last.received.empty(); }));
    EXPECT_EQ(selfRemoving.received.size(), 1u);

    b.sendOverlayMessage(13, "b");
    ASSERT_TRUE(test::pumpUntil([&] { return last.received.size() == 2; }));
    EXPECT_EQ(selfRemoving.received.size(), 1u);
}

TEST(DeactiveOverlayState, TextsOfTheStates)
{
    EXPECT_EQ(S::getOverlayTextForState(11),
              "The audio buffer size should be a multiple of 8. Please adjust your audio settings");
    EXPECT_TRUE(S::getOverlayTextForState(10).contains("\nClick below"));
    // These states have no fixed text. For 12 the label shows the message that was sent, as seen
    // further down; -1 and 99 check that unknown numbers are accepted.
    for (int s : { 8, 12, 13, 5, -1, 99 })
        EXPECT_TRUE(S::getOverlayTextForState(s).isEmpty()) << s;

    S o;
    EXPECT_EQ(o.messageReceived(10, "The sample x was not found."), S::Transition::shown);
    EXPECT_EQ(o.getLabelText(), S::getOverlayTextForState(10)); // a state 10 message is not shown
    // The transition describes the overlay as a whole: it is already visible, so a second state
    // changes nothing. The text of 12 is kept all the same and appears once 10 is cleared.
    EXPECT_EQ(o.messageReceived(12, "Script error"), S::Transition::none);
    EXPECT_EQ(o.getLabelText(), S::getOverlayTextForState(10)); // lowest active state wins
    EXPECT_EQ(o.setState(10, false), S::Transition::none);
    EXPECT_EQ(o.getLabelText(), "Script error");
    EXPECT_EQ(o.setState(12, false), S::Transition::hidden);
    EXPECT_TRUE(o.getLabelText().isEmpty());
    // An unknown state is ignored instead of being stored.
    EXPECT_EQ(o.setState(99, true), S::Transition::none);
    EXPECT_FALSE(o.hasAnyState());
}

TEST(DeactiveOverlayState, LayoutByActiveStates)
{
    struct Case
    {
        std::vector<int> states;
        bool install, choose, ignore;
        juce::String ignoreText;
    };

    // State 13 alone gives "OK", and any company turns it into "Ignore". State 9 offers the
    // installation and takes away the other two buttons, even with 10 active; state 8 hides all
    // three.
    const Case cases[] = {
        { { 13 }, false, false, true, "OK" },
        { { 12 }, false, false, true, "Ignore" },
        { { 12, 13 }, false, false, true, "Ignore" },
        { { 10 }, false, true, true, "Ignore" },
        { { 9, 10 }, true, false, false, "Ignore" },
        { { 8, 10, 12 }, false, false, false, "Ignore" },
    };

    for (const auto& c : cases)
    {
        S o;
        for (int s : c.states)
            o.setState(s, true);

        const auto l = o.computeLayout(600, 400, {});
        // Names the failing case by its first state and the number of states, such as "9+2" for {
        // 9, 10 }.
        const auto name = juce::String(int(c.states.front())) + "+" + juce::String(int(c.states.size()));
        EXPECT_EQ(l.installSamples.visible, c.install) << name;
        EXPECT_EQ(l.chooseSampleFolder.visible, c.choose) << name;
        EXPECT_EQ(l.ignore.visible, c.ignore) << name;
        EXPECT_EQ(l.ignoreText, c.ignoreText) << name;
        // The label is centred whatever the states: 600 - 2 * 10 = 580 wide, and (400 - 150) / 2 =
        // 125 from the top.
        EXPECT_EQ(l.label, juce::Rectangle<int>(10, 125, 580, 150)) << name;
    }

    S o;
    o.setState(10, true);
    auto l = o.computeLayout(600, 400, {});
    // Centred both ways: (600 - 200) / 2 = 200 and (400 - 32) / 2 = 184. The ignore button starts
    // 40 lower, which leaves a gap of 8.
    EXPECT_EQ(l.chooseSampleFolder.bounds, juce::Rectangle<int>(200, 184, 200, 32));
    EXPECT_EQ(l.ignore.bounds, juce::Rectangle<int>(200, 224, 200, 32));
    o.setState(9, true);
    l = o.computeLayout(600, 400, l);
    EXPECT_EQ(l.installSamples.bounds, juce::Rectangle<int>(200, 175, 200, 32));
}

TEST(DeactiveOverlayState, IgnoreAndFolderChoice)
{
    int accepted = 0;
    const auto accept = [&] { ++accepted; };

    S o;
    o.setState(12, true);
    o.setState(10, true);
    // Without state 13 one click clears every active state and calls the function once.
    o.ignoreClicked(accept);
    EXPECT_FALSE(o.hasAnyState());
    EXPECT_EQ(accepted, 1);

    o.setState(13, true);
    o.setState(10, true);
    o.ignoreClicked(accept); // "OK" clears only the notice
    EXPECT_FALSE(o.isActive(13));
    EXPECT_TRUE(o.isActive(10));
    EXPECT_EQ(accepted, 1);

    o.setState(9, true);
    // The same call is tried with three pairs of arguments: (true, true) clears 9 and 10, (false,
    // false) raises 10, and (true, false) keeps 10 and raises 9 as well.
    o.sampleFolderChosen(true, true);
    EXPECT_FALSE(o.hasAnyState());

    o.sampleFolderChosen(false, false);
    EXPECT_TRUE(o.isActive(10));
    o.sampleFolderChosen(true, false);
    EXPECT_TRUE(o.isActive(10));
    EXPECT_TRUE(o.isActive(9));
}

#include "controller/services/LottieManager.h"

TEST(LottieManagerHolder, CreatedOnceAndInitialisedWithoutAnOverlay)
{
    OverlayMessageBroadcaster b;
    Recorder r;
    b.addOverlayListener(&r);
    LottieManagerHolder holder(nullptr, b);

    auto first = holder.getRLottieManager();
    ASSERT_NE(first.get(), nullptr);
    EXPECT_TRUE(first->isInitialised());
    EXPECT_TRUE(first->getErrorText().isEmpty());
    EXPECT_EQ(holder.getRLottieManager().get(), first.get());

    // An error message would only arrive through the message loop, so the empty list means
    // something only after pumping.
    test::pumpMessages(30);
    EXPECT_TRUE(r.received.empty());
}
