// The stand-alone application as a user starts it: its own process on a virtual X server whose
// screen the test reads from a file, so the whole window is judged, JUCE's wrapper included.

#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "product_gui/ScreenServer.h"
#include "tools/TinyKit.h"

using namespace mivo::test;

// The instrument has no audio input: the application opens none and shows no notice that it muted one.
TEST(StandaloneApp, OpensItsWindowWithoutTheMutedInputNotice)
{
    mivo::test::ScopedTempFolder temp;
    ScreenFileServer server(temp.folder.getChildFile("screen"));
    ASSERT_TRUE(server.isRunning()) << "no X server of its own from " << MIVO_XVFB_PATH;

    ChildProcess app({ MIVO_STANDALONE_PATH }, { "DISPLAY=" + server.getDisplay() });

    // The window is there once it covers most of its size, and drawn when two reads agree.
    Screen screen, previous;
    const bool drawn = mivo::test::pumpUntil(
        [&] {
            previous = screen;
            return screen.read(server.getScreenFile()) && screen.countNotBlack() > 500000 && screen.pixels == previous.pixels;
        },
        30000);

    ASSERT_TRUE(drawn) << "the window did not appear; " << screen.countNotBlack() << " pixels drawn";
    EXPECT_TRUE(app.isRunning());

    // JUCE's notice is a bar of this colour across the window, under its title.
    const juce::uint32 noticeColour = juce::Colours::lightgoldenrodyellow.getARGB() & 0xffffff;
    EXPECT_EQ(screen.count(noticeColour), 0);
}

// The first start with a bank installed opens the first bank, and the window shows its maps to
// choose from as soon as it shows the bank open, with nothing passing over the box.
TEST(StandaloneApp, TheFirstStartShowsTheFirstBankOpenWithItsMapsToChoose)
{
    mivo::test::ScopedTempFolder temp;
    mivo::test::InstalledTinyKit kit;
    kit.install(temp.folder);
    ScreenFileServer server(temp.folder.getChildFile("screen"));
    ASSERT_TRUE(server.isRunning()) << "no X server of its own from " << MIVO_XVFB_PATH;

    ChildProcess app({ MIVO_STANDALONE_PATH }, { "DISPLAY=" + server.getDisplay() });
    Screen screen;
    ASSERT_TRUE(waitForWindow(server, screen)) << screen.countNotBlack() << " pixels drawn";
    keepScreen(screen, "standalone-first-frame.png");

    const auto editor = screen.findEditor(1000, 680);
    ASSERT_FALSE(editor.isEmpty()) << "no window of the editor's size";

    // The first tile of the bank grid and the text of the map box, in the editor's coordinates.
    const auto tile = juce::Rectangle<int>(24, 100, 100, 40) + editor.getPosition();
    const auto boxText = juce::Rectangle<int>(278, 98, 270, 24) + editor.getPosition();
    const juce::uint32 openTile = 0x7A5420, text = 0xE8E4DA, dimText = 0x8F8A80;

    const auto bankOpen = [&] { return screen.count(openTile, tile) > 1000; };
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return screen.read(server.getScreenFile()) && bankOpen(); }, 10000));

    const auto mapsToChoose = [&] { return screen.count(text, boxText) > 20 && screen.count(dimText, boxText) == 0; };
    const bool choose = mivo::test::pumpUntil([&] { return screen.read(server.getScreenFile()) && mapsToChoose(); }, 3000);
    keepScreen(screen, "standalone-bank-open.png");
    EXPECT_TRUE(choose) << "the box still reads that there is nothing to choose: " << screen.count(text, boxText) << " text and "
                        << screen.count(dimText, boxText) << " dim pixels";
}

// The wrapper's Options button in the window's title bar wears the product's dark look, not
// JUCE's light default one: the same look as the menu and the settings window it opens.
TEST(StandaloneApp, TheWindowsOptionsButtonWearsTheProductsDarkLook)
{
    mivo::test::ScopedTempFolder temp;
    ScreenFileServer server(temp.folder.getChildFile("screen"));
    ASSERT_TRUE(server.isRunning()) << "no X server of its own from " << MIVO_XVFB_PATH;

    ChildProcess app({ MIVO_STANDALONE_PATH }, { "DISPLAY=" + server.getDisplay() });
    Screen screen;
    ASSERT_TRUE(waitForWindow(server, screen)) << screen.countNotBlack() << " pixels drawn";

    // The look is the editor's: the window repaints once the editor is open.
    mivo::test::pumpMessages(1000);
    ASSERT_TRUE(screen.read(server.getScreenFile()));
    keepScreen(screen, "standalone-options-button.png");
    const auto editor = screen.findEditor(1000, 680);
    ASSERT_FALSE(editor.isEmpty()) << "no window of the editor's size";

    // The button sits at the title bar's left end, above the editor.
    const auto button = juce::Rectangle<int>(editor.getX() + 10, editor.getY() - 20, 56, 16);
    int light = 0;

    for (auto p : pixelsIn(screen, button))
        light += ((p >> 16 & 0xff) + (p >> 8 & 0xff) + (p & 0xff)) / 3 > 150 ? 1 : 0;

    EXPECT_LT(light * 4, button.getWidth() * button.getHeight()) << light << " light pixels of " << button.getWidth() * button.getHeight();
}
