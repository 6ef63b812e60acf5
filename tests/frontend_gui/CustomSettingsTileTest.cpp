/*
 * Opens real editors on the desktop and checks the settings form that a floating tile shows inside
 * them. The helpers open an editor and search its component tree for the settings tiles. One test
 * builds a product from a script and follows a zoom choice from the selector to the processor's
 * scale factor and the editor's size. The other opens the embedded product and checks which rows
 * its form shows and that the form fits its tile.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "frontend/EmbeddedData.h"
#include "frontend/FrontendProcessor.h"
#include "frontend/InterfaceProduct.h"
#include "frontend/editor/FrontendProcessorEditor.h"
#include "toolkit_gui/GuiTestSupport.h"
#include "ui/dialogs/settings/CustomSettingsWindowPanel.h"

#include <functional>
#include <memory>

using namespace mivo;

namespace
{
juce::Array<CustomSettingsWindowPanel*> findSettingsTiles(juce::Component& root)
{
    juce::Array<CustomSettingsWindowPanel*> found;
    // Held in a std::function captured by reference so that the lambda can call itself. A parent
    // is added before its children, and the search goes on below a match.
    std::function<void(juce::Component&)> walk = [&](juce::Component& c) {
        if (auto* p = dynamic_cast<CustomSettingsWindowPanel*>(&c))
            found.add(p);

        for (auto* child : c.getChildren())
            walk(*child);
    };

    walk(root);
    return found;
}

std::unique_ptr<FrontendProcessorEditor> openEditor(FrontendProcessor& processor)
{
    std::unique_ptr<FrontendProcessorEditor> editor(dynamic_cast<FrontendProcessorEditor*>(processor.createEditor()));
    EXPECT_NE(editor, nullptr);
    editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible(true);
    // Gives messages queued while opening time to run before a test looks for tiles.
    test::pumpMessages(50);
    return editor;
}
} // namespace

TEST(CustomSettingsInTheEditor, AScriptTileZoomsTheWholeEditorAtOnce)
{
    ASSERT_TRUE(test::hasDisplay()) << "needs a display: run under xvfb-run";

    const test::InterfaceProduct product(
        "Content.makeFrontInterface(600, 300);\n"
        "const var Zoom = Content.addFloatingTile(\"Zoom\", 10, 10);\n"
        "Zoom.set(\"width\", 300);\nZoom.set(\"height\", 60);\n"
        "Zoom.set(\"ContentType\", \"CustomSettings\");\n"
        "Zoom.setContentData({\"Type\": \"CustomSettings\", \"Driver\": false, \"Device\": false, \"Output\": false,"
        " \"BufferSize\": false, \"SampleRate\": false, \"GlobalBPM\": false, \"ScaleFactor\": true, \"UseOpenGL\": false,"
        " \"StreamingMode\": false, \"VoiceAmountMultiplier\": false, \"ClearMidiCC\": false, \"SampleLocation\": false,"
        " \"DebugMode\": false, \"ScaleFactorList\": [0.5, 0.6, 0.7, 0.8, 0.9, 1.0]});\n");

    auto processor = product.create();
    // Set before the editor opens, so that the selector starts at 100% whatever factor was in
    // force.
    processor->getGlobalSettingManager()->setGlobalScaleFactor(1.0, juce::dontSendNotification);
    auto editor = openEditor(*processor);

    auto tiles = findSettingsTiles(*editor);
    ASSERT_EQ(tiles.size(), 1);
    auto& zoom = *tiles[0]->getWindow().getSelector(CustomSettingsWindow::ScaleFactor);
    EXPECT_EQ(zoom.getNumItems(), 6);
    EXPECT_EQ(zoom.getText(), "100%");
    // The content data turns on only the ScaleFactor row, and the form's height follows from that.
    EXPECT_EQ(tiles[0]->getWindow().getHeight(), 40);

    const auto base = editor->getBaseSize();
    // Index 2 is the third entry of ScaleFactorList, 0.7. The synchronous notification runs the
    // listeners inside this call, so the checks below need no message pumping; a base width of 600
    // would give 420.
    zoom.setSelectedItemIndex(2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(processor->getGlobalScaleFactor(), 0.7f);
    EXPECT_FLOAT_EQ(editor->getScaleFactor(), 0.7f) << "before the choice returned";
    EXPECT_EQ(editor->getWidth(), (int) (base.x * 0.7f));

    // The editor goes first, while the processor it belongs to still exists; pumping then lets
    // messages left behind run. The references into the tile are dead from here on.
    editor.reset();
    test::pumpMessages(20);
}

TEST(CustomSettingsInTheEditor, TheProductsSettingsTileShowsWhatAPlugInCanSet)
{
    ASSERT_TRUE(test::hasDisplay()) << "needs a display: run under xvfb-run";
    std::unique_ptr<FrontendProcessor> processor(createFrontendProcessorFromEmbeddedData());
    ASSERT_NE(processor, nullptr);
    auto editor = openEditor(*processor);

    // One form for the engine's settings; the zoom is the page's own selector beside it.
    const auto tiles = findSettingsTiles(*editor);
    ASSERT_EQ(tiles.size(), 1);
    auto& form = tiles[0]->getWindow();

    for (int row : { (int) CustomSettingsWindow::StreamingMode, (int) CustomSettingsWindow::VoiceAmountMultiplier,
                     (int) CustomSettingsWindow::ClearMidiCC, (int) CustomSettingsWindow::SampleLocation })
        EXPECT_TRUE(form.isRowShown(row)) << row;

    // Walks the whole row range, so the device rows are found by isDeviceRow rather than listed. A
    // row named in neither loop is not checked.
    for (int row = 0; row < CustomSettingsWindow::numRows; ++row)
        if (CustomSettingsWindow::isDeviceRow(row) || row == CustomSettingsWindow::ScaleFactor
            || row == CustomSettingsWindow::GlobalBPM || row == CustomSettingsWindow::DebugMode)
            EXPECT_FALSE(form.isRowShown(row)) << row;

    // Everything the form holds is inside the tile: nothing scrolls out of sight.
    EXPECT_LE(form.getHeight(), tiles[0]->getViewport().getMaximumVisibleHeight());

    editor.reset();
    test::pumpMessages(20);
}
