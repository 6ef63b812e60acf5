/*
 * Builds a tile from JSON in a TileRig, takes its root panel as an AboutPagePanel and checks the
 * composed text, the exported properties and the area given to the text. The expected strings are
 * put together from ProductInfo and the compilation date, so they follow the build. One test feeds
 * the export into a second rig to show that a page reads back alike.
 */
#include "ui/floating_tiles/TileTestRig.h"

#include "controller/ProductInfo.h"
#include "ui/floating_tiles/panels/AboutPagePanel.h"

using namespace mivo;
using namespace mivo::test;

TEST(AboutPagePanel, ShowsNameVersionsAndBuildDateByDefaultWithoutStrayTexts)
{
    TileRig rig(json(R"({"Type": "AboutPagePanel"})"), 400, 300);
    auto* page = rootPanelOf<AboutPagePanel>(rig);
    ASSERT_NE(page, nullptr);

    // Each part brings its own line breaks: the version ends with two and the engine line starts
    // with one, which leaves two blank lines between them.
    const auto expected = ProductInfo::getProductName() + "\n" + "Version: " + ProductInfo::getVersion() + "\n\n"
                          + "\nBuilt with MIVO Version " + ProductInfo::getEngineVersion() + "\n" + "Build Time: "
                          + AboutPagePanel::formatBuildDate(juce::Time::getCompilationDate()) + "\n\n";
    EXPECT_EQ(page->getText().getText(), expected);
    EXPECT_EQ(ProductInfo::getProductName(), "Orvandel Lumivex");

    // The name line is larger and in the item colour.
    ASSERT_GE(page->getText().getNumAttributes(), 2);
    EXPECT_FLOAT_EQ(page->getText().getAttribute(0).font.getHeight(), 18.0f);

    // Missing texts stay empty, on the page and in the export.
    const auto exported = page->exportProperties();
    EXPECT_EQ(exported["CopyrightNotice"].toString(), "");
    EXPECT_EQ(exported["WebsiteURL"].toString(), "");
    // A missing property would also read as an empty string through toString(), so the type check
    // proves that the key is exported as text.
    EXPECT_TRUE(exported["CopyrightNotice"].isString());

    for (const char* key : { "ShowVersion", "BuildDate", "ShowProductName" })
        EXPECT_EQ(exported[key], juce::var(true)) << key;

    EXPECT_EQ(exported["UseCustomImage"], juce::var(false));
}

TEST(AboutPagePanel, FlagsAndTextsShapeThePage)
{
    struct Case
    {
        const char* layout;
        const char* text;
    };

    const juce::String engineLine = "\nBuilt with MIVO Version " + ProductInfo::getEngineVersion() + "\n";

    for (const auto& c : {
             Case { R"({"ShowProductName": false, "ShowVersion": false, "BuildDate": false})", "" },
             Case { R"({"ShowProductName": false, "ShowVersion": false, "BuildDate": false,
                        "CopyrightNotice": "(c) Us", "WebsiteURL": "example.org"})",
                    "(c) Us\n\nexample.org\n" },
         })
    {
        // The case texts leave out the type; it is set on the object behind layout before the rig
        // reads it.
        auto layout = json(c.layout);
        layout.getDynamicObject()->setProperty("Type", "AboutPagePanel");
        TileRig rig(layout, 400, 300);
        auto* page = rootPanelOf<AboutPagePanel>(rig);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->getText().getText(), engineLine + c.text) << c.layout;

        // The export reloads to the same page.
        TileRig again(page->exportProperties(), 400, 300);
        EXPECT_EQ(rootPanelOf<AboutPagePanel>(again)->getText().getText(), page->getText().getText());
    }

    // JUCE counts months from 0, so 11 is December.
    EXPECT_EQ(AboutPagePanel::formatBuildDate(juce::Time(2026, 11, 19, 12, 0)), "19 Dec 2026");
}

TEST(AboutPagePanel, OverAPictureTheTextMovesToTheBottomStrip)
{
    TileRig rig(json(R"({"Type": "AboutPagePanel", "UseCustomImage": true})"), 300, 100);
    auto* page = rootPanelOf<AboutPagePanel>(rig);
    ASSERT_NE(page, nullptr);

    page->setSize(300, 100);
    // A margin of 10 is kept on each side and the height stops at 130: 100 - 20 gives 80, while
    // 400 - 20 is cut to 130, so the strip starts at 400 - 10 - 130 = 260.
    EXPECT_EQ(page->getTextArea(), juce::Rectangle<int>(10, 10, 280, 80));
    page->setSize(300, 400);
    EXPECT_EQ(page->getTextArea(), juce::Rectangle<int>(10, 260, 280, 130));
    page->setSize(10, 10);
    EXPECT_EQ(page->getTextArea(), juce::Rectangle<int>(10, 10, 0, 0));

    // No picture in the project: nothing behind the text, the ground is the background colour.
    EXPECT_FALSE(page->getPicture().isValid());
    page->setSize(300, 400);
    // The image starts out transparent, so an opaque black pixel must have been painted. The pixel
    // read at y 100 lies well above the text strip, which starts at 260.
    juce::Image image(juce::Image::ARGB, 300, 400, true);
    juce::Graphics g(image);
    page->paintEntireComponent(g, true);
    EXPECT_EQ(image.getPixelAt(150, 100), juce::Colour(0xff000000));

    TileRig plain(json(R"({"Type": "AboutPagePanel"})"), 300, 400);
    rootPanelOf<AboutPagePanel>(plain)->setSize(300, 400);
    EXPECT_EQ(rootPanelOf<AboutPagePanel>(plain)->getTextArea(), juce::Rectangle<int>(0, 0, 300, 400));
}
