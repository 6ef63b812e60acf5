/*
 * Checks how PopupLookAndFeel::showAtComponent places a menu and hands back its answer, and which
 * font the menu looks use. The first test puts a ChoosingMenuPresenter in place, which records the
 * menu, target and area and answers with a preset id. The second has no presenter, so a real JUCE
 * menu opens and is found on the desktop, then driven by keys or dismissed. Answers arrive
 * asynchronously on the message loop, so the tests pump messages before they read them.
 */
#include "common/TestHelpers.h"
#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/widgets/ChoosingMenuPresenter.h"
#include "ui/widgets/GlobalMivoLookAndFeel.h"
#include "ui/widgets/WidgetWindow.h"

#include <gtest/gtest.h>

#include <optional>

using namespace mivo;
using mivo::test::pumpUntil;

namespace
{
juce::PopupMenu twoItems()
{
    juce::PopupMenu m;
    m.addItem(1, "One");
    m.addItem(2, "Two");
    return m;
}

/** The open menu window of JUCE's own menus. */
juce::Component* findMenuWindow()
{
    auto& desktop = juce::Desktop::getInstance();

    // JUCE puts a popup menu on the desktop as a component of its own, so it is looked up there by
    // name; null means that none is showing.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent(i); c->getName() == "menu" && c->isShowing())
            return c;

    return nullptr;
}

bool noMenuOpen()
{
    // Both signs must be gone: the modal state and the window on the desktop.
    return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0 && findMenuWindow() == nullptr;
}
} // namespace

TEST(PopupLookAndFeel, ShowAtComponentAnswersTheChosenIdThroughThePresenter)
{
    test::WidgetWindow window(300, 200);
    juce::Component target;
    window.add(target, { 40, 30, 80, 20 });

    // An id and a dismissal: the callback must run for 0 as well, not just for a chosen item.
    for (int choice : { 2, 0 })
    {
        test::ChoosingMenuPresenter presenter(choice);
        auto menu = twoItems();
        // Empty until the callback runs, which tells an answer of 0 from no answer yet.
        std::optional<int> result;
        PopupLookAndFeel::showAtComponent(menu, &target, true, [&](int r) { result = r; });

        ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
        EXPECT_EQ(*result, choice);
        EXPECT_EQ(presenter.getShownIds(), juce::Array<int>({ 1, 2 }));
        EXPECT_EQ(presenter.target, &target);
        EXPECT_EQ(presenter.area, target.getScreenBounds());
    }

    {
        test::ChoosingMenuPresenter presenter(0);
        auto menu = twoItems();
        juce::PopupMenu sub;
        sub.addItem(7, "Seven");
        menu.addSeparator();
        menu.addSubMenu("More", sub);
        PopupLookAndFeel::showAtComponent(menu, &target, true, {});
        EXPECT_EQ(presenter.numShown, 1);
        // The separator adds no id, and the submenu's item follows those of the parent.
        EXPECT_EQ(presenter.getShownIds(), juce::Array<int>({ 1, 2, 7 }));
        // Lets the pending answer run out while its presenter still exists; the empty callback
        // must be tolerated.
        test::pumpMessages(20);
    }

    // Not aligned: the menu opens at the mouse, while the target still decides parent and scale.
    juce::Desktop::setMousePosition(target.getScreenBounds().getCentre() + juce::Point<int>(7, 3));
    // The system may move the pointer with a delay, and the area checked below is taken from its
    // position.
    ASSERT_TRUE(pumpUntil([&] {
        return juce::Desktop::getMousePosition() == target.getScreenBounds().getCentre() + juce::Point<int>(7, 3);
    }));

    test::ChoosingMenuPresenter presenter(1);
    auto menu = twoItems();
    PopupLookAndFeel::showAtComponent(menu, &target, false, {});
    EXPECT_EQ(presenter.target, &target);
    // The area is an empty rectangle at the pointer: a position without a size.
    EXPECT_EQ(presenter.area, juce::Rectangle<int>().withPosition(juce::Desktop::getMousePosition()));
    test::pumpMessages(20); // the presenter's answer goes nowhere: no callback was given
}

// Without a presenter the menu is JUCE's own, asynchronous one, drawn with the look-and-feel.
TEST(PopupLookAndFeel, ShowAtComponentOpensARealMenuThatAnswersKeysOrZeroWhenDismissed)
{
    test::WidgetWindow window(300, 200);
    juce::Component target;
    window.add(target, { 40, 30, 80, 20 });
    GlobalMivoLookAndFeel laf;

    struct Case
    {
        // The number of entries is what counts, not their values: { 1, 1 } presses down twice and
        // return then picks the second item, id 2.
        std::vector<int> downPresses; // then return, or a dismissal when empty
        int expected;
    };

    for (const auto& c : { Case { { 1 }, 1 }, Case { { 1, 1 }, 2 }, Case { {}, 0 } })
    {
        auto menu = twoItems();
        menu.setLookAndFeel(&laf);
        std::optional<int> result;
        PopupLookAndFeel::showAtComponent(menu, &target, true, [&](int r) { result = r; });
        EXPECT_FALSE(result.has_value()) << "the answer never comes before the menu ran";

        juce::Component* menuWindow = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (menuWindow = findMenuWindow()) != nullptr; }));
        // The addresses are compared, so the window must use this very object and not another of
        // the same class.
        EXPECT_EQ(&menuWindow->getLookAndFeel(), &laf);

        if (c.downPresses.empty())
        {
            juce::PopupMenu::dismissAllActiveMenus();
        }
        else
        {
            for (size_t i = 0; i < c.downPresses.size(); ++i)
                menuWindow->keyPressed(juce::KeyPress(juce::KeyPress::downKey));

            menuWindow->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        }

        ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
        EXPECT_EQ(*result, c.expected);
        // The old window has to be gone before the next round, or findMenuWindow could return it;
        // after the last round, laf must outlive the menu that draws with it.
        ASSERT_TRUE(pumpUntil(noMenuOpen));
    }
}

TEST(PopupLookAndFeel, EveryMenuLookUsesLatoBold14)
{
    PopupLookAndFeel popup;
    AlertWindowLookAndFeel alert;
    GlobalMivoLookAndFeel global;

    // Called through the base pointer, so the font comes from each class's override, as it does
    // when JUCE draws a menu.
    for (auto* laf : std::initializer_list<juce::LookAndFeel_V3*> { &popup, &alert, &global })
    {
        const auto f = laf->getPopupMenuFont();
        // The same typeface object is expected, not merely one that goes by the same name.
        EXPECT_EQ(f.getTypefacePtr(), BuiltInTypefaces::sansBold.get());
        EXPECT_EQ(f.getTypefaceName(), "Lato");
        EXPECT_TRUE(f.getTypefaceStyle().containsIgnoreCase("bold")) << f.getTypefaceStyle();
        EXPECT_FLOAT_EQ(f.getHeight(), 14.0f);
    }
}
