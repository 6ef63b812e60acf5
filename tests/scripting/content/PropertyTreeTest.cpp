/*
 * Checks the property tree that describes an interface and the components built from it. Trees
 * come from JSON through the converter, from add calls in a script or from properties the owner
 * has stored; the content turns nodes into components in depth-first order and keeps each
 * component tied to its node. ValueTree handles share their node, so an edit made through one
 * handle is seen through the others. Comparing them with == tests for the same node, not for equal
 * contents, and many checks here rely on that. A rebuild creates new component objects, so
 * pointers fetched before it must be fetched again.
 */
#include "tests/scripting/content/ContentTestHarness.h"

#include "toolkit/valuetree/ValueTreeConverters.h"

using mivo::ScriptingApi::Content;
using mivo::test::InterfaceController;
using mivo::test::TestInterface;

namespace
{
// Counts notifications, which shows whether one change leads to one rebuild.
struct RebuildCounter : public Content::RebuildListener
{
    void contentWasRebuilt() override { ++rebuilds; }
    int rebuilds = 0;
};

// Gives the names in the content's own component order, so comparing the arrays checks the order
// as well as the set.
juce::StringArray componentNames(Content& c)
{
    juce::StringArray names;

    for (int i = 0; i < c.getNumComponents(); ++i)
        names.add(c.getComponentAtIndex(i)->getName().toString());

    return names;
}
} // namespace

TEST(InterfacePropertyTree, TheJsonFormBuildsTheComponentListInDocumentOrder)
{
    // The input covers the awkward cases: an array property, nested children, a type that does not
    // exist with a child of its own, a number written as a string and a number close to zero.
    const auto json = juce::JSON::parse(R"([
        { "type": "ScriptSlider", "id": "Parent", "x": 10, "y": 20, "mode": "Decibel", "min": -100, "max": 0, "tags": [1, 2],
          "childComponents": [ { "type": "ScriptButton", "id": "First", "x": 1, "y": 1 },
                               { "type": "ScriptButton", "id": "Second", "x": 2, "y": 2 } ] },
        { "type": "ScriptNoSuchType", "id": "Unknown",
          "childComponents": [ { "type": "ScriptButton", "id": "Orphan" } ] },
        { "type": "ScriptLabel", "id": "Caption", "text": "Hi", "x": "10", "min": 1e-40 }
    ])");

    auto tree = mivo::ValueTreeConverters::convertJSONToComponentTree(json);
    // The conversion does not judge types: the unknown one still has its node here and is left out
    // later, when components are made.
    ASSERT_EQ(tree.getNumChildren(), 3);
    EXPECT_EQ(tree.getChild(0).getNumChildren(), 2);
    // Neither array ends up as a property: tags is dropped, and childComponents has become the
    // child nodes counted above.
    EXPECT_FALSE(tree.getChild(0).hasProperty("tags"));
    EXPECT_FALSE(tree.getChild(0).hasProperty("childComponents"));

    // Changes the tree in place. The string "10" becomes the double 10.0, and 1e-40, smaller than
    // the smallest normal float of about 1.2e-38, becomes 0. Text such as "Hi" stays a string.
    Content::sanitizeNumericProperties(tree);
    auto caption = tree.getChild(2);
    EXPECT_TRUE(caption["x"].isDouble());
    EXPECT_EQ((double) caption["x"], 10.0);
    EXPECT_EQ((double) caption["min"], 0.0);
    EXPECT_TRUE(caption["text"].isString());

    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("").wasOk());
    RebuildCounter views;
    ui.content().addRebuildListener(&views);
    // Added twice on purpose: the count of 1 below shows that a listener already present is not
    // added again.
    ui.content().addRebuildListener(&views);

    ui.content().setContentPropertyTree(tree, true);

    // Six nodes give four components: the unknown type is skipped together with its child Orphan,
    // and a parent stands before its children.
    EXPECT_EQ(componentNames(ui.content()), juce::StringArray({ "Parent", "First", "Second", "Caption" }));
    EXPECT_EQ(views.rebuilds, 1);

    auto* parent = ui.component<Content::ScriptSlider>("Parent");
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->getScriptObjectProperty(Content::ScriptSlider::Mode).toString(), "Decibel");
    EXPECT_DOUBLE_EQ((double) parent->getScriptObjectProperty(Content::ScriptComponent::min), -100.0);
    // The JSON never names a parentComponent; the value follows from the nesting.
    EXPECT_EQ(ui.component("First")->getScriptObjectProperty(Content::ScriptComponent::parentComponent).toString(), "Parent");
    EXPECT_EQ(ui.component("Second")->getParentScriptComponent(), parent);
    EXPECT_EQ(ui.component("Caption")->getScriptObjectProperty(Content::ScriptComponent::parentComponent).toString(), "");
    EXPECT_EQ(ui.component("Caption")->getValue().toString(), "Hi");
    // The counter was declared after the interface and is destroyed first, so it has to be taken
    // off the list while it still exists.
    ui.content().removeRebuildListener(&views);
}

TEST(InterfacePropertyTree, NodesAreFoundDepthFirstAndRebuildsKeepValues)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const a = Content.addKnob(\"A\"); const b = Content.addButton(\"B\");"
                           "b.set(\"parentComponent\", \"A\"); const c = Content.addComboBox(\"C\"); c.set(\"items\", \"x\\ny\");")
                    .wasOk());

    auto root = ui.content().getContentProperties();
    // Setting parentComponent moved the node of B below A, which leaves A and C as the root's
    // direct children.
    EXPECT_EQ(ui.content().getValueTreeForComponent("B"), root.getChild(0).getChild(0));
    EXPECT_FALSE(ui.content().getValueTreeForComponent("Missing").isValid());

    // A second node with the same id further down the walk is never the answer.
    juce::ValueTree twin("Component");
    twin.setProperty("id", "B", nullptr);
    // Child 1 is C, so the walk goes A, B, C, twin and meets the real B first.
    root.getChild(1).appendChild(twin, nullptr);
    EXPECT_EQ(ui.content().getValueTreeForComponent("B"), root.getChild(0).getChild(0));
    // The rebuild further down reads this same tree, so the extra node has to be gone by then.
    root.getChild(1).removeChild(twin, nullptr);

    ui.component("A")->setValue(0.6);
    ui.component("C")->setValue(2);
    // Kept as an address to compare with. The object may be gone after the rebuild, so nothing may
    // be read through it.
    auto* oldA = ui.component("A");
    ui.content().rebuildComponentsFromPropertyTree();

    EXPECT_NE(ui.component("A"), oldA);
    // 0.6 has no exact binary form, so the comparison is made in float precision.
    EXPECT_FLOAT_EQ((float) (double) ui.component("A")->getValue(), 0.6f);
    EXPECT_EQ((int) ui.component("C")->getValue(), 2);
    EXPECT_EQ(componentNames(ui.content()), juce::StringArray({ "A", "B", "C" }));
    // The root has two direct children, so 3 means that the nested B is counted too.
    EXPECT_EQ(ui.getNumContentProperties(), 3);
}

TEST(InterfacePropertyTree, PropertyObjectsSetThePriorityPropertiesFirst)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    // The object names min before mode on purpose, includes a property that does not exist, and
    // the last call addresses no component at all.
    ASSERT_TRUE(ui.compile("const k = Content.addKnob(\"K\");"
                           "Content.setPropertiesFromJSON(\"K\", { \"min\": 5, \"mode\": \"Frequency\", \"noSuch\": 1 });"
                           "Content.setPropertiesFromJSON(\"\", { \"min\": 7 });")
                    .wasOk());

    auto* k = ui.component("K");
    EXPECT_EQ(k->getScriptObjectProperty(Content::ScriptSlider::Mode).toString(), "Frequency");
    // Choosing Frequency brings a range with it, as the max of 20000 shows. Had mode been applied
    // after min, that range would have replaced the 5; the 7 sent to the empty name must not
    // arrive either.
    EXPECT_DOUBLE_EQ((double) k->getScriptObjectProperty(Content::ScriptComponent::min), 5.0);
    EXPECT_DOUBLE_EQ((double) k->getScriptObjectProperty(Content::ScriptComponent::max), 20000.0);
}

TEST(InterfacePropertyTree, PropertyObjectsSetTheOthersInTheOrderOfThePropertyIds)
{
    // A default value is kept within the range: set before the range, 15 would become 1.
    InterfaceController mc;
    TestInterface ui(&mc);
    // The order in the object is defaultValue, max, min, the reverse of what the values need. The
    // second call finds its component through getId instead of a literal name.
    ASSERT_TRUE(ui.compile("const k = Content.addKnob(\"K\"); const n = Content.addKnob(\"Newest\");"
                           "Content.setPropertiesFromJSON(\"K\", { \"defaultValue\": 15, \"max\": 20, \"noSuch\": 1, \"min\": 10 });"
                           "Content.setPropertiesFromJSON(n.getId(), { \"text\": \"T\", \"visible\": false });")
                    .wasOk());

    auto* k = ui.component("K");
    EXPECT_DOUBLE_EQ((double) k->getScriptObjectProperty(Content::ScriptComponent::min), 10.0);
    EXPECT_DOUBLE_EQ((double) k->getScriptObjectProperty(Content::ScriptComponent::max), 20.0);
    EXPECT_DOUBLE_EQ((double) k->getScriptObjectProperty(Content::ScriptComponent::defaultValue), 15.0);

    // In the tree after the position they stand in that order too, the unknown name left out.
    auto tree = k->getPropertyValueTree();
    // Positions 0 to 5 hold type, id, x, y, width and height; the three properties set by the
    // script make 9. A tenth would mean that the unknown name was stored.
    ASSERT_EQ(tree.getNumProperties(), 9);
    EXPECT_EQ(tree.getPropertyName(6).toString(), "min");
    EXPECT_EQ(tree.getPropertyName(7).toString(), "max");
    EXPECT_EQ(tree.getPropertyName(8).toString(), "defaultValue");

    auto* n = ui.component("Newest");
    EXPECT_EQ(n->getScriptObjectProperty(Content::ScriptComponent::text).toString(), "T");
    EXPECT_FALSE((bool) n->getScriptObjectProperty(Content::ScriptComponent::visible));
    // Still the default of 1: the range given to K has not spread to the other knob.
    EXPECT_DOUBLE_EQ((double) n->getScriptObjectProperty(Content::ScriptComponent::max), 1.0);
}

TEST(InterfacePropertyTree, PropertyObjectsReachEveryComponentOfARepeatedName)
{
    const auto json = juce::JSON::parse(R"([ { "type": "ScriptButton", "id": "Twin" }, { "type": "ScriptLabel", "id": "Twin" },
                                             { "type": "ScriptButton", "id": "Single" } ])");

    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("").wasOk());
    ui.content().setContentPropertyTree(mivo::ValueTreeConverters::convertJSONToComponentTree(json), true);
    // Stops here if the count is off, because the loop below asks for exactly the indices 0 to 2.
    ASSERT_EQ(ui.content().getNumComponents(), 3);

    // The var created in the call below holds the object by reference count and frees it, so no
    // delete is needed.
    auto* properties = new juce::DynamicObject();
    properties->setProperty("tooltip", "both");
    ui.content().setPropertiesFromJSON("Twin", juce::var(properties));

    // Both Twins must have the text although their types differ, and Single must not.
    for (int i = 0; i < 3; ++i)
    {
        auto* c = ui.content().getComponentAtIndex(i);
        EXPECT_EQ(c->getScriptObjectProperty(Content::ScriptComponent::tooltip).toString(), c->getName() == juce::Identifier("Twin") ? "both" : "")
            << c->getName().toString();
    }
}

TEST(InterfacePropertyTree, AComponentNodeCanBeReplacedFromJson)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("Content.addKnob(\"A\"); Content.addKnob(\"B\"); Content.addKnob(\"C\");").wasOk());

    juce::UndoManager um;
    // The replacement takes the place of the old node, so B stays at index 1 between A and C.
    ui.content().setComponentTreeFromJSON("B", juce::JSON::parse(R"({"type": "ScriptButton", "id": "B", "x": 9, "y": 9})"), &um);

    auto root = ui.content().getContentProperties();
    ASSERT_EQ(root.getNumChildren(), 3);
    EXPECT_EQ(root.getChild(1)["type"].toString(), "ScriptButton");
    EXPECT_EQ((int) root.getChild(1)["x"], 9);

    // A single undo has to bring the knob back, so removing the old node and inserting the new one
    // must belong to one transaction.
    um.undo();
    EXPECT_EQ(root.getChild(1)["type"].toString(), "ScriptSlider");
}

TEST(InterfacePropertyTree, ANewComponentsNodeJoinsTheTreeWithItsTypeNameAndBounds)
{
    const char* adds[] = { "addKnob",  "addButton",   "addLabel",        "addComboBox",    "addTable",       "addImage",
                           "addPanel", "addViewport", "addAudioWaveform", "addSliderPack", "addFloatingTile" };

    juce::String script;
    int index = 0;

    // For index 2 the line is: const c2 = Content.addLabel("C2", 5, 4). The index is advanced in
    // the last operand, after the name and the x position have used it.
    for (auto* add : adds)
        script << "const c" << index << " = Content." << add << "(\"C" << index << "\", " << (index + 3) << ", " << (2 * index++) << ");\n";

    // A property set in onInit lands in the node the tree holds.
    script << "c0.set(\"saveInPreset\", false);\n";

    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile(script).wasOk());

    auto root = ui.content().getContentProperties();
    // One node for each add call, in call order; the loop below relies on this when it pairs
    // adds[i] with child i.
    ASSERT_EQ(root.getNumChildren(), (int) std::size(adds));

    for (int i = 0; i < (int) std::size(adds); ++i)
    {
        SCOPED_TRACE(adds[i]);
        const juce::String name = "C" + juce::String(i);
        auto* c = ui.component(name);
        ASSERT_NE(c, nullptr);

        auto node = root.getChild(i);
        EXPECT_EQ(c->getPropertyValueTree(), node);
        EXPECT_EQ(ui.content().getValueTreeForComponent(juce::Identifier(name)), node);

        // The order matters and not just the presence, as properties set later are expected to
        // follow these six.
        const juce::Identifier firstIds[] = { "type", "id", "x", "y", "width", "height" };
        ASSERT_GE(node.getNumProperties(), (int) std::size(firstIds));

        for (int p = 0; p < (int) std::size(firstIds); ++p)
            EXPECT_EQ(node.getPropertyName(p), firstIds[p]);

        EXPECT_EQ(node["type"].toString(), c->getObjectName().toString());
        EXPECT_EQ(node["id"].toString(), name);
        EXPECT_EQ((int) node["x"], i + 3);
        EXPECT_EQ((int) node["y"], 2 * i);

        // The size is the type's default, of the same kind of number: a state keeps both.
        for (const auto* bound : { "width", "height" })
        {
            const auto stored = node[bound];
            const auto def = c->getDefaultValueFor(bound);
            EXPECT_TRUE(stored.isInt()) << bound;
            EXPECT_TRUE(def.isInt()) << bound;
            EXPECT_EQ((int) stored, (int) def) << bound;
        }
    }

    // The flags a restore reads follow the node in the tree, before and after onInit.
    auto* first = ui.component("C0");
    EXPECT_FALSE(first->getRestoreFlags().saveInPreset);
    // A component with saveInPreset off is left out of the export altogether, not written without
    // a value.
    EXPECT_FALSE(ui.content().exportAsValueTree().getChildWithProperty("id", "C0").isValid());
    // Written straight to the node, past the component's own setter: the flags and the export must
    // both notice it.
    first->getPropertyValueTree().setProperty("saveInPreset", true, nullptr);
    EXPECT_TRUE(first->getRestoreFlags().saveInPreset);
    EXPECT_TRUE(ui.content().exportAsValueTree().getChildWithProperty("id", "C0").isValid());
}

TEST(InterfacePropertyTree, ANameWhoseNodeTheTreeHoldsTakesThatNode)
{
    // The owner's stored properties hold a node of that name already.
    struct StoredInterface : public TestInterface
    {
        using TestInterface::TestInterface;
        // Returns a handle to the same node, so what the content adds lands in stored. Calls made
        // while the base class is being constructed do not reach this override, and stored does
        // not exist until then.
        juce::ValueTree getContentPropertiesForDevice() override { return stored; }
        juce::ValueTree stored { "ContentProperties" };
    };

    InterfaceController mc;
    StoredInterface ui(&mc);
    // Only type, id and width are given; 77 marks the node, so that taking it over can be told
    // from creating a new one.
    juce::ValueTree saved("Component");
    saved.setProperty("type", "ScriptSlider", nullptr);
    saved.setProperty("id", "K", nullptr);
    saved.setProperty("width", 77, nullptr);
    // Has to happen before the compile, as that is when addKnob looks for a node of its name.
    ui.stored.appendChild(saved, nullptr);

    ASSERT_TRUE(ui.compile("const k = Content.addKnob(\"K\", 4, 5); const b = Content.addButton(\"B\", 1, 2);").wasOk());

    auto* k = ui.component("K");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->getPropertyValueTree(), saved);
    EXPECT_EQ(ui.content().getValueTreeForComponent("K"), saved);
    // The stored width wins over the type's default.
    EXPECT_EQ((int) k->getScriptObjectProperty(Content::ScriptComponent::width), 77);

    // A new name still gets a node of its own at the end.
    auto* b = ui.component("B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getPropertyValueTree().getParent(), ui.stored);
    // The stored node keeps its place and the new one is appended behind it.
    EXPECT_EQ(ui.stored.indexOf(b->getPropertyValueTree()), ui.stored.getNumChildren() - 1);
    EXPECT_EQ((int) b->getPropertyValueTree()["x"], 1);
}
