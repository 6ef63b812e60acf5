/*
 * Compares the restore flags a component hands out with the same flags worked out anew from its
 * properties. Components are changed by script and by direct edits of their nodes, at the top
 * level, below a parent and in a child panel whose node is outside the content's tree. After each
 * change both sets must agree, so flags that miss one of these routes are noticed.
 */
#include "tests/scripting/content/ContentTestHarness.h"

#include "scripting/components/ScriptPanel.h"

using mivo::ScriptingApi::Content;
using mivo::test::InterfaceController;
using mivo::test::TestInterface;

namespace
{
/** The flags as the component's properties say, read anew. */
Content::ScriptComponent::RestoreFlags flagsFromProperties(Content::ScriptComponent& c)
{
    Content::ScriptComponent::RestoreFlags f;
    f.saveInPreset = (bool) c.getScriptObjectProperty(Content::ScriptComponent::saveInPreset);
    f.isPluginParameter = (bool) c.getScriptObjectProperty(Content::ScriptComponent::isPluginParameter);
    // The presence of the property counts, not its value: after macroControl is set to 0 the flag
    // is expected to be true, and it turns false when the property is removed.
    f.hasMacroControl = c.getPropertyValueTree().hasProperty("macroControl");
    const int radio = c.getIndexForProperty("radioGroup");
    // A component whose type has no radioGroup gives a negative index, which must not be used for
    // a lookup; its group counts as 0.
    f.radioGroup = radio >= 0 ? (int) c.getScriptObjectProperty(radio) : 0;
    return f;
}

void expectSameFlags(Content::ScriptComponent& c)
{
    // EXPECT is used throughout, so one run reports every flag that differs.
    const auto cached = c.getRestoreFlags();
    const auto truth = flagsFromProperties(c);
    EXPECT_EQ(cached.saveInPreset, truth.saveInPreset);
    EXPECT_EQ(cached.isPluginParameter, truth.isPluginParameter);
    EXPECT_EQ(cached.hasMacroControl, truth.hasMacroControl);
    EXPECT_EQ(cached.radioGroup, truth.radioGroup);
}
} // namespace

TEST(ComponentRestoreFlags, FollowEveryChangeOfTheirPropertiesWhereverTheNodeStands)
{
    struct Case
    {
        const char* component;
        const char* change; // script run after onInit; "tree:" changes the node directly
    };

    // The cases build on each other. B gets its radio group at the top level, moves below P, is
    // changed there by script and on the node, and moves back, so the flags have to follow the
    // node to each place.
    const Case cases[] = {
        { "K", "k.set(\"saveInPreset\", false)" },
        { "K", "k.set(\"saveInPreset\", true)" },
        { "K", "k.set(\"isPluginParameter\", true)" },
        { "K", "tree:isPluginParameter=0" },
        { "K", "tree:-isPluginParameter" },
        { "K", "k.set(\"macroControl\", 0)" },
        { "K", "tree:-macroControl" },
        { "B", "b.set(\"radioGroup\", 3)" },
        { "B", "tree:radioGroup=7" },
        { "B", "b.set(\"parentComponent\", \"P\")" },
        { "B", "b.set(\"radioGroup\", 5)" },
        { "B", "tree:saveInPreset=0" },
        { "B", "b.set(\"parentComponent\", \"\")" },
        { "B", "tree:saveInPreset=1" },
    };

    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const p = Content.addPanel(\"P\", 0, 0);\n"
                           "const k = Content.addKnob(\"K\", 0, 0);\n"
                           "const b = Content.addButton(\"B\", 0, 0);\n")
                    .wasOk());

    // The flags must be right before anything has changed as well.
    for (auto* name : { "P", "K", "B" })
        expectSameFlags(*ui.component(name));

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.change);
        auto* component = ui.component(c.component);

        // Read once before: the change must reach flags that were read already.
        component->getRestoreFlags();

        const juce::String change(c.change);

        // The longer prefix is tested first, since "tree:-macroControl" also starts with "tree:".
        // In "tree:radioGroup=7" the name lies between the colon and the equals sign, and 7 is
        // stored as an integer; for the on and off properties 0 reads as false.
        if (change.startsWith("tree:-"))
            component->getPropertyValueTree().removeProperty(change.fromFirstOccurrenceOf("-", false, false), nullptr);
        else if (change.startsWith("tree:"))
            component->getPropertyValueTree().setProperty(change.fromFirstOccurrenceOf(":", false, false).upToFirstOccurrenceOf("=", false, false),
                                                          change.fromFirstOccurrenceOf("=", false, false).getIntValue(), nullptr);
        else
            ui.run(change);

        expectSameFlags(*component);
    }
}

TEST(ComponentRestoreFlags, AChildPanelOutsideTheContentsTreeFollowsItsOwnChanges)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const p = Content.addPanel(\"P\", 0, 0);\nconst c = p.addChildPanel();\n").wasOk());

    auto* parent = ui.component<Content::ScriptPanel>("P");
    // Guards the access to child 0 below.
    ASSERT_EQ(parent->getNumChildPanels(), 1);
    auto* child = parent->getChildPanel(0);
    // Listeners on the content's tree hear nothing of changes to this node, so the flags cannot
    // depend on them here.
    EXPECT_FALSE(child->getPropertyValueTree().isAChildOf(ui.content().getContentProperties()));

    expectSameFlags(*child);
    // First the route through the script, then below a direct edit of the node, each followed by
    // its own comparison.
    ui.run("c.set(\"saveInPreset\", true)");
    expectSameFlags(*child);
    child->getPropertyValueTree().setProperty("isPluginParameter", true, nullptr);
    expectSameFlags(*child);
}
