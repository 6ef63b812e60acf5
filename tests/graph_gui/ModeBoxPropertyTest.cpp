/*
 * Checks that a combo box bound to a node's "Mode" property takes over the stored value, writes a
 * selection back and follows an undo. The node tree is built by hand, so the property already
 * holds "Second" before the box binds to it.
 */
#include "common/TestHelpers.h"
#include "dsp_network/editor/properties/ComboBoxWithModeProperty.h"
#include "dsp_network/holder/HolderTestHelpers.h"

#include <gtest/gtest.h>

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
juce::ValueTree storedModeProperty (const juce::String& value)
{
    juce::ValueTree props (GraphIds::Properties);
    juce::ValueTree p (GraphIds::Property);
    p.setProperty (GraphIds::ID, "Mode", nullptr);
    p.setProperty (GraphIds::Value, value, nullptr);
    props.addChild (p, -1, nullptr);
    return props;
}
} // namespace

TEST (NodeProperties, TheModeBoxMirrorsThePropertyBothWays)
{
    auto n = mathNode ("add", "a", 0.0);
    n.addChild (storedModeProperty ("Second"), -1, nullptr);
    NetworkRig rig (networkTree ("net", node ("container.chain", "net", { n })));
    rig.network->setUseUndoManager (true);
    auto* a = rig.network->getNodeWithId ("a");

    ComboBoxWithModeProperty box ("First", "Mode");
    box.initModes ({ "First", "Second" }, a);
    // The ids count from 1 in list order, so id 2 is "Second". The stored value does not have to
    // be there when initModes returns, hence the pumping.
    EXPECT_TRUE (mivo::test::pumpUntil ([&] { return box.getSelectedId() == 2; }));

    // A second call leaves the first item list in place.
    box.initModes ({ "X", "Y", "Z" }, a);
    EXPECT_EQ (box.getNumItems(), 2);

    auto stored = box.getProperty().getPropertyTree();
    // The new transaction keeps the undo below to the selection change alone.
    rig.network->getUndoManager()->beginNewTransaction();
    box.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (stored[GraphIds::Value].toString(), "First");

    rig.network->getUndoManager()->undo();
    EXPECT_EQ (stored[GraphIds::Value].toString(), "Second");
    EXPECT_TRUE (mivo::test::pumpUntil ([&] { return box.getText() == "Second"; }));
}
