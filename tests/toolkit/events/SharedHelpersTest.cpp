/*
 * Exercises the small helpers shared by event and script code: fixed-size stacks, guards that act
 * when a scope ends, a channel mask, a try-read lock guard, script value comparison and keyword
 * lookup. The tests share no state; each builds its own objects, and the fakes below supply just
 * the members the templates call. Scope helpers are checked from outside an inner block, because
 * their effect happens in the destructor. The lock test adds a second thread and steps through it
 * with an atomic stage counter.
 */
#include <gtest/gtest.h>

#include "toolkit/events/MidiChannelSelection.h"
#include "toolkit/events/ScopedTryReadGuard.h"
#include "toolkit/events/ScriptValueHelpers.h"
#include "toolkit/events/UnorderedStack.h"
#include "toolkit/events/VoiceIndexScopes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using mivo::MivoEvent;

namespace
{
// The cast keeps the low eight bits, so callers pass note numbers from 0 to 127.
MivoEvent note(int number) { return MivoEvent(MivoEvent::Type::NoteOn, uint8_t(number), 100, 1); }
} // namespace

TEST(UnorderedStack, RemoveMovesTheLastElementIntoTheGap)
{
    mivo::UnorderedStack<MivoEvent> stack;
    for (int n : { 10, 20, 30 })
        ASSERT_TRUE(stack.push(note(n)));

    // With three elements the valid indices are 0 to 2, so 3 is the first one refused. A refused
    // removal leaves the size alone.
    EXPECT_FALSE(stack.removeElement(3));
    EXPECT_FALSE(stack.removeElement(-1));
    EXPECT_EQ(stack.size(), 3);

    // From 10, 20, 30 the last element fills slot 0, giving 30, 20. Order is not kept, so an index
    // held across a removal may name another element.
    EXPECT_TRUE(stack.removeElement(0));
    ASSERT_EQ(stack.size(), 2);
    EXPECT_EQ(stack[0].getNoteNumber(), 30);
    EXPECT_EQ(stack[1].getNoteNumber(), 20);
    EXPECT_EQ(stack[2], MivoEvent()); // the freed slot is reset

    EXPECT_TRUE(stack.removeElement(1));
    // Here the removed element is also the last one, so there is nothing to move into the gap.
    EXPECT_TRUE(stack.removeElement(0));
    EXPECT_TRUE(stack.isEmpty());
    EXPECT_FALSE(stack.removeElement(0));
}

TEST(UnorderedStack, CapacityIsFixed)
{
    mivo::UnorderedStack<float, 128> numbers;
    for (int i = 0; i < 128; ++i)
        EXPECT_TRUE(numbers.push(float(i)));

    // Slots 0 to 127 are taken, so the 129th push reports false and leaves the size at 128.
    EXPECT_FALSE(numbers.push(1000.0f));
    EXPECT_EQ(numbers.size(), 128);
    EXPECT_TRUE(numbers.isFull());
    EXPECT_EQ(mivo::UnorderedStack<MivoEvent>::capacity, 256);
}

TEST(ActiveVoiceStack, RemoveVoice)
{
    mivo::ActiveVoiceStack voices;
    voices.addVoice(4, note(60));
    voices.addVoice(7, note(62));
    voices.addVoice(9, note(64));

    // An unknown voice index is ignored; the entries keep their places.
    voices.removeVoice(99);
    EXPECT_EQ(voices.size(), 3);
    EXPECT_EQ(voices[0].voiceIndex, 4);
    EXPECT_EQ(voices[2].voiceIndex, 9);

    // Voices 4, 7, 9 become 9, 7. The start event has to travel with its voice index, hence the
    // check for note 64 in slot 0.
    voices.removeVoice(4);
    ASSERT_EQ(voices.size(), 2);
    EXPECT_EQ(voices[0].voiceIndex, 9);
    EXPECT_EQ(voices[0].startEvent.getNoteNumber(), 64);
    EXPECT_FALSE(voices.containsVoice(4));
    EXPECT_TRUE(voices.containsVoice(7));

    voices.removeVoice(9);
    voices.removeVoice(7);
    EXPECT_TRUE(voices.isEmpty());
}

TEST(ActiveVoiceStack, CountStopsAt255)
{
    mivo::ActiveVoiceStack voices;
    // Voice indices run to 299 while the notes wrap at 128. The last 45 adds no longer raise the
    // count.
    for (int i = 0; i < 300; ++i)
        voices.addVoice(i, note(i % 128));

    EXPECT_EQ(voices.size(), 255);
    voices.clear();
    EXPECT_TRUE(voices.isEmpty());
}

namespace
{
// Offers what resetCurrentVoiceAtScopeEnd works with: an enabled flag and an atomic voice index,
// where -1 is the value written on reset.
struct FakePolyHandler
{
    bool isEnabled() const noexcept { return enabled; }
    bool enabled = true;
    std::atomic<int> currentVoiceIndex { -1 };
};

// Can be alive and still return a null target, which lets the tests separate a missing target from
// a dead owner.
struct FakeVoiceIndexOwner
{
    int* getVoiceIndexTarget() noexcept { return hasTarget ? &voiceIndex : nullptr; }

    int voiceIndex = 0;
    bool hasTarget = true;
    JUCE_DECLARE_WEAK_REFERENCEABLE(FakeVoiceIndexOwner)
};
} // namespace

TEST(VoiceIndexScopes, ResetCurrentVoiceOnlyForEnabledHandlers)
{
    FakePolyHandler poly;
    {
        // The result must be bound to a name. An unnamed temporary would be destroyed at the end
        // of this statement, before 5 is stored, and the reset would come too early.
        const auto scope = mivo::resetCurrentVoiceAtScopeEnd(poly);
        poly.currentVoiceIndex = 5;
    }
    EXPECT_EQ(poly.currentVoiceIndex.load(), -1);

    FakePolyHandler mono;
    mono.enabled = false;
    {
        // The pointer form is used here. A disabled handler keeps its 5 after the block.
        const auto scope = mivo::resetCurrentVoiceAtScopeEnd(&mono);
        mono.currentVoiceIndex = 5;
    }
    EXPECT_EQ(mono.currentVoiceIndex.load(), 5);

    {
        // A null pointer carries no type to deduce from, so the template argument is spelled out.
        // The scope must then end without touching a handler.
        const auto scope = mivo::resetCurrentVoiceAtScopeEnd<FakePolyHandler>(nullptr);
    }
}

TEST(VoiceIndexScopes, RestoreVoiceIndexWhenObjectAndTargetLive)
{
    FakeVoiceIndexOwner owner;
    owner.voiceIndex = 3;
    {
        // The value 3 is captured when the scope is created. Reading the owner again at the end
        // would give 11.
        const auto scope = mivo::restoreVoiceIndexAtScopeEnd(juce::WeakReference<FakeVoiceIndexOwner>(&owner), owner.voiceIndex);
        owner.voiceIndex = 11;
    }
    EXPECT_EQ(owner.voiceIndex, 3);

    {
        const auto scope = mivo::restoreVoiceIndexAtScopeEnd(juce::WeakReference<FakeVoiceIndexOwner>(&owner), 3);
        owner.voiceIndex = 12;
        // The target disappears after the scope was created, and 12 survives. The target is
        // therefore looked up at scope end, not stored at the start.
        owner.hasTarget = false;
    }
    EXPECT_EQ(owner.voiceIndex, 12);

    {
        auto doomed = std::make_unique<FakeVoiceIndexOwner>();
        // Declared after the owner, the scope would normally end first and find it alive; the
        // explicit reset reverses that order.
        const auto scope = mivo::restoreVoiceIndexAtScopeEnd(juce::WeakReference<FakeVoiceIndexOwner>(doomed.get()), 1);
        doomed.reset(); // the scope ends after its object died: nothing is written
    }
}

TEST(MidiChannelSelection, MaskForm)
{
    mivo::MidiChannelSelection s;
    EXPECT_TRUE(s.areAllChannelsEnabled());
    EXPECT_EQ(s.exportMask(), 1);
    EXPECT_TRUE(s.acceptsChannel(7));

    s.setEnableAllChannels(false);
    // Enabling takes a zero-based index while acceptsChannel takes channel numbers from 1. Bit 0
    // of the mask is the all-channels flag, so index 15 lands on bit 16: 1 << 16 = 65536.
    s.setEnableMidiChannel(15, true);
    EXPECT_EQ(s.exportMask(), 65536);
    EXPECT_TRUE(s.acceptsChannel(16));
    EXPECT_FALSE(s.acceptsChannel(1));

    s.setEnableMidiChannel(0, true);
    s.setEnableMidiChannel(16, true); // no channel 17
    s.setEnableMidiChannel(-1, true);
    // Index 0 adds bit 1, value 2. The out-of-range indices 16 and -1 leave no trace in the mask.
    EXPECT_EQ(s.exportMask(), 65536 | 2);
    EXPECT_FALSE(s.isChannelEnabled(16));

    mivo::MidiChannelSelection restored;
    restored.restoreFromMask(s.exportMask());
    EXPECT_EQ(restored, s);
    EXPECT_FALSE(restored.areAllChannelsEnabled());
    EXPECT_TRUE(restored.isChannelEnabled(0));
    EXPECT_TRUE(restored.isChannelEnabled(15));

    restored.restoreFromMask(-1); // every bit set: bits above 16 mean nothing
    // Seventeen bits remain: the all-channels flag and sixteen channels.
    EXPECT_EQ(restored.exportMask(), 0x1FFFF);
}

namespace
{
// The guard reaches the lock through a member pointer and tracks the object through a weak
// reference, so both members are required.
struct FakeSampler
{
    mivo::ReadWriteSpinLock iteratorLock;
    JUCE_DECLARE_WEAK_REFERENCEABLE(FakeSampler)
};
} // namespace

TEST(ScopedTryReadGuard, HoldsOnFreeLockAndCountsAReader)
{
    FakeSampler sampler;
    {
        mivo::ScopedTryReadGuard<FakeSampler> guard(&sampler, &FakeSampler::iteratorLock);
        EXPECT_TRUE(guard.holds());
        EXPECT_EQ(guard.get(), &sampler);
        EXPECT_EQ(sampler.iteratorLock.getNumReaders(), 1);
        // A held read lock shows up in the reader count, not in the spin flag.
        EXPECT_FALSE(sampler.iteratorLock.isSpinFlagTaken());
    }
    EXPECT_EQ(sampler.iteratorLock.getNumReaders(), 0);
}

TEST(ScopedTryReadGuard, DoesNotHoldWhileAnotherThreadWrites)
{
    FakeSampler sampler;
    // Stage 1 means the writer holds the lock, stage 2 lets it go.
    std::atomic<int> stage { 0 };

    std::thread writer([&]
    {
        mivo::ReadWriteSpinLock::ScopedWriteLock w(sampler.iteratorLock);
        stage = 1;
        while (stage.load() != 2)
            std::this_thread::yield();
    });

    // Without this wait the guard could try before the writer has locked, and succeed.
    while (stage.load() != 1)
        std::this_thread::yield();

    {
        mivo::ScopedTryReadGuard<FakeSampler> guard(&sampler, &FakeSampler::iteratorLock);
        EXPECT_FALSE(guard.holds());
        EXPECT_EQ(guard.get(), nullptr);
    }
    // A failed try must neither leave a reader counted nor subtract one on destruction.
    EXPECT_EQ(sampler.iteratorLock.getNumReaders(), 0);

    // Must precede the join: the writer loops until it sees 2.
    stage = 2;
    writer.join();
}

TEST(ScopedTryReadGuard, DeadObjectDoesNotHold)
{
    juce::WeakReference<FakeSampler> ref;
    {
        FakeSampler gone;
        ref = &gone;
    }
    // The lock lived inside the destroyed object, so the guard has to notice the cleared reference
    // before reaching for it.
    mivo::ScopedTryReadGuard<FakeSampler> guard(ref, &FakeSampler::iteratorLock);
    EXPECT_FALSE(guard.holds());
}

TEST(CompareScriptValues, NumbersAndOtherPairs)
{
    using juce::var;
    struct Case
    {
        var a, b;
        int expected;
    };

    // Booleans count as 0 and 1. The 1 << 40 row needs 64-bit handling: cut to 32 bits it would be
    // 0 and compare below 5. Pairs that are not both numeric give 0, also with an array on the
    // right.
    const Case cases[] = {
        { 2, 2.5, -1 },
        { 2.5, 2, 1 },
        { 3, 3, 0 },
        { var((juce::int64) 1 << 40), 5, 1 },
        { true, 0, 1 },
        { false, 1, -1 },
        { var::undefined(), 1, -1 }, // undefined counts as 0
        { var::undefined(), var::undefined(), 0 },
        { var(), var::undefined(), 0 },
        { var(), var(), 0 },
        { "b", "a", 0 }, // strings compare equal
        { "x", 5, 0 },
        { 5, var(juce::Array<var> { 1 }), 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE((c.a.toString() + " vs " + c.b.toString()).toStdString());
        EXPECT_EQ(mivo::compareScriptValues(c.a, c.b), c.expected);
    }
}

TEST(CompareScriptValues, ArraysAndObjectsOnTheLeftThrow)
{
    const juce::var array(juce::Array<juce::var> { 1, 2 });
    const juce::var object(new juce::DynamicObject());

    for (const auto& left : { array, object })
    {
        for (const juce::var& right : { juce::var(1), juce::var("s"), array, juce::var() })
        {
            try
            {
                mivo::compareScriptValues(left, right);
                // Reached when the call returns normally, so a missing exception fails the test
                // instead of passing silently.
                ADD_FAILURE() << "no error";
            }
            catch (const juce::String& message)
            {
                EXPECT_EQ(message, "Can't compare arrays or objects");
            }
        }
    }
}

// NaN ranks above every number, infinity included, and equals itself. With plain < it would be
// equivalent to both 1 and 2 although 1 < 2, which breaks the ordering std::sort requires.
TEST(CompareScriptValues, NaNMakesAStrictWeakOrdering)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<juce::var> values = { juce::var(nan), juce::var(-inf), juce::var(inf), juce::var(0.0), juce::var(-1),
                                            juce::var(3), juce::var(2.5), juce::var(true), juce::var(-nan) };

    EXPECT_EQ(mivo::compareScriptValues(nan, 1.0), 1);
    EXPECT_EQ(mivo::compareScriptValues(1.0, nan), -1);
    EXPECT_EQ(mivo::compareScriptValues(nan, -nan), 0);
    EXPECT_EQ(mivo::compareScriptValues(inf, nan), -1);

    const auto less = [](const juce::var& a, const juce::var& b) { return mivo::compareScriptValues(a, b) < 0; };

    for (const auto& a : values)
    {
        EXPECT_FALSE(less(a, a));
        for (const auto& b : values)
        {
            EXPECT_EQ(mivo::compareScriptValues(a, b), -mivo::compareScriptValues(b, a));
            for (const auto& c : values)
            {
                // Checks every triple of the nine values: less must be transitive, and so must
                // equivalence, the part NaN usually breaks.
                if (less(a, b) && less(b, c))
                    EXPECT_TRUE(less(a, c));
                const bool eqAB = ! less(a, b) && ! less(b, a);
                const bool eqBC = ! less(b, c) && ! less(c, b);
                if (eqAB && eqBC)
                    EXPECT_TRUE(! less(a, c) && ! less(c, a));
            }
        }
    }

    // A long array with many NaNs sorts with every NaN at the end.
    std::vector<juce::var> big;
    for (int i = 0; i < 2000; ++i)
        big.push_back(i % 3 == 0 ? juce::var(nan) : juce::var(double((i * 7919) % 1000)));

    std::sort(big.begin(), big.end(), less);
    const auto firstNaN = std::find_if(big.begin(), big.end(), [](const juce::var& v) { return std::isnan((double) v); });
    EXPECT_TRUE(std::all_of(firstNaN, big.end(), [](const juce::var& v) { return std::isnan((double) v); }));
    EXPECT_TRUE(std::is_sorted(big.begin(), firstNaN, less));
    // Multiples of 3 from 0 to 1998: 667 of them.
    EXPECT_EQ(big.end() - firstNaN, 667);
}

TEST(ScriptText, FormatLineError)
{
    EXPECT_EQ(mivo::formatLineError(12, "Unexpected token"), "Line 12: Unexpected token");
    // The line number is printed as given, with no range check.
    EXPECT_EQ(mivo::formatLineError(-1, ""), "Line -1: ");
}

TEST(ScriptText, ReservedWords)
{
    for (const char* word : { "if", "in", "do", "or", "for", "reg", "let", "NaN", "void", "with", "Synth", "local",
                              "Engine", "inline", "Message", "private", "continue", "protected", "volatile",
                              "undefined", "function", "readLock", "writeLock", "namespace", "isDefined" })
        EXPECT_TRUE(mivo::isReservedWord(juce::String(word))) << word;

    // Near misses: wrong case, a cut-off word, a keyword with extra letters, and words longer than
    // the keywords above.
    for (const char* word : { "synth", "engine", "x", "", "If", "fo", "Synths", "isdefined", "notAKeyword",
                              "continueXYZABCDEFG", "abcdefghijklmnopq" })
        EXPECT_FALSE(mivo::isReservedWord(juce::String(word))) << word;

    // The tokeniser passes a piece of a longer text with its length.
    const juce::String source("var x = Engine.getUptime();");
    EXPECT_TRUE(mivo::isReservedWord(source.getCharPointer(), 3));
    // Offset 8 is the E of Engine. Six characters match; the seventh takes in the dot, so the
    // length alone decides where the word ends.
    EXPECT_TRUE(mivo::isReservedWord((source.getCharPointer() + 8), 6));
    EXPECT_FALSE(mivo::isReservedWord((source.getCharPointer() + 8), 7));
}
