/*
 * Checks how a content builds its components and size from a script. compile() runs the script as
 * onInit, the phase in which components may be added and the size set; ui.run() then plays the
 * part of later code, for which both are refused with an error. Components are mirrored by nodes
 * in a property tree, so the tests look at both sides, and a tree can also be loaded to rebuild
 * the components.
 */
#include "tests/scripting/content/ContentTestHarness.h"
#include "toolkit/lookandfeel/DeviceTypes.h"

using mivo::ScopedScriptErrorCollector;
using mivo::ScriptingApi::Content;
using mivo::test::InterfaceController;
using mivo::test::propertyNames;
using mivo::test::TestInterface;

TEST(Content, OnInitCreatesComponentsWhoseNodesHoldOnlyWhatDiffers)
{
    InterfaceController mc;
    TestInterface ui(&mc);

    ASSERT_TRUE(ui.compile("const k = Content.addKnob(\"K1\", 10, 20);\n"
                           "const b = Content.addButton(\"B1\");\n"
                           "const c = Content.addComboBox(\"C1\", 5, 6);\n"
                           "const l = Content.addLabel(\"L1\", 7, 8);\n"
                           "k.set(\"tooltip\", \"hello\");\n")
                    .wasOk());

    auto tree = ui.content().getContentProperties();
    ASSERT_EQ(tree.getNumChildren(), 4);

    struct Case
    {
        int index;
        const char* type;
        const char* id;
        int x, y, w, h;
        juce::StringArray names;
    };

    // Position and size are written even when they are 0 or the default, while K1's tooltip is
    // there because the script changed it. The name lists are compared in order, so the order of
    // writing counts too.
    const Case cases[] = {
        { 0, "ScriptSlider", "K1", 10, 20, 128, 48, { "type", "id", "x", "y", "width", "height", "tooltip" } },
        { 1, "ScriptButton", "B1", 0, 0, 128, 28, { "type", "id", "x", "y", "width", "height" } },
        { 2, "ScriptComboBox", "C1", 5, 6, 128, 32, { "type", "id", "x", "y", "width", "height", "max" } },
        { 3, "ScriptLabel", "L1", 7, 8, 128, 28, { "type", "id", "x", "y", "width", "height" } },
    };

    for (const auto& c : cases)
    {
        auto node = tree.getChild(c.index);
        SCOPED_TRACE(c.id);
        EXPECT_EQ(propertyNames(node), c.names);
        EXPECT_EQ(node["type"].toString(), c.type);
        EXPECT_EQ(node["id"].toString(), c.id);
        EXPECT_EQ((int) node["x"], c.x);
        EXPECT_EQ((int) node["y"], c.y);
        EXPECT_EQ((int) node["width"], c.w);
        EXPECT_EQ((int) node["height"], c.h);
    }

    // The empty combo box counts its items: none.
    EXPECT_EQ((int) tree.getChild(2)["max"], 0);
    EXPECT_EQ(ui.content().getNumComponents(), 4);
}

TEST(Content, TheSameNameGivesTheSameComponentOrNullForAnotherType)
{
    InterfaceController mc;
    TestInterface ui(&mc);

    // A later call with a known name moves the component rather than adding one: x and y go from
    // 1, 2 to 50, 60 and then to 70, 80. The last move happens even though addButton() gives null,
    // because K1 is a knob.
    ASSERT_TRUE(ui.compile("const a = Content.addKnob(\"K1\", 1, 2);\n"
                           "a.set(\"tooltip\", \"kept\");\n"
                           "const b = Content.addKnob(\"K1\", 50, 60);\n"
                           "var same = a == b;\n"
                           "var wrong = Content.addButton(\"K1\", 70, 80);\n")
                    .wasOk());

    EXPECT_TRUE((bool) ui.global("same"));
    // The result is of the object kind but holds a null pointer, so it isn't the same as
    // undefined.
    EXPECT_TRUE(ui.global("wrong").isObject());
    EXPECT_EQ(ui.global("wrong").getObject(), nullptr);

    auto tree = ui.content().getContentProperties();
    ASSERT_EQ(tree.getNumChildren(), 1);
    EXPECT_EQ((int) tree.getChild(0)["x"], 70);
    EXPECT_EQ((int) tree.getChild(0)["y"], 80);
    EXPECT_EQ(tree.getChild(0)["tooltip"].toString(), "kept");
    EXPECT_EQ(ui.content().getNumComponents(), 1);
}

TEST(Content, InterfaceSizeIsLimitedAndFixedAfterOnInit)
{
    struct Case
    {
        const char* script;
        int width, height;
    };

    // The limits of 1280 and 800 are inclusive. A larger value is dropped, not cut down, so 1281
    // and 801 leave the default of 600 by 50. setWidth() takes -5 as it is, and
    // makeFrontInterface() isn't bound by the upper limits.
    const Case cases[] = {
        { "", 600, 50 },
        { "Content.setWidth(1280); Content.setHeight(800);", 1280, 800 },
        { "Content.setWidth(1281); Content.setHeight(801);", 600, 50 },
        { "Content.setWidth(-5);", -5, 50 },
        { "Content.makeFrontInterface(2000, 2000);", 2000, 2000 },
    };

    for (const auto& c : cases)
    {
        InterfaceController mc;
        TestInterface ui(&mc);
        SCOPED_TRACE(c.script);
        ASSERT_TRUE(ui.compile(c.script).wasOk());
        EXPECT_EQ(ui.content().getContentWidth(), c.width);
        EXPECT_EQ(ui.content().getContentHeight(), c.height);
    }

    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("Content.setWidth(700);").wasOk());

    ScopedScriptErrorCollector errors;
    // Neither 100, which lies within the limits, nor 2000 changes the width of 700.
    ui.run("Content.setWidth(100)");
    ui.run("Content.setWidth(2000)");
    EXPECT_EQ(ui.content().getContentWidth(), 700);
    EXPECT_TRUE(errors.messages.contains("the width can't be changed after onInit()"));
}

TEST(Content, AFullScreenInterfaceTakesTheSizeOfTheDeviceType)
{
    struct Case
    {
        mivo::DeviceType type;
        int width, height;
    };

    const Case cases[] = {
        { mivo::DeviceType::Desktop, 1024, 768 },
        { mivo::DeviceType::iPad, 1024, 768 },
        { mivo::DeviceType::iPadAUv3, 1024, 335 },
        { mivo::DeviceType::iPhone, 568, 320 },
        { mivo::DeviceType::iPhoneAUv3, 568, 172 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(mivo::getDeviceTypeName((int) c.type));
        // The device type is global and has to be set before the script compiles. It goes back to
        // Desktop ahead of the ASSERT below, which leaves the function on failure and would
        // otherwise pass the wrong type on to later tests.
        mivo::setCurrentDeviceType((int) c.type);
        InterfaceController mc;
        TestInterface ui(&mc);
        const auto r = ui.compile("Content.makeFullScreenInterface();");
        mivo::setCurrentDeviceType((int) mivo::DeviceType::Desktop);

        ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
        EXPECT_EQ(ui.content().getContentWidth(), c.width);
        EXPECT_EQ(ui.content().getContentHeight(), c.height);
        EXPECT_TRUE(ui.content().isFrontInterface());
    }
}

TEST(Content, CallsAfterOnInitCreateNothing)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const k = Content.addKnob(\"K1\");").wasOk());

    ScopedScriptErrorCollector errors;
    const auto late = ui.run("Content.addKnob(\"Late\", 1, 1)");
    // A known name is refused as well, and unlike in onInit its position isn't touched: x stays 0
    // and doesn't become 9.
    const auto existing = ui.run("Content.addKnob(\"K1\", 9, 9)");

    EXPECT_TRUE(late.isObject());
    EXPECT_EQ(late.getObject(), nullptr);
    EXPECT_EQ(existing.getObject(), nullptr);
    EXPECT_EQ(ui.content().getNumComponents(), 1);
    EXPECT_EQ(ui.content().getContentProperties().getNumChildren(), 1);
    EXPECT_EQ((int) ui.content().getContentProperties().getChild(0)["x"], 0);
    EXPECT_EQ(errors.messages.size(), 2);
    EXPECT_EQ(errors.messages[0], "Tried to add a component after onInit()");
}

TEST(Content, ComponentLookupsByNameAndPattern)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("Content.addKnob(\"Knob1\"); Content.addButton(\"Button1\"); Content.addKnob(\"MyKnob2\");").wasOk());

    struct Case
    {
        const char* regex;
        juce::StringArray names;
    };

    // A pattern may match anywhere in the name, so "Knob" finds "MyKnob2" too, and the results
    // keep the order of creation. The invalid "[" gives an empty array.
    const Case cases[] = {
        { ".*", { "Knob1", "Button1", "MyKnob2" } },
        { "Knob", { "Knob1", "MyKnob2" } },
        { "^Button", { "Button1" } },
        { "[", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.regex);
        const auto list = ui.run("Content.getAllComponents(\"" + juce::String(c.regex) + "\")");
        ASSERT_TRUE(list.isArray());
        juce::StringArray names;

        for (auto& v : *list.getArray())
            names.add(dynamic_cast<Content::ScriptComponent*>(v.getObject())->getName().toString());

        EXPECT_EQ(names, c.names);
    }

    ScopedScriptErrorCollector errors;
    EXPECT_EQ(ui.run("Content.getComponent(\"Button1\")").getObject(), ui.component("Button1"));
    // An unknown name gives undefined, unlike a refused add call, which gives a null object.
    EXPECT_TRUE(ui.run("Content.getComponent(\"Nope\")").isVoid());
    EXPECT_TRUE(ui.run("Content.getComponent(\"Knob1\", 2)").isVoid());
    EXPECT_TRUE(errors.messages.contains("Component with name Nope wasn't found."));
}

TEST(Content, EveryComponentIsFoundByNameAsTheFirstOfItsName)
{
    // Enough components for the name lookup to grow several times; a rebuild from a tree that
    // names one id twice keeps both components and finds the first.
    InterfaceController mc;
    TestInterface ui(&mc);
    juce::String script;

    // The remainder of i picks the type, so the names are spread over three types; C7 is a button
    // because 7 % 3 is 1.
    for (int i = 0; i < 300; ++i)
        script << "Content.add" << (i % 3 == 0 ? "Knob" : (i % 3 == 1 ? "Button" : "Panel")) << "(\"C" << i << "\");\n";

    ASSERT_TRUE(ui.compile(script).wasOk());
    auto& content = ui.content();
    ASSERT_EQ(content.getNumComponents(), 300);

    // Compares the lookup with a plain search from index 0. The inner loop needs no bound, as it
    // stops at i at the latest.
    const auto expectFirstOfEachName = [&content] {
        for (int i = 0; i < content.getNumComponents(); ++i)
        {
            const auto name = content.getComponentAtIndex(i)->getName();
            int first = 0;

            while (content.getComponentAtIndex(first)->getName() != name)
                ++first;

            EXPECT_EQ(content.getComponentIndex(name), first) << name.toString();
            EXPECT_EQ(content.getComponentWithName(name), content.getComponentAtIndex(first)) << name.toString();
        }

        // One past the last name, a wrong case, an empty name and a type in place of a name: none
        // of them may match.
        for (const auto* missing : { "C300", "c1", "", "Knob" })
        {
            EXPECT_EQ(content.getComponentIndex(juce::Identifier(missing)), -1) << missing;
            EXPECT_EQ(content.getComponentWithName(juce::Identifier(missing)), nullptr) << missing;
        }
    };

    expectFirstOfEachName();

    // Editing a copy leaves the live tree as it is until the new one is loaded.
    auto tree = content.getContentProperties().createCopy();
    auto twin = tree.getChild(7).createCopy();
    twin.setProperty("x", 123, nullptr);
    tree.appendChild(twin, nullptr);
    // Rebuilds the components from the edited tree. The twin was appended last and gets index 300,
    // while the name C7 still leads to index 7.
    content.setContentPropertyTree(tree, true);

    ASSERT_EQ(content.getNumComponents(), 301);
    EXPECT_EQ(content.getComponentAtIndex(300)->getName().toString(), "C7");
    EXPECT_EQ(content.getComponentIndex("C7"), 7);
    expectFirstOfEachName();
}

TEST(Content, AComponentStartsWithTheValueRememberedForItsName)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const k = Content.addKnob(\"K1\"); const c = Content.addComboBox(\"C1\");").wasOk());

    ui.component("K1")->setValue(0.7);
    ui.component("C1")->setValue(2);

    // The second compile finds the old values by component name. seen is read inside onInit, so K1
    // must have its 0.7 back as soon as addKnob() returns, not after the script has ended.
    ASSERT_TRUE(ui.compile("const k = Content.addKnob(\"K1\"); const c = Content.addComboBox(\"C1\");"
                           "var seen = k.getValue();")
                    .wasOk());

    EXPECT_FLOAT_EQ((float) (double) ui.global("seen"), 0.7f);
    EXPECT_FLOAT_EQ((float) (double) ui.component("K1")->getValue(), 0.7f);
    EXPECT_EQ((int) ui.component("C1")->getValue(), 2);
}

TEST(Content, ClearRemovesTheContentFunctionsButNotTheComponents)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("Content.addKnob(\"K1\"); Content.clear();").wasOk());

    EXPECT_EQ(ui.content().getNumComponents(), 1);
    // Fails because the function itself is gone, although K1 is still counted among the
    // components.
    ui.run("Content.getComponent(\"K1\")", false);
    EXPECT_TRUE(ui.lastRun.failed());
}
