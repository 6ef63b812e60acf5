/*
 * Checks how a parameter target, and the holder that wraps one, pass on, remember and re-send
 * control values. A Receiver plays the destination: the target is given its address and a static
 * function that casts the address back and stores the value. The single-threaded cases compare
 * what arrived with what was remembered, and the last case sends from one thread while another
 * swaps targets.
 */
#include "dsp_network/core/DynamicParameter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace scriptnode;

namespace
{
struct Receiver
{
    static void set(void* obj, double v)
    {
        auto& r = *static_cast<Receiver*>(obj);
        r.value = v;
        ++r.numCalls;
    }

    // Atomic: the tests send from two threads at once.
    std::atomic<double> value { -1.0 };
    // Counting calls as well as values shows whether a value arrived once or repeatedly.
    std::atomic<int> numCalls { 0 };
};
} // namespace

TEST(DynamicParameterTest, TargetStoresAndForwardsValuesUnchanged)
{
    parameter::dynamic_base empty;
    empty.call(0.3);
    EXPECT_EQ(empty.getLastValue(), 0.3);

    Receiver r;
    parameter::dynamic_base target(&r, Receiver::set);
    target.call(12.5);
    EXPECT_EQ(r.value, 12.5);
    EXPECT_EQ(target.getLastValue(), 12.5);

    juce::ValueTree t("Parameter");
    t.setProperty("MinValue", 0.0, nullptr);
    t.setProperty("MaxValue", 1.0, nullptr);
    target.updateRange(t);
    EXPECT_TRUE(target.getRange().identity);

    // Limits of 0 and 1 count as identity; a minimum above the maximum, here 1 to 0, is reported
    // as inverted and no longer as identity.
    t.setProperty("MinValue", 1.0, nullptr);
    t.setProperty("MaxValue", 0.0, nullptr);
    target.updateRange(t);
    EXPECT_FALSE(target.getRange().identity);
    EXPECT_TRUE(target.getRange().inverted);
}

TEST(DynamicParameterTest, HolderWithoutTargetKeepsTheValueAndTheUnitRange)
{
    parameter::dynamic_base_holder h;
    h.call(0.7);
    EXPECT_EQ(h.getLastValue(), 0.7);
    EXPECT_EQ(h.getRange(), ParameterRange(0.0, 1.0));
}

TEST(DynamicParameterTest, RebindingSendsTheLastValueToTheNewTarget)
{
    Receiver first, second;
    parameter::dynamic_base_holder h;

    h.setParameter(new parameter::dynamic_base(&first, Receiver::set));
    h.call(0.4);
    EXPECT_EQ(first.value, 0.4);

    h.setParameter(new parameter::dynamic_base(&second, Receiver::set));
    EXPECT_EQ(second.value, 0.4);
    // The swap alone delivered 0.4, as h has not been called since second was bound.
    EXPECT_EQ(second.numCalls, 1);

    h.call(0.9);
    EXPECT_EQ(second.value, 0.9);
    EXPECT_EQ(first.value, 0.4);

    // A holder whose flag is set stands for its own target.
    parameter::dynamic_base::Ptr inner = new parameter::dynamic_base_holder();
    auto* innerHolder = static_cast<parameter::dynamic_base_holder*>(inner.get());
    Receiver third;
    parameter::dynamic_base::Ptr thirdTarget = new parameter::dynamic_base(&third, Receiver::set);
    innerHolder->setParameter(thirdTarget);
    innerHolder->setIgnoreRangeUpdates(true);

    h.setParameter(inner);
    EXPECT_EQ(h.getTarget(), thirdTarget);
    EXPECT_EQ(third.value, 0.9);
}

TEST(DynamicParameterTest, CallsAndSwapsFromTwoThreadsNeverMeetAHalfSwappedTarget)
{
    // Both receivers are declared before the holder, so they outlive it and the raw pointers its
    // targets carry.
    Receiver a, b;
    parameter::dynamic_base_holder h;
    h.setParameter(new parameter::dynamic_base(&a, Receiver::set));

    std::atomic<bool> stop { false };
    std::atomic<bool> started { false };
    std::thread caller([&]
    {
        while (! stop.load())
        {
            h.call(1.0);
            started = true;
        }
    });

    // Without this wait, all swaps could finish before the caller thread had sent anything.
    while (! started.load())
        std::this_thread::yield();

    // Even steps bind b and odd ones a, so each is bound 250 times and the last step, 499, leaves
    // a in place.
    for (int i = 0; i < 500; ++i)
        h.setParameter(new parameter::dynamic_base(i % 2 == 0 ? &b : &a, Receiver::set));

    stop = true;
    caller.join();

    // Every target after the first call received 1.0, either from the caller or as the re-sent
    // last value of its swap.
    EXPECT_EQ(h.getLastValue(), 1.0);
    EXPECT_EQ(a.value, 1.0);
    EXPECT_EQ(b.value, 1.0);
}
