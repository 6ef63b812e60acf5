/*
 * Opens a preset browser over a controller that has test expansions and one preset of its own, and
 * checks which preset folder the browser lists. Clicks are sent through a real window, and the
 * message loop is pumped after each one so that its effects arrive before the checks. The
 * browser's root folder and the handler's current expansion are checked as separate states: with
 * the expansion column the browser follows the expansion, without it the browser stays at the
 * product's presets.
 */
#include "controller/files/FrontendHandler.h"
#include "controller/presets/UserPresetHandler.h"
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
    // Creating the file also creates its bank and category folders. It stays empty, which is
    // enough for tests that only list it by name; a test that loads it has to write a preset into
    // it first.
    ExpansionBrowserController()
    {
        productPresets = FrontendHandler::getUserPresetDirectory();
        productPresets.getChildFile("Own/Cat/Own.preset").create();
    }

    // Removes the whole preset folder, so that the next controller starts again with exactly one
    // preset.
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
    // One column lists presets without a bank or category being chosen first, so the expansion
    // click alone decides what is shown.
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

    // Clicks the centre of a row, converted from the list's coordinates to the window's. The wait
    // keeps two clicks on the same row from being taken as one double click, which matters because
    // this test clicks row 1 twice.
    auto clickRow = [&](int row)
    {
        auto& list = column->getListBox();
        window.input.waitOutDoubleClick();
        window.input.click(window.content.getLocalPoint(&list, list.getRowPosition(row, true).getCentre()).toFloat());
        pumpMessages(30);
    };

    // Row 1 stands for the handler's expansion with index 1.
    clickRow(1);
    const auto beta = mc.handler.getExpansion(1);
    ASSERT_NE(beta, nullptr);
    EXPECT_EQ(browser.getRootFolder(), beta->getRootFolder().getChildFile("UserPresets"));
    ASSERT_EQ(browser.getAllPresets().size(), 1);
    EXPECT_EQ(browser.getAllPresets()[0].getFileNameWithoutExtension(), "Beta Preset");
    EXPECT_EQ(dynamic_cast<PresetBrowserColumn::ExpansionColumnModel&>(model).getSelectedIndex(), 1);

    // The row is selected already, so this click deselects it: the index goes back to -1 and the
    // root folder to the product's presets.
    clickRow(1);
    EXPECT_EQ(browser.getRootFolder(), mc.productPresets);
    EXPECT_EQ(dynamic_cast<PresetBrowserColumn::ExpansionColumnModel&>(model).getSelectedIndex(), -1);
    EXPECT_EQ(browser.getAllPresets()[0].getFileNameWithoutExtension(), "Own");

    // With expansions off the column has no rows.
    mc.handler.setEnabled(false);
    EXPECT_EQ(model.getNumRows(), 0);
    mc.handler.setEnabled(true);
}

TEST(ExpansionColumn, ABrowserOpenedOverACurrentExpansionShowsItsPresetsOnlyWithTheColumn)
{
    struct Case
    {
        bool column;
        bool showsExpansion;
    };

    // The same start in both rounds, a current expansion; only the column option decides whether
    // the browser shows it.
    for (const auto& c : { Case { true, true }, Case { false, false } })
    {
        SCOPED_TRACE(c.column ? "with the column" : "without the column");
        ExpansionBrowserController mc;
        auto* beta = mc.handler.getExpansion(1);
        ASSERT_NE(beta, nullptr);
        // Set before the browser exists, so the browser can't learn of it from this notification
        // and has to pick up the current expansion by itself.
        mc.handler.setCurrentExpansion(beta, juce::sendNotificationSync);

        PresetBrowser browser(&mc, 810, 500);
        PresetBrowser::Options o;
        o.showExpansions = c.column;
        o.numColumns = 1;
        browser.setOptions(o);
        WidgetWindow window(810, 500);
        window.add(browser, { 0, 0, 810, 500 });
        pumpMessages(30);

        EXPECT_EQ(browser.getRootFolder(), c.showsExpansion ? beta->getRootFolder().getChildFile("UserPresets") : mc.productPresets);
        ASSERT_EQ(browser.getAllPresets().size(), 1);
        EXPECT_EQ(browser.getAllPresets()[0].getFileNameWithoutExtension(), c.showsExpansion ? "Beta Preset" : "Own");
        EXPECT_EQ(mc.handler.getCurrentExpansion(), beta) << "the bank stays current";
    }
}

TEST(ExpansionColumn, WithoutTheColumnTheBrowserLeavesTheCurrentExpansionToTheInterface)
{
    ExpansionBrowserController mc;
    const auto own = mc.productPresets.getChildFile("Own/Cat/Own.preset");
    // The controller creates this file empty, but this test loads it, so it needs a readable root
    // element.
    ASSERT_TRUE(own.replaceWithText("<Preset Version=\"1.0.0\"/>\n"));
    PresetBrowser browser(&mc, 810, 500);
    PresetBrowser::Options o;
    o.showExpansions = false;
    o.numColumns = 3;
    browser.setOptions(o);
    WidgetWindow window(810, 500);
    window.add(browser, { 0, 0, 810, 500 });
    pumpMessages(30);

    // As the row click above, but for the first row of any column, since this test walks through
    // three of them.
    auto clickFirstRow = [&](PresetBrowserColumn& column)
    {
        auto& list = column.getListBox();
        window.input.waitOutDoubleClick();
        window.input.click(window.content.getLocalPoint(&list, list.getRowPosition(0, true).getCentre()).toFloat());
        pumpMessages(30);
    };

    // The bank has to be clicked before the category, because the category belongs to it. The
    // single preset row is the sign that both clicks arrived.
    clickFirstRow(browser.getBankColumn());
    clickFirstRow(browser.getCategoryColumn());
    ASSERT_EQ(browser.getPresetColumn().getModel().getNumRows(), 1);

    // The interface makes an expansion current: the product's presets stay chosen.
    auto* beta = mc.handler.getExpansion(1);
    ASSERT_NE(beta, nullptr);
    // Sent synchronously: the browser has heard of the change when this returns, and pumping then
    // lets anything it posted run too. An unchanged root folder is therefore a real result and no
    // matter of timing.
    mc.handler.setCurrentExpansion(beta, juce::sendNotificationSync);
    pumpMessages(30);
    EXPECT_EQ(browser.getRootFolder(), mc.productPresets);
    ASSERT_EQ(browser.getPresetColumn().getModel().getNumRows(), 1) << "the category stays open";

    // A preset of the product's own loads and leaves the expansion current.
    clickFirstRow(browser.getPresetColumn());
    // Compared by full path, so a preset of the same name in an expansion's folder would not pass.
    EXPECT_EQ(mc.getUserPresetHandler().getCurrentPresetFile().getFullPathName(), own.getFullPathName());
    EXPECT_EQ(mc.handler.getCurrentExpansion(), beta);
}
