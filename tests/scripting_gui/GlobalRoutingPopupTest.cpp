// The routing manager's debugger popup: the routing viewer of the cables and their targets.

#include "tests/scripting/objects/CableRig.h"

#include "common/TestHelpers.h"
#include "dsp_network/editor/routing/GlobalRoutingDebugComponent.h"

#include <thread>

using namespace mivo;
using namespace mivo::test;
using Manager = scriptnode::routing::GlobalRoutingManager;
using ScriptingObjects::GlobalRoutingManagerReference;

TEST(GlobalRoutingManagerReference, TheDebuggerPopupIsTheRoutingViewerOfTheCablesAndTheirTargets)
{
    CableRig rig;
    ASSERT_TRUE(rig.compile("const c = Routing.getCable(\"c\"); c.setValueNormalised(0.5);"
                            "c.connectToMacroControl(2, true, false);")
                    .r.wasOk());

    auto* ref = dynamic_cast<GlobalRoutingManagerReference*>(rig.get("Routing").getObject());
    ASSERT_NE(ref, nullptr);

    juce::Component parent;
    const juce::MouseEvent click(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &parent, &parent, juce::Time(), {}, juce::Time(), 1, false);
    std::unique_ptr<juce::Component> popup(ref->createPopupComponent(click, &parent));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->getName(), "Global Routing Viewer");

    auto* viewer = dynamic_cast<Manager::DebugComponent*>(popup.get());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->getItemTexts().joinIntoString("\n"), "Cable c: 0.50 -> Interface.GlobalCable (Script Reference), Macro 3");

    // A cable made later joins the list once the manager announces it; values are read live.
    Manager::getOrCreate(&rig.mc)->getSlotBase("d", Manager::SlotBase::SlotType::Cable);
    rig.cable("c")->sendValue(nullptr, 0.25);
    EXPECT_TRUE(pumpUntil([&] { return viewer->getItemTexts().size() == 2; }));
    EXPECT_EQ(viewer->getItemTexts().joinIntoString("\n"),
              "Cable c: 0.25 -> Interface.GlobalCable (Script Reference), Macro 3\nCable d: 0.00");

    // A slot made on another thread reaches the list through the message thread.
    std::thread maker([&rig] { Manager::getOrCreate(&rig.mc)->getSlotBase("f", Manager::SlotBase::SlotType::Cable); });
    maker.join();
    EXPECT_TRUE(pumpUntil([&] { return viewer->getItemTexts().size() == 3; }));
    EXPECT_TRUE(viewer->getItemTexts()[2].startsWith("Cable f"));

    // Painting a full list into an image touches every line without a window.
    juce::Image image(juce::Image::ARGB, 500, 300, true);
    juce::Graphics g(image);
    viewer->paintEntireComponent(g, true);

    popup.reset();
    Manager::getOrCreate(&rig.mc)->getSlotBase("e", Manager::SlotBase::SlotType::Cable);
    pumpMessages(50);
}
