/*
 * Opens real windows and checks when components registered as OpenGL renderers get their created,
 * render and closing calls, and with which viewport. The calls arrive on the context's render
 * thread, so Client records them in atomics that the test thread reads while it pumps messages.
 * Each test enables OpenGL on its window before it registers a client, because the registration
 * lands in the holder that exists at that moment.
 */
#include "ui/lookandfeel/GlContextHolder.h"

#include "common/TestHelpers.h"
#include "toolkit_gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>

namespace
{
using namespace juce::gl;

struct Client : public juce::Component,
                public juce::OpenGLRenderer
{
    // Clients are declared after their Window, so this runs while the window and its holder still
    // exist. In the destructor body the overrides and counters are also still there for a closing
    // call that arrives during the wait.
    ~Client() override { mivo::unregisterOpenGLRenderer(this); }

    void newOpenGLContextCreated() override { ++created; }

    void renderOpenGL() override
    {
        std::array<GLint, 4> v {};
        glGetIntegerv(GL_VIEWPORT, v.data());
        for (size_t i = 0; i < 4; ++i)
            viewport[i].store(v[i]);

        // Raised after the four viewport values are stored, so a thread that sees the new count
        // also sees a viewport from that frame or a later one.
        ++rendered;
    }

    void openGLContextClosing() override { ++closing; }

    std::atomic<int> created { 0 }, rendered { 0 }, closing { 0 };
    std::array<std::atomic<int>, 4> viewport {};
};

struct Window : public juce::Component,
                public mivo::TopLevelWindowWithOptionalOpenGL
{
    Window()
    {
        setBounds(50, 50, 300, 200);
        addToDesktop(0);
        setVisible(true);
    }

    // Turns OpenGL off while the component is still whole; the base class destructors run after
    // this body.
    ~Window() override { setOpenGLEnabled(nullptr); }
};

// Counts from the frames already rendered, so old frames don't satisfy it: with 7 rendered and
// more at 3, it waits for 10. False after five seconds without them.
bool renderedSome(Client& c, int more = 3)
{
    const int start = c.rendered.load();
    return mivo::test::pumpUntil([&] { return c.rendered.load() >= start + more; }, 5000);
}

TEST(GlContextHolderGui, ClientsAreRenderedInTheirAreaAndClosedWhenHidden)
{
    MIVO_SKIP_WITHOUT_DISPLAY();

    Window w;
    Client client;
    client.setBounds(20, 30, 100, 50);
    w.addAndMakeVisible(client);
    w.setOpenGLEnabled(&w);
    ASSERT_NE(w.getContextHolder(), nullptr);

    EXPECT_EQ(mivo::findTopLevelWindowWithOptionalOpenGL(&client), &w);
    EXPECT_EQ(mivo::findTopLevelWindowWithOptionalOpenGL(&w), nullptr); // the component itself does not count

    mivo::registerOpenGLRenderer(&client);
    mivo::registerOpenGLRenderer(&client);
    EXPECT_EQ(w.getContextHolder()->getNumClients(), 1);

    ASSERT_TRUE(renderedSome(client)) << "no OpenGL rendering on this display";
    EXPECT_EQ(client.created.load(), 1);

    // The context's own scale belongs to its render thread; this thread asks the window (both are
    // the display's scale on a single-display server).
    const double scale = juce::Component::getApproximateScaleFactorForComponent(&w)
                         * juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->scale;
    // The left and top edges round down, the right and bottom edges round up, and y is measured
    // from the window's bottom as OpenGL does. At a scale of 1.25 the area 20, 30, 100, 50 gives x
    // 25, y 250 - 100 = 150, width 150 - 25 = 125 and height 100 - 37 = 63.
    EXPECT_EQ(client.viewport[0].load(), (int) std::floor(20 * scale));
    EXPECT_EQ(client.viewport[1].load(), (int) (200 * scale) - (int) std::ceil(80 * scale));
    EXPECT_EQ(client.viewport[2].load(), (int) std::ceil(120 * scale) - (int) std::floor(20 * scale));
    EXPECT_EQ(client.viewport[3].load(), (int) std::ceil(80 * scale) - (int) std::floor(30 * scale));

    // Hidden: exactly one closing call and no more rendering.
    client.setVisible(false);
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return client.closing.load() == 1; }, 5000));
    const int renderedWhenClosed = client.rendered.load();
    mivo::test::pumpMessages(300);
    EXPECT_EQ(client.closing.load(), 1);
    EXPECT_EQ(client.rendered.load(), renderedWhenClosed);
    EXPECT_FALSE(w.getContextHolder()->isClientRunning(&client));

    // Shown again: a new context-created call, then rendering.
    client.setVisible(true);
    ASSERT_TRUE(renderedSome(client));
    EXPECT_EQ(client.created.load(), 2);

    // Unregistering waits for the pass that gives the closing call.
    mivo::unregisterOpenGLRenderer(&client);
    EXPECT_EQ(client.closing.load(), 2);
    EXPECT_EQ(w.getContextHolder()->getNumClients(), 0);
    const int renderedAfter = client.rendered.load();
    mivo::test::pumpMessages(200);
    EXPECT_EQ(client.rendered.load(), renderedAfter);
}

TEST(GlContextHolderGui, ClientMovedOutOfTheWindowStopsAndDetachClosesAll)
{
    MIVO_SKIP_WITHOUT_DISPLAY();

    Window w;
    Client a, b;
    a.setBounds(0, 0, 50, 50);
    b.setBounds(60, 0, 50, 50);
    w.addAndMakeVisible(a);
    w.addAndMakeVisible(b);
    w.setOpenGLEnabled(&w);
    mivo::registerOpenGLRenderer(&a);
    mivo::registerOpenGLRenderer(&b);

    ASSERT_TRUE(renderedSome(a));
    ASSERT_TRUE(renderedSome(b));

    w.removeChildComponent(&a); // parent hierarchy change: no longer inside the top level
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return a.closing.load() == 1; }, 5000));
    ASSERT_TRUE(renderedSome(b));
    EXPECT_EQ(b.closing.load(), 0);

    // The counts are read without pumping in between, so detaching must deliver b's closing call
    // before it returns. a had its call when it left the window and must not get a second one.
    w.detachOpenGL();
    EXPECT_EQ(b.closing.load(), 1);
    EXPECT_EQ(a.closing.load(), 1);
}

TEST(GlContextHolderGui, ReplacingTheHolderKeepsRendering)
{
    MIVO_SKIP_WITHOUT_DISPLAY();

    Window w;
    Client c;
    c.setBounds(10, 10, 40, 40);
    w.addAndMakeVisible(c);

    w.setOpenGLEnabled(&w);
    mivo::registerOpenGLRenderer(&c);
    ASSERT_TRUE(renderedSome(c));

    w.setOpenGLEnabled(&w); // the old holder closes its clients, the new one starts empty
    EXPECT_EQ(c.closing.load(), 1);
    EXPECT_EQ(w.getContextHolder()->getNumClients(), 0);

    // The new holder knows no clients, so c has to register again, and its second created call
    // belongs to the new context.
    mivo::registerOpenGLRenderer(&c);
    ASSERT_TRUE(renderedSome(c));
    EXPECT_EQ(c.created.load(), 2);
}
} // namespace
