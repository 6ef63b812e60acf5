/*
 * Checks a list of 128 integer slots in which -1 marks an empty one, first through script calls
 * and then directly on the C++ object. The direct tests pin the Base64 text that stores the slots,
 * including what a short or broken text leaves untouched, and the debugger's view of them.
 */
#include "scripting/objects/ObjectScriptRig.h"

#include "scripting/objects/ScriptMidiList.h"

using namespace mivo;
using namespace mivo::test;

TEST(MidiListObject, CallsAndIndexedAccessGiveTheTabledResults)
{
    struct Case
    {
        const char* code;
        const char* expected;
    };

    // Setting a slot twice counts once, and writing -1 empties it. Searching a fresh list for -1
    // finds no index, although all 128 slots count as holding it. Slots outside 0..127 are ignored
    // on writing and read as -1. setRange(120, 20, 7) fills 120 to 126, which is seven slots.
    const Case cases[] = {
        { "[list.isEmpty(), list.getNumSetValues(), list.getIndex(-1), list.getValueAmount(-1), list.getValue(0)]", "[true, 0, -1, 128, -1]" },
        { "(function() { list.setValue(5, 60); var a = list.getNumSetValues(); list.setValue(5, 60); var b = list.getNumSetValues();"
          " list.setValue(5, -1); return [a, b, list.getNumSetValues()]; })()", "[1, 1, 0]" },
        { "(function() { list.setValue(128, 1); list.setValue(-1, 1); return [list.isEmpty(), list.getValue(200)]; })()", "[true, -1]" },
        { "(function() { list.setRange(120, 20, 7); return [list.getNumSetValues(), list.getValue(120), list.getValue(126), list.getValue(127)]; })()",
          "[7, 7, 7, -1]" },
        { "(function() { list.setRange(10, 0, 7); list.setRange(10, -3, 7); return list.getNumSetValues(); })()", "0" },
        { "(function() { list.fill(3); var a = [list.getNumSetValues(), list.getIndex(3), list.getValueAmount(3)]; list.fill(-1); return [a, list.isEmpty()]; })()",
          "[[128, 0, 128], true]" },
        { "(function() { list[60] = 4; list[61] = 4; return [list[60], list.getValue(61), list.getIndex(4), list.getValueAmount(4), list.getNumSetValues()]; })()",
          "[4, 4, 60, 2, 2]" },
        { "(function() { list.setValue(3, 2); list.clear(); return [list.isEmpty(), list.getValue(3)]; })()", "[true, -1]" },
    };

    for (auto& c : cases)
    {
        ObjectScriptRig rig;
        // Puts a fresh list under the name "list" in each case's engine, so no case sees the slots
        // of another.
        rig.exposeValue("list", rig.eval("Engine.createMidiList()"));
        ASSERT_NE(dynamic_cast<ScriptingObjects::MidiList*>(rig.get("list").getObject()), nullptr);
        EXPECT_EQ(rig.json(c.code), juce::String(c.expected)) << c.code;
    }
}

TEST(MidiListObject, TheBase64TextIsStandardLittleEndianAndRestoresTheSlots)
{
    ScriptingObjects::MidiList list(nullptr);
    const auto fresh = list.getBase64String();

    // 128 slots of 4 bytes are 512 bytes; Base64 turns each started group of 3 into 4 characters,
    // so 171 * 4 = 684.
    ASSERT_EQ(fresh.length(), 684);
    juce::MemoryOutputStream decoded;
    ASSERT_TRUE(juce::Base64::convertFromBase64(decoded, fresh));
    ASSERT_EQ(decoded.getDataSize(), 512u);
    // An empty slot is -1, whose four bytes are all 0xFF.
    for (size_t i = 0; i < 512; ++i)
        ASSERT_EQ(static_cast<const uint8_t*>(decoded.getData())[i], 0xFF) << i;

    list.setValue(0, 1);
    list.setValue(127, 0x01020304);
    const auto text = list.getBase64String();
    EXPECT_EQ(text.length(), 684);
    // The "P" already carries bits of slot 1, which is still -1; zeros there would give an "A".
    EXPECT_TRUE(text.startsWith("AQAAAP")) << "slot 0 holds 01 00 00 00";

    ScriptingObjects::MidiList other(nullptr);
    other.restoreFromBase64String(text);
    EXPECT_EQ(other.getEntry(0), 1);
    EXPECT_EQ(other.getEntry(127), 0x01020304);
    EXPECT_EQ(other.getNumSet(), 2);

    // The text holds the empty slots too, so restoring overwrites the two set values with -1.
    other.restoreFromBase64String(fresh);
    EXPECT_EQ(other.getNumSet(), 0) << "the text of a fresh list empties any list";
}

TEST(MidiListObject, ShortOrBrokenTextOverwritesOnlyTheDecodedSlots)
{
    struct Case
    {
        const char* text;
        int slot0, slot1, numSet;
    };

    // Slots start as 9, 8 and 7 (slots 0..2).
    const Case cases[] = {
        { "AAAAAA==", 0, 8, 3 },         // one value: slot 0 becomes 0
        { "BQAAAAYAAAA", 5, 6, 3 },      // two values
        { "!!!!", 9, 8, 3 },             // nothing decodes
        { "AAAA!AAAAAAA", 0, 8, 3 },      // stops at "!": three zero bytes into slot 0
    };

    for (auto& c : cases)
    {
        ScriptingObjects::MidiList list(nullptr);
        list.setValue(0, 9);
        list.setValue(1, 8);
        list.setValue(2, 7);
        list.restoreFromBase64String(c.text);
        EXPECT_EQ(list.getEntry(0), c.slot0) << c.text;
        EXPECT_EQ(list.getEntry(1), c.slot1) << c.text;
        EXPECT_EQ(list.getNumSet(), c.numSet) << c.text;
    }
}

TEST(MidiListObject, TheDebuggerSeesOneEntryPerSlot)
{
    ScriptingObjects::MidiList list(nullptr);
    list.setValue(60, 12);
    ASSERT_EQ(list.getNumChildren(), 128);
    ASSERT_NE(list.getChild(60), nullptr);
    EXPECT_EQ(list.getChild(60)->getValueText(), "12");
    // 128 is one past the last slot and gives null instead of an entry.
    EXPECT_EQ(list.getChild(128), nullptr);
}
