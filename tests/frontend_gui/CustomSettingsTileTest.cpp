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
    processor->getGlobalSettingManager()->setGlobalScaleFactor(1.0, juce::dontSendNotification);
    auto editor = openEditor(*processor);

    auto tiles = findSettingsTiles(*editor);
    ASSERT_EQ(tiles.size(), 1);
    auto& zoom = *tiles[0]->getWindow().getSelector(CustomSettingsWindow::ScaleFactor);
    EXPECT_EQ(zoom.getNumItems(), 6);
    EXPECT_EQ(zoom.getText(), "100%");
    EXPECT_EQ(tiles[0]->getWindow().getHeight(), 40);

    const auto base = editor->getBaseSize();
    zoom.setSelectedItemIndex(2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(processor->getGlobalScaleFactor(), 0.7f);
    EXPECT_FLOAT_EQ(editor->getScaleFactor(), 0.7f) << "before the choice returned";
    EXPECT_EQ(editor->getWidth(), (int) (base.x * 0.7f));

    editor.reset();
    test::pumpMessages(20);
}

TEST(CustomSettingsInTheEditor, TheProductShowsItsTwoSettingsTiles)
{
    ASSERT_TRUE(test::hasDisplay()) << "needs a display: run under xvfb-run";
    std::unique_ptr<FrontendProcessor> processor(createFrontendProcessorFromEmbeddedData());
    ASSERT_NE(processor, nullptr);
    auto editor = openEditor(*processor);

    const auto tiles = findSettingsTiles(*editor);
    ASSERT_EQ(tiles.size(), 2);

    // The zoom tile offers the product's list; the other one the engine rows.
    auto& zoom = *tiles[0]->getWindow().getSelector(CustomSettingsWindow::ScaleFactor);
    EXPECT_EQ(zoom.getNumItems(), 3);
    EXPECT_EQ(zoom.getItemText(1), "75%");
    EXPECT_TRUE(tiles[1]->getWindow().isRowEnabled(CustomSettingsWindow::VoiceAmountMultiplier));
    EXPECT_FALSE(tiles[1]->getWindow().isRowEnabled(CustomSettingsWindow::ScaleFactor));

    editor.reset();
    test::pumpMessages(20);
}
