#pragma once

#include "ui/widgets/ChoosingMenuPresenter.h"
#include "ui/widgets/MvComboBox.h"
#include "ui/widgets/MvSlider.h"
#include "ui/widgets/MvToggleButton.h"
#include "ui/widgets/WidgetScriptRig.h"
#include "ui/widgets/WidgetWindow.h"

#include "controller/MainController.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "toolkit/lookandfeel/DeviceTypes.h"

#include <gtest/gtest.h>

namespace mivo::test
{
/** The ids of a menu's items, sub-menus included, in order. */
inline juce::Array<int> menuIds(const juce::PopupMenu& menu)
{
    juce::Array<int> ids;

    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().itemID != 0)
            ids.add(it.getItem().itemID);

    return ids;
}

/** The item with that id, sub-menus included, or null. */
inline const juce::PopupMenu::Item* findMenuItem(const juce::PopupMenu& menu, int id)
{
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().itemID == id)
            return &it.getItem();

    return nullptr;
}

/** Sets the engine's device type while it lives. */
struct ScopedDeviceType
{
    explicit ScopedDeviceType(DeviceType t) : previous(getCurrentDeviceType()) { setCurrentDeviceType((int) t); }
    ~ScopedDeviceType() { setCurrentDeviceType(previous); }
    int previous;
};
} // namespace mivo::test

/** A knob "K1" bound to attribute 0 (0..1, default 0.25) of a real interface script processor,
    in a real window, with menus answered by the test. Outside any namespace: the tests of
    several files derive from it in one unity batch. */
class BoundSliderWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MIVO_SKIP_WITHOUT_DISPLAY();
        rig = std::make_unique<mivo::test::WidgetScriptRig>();
        window = std::make_unique<mivo::test::WidgetWindow>();
        slider = std::make_unique<mivo::MvSlider>("K1");
        slider->bindToAttribute(rig->processor, 0, "K1");
        slider->setDisplayMode(mivo::MvSlider::Linear, 0.0, 1.0, mivo::MvSlider::notGiven, 0.01);
        slider->setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        slider->setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
        slider->refreshFromAttribute(juce::dontSendNotification);
        window->add(*slider, { 20, 20, 80, 80 });
        rig->mc.getControlUndoManager()->clearUndoHistory();
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        slider.reset();
        buttons.clear();
        combo.reset();
        window.reset();
        // The copy of the last menu names the controller's shared look-and-feel: it goes first.
        menus.shownMenu = juce::PopupMenu();
        rig.reset();
    }

    mivo::MvToggleButton& addButton(int attributeIndex, const juce::String& name, juce::Rectangle<int> bounds)
    {
        auto* b = buttons.add(new mivo::MvToggleButton(name));
        b->bindToAttribute(rig->processor, attributeIndex, name);
        b->refreshFromAttribute(juce::dontSendNotification);
        window->add(*b, bounds);
        return *b;
    }

    /** "C1" on attribute 2 with the items A, B and C. */
    mivo::MvComboBox& addCombo(juce::Rectangle<int> bounds)
    {
        combo = std::make_unique<mivo::MvComboBox>("C1");
        combo->addItemList({ "A", "B", "C" }, 1);
        combo->bindToAttribute(rig->processor, 2, "C1");
        combo->refreshFromAttribute(juce::dontSendNotification);
        window->add(*combo, bounds);
        return *combo;
    }

    float attribute(int index) const { return rig->processor->getAttribute(index); }

    /** Right-clicks the widget and answers the menu with the id (0 dismisses it). */
    void chooseFromMenu(juce::Component& widget, int id)
    {
        menus.choice = id;
        const int before = menus.numShown;
        window->input.waitOutDoubleClick();
        window->input.rightPress(window->input.centreOf(widget));
        EXPECT_TRUE(mivo::test::pumpUntil([&] { return menus.numShown > before; })) << "no menu for " << id;
        mivo::test::pumpMessages(10);
        menus.choice = 0;
    }

    /** The menu a right-click on the widget shows now (dismissed). */
    const juce::PopupMenu& openMenu(juce::Component& widget)
    {
        chooseFromMenu(widget, 0);
        return menus.shownMenu;
    }

    std::unique_ptr<mivo::test::WidgetScriptRig> rig;
    std::unique_ptr<mivo::test::WidgetWindow> window;
    std::unique_ptr<mivo::MvSlider> slider;
    juce::OwnedArray<mivo::MvToggleButton> buttons;
    std::unique_ptr<mivo::MvComboBox> combo;
    /** Answers every menu; the choice is set per menu by chooseFromMenu. */
    mivo::test::ChoosingMenuPresenter menus { 0 };
};
