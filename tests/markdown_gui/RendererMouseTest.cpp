/*
 * Sends simulated mouse events to a window showing markdown and checks which page the renderer
 * holds afterwards. Each target is first located inside its own component, a link by probing the
 * renderer and a button by its bounds, and its point is then converted to window coordinates. A
 * link click in the plain display is checked as soon as the event returns, while button clicks are
 * waited for by pumping messages until the url changes. A press that follows an earlier click
 * waits out the double-click time first.
 */
#include "PreviewRig.h"

#include "markdown/elements/FooterWithButtons.h"
#include "markdown/rendering/SimpleMarkdownDisplay.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
// Knows its pages by url alone and answers any other url with an empty string.
struct TwoPages : MarkdownParser::LinkResolver
{
    juce::String getContent(const MarkdownLinkRecord& l) override
    {
        const auto u = l.toString(MarkdownLinkRecord::UrlOnly);
        return u == "/manual/intro" ? "# Intro\n\nIntro text" : (u == "/a" ? "# A" : juce::String());
    }
    // The resolver has no state, so a fresh one is as good as a copy and the parser argument is
    // not needed.
    LinkResolver* clone(MarkdownParser*) const override { return new TwoPages(); }
    juce::Identifier getId() const override { return "TwoPages"; }
    int getPriority() const override { return 2; }
};

/** A point of the content where the renderer finds the link with that url. */
juce::Point<int> findLink(MarkdownRenderer& r, juce::Rectangle<float> area, const juce::String& url)
{
    // Probes on a grid of 3 by 2 pixels, row by row, so the first hit lies near the link's top
    // left. The result is moved one pixel inwards from that hit. With an area starting at 0, 0 a
    // found point is at least 1, 1, which lets callers read the origin as "not found".
    for (float y = area.getY(); y < area.getBottom(); y += 2.0f)
        for (float x = area.getX(); x < area.getRight(); x += 3.0f)
            if (r.getHyperLinkForPosition({ x, y }, area).url.toString(MarkdownLinkRecord::UrlOnly) == url)
                return { (int) x + 1, (int) y + 1 };

    return {};
}
} // namespace

TEST(SimpleMarkdownDisplayMouse, HoverShowsTheHandAndAClickFollowsTheLink)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    juce::Component window;
    window.setSize(420, 300);
    SimpleMarkdownDisplay display;
    window.addAndMakeVisible(display);
    display.setBounds(10, 10, 400, 280);
    display.getRenderer().setLinkResolver(new TwoPages());
    display.setText("See [Docs](/manual/intro) now");
    window.addToDesktop(0);
    window.setVisible(true);
    // The peer that takes the mouse events exists only once the window is on the desktop.
    ASSERT_TRUE(pumpUntil([&] { return window.isShowing(); }));

    auto& content = display.getContent();
    const auto onLink = findLink(display.getRenderer(), content.getLocalBounds().toFloat(), "/manual/intro");
    ASSERT_FALSE(onLink.isOrigin());

    PeerEvents events(window);
    events.mouse(window.getLocalPoint(&content, onLink).toFloat(), {});
    EXPECT_EQ(content.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));

    // "See " in front of the link is plain text.
    events.mouse(window.getLocalPoint(&content, juce::Point<int>(2, onLink.y)).toFloat(), {});
    EXPECT_EQ(content.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));

    events.click(window.getLocalPoint(&content, onLink).toFloat());
    EXPECT_EQ(display.getRenderer().getLastLink().toString(MarkdownLinkRecord::UrlOnly), "/manual/intro");
    EXPECT_EQ(display.getRenderer().getCurrentText(), "# Intro\n\nIntro text");

    // A right click on a link does not follow it.
    display.setText("See [Docs](/manual/intro) now");
    // Following the link replaced the text, so after the text is set again the link is looked up
    // anew.
    const auto again = findLink(display.getRenderer(), content.getLocalBounds().toFloat(), "/manual/intro");
    events.waitOutDoubleClick();
    events.rightPress(window.getLocalPoint(&content, again).toFloat());
    EXPECT_EQ(display.getRenderer().getCurrentText(), "See [Docs](/manual/intro) now");

    window.removeFromDesktop();
}

TEST(MarkdownPreview, TheFooterAndActionButtonsNavigateWhenClicked)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    PreviewRig rig;
    rig.preview->gotoLink("/alpha");

    MarkdownParser::FooterWithButtons* footer = nullptr;

    for (int i = 0; i < rig.renderer().getNumElements(); ++i)
        if (auto* f = dynamic_cast<MarkdownParser::FooterWithButtons*>(rig.renderer().getElement(i)))
            footer = f;

    ASSERT_NE(footer, nullptr);
    ASSERT_NE(footer->content, nullptr);
    auto& next = footer->content->nextButton;

    // The footer sits on the page, its Next names the page after this one.
    EXPECT_EQ(footer->content->getParentComponent(), &rig.content());
    EXPECT_EQ(next.getButtonText(), "Next: Beta");

    // The viewport limits the position to its lowest possible one. Scrolling comes before the
    // click because the button's window position depends on it.
    rig.preview->viewport.setViewPosition(0, rig.content().getHeight());
    pumpMessages(20);
    rig.events->click(rig.inWindow(next, next.getLocalBounds().getCentre()));
    ASSERT_TRUE(pumpUntil([&] { return rig.shownUrl() == "/beta"; }));

    // An action button on a page set as text navigates through the database's resolvers.
    rig.preview->setNewText("# Buttons\n\n$[Go to Gamma](/guide/gamma)\n", true);
    juce::Button* go = nullptr;

    // Looks at direct children only; a page without a button leaves the pointer null and stops the
    // test below.
    for (int i = 0; i < rig.content().getNumChildComponents(); ++i)
        if (auto* b = dynamic_cast<juce::Button*>(rig.content().getChildComponent(i)))
            go = b;

    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->getHeight(), 38);
    rig.events->waitOutDoubleClick();
    rig.events->click(rig.inWindow(*go, go->getLocalBounds().getCentre()));
    ASSERT_TRUE(pumpUntil([&] { return rig.shownUrl() == "/guide/gamma"; }));
    EXPECT_TRUE(rig.renderer().getCurrentText().contains("Gamma text."));
}
