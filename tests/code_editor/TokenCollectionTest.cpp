/*
 * Exercises autocomplete tokens and the collection that gathers them: matching, argument ranges,
 * sorting and rebuilding in the background. A provider's addTokens fills a list on the
 * collection's own thread and listeners hear of a changed list on the message thread, so the tests
 * pump messages until a condition holds before they read the result. SwitchableSource shares its
 * texts, scope, gate and held flag between a test and that thread, and its texts and scope are
 * changed only once the current run has read them. Where a restarted run follows a held one, the
 * gate pointer is cleared before the event is signalled.
 */
#include "scripting/interpreter/autocomplete/TokenCollection.h"

#include "common/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace mcl::test
{
namespace
{
using Token = TokenCollection::Token;

Token::Ptr token(const juce::String& text, int priority = 0)
{
    auto t = new Token(text);
    t->priority = priority;
    return t;
}

TEST(TokenCollectionToken, MatchesByPrefixUpToTwoCharactersAndAnywhereAfter)
{
    // Two characters have to start the token, so "ab" misses "xAbc", while three may sit anywhere
    // in it. Case is ignored, and empty input matches.
    EXPECT_FALSE(Token::matchesInput("ab", "xAbc"));
    EXPECT_TRUE(Token::matchesInput("abc", "xAbc"));
    EXPECT_TRUE(Token::matchesInput("AB", "abc"));
    EXPECT_TRUE(Token::matchesInput("", "abc"));

    Token scoped("value");
    // The scope is half-open: 10 and 19 are inside, 20 is outside. A token left with its default
    // scope is not limited at all, as the check at 1000 shows.
    scoped.tokenScope = {10, 20};
    EXPECT_TRUE(scoped.matches("val", {}, 10));
    EXPECT_TRUE(scoped.matches("val", {}, 19));
    EXPECT_FALSE(scoped.matches("val", {}, 20));
    EXPECT_FALSE(scoped.matches("val", {}, 9));
    Token everywhere("value");
    EXPECT_TRUE(everywhere.matches("val", {}, 1000));
}

TEST(TokenCollectionToken, SelectionRangesCoverEachArgument)
{
    struct Case
    {
        const char* code;
        const char* ranges;
    };
    // Positions count from zero and ends are exclusive. In "a(x, y)" the y is character 5, which
    // gives 5-6: the space after the comma belongs to no argument. Angle brackets open an argument
    // list just as parentheses do, and an empty list gives no range.
    const Case cases[] = {
        {"range(value, lower, upper)", "6-11 13-18 20-25"},
        {"f()", ""},
        {"Array<int>", "6-9"},
        {"a(x,y)", "2-3 4-5"},
        {"a(x, y)", "2-3 5-6"},
        {"plain", ""},
    };
    for (auto& c : cases)
    {
        juce::StringArray found;
        for (auto r : Token(c.code).getSelectionRange({}))
            found.add(juce::String(r.getStart()) + "-" + juce::String(r.getEnd()));
        EXPECT_EQ(found.joinIntoString(" "), c.ranges) << c.code;
    }
}

TEST(TokenCollection, SortsForTheInputThenByPriorityAndText)
{
    struct Source : TokenCollection::Provider
    {
        void addTokens(TokenCollection::List& list) override
        {
            list.add(token("getValue", 100));
            list.add(token("GetValue", 0));
            list.add(token("other", 50));
            list.add(token("GetZ", 0));
            list.add(token("Getb", 0));
        }
    };
    TokenCollection collection;
    collection.addTokenProvider(new Source());
    collection.setEnabled(true);
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return collection.getTokens().size() == 5; }, 5000));

    auto order = [&] {
        juce::StringArray s;
        for (auto* t : collection.getTokens())
            s.add(t->tokenContent);
        return s.joinIntoString(" ");
    };
    // Without input, priority decides first (100, then 50), and the three tokens of priority 0
    // follow by text with case ignored. A plain character-code order would put "Getb" last, since
    // 'b' comes after 'V' and 'Z'.
    EXPECT_EQ(order(), "getValue other Getb GetValue GetZ");
    collection.sortForInput("Get");
    // Tokens that start with the input in the same case now come first, ahead of "getValue" in
    // spite of its priority of 100. Clearing the input must bring the first order back.
    EXPECT_EQ(order(), "Getb GetValue GetZ getValue other");
    collection.sortForInput("");
    EXPECT_EQ(order(), "getValue other Getb GetValue GetZ");
}

struct SwitchableSource : TokenCollection::Provider
{
    // Runs on the collection's thread. The texts and scope are read before the gate is looked at,
    // so once held is true a test may change them without disturbing this run. The gate is loaded
    // once into a local pointer: clearing the member does not end a wait already begun, which
    // takes a signal or the timeout of 5000 ms.
    void addTokens(TokenCollection::List& list) override
    {
        for (auto& t : texts)
        {
            auto* token = new Token(t);
            token->tokenScope = scope;
            list.add(token);
        }
        if (auto* g = gate.load())
        {
            held = true;
            g->wait(5000);
            held = false;
        }
    }

    juce::StringArray texts { "alpha", "beta" };
    juce::Range<int> scope;
    // Cleared by the test while the collection's thread may be reading it.
    std::atomic<juce::WaitableEvent*> gate { nullptr };
    // True only while a run sits in the gate's wait, so a test that still sees it after a call
    // knows the call did not wait for the provider.
    std::atomic<bool> held { false };
};

struct CountingListener : TokenCollection::Listener
{
    void tokenListWasRebuilt() override
    {
        ++changes;
        // Stays false after a single call on another thread, whatever calls follow.
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
    }
    int changes = 0;
    bool onMessageThread = true;
};

TEST(TokenCollection, NotifiesOnTheMessageThreadOnlyWhenSomeFieldChanged)
{
    TokenCollection collection;
    auto* source = new SwitchableSource();
    collection.addTokenProvider(source);
    CountingListener listener;
    collection.addListener(&listener);
    // Added a second time on purpose: the count of 1 below shows that a listener is still called
    // once per change.
    collection.addListener(&listener);
    collection.setEnabled(true);
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return listener.changes == 1; }, 5000));

    collection.rebuild();
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return !collection.isRebuildPending() && !collection.isThreadRunning(); }, 5000));
    // A notification could still be queued after the thread has ended, so messages are pumped a
    // little longer before the count is taken as unchanged.
    mivo::test::pumpMessages(50);
    EXPECT_EQ(listener.changes, 1);

    // Same texts, a moved scope: the list is replaced.
    source->scope = {3, 8};
    source->signalRebuild();
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return listener.changes == 2; }, 5000));
    EXPECT_TRUE(collection.hasEntries("alp", {}, 4));
    EXPECT_FALSE(collection.hasEntries("alp", {}, 9));

    // "Aa" and "BB" share a string hash; the swap is still seen.
    source->texts = {"Aa"};
    source->signalRebuild();
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return listener.changes == 3; }, 5000));
    // With a multiplier of 31 both texts hash to 2112 (65 * 31 + 97 and 66 * 31 + 66). A
    // comparison of hashes alone would miss this change, and the fourth notification would not
    // come.
    source->texts = {"BB"};
    source->signalRebuild();
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return listener.changes == 4; }, 5000));
    EXPECT_TRUE(listener.onMessageThread);

    source->signalClear();
    // Checked without pumping: clearing empties the list and notifies before signalClear returns,
    // unlike a rebuild.
    EXPECT_EQ(listener.changes, 5);
    EXPECT_TRUE(collection.getTokens().isEmpty());
}

TEST(TokenCollection, HasEntriesNeverWaitsForARebuild)
{
    TokenCollection collection;
    auto* source = new SwitchableSource();
    collection.addTokenProvider(source);
    collection.setEnabled(true);
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return collection.getTokens().size() == 2; }, 5000));
    EXPECT_TRUE(collection.hasEntries("al", "", 0));
    EXPECT_FALSE(collection.hasEntries("al", "1.", 0));
    // A no that a later look can change says so; one of the list itself does not.
    bool couldNotLook = true;
    // The flag starts as true so that finding it false proves the call wrote to it.
    EXPECT_FALSE(collection.hasEntries("zz", "", 0, &couldNotLook));
    EXPECT_FALSE(couldNotLook);

    juce::WaitableEvent gate;
    source->gate = &gate;
    collection.rebuild();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // "alpha" is in the list built earlier, yet the answer during a rebuild is no, with the flag
    // set to mark it as provisional. The limit of 1000 ms lies well below the gate's 5000 ms, so a
    // call that waited for the provider would fail it.
    EXPECT_FALSE(collection.hasEntries("al", "", 0, &couldNotLook));
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
    EXPECT_TRUE(couldNotLook);
    gate.signal();
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return !collection.isThreadRunning(); }, 5000));
    // The gate is declared after the collection and so is destroyed before it. The source must not
    // keep a pointer to it.
    source->gate = nullptr;
    EXPECT_TRUE(collection.hasEntries("al", "", 0));
}

TEST(TokenCollection, ASlowProviderIsWaitedForNeverKilled)
{
    TokenCollection collection;
    auto* source = new SwitchableSource();
    juce::WaitableEvent gate;
    source->gate = &gate;
    collection.addTokenProvider(source);
    collection.setEnabled(true);
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return collection.isThreadRunning(); }, 5000));
    // Released from another thread while the rebuild below waits for the running one to end. The
    // gate goes before the signal: the restarted run must not wait on it again.
    std::thread releaser([&gate, source] {
        juce::Thread::sleep(1500);
        source->gate = nullptr;
        gate.signal();
    });
    collection.rebuild();
    // Joined before any assertion that can leave the test: destroying a std::thread that is still
    // joinable terminates the program.
    releaser.join();
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return collection.getTokens().size() == 2 && !collection.isThreadRunning(); }, 5000));
    collection.sortForInput("be");
    // By text alone "alpha" would come first; the input "be" moves "beta" ahead of it.
    EXPECT_EQ(collection.getTokens()[0]->tokenContent, "beta");
}
TEST(TokenCollection, SwitchingOffOrRebuildingNeverWaitsForAHeldProvider)
{
    // The editor switches the collection off when it loses the focus and on when typed into: on
    // the message thread, which a slow provider must not hold.
    TokenCollection collection;
    auto* source = new SwitchableSource();
    juce::WaitableEvent gate;
    source->gate = &gate;
    collection.addTokenProvider(source);
    collection.setEnabled(true);
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return source->held.load(); }, 5000));

    collection.setEnabled(false);
    EXPECT_TRUE(source->held.load()) << "returned before the provider";
    collection.setEnabled(true);
    EXPECT_TRUE(source->held.load());
    source->texts = {"gamma"}; // read by the next run only
    collection.rebuild();
    EXPECT_TRUE(source->held.load());
    EXPECT_FALSE(collection.hasEntries("gam", {}, 0));

    // The stopped run publishes nothing; the one restarted after it does.
    source->gate = nullptr;
    gate.signal();
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return !collection.isRebuildPending() && !collection.isThreadRunning(); }, 5000));
    // Exactly one token: "alpha" and "beta", collected by the stopped run, must not turn up beside
    // "gamma".
    ASSERT_EQ(collection.getTokens().size(), 1);
    EXPECT_EQ(collection.getTokens()[0]->tokenContent, "gamma");

    // Switched off while held, the run ends without a restart and the next switch-on builds.
    source->gate = &gate;
    // Drops any signal left over, which would otherwise let the next run straight through the
    // gate.
    gate.reset();
    source->texts = {"delta"};
    collection.rebuild();
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return source->held.load(); }, 5000));
    collection.setEnabled(false);
    source->gate = nullptr;
    gate.signal();
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return !collection.isThreadRunning(); }, 5000));
    // Gives a restart that was queued by mistake the time to show itself before the thread is
    // checked again.
    mivo::test::pumpMessages(50);
    EXPECT_FALSE(collection.isThreadRunning());
    EXPECT_TRUE(collection.isRebuildPending());
    EXPECT_EQ(collection.getTokens()[0]->tokenContent, "gamma");
    // No rebuild() is called here. The pending state kept from the stopped run is what makes
    // switching on build "delta".
    collection.setEnabled(true);
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return !collection.isRebuildPending() && !collection.isThreadRunning(); }, 5000));
    EXPECT_EQ(collection.getTokens()[0]->tokenContent, "delta");
}
} // namespace
} // namespace mcl::test
