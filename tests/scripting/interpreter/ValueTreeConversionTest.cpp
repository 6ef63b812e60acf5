/*
 * Checks the conversions between script values, value trees, Base64 text and JSON. Most tests run
 * a short script, take the value it leaves in x, convert it to a tree or text and compare what
 * comes back, often as one line of JSON. Others feed in malformed, truncated or randomly edited
 * text and expect an invalid tree or an empty object instead of a crash. The last tests cover the
 * text forms in which component values are stored, which depend on the component's type property.
 */
#include "tests/scripting/interpreter/InterpreterTestHelpers.h"
#include "scripting/interpreter/data/ScriptValueHelpers.h"
#include "toolkit/valuetree/ValueTreeConverters.h"

#include <limits>

using mivo::test::sameValue;
using mivo::test::ScriptRun;
namespace VTC = mivo::ValueTreeConverters;

namespace
{
juce::String json(const juce::var& v)
{
    // One line of JSON makes the comparison cover property order as well as the values.
    return juce::JSON::toString(v, true);
}

juce::var scriptValue(const juce::String& code)
{
    ScriptRun run(code);
    // ASSERT_TRUE can't be used here, since it returns without a value and so needs a void
    // function. A failed script is therefore reported, and the caller carries on with whatever x
    // holds.
    EXPECT_TRUE(run.result.wasOk()) << run.result.getErrorMessage();
    return run.get("x");
}

struct RoundTripCase
{
    const char* script;   // leaves the value in x
    const char* readBack; // JSON of the value read back from its tree
};

// What a script value becomes after a trip through the generic tree form.
const RoundTripCase roundTripCases[] = {
    { "var x = {a: 1, b: \"x\", c: {d: 2}, e: [1, 2]};", R"({"a": 1, "b": "x", "c": {"d": 2}, "e": [1, 2]})" },
    { "var x = {p: [7]};", R"({"p": [7]})" },
    { "var x = {p: []};", R"({"p": {}})" },
    { "var x = {p: [{value: 5}, {value: 6, w: 1}]};", R"({"p": [5, {"value": 6, "w": 1}]})" },
    { "var x = {p: [[1, 2], 3]};", R"({"p": [[[1, 2]], 3]})" },
    { "var x = {c: {c: {x: 1}}};", R"({"c": [{"x": 1}]})" },
    { "var x = {s: \"42\", t: \"1.5\", u: \"1.2.3\", v: \"1e5\", w: \" 42\", z: \"\"};",
      R"({"s": 42, "t": 1.5, "u": "1.2.3", "v": "1e5", "w": " 42", "z": ""})" },
    { "var x = {f: function() { return 1; }, g: 2};", R"({"g": 2, "f": {}})" },
    { "var x = 5;", "{}" },
    { "var x = [1, \"a\", {q: 2}];", R"([1, "a", {"q": 2}])" },
};

TEST(ValueTreeConversion, ScriptValuesReadBackFromTheirTreeAndTheirBase64Text)
{
    // The trip is not lossless, and the table pins down how. An empty array leaves a tree without
    // children, which reads back as {}. An item holding nothing but "value" reads back as the bare
    // value, so {value: 5} becomes 5. A child named like its parent looks like a list item, so {c:
    // {c: {x: 1}}} returns as a list. Properties are read before children, which is why g precedes
    // f.
    for (const auto& c : roundTripCases)
    {
        const auto value = scriptValue(c.script);
        const auto tree = VTC::convertVarToValueTree(value, "T");
        EXPECT_EQ(json(VTC::convertValueTreeToDynamicObject(tree)), juce::String(c.readBack)) << c.script;

        // The text route must lead to the same tree as the direct conversion, and to the same
        // JSON.
        const auto text = VTC::convertDynamicObjectToBase64(value, "T");
        EXPECT_TRUE(VTC::convertBase64ToValueTree(text).isEquivalentTo(tree)) << c.script;
        EXPECT_EQ(json(VTC::convertBase64ToDynamicObject(text)), juce::String(c.readBack)) << c.script;
    }
}

TEST(ValueTreeConversion, ObjectBecomesPropertiesAndChildrenInOrder)
{
    const auto tree = VTC::convertVarToValueTree(scriptValue("var x = {a: 1, b: \"x\", c: {d: 2}, e: [1, 2]};"), "T");

    EXPECT_EQ(tree.getType().toString(), "T");
    // Plain values become properties, while the object c and the array e become children. The
    // counts are asserted first because the lines below index into them.
    ASSERT_EQ(tree.getNumProperties(), 2);
    EXPECT_EQ(tree.getPropertyName(0).toString(), "a");
    EXPECT_EQ(tree.getPropertyName(1).toString(), "b");
    EXPECT_EQ(tree["b"].toString(), "x");
    ASSERT_EQ(tree.getNumChildren(), 2);
    EXPECT_EQ(tree.getChild(0).getType().toString(), "c");
    EXPECT_EQ((int) tree.getChild(0)["d"], 2);

    const auto list = tree.getChild(1);
    EXPECT_EQ(list.getType().toString(), "e");
    ASSERT_EQ(list.getNumChildren(), 2);
    EXPECT_EQ(list.getChild(1).getType().toString(), "e");
    // List items repeat the type of their list, and a plain item carries its content in the
    // property "value".
    EXPECT_EQ((int) list.getChild(1)["value"], 2);
    // The list is recognised by its children sharing its type; T has children c and e, so it is no
    // list.
    EXPECT_TRUE(VTC::isArrayTree(list));
    EXPECT_FALSE(VTC::isArrayTree(tree));

    // A top-level array is its own list tree.
    const auto array = VTC::convertVarToValueTree(scriptValue("var x = [7];"), "p");
    EXPECT_EQ(array.getType().toString(), "p");
    ASSERT_EQ(array.getNumChildren(), 1);
    EXPECT_EQ(array.getChild(0).getType().toString(), "p");
}

TEST(ValueTreeConversion, NumericStringsBecomeNumbersOfTheRightKind)
{
    // Only plain decimal text is converted. Whole numbers become int if they fit, so 3000000000,
    // above 2147483647, becomes int64; one past the int64 maximum stays text rather than losing
    // digits. ".5" counts as a number but "5." does not, and a value that is already a number
    // passes through. The int64 minimum comes from numeric_limits because its digits without the
    // sign do not fit a long long literal.
    const struct
    {
        juce::var text;
        juce::var expected;
    } cases[] = {
        { "42", 42 },
        { "-7", -7 },
        { "1.5", 1.5 },
        { "3000000000", (juce::int64) 3000000000LL },
        { "-3000000000", (juce::int64) -3000000000LL },
        { "1.2.3", "1.2.3" },
        { "1e5", "1e5" },
        { " 42", " 42" },
        { "", "" },
        { "abc", "abc" },
        { 12.5, 12.5 },
        { "-0.25", -0.25 },
        { ".5", 0.5 },
        { "5.", "5." },
        { "2024-01-05", "2024-01-05" },
        { "5-3", "5-3" },
        { "-", "-" },
        { "--", "--" },
        { "9223372036854775807", (juce::int64) 9223372036854775807LL },
        { "-9223372036854775808", std::numeric_limits<juce::int64>::min() },
        { "9223372036854775808", "9223372036854775808" },
        { "123456789012345678901234", "123456789012345678901234" },
    };

    for (const auto& c : cases)
        EXPECT_TRUE(sameValue(VTC::convertNumericString(c.text), c.expected)) << c.text.toString();
}

TEST(ValueTreeConversion, LaterChildOfOneTypeReplacesTheEarlier)
{
    juce::ValueTree tree("T");
    tree.setProperty("k", 1, nullptr);
    tree.appendChild(juce::ValueTree("c").setProperty("n", 1, nullptr), nullptr);
    tree.appendChild(juce::ValueTree("c").setProperty("n", 2, nullptr), nullptr);

    // An object has one slot per name, so the second c overwrites the first. The children's type
    // differs from T, which keeps the tree from being read as a list.
    EXPECT_EQ(json(VTC::convertValueTreeToDynamicObject(tree)), R"({"k": 1, "c": {"n": 2}})");
}

TEST(ValueTreeConversion, SelfContainingObjectsAndDeepNestingAreCut)
{
    // x contains itself both directly and through a list, so a conversion that followed every
    // reference would never end.
    const auto cyclic = scriptValue("var x = {a: 1}; x.self = x; x.list = [x];");
    const auto tree = VTC::convertVarToValueTree(cyclic, "T");
    EXPECT_EQ((int) tree["a"], 1);
    // A missing child also reports zero children, so this holds whether self is left out or kept
    // as an empty tree.
    EXPECT_EQ(tree.getChildWithName("self").getNumChildren(), 0);

    // The script's cycle keeps itself alive: break it so the run does not leak.
    if (auto* o = cyclic.getDynamicObject())
        o->clear();

    const auto deep = scriptValue("var x = []; for (i = 0; i < 5000; i++) x = [x];");
    const auto deepTree = VTC::convertVarToValueTree(deep, "d");
    // Only the outer shape is checked, not how many of the 5000 levels survive the cut.
    EXPECT_TRUE(deepTree.isValid());
    EXPECT_TRUE(VTC::convertValueTreeToDynamicObject(deepTree).isArray());
}

TEST(ValueTreeConversion, Base64TextStartsWithTheCompressedLength)
{
    const auto tree = VTC::convertVarToValueTree(scriptValue("var x = {a: 1, b: [1, 2, 3]};"), "T");
    const auto text = VTC::convertValueTreeToBase64(tree);
    const auto dot = text.indexOfChar('.');

    ASSERT_GT(dot, 0);
    juce::MemoryBlock decoded;
    ASSERT_TRUE(decoded.fromBase64Encoding(text));
    // The text has the form length, dot, data, and the number counts the decoded but still
    // compressed bytes, not the characters of the text.
    EXPECT_EQ(text.substring(0, dot).getLargeIntValue(), (juce::int64) decoded.getSize());
    EXPECT_TRUE(VTC::convertBase64ToValueTree(text).isEquivalentTo(tree));

    // An invalid tree still writes a stream; it reads back as invalid.
    EXPECT_FALSE(VTC::convertBase64ToValueTree(VTC::convertValueTreeToBase64({})).isValid());
}

juce::String base64OfRawBytes(const juce::MemoryBlock& bytes, bool compress)
{
    juce::MemoryOutputStream out;

    if (compress)
    {
        // The compressor writes its remaining data when it is destroyed, so this block must close
        // before out is read. The 9 asks for the strongest compression.
        juce::GZIPCompressorOutputStream zip(out, 9);
        zip.write(bytes.getData(), bytes.getSize());
    }
    else
    {
        out.write(bytes.getData(), bytes.getSize());
    }

    return out.getMemoryBlock().toBase64Encoding();
}

TEST(ValueTreeConversion, OutsideTextIsCheckedBeforeAnythingIsAllocated)
{
    // A tree whose binary form claims a million properties and children it does not carry.
    juce::MemoryOutputStream lie;
    lie.writeString("T");
    // The stream ends right after this count, so a reader that trusted it would look for
    // properties that are not there.
    lie.writeCompressedInt(1000000);
    const auto lyingTree = base64OfRawBytes(lie.getMemoryBlock(), true);

    // Ten megabytes of zeros: not a tree, and far beyond what a script value needs.
    juce::MemoryBlock zeros(10 * 1024 * 1024, true);
    const auto bomb = base64OfRawBytes(zeros, true);

    // The texts fail at different stages: no dot, a negative length, lengths far beyond the data
    // or beyond 64 bits, and characters outside the alphabet. "4.ABCDEF" is well formed, as six
    // characters of six bits cover four bytes, so it has to be refused later, when the bytes are
    // unpacked.
    const juce::String texts[] = {
        "",
        "abc",
        "-1.AB",
        "2000000000.AB",
        "18446744073709551615.AAAA",
        "99999999999999999999999.AAAA",
        "5.!!!",
        "4.ABCDEF",
        base64OfRawBytes(juce::MemoryBlock("not zlib at all", 15), false),
        lyingTree,
        bomb,
    };

    for (const auto& text : texts)
    {
        // The message shows only the first 40 characters, which keeps the long texts out of the
        // test log.
        EXPECT_FALSE(VTC::convertBase64ToValueTree(text).isValid()) << text.substring(0, 40);
        EXPECT_EQ(json(VTC::convertBase64ToDynamicObject(text)), "{}") << text.substring(0, 40);
    }

    // A valid text that was cut short is refused too.
    const auto good = VTC::convertDynamicObjectToBase64(scriptValue("var x = {a: [1, 2, 3], b: \"text\"};"), "T");
    EXPECT_FALSE(VTC::convertBase64ToValueTree(good.dropLastCharacters(4)).isValid());
}

TEST(ValueTreeConversion, MutatedBase64TextsNeverCrash)
{
    const auto good = VTC::convertDynamicObjectToBase64(
        scriptValue("var x = {a: [1, 2, {b: \"text\", c: [[3]]}], d: {e: 1.5}};"), "T");
    const juce::String alphabet(".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-!9");
    // The fixed seed gives the same edits on each run, so a failure can be repeated.
    juce::Random random(0x5eed);
    int numValid = 0;

    for (int i = 0; i < 3000; ++i)
    {
        auto text = good;
        const int numEdits = 1 + random.nextInt(4);

        for (int e = 0; e < numEdits; ++e)
        {
            const int at = random.nextInt(text.length());
            const auto c = alphabet.substring(random.nextInt(alphabet.length())).substring(0, 1);

            // The three edits are to replace the character at this position, insert one before it,
            // or delete it. A replacement may pick the same character, so some texts can stay
            // unchanged and valid.
            switch (random.nextInt(3))
            {
                case 0: text = text.substring(0, at) + c + text.substring(at + 1); break;
                case 1: text = text.substring(0, at) + c + text.substring(at); break;
                default: text = text.substring(0, at) + text.substring(at + 1); break;
            }
        }

        const auto tree = VTC::convertBase64ToValueTree(text);
        numValid += tree.isValid() ? 1 : 0;
        // An invalid tree must still convert to an object, so this line runs for refused texts as
        // well.
        EXPECT_TRUE(VTC::convertValueTreeToDynamicObject(tree).isObject() || VTC::isArrayTree(tree));
    }

    // Most edits break the zlib checksum; the unchanged text must still read.
    EXPECT_LT(numValid, 3000);
    EXPECT_TRUE(VTC::convertBase64ToValueTree(good).isValid());
}

TEST(ValueTreeConversion, FlatListOfObjects)
{
    const auto value = scriptValue("var x = [{a: 1, b: 2}, 5, {c: \"x\"}];");
    const auto tree = VTC::convertArrayOfObjectsToValueTree(value, "List", "Item");

    ASSERT_EQ(tree.getNumChildren(), 3);
    EXPECT_EQ(tree.getChild(0).getType().toString(), "Item");
    EXPECT_EQ(tree.getChild(1).getNumProperties(), 0);
    // The 5 is no object, yet it keeps its place as an Item without properties and returns as {},
    // so later entries do not shift.
    EXPECT_EQ(json(VTC::convertValueTreeToArrayOfObjects(tree)), R"([{"a": 1, "b": 2}, {}, {"c": "x"}])");
}

TEST(ValueTreeConversion, ContentAndNodeTreesFromJson)
{
    const auto content = VTC::convertJSONToComponentTree(
        scriptValue("var x = [{type: \"A\", childComponents: [{type: \"B\"}]}, 3];"));

    EXPECT_EQ(content.getType().toString(), "ContentProperties");
    // The entry 3 is skipped, unlike in the flat list. The entries of childComponents become child
    // trees, which leaves type as the only property.
    ASSERT_EQ(content.getNumChildren(), 1);
    const auto component = content.getChild(0);
    EXPECT_EQ(component.getType().toString(), "Component");
    ASSERT_EQ(component.getNumProperties(), 1);
    EXPECT_EQ(component["type"].toString(), "A");
    ASSERT_EQ(component.getNumChildren(), 1);
    EXPECT_EQ(component.getChild(0)["type"].toString(), "B");
    EXPECT_FALSE(VTC::convertJSONToComponentTree(5).isValid());

    const auto node = VTC::convertJsonToNodeTree(
        scriptValue("var x = {ID: \"n\", Nodes: {one: {ID: \"a\"}, two: {ID: \"b\", Nodes: [1]}}, Parameters: {p: 0.5}};"));

    EXPECT_EQ(node.getType().toString(), "Node");
    EXPECT_EQ(node["ID"].toString(), "n");
    ASSERT_EQ(node.getNumChildren(), 2);
    EXPECT_EQ(node.getChild(0).getType().toString(), "Nodes");
    EXPECT_EQ(node.getChild(1).getType().toString(), "Parameters");
    EXPECT_DOUBLE_EQ((double) node.getChild(1)["p"], 0.5);
    // The object's entries one and two become children in order; their ID comes from inside each
    // entry.
    ASSERT_EQ(node.getChild(0).getNumChildren(), 2);
    EXPECT_EQ(node.getChild(0).getChild(1)["ID"].toString(), "b");
    EXPECT_EQ(node.getChild(0).getChild(1).getChild(0).getNumChildren(), 0);

    // Input that is no object still gives a valid, empty Node, whereas the component conversion
    // above returns an invalid tree.
    const auto empty = VTC::convertJsonToNodeTree("text");
    EXPECT_EQ(empty.getType().toString(), "Node");
    EXPECT_EQ(empty.getNumChildren(), 0);
}

// ---------------------------------------------------------------------------------------------

juce::ValueTree component(const char* type)
{
    return juce::ValueTree("Component").setProperty("type", type, nullptr);
}

TEST(ScriptValueHelpers, SliderPackValuesRoundTripAtFloatPrecision)
{
    using namespace mivo::ScriptValueHelpers;
    const auto value = scriptValue("var x = [0.25, 1, -3.5, 0.1];");
    const auto text = componentValueToString(value, component("ScriptSliderPack"));
    const auto back = componentValueFromString(text, component("ScriptSliderPack"));

    ASSERT_TRUE(back.isArray());
    ASSERT_EQ(back.size(), 4);
    EXPECT_DOUBLE_EQ((double) back[2], -3.5);
    // Values are stored as floats. 0.25, 1 and -3.5 are exact in that form, but 0.1 is not, so the
    // expected value is 0.1f widened to double.
    EXPECT_DOUBLE_EQ((double) back[3], (double) 0.1f);

    // Ten bytes hold two floats.
    const juce::MemoryBlock tenBytes(10, true);
    // At four bytes per float, 10 / 4 gives 2, and the two bytes left over are dropped.
    EXPECT_EQ(componentValueFromString(tenBytes.toBase64Encoding(), component("ScriptSliderPack")).size(), 2);
    // The claimed length is far more than four characters can hold, so the result has no elements.
    EXPECT_EQ(componentValueFromString("2000000000.AAAA", component("ScriptSliderPack")).size(), 0);
}

TEST(ScriptValueHelpers, TextFormsByComponentType)
{
    using namespace mivo::ScriptValueHelpers;

    // The number 3 has no text form for any of these types, nor for a component with an empty
    // type, and empty text reads back as void.
    for (const auto* type : { "ScriptTable", "ScriptSliderPack", "ScriptAudioWaveform", "ScriptButton", "" })
    {
        EXPECT_EQ(componentValueToString(3, component(type)), "") << type;
        EXPECT_TRUE(componentValueFromString("", component(type)).isVoid()) << type;
    }

    // A button gives no text even for an array and ignores text on reading, while a waveform hands
    // its text back unchanged.
    EXPECT_EQ(componentValueToString(scriptValue("var x = [1];"), component("ScriptButton")), "");
    EXPECT_TRUE(componentValueFromString("abc", component("ScriptButton")).isVoid());
    EXPECT_TRUE(sameValue(componentValueFromString("abc", component("ScriptAudioWaveform")), "abc"));

    EXPECT_TRUE(isControlDataTree(juce::ValueTree("ControlData")));
    // "Control" is only the beginning of the expected type name, and a partial match is not
    // enough.
    EXPECT_FALSE(isControlDataTree(juce::ValueTree("Control")));
    EXPECT_EQ(makeIndexedChildId(3).toString(), "%PARENT%[3]");
}
} // namespace
