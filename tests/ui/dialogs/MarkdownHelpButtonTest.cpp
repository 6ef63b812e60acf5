/*
 * Checks the help button in two ways: its placement arithmetic and its tie to an owner component
 * run on plain components, while the pop-up tests open a real desktop window. HelpWindow supplies
 * that window and the field the button hangs on, and openBox finds the call-out from outside, so a
 * test can compare it with what the button itself reports. Opening and closing arrive through the
 * message loop, so each click is followed by pumping messages until the box appears or goes, or
 * for a fixed span where nothing should open.
 */
#include "common/TestHelpers.h"
#include "ui/lookandfeel/GlContextHolder.h"
#include "toolkit_gui/GuiTestSupport.h"
#include "toolkit_gui/PeerEvents.h"
#include "ui/dialogs/MarkdownHelpButton.h"

#include <gtest/gtest.h>

using namespace mivo;
using namespace mivo::test;

namespace
{
/** A top-level window of the engine's kind with one field the help is attached to. */
struct HelpWindow : public juce::Component,
                    public TopLevelWindowWithOptionalOpenGL
{
    HelpWindow()
    {
        setBounds(50, 50, 600, 800);
        addAndMakeVisible(field);
        field.setBounds(100, 100, 200, 24);
        addToDesktop(0);
        setVisible(true);
        // The wait for the window to show is bounded and its result is not checked here; a window
        // that fails to appear shows up later as a failed wait in the test.
        pumpUntil([this] { return isShowing(); }, 2000);
    }

    ~HelpWindow() override { removeFromDesktop(); }

    juce::Component field;
};

/** The call-out box shown inside the window (or on the desktop). */
juce::CallOutBox* openBox(juce::Component* window = nullptr)
{
    // Children of the window come first. When none is a call-out, the search goes on to the
    // desktop, so a null result means that neither place holds one.
    if (window != nullptr)
        for (auto* c : window->getChildren())
            if (auto* box = dynamic_cast<juce::CallOutBox*>(c))
                return box;

    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::CallOutBox*>(juce::Desktop::getInstance().getComponent(i)))
            return box;

    return nullptr;
}
} // namespace

TEST(MarkdownHelpButton, SitsWhereItsAttachmentSays)
{
    const juce::Rectangle<int> wide(100, 50, 200, 24), narrow(100, 50, 10, 24);
    // The button is 16 pixels square. Centred on the wide owner gives x = 100 + (200 - 16) / 2 =
    // 192 and y = 50 + (24 - 16) / 2 = 54; InsideRight leaves 2 pixels, 300 - 16 - 2 = 282. On the
    // narrow owner both inside types give 100 + (10 - 16) / 2 = 97.
    const struct { MarkdownHelpButton::AttachmentType type; juce::Rectangle<int> owner; juce::Point<int> expected; } cases[] = {
        { MarkdownHelpButton::Centred, wide, { 192, 54 } },
        { MarkdownHelpButton::InsideLeft, wide, { 102, 54 } },
        { MarkdownHelpButton::InsideRight, wide, { 282, 54 } },
        { MarkdownHelpButton::AboveRight, wide, { 284, 34 } },
        { MarkdownHelpButton::OutsideLeft, wide, { 80, 52 } },
        // Narrower than 20 pixels: centred on the owner.
        { MarkdownHelpButton::InsideLeft, narrow, { 97, 54 } },
        { MarkdownHelpButton::InsideRight, narrow, { 97, 54 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ(MarkdownHelpButton::getPositionFor(c.owner, c.type), c.expected) << (int) c.type;
}

TEST(MarkdownHelpButton, FollowsItsOwnerAndGoesWithIt)
{
    juce::Component parent;
    auto* owner = new juce::Component();
    parent.addAndMakeVisible(owner);
    owner->setBounds(10, 30, 100, 20);

    auto* button = MarkdownHelpButton::createAndAttach(owner, "# Help");
    EXPECT_EQ(button->getParentComponent(), &parent);
    // Without a type the button sits above the right edge: x = 10 + 100 - 16 = 94 and y = 30 - 16
    // = 14.
    EXPECT_EQ(button->getBounds(), juce::Rectangle<int>(94, 14, 16, 16));
    EXPECT_FALSE(button->getWantsKeyboardFocus());

    owner->setTopLeftPosition(50, 60);
    EXPECT_EQ(button->getPosition(), juce::Point<int>(134, 44));
    owner->setVisible(false);
    EXPECT_FALSE(button->isVisible());
    owner->setVisible(true);
    EXPECT_TRUE(button->isVisible());

    // The raw pointer dangles once the owner is deleted, so the check after it goes through a
    // SafePointer, which turns null when its component dies.
    juce::Component::SafePointer<juce::Component> safe(button);
    delete owner;
    EXPECT_EQ(safe.getComponent(), nullptr) << "the button deletes itself with its owner";
    EXPECT_EQ(parent.getNumChildComponents(), 0);
}

TEST(MarkdownHelpButton, AClickOpensTheHelpAndASecondClosesIt)
{
    ASSERT_TRUE(hasDisplay()) << "needs a display: run under xvfb-run";
    HelpWindow window;
    // Declared after the window, so it is destroyed first. If the field died first, the button
    // would delete itself and this pointer would free it again.
    std::unique_ptr<MarkdownHelpButton> button(MarkdownHelpButton::createAndAttach(&window.field, "# Help\nSome text."));
    PeerEvents input(window);

    input.click(input.centreOf(*button));
    ASSERT_TRUE(pumpUntil([&] { return openBox(&window) != nullptr; }, 2000));
    EXPECT_EQ(button->getPopup(), openBox(&window));
    auto* content = openBox(&window)->getChildComponent(0);
    ASSERT_NE(dynamic_cast<MarkdownHelpButton::MarkdownHelp*>(content), nullptr);
    EXPECT_EQ(content->getWidth(), 440);

    // A second click that came too soon would count as part of a double click instead of a click
    // of its own.
    input.waitOutDoubleClick();
    input.click(input.centreOf(*button));
    EXPECT_TRUE(pumpUntil([&] { return openBox(&window) == nullptr; }, 2000));
}

TEST(MarkdownHelpButton, LongHelpScrollsInASevenHundredPixelView)
{
    ASSERT_TRUE(hasDisplay()) << "needs a display: run under xvfb-run";
    HelpWindow window;
    juce::String text = "# Long help\n";

    for (int i = 0; i < 80; ++i)
        text << "Paragraph " << i << " of the help text.\n\n";

    std::unique_ptr<MarkdownHelpButton> button(MarkdownHelpButton::createAndAttach(&window.field, text));
    button->triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return openBox(&window) != nullptr; }, 2000));

    auto* viewport = dynamic_cast<juce::Viewport*>(openBox(&window)->getChildComponent(0));
    ASSERT_NE(viewport, nullptr);
    EXPECT_EQ(viewport->getHeight(), 700);
    EXPECT_GT(viewport->getViewedComponent()->getHeight(), 700);
    EXPECT_FALSE(viewport->isHorizontalScrollBarShown());

    openBox(&window)->dismiss();
    pumpUntil([&] { return openBox(&window) == nullptr; }, 2000);
}

TEST(MarkdownHelpButton, WithoutAnEngineWindowOrTextNothingOpens)
{
    juce::Component parent, owner;
    parent.addAndMakeVisible(owner);
    MarkdownHelpButton button;
    button.attachTo(&owner, MarkdownHelpButton::Centred);
    // This first attempt has a plain parent and no text; the second adds the text, which leaves
    // the parent as the sole reason for nothing to open. triggerClick is asynchronous, hence the
    // pumping before each check.
    button.triggerClick();
    pumpMessages(30);
    EXPECT_EQ(openBox(&parent), nullptr);

    button.setHelpText("# Help");
    button.triggerClick();
    pumpMessages(30);
    EXPECT_EQ(openBox(&parent), nullptr);
    parent.removeChildComponent(&button);
}
