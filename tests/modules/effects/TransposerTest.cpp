/*
 * Checks that the Transposer MIDI processor adds its amount to the transpose field of note-on
 * events and leaves their note number alone. Events go straight into processMivoEvent, without
 * audio or a running synth, and are inspected afterwards. The tests also pin down how amounts are
 * truncated, accumulated, limited and restored from saved state.
 */
#include <gtest/gtest.h>

#include "modules/ModuleTestHelpers.h"
#include "modules/effects/Transposer.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
// Creates the processor through the MIDI chain's factory, as a lookup by type name. The result is
// null if the name is not offered or the object has another type, and otherwise the caller owns
// it.
std::unique_ptr<Transposer> createTransposer(ModuleTestController& mc, const juce::String& id = "Transposer1")
{
    auto* f = mc.root.chains.midiChain.getFactoryType();
    const int index = f->getProcessorTypeIndex("Transposer");

    if (index < 0)
        return {};

    auto* p = f->createProcessor(index, id);
    auto* t = dynamic_cast<Transposer*>(p);

    // The failed cast leaves p as the only pointer to the new object, so it must be freed here.
    if (t == nullptr)
        delete p;

    return std::unique_ptr<Transposer>(t);
}

MivoEvent noteOn(int note)
{
    return MivoEvent(MivoEvent::Type::NoteOn, (uint8_t) note, 100, 1);
}
} // namespace

TEST(Transposer, IdentityAndAttribute)
{
    ModuleTestController mc;
    auto t = createTransposer(mc);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getType().toString(), "Transposer");
    EXPECT_EQ(t->getName(), "Transposer");
    EXPECT_EQ(t->getDescription(), "Transposes all midi note messages by the specified amount.");
    EXPECT_EQ(t->getIdentifierForParameterIndex(0).toString(), "TransposeAmount");
    EXPECT_EQ(t->getAttribute(0), 0.0f);
    EXPECT_EQ(t->getDefaultValue(0), 1.0f);

    // Fractions are cut towards zero, not rounded or floored: -3.7 becomes -3 and 12.9 becomes 12.
    for (auto c : { std::make_pair(-3.7f, -3.0f), std::make_pair(12.9f, 12.0f), std::make_pair(0.4f, 0.0f) })
    {
        t->setAttribute(5, c.first, juce::dontSendNotification); // any index sets the amount
        EXPECT_EQ(t->getAttribute(3), c.second);
    }
}

TEST(Transposer, ShiftsNoteOnsAndLeavesOtherEvents)
{
    ModuleTestController mc;
    auto t = createTransposer(mc);
    ASSERT_NE(t, nullptr);
    t->setAttribute(0, 12.0f, juce::dontSendNotification);

    auto on = noteOn(60);
    t->processMivoEvent(on);
    // The shift travels beside the note number, so the event still says 60 while the two add up to
    // 72.
    EXPECT_EQ(on.getNoteNumber(), 60);
    EXPECT_EQ(on.getTransposeAmount(), 12);
    EXPECT_EQ(on.getNoteNumber() + on.getTransposeAmount(), 72);

    // A second pass adds to the event's amount.
    t->setAttribute(0, -5.0f, juce::dontSendNotification);
    t->processMivoEvent(on);
    EXPECT_EQ(on.getTransposeAmount(), 7);

    // A note-off keeps number 60, which still equals the number of the shifted note-on.
    MivoEvent off(MivoEvent::Type::NoteOff, 60, 0, 1);
    MivoEvent cc(MivoEvent::Type::Controller, 1, 64, 1);
    MivoEvent bend(MivoEvent::Type::PitchBend, 0, 64, 1);

    for (auto* e : { &off, &cc, &bend })
    {
        const auto before = *e;
        t->processMivoEvent(*e);
        EXPECT_EQ(e->getTransposeAmount(), 0);
        EXPECT_EQ(e->getNoteNumber(), before.getNoteNumber());
        EXPECT_EQ(e->getVelocity(), before.getVelocity());
    }
}

TEST(Transposer, SumsBeyondTheByteStopAtItsLimits)
{
    ModuleTestController mc;
    auto a = createTransposer(mc, "A");
    auto b = createTransposer(mc, "B");
    a->setAttribute(0, 100.0f, juce::dontSendNotification);
    b->setAttribute(0, 100.0f, juce::dontSendNotification);

    auto on = noteOn(20);
    a->processMivoEvent(on);
    b->processMivoEvent(on);
    // 100 + 100 = 200 does not fit a signed byte; wrapped, it would read as -56.
    EXPECT_EQ(on.getTransposeAmount(), 127); // never wraps into a downward shift

    a->setAttribute(0, -1000.0f, juce::dontSendNotification);
    auto down = noteOn(100);
    a->processMivoEvent(down);
    EXPECT_EQ(down.getTransposeAmount(), -128);
}

TEST(Transposer, StateRoundTrip)
{
    ModuleTestController mc;
    auto t = createTransposer(mc);
    t->setAttribute(0, -7.0f, juce::dontSendNotification);
    const auto v = t->exportAsValueTree();
    EXPECT_EQ(v.getProperty("Type").toString(), "Transposer");
    EXPECT_EQ((double) v.getProperty("TransposeAmount"), -7.0);

    auto copy = createTransposer(mc, "Copy");
    // A value other than the saved one shows that the restore really overwrites it.
    copy->setAttribute(0, 3.0f, juce::dontSendNotification);
    copy->restoreFromValueTree(v);
    EXPECT_EQ(copy->getAttribute(0), -7.0f);

    // createCopy makes an independent tree, so v keeps its property. The copy holds -7 at this
    // point, so reading 0 afterwards proves that an absent amount resets it instead of leaving it
    // alone.
    auto missing = v.createCopy();
    missing.removeProperty("TransposeAmount", nullptr);
    copy->restoreFromValueTree(missing);
    EXPECT_EQ(copy->getAttribute(0), 0.0f);
}
