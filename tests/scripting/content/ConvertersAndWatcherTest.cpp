/*
 * Covers the conversions between script values and rectangles, points and justifications, and the
 * watcher that tells a listener about structural changes in a ValueTree. The converter tests run
 * tables of inputs against an expected result and error text. The watcher tests count notices,
 * using DelayScope to hold back those that fall within it and join them into one when it ends. The
 * last test calls the watcher from two threads at once.
 */
#include <gtest/gtest.h>

#include "scripting/api/ScriptValueConverters.h"
#include "scripting/content/ValueTreeUpdateWatcher.h"

#include <atomic>
#include <functional>
#include <limits>
#include <thread>

using namespace mivo;

namespace
{
juce::var array(std::initializer_list<juce::var> values)
{
    return juce::Array<juce::var>(values);
}

// Counts notices and can run a reaction to each one. The count goes up before the reaction runs,
// so a notice caused by the reaction itself would show as an extra count.
struct Notices : public ValueTreeUpdateWatcher::Listener
{
    void onTreeStructureChange() override
    {
        ++count;

        if (onNotice)
            onNotice();
    }

    int count = 0;
    std::function<void()> onNotice;
};
} // namespace

TEST(ScriptValueConverters, RectanglesAndPoints)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct Case
    {
        juce::var value;
        juce::Rectangle<int> intRect;
        juce::Rectangle<float> floatRect;
        const char* error;
        // False for the row with infinity and NaN: C++ does not define their conversion to int, so
        // that row compares only the float rectangle.
        bool checkInt;
    };

    // Integer rectangles cut the fraction off instead of rounding: 10.7 becomes 10 and 30.9
    // becomes 30. Wrong input gives an empty rectangle plus an error. In the last row infinity,
    // NaN and 1e-40, which is below the smallest normal float, all become 0 without an error,
    // while the negative height is kept.
    const Case cases[] = {
        { array({ 10.7, 20.2, 30.9, 40.1 }), { 10, 20, 30, 40 }, { 10.7f, 20.2f, 30.9f, 40.1f }, "", true },
        { array({ 1, 2, 3 }), {}, {}, "Rectangle array needs 4 elements", true },
        { 5, {}, {}, "Rectangle data is not an array", true },
        { array({ inf, nan, 1e-40, -5.0 }), {}, { 0.0f, 0.0f, 0.0f, -5.0f }, "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::JSON::toString(c.value, true));
        auto r = juce::Result::ok();
        const auto ir = ScriptValueHelpers::varToIntRectangle(c.value, &r);
        EXPECT_EQ(r.getErrorMessage(), c.error);

        if (c.checkInt)
            EXPECT_EQ(ir, c.intRect);

        auto r2 = juce::Result::ok();
        EXPECT_EQ(ScriptValueHelpers::varToRectangle(c.value, &r2), c.floatRect);
        EXPECT_EQ(r2.getErrorMessage(), c.error);

        // Without a result the same answer comes back silently.
        EXPECT_EQ(ScriptValueHelpers::varToRectangle(c.value, nullptr), c.floatRect);
    }

    EXPECT_EQ(ScriptValueHelpers::rectangleToVar({ 1.0f, 2.0f, -3.0f, 4.0f }), array({ 1.0, 2.0, -3.0, 4.0 }));

    struct PointCase
    {
        juce::var value;
        juce::Point<float> point;
        const char* error;
    };

    for (const auto& c : { PointCase { array({ 1.5, nan }), { 1.5f, 0.0f }, "" }, PointCase { array({ 1 }), {}, "Point array needs 2 elements" },
                           PointCase { "x", {}, "Point is not an array" } })
    {
        auto r = juce::Result::ok();
        EXPECT_EQ(ScriptValueHelpers::varToPoint(c.value, &r), c.point);
        EXPECT_EQ(r.getErrorMessage(), c.error);
    }
}

TEST(ScriptValueConverters, Justifications)
{
    struct Case
    {
        const char* name;
        int value;
        const char* error;
    };

    // The numbers are JUCE's justification flags added up: centred is 4 + 32 = 36, centredBottom 4
    // + 16 = 20, bottomRight 2 + 16 = 18. Names are case-sensitive, and an unknown or empty one
    // reports an error but still returns centred.
    const Case cases[] = { { "left", 1, "" }, { "centred", 36, "" }, { "centredBottom", 20, "" }, { "bottomRight", 18, "" },
                           { "Centred", 36, "Justification not found: Centred" }, { "", 36, "Justification not found: " } };

    for (const auto& c : cases)
    {
        auto r = juce::Result::ok();
        EXPECT_EQ(ScriptValueHelpers::getJustification(c.name, &r), c.value) << c.name;
        EXPECT_EQ(r.getErrorMessage(), c.error);
    }

    const auto names = ScriptValueHelpers::getJustificationNames();
    ASSERT_EQ(names.size(), 11);
    EXPECT_EQ(names[0], "left");
    EXPECT_EQ(names[10], "bottomRight");
}

TEST(ValueTreeUpdateWatcher, StructureChangesAndNamesAreNoticed)
{
    juce::ValueTree root("ContentProperties");
    juce::ValueTree a("Component");
    root.appendChild(a, nullptr);

    Notices n;
    ValueTreeUpdateWatcher watcher(root, &n);

    a.setProperty("x", 5, nullptr);
    EXPECT_EQ(n.count, 0);
    // Unlike x, parentComponent and id count as structure, because they decide where a component
    // belongs and how it is found.
    a.setProperty("parentComponent", "B", nullptr);
    EXPECT_EQ(n.count, 1);
    a.setProperty("id", "A", nullptr);
    EXPECT_EQ(n.count, 2);
    root.appendChild(juce::ValueTree("Component"), nullptr);
    root.moveChild(0, 1, nullptr);
    root.removeChild(0, nullptr);
    // Append, move and remove send one notice each: 2 + 3 = 5.
    EXPECT_EQ(n.count, 5);

    {
        ValueTreeUpdateWatcher::DelayScope outer(&watcher);

        for (int i = 0; i < 10; ++i)
            root.appendChild(juce::ValueTree("Component"), nullptr);

        EXPECT_EQ(n.count, 5);
    }

    // Ten appends inside the scope end in a single notice when it closes. The empty scope below
    // sends none, so closing a scope is not a notice in itself.
    EXPECT_EQ(n.count, 6);

    {
        ValueTreeUpdateWatcher::DelayScope quiet(&watcher);
    }

    EXPECT_EQ(n.count, 6);

    // A change the listener makes itself sends no second notice.
    n.onNotice = [&] { root.appendChild(juce::ValueTree("Component"), nullptr); };
    // This append sends the notice, and the append made by the listener during it stays silent, so
    // the count rises by one and not endlessly.
    root.appendChild(juce::ValueTree("Component"), nullptr);
    EXPECT_EQ(n.count, 7);
}

TEST(ValueTreeUpdateWatcher, NoListenerAndADeadWatcherAreHarmless)
{
    juce::ValueTree root("ContentProperties");
    ValueTreeUpdateWatcher alone(root, nullptr);
    root.appendChild(juce::ValueTree("Component"), nullptr);

    Notices n;
    auto watcher = std::make_unique<ValueTreeUpdateWatcher>(root, &n);
    {
        ValueTreeUpdateWatcher::DelayScope scope(watcher.get());
        root.appendChild(juce::ValueTree("Component"), nullptr);
        // The watcher goes away while the scope still refers to it and a notice is held back. The
        // scope's end must cope with that, and the held notice is dropped, so the count stays 0.
        watcher.reset();
    }

    EXPECT_EQ(n.count, 0);
}

TEST(ValueTreeUpdateWatcher, TwoThreadsChangingTheTreeNeverRaceOnTheFlags)
{
    // The interface tree is changed from the scripting thread while the message thread drags
    // widgets; the flags are read and written from both (run under the thread sanitizer).
    struct Counting : public ValueTreeUpdateWatcher::Listener
    {
        void onTreeStructureChange() override { count.fetch_add(1); }
        std::atomic<int> count { 0 };
    };

    juce::ValueTree root("ContentProperties");
    Counting n;
    ValueTreeUpdateWatcher watcher(root, &n);
    // Start gate: the second thread waits for it, so that the two loops overlap as far as
    // possible.
    std::atomic<bool> go { false };

    std::thread other([&] {
        while (! go.load())
            std::this_thread::yield();

        for (int i = 0; i < 200; ++i)
            watcher.notifyListener();
    });

    go.store(true);

    for (int i = 0; i < 200; ++i)
    {
        ValueTreeUpdateWatcher::DelayScope scope(&watcher);
        watcher.notifyListener();
    }

    // The total is not checked, because a notice from the other thread may fall within a delay
    // here and be merged. Only after the join is the count stable enough for the exact before + 1
    // below.
    other.join();

    // Whatever was held back, a notice outside any delay always arrives.
    const int before = n.count.load();
    watcher.notifyListener();
    EXPECT_EQ(n.count.load(), before + 1);
}
