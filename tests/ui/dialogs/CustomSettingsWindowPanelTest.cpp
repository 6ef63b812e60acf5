/*
 * Builds the settings form inside a real tile from JSON and checks its rows, menus, layout and
 * effects on a test controller. The JSON decides which rows are switched on, and the controller
 * decides whether this is a stand-alone with devices or a plug-in, where the device rows are left
 * out. Visible rows stack upwards without gaps, so many expected positions are sums of 40 pixel
 * rows. Menus are driven through synchronous notifications, while the buttons get real mouse
 * events and need a display. Message boxes and the folder chooser are answered by hooks that must
 * be in place before the action.
 */
#include <gtest/gtest.h>

#include "common/SettingsTestController.h"
#include "common/TestHelpers.h"
#include "controller/files/FrontendHandler.h"
#include "controller/logging/DebugLogger.h"
#include "toolkit_gui/GuiTestSupport.h"
#include "toolkit_gui/PeerEvents.h"
#include "ui/dialogs/AsyncFileChooser.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/dialogs/settings/CustomSettingsWindowPanel.h"
#include "ui/floating_tiles/FloatingTile.h"

using namespace mivo;
using mivo::test::SettingsTestController;

namespace
{
// Leaves the zoom row as the only one switched on, with a list of its own in place of the default
// entries.
const char* productJson = R"({"Type": "CustomSettings", "Driver": false, "Device": false, "Output": false,
    "BufferSize": false, "SampleRate": false, "GlobalBPM": false, "ScaleFactor": true, "UseOpenGL": false,
    "StreamingMode": false, "VoiceAmountMultiplier": false, "ClearMidiCC": false, "SampleLocation": false,
    "DebugMode": false, "ScaleFactorList": [0.5, 0.6, 0.7, 0.8, 0.9, 1.0]})";

/** A "CustomSettings" tile of the layout, wide enough for a 320 pixel form. */
struct SettingsTile
{
    /** devices: the stand-alone's fake audio devices; none makes the controller a plug-in's. */
    explicit SettingsTile(const char* json, double scale = 1.0, juce::StringArray devices = {}) : mc(devices)
    {
        // Set before the tile is built, so the zoom menu finds the current scale when it first
        // chooses its entry.
        mc.scaleFactor = scale;
        root = std::make_unique<FloatingTile>(&mc, nullptr, juce::JSON::parse(juce::String(json)));
        // The scroll bar and 5 pixels come on top of the 320, so that the form itself is left with
        // exactly 320. The panel must exist by now, which is why the root is made first.
        const int thickness = panel()->getViewport().getScrollBarThickness();
        root->setSize(320 + thickness + 5, 600);
    }

    // Null if the JSON led to another kind of panel. The helpers below dereference it unchecked,
    // so the first test asserts it.
    CustomSettingsWindowPanel* panel() { return dynamic_cast<CustomSettingsWindowPanel*>(root->getPanel()); }
    CustomSettingsWindow& window() { return panel()->getWindow(); }
    // Valid for the rows before ClearMidiCC only; the rows from there on are buttons.
    juce::ComboBox& selector(int row) { return *window().getSelector(row); }

    // Declared before the tile, which holds a pointer to it, so the controller is destroyed last.
    SettingsTestController mc;
    std::unique_ptr<FloatingTile> root;
};

juce::StringArray itemTexts(juce::ComboBox& c)
{
    juce::StringArray texts;

    for (int i = 0; i < c.getNumItems(); ++i)
        texts.add(c.getItemText(i));

    return texts;
}

struct RecordingScaleListener : public GlobalSettingManager::ScaleFactorListener
{
    void scaleFactorChanged(float f) override { values.add(f); }
    juce::Array<float> values;
};
} // namespace

TEST(CustomSettingsPanel, ProductTileShowsTheZoomRowAlone)
{
    SettingsTile t(productJson, 0.8);
    ASSERT_NE(t.panel(), nullptr);
    EXPECT_EQ(t.panel()->getPanelTypeId().toString(), "CustomSettings");
    EXPECT_FALSE(t.panel()->wantsTitleBar());

    auto& w = t.window();
    EXPECT_EQ(w.getWidth(), 320);
    // A single row needs 10 pixels above it and 30 for the control.
    EXPECT_EQ(w.getHeight(), 40);

    auto& zoom = t.selector(CustomSettingsWindow::ScaleFactor);
    EXPECT_EQ(itemTexts(zoom), juce::StringArray({ "50%", "60%", "70%", "80%", "90%", "100%" }));
    EXPECT_TRUE(zoom.isVisible());
    EXPECT_EQ(zoom.getBounds(), juce::Rectangle<int>(140, 10, 160, 30));
    // Item ids count from 1, so entry 4 is "80%".
    EXPECT_EQ(zoom.getSelectedId(), 4) << "0.8 is the fourth entry";

    for (int row = 0; row < CustomSettingsWindow::numRows; ++row)
        if (row != CustomSettingsWindow::ScaleFactor)
        {
            // The row number decides the kind of control, selectors first and then buttons, so the
            // lookup has to branch here.
            juce::Component* c = row < CustomSettingsWindow::ClearMidiCC ? static_cast<juce::Component*>(&t.selector(row))
                                                                         : w.getButton(row);
            ASSERT_NE(c, nullptr);
            EXPECT_FALSE(c->isVisible()) << "row " << row;
        }
}

TEST(CustomSettingsPanel, ChoosingAZoomEntryScalesBeforeTheCallReturns)
{
    SettingsTile t(productJson);
    RecordingScaleListener listener;
    t.mc.addScaleFactorListener(&listener);

    // Index 2 counts from 0 and is "70%". The synchronous notification makes the change arrive
    // within this call, so the checks below need no message loop.
    t.selector(CustomSettingsWindow::ScaleFactor).setSelectedItemIndex(2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(t.mc.getGlobalScaleFactor(), 0.7f);
    // One choice must give one callback, not a second one from the menu being updated.
    ASSERT_EQ(listener.values.size(), 1);
    EXPECT_FLOAT_EQ(listener.values[0], 0.7f);

    // The listener is destroyed before the controller, so it has to be taken off the list first.
    t.mc.removeScaleFactorListener(&listener);
}

TEST(CustomSettingsPanel, ScaleOutsideTheListSelectsNothing)
{
    SettingsTile t(productJson, 1.3);
    // Id 0 means no selection. The scale of 1.3 is not moved to the nearest entry, 100%.
    EXPECT_EQ(t.selector(CustomSettingsWindow::ScaleFactor).getSelectedId(), 0);
}

TEST(CustomSettingsPanel, FullTileShowsEveryRow)
{
    SettingsTile t(R"({"Type": "CustomSettings"})", 1.0, { "Fake Device" });
    auto& w = t.window();
    // The ten selectors reach down to 410, the buttons start at 410, 450 and 530, and the last one
    // ends at 560.
    EXPECT_EQ(w.getHeight(), 560);

    for (int row = 0; row < CustomSettingsWindow::ClearMidiCC; ++row)
        EXPECT_TRUE(t.selector(row).isVisible()) << row;

    for (int row = CustomSettingsWindow::ClearMidiCC; row < CustomSettingsWindow::numRows; ++row)
        EXPECT_TRUE(w.getButton(row)->isVisible()) << row;

    // Ten selector rows, then the three buttons with the sample location line before the last.
    EXPECT_EQ(t.selector(CustomSettingsWindow::VoiceAmountMultiplier).getY(), 10 + 9 * 40);
    EXPECT_EQ(w.getButton(CustomSettingsWindow::ClearMidiCC)->getBounds(), juce::Rectangle<int>(10, 410, 300, 30));
    EXPECT_EQ(w.getButton(CustomSettingsWindow::SampleLocation)->getY(), 450);
    EXPECT_EQ(w.getButton(CustomSettingsWindow::DebugMode)->getY(), 530);

    EXPECT_EQ(itemTexts(t.selector(CustomSettingsWindow::ScaleFactor)),
              juce::StringArray({ "50%", "75%", "100%", "125%", "150%", "200%" }));
    // The row is shown although its menu has no entries.
    EXPECT_EQ(t.selector(CustomSettingsWindow::Driver).getNumItems(), 0);
}

TEST(CustomSettingsPanel, StreamingModeVoicesAndOpenGl)
{
    SettingsTile t(R"({"Type": "CustomSettings"})");
    juce::Array<MessageBoxRequest> boxes;
    ScopedMessageBoxHook hook([&](const MessageBoxRequest& r) { boxes.add(r); return juce::var(true); });

    auto& disk = t.selector(CustomSettingsWindow::StreamingMode);
    EXPECT_EQ(itemTexts(disk), juce::StringArray({ "Fast - SSD", "Slow - HDD" }));
    // Ids count from 1 and modes from 0, so id 2 is mode 1.
    disk.setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(t.mc.diskMode, 1);

    auto& voices = t.selector(CustomSettingsWindow::VoiceAmountMultiplier);
    EXPECT_EQ(itemTexts(voices), juce::StringArray({ "256 voices", "128 voices", "64 voices", "32 voices" }));
    // The second entry, 128 voices, is the one selected at the start.
    EXPECT_EQ(voices.getSelectedId(), 2);
    voices.setSelectedItemIndex(2, juce::sendNotificationSync);
    // The multiplier is a divisor of 256 voices: the entry "64 voices" stands for 256 / 64 = 4.
    EXPECT_EQ(t.mc.voiceAmountMultiplier, 4);
    t.mc.chain.setVoiceLimit(256);
    // The chain's own limit is divided as well: 256 / 4 = 64.
    EXPECT_EQ(t.mc.chain.getEffectiveVoiceLimit(), 64);

    // Rebuilding must replace the entries. If it appended them, the menu below would list Yes and
    // No several times.
    for (int i = 0; i < 3; ++i)
        t.window().rebuildMenus();

    auto& gl = t.selector(CustomSettingsWindow::UseOpenGL);
    EXPECT_EQ(itemTexts(gl), juce::StringArray({ "Yes", "No" }));
    gl.setSelectedId(1, juce::sendNotificationSync);
    EXPECT_TRUE(t.mc.useOpenGL);
    // The box is not shown within the call but from the message loop, so the loop has to run until
    // it arrives.
    ASSERT_TRUE(test::pumpUntil([&] { return boxes.size() == 1; }));
    EXPECT_EQ(boxes[0].title, "Open GL Setting changed");
    EXPECT_EQ(boxes[0].text, "Close this window and reopen it in order to apply the changes");
    EXPECT_EQ(boxes[0].iconType, 0);
}

TEST(CustomSettingsPanel, ExportWritesAllFourteenKeysInOrder)
{
    SettingsTile t(R"({"Type": "CustomSettings"})", 1.0, { "Fake Device" });
    auto exported = t.panel()->exportProperties();
    auto* o = exported.getDynamicObject();
    ASSERT_NE(o, nullptr);

    juce::StringArray own;

    for (const auto& p : o->getProperties())
        own.add(p.name.toString());

    // The keys every panel stores come first; only the form's own keys, from "Driver" on, are
    // compared.
    own.removeRange(0, own.indexOf("Driver"));
    EXPECT_EQ(own, juce::StringArray({ "Driver", "Device", "Output", "BufferSize", "SampleRate", "GlobalBPM",
                                       "StreamingMode", "ScaleFactor", "VoiceAmountMultiplier", "ClearMidiCC",
                                       "SampleLocation", "DebugMode", "UseOpenGL", "ScaleFactorList" }));
    // The JSON named no row at all, so a missing key counts as switched on.
    EXPECT_EQ(o->getProperty("UseOpenGL"), juce::var(true));
    EXPECT_EQ(o->getProperty("ScaleFactorList").size(), 6);

    // A second import that switches rows back on shows them again.
    t.panel()->importProperties(juce::JSON::parse(juce::String(productJson)));
    EXPECT_FALSE(t.selector(CustomSettingsWindow::Driver).isVisible());
    // "Driver" is absent here, so it returns to its default of shown instead of keeping the false
    // of the import before.
    t.panel()->importProperties(juce::JSON::parse(R"({"Type": "CustomSettings", "ScaleFactor": false})"));
    EXPECT_TRUE(t.selector(CustomSettingsWindow::Driver).isVisible());
    EXPECT_FALSE(t.selector(CustomSettingsWindow::ScaleFactor).isVisible());
    // The full form of 560 less one row of 40.
    EXPECT_EQ(t.window().getHeight(), 520);
    EXPECT_EQ(t.window().getZoomList().size(), 6) << "no list in the JSON keeps the last one";
}

TEST(CustomSettingsPanel, UnusableZoomEntriesAreDropped)
{
    SettingsTile t(R"({"Type": "CustomSettings", "ScaleFactorList": [0, -1, "abc", 0.57, 9.0, 1.0, 0.25, 2.0, 2.5]})");
    // 0, -1, "abc", 9.0 and 2.5 are dropped, while 0.25 and 2.0 are kept. The given order stays,
    // unsorted. 0.57 * 100 comes out just below 57 in binary and is shown as 56%, because the
    // percentage is cut and not rounded.
    EXPECT_EQ(itemTexts(t.selector(CustomSettingsWindow::ScaleFactor)), juce::StringArray({ "56%", "100%", "25%", "200%" }));

    SettingsTile empty(R"({"Type": "CustomSettings", "ScaleFactorList": []})");
    // An empty list is taken at its word and empties the menu, whereas a value that is no list, as
    // below, leaves the six default entries.
    EXPECT_EQ(empty.selector(CustomSettingsWindow::ScaleFactor).getNumItems(), 0);

    SettingsTile notList(R"({"Type": "CustomSettings", "ScaleFactorList": 3})");
    EXPECT_EQ(notList.selector(CustomSettingsWindow::ScaleFactor).getNumItems(), 6);
}

TEST(CustomSettingsPanel, ButtonsRespondToClicks)
{
    ASSERT_TRUE(test::hasDisplay()) << "needs a display: run under xvfb-run";
    SettingsTile t(R"({"Type": "CustomSettings"})");
    auto& root = *t.root;
    root.setTopLeftPosition(30, 30);
    root.addToDesktop(0);
    root.setVisible(true);
    // Mouse events need a window that is really on the screen, so the test waits for that before
    // it sends the first one.
    ASSERT_TRUE(test::pumpUntil([&] { return root.isShowing(); }));
    test::PeerEvents input(root);

    // Worked out anew at each call, in the tile's coordinates, so it follows the button when the
    // form is scrolled.
    auto centreOf = [&](juce::Component& c) { return root.getLocalPoint(&c, c.getLocalBounds().getCentre()).toFloat(); };
    auto& w = t.window();
    auto& debug = *w.getButton(CustomSettingsWindow::DebugMode);

    // The form is taller than the tile: scroll the button into view first.
    t.panel()->getViewport().setViewPosition(0, 200);
    EXPECT_FALSE(t.mc.getDebugLogger().isLogging());
    input.click(centreOf(debug));
    EXPECT_TRUE(t.mc.getDebugLogger().isLogging());
    // Keeps the next click from being counted as the second half of a double click.
    input.waitOutDoubleClick();
    input.click(centreOf(debug));
    EXPECT_FALSE(t.mc.getDebugLogger().isLogging());

    // The sample folder: cancelled changes nothing, a folder rewrites the link file.
    juce::Array<MessageBoxRequest> boxes;
    ScopedMessageBoxHook boxHook([&](const MessageBoxRequest& r) { boxes.add(r); return juce::var(true); });
    test::ScopedTempFolder temp;
    // An empty file stands for a cancelled dialog. The hook reads this variable by reference, so
    // assigning it later changes the next answer.
    juce::File answer;
    juce::Array<FileChooserRequest> asked;
    ScopedFileChooserHook chooser([&](const FileChooserRequest& r) { asked.add(r); return answer; });

    const auto link = FrontendHandler::getLinkFile(FrontendHandler::getAppDataDirectory());
    const auto before = FrontendHandler::getSampleLocation();
    auto& folderButton = *w.getButton(CustomSettingsWindow::SampleLocation);

    input.waitOutDoubleClick();
    input.click(centreOf(folderButton));
    // The chooser's hook has answered within the click, so no waiting is needed here.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].title, "Select new Sample folder");
    EXPECT_TRUE(asked[0].chooseFolder);
    EXPECT_EQ(FrontendHandler::getSampleLocation(), before);

    answer = temp.folder;
    input.waitOutDoubleClick();
    input.click(centreOf(folderButton));
    EXPECT_EQ(link.loadFileAsString().trim(), temp.folder.getFullPathName());
    // Exactly one box over both clicks: the cancelled choice must not have announced a move.
    ASSERT_TRUE(test::pumpUntil([&] { return boxes.size() == 1; }));
    EXPECT_EQ(boxes[0].title, "Sample Folder relocated");
    EXPECT_EQ(boxes[0].text, "You need to close and reopen the plugin to complete this step");

    // Takes the window down while the tile and its controller are still alive.
    root.removeFromDesktop();
}

TEST(CustomSettingsPanel, InAPlugInTheDeviceRowsAreLeftOutAndTheOthersMoveUp)
{
    // The host owns the audio device: a tile that asks for every row shows the others only.
    SettingsTile t(R"({"Type": "CustomSettings"})");
    auto& w = t.window();

    for (int row = 0; row < CustomSettingsWindow::ClearMidiCC; ++row)
    {
        // Switched on and visible are separate: the JSON sets the first, and the plug-in hides the
        // device rows without touching it.
        EXPECT_TRUE(w.isRowEnabled(row)) << row;
        EXPECT_EQ(t.selector(row).isVisible(), ! CustomSettingsWindow::isDeviceRow(row)) << row;
        // A hidden row has an empty label rectangle, so no text is drawn for it.
        EXPECT_EQ(w.getRowLabelBounds(row).isEmpty(), CustomSettingsWindow::isDeviceRow(row)) << row;
    }

    // Five device rows of 40 pixels are gone, which leaves 360.
    EXPECT_EQ(w.getHeight(), 560 - 5 * 40);
    EXPECT_EQ(t.selector(CustomSettingsWindow::GlobalBPM).getY(), 10);
    EXPECT_EQ(w.getRowLabelBounds(CustomSettingsWindow::GlobalBPM).getY(), 10);
    // The fifth row still shown, so four rows lie above it: 170.
    EXPECT_EQ(t.selector(CustomSettingsWindow::VoiceAmountMultiplier).getY(), 10 + 4 * 40);

    // The rows stay switched on in the stored form: the same tile in a stand-alone shows them.
    const auto exported = t.panel()->exportProperties();
    EXPECT_TRUE((bool) exported.getProperty("Driver", false));
    EXPECT_TRUE((bool) exported.getProperty("SampleRate", false));
}

// Lays the form out at three widths and checks how label and selector share the space. The label
// takes room from the selector until the selector is down to 80 pixels.
TEST(CustomSettingsPanel, ANarrowFormWidensTheLabelsUntilTheyFit)
{
    struct Case
    {
        int width;
        bool labelsFit;
    };

    const char* json = R"({"Type": "CustomSettings", "GlobalBPM": false, "UseOpenGL": false, "ScaleFactor": true,
        "StreamingMode": true, "VoiceAmountMultiplier": true, "ClearMidiCC": false, "SampleLocation": false, "DebugMode": false})";

    for (const auto& c : { Case { 320, true }, Case { 240, true }, Case { 180, false } })
    {
        SettingsTile t(json);
        auto& w = t.window();
        // Changes the form's width directly, without the tile around it; the height is kept.
        w.setSize(c.width, w.getHeight());

        for (int row : { (int) CustomSettingsWindow::ScaleFactor, (int) CustomSettingsWindow::StreamingMode,
                         (int) CustomSettingsWindow::VoiceAmountMultiplier })
        {
            const auto label = w.getRowLabelBounds(row);
            const auto& selector = t.selector(row);
            const auto needed = w.getFont().getStringWidthFloat(CustomSettingsWindow::getRowLabel(row));

            // Compares two truth values, so the 180 pixel case also requires that the label does
            // not fit.
            EXPECT_EQ((float) label.getWidth() >= needed, c.labelsFit) << c.width << " " << row;
            EXPECT_FALSE(label.intersects(selector.getBounds())) << c.width << " " << row;
            EXPECT_LE(selector.getRight(), c.width - 20) << c.width << " " << row;
            // At 180 pixels the selector must end by 160 and keep 80, so it starts at 80 or
            // further left. The label gives way there, not the menu.
            EXPECT_GE(selector.getWidth(), 80) << c.width << " " << row;
        }
    }
}

TEST(CustomSettingsPanel, TheSampleLocationTextFitsInsideTheFormWhenItIsTheLastRow)
{
    SettingsTile t(R"({"Type": "CustomSettings", "Driver": false, "Device": false, "Output": false, "BufferSize": false,
        "SampleRate": false, "GlobalBPM": false, "ScaleFactor": false, "UseOpenGL": false, "StreamingMode": true,
        "VoiceAmountMultiplier": true, "ClearMidiCC": true, "SampleLocation": true, "DebugMode": false})");
    auto& w = t.window();

    // Two selectors, two buttons, then the text: 10 down, 40 a row, and 40 for the text itself.
    const auto* location = w.getButton(CustomSettingsWindow::SampleLocation);
    // Three rows lie above it, so the button starts at 130.
    EXPECT_EQ(location->getY(), 10 + 3 * 40);
    // The button ends at 160 and the text takes 170 to 210. The height must include it even though
    // no further row follows to make room.
    EXPECT_EQ(w.getHeight(), location->getBottom() + 10 + 40);
}
