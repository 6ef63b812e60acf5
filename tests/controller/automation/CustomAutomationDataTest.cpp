/*
 * Pins down how custom automation slots are built from JSON, hold a value and pass it to module
 * parameters, cables and other slots. The fixture offers two gain modules; a test either makes
 * single slots, handing over the slots that come before, or installs a whole list in the
 * controller. Several tests send a value round through cables and slots and check that it stops,
 * by counting how often a slot reports it.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "controller/automation/AutomationTestHelpers.h"
#include "controller/automation/CustomAutomationData.h"
#include "controller/presets/UserPresetHandler.h"
#include "toolkit/text/CheckedText.h"

#include <cmath>

using namespace mivo;
using namespace mivo::automation_test;

namespace
{
juce::var json(const juce::String& text)
{
    juce::var v;
    EXPECT_TRUE(CheckedText::parseJson(text, v).wasOk()) << text;
    return v;
}

struct SlotTest : public ::testing::Test
{
    SlotTest()
    {
        g0 = mc.root.add("G0");
        g1 = mc.root.add("G1");
    }

    // Meta connections are looked up in previous, so a slot can reach earlier slots but not later
    // ones. Its own position is the size of that list.
    CustomAutomationData::Ptr make(const juce::String& description, const CustomAutomationData::List& previous = {})
    {
        return new CustomAutomationData(previous, &mc, previous.size(), json(description));
    }

    Controller mc;
    GainModule* g0 = nullptr;
    GainModule* g1 = nullptr;
};

struct ValueCounter
{
    void count(juce::var* args)
    {
        ++calls;
        last = (float) args[1]; // args points at [index, value]
    }

    int calls = 0;
    float last = -1.0f;
    JUCE_DECLARE_WEAK_REFERENCEABLE(ValueCounter)
};
} // namespace

TEST_F(SlotTest, MiddlePositionSetsTheSkew)
{
    auto s = make(R"({"ID":"Cutoff","min":0,"max":127,"middlePosition":32,"connections":[]})");
    EXPECT_TRUE(s->getResult().wasOk()) << s->getResult().getErrorMessage();
    // The middle position has to land on 0.5: 32/127 is about 0.252, and 0.252 raised to a skew of
    // about 0.503 gives 0.5.
    EXPECT_NEAR(s->getRange().skew, std::log(0.5f) / std::log(32.0f / 127.0f), 1e-5);
    EXPECT_NEAR(s->getRange().convertTo0to1(32.0f), 0.5f, 1e-5);
}

TEST_F(SlotTest, ABadMiddlePositionFailsAndKeepsALinearRange)
{
    // None of these gives a usable skew: 0 and 127 sit on the ends of the range, −5 and 300 lie
    // outside it, and the last is a JSON string.
    for (auto mid : { "0", "-5", "127", "300", "\"abc\"" })
    {
        auto s = make(juce::String(R"({"ID":"A","min":0,"max":127,"connections":[],"middlePosition":)") + mid + "}");
        SCOPED_TRACE(mid);
        EXPECT_TRUE(s->getResult().failed());
        EXPECT_EQ(s->getRange().skew, 1.0f);

        // A slot whose description failed can still be called, so its value and normalised value
        // must stay finite.
        for (auto v : { 0.0f, 10.0f, 64.0f, 127.0f })
        {
            s->call(v, true, {});
            EXPECT_TRUE(std::isfinite(s->getLastValue()));
            EXPECT_TRUE(std::isfinite(s->getRange().convertTo0to1(v)));
        }
    }
}

TEST_F(SlotTest, CallSanitisesClampsAndSnaps)
{
    // The range goes below zero so that a NaN replaced by 0 differs from one clamped to the
    // minimum of −1.
    auto s = make(R"({"ID":"A","min":-1,"max":1,"connections":[]})");
    s->call(std::numeric_limits<float>::quiet_NaN(), true, {});
    EXPECT_EQ(s->getLastValue(), 0.0f);
    // Moves the value off 0, so the next check proves that the denormal 1e-40 itself was turned
    // into 0.
    s->call(0.5f, true, {});
    s->call(1e-40f, true, {});
    EXPECT_EQ(s->getLastValue(), 0.0f);
    s->call(std::numeric_limits<float>::infinity(), true, {});
    EXPECT_EQ(s->getLastValue(), 0.0f);

    auto reversed = make(R"({"ID":"B","min":1,"max":0,"connections":[]})");
    reversed->call(5.0f, true, {});
    EXPECT_EQ(reversed->getLastValue(), 1.0f);

    auto stepped = make(R"({"ID":"C","min":0,"max":10,"stepSize":1,"connections":[]})");
    stepped->call(5.4f, true, {});
    EXPECT_EQ(stepped->getLastValue(), 5.0f);
    stepped->call(50.0f, true, {});
    EXPECT_EQ(stepped->getLastValue(), 10.0f);
}

TEST_F(SlotTest, ConnectionKindsAndTheirErrors)
{
    CustomAutomationData::List previous;
    // Gives the table one slot to refer to: First can be found, Later cannot.
    previous.add(make(R"({"ID":"First","connections":[]})"));

    struct Case
    {
        const char* description;
        const char* error; // empty: ok
        const char* display;
    };

    // An automationId makes a meta connection even next to a processorId. A missing connections
    // entry is an error, though an empty array, as in the skew test, is accepted. The last row
    // shows that a missing ID is reported ahead of a bad connection.
    const Case cases[] = {
        { R"({"ID":"P","connections":[{"processorId":"G0","parameterId":"Gain"}]})", "", "G0::Gain" },
        { R"({"ID":"M","connections":[{"processorId":"G0","parameterId":"","automationId":"First"}]})", "", "Automation: First" },
        { R"({"ID":"C","connections":[{"cableId":"cable1"}]})", "", "Cable: cable1" },
        { R"({"ID":"X","connections":[{"processorId":"Nope","parameterId":"Gain"}]})",
          "Can't find processor / parameter with ID Nope.Gain", nullptr },
        { R"({"ID":"L","connections":[{"automationId":"Later"}]})",
          "Can't find automation ID for meta automation: Later", nullptr },
        { R"({"ID":"U","connections":[{"foo":1}]})", "unknown target type: ", nullptr },
        { R"({"ID":"N"})", "No connections", nullptr },
        { R"({"connections":[{"foo":1}]})", "No ID", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.description);
        auto s = make(c.description, previous);

        if (juce::String(c.error).isEmpty())
        {
            EXPECT_TRUE(s->getResult().wasOk()) << s->getResult().getErrorMessage();
            ASSERT_EQ(s->getNumConnections(), 1);
            EXPECT_EQ(s->getConnection(0)->getDisplayString(), juce::String(c.display));
        }
        else
        {
            EXPECT_TRUE(s->getResult().getErrorMessage().startsWith(c.error)) << s->getResult().getErrorMessage();
        }
    }

    auto unknown = make(R"({"ID":"U","connections":[{"foo":1.5}]})");
    EXPECT_EQ(unknown->getResult().getErrorMessage(), "unknown target type: {\"foo\": 1.5}");
}

TEST_F(SlotTest, ProcessorConnectionsDriveTheModuleAndGoDangling)
{
    // Set before the slot is made, because a new slot takes its first value from the module.
    g0->gain = 0.25f;
    auto s = make(R"({"ID":"A","connections":[{"processorId":"G0","parameterId":"Gain"}]})");
    EXPECT_EQ(s->getLastValue(), 0.25f);

    s->call(0.75f, true, {});
    EXPECT_EQ(g0->gain.load(), 0.75f);

    // The filter's answer decides whether a connection is driven; the slot's own value changes
    // regardless.
    s->call(0.5f, true, [](CustomAutomationData::ConnectionBase*) { return false; });
    EXPECT_EQ(g0->gain.load(), 0.75f) << "the filter keeps the connection out";
    EXPECT_EQ(s->getLastValue(), 0.5f);

    s->call(0.1f, false, {});
    EXPECT_EQ(g0->gain.load(), 0.75f);

    // Deletes the module, so g0 must not be used from here on. The connection has to notice by
    // itself.
    mc.root.children.removeObject(g0);
    auto c = s->getConnection(0);
    EXPECT_FALSE(c->isValid());
    EXPECT_EQ(c->getDisplayString(), "Dangling connection");
    EXPECT_EQ(c->getLastValue(), 0.0f);
    // Passes if it returns: a call must tolerate a dead connection.
    s->call(0.3f, true, {});
}

TEST_F(SlotTest, UpdateFromConnectionReadsTheClampedIndexAndTellsListeners)
{
    g0->gain = 0.2f;
    g1->gain = 0.9f;
    auto s = make(R"({"ID":"A","connections":[{"processorId":"G0","parameterId":"Gain"},
                                             {"processorId":"G1","parameterId":"Gain"}]})");
    ValueCounter counter;
    s->valueBroadcaster.addListener(counter, [](ValueCounter& c, juce::var* args) { c.count(args); }, false);

    // Index 5 is limited to the last connection, G1 with 0.9; −3 below is limited to the first, G0
    // with 0.2.
    s->updateFromConnectionValue(5);
    EXPECT_EQ(s->getLastValue(), 0.9f);
    EXPECT_EQ(counter.calls, 1);
    EXPECT_EQ(counter.last, 0.9f);

    s->updateFromConnectionValue(-3);
    EXPECT_EQ(s->getLastValue(), 0.2f);
    EXPECT_EQ(g1->gain.load(), 0.9f) << "connections are not called";
}

TEST_F(SlotTest, CableValuesReachOtherSlotsButNeverEchoBack)
{
    CustomAutomationData::List list;
    list.add(make(R"({"ID":"A","min":0,"max":10,"connections":[{"cableId":"c1"},{"processorId":"G0","parameterId":"Gain"}]})"));
    list.add(make(R"({"ID":"B","min":0,"max":100,"connections":[{"cableId":"c1"},{"processorId":"G1","parameterId":"Gain"}]})", list));

    ValueCounter countA, countB;
    list[0]->valueBroadcaster.addListener(countA, [](ValueCounter& c, juce::var* a) { c.count(a); }, false);
    list[1]->valueBroadcaster.addListener(countB, [](ValueCounter& c, juce::var* a) { c.count(a); }, false);

    // 5 in A's range of 0 to 10 travels as 0.5 on the cable, and B turns that into 50 in its range
    // of 0 to 100.
    list[0]->call(5.0f, true, {});
    EXPECT_EQ(g0->gain.load(), 5.0f);
    EXPECT_EQ(g1->gain.load(), 50.0f) << "B hears A through the cable, in its own range";
    EXPECT_EQ(countA.calls, 1) << "A's value does not come back to A";
    EXPECT_EQ(countB.calls, 1);

    auto cable = mc.getAutomationCables().getCable("c1");
    ASSERT_NE(cable, nullptr);
    EXPECT_NEAR(cable->getValue(), 0.5, 1e-9);

    struct External : public AutomationCable::Target
    {
        void sendValue(double) override {}
        juce::String getTargetId() const override { return "External"; }
    } external;

    cable->addTarget(&external);
    // Sent by a target that is not a slot, so both slots hear it: 0.2 becomes 2 in A and 20 in B.
    cable->sendValue(&external, 0.2);
    EXPECT_FLOAT_EQ(list[0]->getLastValue(), 2.0f);
    EXPECT_FLOAT_EQ(list[1]->getLastValue(), 20.0f);
    EXPECT_EQ(countA.calls, 2);
    EXPECT_EQ(countB.calls, 2);

    // The list holds the last references, so clearing it destroys the slots and External is the
    // one target left.
    list.clear();
    EXPECT_EQ(cable->getNumTargets(), 1) << "slots leave the cable when they go";
}

TEST_F(SlotTest, SlotsThatReachEachOtherThroughACableAndAMetaConnectionDoNotLoop)
{
    // The second slot shares the first's cable and drives it: a cable value went round without end.
    auto& slots = mc.getCustomAutomationSlots();
    // The second slot has no ID, so it is fetched by index and the result of the install is not
    // asserted.
    slots.setCustomAutomationFromJSON(&mc, json(R"([{"ID": "A","connections": [{"cableId": "c1"}]},)"
                                                R"( { "connections":[{"cableId": "c1"}, {"automationId": "A"}]}])"));
    ASSERT_EQ(slots.getNumCustomAutomationSlots(), 2);
    auto a = slots.getCustomAutomationData(0);
    auto b = slots.getCustomAutomationData(1);

    ValueCounter countA, countB;
    a->valueBroadcaster.addListener(countA, [](ValueCounter& c, juce::var* args) { c.count(args); }, false);
    b->valueBroadcaster.addListener(countB, [](ValueCounter& c, juce::var* args) { c.count(args); }, false);

    auto cable = mc.getAutomationCables().getCable("c1");
    ASSERT_NE(cable, nullptr);

    struct External : public AutomationCable::Target
    {
        void sendValue(double v) override { received.add(v); }
        juce::String getTargetId() const override { return "External"; }
        juce::Array<double> received;
    } external;

    cable->addTarget(&external);
    // The cable gives 0.25 to A and B, and B's meta connection calls A as well. A's attempt to
    // send on must end there, or the two would call each other for ever.
    cable->sendValue(&external, 0.25);

    EXPECT_FLOAT_EQ(a->getLastValue(), 0.25f);
    EXPECT_FLOAT_EQ(b->getLastValue(), 0.25f);
    EXPECT_EQ(countA.calls, 2) << "once from the cable, once from B's meta connection";
    EXPECT_EQ(countB.calls, 1) << "A's value sent back into the cable does not re-enter B";
    EXPECT_TRUE(external.received.isEmpty()) << "the sender never hears its own value";

    // Set from either end, each slot sends once and the others hear it.
    b->call(0.5f, true, {});
    EXPECT_FLOAT_EQ(a->getLastValue(), 0.5f);
    EXPECT_EQ(countB.calls, 2);
    EXPECT_EQ(countA.calls, 4) << "A hears B through the cable and through the meta connection";
    ASSERT_FALSE(external.received.isEmpty());
    EXPECT_EQ(external.received.getLast(), 0.5) << "the other targets hear what a slot sends";

    // A reaches B through the cable, and B's meta connection then tries to set A, which is still
    // sending; A therefore counts one call, not two.
    a->call(0.75f, true, {});
    EXPECT_FLOAT_EQ(a->getLastValue(), 0.75f);
    EXPECT_FLOAT_EQ(b->getLastValue(), 0.75f);
    EXPECT_EQ(countA.calls, 5) << "B's meta value coming back to A while A sends is dropped";
    EXPECT_EQ(countB.calls, 3);
    EXPECT_NEAR(cable->getValue(), 0.75, 1e-9);

    cable->removeTarget(&external);
    slots.clear();
}

TEST_F(SlotTest, AValueSentIntoACableNeverComesBackToItsSender)
{
    // Two slots on one cable, one driving the other through a meta connection, in both orders.
    const char* lists[] = {
        R"([{"ID": "A","connections": [{"cableId": "c1"}]}, {"ID": "B", "connections":[{"cableId": "c1"}, {"automationId": "A"}]}])",
        R"([{"ID": "B","connections": [{"cableId": "c1"}]}, {"ID": "A", "connections":[{"cableId": "c1"}, {"automationId": "B"}]}])",
    };

    struct External : public AutomationCable::Target
    {
        void sendValue(double v) override { received.add(v); }
        juce::String getTargetId() const override { return "External"; }
        juce::Array<double> received;
    };

    // In both lists the slot with the meta connection comes second, as it must to find the other;
    // what differs is which ID drives which.
    for (auto* text : lists)
    {
        SCOPED_TRACE(text);
        auto& slots = mc.getCustomAutomationSlots();
        ASSERT_TRUE(slots.setCustomAutomationFromJSON(&mc, json(text)).wasOk());
        auto cable = mc.getAutomationCables().getCable("c1");
        ASSERT_NE(cable, nullptr);

        External first, second;
        cable->addTarget(&first);
        cable->addTarget(&second);

        cable->sendValue(&first, 0.25);
        EXPECT_TRUE(first.received.isEmpty());
        // Exactly one value: the slots' own sends during this round must not reach the other
        // target as repeats.
        EXPECT_EQ(second.received, juce::Array<double>({ 0.25 }));

        for (int i = 0; i < slots.getNumCustomAutomationSlots(); ++i)
            EXPECT_FLOAT_EQ(slots.getCustomAutomationData(i)->getLastValue(), 0.25f) << i;

        cable->removeTarget(&first);
        cable->removeTarget(&second);
        slots.clear();
    }
}

TEST_F(SlotTest, TheSlotListInstallsFromJsonAndLooksUp)
{
    auto& slots = mc.getCustomAutomationSlots();
    auto r = slots.setCustomAutomationFromJSON(&mc, json(R"([
        {"ID":"Cutoff","connections":[{"processorId":"G0","parameterId":"Gain"}]},
        {"ID":"Macro","connections":[{"automationId":"Cutoff"}]},
        {"ID":"Broken","connections":[{"automationId":"Nothing"}]}])"));

    EXPECT_TRUE(r.failed());
    // One failing slot makes the whole result fail, and the message names it.
    EXPECT_TRUE(r.getErrorMessage().contains("Broken"));
    EXPECT_EQ(slots.getNumCustomAutomationSlots(), 3) << "a failing slot is still in the list";
    EXPECT_EQ(slots.getCustomAutomationIds(), juce::StringArray({ "Cutoff", "Macro", "Broken" }));
    EXPECT_EQ(slots.getCustomAutomationIndex("Macro"), 1);
    EXPECT_EQ(slots.getCustomAutomationIndex("None"), -1);
    EXPECT_EQ(slots.getCustomAutomationId(7), juce::Identifier());

    slots.callCustomAutomation(1, 0.6f);
    EXPECT_FLOAT_EQ(g0->gain.load(), 0.6f) << "the meta slot drives the first one";
    EXPECT_FLOAT_EQ(slots.getCustomAutomationData("Cutoff")->getLastValue(), 0.6f);

    EXPECT_FALSE(slots.isUsingCustomDataModel());
    // The call itself switches the slots to the custom data model; its argument of false does not
    // mean off.
    mc.getUserPresetHandler().setUseCustomDataModel(false);
    EXPECT_TRUE(slots.isUsingCustomDataModel());

    // An object in place of the array fails and also removes the three slots installed above.
    EXPECT_TRUE(slots.setCustomAutomationFromJSON(&mc, json("{}")).failed());
    EXPECT_EQ(slots.getNumCustomAutomationSlots(), 0);
}
