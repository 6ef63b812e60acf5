// The engine toggle button and combo box bound to a real interface script processor, driven by
// mouse events in a real window.

#include "ui/widgets/ChoosingMenuPresenter.h"
#include "ui/widgets/MvComboBox.h"
#include "ui/widgets/MvToggleButton.h"
#include "ui/widgets/WidgetScriptRig.h"
#include "ui/widgets/WidgetWindow.h"

#include <gtest/gtest.h>

using namespace mivo;

// Outside the anonymous namespace: the tests derive from it in a unity batch.
class ButtonWindow : public ::testing::Test
{
protected:
    // The undo history is cleared last, so the undo counts in the tests start from nothing,
    // whatever building the rig has recorded.
    void SetUp() override
    {
        MIVO_SKIP_WITHOUT_DISPLAY();
        rig = std::make_unique<test::WidgetScriptRig>();
        window = std::make_unique<test::WidgetWindow>();
        rig->mc.getControlUndoManager()->clearUndoHistory();
    }

    // Widgets go first: they are children of the window and bound to the rig's processor, so both
    // must outlive them. After a skipped set-up the pointers are still null, and resetting them
    // does nothing.
    void TearDown() override
    {
        buttons.clear();
        combo.reset();
        window.reset();
        rig.reset();
    }

    // The fixture owns the button, so the reference holds until TearDown. Binding comes before the
    // refresh, which takes the attribute's present value as the starting state without a
    // notification.
    MvToggleButton& addButton(int attribute, const juce::String& name, juce::Rectangle<int> bounds)
    {
        auto* b = buttons.add(new MvToggleButton(name));
        b->bindToAttribute(rig->processor, attribute, name);
        b->refreshFromAttribute(juce::dontSendNotification);
        window->add(*b, bounds);
        return *b;
    }

    // Reads the processor and not the widget, so a test can tell a value that was written from one
    // that is merely displayed.
    float attribute(int i) const { return rig->processor->getAttribute(i); }

    std::unique_ptr<test::WidgetScriptRig> rig;
    std::unique_ptr<test::WidgetWindow> window;
    juce::OwnedArray<MvToggleButton> buttons;
    std::unique_ptr<MvComboBox> combo;
};

TEST_F(ButtonWindow, TheStateFollowsTheAttributeFromAHalfUp)
{
    auto& b = addButton(1, "B1", { 10, 10, 128, 28 });

    // 0.5 and 0.49 lie on either side of the threshold. The attribute is written without a
    // notification, so the button is refreshed by hand before its state is read.
    for (auto [value, on] : { std::pair { 0.5f, true }, { 0.49f, false }, { 1.0f, true }, { 0.0f, false } })
    {
        rig->processor->setAttribute(1, value, juce::dontSendNotification);
        b.refreshFromAttribute(juce::dontSendNotification);
        EXPECT_EQ(b.getToggleState(), on) << value;
    }

    EXPECT_EQ(b.getValueRange().start, 0.0);
    EXPECT_EQ(b.getValueRange().end, 1.0);
    EXPECT_EQ(b.getValueRange().interval, 1.0);
}

TEST_F(ButtonWindow, AClickTogglesTheAttributeAndRunsOnControlWithEachState)
{
    auto& b = addButton(1, "B1", { 10, 10, 128, 28 });
    // The rig may already hold calls from its set-up, so the test counts and indexes from here.
    const auto before = rig->calls().size();

    auto& undo = *rig->mc.getControlUndoManager();

    for (int i = 0; i < 3; ++i)
    {
        // The controller's 500 ms transaction timer would separate gestures this far apart.
        undo.beginNewTransaction();
        // Without this pause two clicks in a row could be taken for a double-click.
        window->input.waitOutDoubleClick();
        window->input.click(window->input.centreOf(b));
        EXPECT_EQ(undo.getNumActionsInCurrentTransaction(), 1) << i;
        // Starting from off, the clicks give on, off, on, hence the values 1, 0, 1.
        const bool on = i % 2 == 0;
        EXPECT_EQ(b.getToggleState(), on) << i;
        EXPECT_EQ(attribute(1), on ? 1.0f : 0.0f) << i;
    }

    // The script callbacks may arrive after the clicks have returned, so the list is copied once
    // all three are in.
    ASSERT_TRUE(rig->waitForCalls(before + 3));
    const auto calls = rig->calls();

    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(calls[before + i].name, "B1");
        EXPECT_EQ(calls[before + i].value, i % 2 == 0 ? 1.0 : 0.0);
    }

    // Each click is an undo step of its own.
    EXPECT_TRUE(undo.undo());
    // The clicks left 1, 0, 1: undoing the third brings back 0, undoing the second brings back 1.
    EXPECT_EQ(attribute(1), 0.0f);
    EXPECT_TRUE(undo.undo());
    EXPECT_EQ(attribute(1), 1.0f);

    // A right-click does not switch it: it opens the context menu.
    const test::ChoosingMenuPresenter menus(0);
    window->input.waitOutDoubleClick();
    window->input.rightPress(window->input.centreOf(b));
    // The menu can come up after the press has returned, so messages are pumped until the
    // presenter has counted it.
    EXPECT_TRUE(test::pumpUntil([&] { return menus.numShown == 1; }));
    EXPECT_EQ(attribute(1), 1.0f);
}

TEST_F(ButtonWindow, ARadioGroupClearsTheOtherButtons)
{
    auto& b1 = addButton(1, "B1", { 10, 10, 100, 28 });
    auto& b2 = addButton(3, "B2", { 120, 10, 100, 28 });
    auto& b3 = addButton(4, "B3", { 230, 10, 100, 28 });

    // Buttons group by having the same parent and the same non-zero id; the number 7 itself has no
    // meaning.
    for (auto* b : { &b1, &b2, &b3 })
        b->setRadioGroupId(7);

    struct Step
    {
        MvToggleButton* clicked;
        float b1, b2, b3;
    };

    // Each row gives the button to click and the three attributes expected afterwards. The last
    // row clicks B2 while it is already on: in a group it stays on, where a lone button would
    // switch off.
    const Step steps[] = { { &b1, 1, 0, 0 }, { &b3, 0, 0, 1 }, { &b2, 0, 1, 0 }, { &b2, 0, 1, 0 } };

    for (const auto& s : steps)
    {
        window->input.waitOutDoubleClick();
        window->input.click(window->input.centreOf(*s.clicked));
        // Attributes and toggle states are both checked, because a button cleared by its group
        // must also write 0 to its own attribute.
        EXPECT_EQ(attribute(1), s.b1) << s.clicked->getName();
        EXPECT_EQ(attribute(3), s.b2) << s.clicked->getName();
        EXPECT_EQ(attribute(4), s.b3) << s.clicked->getName();
        EXPECT_EQ(b1.getToggleState(), s.b1 > 0.5f);
        EXPECT_EQ(b2.getToggleState(), s.b2 > 0.5f);
        EXPECT_EQ(b3.getToggleState(), s.b3 > 0.5f);
    }
}

TEST_F(ButtonWindow, AMomentaryButtonIsOnOnlyWhilePressed)
{
    auto& b = addButton(1, "B1", { 10, 10, 128, 28 });
    b.setMomentary(true);
    const auto before = rig->calls().size();
    const auto centre = window->input.centreOf(b);

    auto& undo = *rig->mc.getControlUndoManager();
    window->input.press(centre);
    EXPECT_TRUE(b.getToggleState());
    EXPECT_EQ(attribute(1), 1.0f);
    // Starting a transaction between press and release puts the two writes into separate undo
    // steps, so the count further down covers the release alone.
    undo.beginNewTransaction();

    window->input.drag(centre.translated(3.0f, 0.0f));
    EXPECT_TRUE(b.getToggleState()) << "still held";

    window->input.release(centre.translated(3.0f, 0.0f));
    EXPECT_FALSE(b.getToggleState());
    EXPECT_EQ(attribute(1), 0.0f);

    ASSERT_TRUE(rig->waitForCalls(before + 2));
    EXPECT_EQ(rig->calls()[before].value, 1.0);
    EXPECT_EQ(rig->calls()[before + 1].value, 0.0);

    // On and off are one undo step each.
    EXPECT_EQ(undo.getNumActionsInCurrentTransaction(), 1);
    // This takes back the release, so the attribute returns to the pressed value 1 although the
    // mouse button is up.
    EXPECT_TRUE(undo.undo());
    EXPECT_EQ(attribute(1), 1.0f);

    // A right-click on a momentary button does not switch it.
    rig->processor->setAttribute(1, 0.0f, juce::dontSendNotification);
    b.refreshFromAttribute(juce::dontSendNotification);
    const test::ChoosingMenuPresenter menus(0);
    window->input.waitOutDoubleClick();
    window->input.rightPress(centre);
    EXPECT_TRUE(test::pumpUntil([&] { return menus.numShown == 1; })) << "the context menu instead";
    EXPECT_FALSE(b.getToggleState());
    EXPECT_EQ(attribute(1), 0.0f);
}

TEST_F(ButtonWindow, DisabledButtonsIgnoreClicks)
{
    auto& b = addButton(1, "B1", { 10, 10, 128, 28 });
    b.setScriptEnabled(false);
    b.refreshFromAttribute(juce::dontSendNotification);
    EXPECT_FALSE(b.isEnabled());

    // The button starts at 0, so a click that got through would show as 1 in both the state and
    // the attribute.
    window->input.click(window->input.centreOf(b));
    EXPECT_FALSE(b.getToggleState());
    EXPECT_EQ(attribute(1), 0.0f);
}

//==============================================================================
namespace
{
/** The popup menu window that is showing now, other than the test window. */
juce::Component* findMenuWindow(const juce::Component& except)
{
    // Gives null when no other showing window has children. The combo box test relies on that
    // twice: to wait for the menu to open and to wait for it to close.
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent(i); c != &except && c->isShowing() && c->getNumChildComponents() > 0)
            return c;

    return nullptr;
}

/** The menu's item rows, top to bottom. */
juce::Array<juce::Component*> menuItems(juce::Component& menu)
{
    // Child order need not be the order on screen, so the rows are sorted by their y position.
    // Index 0 is then the top row.
    juce::Array<juce::Component*> items;

    for (auto* c : menu.getChildren())
        if (c->isVisible() && c->getHeight() > 0)
            items.add(c);

    std::sort(items.begin(), items.end(), [](auto* a, auto* b) { return a->getY() < b->getY(); });
    return items;
}
} // namespace

TEST_F(ButtonWindow, AComboBoxFollowsTheRoundedAttribute)
{
    combo = std::make_unique<MvComboBox>("C1");
    combo->addItemList({ "A", "B", "C" }, 1);
    combo->bindToAttribute(rig->processor, 2, "C1");

    struct Case
    {
        float attribute;
        int id;
    };

    // 2.6 rounds to 3 and 1.4 to 1. No item has the id 7, so the selection becomes 0, which means
    // none; the 2.0 after it shows that the box recovers from that.
    for (auto c : { Case { 2.6f, 3 }, Case { 1.0f, 1 }, Case { 1.4f, 1 }, Case { 7.0f, 0 }, Case { 2.0f, 2 } })
    {
        rig->processor->setAttribute(2, c.attribute, juce::dontSendNotification);
        combo->refreshFromAttribute(juce::dontSendNotification);
        EXPECT_EQ(combo->getSelectedId(), c.id) << c.attribute;
    }

    // The range runs from the first item id to the last, here 1 to 3.
    EXPECT_EQ(combo->getValueRange().start, 1.0);
    EXPECT_EQ(combo->getValueRange().end, 3.0);
}

TEST_F(ButtonWindow, AComboBoxSelectionFromItsMenuSendsTheItemId)
{
    combo = std::make_unique<MvComboBox>("C1");
    combo->addItemList({ "A", "B", "C" }, 1);
    combo->bindToAttribute(rig->processor, 2, "C1");
    combo->refreshFromAttribute(juce::dontSendNotification);
    window->add(*combo, { 10, 10, 128, 32 });
    const auto before = rig->calls().size();

    // Row indices, not ids: rows 2, 0, 1 carry the ids 3, 1, 2. Neighbouring picks differ, so each
    // one changes the selection left by the pick before.
    for (int item : { 2, 0, 1 })
    {
        window->input.waitOutDoubleClick();
        window->input.click(window->input.centreOf(*combo));

        // The menu window can be deleted while messages are pumped. The safe pointer then turns
        // null, which is why it is tested again after the pause.
        juce::Component::SafePointer<juce::Component> menu;
        ASSERT_TRUE(test::pumpUntil([&] { return (menu = findMenuWindow(window->content)) != nullptr; }, 2000));
        test::pumpMessages(100);
        ASSERT_NE(menu, nullptr);
        const auto items = menuItems(*menu);
        ASSERT_EQ(items.size(), 3);

        // The menu reads the pointer through its own window; it triggers an item the pointer
        // has rested on for a moment.
        auto* peer = menu->getPeer();
        // The rows are direct children of the menu window, so their bounds are already in the
        // coordinates its peer expects.
        const auto target = items[item]->getBounds().getCentre().toFloat();
        // Event times continue from the input helper's clock in steps of 20 ms and are handed back
        // afterwards, so later clicks do not lie in the past.
        auto t = window->input.time;
        auto send = [&](juce::ModifierKeys mods) {
            juce::ModifierKeys::currentModifiers = mods;
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, target, mods,
                                   juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                   t += 20);
        };
        // A move without buttons first, then the rest on the item, then press and release at the
        // same spot.
        send({});
        test::pumpMessages(300);
        send(juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
        send({});
        window->input.time = t;

        ASSERT_TRUE(test::pumpUntil([&] { return findMenuWindow(window->content) == nullptr; }, 2000));
        // The list was added with ids from 1, so row 2 selects id 3 and writes 3.0 to the
        // attribute.
        EXPECT_EQ(combo->getSelectedId(), item + 1);
        EXPECT_EQ(attribute(2), (float) (item + 1));
    }

    ASSERT_TRUE(rig->waitForCalls(before + 3));
    const auto calls = rig->calls();
    EXPECT_EQ(calls[before].name, "C1");
    EXPECT_EQ(calls[before].value, 3.0);
    EXPECT_EQ(calls[before + 1].value, 1.0);
    EXPECT_EQ(calls[before + 2].value, 2.0);
}
