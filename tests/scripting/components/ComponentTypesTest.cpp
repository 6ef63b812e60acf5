/*
 * Checks the component types a script can create: their defaults, property lookup, JSON form,
 * preset values, and the particular behaviour of viewports and floating tiles. Most tests compile
 * everyTypeScript or a short script through TestInterface, then look at the components and their
 * value trees from C++ or by running more script. The typeCases table mirrors everyTypeScript row
 * by row and supplies the expected values for several tests. Two further tables list single
 * defaults, and the last one also fixes the kind of each value, since a plain comparison treats 0
 * and false as equal.
 */
#include "tests/scripting/content/ContentTestHarness.h"

#include "scripting/components/ComplexDataComponents.h"
#include "scripting/components/ScriptFloatingTileComponent.h"
#include "scripting/components/ScriptImage.h"
#include "scripting/components/ScriptPanel.h"
#include "scripting/components/ScriptViewport.h"
#include "scripting/components/ScriptWebViewComponent.h"
#include "toolkit/valuetree/ValueTreeConverters.h"

using mivo::ScopedScriptErrorCollector;
using mivo::ScriptingApi::Content;
using mivo::test::InterfaceController;
using mivo::test::propertyNames;
using mivo::test::TestInterface;

namespace
{
// One component of each type that the container creates besides the value controls.
const char* everyTypeScript = "const p = Content.addPanel(\"P1\", 10, 20);\n"
                              "const t = Content.addTable(\"T1\", 11, 21);\n"
                              "const s = Content.addSliderPack(\"S1\", 12, 22);\n"
                              "const w = Content.addAudioWaveform(\"W1\", 13, 23);\n"
                              "const i = Content.addImage(\"I1\", 14, 24);\n"
                              "const v = Content.addViewport(\"V1\", 15, 25);\n"
                              "const wv = Content.addWebView(\"WV1\", 16, 26);\n"
                              "const f = Content.addFloatingTile(\"F1\", 17, 27);\n";

// One row for each component of everyTypeScript. The rows must keep the script's order, because a
// row's index is also used as the index of the child in the content tree.
struct TypeCase
{
    const char* id;
    const char* type;
    // The script passes x and y, whereas w and h are the sizes the type gets by itself.
    int x, y, w, h;
    // A property that the type lists, together with the value it has before anything is set.
    const char* ownProperty;
    juce::var ownDefault;
    // A base property that the type leaves out of its list but still knows by name.
    const char* hiddenBaseProperty;
};

// Positions count up by one per row, from 10, 20 for P1 to 17, 27 for F1, so a component mixed up
// with another shows at once.
const TypeCase typeCases[] = {
    { "P1", "ScriptPanel", 10, 20, 100, 50, "allowCallbacks", "No Callbacks", "linkedTo" },
    { "T1", "ScriptTable", 11, 21, 100, 50, "tableIndex", 0, "textColour" },
    { "S1", "ScriptSliderPack", 12, 22, 200, 100, "sliderAmount", 16, "macroControl" },
    { "W1", "ScriptAudioWaveform", 13, 23, 200, 100, "itemColour3", 0x22FFFFFF, "text" },
    { "I1", "ScriptImage", 14, 24, 50, 50, "blendMode", "Normal", "bgColour" },
    { "V1", "ScriptedViewport", 15, 25, 200, 100, "scrollBarThickness", 16.0, "min" },
    { "WV1", "ScriptWebView", 16, 26, 200, 100, "enablePersistence", true, "tooltip" },
    { "F1", "ScriptFloatingTile", 17, 27, 200, 100, "Data", "{\n}", "text" },
};

// The macro makes the struct weakly referenceable, as a listener of the position broadcaster.
struct ScrollPositions
{
    std::vector<std::pair<double, double>> positions;
    JUCE_DECLARE_WEAK_REFERENCEABLE(ScrollPositions)
};

bool listsProperty(Content::ScriptComponent& c, const char* id)
{
    // The ids are compared as vars holding text. getAllProperties() has to return an array, since
    // getArray() gives null for other kinds of var.
    return c.getAllProperties().getArray()->contains(juce::var(id));
}
} // namespace

TEST(ComponentTypes, OnInitCreatesEveryTypeByNameAndPositionWithItsDefaults)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile(everyTypeScript).wasOk());

    auto tree = ui.content().getContentProperties();
    // A fatal check, because the loop below uses the table's index on the tree.
    ASSERT_EQ(tree.getNumChildren(), (int) std::size(typeCases));
    ASSERT_EQ(ui.content().getNumComponents(), (int) std::size(typeCases));

    for (int i = 0; i < (int) std::size(typeCases); ++i)
    {
        const auto& c = typeCases[i];
        // The same lines run for each row, so the id is added to a failure message to tell which
        // component it concerns.
        SCOPED_TRACE(c.id);
        auto node = tree.getChild(i);
        auto* component = ui.component(c.id);
        ASSERT_NE(component, nullptr);

        // Only the position stands in a new component's node; everything else is a default.
        EXPECT_EQ(propertyNames(node).joinIntoString(","), "type,id,x,y,width,height");
        EXPECT_EQ(node["type"].toString(), c.type);
        // The type name in the tree and the name the object itself reports must agree, as both are
        // compared with the same entry.
        EXPECT_EQ(component->getObjectName().toString(), c.type);
        EXPECT_EQ(component->getPosition(), juce::Rectangle<int>(c.x, c.y, c.w, c.h));
        EXPECT_EQ(component->getPropertyValue(c.ownProperty), c.ownDefault);
        EXPECT_EQ(component->getZLevel(), 1);

        // Hidden base ids stay readable with get() but are neither listed nor assignable.
        EXPECT_TRUE(listsProperty(*component, c.ownProperty));
        EXPECT_FALSE(listsProperty(*component, c.hiddenBaseProperty));
        EXPECT_TRUE(component->hasPropertyId(c.hiddenBaseProperty));
    }

}

TEST(ComponentTypes, ReadingAPropertyInPlaceGivesWhatGetScriptObjectPropertyGives)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    // The two set() calls give P1 stored values beside its defaults, so the loop below meets both
    // sources.
    ASSERT_TRUE(ui.compile(juce::String(everyTypeScript) + "p.set(\"tooltip\", \"set\");\np.set(\"borderSize\", 4);\n").wasOk());

    for (const auto& c : typeCases)
    {
        auto* component = ui.component(c.id);
        ASSERT_NE(component, nullptr);
        SCOPED_TRACE(c.id);

        // Every index, one past the end and a negative one: stored, default and none alike.
        for (int i = -1; i <= component->getNumIds(); ++i)
        {
            // A new one for each index, declared before the read because the returned reference
            // may point into it.
            juce::var storage;
            const auto& read = component->readScriptObjectProperty(i, storage);
            // Compares kind as well as value: with a plain comparison an int 1 would pass for a
            // double 1.0.
            EXPECT_TRUE(read.equalsWithSameType(component->getScriptObjectProperty(i))) << i;
        }
    }

    // A stored value is a copy: a change of the tree afterwards leaves what was read.
    auto* panel = ui.component("P1");
    juce::var storage;
    // Bound as a reference on purpose. If it pointed into the tree, the change on the next line
    // would show through and the text would read "changed".
    const auto& tooltip = panel->readScriptObjectProperty(Content::ScriptComponent::tooltip, storage);
    panel->getPropertyValueTree().setProperty("tooltip", "changed", nullptr);
    EXPECT_EQ(tooltip.toString(), "set");
}

TEST(ComponentTypes, EveryPropertyNameFindsTheFirstIndexOfItsIdAndOthersNone)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    // K2 is linked to K1, so that the lookup is also tried on a component with a link.
    ASSERT_TRUE(ui.compile(juce::String(everyTypeScript) + "const k = Content.addKnob(\"K1\");\n"
                           "const b = Content.addButton(\"B1\");\nconst c = Content.addComboBox(\"C1\");\n"
                           "const l = Content.addLabel(\"L1\");\n"
                           "const k2 = Content.addKnob(\"K2\");\nk2.set(\"linkedTo\", \"K1\");\n").wasOk());

    // Names that must not be found: an unknown one, two that differ from a real id in case, one
    // with an extra letter, and "type", which stands in the node but is no indexed property.
    const char* const others[] = { "noSuchProperty", "ID", "Text", "widthX", "type" };

    for (auto* id : { "P1", "T1", "S1", "W1", "I1", "V1", "WV1", "F1", "K1", "B1", "C1", "L1", "K2" })
    {
        auto* component = ui.component(id);
        ASSERT_NE(component, nullptr);
        SCOPED_TRACE(id);

        for (int i = 0; i < component->getNumIds(); ++i)
        {
            // The same id may stand at several indices, and the lookup must then give the lowest.
            // An id at 3 and 9, for example, has to give 3 for both.
            const auto& name = component->getIdFor(i);
            int first = 0;

            // Needs no bound of its own, as it stops at i at the latest.
            while (component->getIdFor(first) != name)
                ++first;

            EXPECT_EQ(component->getIndexForProperty(name), first) << name.toString();
            // An Identifier made anew from the text must find the same index as the one the
            // component holds.
            EXPECT_EQ(component->getIndexForProperty(juce::Identifier(name.toString())), first) << name.toString();
        }

        for (auto* other : others)
            EXPECT_EQ(component->getIndexForProperty(other), -1) << other;
    }
}

TEST(ComponentTypes, TypeDefaultsThatDifferFromTheBase)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile(everyTypeScript).wasOk());

    struct Case
    {
        const char* id;
        const char* property;
        juce::var expected;
    };

    // Colours above 0x7FFFFFFF, such as 0xFF555555, are unsigned literals that no var constructor
    // takes without ambiguity, hence the cast to int64.
    const Case cases[] = {
        { "P1", "borderSize", 2.0 },
        { "P1", "borderRadius", 6.0 },
        { "P1", "saveInPreset", false },
        { "P1", "textColour", (juce::int64) 0x23FFFFFF },
        { "P1", "selectedPopupIndex", -1 },
        { "T1", "customColours", 0 },
        { "S1", "defaultValue", 1.0 },
        { "S1", "stepSize", 0.01 },
        { "S1", "itemColour", 0x77FFFFFF },
        { "W1", "bgColour", (juce::int64) 0xFF555555 },
        { "W1", "sampleIndex", 0 },
        { "I1", "saveInPreset", false },
        { "I1", "alpha", 1.0 },
        { "I1", "popupOnRightClick", true },
        { "V1", "fontName", "Arial" },
        { "V1", "alignment", "centred" },
        { "WV1", "enableCache", false },
        { "WV1", "saveInPreset", false },
        { "F1", "ContentType", "Empty" },
        { "F1", "FontSize", 14.0 },
        { "F1", "updateAfterInit", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.id) + "." + c.property);
        // Derives the script constant from the id by lower-casing its first letter, so "P1"
        // becomes p. "WV1" is handled apart, because its first letter would give w, the waveform.
        EXPECT_EQ(ui.run(juce::String(juce::String(c.id) == "WV1" ? "wv" : juce::String(c.id).substring(0, 1).toLowerCase())
                         + ".get(\"" + c.property + "\")"),
                  c.expected);
    }
}

TEST(ComponentTypes, TheJsonFormRebuildsEveryTypeWithItsProperties)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    // An empty script leaves no components, so those found later come from the JSON list.
    ASSERT_TRUE(ui.compile("").wasOk());

    juce::Array<juce::var> list;

    for (const auto& c : typeCases)
    {
        // The var made when the object is added to the list takes shared ownership of it, so there
        // is no delete.
        auto* o = new juce::DynamicObject();
        o->setProperty("type", c.type);
        o->setProperty("id", c.id);
        o->setProperty("x", c.x);
        o->setProperty("y", c.y);
        // The text contains the id, so a tooltip that lands on the wrong component is noticed.
        o->setProperty("tooltip", juce::String("tip of ") + c.id);
        list.add(juce::var(o));
    }

    // A child of the panel and a type nobody knows, whose children are skipped with it.
    auto* child = new juce::DynamicObject();
    child->setProperty("type", "ScriptPanel");
    child->setProperty("id", "Inner");
    child->setProperty("borderSize", 5);
    // Vars share the object they hold, so adding the property through the list's first entry
    // changes P1 itself.
    list.getReference(0).getDynamicObject()->setProperty("childComponents", juce::Array<juce::var> { juce::var(child) });
    auto* unknown = new juce::DynamicObject();
    unknown->setProperty("type", "ScriptNothing");
    unknown->setProperty("id", "N");
    list.add(juce::var(unknown));

    ui.content().setContentPropertyTree(mivo::ValueTreeConverters::convertJSONToComponentTree(list), true);

    juce::StringArray names;

    for (int i = 0; i < ui.content().getNumComponents(); ++i)
        names.add(ui.content().getComponentAtIndex(i)->getName().toString());

    // A parent is followed directly by its children: Inner comes right after P1 and before T1.
    // "N", whose type is unknown, is missing.
    EXPECT_EQ(names, juce::StringArray({ "P1", "Inner", "T1", "S1", "W1", "I1", "V1", "WV1", "F1" }));

    for (const auto& c : typeCases)
    {
        SCOPED_TRACE(c.id);
        auto* component = ui.component(c.id);
        ASSERT_NE(component, nullptr);
        EXPECT_EQ(component->getObjectName().toString(), c.type);
        // Only the top left corner is compared, as the JSON objects give no size.
        EXPECT_EQ(component->getPosition().getPosition(), juce::Point<int>(c.x, c.y));
        EXPECT_EQ(component->getPropertyValue("tooltip").toString(), juce::String("tip of ") + c.id);
    }

    auto* inner = ui.component<Content::ScriptPanel>("Inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->getParentScriptComponent(), ui.component("P1"));
    EXPECT_DOUBLE_EQ((double) inner->getScriptObjectProperty(Content::ScriptPanel::borderSize), 5.0);
}

TEST(ComponentTypes, ValuesOfTheNewTypesTravelThroughPresets)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    // Kept in a variable because the same script is compiled twice: once to set the values and
    // once to see which of them come back.
    const juce::String script = "const p = Content.addPanel(\"P\", 0, 0);\n"
                                "p.set(\"saveInPreset\", true);\n"
                                "const v = Content.addViewport(\"V\", 0, 0);\n"
                                "const i = Content.addImage(\"I\", 0, 0);\n"
                                "const f = Content.addFloatingTile(\"F\", 0, 0);\n";
    ASSERT_TRUE(ui.compile(script).wasOk());
    // An object, unlike the plain numbers below, has to be turned into text for the tree, where it
    // appears as JSON behind the prefix "JSON".
    ui.run("p.setValue({\"a\": [1, 2]})");
    ui.run("v.setValue(3)");
    ui.run("i.setValue(4)");
    ui.run("f.setValue(5)");

    const auto state = ui.content().exportAsValueTree();
    juce::StringArray saved;

    for (auto child : state)
        saved.add(child["id"].toString());

    // Images and floating tiles keep their values out of presets by default.
    EXPECT_EQ(saved, juce::StringArray({ "P", "V" }));
    EXPECT_EQ(state.getChild(0)["type"].toString(), "ScriptPanel");
    EXPECT_EQ(state.getChild(0)["value"].toString(), "JSON{\"a\": [1, 2]}");
    EXPECT_EQ((int) state.getChild(1)["value"], 3);

    // Compiling again builds new components, so the values read now were carried over. The panel
    // gets its object back and the viewport its 3, while the image, which is not saved, starts
    // again at 0.
    ASSERT_TRUE(ui.compile(script).wasOk());
    EXPECT_EQ((int) ui.run("p.getValue().a[1]"), 2);
    EXPECT_EQ((int) ui.run("v.getValue()"), 3);
    EXPECT_EQ((int) ui.run("i.getValue()"), 0);
}

TEST(ComponentTypes, ViewportListLinesAndScrollPositions)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    // The doubled backslashes leave the escapes for the script to resolve.
    ASSERT_TRUE(ui.compile("const v = Content.addViewport(\"V\", 0, 0);\n"
                           "v.set(\"items\", \"a\\r\\nb\\n\");\n"
                           "v.set(\"viewPositionX\", 40);\n")
                    .wasOk());

    auto* v = ui.component<Content::ScriptedViewport>("V");
    ASSERT_NE(v, nullptr);
    // "\r\n" counts as one line break, and the break at the end opens a last, empty line, which
    // gives three entries.
    EXPECT_EQ(v->getListLines(), juce::StringArray({ "a", "b", "" }));

    ScrollPositions listener;

    v->positionBroadcaster.addListener(listener, [](ScrollPositions& l, double x, double y) { l.positions.push_back({ x, y }); }, false);
    // Sets y alone, yet the listener must get a full pair, with x taken from the 40 stored during
    // the compile.
    ui.run("v.set(\"viewPositionY\", 120)");
    // The position is broadcast asynchronously, so the message loop has to run before the list is
    // examined.
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return ! listener.positions.empty(); }));
    EXPECT_EQ(listener.positions.back(), std::make_pair(40.0, 120.0));
    EXPECT_DOUBLE_EQ((double) v->getScriptObjectProperty(Content::ScriptedViewport::viewPositionY), 120.0);
    v->positionBroadcaster.removeListener(listener);

    ui.run("v.set(\"items\", \"\")");
    // Empty text gives no lines at all, not a single empty one.
    EXPECT_TRUE(v->getListLines().isEmpty());
}

TEST(ComponentTypes, FloatingTileContentFollowsItsProperties)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    // Setting Data merges into what is there: after the second call a is still 1 and b has become
    // 3. Text that is not JSON changes neither of them.
    ASSERT_TRUE(ui.compile("const f = Content.addFloatingTile(\"F\", 0, 0);\n"
                           "f.set(\"Data\", \"{\\\"a\\\": 1, \\\"b\\\": 2}\");\n"
                           "f.set(\"Data\", \"{\\\"b\\\": 3}\");\n"
                           "f.set(\"Data\", \"not json\");\n"
                           "f.set(\"itemColour\", 0xFF00FF00);\n"
                           "f.set(\"itemColour2\", 7);\n"
                           "f.set(\"ContentType\", \"Keyboard\");\n")
                    .wasOk());

    auto* f = ui.component<Content::ScriptFloatingTile>("F");
    ASSERT_NE(f, nullptr);
    const auto data = f->getContentData();
    EXPECT_EQ((int) data["a"], 1);
    EXPECT_EQ((int) data["b"], 3);
    // The type is taken from the ContentType property and merged into the data under "Type".
    EXPECT_EQ(data["Type"].toString(), "Keyboard");
    // The first colour changes its name on the way: the property itemColour appears as itemColour1
    // in ColourData.
    EXPECT_EQ((juce::int64) data["ColourData"]["itemColour1"], (juce::int64) 0xFF00FF00);
    EXPECT_EQ((int) data["ColourData"]["itemColour2"], 7);

    // Setting the content data rebuilds the tile even when the type stays.
    int typeChanges = 0;

    struct Counter : juce::ValueTree::Listener
    {
        explicit Counter(int& n) : count(n) {}
        // Adds the result of the comparison, so only a change of ContentType raises the count by
        // one.
        void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier& id) override { count += id == juce::Identifier("ContentType"); }
        int& count;
    } counter(typeChanges);

    // A listener belongs to the ValueTree object it was added to and not to the shared data behind
    // it. This copy must therefore live until the listener is removed.
    auto node = f->getPropertyValueTree();
    node.addListener(&counter);
    // "Keyboard" is already the type, and a ValueTree sends no change when an equal value is set.
    // The notification counted here thus has to be brought about deliberately.
    ui.run("f.setContentData({\"Type\": \"Keyboard\", \"c\": 4})");
    node.removeListener(&counter);

    EXPECT_GE(typeChanges, 1);
    EXPECT_EQ(f->getScriptObjectProperty(Content::ScriptFloatingTile::ContentType).toString(), "Keyboard");
    EXPECT_EQ((int) f->getContentData()["c"], 4);
    // Unlike setting Data, setContentData() replaces the content: the new object has no a, so the
    // old one must be gone.
    EXPECT_FALSE(f->getContentData().hasProperty("a"));
}

TEST(ComponentTypes, EveryDefaultOfTheValueControlsAndPanelsHasItsValueAndItsKind)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    // The script keeps no constants, since the components are looked up by id from C++.
    ASSERT_TRUE(ui.compile("Content.addKnob(\"K\", 1, 2); Content.addButton(\"B\", 3, 4); Content.addComboBox(\"C\", 5, 6);"
                           "Content.addPanel(\"P\", 7, 8);")
                    .wasOk());

    struct Case
    {
        const char* id;
        const char* property;
        juce::var expected;
    };

    // The kind of an entry matters as much as its value. numStrips is the int 0 for the knob but
    // the text "2" for the button, and isMomentary is the int 0 where setValueOnClick is a bool.
    const Case cases[] = {
        { "K", "mode", "Linear" }, { "K", "style", "Knob" }, { "K", "middlePosition", -1.0 }, { "K", "stepSize", 0.01 },
        { "K", "min", 0.0 }, { "K", "max", 1.0 }, { "K", "defaultValue", 0.0 }, { "K", "suffix", "" },
        { "K", "filmstripImage", "Use default skin" }, { "K", "numStrips", 0 }, { "K", "isVertical", true },
        { "K", "scaleFactor", 1.0 }, { "K", "mouseSensitivity", 1.0 }, { "K", "dragDirection", "Diagonal" },
        { "K", "showValuePopup", "No" }, { "K", "showTextBox", true }, { "K", "scrollWheel", true }, { "K", "enableMidiLearn", true },
        { "K", "width", 128 }, { "K", "height", 48 }, { "K", "text", "K" },
        { "B", "filmstripImage", "" }, { "B", "numStrips", "2" }, { "B", "isVertical", true }, { "B", "scaleFactor", 1.0 },
        { "B", "radioGroup", 0 }, { "B", "isMomentary", 0 }, { "B", "enableMidiLearn", true }, { "B", "setValueOnClick", false },
        { "B", "width", 128 }, { "B", "height", 28 },
        { "C", "items", "" }, { "C", "popupAlignment", "bottom" }, { "C", "fontStyle", "plain" }, { "C", "fontSize", 13.0 },
        { "C", "fontName", "Default" }, { "C", "defaultValue", 1 }, { "C", "min", 1.0 }, { "C", "enableMidiLearn", false },
        { "C", "width", 128 }, { "C", "height", 32 },
        { "P", "borderSize", 2.0 }, { "P", "borderRadius", 6.0 }, { "P", "opaque", false }, { "P", "allowDragging", 0 },
        { "P", "allowCallbacks", "No Callbacks" }, { "P", "popupMenuItems", "" }, { "P", "popupOnRightClick", true },
        { "P", "popupMenuAlign", false }, { "P", "selectedPopupIndex", -1 }, { "P", "stepSize", 0.0 },
        { "P", "enableMidiLearn", false }, { "P", "holdIsRightClick", true }, { "P", "isPopupPanel", false },
        { "P", "bufferToImage", false }, { "P", "saveInPreset", false }, { "P", "isPluginParameter", false },
        { "P", "textColour", (juce::int64) 0x23FFFFFF }, { "P", "itemColour", (juce::int64) 0x30000000 },
        { "P", "itemColour2", (juce::int64) 0x30000000 }, { "P", "width", 100 }, { "P", "height", 50 },
    };

    // Plain comparison of vars converts between kinds, so the text "2" equals the int 2. Naming
    // the kind makes such a change visible; a void var or an object gives "other".
    const auto kindOf = [](const juce::var& v) {
        return v.isString() ? "text" : v.isBool() ? "bool" : v.isDouble() ? "double" : v.isInt64() ? "int64" : v.isInt() ? "int" : "other";
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.id) + "." + c.property);
        auto* component = ui.component(c.id);
        ASSERT_NE(component, nullptr);
        const auto value = component->getDefaultValueFor(c.property);
        EXPECT_EQ(value, c.expected);
        // Compares the characters, because kindOf returns C strings and EXPECT_EQ would compare
        // their addresses.
        EXPECT_STREQ(kindOf(value), kindOf(c.expected));
        // None of these properties has been set by the script, so reading the property must give
        // the same value as asking for the default.
        EXPECT_EQ(component->getPropertyValue(c.property), c.expected);
    }
}
