/*
 * Builds small preset trees in memory, turns them into script objects with presetToScriptObject,
 * and turns those back into trees with scriptObjectToPreset. The helpers at the top supply the
 * input: makePreset gives a complete preset, control a single entry of its Content, and json
 * reduces a result to text that can be compared exactly. The expand flag decides whether packed
 * texts such as "JSON[1, 2]" arrive as text or as values, and a round trip has to pass the same
 * flag in both directions. The last test leaves presets aside and checks the converters for
 * tables, slider packs and waveforms directly.
 */
#include "toolkit/valuetree/ValueTreeConverters.h"
#include "scripting/objects/UserPresetScriptData.h"
#include "toolkit/complex_data/SliderPackData.h"
#include "toolkit/complex_data/Table.h"

#include <gtest/gtest.h>

#include <limits>

using namespace mivo;

namespace
{
// One comparison of this text checks both the type and the value: the string 1.2.0 prints with
// quotes, the number 0.5 without, and an undefined value prints as the word undefined. The second
// argument keeps everything on one line.
juce::String json(const juce::var& v)
{
    return juce::JSON::toString(v, true);
}

juce::var parse(const juce::String& text)
{
    return juce::JSON::parse(text);
}

// The value keeps the var type it is given, so a number stays a number in the tree. The tests rely
// on that when they compare 0.5 without quotes.
juce::ValueTree control(const juce::String& id, const juce::String& type, const juce::var& value)
{
    juce::ValueTree c("Control");
    c.setProperty("type", type, nullptr);
    c.setProperty("id", id, nullptr);
    c.setProperty("value", value, nullptr);
    return c;
}

/** A user preset with two controls, a table with data and the three state children in the middle. */
juce::ValueTree makePreset(bool withVersion = true)
{
    juce::ValueTree preset("Preset");

    if (withVersion)
        preset.setProperty("Version", "1.2.0", nullptr);

    juce::ValueTree content("Content");
    content.setProperty("Processor", "Interface", nullptr);
    content.appendChild(control("K", "ScriptSlider", 0.5), nullptr);
    content.appendChild(control("L", "ScriptLabel", "JSON[1, 2]"), nullptr);

    // The table holds its points in a separate "data" property as converted text, next to a plain
    // value of 0. So it is "data", not "value", that the expanding tests look at for this control.
    auto table = control("T", "ScriptTable", 0);
    table.setProperty("data", Table::convertPointArrayToText(parse("[[0, 0, 0.5], [1, 1, 0.5]]")), nullptr);
    content.appendChild(table, nullptr);

    juce::ValueTree modules("Modules");
    juce::ValueTree module("Processor");
    module.setProperty("ID", "Delay", nullptr);
    modules.appendChild(module, nullptr);

    // Modules and MidiAutomation go in before Content and Notes on purpose. The round trip test
    // can then see that they are moved, which it could not if they were already last. No MPEData
    // child is added here.
    preset.appendChild(modules, nullptr);
    preset.appendChild(juce::ValueTree("MidiAutomation"), nullptr);
    preset.appendChild(content, nullptr);
    preset.appendChild(juce::ValueTree("Notes"), nullptr);
    return preset;
}

/** The JSON value behind the "JSON" text of a control's value. */
juce::var packedValue(const juce::ValueTree& content, int index)
{
    // The text after the four characters of the prefix is parsed, so "JSON[1, 2]" gives the array
    // of 1 and 2. A value without the prefix gives an empty var, which fails the comparison in the
    // caller.
    const auto text = content.getChild(index)["value"].toString();
    return text.startsWith("JSON") ? parse(text.substring(4)) : juce::var();
}

juce::StringArray childTypes(const juce::ValueTree& t)
{
    juce::StringArray types;
    for (const auto& c : t)
        types.add(c.getType().toString());
    return types;
}
} // namespace

TEST(UserPresetScriptData, VersionComesFromTheRootOrTheForm)
{
    // Three cases: a version on the root is passed on, a "Preset" root without one gives an empty
    // string, and a "ControlData" root without one gives "0.0.0". The fallback therefore depends
    // on the type of the root.
    EXPECT_EQ(json(UserPresetScriptData::presetToScriptObject(makePreset(), false)["version"]), "\"1.2.0\"");
    EXPECT_EQ(json(UserPresetScriptData::presetToScriptObject(makePreset(false), false)["version"]), "\"\"");
    EXPECT_EQ(json(UserPresetScriptData::presetToScriptObject(juce::ValueTree("ControlData"), false)["version"]), "\"0.0.0\"");
}

TEST(UserPresetScriptData, NumbersThatAreNotFiniteReachTheScriptAsZero)
{
    // A binary preset from outside can hold NaN or infinity anywhere; JUCE prints them as text
    // only after converting them to an int.
    for (const double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        // Each pass needs a fresh preset because the bad number is written into four places: the
        // root, a control's value, the table's data and a module's property.
        auto preset = makePreset();
        preset.setProperty("Version", bad, nullptr);
        auto content = preset.getChildWithName("Content");
        content.getChild(0).setProperty("value", bad, nullptr);
        // The negation adds minus infinity to the inputs. The result for "data" is not compared,
        // so here it matters that both conversions get through, also the expanding one, which
        // expects a text of points.
        content.getChild(2).setProperty("data", -bad, nullptr);
        preset.getChildWithName("Modules").getChild(0).setProperty("Gain", bad, nullptr);

        for (const bool expand : { false, true })
        {
            const auto object = UserPresetScriptData::presetToScriptObject(preset, expand);
            // The version is a string in the script object, so the replaced number shows up as the
            // quoted text "0.0", while the control's value below stays a number.
            EXPECT_EQ(json(object["version"]), "\"0.0\"") << bad << expand;
            EXPECT_EQ(json(object["Content"][0]["value"]), "0.0") << bad << expand;
            // A search in the printed text keeps this check independent of how the module is
            // nested within the object.
            EXPECT_TRUE(json(object["Modules"]).contains("\"Gain\": 0.0")) << json(object["Modules"]);
        }
    }
}

TEST(UserPresetScriptData, PackedValuesExpandOnlyWhenAsked)
{
    const auto preset = makePreset();

    // Without expanding, both kinds of packed data stay strings, the "JSON" text as well as the
    // table's point text.
    const auto plain = UserPresetScriptData::presetToScriptObject(preset, false);
    EXPECT_EQ(json(plain["Content"][1]["value"]), "\"JSON[1, 2]\"");
    EXPECT_TRUE(plain["Content"][2]["data"].isString());
    EXPECT_TRUE(plain["Content"][0].hasProperty("type"));

    const auto expanded = UserPresetScriptData::presetToScriptObject(preset, true);
    EXPECT_EQ(json(expanded["Content"][1]["value"]), "[1, 2]");
    // The points went in as the integers 0 and 1 and come out as 0.0 and 1.0, since the text form
    // of a table stores floating point numbers.
    EXPECT_EQ(json(expanded["Content"][2]["data"]), "[[0.0, 0.0, 0.5], [1.0, 1.0, 0.5]]");
    EXPECT_EQ(json(expanded["Content"][0]["value"]), "0.5");

    // A ValueTree is a handle to shared data, so a plain assignment would change preset too.
    // createCopy makes an independent tree that can be broken.
    auto broken = preset.createCopy();
    broken.getChildWithName("Content").getChild(1).setProperty("value", "JSON{not json", nullptr);
    // A text that has the prefix but does not parse becomes undefined. The script does not get the
    // raw text back in that case.
    EXPECT_TRUE(UserPresetScriptData::presetToScriptObject(broken, true)["Content"][1]["value"].isUndefined());

    // An integer beyond 64 bits overflows JUCE's parser: such a text is refused as well.
    broken.getChildWithName("Content").getChild(1).setProperty("value", "JSON{\"a\": 44444444444444444444444444}", nullptr);
    EXPECT_TRUE(UserPresetScriptData::presetToScriptObject(broken, true)["Content"][1]["value"].isUndefined());
}

TEST(UserPresetScriptData, UnchangedObjectsRoundTripWithTheStatesMovedToTheEnd)
{
    const auto preset = makePreset();

    for (bool expand : { false, true })
    {
        const auto object = UserPresetScriptData::presetToScriptObject(preset, expand);
        // The original tree is passed in along with the object, since the result takes from it
        // what the object does not decide, such as the version.
        const auto back = UserPresetScriptData::scriptObjectToPreset(preset, object, expand);

        // Starting from Modules, MidiAutomation, Content, Notes, the two state children are taken
        // out, the rest keeps its order, and the states are appended. MPEData is present in the
        // result although the input had none.
        EXPECT_EQ(childTypes(back), juce::StringArray({ "Content", "Notes", "Modules", "MidiAutomation", "MPEData" })) << expand;
        const auto content = back.getChildWithName("Content");

        if (expand)
        {
            // The unpacked values are packed again: the same data, in the writer's own layout.
            EXPECT_EQ(json(packedValue(content, 1)), "[1, 2]");
            // The table text has to match exactly, not just in meaning: unpacking to points and
            // packing again must give the same string for unchanged points.
            EXPECT_EQ(content.getChild(2)["data"], preset.getChildWithName("Content").getChild(2)["data"]);
        }
        else
        {
            // isEquivalentTo compares types, properties and children all the way down, so without
            // expanding every control must come back unchanged.
            EXPECT_TRUE(content.isEquivalentTo(preset.getChildWithName("Content")));
        }
        EXPECT_TRUE(back.getChildWithName("Modules").isEquivalentTo(preset.getChildWithName("Modules"))) << expand;
        EXPECT_EQ(back["Version"].toString(), "1.2.0");
    }

    // The given tree is left as it was.
    EXPECT_TRUE(preset.isEquivalentTo(makePreset()));
}

TEST(UserPresetScriptData, ScriptChangesAreWrittenBack)
{
    const auto preset = makePreset();

    // One change a script could make, and what the tree must look like afterwards. The expand flag
    // is used for both directions, because an object with unpacked values has to be packed again
    // on the way back.
    struct Case
    {
        const char* name;
        std::function<void(juce::var&)> edit;
        bool expand;
        std::function<void(const juce::ValueTree&)> check;
    };

    // The edits reach into nested values through temporaries. That works because a var refers to
    // its object or array by reference count, so a change made through o["Content"][0] lands in
    // the object that is later converted.
    const Case cases[] = {
        { "object values become JSON text", [](juce::var& o) { o["Content"][0].getDynamicObject()->setProperty("value", parse("{\"a\": 1}")); }, false,
          [](const juce::ValueTree& t) { EXPECT_EQ(t.getChildWithName("Content").getChild(0)["value"].toString(), "JSON{\n  \"a\": 1\n}"); } },
        { "a deleted Content leaves no controls", [](juce::var& o) { o.getDynamicObject()->removeProperty("Content"); }, false,
          [](const juce::ValueTree& t) { EXPECT_EQ(t.getChildWithName("Content").getNumChildren(), 0); } },
        { "a Content that is no list leaves no controls", [](juce::var& o) { o.getDynamicObject()->setProperty("Content", 5); }, false,
          [](const juce::ValueTree& t) { EXPECT_EQ(t.getChildWithName("Content").getNumChildren(), 0); } },
        { "a deleted Modules is an empty last-but-two child", [](juce::var& o) { o.getDynamicObject()->removeProperty("Modules"); }, false,
          [](const juce::ValueTree& t) {
              // The last three children are Modules, MidiAutomation and MPEData, so the third from
              // the end is Modules. With five children that is index 2.
              EXPECT_EQ(t.getChild(t.getNumChildren() - 3).getType().toString(), "Modules");
              EXPECT_EQ(t.getChild(t.getNumChildren() - 3).getNumChildren(), 0);
          } },
        { "elements that are no objects become empty controls", [](juce::var& o) { o["Content"].getArray()->add(7); }, false,
          [](const juce::ValueTree& t) {
              auto c = t.getChildWithName("Content");
              // Three controls from makePreset plus the added 7 make four. The number keeps its
              // place as a control without properties, so the controls before it do not shift.
              EXPECT_EQ(c.getNumChildren(), 4);
              EXPECT_EQ(c.getChild(3).getNumProperties(), 0);
          } },
        { "table points are packed again", [](juce::var& o) { o["Content"][2].getDynamicObject()->setProperty("data", parse("[[0, 0.25, 0.5], [1, 0.75, 0.5]]")); }, true,
          [](const juce::ValueTree& t) {
              // The packed text is unpacked again before it is compared, so the check is about the
              // points and does not depend on the encoding.
              const auto data = t.getChildWithName("Content").getChild(2)["data"].toString();
              EXPECT_EQ(json(Table::convertTextToPointArray(data)), "[[0.0, 0.25, 0.5], [1.0, 0.75, 0.5]]");
          } },
        { "the version is not written back", [](juce::var& o) { o.getDynamicObject()->setProperty("version", "9.9.9"); }, false,
          [](const juce::ValueTree& t) { EXPECT_EQ(t["Version"].toString(), "1.2.0"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new object for each case, since edit changes it in place and one case must not see the
        // changes of another.
        auto object = UserPresetScriptData::presetToScriptObject(preset, c.expand);
        c.edit(object);
        c.check(UserPresetScriptData::scriptObjectToPreset(preset, object, c.expand));
    }

    // A var that is no object changes nothing: even the order of the children stays, without the
    // states being moved to the end.
    EXPECT_TRUE(UserPresetScriptData::scriptObjectToPreset(preset, juce::var(5), false).isEquivalentTo(preset));
}

// In this form Content is a grandchild of the root, below InterfaceData. The script object hides
// the difference and offers it as "Content" at the top level, just as for a preset, and writing
// back must find the deeper place again.
TEST(UserPresetScriptData, TheStateFormKeepsItsContentBelowInterfaceData)
{
    juce::ValueTree state("ControlData");
    state.setProperty("Version", "1.0.0", nullptr);
    juce::ValueTree data("InterfaceData");
    juce::ValueTree content("Content");
    content.appendChild(control("K", "ScriptSlider", 0.25), nullptr);
    data.appendChild(content, nullptr);
    state.appendChild(data, nullptr);

    auto object = UserPresetScriptData::presetToScriptObject(state, false);
    EXPECT_EQ(json(object["Content"][0]["id"]), "\"K\"");
    object["Content"][0].getDynamicObject()->setProperty("value", 0.75);

    const auto back = UserPresetScriptData::scriptObjectToPreset(state, object, false);
    EXPECT_DOUBLE_EQ((double) back.getChildWithName("InterfaceData").getChildWithName("Content").getChild(0)["value"], 0.75);

    // Without a content child nothing is added.
    const auto bare = UserPresetScriptData::scriptObjectToPreset(juce::ValueTree("Preset"), object, false);
    // The object still carries a control here, yet the bare preset must not gain a Content child
    // from it. Reading such a preset gives an empty list, so a script can loop over it without a
    // check.
    EXPECT_FALSE(bare.getChildWithName("Content").isValid());
    EXPECT_EQ(json(UserPresetScriptData::presetToScriptObject(juce::ValueTree("Preset"), false)["Content"]), "[]");
}

TEST(UserPresetScriptData, ComplexDataTextsByComponentType)
{
    const auto pack = SliderPackData::dataVarToBase64(parse("[0.25, 0.5, 1]"));

    // The component's type alone selects the conversion. A waveform's file reference is wrapped in
    // a list with one element, and a type without complex data gives undefined for whatever text
    // it holds.
    const struct { const char* type; juce::String text; const char* unpacked; } cases[] = {
        { "ScriptSliderPack", pack, "[0.25, 0.5, 1.0]" },
        { "ScriptTable", Table::convertPointArrayToText(parse("[[0, 1, 0.5], [1, 0, 0.5]]")), "[[0.0, 1.0, 0.5], [1.0, 0.0, 0.5]]" },
        { "ScriptAudioWaveform", "{PROJECT_FOLDER}loop.wav", "[\"{PROJECT_FOLDER}loop.wav\"]" },
        { "ScriptSlider", "whatever", "undefined" },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree component("Control");
        component.setProperty("type", c.type, nullptr);

        const auto unpacked = ValueTreeConverters::convertStringToComplexData(c.text, component);
        EXPECT_EQ(json(unpacked), c.unpacked) << c.type;

        // Only types that unpack to a list can go back to text. The slider's undefined result is
        // left out here.
        if (unpacked.isArray())
            EXPECT_EQ(json(ValueTreeConverters::convertStringToComplexData(ValueTreeConverters::convertComplexDataToString(unpacked, component), component)),
                      c.unpacked) << c.type;

        // A number is no list of data, so each of the types has to answer with an empty string.
        EXPECT_EQ(ValueTreeConverters::convertComplexDataToString(5, component), "") << c.type;
    }
}
