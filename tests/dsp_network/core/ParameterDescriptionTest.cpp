/*
 * Exercises parameter descriptions from construction to use: the fixed-size id, value names and
 * skew, two stored forms (a byte record and a value tree), and calls through a bound callback.
 * Descriptions are collected in a ParameterDataList, and validateParameterList judges the list as
 * a whole, so a bad id or index is reported there and not where the description is made. For the
 * callback path, an indexed forwarder list binds each description to a recorder object, which
 * shows the index and value that arrive. Every test builds its own data, so the tests can run in
 * any order.
 */
#include "dsp_network/core/ParameterDescription.h"
#include "toolkit/time/TempoTable.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace scriptnode;

TEST(ParameterDescriptionTest, ConstructionGivesTheDefaults)
{
    parameter::description d("Value");
    // An index of -1 means that the description has no place in a list yet; a tree without a
    // parent gives the same value when it is read back.
    EXPECT_EQ(d.index, -1);
    EXPECT_EQ(d.getId(), "Value");
    EXPECT_TRUE(d.isValid());
    EXPECT_EQ(d.min, 0.0f);
    EXPECT_EQ(d.max, 1.0f);
    EXPECT_EQ(d.defaultValue, 0.0f);
    EXPECT_EQ(d.skew, 1.0f);
    EXPECT_EQ(d.step, 0.0f);
    EXPECT_FALSE(d.inverted);
    EXPECT_FALSE(d.callback.isValid());
    EXPECT_TRUE(d.valueNames.isEmpty());

    // The numbers are exact in both float and double, so the range can be compared without a
    // tolerance after its trip through the float fields.
    parameter::description ranged(juce::String("Freq"), ParameterRange(20.0, 200.0, 1.0, 0.5, true));
    EXPECT_EQ(ranged.min, 20.0f);
    EXPECT_EQ(ranged.max, 200.0f);
    EXPECT_EQ(ranged.step, 1.0f);
    EXPECT_EQ(ranged.skew, 0.5f);
    EXPECT_TRUE(ranged.inverted);
    EXPECT_EQ(ranged.getRange(), ParameterRange(20.0, 200.0, 1.0, 0.5, true));
}

TEST(ParameterDescriptionTest, IdsHoldAtMost31Bytes)
{
    struct Case
    {
        // An id that is too long is dropped as a whole and not cut: getId then gives an empty
        // string and isValid is false, exactly as for an empty id.
        juce::String id;
        bool stored;
    };

    const Case cases[] = {
        { juce::String::repeatedString("a", 31), true },
        { juce::String::repeatedString("a", 32), false },
        { {}, false },
        // 15 two-byte characters are 30 bytes; 16 are 32 bytes, although only 16 characters.
        { juce::String::repeatedString(juce::String::fromUTF8("\xc3\xa4"), 15), true },
        { juce::String::repeatedString(juce::String::fromUTF8("\xc3\xa4"), 16), false },
    };

    for (const auto& c : cases)
    {
        parameter::description d(c.id);
        EXPECT_EQ(d.isValid(), c.stored) << c.id;
        EXPECT_EQ(d.getId(), c.stored ? c.id : juce::String()) << c.id;
        // The last byte has to be zero for stored and refused ids alike, so that reading the field
        // as a C string ends inside the array.
        EXPECT_EQ(d.id[parameter::description::IdSize - 1], 0);
    }
}

TEST(ParameterDescriptionTest, AnOverLongIdIsReportedWhenTheListIsChecked)
{
    ParameterDataList list;
    parameter::description ok("Gain");
    // Both indexes are valid, which leaves the 40-byte id as the only reason for the check to
    // fail.
    ok.index = 0;
    list.add(ok);

    parameter::description tooLong(juce::String::repeatedString("x", 40));
    tooLong.index = 1;
    list.add(tooLong);

    const auto result = validateParameterList(list);
    EXPECT_TRUE(result.failed());
    EXPECT_TRUE(result.getErrorMessage().contains("31 bytes"));

    // Without the second entry the list holds just index 0, so the same list passes.
    list.remove(1);
    EXPECT_TRUE(validateParameterList(list).wasOk());
}

TEST(ParameterDescriptionTest, IndexesMustRunFromZeroWithoutGapsOrDuplicates)
{
    // Builds a list in the order given. The id comes from the index, so { 0, 1, 1 } repeats the id
    // P1 as well as the index.
    auto make = [](std::initializer_list<int> indexes)
    {
        ParameterDataList list;

        for (auto i : indexes)
        {
            parameter::description d("P" + juce::String(i));
            d.index = i;
            list.add(d);
        }

        return list;
    };

    // The position in the list does not matter: 2, 0, 1 covers 0 to 2 completely. An empty list
    // passes too, while { 1 } fails because nothing has index 0.
    EXPECT_TRUE(validateParameterList(make({ 2, 0, 1 })).wasOk());
    EXPECT_TRUE(validateParameterList(make({})).wasOk());
    EXPECT_TRUE(validateParameterList(make({ 0, 2 })).failed());
    EXPECT_TRUE(validateParameterList(make({ 0, 1, 1 })).failed());
    EXPECT_TRUE(validateParameterList(make({ 1 })).failed());
}

TEST(ParameterDescriptionTest, ValueNamesSetASteppedRangeFromTwoNamesOn)
{
    // The range starts with a minimum, skew and inversion that differ from what the names should
    // set, so a field that is left over shows up.
    parameter::description d(juce::String("Mode"), ParameterRange(-1.0, 1.0, 0.0, 0.5, true));
    d.defaultValue = 0.7f;

    // A single name is stored but leaves the range alone, since a range from 0 to 0 would have no
    // length.
    d.setParameterValueNames({ "Only" });
    EXPECT_EQ(d.min, -1.0f);
    EXPECT_EQ(d.max, 1.0f);
    EXPECT_EQ(d.valueNames.size(), 1);

    // Three names give the values 0, 1 and 2, so the maximum is the number of names minus one.
    // Skew and inversion are reset so that each whole number selects its own name.
    d.setParameterValueNames({ "Off", "On", "Auto" });
    EXPECT_EQ(d.min, 0.0f);
    EXPECT_EQ(d.max, 2.0f);
    EXPECT_EQ(d.step, 1.0f);
    EXPECT_EQ(d.skew, 1.0f);
    EXPECT_FALSE(d.inverted);
    // The default value is kept as it was, even though 0.7 does not lie on a step.
    EXPECT_EQ(d.defaultValue, 0.7f);

    // There are 19 tempo names, hence a maximum of 18. The default is a position in that list, so
    // a change in the order of the names also changes stored tempo values.
    parameter::description tempo("Tempo");
    tempo.setParameterValueNames(mivo::getTempoNames());
    tempo.setDefaultValue(mivo::getTempoIndex("1/4"));
    EXPECT_EQ(tempo.max, 18.0f);
    EXPECT_EQ(tempo.step, 1.0f);
    EXPECT_EQ(tempo.defaultValue, 5.0f);
    EXPECT_EQ(tempo.valueNames[0], "1/1");
    EXPECT_EQ(tempo.valueNames[18], "1/64T");
}

TEST(ParameterDescriptionTest, SkewForCentre)
{
    parameter::description d(juce::String("Freq"), ParameterRange(20.0, 20000.0));
    d.setSkewForCentre(1000.0);
    // The skew solves (980 / 19980) ^ skew = 0.5, which gives about 0.23. The cast matches the
    // float field that holds it.
    EXPECT_FLOAT_EQ(d.skew, (float) (std::log(0.5) / std::log(980.0 / 19980.0)));
}

TEST(ParameterDescriptionTest, ByteRecordsAreParsedAndGarbageSkipped)
{
    juce::MemoryOutputStream out;
    // Two stray bytes come first, so the parser has to search for the opening bracket instead of
    // expecting it at the start.
    out.write("xx", 2);

    parameter::description a("Gain");
    a.index = 0;
    a.min = -100.0f;
    a.max = 0.0f;
    a.defaultValue = -12.0f;
    a.skew = 5.4f;
    a.step = 0.1f;
    a.writeToStream(out);

    // A record whose id does not fit is left out.
    out.writeByte('[');
    // Written by hand because a description cannot hold a 40-byte id. The layout is a bracket, an
    // int index, the id with its closing zero, and five floats.
    out.writeInt(1);
    const auto longId = juce::String::repeatedString("n", 40);
    out.write(longId.toRawUTF8(), (size_t) longId.length());
    out.writeByte(0);

    for (int i = 0; i < 5; ++i)
        out.writeFloat(1.0f);

    // One more stray byte, so the next record does not follow directly on the refused one.
    out.writeByte(7);

    parameter::description b("Mix");
    // Index 2 has to come back as 2 although the record in between is dropped: the parser keeps
    // the stored indexes and does not renumber.
    b.index = 2;
    b.defaultValue = 0.5f;
    b.writeToStream(out);

    const auto list = parameter::parseParameterDescriptions(out.getMemoryBlock());
    // Asserted, because the checks below use both entries.
    ASSERT_EQ(list.size(), 2);

    EXPECT_EQ(list[0].getId(), "Gain");
    EXPECT_EQ(list[0].index, 0);
    EXPECT_EQ(list[0].min, -100.0f);
    EXPECT_EQ(list[0].max, 0.0f);
    EXPECT_EQ(list[0].defaultValue, -12.0f);
    EXPECT_EQ(list[0].skew, 5.4f);
    EXPECT_EQ(list[0].step, 0.1f);
    EXPECT_EQ(list[1].getId(), "Mix");
    EXPECT_EQ(list[1].index, 2);
    EXPECT_EQ(list[1].defaultValue, 0.5f);

    // Without a bracket in the stream, reading leaves the description as it was constructed. The
    // stream does not copy the bytes, which is fine for a literal.
    juce::MemoryInputStream noRecord("abc", 3, false);
    parameter::description untouched;
    untouched.readFromStream(noRecord);
    EXPECT_EQ(untouched.index, -1);
    EXPECT_FALSE(untouched.isValid());

    // Truncated data never reads past the block.
    const auto block = out.getMemoryBlock();

    // Every length is tried, so the cut also falls inside an id, an int or a float. Only the upper
    // bound is checked, because the number of complete records depends on the cut.
    for (size_t cut = 0; cut < block.getSize(); ++cut)
        EXPECT_LE(parameter::parseParameterDescriptions(block.getData(), cut).size(), 2);
}

TEST(ParameterDescriptionTest, ParameterTreesRoundTrip)
{
    parameter::description d(juce::String("Drive"), ParameterRange(0.0, 10.0, 0.5, 1.0, true));
    d.defaultValue = 4.0f;

    // A tree has no flag for inversion: the ends are swapped, so MinValue holds 10 and reading it
    // back has to restore the order. The default value is stored as Value.
    auto tree = d.toParameterTree();
    EXPECT_EQ(tree.getType(), juce::Identifier("Parameter"));
    EXPECT_EQ(tree["ID"].toString(), "Drive");
    EXPECT_EQ((double) tree["MinValue"], 10.0);
    EXPECT_EQ((double) tree["Value"], 4.0);

    // The index is not stored in the tree but taken from its position in the parent; the empty
    // sibling in front makes it 1.
    juce::ValueTree parent("Parameters");
    parent.appendChild(juce::ValueTree("Parameter"), nullptr);
    parent.appendChild(tree, nullptr);

    const auto back = parameter::description::fromParameterTree(tree);
    EXPECT_EQ(back.index, 1);
    EXPECT_EQ(back.getId(), "Drive");
    EXPECT_EQ(back.getRange(), d.getRange());
    EXPECT_EQ(back.defaultValue, 4.0f);

    EXPECT_EQ(parameter::description::fromParameterTree(d.toParameterTree()).index, -1);
}

namespace
{
// Target of the forwarders. They know it only as a void pointer, so the function is static and
// casts back to the type that was handed over.
struct IndexRecorder
{
    static void set(void* obj, int index, double value)
    {
        auto& r = *static_cast<IndexRecorder*>(obj);
        r.lastIndex = index;
        r.lastValue = value;
    }

    int lastIndex = -1;
    double lastValue = 0.0;
};
} // namespace

TEST(ParameterDescriptionTest, ForwardersReachEveryIndexOfANetworkNode)
{
    // Declared before the forwarders, which keep its address, so it outlives them.
    IndexRecorder recorder;
    parameter::indexed_forwarder_list forwarders(&recorder, IndexRecorder::set);

    ParameterDataList list;

    for (int i = 0; i < 20; ++i)
    {
        parameter::description d("P" + juce::String(i));
        d.index = i;
        // Index first, then bind, then add: the list holds copies, and it is their callbacks that
        // are called below.
        forwarders.bind(d);
        list.add(d);
    }

    EXPECT_EQ(forwarders.size(), 20);

    for (const int i : { 0, 12, 13, 15, 19 })
    {
        ASSERT_TRUE(list[i].callback.isValid()) << i;
        // Each index sends its own value, for example 13 sends 6.5, so a call that ends up at the
        // wrong index is noticed.
        list[i].callback.call(i * 0.5);
        EXPECT_EQ(recorder.lastIndex, i);
        EXPECT_EQ(recorder.lastValue, i * 0.5);
    }
}
