/*
 * Checks how the Markdown panel turns its JSON into a preview: content, view options, style,
 * bounds and the server address passed to the controller's documentation holder. The stored
 * settings and the live preview are separate: a second import changes what is exported but leaves
 * the existing preview and its text alone. The tests swap a static function that names the
 * documentation folder, so the guard that does this must be created before the rig and destroyed
 * after it.
 */
#include "common/TestHelpers.h"
#include "markdown/browser/MarkdownDatabaseTreeview.h"
#include "markdown/browser/MarkdownPreview.h"
#include "markdown/database/ProjectDocDatabaseHolder.h"
#include "ui/dialogs/MivoMarkdownPreview.h"
#include "ui/floating_tiles/TileTestRig.h"
#include "ui/floating_tiles/panels/MarkdownPreviewPanel.h"

#include <gtest/gtest.h>

namespace mivo::test
{
namespace
{
/** Points the documentation at an empty folder of its own for the test's life. */
struct DocumentationFolder
{
    // The folder is captured by copy, so the stored function does not refer back to this object.
    DocumentationFolder()
    {
        ProjectDocDatabaseHolder::documentationFolder = [f = temp.folder] { return f; };
    }

    // The destructor body runs before the members are destroyed, so the earlier function is back
    // in place before temp goes.
    ~DocumentationFolder() { ProjectDocDatabaseHolder::documentationFolder = saved; }

    ScopedTempFolder temp;
    // This initialiser runs before the constructor body replaces the static function, so it keeps
    // the earlier one. Assigning it after the replacement would save the wrong function.
    std::function<juce::File()> saved = ProjectDocDatabaseHolder::documentationFolder;
};

TEST(MarkdownPreviewPanel, RestoringTwiceKeepsOnePreviewAndCustomContentWinsOverTheStartUrl)
{
    DocumentationFolder docs;
    TileRig rig(json(R"({"Type": "MarkdownPanel", "CustomContent": "# Hello\nSome text.", "StartURL": "/elsewhere",
                          "ShowToc": false, "FixTocWidth": 180})"), 500, 400);
    auto* p = rootPanelOf<MarkdownPreviewPanel>(rig);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getNumProperties(), 15);

    auto* preview = p->getPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->renderer.getCurrentText(), "# Hello\nSome text.");
    EXPECT_EQ(preview->toc->fixWidth, 180);
    EXPECT_FALSE(preview->isShown(MarkdownPreview::ViewOptions::tableOfContents));
    EXPECT_TRUE(preview->isShown(MarkdownPreview::ViewOptions::search));
    EXPECT_EQ(preview->getBounds(), p->getLocalBounds());

    p->importProperties(json(R"({"Type": "MarkdownPanel", "CustomContent": "# Other", "ShowSearch": false})"));
    EXPECT_EQ(p->getPreview(), preview) << "a second restore keeps the preview";
    EXPECT_EQ(preview->renderer.getCurrentText(), "# Hello\nSome text.") << "the new values do not reach it";

    // The stored settings are what the export writes, defaults left out.
    const auto exported = p->exportProperties();
    EXPECT_EQ(exported["CustomContent"].toString(), "# Other");
    // The fallback is true, so a missing key fails here just as a stored true would.
    EXPECT_FALSE((bool) exported.getProperty("ShowSearch", true));
    // The first JSON set StartURL and the second left it out. Its absence here shows that an
    // import puts omitted keys back to their defaults instead of keeping the earlier value.
    EXPECT_FALSE(exported.hasProperty("StartURL"));
    EXPECT_FALSE(exported.hasProperty("ShowBack"));
}

TEST(MarkdownPreviewPanel, ViewOptionsFollowTheButtonsAndTheStyleTheTile)
{
    DocumentationFolder docs;

    struct Case
    {
        const char* json;
        juce::uint32 options;
    };

    // Comparing the rows gives the bits: 0x04 goes with ShowSearch, 0x40 with ShowToc, and 0x80
    // and 0x02 together with ShowBack, while 0x08 stays in each. Turning off search and back thus
    // leaves 0x08 | 0x40 = 0x48.
    const Case cases[] = {
        { R"({"Type": "MarkdownPanel"})", 0x08 | 0x80 | 0x04 | 0x02 | 0x40 },
        { R"({"Type": "MarkdownPanel", "ShowSearch": false, "ShowBack": false})", 0x08 | 0x40 },
        { R"({"Type": "MarkdownPanel", "ShowSearch": false, "ShowToc": false})", 0x08 | 0x80 | 0x02 },
    };

    for (const auto& c : cases)
    {
        TileRig rig(json(c.json), 400, 300);
        auto* p = rootPanelOf<MarkdownPreviewPanel>(rig);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getViewOptions(), c.options) << c.json;
        ASSERT_NE(p->getPreview(), nullptr);
        EXPECT_EQ(p->getPreview()->viewOptions, c.options) << c.json;
    }

    TileRig rig(json(R"({"Type": "MarkdownPanel", "FontSize": 20, "ColourData": {"textColour": "ff102030"}})"), 400, 300);
    auto* p = rootPanelOf<MarkdownPreviewPanel>(rig);
    const auto& style = p->getStyleData();
    EXPECT_EQ(style.fontSize, 20.0f);
    EXPECT_EQ(style.textColour, juce::Colour(0xff102030));
    // The JSON sets only the text colour, so the headline and link colours, and the panel colours
    // below, are defaults. Changing a default means changing it here too.
    EXPECT_EQ(style.headlineColour, juce::Colour(0xff90ffb1));
    EXPECT_EQ(style.linkColour, juce::Colour(0xff708090));
    EXPECT_FALSE(style.useSpecialBoldFont) << "no bold font name, no special bold font";
    EXPECT_EQ(p->getPanelColour(FloatingTileContent::itemColour3), juce::Colour(0xff222222));
    EXPECT_EQ(p->getPanelColour(FloatingTileContent::bgColour), juce::Colours::transparentBlack);

    TileRig bold(json(R"({"Type": "MarkdownPanel", "BoldFontName": "Oxygen Bold"})"), 400, 300);
    EXPECT_TRUE(rootPanelOf<MarkdownPreviewPanel>(bold)->getStyleData().useSpecialBoldFont);
}

TEST(MarkdownPreviewPanel, ThePreviewKeepsClearOfTheTitleBarAndTakesTheLayoutsServerAddress)
{
    DocumentationFolder docs;

    struct Case
    {
        int forceTitle;
        // With the title shown the preview starts at y = 18 and keeps 300 - 18 = 282 pixels of
        // height; without it, it fills the tile.
        juce::Rectangle<int> bounds;
    };

    // 2 forces the title bar, 1 hides it.
    const Case cases[] = { { 2, { 0, 18, 400, 282 } }, { 1, { 0, 0, 400, 300 } } };

    for (const auto& c : cases)
    {
        const auto layout = "{\"Type\": \"MarkdownPanel\", \"CustomContent\": \"# A\", \"LayoutData\": {\"ForceShowTitle\": " + juce::String(c.forceTitle) + "}}";
        TileRig rig(juce::JSON::parse(layout), 400, 300);
        auto* p = rootPanelOf<MarkdownPreviewPanel>(rig);
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->getPreview(), nullptr);
        EXPECT_NE(dynamic_cast<MivoMarkdownPreview*>(p->getPreview()), nullptr) << "the preview with editing";
        EXPECT_EQ(rig.root.showsTitle(), c.forceTitle == 2);
        // Setting an unchanged size does nothing in JUCE. The detour over 310 forces a new layout,
        // so the bounds are also checked after a resize and not just after loading.
        rig.root.setSize(400, 310);
        rig.root.setSize(400, 300);
        EXPECT_EQ(p->getPreview()->getBounds(), c.bounds) << c.forceTitle;
    }

    struct UrlCase
    {
        const char* url;
        juce::String expected;
    };

    // Only the first address is taken over. Text that is no URL, a file URL and a scheme without a
    // host all end as an empty base URL.
    const UrlCase urls[] = { { "http://127.0.0.1:9/docs/", "http://127.0.0.1:9/docs/" }, { "", "" }, { "not a url", "" },
                             { "file:///etc/", "" }, { "https://", "" } };

    for (const auto& u : urls)
    {
        // The base URL lives in the controller's documentation holder, so each case needs its own
        // controller. With a shared one, the address from the first row could still be there when
        // an empty one is expected.
        TileController mc;
        FloatingTile tile(&mc, nullptr, juce::var());
        tile.setSize(300, 200);
        // The var made from this pointer takes a counted reference, so the object needs no delete.
        // Building it in code also avoids escaping the URL into JSON text.
        auto* obj = new juce::DynamicObject();
        obj->setProperty("Type", "MarkdownPanel");
        obj->setProperty("ServerUpdateURL", u.url);
        tile.setContent(juce::var(obj));
        ASSERT_NE(dynamic_cast<MarkdownPreviewPanel*>(tile.getPanel()), nullptr);
        EXPECT_EQ(mc.getDocumentationHolder()->getBaseURL().toString(false), u.expected) << u.url;
    }
}
} // namespace
} // namespace mivo::test
