// The stand-alone application as a user starts it: its own process on a virtual X server whose
// screen the test reads from a file, so the whole window is judged, JUCE's wrapper included.

#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "product_gui/ScreenServer.h"
#include "tools/TinyKit.h"

#include <algorithm>
#include <functional>

#include <dlfcn.h>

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

namespace
{
/** Mouse clicks sent to the application's windows as the X server's own events, through
    Xlib loaded at run time (the test links no X library; Xlib's header is kept out of the batch). */
class XEvents
{
public:
    explicit XEvents(const juce::String& display)
    {
        lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

        if (lib == nullptr)
            return;

        load(openDisplay, "XOpenDisplay");
        load(closeDisplay, "XCloseDisplay");
        load(defaultRoot, "XDefaultRootWindow");
        load(queryTree, "XQueryTree");
        load(getGeometry, "XGetGeometry");
        load(sendEvent, "XSendEvent");
        load(warpPointer, "XWarpPointer");
        load(flush, "XFlush");
        load(xfree, "XFree");
        load(setErrorHandler, "XSetErrorHandler");

        // A window that closed while an event went to it is no reason to end the test.
        if (openDisplay != nullptr && setErrorHandler != nullptr)
        {
            dpy = openDisplay(display.toRawUTF8());
            setErrorHandler([](void*, void*) { return 0; });
        }
    }

    ~XEvents()
    {
        if (dpy != nullptr)
            closeDisplay(dpy);

        if (lib != nullptr)
            dlclose(lib);
    }

    bool valid() const { return dpy != nullptr && flush != nullptr; }

    /** The top-level windows, each with its area on the screen. */
    std::vector<std::pair<unsigned long, juce::Rectangle<int>>> windows() const
    {
        std::vector<std::pair<unsigned long, juce::Rectangle<int>>> result;
        unsigned long root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;

        if (queryTree(dpy, defaultRoot(dpy), &root, &parent, &children, &n) == 0)
            return result;

        for (unsigned int i = 0; i < n; ++i)
        {
            unsigned long r = 0;
            int x = 0, y = 0;
            unsigned int w = 0, h = 0, border = 0, depth = 0;

            if (getGeometry(dpy, children[i], &r, &x, &y, &w, &h, &border, &depth) != 0)
                result.push_back({ children[i], { x, y, (int) w, (int) h } });
        }

        if (children != nullptr)
            xfree(children);

        return result;
    }

    /** A press and release of the first button at a point of the window (the pointer moves there). */
    void click(unsigned long window, juce::Point<int> at, juce::Point<int> onScreen)
    {
        warpPointer(dpy, 0, window, 0, 0, 0, 0, at.x, at.y);

        for (int type : { buttonPress, buttonRelease })
        {
            InputEvent e {};
            e.b = { type, 0, 1, dpy, window, defaultRoot(dpy), 0, 0, at.x, at.y, onScreen.x, onScreen.y,
                    type == buttonRelease ? button1Mask : 0u, 1, 1 };
            sendEvent(dpy, window, 1, type == buttonPress ? buttonPressMask : buttonReleaseMask, &e);
            flush(dpy);
            mivo::test::pumpMessages(100);
        }
    }


private:
    // Xlib's event layout (XButtonEvent in the 192-byte XEvent union) and constants.
    struct ButtonData
    {
        int type;
        unsigned long serial;
        int sendEvent;
        void* display;
        unsigned long window, root, subwindow, time;
        int x, y, xRoot, yRoot;
        unsigned int state, button;
        int sameScreen;
    };

    union InputEvent
    {
        ButtonData b;
        long pad[24];
    };

    static constexpr int buttonPress = 4, buttonRelease = 5;
    static constexpr long buttonPressMask = 1L << 2, buttonReleaseMask = 1L << 3;
    static constexpr unsigned int button1Mask = 1u << 8;

    template <typename F>
    void load(F& f, const char* name)
    {
        f = reinterpret_cast<F>(dlsym(lib, name));
    }

    void* lib = nullptr;
    void* dpy = nullptr;
    void* (*openDisplay)(const char*) = nullptr;
    int (*closeDisplay)(void*) = nullptr;
    unsigned long (*defaultRoot)(void*) = nullptr;
    int (*queryTree)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned int*) = nullptr;
    int (*getGeometry)(void*, unsigned long, unsigned long*, int*, int*, unsigned int*, unsigned int*, unsigned int*, unsigned int*) = nullptr;
    int (*sendEvent)(void*, unsigned long, int, long, InputEvent*) = nullptr;
    int (*warpPointer)(void*, unsigned long, unsigned long, int, int, unsigned int, unsigned int, int, int) = nullptr;
    int (*flush)(void*) = nullptr;
    int (*xfree)(void*) = nullptr;
    void* (*setErrorHandler)(int (*)(void*, void*)) = nullptr;
};

/** The share of the area's pixels brighter than a dark grey: JUCE's light look is mostly such
    pixels, the dark look only its text. */
float lightShare(const Screen& screen, juce::Rectangle<int> area)
{
    const auto pixels = pixelsIn(screen, area);
    int light = 0;

    for (auto p : pixels)
        light += ((p >> 16 & 0xff) + (p >> 8 & 0xff) + (p & 0xff)) / 3 > 110 ? 1 : 0;

    return pixels.empty() ? 1.0f : (float) light / (float) pixels.size();
}
} // namespace

// The Options button opens the wrapper's menu, and its first item the Audio/MIDI settings: both
// windows wear the product's dark look.
TEST(StandaloneApp, TheOptionsMenuAndTheAudioSettingsWindowWearTheProductsDarkLook)
{
    mivo::test::ScopedTempFolder temp;
    ScreenFileServer server(temp.folder.getChildFile("screen"));
    ASSERT_TRUE(server.isRunning()) << "no X server of its own from " << MIVO_XVFB_PATH;

    ChildProcess app({ MIVO_STANDALONE_PATH }, { "DISPLAY=" + server.getDisplay() });
    Screen window;
    ASSERT_TRUE(waitForWindow(server, window)) << window.countNotBlack() << " pixels drawn";
    mivo::test::pumpMessages(1000);
    ASSERT_TRUE(window.read(server.getScreenFile()));

    XEvents x(server.getDisplay());
    ASSERT_TRUE(x.valid()) << "no Xlib to send events with";
    const auto tops = x.windows();
    ASSERT_FALSE(tops.empty());
    const auto appWindow = *std::max_element(tops.begin(), tops.end(), [](auto& a, auto& b) {
        return a.second.getWidth() * a.second.getHeight() < b.second.getWidth() * b.second.getHeight();
    });

    using Window = std::pair<unsigned long, juce::Rectangle<int>>;

    // The window that opened since the list was taken, or none by the deadline.
    const auto newWindow = [&](const decltype(tops)& before, int timeoutMs) {
        Window opened {};
        mivo::test::pumpUntil(
            [&] {
                for (const auto& w : x.windows())
                    if (std::none_of(before.begin(), before.end(), [&](auto& b) { return b.first == w.first; }) && w.second.getHeight() > 20)
                        opened = w;

                return opened.first != 0;
            },
            timeoutMs);
        return opened;
    };

    // A click that opens a window, tried again on a loaded machine: a menu takes no click before
    // it is ready for one, and the click that opens the menu may come before the window takes it.
    // Kept in the screenshot once drawn.
    const auto clickOpens = [&](const std::function<Window()>& target, juce::Point<int> at, Screen& screen, const juce::String& name) {
        Window opened {};
        const auto first = x.windows();

        for (int attempt = 0; attempt < 6 && opened.first == 0; ++attempt)
        {
            const auto before = x.windows();
            const auto w = target();

            if (w.first == 0)
                break;

            x.click(w.first, at, w.second.getPosition() + at);
            opened = newWindow(before, 4000);
        }

        // A click taken late opens its window later still.
        if (opened.first == 0)
            opened = newWindow(first, 10000);

        mivo::test::pumpMessages(500);
        screen.read(server.getScreenFile());
        keepScreen(screen, name);
        return opened;
    };

    // The Options button at the title bar's left end opens the menu.
    Screen menu;
    const auto menuWindow = clickOpens([&] { return appWindow; }, { 30, 14 }, menu, "standalone-options-menu.png");
    ASSERT_NE(menuWindow.first, 0u) << "no menu opened";
    EXPECT_LT(lightShare(menu, menuWindow.second), 0.25f) << "the menu at " << menuWindow.second.toString() << " is light";

    // A click on its first item opens the settings; the menu is clicked again while it is there.
    const auto menuStillThere = [&] {
        for (const auto& w : x.windows())
            if (w.first == menuWindow.first)
                return w;

        return Window {};
    };
    Screen settings;
    const auto settingsWindow = clickOpens(menuStillThere, { menuWindow.second.getWidth() / 2, 12 }, settings,
                                           "standalone-audio-settings.png");
    ASSERT_NE(settingsWindow.first, 0u) << "no settings window opened";
    EXPECT_LT(lightShare(settings, settingsWindow.second), 0.25f) << "the settings window at " << settingsWindow.second.toString() << " is light";
}
