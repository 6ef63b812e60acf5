/*
 * Checks how a property holder exports its values to a dynamic object and reads them back, storing
 * just what differs from a default. Two subclasses reach the same base by different routes: one
 * hands it a list of shared juce::Value objects, the other overrides the lookups and moves its own
 * members through readProperty and writeProperty. The tests export, compare the stored keys,
 * import again and compare the values, so both directions have to agree on indexes, ids and
 * defaults.
 */
#include <gtest/gtest.h>

#include "toolkit/mixins/ObjectWithDefaultProperties.h"

using mivo::ObjectWithDefaultProperties;

namespace
{
/** Keeps its values in the base's list: "A" (default "x"), "B" (default "y"), "C" (default 3). */
struct ListedProperties : public ObjectWithDefaultProperties
{
    ListedProperties()
    {
        // The order of these entries is the property index: "A" is 0, "B" is 1 and "C" is 2, and
        // the tests address owned by those numbers.
        juce::NamedValueSet defaults;
        defaults.set("A", "x");
        defaults.set("B", "y");
        defaults.set("C", 3);
        setDefaultValues(defaults);

        for (int i = 0; i < defaults.size(); ++i)
            owned.add(juce::Value(*defaults.getVarPointerAt(i)));

        setValueList(owned);
    }

    juce::Array<juce::Value> owned;
};

/** Keeps its own members and moves them with readProperty and writeProperty. */
struct MemberProperties : public ObjectWithDefaultProperties
{
    // numProperties stays last so that it equals the number of real entries, here 2. A new
    // property goes before it and needs a case in both switches below.
    enum { title, colour, numProperties };

    juce::var exportProperties() const override
    {
        auto object = ObjectWithDefaultProperties::exportProperties();
        writeProperty(object, title, titleText, getDefaultValue(title));
        // An opaque colour such as 0xff112233 is too large for a signed 32-bit int, so it is
        // written as 64 bits. The default has the same type, so the two compare as equal numbers.
        writeProperty(object, colour, (juce::int64) colourValue.getARGB(), getDefaultValue(colour));
        return object;
    }

    void importProperties(const juce::var& object) override
    {
        ObjectWithDefaultProperties::importProperties(object);
        // A missing key reads as the default, so the member is reset and does not keep its earlier
        // value.
        titleText = readProperty(object, title).toString();
        colourValue = getColour(juce::Value(readProperty(object, colour)));
    }

    // These have to match the member initialisers below; otherwise a fresh object would export
    // something.
    juce::var getDefaultValue(int index) const override
    {
        switch (index)
        {
            case title: return "Tile";
            case colour: return (juce::int64) 0xff112233;
            default: return juce::var::undefined();
        }
    }

    int getNumProperties() const override { return numProperties; }

    juce::Identifier getPropertyId(int index) const override
    {
        switch (index)
        {
            case title: return "Title";
            case colour: return "ColourData";
            default: return {};
        }
    }

    juce::String titleText { "Tile" };
    juce::Colour colourValue { 0xff112233 };
};

// Lists the keys in the order they were added, which is why the expected arrays follow the write
// order. The var must hold a DynamicObject, since the pointer is used directly.
juce::StringArray keysOf(const juce::var& object)
{
    juce::StringArray keys;

    for (const auto& p : object.getDynamicObject()->getProperties())
        keys.add(p.name.toString());

    return keys;
}
} // namespace

TEST(ObjectWithDefaultProperties, ExportLeavesOutEveryValueAtItsDefault)
{
    ListedProperties o;
    EXPECT_TRUE(o.areDefaultsInitialised());
    EXPECT_EQ(keysOf(o.exportProperties()), juce::StringArray());

    // The list shares the owner's values: changing them changes what is stored.
    o.owned.getReference(1).setValue("changed");
    auto stored = o.exportProperties();
    EXPECT_EQ(keysOf(stored), juce::StringArray({ "B" }));
    EXPECT_EQ(stored["B"].toString(), "changed");

    // {"B": "y"} read back; an import of nothing gives every default again.
    o.importProperties(juce::JSON::parse(R"({"B": "y", "C": 4})"));
    EXPECT_EQ(o.owned[1].toString(), "y");
    EXPECT_EQ((int) o.owned[2].getValue(), 4);
    EXPECT_EQ(keysOf(o.exportProperties()), juce::StringArray({ "C" }));

    o.importProperties(juce::var());
    EXPECT_EQ(o.owned[0].toString(), "x");
    EXPECT_EQ(o.owned[1].toString(), "y");
    EXPECT_EQ((int) o.owned[2].getValue(), 3);
}

TEST(ObjectWithDefaultProperties, IndexesOutsideTheListHaveNoDefaultAndNoId)
{
    ListedProperties o;
    EXPECT_EQ(o.getNumProperties(), 3);
    EXPECT_EQ(o.getPropertyId(2), juce::Identifier("C"));

    for (const int index : { -1, 3, 100 })
    {
        SCOPED_TRACE(index);
        EXPECT_TRUE(o.getDefaultValue(index).isUndefined());
        EXPECT_FALSE(o.getPropertyId(index).isValid());
        // The object does contain "A", so the undefined result comes from the index and not from a
        // missing key.
        EXPECT_TRUE(o.readProperty(juce::JSON::parse(R"({"A": 1})"), index).isUndefined());
    }
}

TEST(ObjectWithDefaultProperties, ReadAndWriteFollowTheDefaultRules)
{
    ListedProperties o;
    juce::var object(new juce::DynamicObject());

    struct Case
    {
        const char* name;
        int index;
        juce::var value, defaultValue;
        bool stored;
    };

    const Case cases[] = {
        { "equal to its default", 0, "x", "x", false },
        { "not equal", 0, "z", "x", true },
        { "an undefined default always stores", 1, "y", juce::var::undefined(), true },
        { "a void default always stores", 2, 3, juce::var(), true },
        { "var equality: 3 equals 3.0", 2, 3.0, 3, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new object for each case, so that a key stored by an earlier one cannot satisfy
        // hasProperty.
        object = juce::var(new juce::DynamicObject());
        o.writeProperty(object, c.index, c.value, c.defaultValue);
        EXPECT_EQ(object.hasProperty(o.getPropertyId(c.index)), c.stored);
        // A skipped value reads back as the object's own default for that index, not as the
        // default passed to writeProperty.
        EXPECT_EQ(o.readProperty(object, c.index), c.stored ? c.value : o.getDefaultValue(c.index));
    }

    // Not an object: nothing is written, every read gives the default.
    for (auto notAnObject : { juce::var(), juce::var(5), juce::var("text"), juce::var(juce::Array<juce::var> { 1, 2 }) })
    {
        o.writeProperty(notAnObject, 0, "written", "x");
        EXPECT_EQ(notAnObject.getDynamicObject(), nullptr);
        EXPECT_EQ(o.readProperty(notAnObject, 0).toString(), "x");
    }
}

TEST(ObjectWithDefaultProperties, ASubclassStoresItsOwnMembersThroughTheHelpers)
{
    MemberProperties o;
    EXPECT_EQ(keysOf(o.exportProperties()), juce::StringArray());

    o.titleText = "Mixer";
    o.colourValue = juce::Colour(0x80ff0000);
    const auto stored = o.exportProperties();
    EXPECT_EQ(keysOf(stored), juce::StringArray({ "Title", "ColourData" }));
    EXPECT_EQ((juce::int64) stored["ColourData"], (juce::int64) 0x80ff0000);

    MemberProperties restored;
    // The trip through JSON text gives the restored object parsed values, as stored data would,
    // instead of the vars still in memory.
    restored.importProperties(juce::JSON::parse(juce::JSON::toString(stored)));
    EXPECT_EQ(restored.titleText, "Mixer");
    EXPECT_EQ(restored.colourValue, juce::Colour(0x80ff0000));

    restored.importProperties({});
    EXPECT_EQ(restored.titleText, "Tile");
    EXPECT_EQ(restored.colourValue, juce::Colour(0xff112233));
}
