#include "controller/files/FrontendHandler.h"
#include "tests/ui/floating_tiles/ExpansionTestController.h"
#include "ui/preset_browser/ExpansionColumnModel.h"
#include "ui/preset_browser/PresetBrowser.h"
#include "ui/widgets/WidgetWindow.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
/** The test expansions, and a preset of the product itself. */
struct ExpansionBrowserController : public ExpansionTestController
{
    ExpansionBrowserController()
    {
        productPresets = FrontendHandler::getUserPresetDirectory();
        productPresets.getChildFile("Own/Cat/Own.preset").create();
    }

    ~ExpansionBrowserController() override { productPresets.deleteRecursively(); }

    juce::File productPresets;
};
} // namespace

TEST(ExpansionColumn, ClickingAnExpansionShowsItsPresetsAndClickingAgainReturns)
{
    ExpansionBrowserController mc;
    PresetBrowser browser(&mc, 810, 500);
    PresetBrowser::Options o;
    o.showExpansions = true;
    o.numColumns = 1;
    browser.setOptions(o);
    WidgetWindow window(810, 500);
    window.add(browser, { 0, 0, 810, 500 });

    auto* column = browser.getExpansionColumn();
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->getEmptyText(), "");
    EXPECT_EQ(column->getTitle(), "Preset");
    auto& model = column->getModel();
    ASSERT_EQ(model.getNumRows(), 2);
    EXPECT_EQ(browser.getRootFolder(), mc.productPresets);
    EXPECT_EQ(browser.getAllPresets().size(), 1);

    auto clickRow = [&](int row)
    {
        auto& list = column->getListBox();
        window.input.waitOutDoubleClick();
        window.input.click(window.content.getLocalPoint(&list, list.getRowPosition(row, true).getCentre()).toFloat());
        pumpMessages(30);
    };

    clickRow(1);
    const auto beta = mc.handler.getExpansion(1);
    ASSERT_NE(beta, nullptr);
    EXPECT_EQ(browser.getRootFolder(), beta->getRootFolder().getChildFile("UserPresets"));
    ASSERT_EQ(browser.getAllPresets().size(), 1);
    EXPECT_EQ(browser.getAllPresets()[0].getFileNameWithoutExtension(), "Beta Preset");
    EXPECT_EQ(dynamic_cast<PresetBrowserColumn::ExpansionColumnModel&>(model).getSelectedIndex(), 1);

    clickRow(1);
    EXPECT_EQ(browser.getRootFolder(), mc.productPresets);
    EXPECT_EQ(dynamic_cast<PresetBrowserColumn::ExpansionColumnModel&>(model).getSelectedIndex(), -1);
    EXPECT_EQ(browser.getAllPresets()[0].getFileNameWithoutExtension(), "Own");

    // With expansions off the column has no rows.
    mc.handler.setEnabled(false);
    EXPECT_EQ(model.getNumRows(), 0);
    mc.handler.setEnabled(true);
}

TEST(ExpansionColumn, WithoutTheColumnABrowserOpenedWhileAnExpansionIsCurrentListsTheProductsPresets)
{
    struct Case
    {
        bool column;
        bool productRoot;
    };

    for (const auto& c : { Case { false, true }, Case { true, false } })
    {
        ExpansionBrowserController mc;
        const auto beta = mc.handler.getExpansion(1);
        ASSERT_NE(beta, nullptr);
        mc.handler.setCurrentExpansion(beta, juce::sendNotificationSync);

        PresetBrowser browser(&mc, 810, 500);
        PresetBrowser::Options o;
        o.showExpansions = c.column;
        browser.setOptions(o);

        const auto expected = c.productRoot ? mc.productPresets : beta->getRootFolder().getChildFile("UserPresets");
        EXPECT_EQ(browser.getRootFolder(), expected) << c.column;
        ASSERT_EQ(browser.getAllPresets().size(), 1) << c.column;
        EXPECT_EQ(browser.getAllPresets()[0].getFileNameWithoutExtension(), c.productRoot ? "Own" : "Beta Preset");
    }
}
