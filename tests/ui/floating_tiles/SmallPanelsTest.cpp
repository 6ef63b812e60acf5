/*
 * Checks four small panels: the tooltip bar, the performance line, the note and the activity LED.
 * Layout JSON goes in through a rig, and the results are read back from the child components, the
 * exported properties or a painted image. Timer callbacks are called directly, so no test waits
 * for a tick. Typing into the note needs real keyboard focus and therefore uses a window with
 * simulated input instead of the rig.
 */
#include "ui/floating_tiles/TileTestRig.h"

#include "ui/floating_tiles/panels/ActivityLedPanel.h"
#include "ui/floating_tiles/panels/Note.h"
#include "ui/floating_tiles/panels/PerformanceLabelPanel.h"
#include "ui/floating_tiles/panels/TooltipPanel.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
// Packs a path the way the layout carries it: JUCE's binary path stream, then Base64 text. The LED
// exports the same string it was given, so the result can be compared directly.
juce::String base64Of(const juce::Path& p)
{
    juce::MemoryOutputStream out;
    p.writePathToStream(out);
    return juce::Base64::toBase64(out.getData(), out.getDataSize());
}

juce::Colour pixel(juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y);
}
} // namespace

TEST(SmallPanels, TheTooltipPanelIsAThirtyPixelBarInThePanelColours)
{
    TileRig rig(json(R"({"Type": "TooltipPanel", "ColourData": {"bgColour": "ff102030"}})"), 300, 30);
    auto* panel = rootPanelOf<TooltipPanel>(rig);
    ASSERT_NE(panel, nullptr);

    EXPECT_EQ(panel->getFixedHeightHint(), 30);
    EXPECT_FALSE(panel->wantsTitleBar());

    auto& bar = panel->getTooltipBar();
    // The layout sets the background alone, so the icon and text colours below show the defaults
    // that the panel passes on to its bar.
    EXPECT_EQ(bar.findColour(TooltipBar::backgroundColour), juce::Colour(0xff102030));
    EXPECT_EQ(bar.findColour(TooltipBar::iconColour), juce::Colour(0x33ffffff));
    EXPECT_EQ(bar.findColour(TooltipBar::textColour), juce::Colour(0xccffffff));
    EXPECT_EQ(bar.getBounds(), panel->getLocalBounds());
    // Two empty rectangles would also compare equal, so this makes the bounds check above mean
    // something.
    EXPECT_FALSE(panel->getLocalBounds().isEmpty());
}

TEST(SmallPanels, ThePerformanceLineCutsTheLoadAndRoundsTheMemory)
{
    struct Case
    {
        float cpu;
        juce::int64 bytes;
        int voices;
        const char* text;
    };

    // The load is cut, not rounded, so 12.9 shows 12 and 99.99 shows 99. Memory is divided by 1024
    // * 1024 and shown with one decimal: 1572864 / 1048576 = 1.5.
    for (const auto& c : { Case { 12.9f, 1572864, 3, "CPU: 12%, RAM: 1.5MB , Voices: 3" },
                           Case { 0.0f, 0, 0, "CPU: 0%, RAM: 0.0MB , Voices: 0" },
                           Case { 99.99f, 1024 * 1024 * 1024, 256, "CPU: 99%, RAM: 1024.0MB , Voices: 256" } })
        EXPECT_EQ(PerformanceLabelPanel::makeText(c.cpu, c.bytes, c.voices), c.text);
}

TEST(SmallPanels, ThePerformanceLabelRefreshesFiveTimesASecondFromTheController)
{
    TileRig rig(json(R"({"Type": "PerformanceLabel", "ColourData": {"textColour": "ff00ff00"}})"), 300, 20);
    auto* panel = rootPanelOf<PerformanceLabelPanel>(rig);
    ASSERT_NE(panel, nullptr);

    EXPECT_EQ(panel->getTimerInterval(), 200);
    EXPECT_FALSE(panel->wantsTitleBar());
    EXPECT_EQ(panel->getLabel().findColour(juce::Label::textColourId), juce::Colour(0xff00ff00));
    // The label stays empty until the first tick; the text is built in timerCallback and not while
    // loading.
    EXPECT_TRUE(panel->getLabel().getText().isEmpty());

    panel->timerCallback();
    EXPECT_EQ(panel->getLabel().getText(), "CPU: 0%, RAM: 0.0MB , Voices: 0");
    EXPECT_EQ(PerformanceLabelPanel::getSampleMemory(rig.mc), 0);
}

TEST(SmallPanels, TheNoteStoresItsTextAndLeavesAStripAtTheTop)
{
    struct Case
    {
        const char* layout;
        const char* shown;
    };

    // Inside the raw string \n is a JSON escape, which the parser turns into the same newline that
    // the C++ literal on the right holds. A number is taken as its text, and a missing key gives
    // an empty note.
    for (const auto& c : { Case { R"({"Type": "Note", "Text": "hello\nworld"})", "hello\nworld" },
                           Case { R"({"Type": "Note", "Text": 5})", "5" },
                           Case { R"({"Type": "Note"})", "" } })
    {
        TileRig rig(json(c.layout), 200, 150);
        auto* note = rootPanelOf<Note>(rig);
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->getEditor().getText(), c.shown) << c.layout;
        EXPECT_EQ(note->exportProperties()["Text"].toString(), c.shown) << c.layout;
        // The key has to be present even for an empty note; the text comparison above could not
        // tell an empty value from a missing one.
        EXPECT_TRUE(note->exportProperties().hasProperty("Text"));
    }

    TileRig rig(json(R"({"Type": "Note"})"), 200, 150);
    auto* note = rootPanelOf<Note>(rig);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->getFixedHeightHint(), 150);
    EXPECT_TRUE(note->wantsTitleBar());
    // Seven base properties plus "Text".
    EXPECT_EQ(note->getNumProperties(), 8);

    // The top 16 pixels stay free. At height 10 the rest would be 10 - 16 = -6 and is held at 0;
    // at height 100 it is 84.
    note->setSize(120, 10);
    EXPECT_EQ(note->getEditor().getBounds(), juce::Rectangle<int>(0, 16, 120, 0));
    note->setSize(120, 100);
    EXPECT_EQ(note->getEditor().getBounds(), juce::Rectangle<int>(0, 16, 120, 84));
    EXPECT_TRUE(note->getEditor().isMultiLine());
    EXPECT_TRUE(note->getEditor().getReturnKeyStartsNewLine());
}

TEST(SmallPanels, TextTypedIntoTheNoteReachesTheLayout)
{
    TileWindow w(json(R"({"Type": "Note"})"), 300, 200);
    auto* note = dynamic_cast<Note*>(w.root.getPanel());
    ASSERT_NE(note, nullptr);

    auto& editor = note->getEditor();
    ASSERT_TRUE(editor.isShowing());
    w.input->click(w.centreOf(editor));
    // Focus may arrive some messages after the click, and keys sent before that would not reach
    // the editor.
    pumpUntil([&] { return editor.hasKeyboardFocus(true); });
    ASSERT_TRUE(editor.hasKeyboardFocus(true));

    w.input->type("abc");
    // Return must insert a line break, not end the input, and the export has to hold the text
    // without any explicit commit.
    w.input->key(juce::KeyPress(juce::KeyPress::returnKey));
    w.input->type("d");

    EXPECT_EQ(note->exportProperties()["Text"].toString(), "abc\nd");

    // A reload of the export shows the same text.
    TileRig again(note->exportProperties(), 300, 200);
    EXPECT_EQ(rootPanelOf<Note>(again)->getEditor().getText(), "abc\nd");
}

TEST(SmallPanels, TheActivityLedExportsItsKeysAndReadsItsPath)
{
    TileRig rig(json(R"({"Type": "ActivityLed"})"), 80, 20);
    auto* led = rootPanelOf<ActivityLedPanel>(rig);
    ASSERT_NE(led, nullptr);

    EXPECT_EQ(led->getTimerInterval(), 100);
    // Seven base properties plus the four keys checked below.
    EXPECT_EQ(led->getNumProperties(), 11);

    const auto exported = led->exportProperties();
    EXPECT_EQ(exported["ShowMidiLabel"], juce::var(true));
    EXPECT_EQ(exported["MidiLabel"].toString(), "MIDI");
    EXPECT_EQ(exported["UseMidiPath"], juce::var(false));
    EXPECT_TRUE(exported.hasProperty("Base64MidiPath"));
    EXPECT_EQ(exported["Base64MidiPath"].toString(), "");

    juce::Path triangle;
    triangle.addTriangle(0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 20.0f);
    auto layout = json(R"({"Type": "ActivityLed", "UseMidiPath": true, "ShowMidiLabel": false, "MidiLabel": "IN"})");
    // A var holds its DynamicObject by reference, so this changes the layout in place. The loop
    // over bad strings further down reuses the same object.
    layout.getDynamicObject()->setProperty("Base64MidiPath", base64Of(triangle));

    TileRig pathRig(layout, 80, 20);
    auto* pathLed = rootPanelOf<ActivityLedPanel>(pathRig);
    ASSERT_NE(pathLed, nullptr);
    EXPECT_EQ(pathLed->exportProperties()["MidiLabel"].toString(), "IN");
    EXPECT_EQ(pathLed->exportProperties()["Base64MidiPath"].toString(), base64Of(triangle));

    // Scaled into the panel less a one-pixel margin, proportions kept, centred.
    pathLed->setSize(80, 20);
    // The triangle is 10 by 20 and the panel less its margin is 78 by 18. The height is the
    // tighter side, so the scale is 18 / 20 = 0.9 and the width becomes 9, centred on x 40.
    pathLed->resized();
    const auto b = pathLed->getLedPath().getBounds();
    EXPECT_NEAR(b.getHeight(), 18.0f, 0.01f);
    EXPECT_NEAR(b.getWidth(), 9.0f, 0.01f);
    EXPECT_NEAR(b.getCentreX(), 40.0f, 0.01f);

    // Without a resize the path keeps its stored coordinates.
    pathLed->importProperties(layout);
    EXPECT_EQ(pathLed->getLedPath().getBounds(), triangle.getBounds());

    // Text that is no path stream gives no path, never a crash.
    for (const char* bad : { "!!!not base64", "AAAA", "bQAAwH8AAMB/" })
    {
        layout.getDynamicObject()->setProperty("Base64MidiPath", bad);
        pathLed->importProperties(layout);
        // The resize makes the scaling run on whatever the import left behind, where an extent of
        // zero or a non-finite coordinate would spread into the result.
        pathLed->resized();
        EXPECT_TRUE(pathLed->getLedPath().getBounds().isFinite()) << bad;
    }
}

TEST(SmallPanels, TheLedShowsItsStateInACircleAtTheRightEnd)
{
    // No label: only the circle is drawn, in the lit or the dark colour, on a transparent ground.
    TileRig rig(json(R"({"Type": "ActivityLed", "ShowMidiLabel": false,
                         "ColourData": {"bgColour": "ff0000ff", "itemColour1": "ff00ff00", "itemColour2": "ffff0000"}})"),
                80, 20);
    auto* led = rootPanelOf<ActivityLedPanel>(rig);
    ASSERT_NE(led, nullptr);
    led->setBounds(0, 0, 80, 20);

    // Paints the panel with its children into a cleared image, so no window is needed. The image
    // comes back by value, which lets the dark and the lit state be compared separately.
    auto paintLed = [&] {
        juce::Image image(juce::Image::ARGB, 80, 20, true);
        juce::Graphics g(image);
        led->paintEntireComponent(g, true);
        return image;
    };

    led->timerCallback();
    EXPECT_FALSE(led->isOn());
    auto dark = paintLed();
    // The circle is as wide as the panel is high, so it spans x 60 to 80 around the centre (70,
    // 10). itemColour2 is the dark state and itemColour1 the lit one.
    EXPECT_EQ(pixel(dark, 70, 10), juce::Colour(0xffff0000));
    EXPECT_EQ(pixel(dark, 58, 10), juce::Colour(0xff0000ff)); // left of the circle at x 60
    EXPECT_EQ(pixel(dark, 61, 10), juce::Colour(0xffff0000));
    EXPECT_EQ(pixel(dark, 30, 10), juce::Colour(0xff0000ff));

    led->setOn(true);
    auto lit = paintLed();
    EXPECT_EQ(pixel(lit, 70, 10), juce::Colour(0xff00ff00));
    EXPECT_EQ(pixel(lit, 30, 10), juce::Colour(0xff0000ff));

    // A tick without MIDI input since the last one puts it out again.
    led->timerCallback();
    EXPECT_FALSE(led->isOn());
}

TEST(SmallPanels, TheLedLabelStartsAtTheLeftEdge)
{
    TileRig rig(json(R"({"Type": "ActivityLed", "MidiLabel": "MMMM",
                         "ColourData": {"itemColour2": "ffffffff"}})"),
                80, 20);
    auto* led = rootPanelOf<ActivityLedPanel>(rig);
    ASSERT_NE(led, nullptr);
    led->setBounds(0, 0, 80, 20);

    juce::Image image(juce::Image::ARGB, 80, 20, true);
    juce::Graphics g(image);
    led->paintEntireComponent(g, true);

    int firstInk = -1;

    // Scans column by column, so the first hit is the leftmost ink. It stops at x 60, where the
    // circle begins, and the alpha threshold skips faint antialiased edges.
    for (int x = 0; x < 60 && firstInk < 0; ++x)
        for (int y = 0; y < 20; ++y)
            if (image.getPixelAt(x, y).getAlpha() > 0x80)
            {
                firstInk = x;
                break;
            }

    EXPECT_GE(firstInk, 0);
    EXPECT_LE(firstInk, 2);
}
