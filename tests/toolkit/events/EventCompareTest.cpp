/*
 * Pins which events each EventCompare mode treats as equal, and how UnorderedStack behaves when
 * pushes run past its capacity. The comparisons are table-driven: forMode turns a mode number into
 * a function, which is then called on two prepared events.
 */
#include <gtest/gtest.h>

#include "toolkit/events/EventCompare.h"
#include "toolkit/events/UnorderedStack.h"

using mivo::MivoEvent;
namespace EventCompare = mivo::EventCompare;

namespace
{
MivoEvent event(MivoEvent::Type type, int number, int velocity, int channel, int id)
{
    MivoEvent e(type, uint8_t(number), uint8_t(velocity), uint8_t(channel));
    e.setEventId(uint16_t(id));
    return e;
}

constexpr auto On = MivoEvent::Type::NoteOn;
constexpr auto Off = MivoEvent::Type::NoteOff;
} // namespace

TEST(EventCompare, EachModeComparesItsFields)
{
    // The pairs mostly differ in fields the mode ignores when equal is true, and in a field it
    // looks at when equal is false. EventId, for example, matches a note-on and a note-off that
    // share only the id 9.
    struct Case
    {
        int mode;
        MivoEvent a, b;
        bool equal;
    };

    const Case cases[] = {
        { EventCompare::BitwiseEqual, event(On, 60, 100, 1, 5), event(On, 60, 100, 1, 5), true },
        { EventCompare::BitwiseEqual, event(On, 60, 100, 1, 5), event(On, 60, 100, 1, 6), false },
        { EventCompare::EventId, event(On, 60, 100, 1, 9), event(Off, 12, 0, 4, 9), true },
        { EventCompare::EventId, event(On, 60, 100, 1, 9), event(On, 60, 100, 1, 8), false },
        { EventCompare::NoteNumberAndVelocity, event(On, 60, 100, 1, 1), event(On, 60, 100, 3, 2), true },
        { EventCompare::NoteNumberAndVelocity, event(On, 60, 100, 1, 1), event(Off, 60, 100, 1, 1), false },
        { EventCompare::NoteNumberAndVelocity, event(On, 60, 100, 1, 1), event(On, 60, 90, 1, 1), false },
        { EventCompare::NoteNumberAndChannel, event(On, 60, 100, 1, 1), event(On, 64, 10, 1, 2), true },
        { EventCompare::NoteNumberAndChannel, event(On, 60, 100, 1, 1), event(On, 60, 100, 2, 1), false },
        { EventCompare::NoteNumberAndChannel, event(On, 0, 100, 1, 1), event(On, 64, 100, 1, 1), false },
        { EventCompare::EqualData, event(On, 60, 100, 1, 1), event(On, 60, 100, 1, 1), false },
    };

    for (auto& c : cases)
    {
        auto f = EventCompare::forMode(c.mode);
        // forMode answers null for a number that is no mode, so the pointer is checked before the
        // call.
        ASSERT_NE(f, nullptr) << c.mode;
        EXPECT_EQ(f(c.a, c.b), c.equal) << EventCompare::getModeName(c.mode);
    }

    EXPECT_EQ(EventCompare::forMode(-1), nullptr);
    EXPECT_EQ(EventCompare::forMode(5), nullptr);
    EXPECT_STREQ(EventCompare::getModeName(3), "NoteNumberAndChannel");
}

TEST(UnorderedStack, APushThatKeepsTheSpareSlotStopsCountingBelowTheCapacity)
{
    mivo::UnorderedStack<float, 4> stack;

    // With a capacity of 4, the values 1, 2 and 3 fill slots 0 to 2 and the count stops at 3. The
    // value 4 then goes to slot 3 uncounted, and 5 overwrites it there.
    for (float v : { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f })
        stack.pushKeepingSpareSlot(v);

    EXPECT_EQ(stack.size(), 3);
    EXPECT_EQ(stack[3], 5.0f) << "the spare slot takes the last write";
    EXPECT_EQ(stack.indexOf([](float v) { return v == 2.0f; }), 1);
    EXPECT_EQ(stack.indexOf([](float v) { return v == 5.0f; }), -1) << "the spare slot is not searched";
}
