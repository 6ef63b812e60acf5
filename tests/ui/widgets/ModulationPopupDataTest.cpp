// The modulation menu's description of a knob: the helpers that guard the owner's functions.

#include "scripting/objects/ModulationPopupData.h"

#include <gtest/gtest.h>

using namespace mivo;

namespace
{
/** Two sources; source 1 is connected, source 0 can be connected; every call is recorded. */
ModulationPopupData::Ptr makeData(juce::StringArray& calls)
{
    ModulationPopupData::Ptr d = new ModulationPopupData();
    d->targetId = "T1";
    d->sourceNames = { "LFO1", "VEL" };
    // The flag picks the question: true asks whether the source is connected, false whether it
    // could be. Index 1 answers yes only to the first, index 0 only to the second.
    d->connectionQuery = [](int index, bool connected) { return connected ? index == 1 : index == 0; };
    // The functions keep a reference to the caller's array, so it has to outlive the returned
    // object.
    d->connectionToggle = [&calls](int index, bool add) { calls.add("toggle " + juce::String(index) + (add ? " add" : " remove")); };
    d->connectionEditor = [&calls](const juce::String& id) { calls.add("edit " + id); };
    d->valueSetter = [&calls](double v) { calls.add("value " + juce::String(v)); };
    return d;
}
} // namespace

TEST(ModulationPopupData, QueriesAnswerPerSourceAndOutsideTheListFalse)
{
    juce::StringArray calls;
    auto d = makeData(calls);

    EXPECT_EQ(d->getHeaderText(), "Modulation for T1");

    struct Case
    {
        int index;
        bool canConnect, connected;
    };

    // With two names the valid indices are 0 and 1, so -1 and 2 lie just outside on either side.
    for (const auto& c : { Case { 0, true, false }, Case { 1, false, true }, Case { -1, false, false }, Case { 2, false, false } })
    {
        EXPECT_EQ(d->canConnect(c.index), c.canConnect) << c.index;
        EXPECT_EQ(d->isConnected(c.index), c.connected) << c.index;
    }
}

TEST(ModulationPopupData, ToggleEditorAndValueSetterReachTheOwner)
{
    juce::StringArray calls;
    auto d = makeData(calls);

    d->toggleConnection(0, true);
    d->toggleConnection(1, false);
    // Index 5 names no source, so the call is dropped and leaves no entry in the expected list.
    d->toggleConnection(5, true);
    // The editor is opened with the target id, hence "edit T1".
    d->openConnectionEditor();
    EXPECT_TRUE(d->setValue(0.25));

    EXPECT_EQ(calls, juce::StringArray({ "toggle 0 add", "toggle 1 remove", "edit T1", "value 0.25" }));
}

TEST(ModulationPopupData, EmptyFunctionsDoNothing)
{
    ModulationPopupData d;
    // One name makes index 0 valid, so the false answers come from the unset functions and not
    // from the range.
    d.sourceNames = { "LFO1" };

    EXPECT_FALSE(d.canConnect(0));
    EXPECT_FALSE(d.isConnected(0));
    EXPECT_FALSE(d.hasConnectionEditor());
    EXPECT_FALSE(d.hasValueSetter());
    EXPECT_FALSE(d.setValue(1.0));
    d.toggleConnection(0, true);
    d.openConnectionEditor();
}
