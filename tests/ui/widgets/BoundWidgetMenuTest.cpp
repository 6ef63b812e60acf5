// The context menu of the bound widgets: which items the controller's state gives, and that each
// choice reaches the controller's MIDI learn, MPE and macro handling or the modulation owner.
// Menus are opened with real right-clicks in a window and answered by a presenter of the test.

#include "ui/widgets/BoundWidgetTestRig.h"

#include "controller/automation/CustomAutomationData.h"
#include "controller/automation/MPEData.h"
#include "controller/automation/MidiControllerAutomationHandler.h"
#include "modules/modulators/MPEModulator.h"

#include <gtest/gtest.h>

using namespace mivo;
using Ids = MacroControlledObject::ContextMenuIds;

namespace
{
/** A modulation owner with three sources: 0 can be connected, 1 is connected, 2 is neither. */
struct TestModulation
{
    // The callbacks below capture this, so an instance has to stay where it was built for as long
    // as a menu may call them. The test keeps it as a local and opens menus only within its scope.
    TestModulation()
    {
        data->targetId = "Cutoff";
        data->sourceNames = { "LFO", "Env", "Velocity" };
        // One callback answers two questions: with connectedNow true, whether source i is
        // connected, otherwise whether it could be. Source 1 gives true and then false, source 0
        // false and then true, source 2 false both times.
        data->connectionQuery = [this](int i, bool connectedNow) { return connectedNow ? connected[i] : i == 0; };
        // Only records the request and leaves connected as it was, so later menus in the same test
        // still show the starting state.
        data->connectionToggle = [this](int i, bool add) { toggles.add({ i, add }); };
        data->connectionEditor = [this](const juce::String& id) { editorOpenedFor = id; };
    }

    ModulationPopupData::Ptr data { new ModulationPopupData() };
    bool connected[3] = { false, true, false };
    // Source index and whether it is to be added, in the order the choices arrived.
    juce::Array<std::pair<int, bool>> toggles;
    juce::String editorOpenedFor;
};

juce::String textOf(const juce::PopupMenu& m, int id)
{
    auto* item = test::findMenuItem(m, id);
    return item != nullptr ? item->text : juce::String("<none>");
}

/** Section headers of the menu's top level, in order. */
juce::StringArray headersOf(const juce::PopupMenu& m)
{
    juce::StringArray headers;

    // Without the iterator's second argument it does not enter sub-menus, unlike menuIds and
    // findMenuItem.
    for (juce::PopupMenu::MenuItemIterator it(m); it.next();)
        if (it.getItem().isSectionHeader)
            headers.add(it.getItem().text);

    return headers;
}
} // namespace

TEST_F(BoundSliderWindow, TheDefaultMenuOffersLearningAndEveryControllerInASubMenu)
{
    const auto& m = openMenu(*slider);
    ASSERT_EQ(menus.numShown, 1);

    const auto ids = test::menuIds(m);
    // The learn item plus controllers 1 to 126. The entry that holds the sub-menu has no id of its
    // own, so menuIds leaves it out.
    ASSERT_EQ(ids.size(), 1 + 126);
    EXPECT_EQ(ids[0], Ids::learnControllerId);
    EXPECT_EQ(ids[1], Ids::assignControllerId + 1);
    EXPECT_EQ(ids.getLast(), Ids::assignControllerId + 126);
    EXPECT_EQ(textOf(m, 1), "Learn MIDI CC");
    EXPECT_EQ(textOf(m, 401), "CC#1");

    // Walks the top level only, which has to end after two entries: the learn item and the
    // sub-menu.
    juce::PopupMenu::MenuItemIterator top(m);
    ASSERT_TRUE(top.next());
    ASSERT_TRUE(top.next());
    EXPECT_EQ(top.getItem().text, "Assign MIDI CC");
    EXPECT_NE(top.getItem().subMenu, nullptr);
    EXPECT_FALSE(top.next()) << "no MPE, controller removal or macro items without their state";
}

TEST_F(BoundSliderWindow, ChoosingAControllerAssignsItAtOnceAndReplacesTheEarlierOne)
{
    auto& handler = rig->mc.getMidiControllerAutomationHandler();

    // The second pass starts with controller 64 assigned, so reading back 70 shows that the new
    // choice took its place instead of being added beside it.
    for (int number : { 64, 70 })
    {
        chooseFromMenu(*slider, Ids::assignControllerId + number);
        EXPECT_EQ(handler.getControllerNumberFor(rig->processor, 0), number);
        EXPECT_FALSE(handler.isLearning());
    }

    // Assigned now: ticked in the list, with an item that removes it.
    const auto& m = openMenu(*slider);
    // m refers to the presenter's copy of the last menu, which the next right-click overwrites.
    // Everything about this menu is therefore checked before the removal is chosen.
    EXPECT_TRUE(test::findMenuItem(m, 470)->isTicked);
    EXPECT_FALSE(test::findMenuItem(m, 464)->isTicked);
    EXPECT_EQ(textOf(m, Ids::removeControllerId), "Remove CC#70");

    chooseFromMenu(*slider, Ids::removeControllerId);
    EXPECT_EQ(handler.getControllerNumberFor(rig->processor, 0), -1);
}

TEST_F(BoundSliderWindow, LearnStartsAndCancelsTheHandlersLearningOfThisAttribute)
{
    auto& handler = rig->mc.getMidiControllerAutomationHandler();

    chooseFromMenu(*slider, Ids::learnControllerId);
    EXPECT_TRUE(handler.isLearning(rig->processor, 0));
    // openMenu answers with 0, a dismissal, so looking at the tick does not end the learning that
    // completeLearning needs next.
    EXPECT_TRUE(test::findMenuItem(openMenu(*slider), Ids::learnControllerId)->isTicked);

    // A controller that arrives now is assigned to the attribute.
    handler.completeLearning(21);
    EXPECT_EQ(handler.getControllerNumberFor(rig->processor, 0), 21);

    // The same item starts and cancels. It starts here because completeLearning ended the earlier
    // round; had learning still been on, this choice would have cancelled it and the next
    // assertion would fail.
    chooseFromMenu(*slider, Ids::learnControllerId);
    ASSERT_TRUE(handler.isLearning(rig->processor, 0));
    chooseFromMenu(*slider, Ids::learnControllerId);
    EXPECT_FALSE(handler.isLearning());
}

TEST_F(BoundSliderWindow, AControllerFilterListsOnlyItsNumbersAndExclusiveModeDisablesTakenOnes)
{
    auto& handler = rig->mc.getMidiControllerAutomationHandler();
    juce::BigInteger allowed;
    // setRange takes a start and a count: bits 1, 2 and 3 are set, which become the menu ids 401
    // to 403.
    allowed.setRange(1, 3, true);
    handler.setAllowedControllers(allowed);
    handler.setControllerLabel("Knob");

    // Attribute 1 holds controller 2.
    handler.startLearning(rig->processor, 1, { 0.0, 1.0 }, -1);
    // Controller 2 now belongs to an attribute other than the slider's, which is what makes it
    // count as taken.
    handler.completeLearning(2);

    for (bool exclusive : { false, true })
    {
        handler.setExclusive(exclusive);
        const auto& m = openMenu(*slider);
        EXPECT_EQ(test::menuIds(m), juce::Array<int>({ 401, 402, 403 })) << "no learn item with a filter";
        // The label replaces "MIDI CC" in the title, and the title is now a section header at the
        // top level, not the name of a sub-menu.
        EXPECT_EQ(headersOf(m), juce::StringArray("Assign Knob"));
        // The taken controller stays listed in both modes and is only disabled in the exclusive
        // one. Controller 1 is free, so it stays enabled either way.
        EXPECT_EQ(test::findMenuItem(m, 402)->isEnabled, !exclusive);
        EXPECT_TRUE(test::findMenuItem(m, 401)->isEnabled);
    }
}

TEST_F(BoundSliderWindow, WithCustomAutomationSlotsOnlyWidgetsBoundToASlotCanLearn)
{
    rig->mc.getCustomAutomationSlots().setCustomAutomationFromJSON(
        &rig->mc, juce::JSON::parse(R"([{"ID":"A1","min":0,"max":1,"connections":[]}])"));

    EXPECT_EQ(test::findMenuItem(openMenu(*slider), Ids::learnControllerId), nullptr);
    // Reads the menu opened just above without opening another. The presenter was still called, or
    // openMenu's own check would have failed, but there was no item to choose.
    EXPECT_TRUE(test::menuIds(menus.shownMenu).isEmpty());

    slider->bindToAutomationSlot("A1");
    EXPECT_NE(test::findMenuItem(openMenu(*slider), Ids::learnControllerId), nullptr);

    // The slot, not the attribute, is what the handler learns.
    chooseFromMenu(*slider, Ids::learnControllerId);
    // The handler is asked with the widget's lookup index, which is 0 for the only slot in the
    // list.
    EXPECT_TRUE(rig->mc.getMidiControllerAutomationHandler().isLearning(rig->processor, slider->getLookupIndex()));
    EXPECT_EQ(slider->getLookupIndex(), 0);
    rig->mc.getMidiControllerAutomationHandler().cancelLearning();
}

TEST_F(BoundSliderWindow, TheMpeGestureIsOfferedForTheWidgetsOwnModulatorWhileMpeIsOn)
{
    auto& mpe = rig->mc.getMidiControllerAutomationHandler().getMPEData();
    // The modulator is found by name: the slider is K1 and this one is K1MPE. Another id would
    // leave the slider without the gesture item.
    auto* gesture = new MPEModulator(&rig->mc, "K1MPE", 8, Modulation::GainMode);
    rig->synth->getGainChain()->getHandler()->add(gesture, nullptr);

    EXPECT_EQ(test::findMenuItem(openMenu(*slider), Ids::addMpeGestureId), nullptr) << "MPE is off";

    mpe.setEnabled(true);
    EXPECT_EQ(textOf(openMenu(*slider), Ids::addMpeGestureId), "Add MPE Gesture");
    // Looks at the same menu as the line above: adding and removing are alternatives, chosen by
    // whether the modulator is assigned.
    EXPECT_EQ(test::findMenuItem(menus.shownMenu, Ids::removeMpeGestureId), nullptr);

    chooseFromMenu(*slider, Ids::addMpeGestureId);
    EXPECT_TRUE(mpe.isAssigned(static_cast<Processor*>(gesture)));
    EXPECT_EQ(textOf(openMenu(*slider), Ids::removeMpeGestureId), "Remove MPE Gesture");

    chooseFromMenu(*slider, Ids::removeMpeGestureId);
    EXPECT_FALSE(mpe.isAssigned(static_cast<Processor*>(gesture)));

    // Another widget's name finds no modulator of its own.
    slider->setName("K2");
    // MPE is still on here, so the item is gone because of the new name and not because of the
    // switch.
    EXPECT_EQ(test::findMenuItem(openMenu(*slider), Ids::addMpeGestureId), nullptr);
    mpe.setEnabled(false);
}

TEST_F(BoundSliderWindow, NamedMacrosCanBeConnectedAndTheConnectedOneRemoved)
{
    auto* macros = rig->mc.getMacroChain();
    macros->getMacroControlData(0)->setMacroName("Cutoff");
    macros->getMacroControlData(2)->setMacroName("Drive");
    // Leaves a gap between two named macros, to show that an item's id follows the macro's index
    // and not its place in the menu.
    macros->getMacroControlData(1)->setMacroName({});

    // The names are already set, but macrosNamed is still off, and that flag decides whether
    // macros are offered at all.
    EXPECT_TRUE(headersOf(openMenu(*slider)).isEmpty()) << "unnamed macros are not offered";

    rig->mc.getMacroManager().macrosNamed = true;
    const auto& m = openMenu(*slider);
    EXPECT_TRUE(headersOf(m).contains("Assign Macro"));
    EXPECT_EQ(textOf(m, Ids::connectMacroId + 0), "Connect to Cutoff");
    EXPECT_EQ(textOf(m, Ids::connectMacroId + 2), "Connect to Drive");
    EXPECT_EQ(test::findMenuItem(m, Ids::connectMacroId + 1), nullptr);

    chooseFromMenu(*slider, Ids::connectMacroId + 2);
    // The record is looked up by processor and attribute index, the same pair the slider is bound
    // to. Null would mean that the choice never reached macro 2, so the test stops before using
    // it.
    auto* record = macros->getMacroControlData(2)->getParameterWithProcessorAndIndex(rig->processor, 0);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->isReadOnly());
    EXPECT_EQ(record->getParameterName(), "K1");
    EXPECT_EQ(slider->getConnectedMacro(), 2);
    EXPECT_TRUE(slider->getMacroBadge().isVisible());
    EXPECT_EQ(slider->getMacroBadge().getNumber(), 3) << "macros count from 1 on the badge";

    // Connected: no learning and no other macros, only the removal.
    const auto& connected = openMenu(*slider);
    // Compares the whole list, so a learn, assign or connect item left over would fail here.
    EXPECT_EQ(test::menuIds(connected), juce::Array<int>({ Ids::removeMacroId }));
    EXPECT_EQ(textOf(connected, Ids::removeMacroId), "Remove Drive");

    // Removal does not depend on named macros: the item stays and only its text becomes general.
    rig->mc.getMacroManager().macrosNamed = false;
    EXPECT_EQ(textOf(openMenu(*slider), Ids::removeMacroId), "Remove Macro control");

    chooseFromMenu(*slider, Ids::removeMacroId);
    EXPECT_EQ(macros->getMacroIndexFor(rig->processor, 0), -1);
    EXPECT_EQ(slider->getConnectedMacro(), -1);
    EXPECT_FALSE(slider->getMacroBadge().isVisible());
}

TEST_F(BoundSliderWindow, ModulationSourcesAreListedWithTheirStateAndChoicesGoToTheirOwner)
{
    TestModulation modulation;
    slider->setModulationMenuData(modulation.data);

    const auto& m = openMenu(*slider);
    EXPECT_TRUE(headersOf(m).contains("Modulation for Cutoff"));

    struct Case
    {
        int id;
        const char* text;
        bool enabled, ticked;
    };

    // Ids run from 301 in the order of sourceNames, with 300 for the editor. Env is enabled
    // although it cannot be connected again, since choosing it disconnects it. Velocity is
    // neither, so it is listed but disabled.
    for (const auto& c : { Case { 301, "Connect to LFO", true, false }, Case { 302, "Connect to Env", true, true },
                           Case { 303, "Connect to Velocity", false, false }, Case { 300, "Edit connections", true, false } })
    {
        auto* item = test::findMenuItem(m, c.id);
        ASSERT_NE(item, nullptr) << c.id;
        EXPECT_EQ(item->text, c.text);
        EXPECT_EQ(item->isEnabled, c.enabled) << c.id;
        EXPECT_EQ(item->isTicked, c.ticked) << c.id;
    }

    // The owner gets the source index and the opposite of its present state: 302 is source 1,
    // connected, so add is false; 301 is source 0, not connected, so add is true.
    chooseFromMenu(*slider, 302);
    chooseFromMenu(*slider, 301);
    ASSERT_EQ(modulation.toggles.size(), 2);
    EXPECT_EQ(modulation.toggles[0], std::make_pair(1, false)) << "a connected source is disconnected";
    EXPECT_EQ(modulation.toggles[1], std::make_pair(0, true));

    chooseFromMenu(*slider, Ids::editModulationId);
    EXPECT_EQ(modulation.editorOpenedFor, "Cutoff");

    // The slider shares this data object and reads it when the menu opens, so the change shows
    // without setting the data again.
    modulation.data->connectionEditor = nullptr;
    EXPECT_EQ(test::findMenuItem(openMenu(*slider), Ids::editModulationId), nullptr);
}

TEST_F(BoundSliderWindow, RightAndCtrlClicksOpenTheMenuOnlyWhenItIsEnabledAndNeverMoveTheValue)
{
    const auto centre = window->input.centreOf(*slider);

    window->input.rightPress(centre);
    ASSERT_TRUE(test::pumpUntil([&] { return menus.numShown == 1; }));
    EXPECT_EQ(menus.target, slider.get());

    // Keeps the next press from being counted as the second half of a double-click.
    window->input.waitOutDoubleClick();
    window->input.click(centre, juce::ModifierKeys::ctrlModifier);
    ASSERT_TRUE(test::pumpUntil([&] { return menus.numShown == 2; }));

    slider->setContextMenuEnabled(false);
    window->input.waitOutDoubleClick();
    window->input.rightPress(centre);
    // A menu that must not come cannot be waited for, so messages run for a fixed time before the
    // count is checked.
    test::pumpMessages(50);
    EXPECT_EQ(menus.numShown, 2);

    // Still the default after three presses, in the slider and in the processor alike.
    EXPECT_NEAR(slider->getValue(), 0.25, 1e-9);
    EXPECT_NEAR(attribute(0), 0.25f, 1e-9f);
}

TEST_F(BoundSliderWindow, ARightMouseDownOpensTheMenuOfButtonsAndComboBoxesWithoutSwitchingThem)
{
    auto& plain = addButton(1, "B1", { 150, 20, 100, 28 });
    auto& momentary = addButton(3, "B2", { 150, 60, 100, 28 });
    momentary.setMomentary(true);
    auto& box = addCombo({ 150, 100, 100, 28 });
    // Changing the attribute without notification does not reach the box, so it is refreshed by
    // hand. It then shows id 2, item B, which must survive the right-click.
    rig->processor->setAttribute(2, 2.0f, juce::dontSendNotification);
    box.refreshFromAttribute(juce::dontSendNotification);

    juce::Component* widgets[] = { &plain, &momentary, &box };

    for (auto* w : widgets)
    {
        // Counting from the present number makes each widget account for exactly one menu of its
        // own.
        const int before = menus.numShown;
        window->input.waitOutDoubleClick();
        window->input.rightPress(window->input.centreOf(*w));
        ASSERT_TRUE(test::pumpUntil([&] { return menus.numShown == before + 1; })) << w->getName();
        EXPECT_EQ(menus.target, w);
        EXPECT_EQ(test::menuIds(menus.shownMenu)[0], Ids::learnControllerId);
    }

    EXPECT_FALSE(plain.getToggleState());
    EXPECT_FALSE(momentary.getToggleState());
    EXPECT_EQ(attribute(1), 0.0f);
    EXPECT_EQ(attribute(3), 0.0f);
    EXPECT_EQ(box.getSelectedId(), 2);
    EXPECT_FALSE(box.isPopupActive()) << "the item list stays closed";

    // A button's menu choice reaches the handler for the button's own attribute.
    chooseFromMenu(plain, Ids::assignControllerId + 12);
    // Attribute 1 is the button's; the fixture's slider sits on 0, so a choice sent to the wrong
    // widget would show.
    EXPECT_EQ(rig->mc.getMidiControllerAutomationHandler().getControllerNumberFor(rig->processor, 1), 12);
}

TEST_F(BoundSliderWindow, AChoiceThatArrivesAfterTheWidgetWentDoesNothing)
{
    struct HoldingPresenter : public PopupLookAndFeel::MenuPresenter
    {
        // Takes the place of the fixture's presenter. As a local it is destroyed before the
        // fixture's, so the two are put back in reverse order.
        HoldingPresenter() : previous(PopupLookAndFeel::setMenuPresenter(this)) {}
        ~HoldingPresenter() override { PopupLookAndFeel::setMenuPresenter(previous); }
        // Keeps the callback instead of answering, which lets the test decide when the choice
        // arrives.
        void showMenu(const juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void(int)> r) override { later = r; }
        PopupLookAndFeel::MenuPresenter* previous;
        std::function<void(int)> later;
    } holding;

    // Opened directly, because chooseFromMenu waits for the fixture's presenter to count a menu
    // and that one is not installed now.
    slider->openContextMenu();
    ASSERT_TRUE(holding.later != nullptr);
    // The widget goes while its menu is still unanswered. TearDown resets the pointer again, which
    // does nothing once it is empty.
    slider.reset();
    holding.later(Ids::assignControllerId + 5);
    // With the slider alive, this answer would have assigned controller 5.
    EXPECT_EQ(rig->mc.getMidiControllerAutomationHandler().getNumAssignments(), 0);
}
