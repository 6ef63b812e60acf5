#include <gtest/gtest.h>

#include "common/HostileChild.h"
#include "common/TestHelpers.h"
#include "markdown/DocumentationTestImages.h"
#include "markdown/database/DatabaseCrawler.h"
#include "markdown/database/FileBasedImageProvider.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
const juce::String twentyByTen("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 20 10\"><rect width=\"20\" height=\"10\"/></svg>");
} // namespace

// With the interface library a page's drawings are drawn to the asked width, keeping their shape,
// from the page's folder and from the downloaded cache alike.
TEST(DocumentationDrawings, DrawingsFromFilesAndTheCacheKeepTheirShape)
{
    ScopedTempFolder temp;
    temp.folder.getChildFile("images").createDirectory();
    temp.folder.getChildFile("images/d.svg").replaceWithText(twentyByTen);

    MarkdownParser::FileBasedImageProvider files(nullptr, temp.folder);
    const auto fromFile = files.getImage(MarkdownLinkRecord(temp.folder, "/images/d.svg"), 100.0f);
    EXPECT_EQ(fromFile.getWidth(), 100);
    EXPECT_EQ(fromFile.getHeight(), 50);

    ASSERT_TRUE(writeImageCache(temp.folder, { { "/images/c.svg", juce::MemoryBlock(twentyByTen.toRawUTF8(), twentyByTen.getNumBytesAsUTF8()) } }));

    DatabaseCrawler::Provider cache(temp.folder, nullptr);
    const auto fromCache = cache.getImage(MarkdownLinkRecord(temp.folder, "/images/c.svg"), 40.0f);
    EXPECT_EQ(fromCache.getWidth(), 40);
    EXPECT_EQ(fromCache.getHeight(), 20);
}

namespace
{
/** Draws the text as a page's drawing in a child limited to 1 GB more memory and 20 s: exits
    with 0 when it gave no image. */
void drawWithLimits(const juce::String& text)
{
    limitHostileChild(1ull << 30, 20);

    ScopedTempFolder temp;
    temp.folder.getChildFile("images").createDirectory();
    temp.folder.getChildFile("images/a.svg").replaceWithText(text);
    MarkdownParser::FileBasedImageProvider files(nullptr, temp.folder);
    std::_Exit(files.getImage(MarkdownLinkRecord(temp.folder, "/images/a.svg"), 300.0f).isValid() ? 1 : 0);
}
} // namespace

TEST(DocumentationDrawingsDeathTest, ADrawingAHairWideGivesNoImageInsteadOfBillionsOfPixels)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(drawWithLimits("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"0.01\" height=\"1000\"/></svg>"),
                ::testing::ExitedWithCode(0), "");
}
