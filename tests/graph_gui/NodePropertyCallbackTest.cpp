/*
 * Compiles a script, gives its processor a network and builds the editor row for a node's
 * "Callback" property. The row's combo box must offer the suitable script functions, show the
 * stored one and write a new choice back into the property tree.
 */
#include "scripting/modules/ScriptModuleRig.h"

#include "dsp_network/editor/properties/NodePropertyComponent.h"
#include "dsp_network/network/DspNetwork.h"

using namespace mivo::test;
using namespace scriptnode;

TEST (NodePropertyCallback, TheComboListsTheOneParameterInlineFunctionsOfTheOwningScript)
{
    FxRig rig;
    // Two of the five qualify: twoArgs and none have the wrong parameter count, and notInline
    // lacks the inline keyword. The one in a namespace is listed with its prefix, as
    // "Cables.onCable".
    const auto script = fxScript ("inline function onValue(v) {}\n"
                                  "inline function twoArgs(a, b) {}\n"
                                  "inline function none() {}\n"
                                  "namespace Cables { inline function onCable(value) {} }\n"
                                  "function notInline(x) {}\n");
    ASSERT_TRUE (rig.compile (script).r.wasOk());

    auto* net = rig.fx->getOrCreate ("fxnet");
    ASSERT_NE (net, nullptr);
    net->createAndAdd ("math.mul", "m", juce::var ("fxnet"));
    auto* m = net->getNodeWithId ("m");
    ASSERT_NE (m, nullptr);

    juce::ValueTree property (GraphIds::Property);
    property.setProperty (GraphIds::ID, "Callback", nullptr);
    property.setProperty (GraphIds::Value, "Cables.onCable", nullptr);
    m->getValueTree().getOrCreateChildWithName (GraphIds::Properties, nullptr).addChild (property, -1, nullptr);

    NodePropertyComponent row (property, m);
    auto* box = dynamic_cast<juce::ComboBox*> (row.comp.getEditor());
    ASSERT_NE (box, nullptr);

    juce::StringArray items;

    for (int i = 0; i < box->getNumItems(); ++i)
    {
        items.add (box->getItemText (i));
        // Item ids start at 1 because a ComboBox reserves 0 for "nothing selected".
        EXPECT_EQ (box->getItemId (i), i + 1);
    }

    // Sorting keeps the test independent of the order in which the box lists the functions.
    items.sort (false);
    EXPECT_EQ (items, juce::StringArray ({ "Cables.onCable", "onValue" }));

    // The stored callback is the selected item; choosing another writes it.
    EXPECT_EQ (box->getText(), "Cables.onCable");
    EXPECT_EQ (box->getItemText (box->getSelectedItemIndex()), "Cables.onCable");

    // The synchronous notification runs the change handler before the call returns, so the
    // property can be read straight away.
    for (int i = 0; i < box->getNumItems(); ++i)
        if (box->getItemText (i) == "onValue")
            box->setSelectedItemIndex (i, juce::sendNotificationSync);

    EXPECT_EQ (property[GraphIds::Value].toString(), "onValue");
}
