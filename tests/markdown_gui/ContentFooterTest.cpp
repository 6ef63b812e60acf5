/*
 * Tests the page footer with its author lines, its discussion button and its button to the next
 * page. A stub holder carries a database that the tests fill by hand, and a parser subclass is set
 * up as if it were showing one page of it. The footer takes the next page from the order of the
 * database items and the parser's last link. The second test clicks the button, which acts through
 * the message queue, so messages have to be pumped before the result can be seen.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "markdown/elements/FooterWithButtons.h"
#include "markdown/database/MarkdownContentProcessor.h"
#include "markdown/database/MarkdownDatabaseHolder.h"

using namespace mivo;
using namespace mivo::test;
using Item = MarkdownDataBase::Item;

namespace
{
// Leaves the registrations empty and has no folders, so the database holds just the items a test
// adds to it.
struct TreeHolder : MarkdownDatabaseHolder
{
    void registerContentProcessor(MarkdownContentProcessor*) override {}
    void registerItemGenerators() override {}
    juce::File getCachedDocFolder() const override { return {}; }
    juce::File getDatabaseRootDirectory() const override { return {}; }
};

// Gives the link its type directly, so no file has to exist for the page.
Item footerPageItem(const juce::String& title, const juce::String& url)
{
    Item i;
    i.tocString = title;
    i.link = MarkdownLinkRecord(url, MarkdownLinkRecord::PageFile);
    return i;
}

// A parser that looks as if the user had opened the page named by current. The footer reads the
// style, the holder and the last link, so they are set before the text.
struct FooterPage : MarkdownParser
{
    FooterPage(TreeHolder& h, const juce::String& current, float fontSize) : MarkdownParser("")
    {
        auto style = getStyleData();
        style.fontSize = fontSize;
        setStyleData(style);
        setDatabaseHolder(&h);
        lastLink = MarkdownLinkRecord(current, MarkdownLinkRecord::PageFile);
        setCreateFooter(true);
        // Setting the text also parses it, so footer() works right after construction. The tag in
        // the author's name is there to test escaping.
        setText("---\nauthor: Ann <a>\nmodified: 2026-01-02\n---\n\n# Page\n\ntext\n");
    }

    // Gives null when the last element is no footer.
    MarkdownParser::ContentFooter* footer() const
    {
        return dynamic_cast<MarkdownParser::ContentFooter*>(getElement(getNumElements() - 1));
    }
};
} // namespace

TEST(ContentFooter, NextIsTheFollowingPageAndHeightFollowsTheFont)
{
    TreeHolder holder;
    auto& db = holder.getDatabase();
    auto a = footerPageItem("A", "/a");
    a.addChild(footerPageItem("Usage", "/a#usage"));
    db.rootItem.addChild(a);
    db.rootItem.addChild(footerPageItem("B", "/b"));
    db.rootItem.addChild(footerPageItem("C", "/c"));

    FooterPage p(holder, "/a", 17.0f);
    auto* footer = p.footer();
    ASSERT_NE(footer, nullptr);
    // Four rows of twice the font size: 4 * 2 * 17 = 136.
    EXPECT_FLOAT_EQ(footer->getHeightForWidth(600.0f), 136.0f);
    EXPECT_EQ(footer->getTopMargin(), 30);
    EXPECT_EQ(footer->getTextToCopy(), "Author: Ann <a>\nModified: 2026-01-02");

    // The page right after, not the one after that; the current page's headlines do not count.
    const auto links = footer->computeLinks();
    EXPECT_EQ(links.next.toString(MarkdownLinkRecord::UrlOnly), "/b");
    EXPECT_EQ(links.nextTitle, "B");
    // No forum link is known here, which is why the discussion button below is disabled while the
    // next button is not.
    EXPECT_EQ(links.forum.getType(), MarkdownLinkRecord::Invalid);

    FooterPage q(holder, "/b", 17.0f);
    EXPECT_EQ(q.footer()->computeLinks().nextTitle, "C");

    auto* content = dynamic_cast<MarkdownParser::FooterWithButtons::Content*>(footer->createComponent(600));
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->getHeight(), 136);
    EXPECT_TRUE(content->nextButton.isEnabled());
    EXPECT_FALSE(content->discussionButton.isEnabled());
    EXPECT_EQ(content->nextButton.getButtonText(), "Next: B");
    EXPECT_EQ(content->discussionButton.getWidth(), 150);
    // The next button is aligned to the right edge of the 600 pixels, the discussion button keeps
    // a fixed width.
    EXPECT_EQ(content->nextButton.getRight(), 600);

    const auto html = footer->generateHtml();
    EXPECT_TRUE(html.startsWith("<div class=\"content-footer\">")) << html;
    EXPECT_TRUE(html.contains("Next: B</a>")) << html;
    // The same author text stays raw when copied and is escaped in the page.
    EXPECT_TRUE(html.contains("Ann &lt;a&gt;<br>2026-01-02<br>")) << html;
    EXPECT_TRUE(html.contains("Join Discussion")) << html;

    FooterPage big(holder, "/a", 13.5f);
    // The font size loses its fraction before it is doubled: 13.5 counts as 13 and gives 104,
    // where 13.5 itself would give 108.
    EXPECT_FLOAT_EQ(big.footer()->getHeightForWidth(600.0f), 4.0f * 2.0f * 13.0f);
}

TEST(ContentFooter, NextGoesToTheFollowingPageOnTheMessageThread)
{
    TreeHolder holder;
    auto& db = holder.getDatabase();
    db.rootItem.addChild(footerPageItem("A", "/a"));
    db.rootItem.addChild(footerPageItem("B", "/b"));

    // Knows the text of one page; for other links the empty string means that it has no answer.
    struct Pages : MarkdownParser::LinkResolver
    {
        juce::String getContent(const MarkdownLinkRecord& l) override
        {
            return l.toString(MarkdownLinkRecord::UrlOnly) == "/b" ? "# B" : juce::String();
        }
        LinkResolver* clone(MarkdownParser*) const override { return new Pages(); }
        juce::Identifier getId() const override { return "Pages"; }
        int getPriority() const override { return 2; }
    };

    auto p = std::make_unique<FooterPage>(holder, "/a", 17.0f);
    p->setLinkResolver(new Pages());
    auto* content = dynamic_cast<MarkdownParser::FooterWithButtons::Content*>(p->footer()->createComponent(400));
    ASSERT_NE(content, nullptr);
    // The click is only queued here, so the link changes later, while pumpUntil runs the message
    // loop.
    content->nextButton.triggerClick();
    EXPECT_TRUE(pumpUntil([&] { return p->getLastLink().toString(MarkdownLinkRecord::UrlOnly) == "/b"; }));

    // A click whose page is gone by the time the call runs does nothing.
    auto* again = dynamic_cast<MarkdownParser::FooterWithButtons::Content*>(p->footer()->createComponent(400));
    ASSERT_NE(again, nullptr);
    again->nextButton.triggerClick();
    // Deletes the parser while the click is still in the queue. Pumping afterwards lets the queued
    // call run and find its page gone.
    p.reset();
    pumpMessages(50);
}
