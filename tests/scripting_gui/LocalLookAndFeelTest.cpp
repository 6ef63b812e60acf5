// A component's local look-and-feel object as the widgets get it: the look-and-feel the view
// makes for the object the component names.

#include "tests/scripting/content/ContentTestHarness.h"

#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "scripting/view/ScriptedLookAndFeelLaf.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
struct LocalLafRig
{
    InterfaceController mc;
    TestInterface ui { &mc };
};
} // namespace

TEST(LocalLookAndFeel, TheWidgetLookAndFeelOfAComponentAndEveryOneBelowItDrawsWithItsObject)
{
    LocalLafRig rig;
    ASSERT_TRUE(rig.ui.compile("Content.makeFrontInterface(600, 400);\n"
                               "const var P = Content.addPanel(\"P\", 0, 0);\n"
                               "const var Q = Content.addPanel(\"Q\", 0, 0);\n"
                               "Q.set(\"parentComponent\", \"P\");\n"
                               "const var K = Content.addKnob(\"K\", 0, 0);\n"
                               "K.set(\"parentComponent\", \"Q\");\n"
                               "const var Other = Content.addKnob(\"Other\", 0, 0);\n"
                               "const var laf = Content.createLocalLookAndFeel();\n"
                               "P.setLocalLookAndFeel(laf);")
                    .wasOk());

    auto* laf = ScriptingObjects::ScriptedLookAndFeel::fromVar(rig.ui.run("laf"));
    ASSERT_NE(laf, nullptr);

    auto boundTo = [&](const char* name) -> ScriptingObjects::ScriptedLookAndFeel* {
        auto widgetLaf = ScriptingObjects::ScriptedLookAndFeel::LocalLaf::createFor(
            rig.ui.content().getComponentWithName(juce::Identifier(name))->getLocalLookAndFeelObject());
        auto* local = dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::Laf*>(widgetLaf.get());
        return local != nullptr ? local->getLookAndFeelObject() : nullptr;
    };

    EXPECT_EQ(boundTo("P"), laf);
    EXPECT_EQ(boundTo("Q"), laf);
    EXPECT_EQ(boundTo("K"), laf); // below a child, at any depth
    EXPECT_EQ(boundTo("Other"), nullptr);

    // Anything but a look-and-feel object clears the component's own; those below keep theirs.
    rig.ui.run("P.setLocalLookAndFeel(5);");
    EXPECT_EQ(boundTo("P"), nullptr);
    EXPECT_EQ(boundTo("K"), laf);
}
