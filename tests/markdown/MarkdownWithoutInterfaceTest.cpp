/*
 * Checks the markdown parser with its static hooks emptied, as an engine without interface classes
 * would run it. A guard object clears the hooks when a test begins and puts the old values back
 * when it ends, so the parse inside each test has to happen while the guard lives. The tests then
 * look at what is left: plain elements that still export text and HTML, SVG files that parse but
 * give no image, and a footer that is installed by hand. Where components are asked for, null is
 * the expected answer.
 */
#include <gtest/gtest.h>

#include "markdown/database/ContentFooter.h"
#include "markdown/database/FileBasedImageProvider.h"
#include "markdown/parser/MarkdownCodeText.h"
#include "markdown/parser/MarkdownImageElement.h"
#include "markdown/parser/MarkdownTable.h"
#include "markdown/parser/MarkdownTextElements.h"

using namespace mivo;

namespace
{
/** The hooks the interface library fills, emptied for one test: the parser as the engine alone
    has it. */
struct WithoutInterface
{
    // The initialisers copy the three hooks before the body empties them. Clearing first would
    // save the empty values, and the destructor would then leave the hooks empty for the tests
    // that run later in the same process.
    WithoutInterface()
        : blocks(MarkdownParser::blockFactories),
          footer(MarkdownParser::footerFactory),
          svg(MarkdownParser::FileBasedImageProvider::svgRenderer)
    {
        MarkdownParser::blockFactories = {};
        MarkdownParser::footerFactory = nullptr;
        MarkdownParser::FileBasedImageProvider::svgRenderer = nullptr;
    }

    // The hooks are static and shared by the whole test program, so they are put back on scope
    // exit, which also covers the early return of a failed ASSERT.
    ~WithoutInterface()
    {
        MarkdownParser::blockFactories = blocks;
        MarkdownParser::footerFactory = footer;
        MarkdownParser::FileBasedImageProvider::svgRenderer = svg;
    }

    MarkdownParser::BlockFactories blocks;
    MarkdownParser::FooterFactory footer;
    MarkdownParser::FileBasedImageProvider::SvgRenderer svg;
};
} // namespace

TEST(MarkdownWithoutInterface, CodeAndImagesStayPlainBlocksAndButtonsAreLeftOut)
{
    // Has to be a named variable: an unnamed temporary would be destroyed at the end of this
    // statement and the hooks would be back before the parse.
    const WithoutInterface headless;

    // Holds one of each block the test cares about. The button line has no plain form, so seven
    // blocks in the text become six elements.
    MarkdownParser p("# Title\n\ntext before\n\n```cpp\nint x;\n```\n\n![pic](/i.png)\n\n$[Go](/a)\n\n"
                     "| A | B |\n|---|---|\n| ![c](/c.png) | d |\n\ntext after\n");
    // The footer is asked for on purpose: with an empty factory the request must add no element,
    // which the loop checks on each one.
    p.setCreateFooter(true);
    p.parse();

    ASSERT_TRUE(p.getParseResult().wasOk()) << p.getParseResult().getErrorMessage();

    juce::StringArray texts;

    for (int i = 0; i < p.getNumElements(); ++i)
    {
        auto* e = p.getElement(i);
        EXPECT_FALSE(e->isContentFooter());

        if (dynamic_cast<MarkdownParser::Headline*>(e) != nullptr)
            texts.add("Headline:" + e->getTextToCopy().trim());
        else if (dynamic_cast<MarkdownParser::TextBlock*>(e) != nullptr)
            texts.add("Text:" + e->getTextToCopy().trim());
        else if (auto* code = dynamic_cast<MarkdownParser::CodeText*>(e))
            texts.add("Code:" + code->getTextToCopy());
        else if (auto* image = dynamic_cast<MarkdownParser::ImageElement*>(e))
            texts.add("Image:" + image->imageName + ":" + image->imageURL.toString(MarkdownLinkRecord::UrlOnly));
        else if (dynamic_cast<MarkdownParser::MarkdownTable*>(e) != nullptr)
            texts.add("Table");
        else
            texts.add("?");
    }

    // Go is missing between the image and the table, and no question mark appears, so the button
    // left no unknown element behind.
    EXPECT_EQ(texts.joinIntoString(","), "Headline:Title,Text:text before,Code:int x;,Image:pic:/i.png,Table,Text:text after");

    // The code and the image still export as they would with their components.
    auto* code = dynamic_cast<MarkdownParser::CodeText*>(p.getElement(2));
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->syntax, MarkdownParser::CodeText::cpp);
    EXPECT_EQ(code->generateHtml(), "<pre><code class=\"language-clike line-numbers\">int x;</code></pre>\n");
    std::string html;
    code->appendHtml(html);
    EXPECT_EQ(juce::String(html), code->generateHtml());
    // The link is written as a numbered placeholder, since this call is given no base to resolve
    // it against.
    EXPECT_EQ(p.getElement(3)->generateHtml(), "<img src=\"{LINK0}\"></img>\n");
    EXPECT_EQ(p.getElement(3)->createComponent(400), nullptr);

    // An image cell keeps its link: the table draws it with the image providers.
    auto* table = dynamic_cast<MarkdownParser::MarkdownTable*>(p.getElement(4));
    ASSERT_NE(table, nullptr);
    // The header line and the dashes are not rows, so just the line with the image cell counts.
    ASSERT_EQ(table->rows.size(), 1);
    ASSERT_EQ(table->rows[0].cells.size(), (size_t) 2);
    EXPECT_EQ(table->rows[0].cells[0].imageURL.toString(MarkdownLinkRecord::UrlOnly), "/c.png");
}

TEST(MarkdownWithoutInterface, SvgDocumentsStillParseButDrawNothing)
{
    const WithoutInterface headless;
    const juce::String text("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 20 10\"><rect width=\"20\" height=\"10\"/></svg>");
    // Kept in a variable because parseSvg is given a bare pointer and a length, and the bytes must
    // outlive the call.
    const auto bytes = text.toStdString();

    auto svg = MarkdownParser::FileBasedImageProvider::parseSvg(bytes.data(), bytes.size());
    ASSERT_NE(svg, nullptr);
    EXPECT_TRUE(svg->hasTagName("svg"));
    EXPECT_FALSE(MarkdownParser::FileBasedImageProvider::createImageFromSvg(svg.get(), 100.0f).isValid());
    // The length is passed by hand: the seven characters of the text, without the terminating
    // zero. It is well-formed XML, so the null comes from the root tag not being svg.
    EXPECT_EQ(MarkdownParser::FileBasedImageProvider::parseSvg("<html/>", 7), nullptr);
}

TEST(MarkdownWithoutInterface, TheDatabaseFooterStillEndsThePageAndExports)
{
    const WithoutInterface headless;
    // Must follow the guard, whose constructor would clear the footer hook again. The guard's
    // destructor later takes this installation back too.
    MarkdownParser::ContentFooter::install();

    MarkdownParser p("---\nauthor: Ann\nmodified: 2026-01-02\n---\n\n# Page\n\ntext\n");
    p.setCreateFooter(true);
    p.parse();

    ASSERT_TRUE(p.getParseResult().wasOk()) << p.getParseResult().getErrorMessage();
    // The footer closes the page, so it is looked up from the end and not by a fixed index.
    auto* footer = dynamic_cast<MarkdownParser::ContentFooter*>(p.getElement(p.getNumElements() - 1));
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->createComponent(600), nullptr);
    EXPECT_EQ(footer->getTextToCopy(), "Author: Ann\nModified: 2026-01-02");
    // The height is four button heights whatever the font size is, so the test needs no pixel
    // number.
    EXPECT_FLOAT_EQ(footer->getHeightForWidth(600.0f), (float) (4 * footer->getButtonHeight()));
    EXPECT_TRUE(footer->generateHtml().startsWith("<div class=\"content-footer\">"));
}
