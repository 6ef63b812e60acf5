/*
 * Paints panels and images in a small window and reads pixels back to check what was drawn. For a
 * custom-painted panel, draw actions are recorded into a handler, flush publishes them, and the
 * message loop has to run before the panel shows them; RecordedPanel bundles these parts. The
 * default box and the film strip are probed without a handler. The last case needs a script
 * content, because the look of a popup menu depends on whether the widget is bound to a processor.
 */
#include "scripting_gui/ContentViewRig.h"
#include "scripting_gui/WidgetWindow.h"

#include "scripting/graphics/ScriptedDrawActions.h"
#include "scripting/view/ScriptedLookAndFeelLaf.h"
#include "ui/widgets/BorderPanel.h"
#include "scripting/graphics/DrawActions.h"
#include "ui/widgets/ImageComponentWithMouseCallback.h"

using namespace mivo;
using mivo::test::WidgetWindow;
namespace SDA = mivo::ScriptedDrawActions;

namespace
{
/** A panel that counts the repaints its handler asks for. */
struct CountingPanel : public BorderPanel
{
    using BorderPanel::BorderPanel;

    // Passes the call on after counting it, so the panel still reacts as a plain BorderPanel
    // would.
    void newPaintActionsAvailable() override
    {
        ++repaintRequests;
        BorderPanel::newPaintActionsAvailable();
    }

    int repaintRequests = 0;
};

/** A custom-painted panel of 100 x 50 in a window, drawing what its handler recorded. */
struct RecordedPanel
{
    RecordedPanel() : panel(&handler), window(panel)
    {
        // Makes the panel draw the handler's recording in place of its default box.
        panel.isUsingCustomPaintRoutine = true;
        panel.setOpaque(true);
    }

    juce::Colour at(int x, int y) { return window.snapshot().getPixelAt(x, y); }

    /** Publishes and lets the message thread repaint. */
    void show()
    {
        handler.flush();
        test::pumpMessages(30);
    }

    // The order of the members matters: the panel holds a pointer to the handler, and the window
    // refers to the panel. They are destroyed in reverse, so neither outlives what it uses.
    DrawActions::Handler handler;
    CountingPanel panel;
    WidgetWindow window;
};
} // namespace

TEST(ScriptPanelWidgetsGui, BlendLayersNeedTheExactModeNameAndMultiplyOverWhite)
{
    RecordedPanel p;
    auto& h = p.handler;

    // Lower case is no mode: nothing is opened, the red fill goes to the top level as it is.
    h.addDrawAction(new SDA::fillAll(juce::Colours::white));
    // A refused layer must not be matched with endLayer, since none was pushed.
    EXPECT_FALSE(h.beginBlendLayer("normal", 1.0f));
    EXPECT_EQ(h.getCurrentLayer(), nullptr);
    h.addDrawAction(new SDA::setColour(juce::Colours::red));
    h.addDrawAction(new SDA::fillRect(juce::Rectangle<float>(0, 0, 20, 20)));
    p.show();
    EXPECT_EQ(p.at(10, 10), juce::Colours::red);
    EXPECT_EQ(p.at(50, 25), juce::Colours::white);

    struct Case
    {
        const char* mode;
        juce::Colour expected;
    };

    // 0xff808080 blended over white: Multiply keeps the grey, Normal shows it, Screen brightens.
    for (const auto& c : { Case { "Multiply", juce::Colour(0xff808080) }, Case { "Normal", juce::Colour(0xff808080) },
                           Case { "Screen", juce::Colours::white } })
    {
        SCOPED_TRACE(c.mode);
        // Each round records its own white ground, which is what the layer blends with.
        h.addDrawAction(new SDA::fillAll(juce::Colours::white));
        ASSERT_TRUE(h.beginBlendLayer(c.mode, 1.0f));
        // Per channel, Multiply gives 128 * 255 / 255 = 128, and Screen gives 255 - (255 - 128) *
        // (255 - 255) / 255 = 255, which is white.
        h.addDrawAction(new SDA::fillAll(juce::Colour(0xff808080)));
        h.endLayer();
        p.show();
        EXPECT_EQ(p.at(50, 25), c.expected);
    }
}

TEST(ScriptPanelWidgetsGui, TwoFlushesGiveOneRepaintOfTheSecondRecording)
{
    RecordedPanel p;
    // Lets the repaints caused by setting up the window pass, so that they are part of the
    // starting count.
    test::pumpMessages(30);
    const int before = p.panel.repaintRequests;

    p.handler.addDrawAction(new SDA::fillAll(juce::Colours::red));
    p.handler.flush();
    p.handler.addDrawAction(new SDA::fillAll(juce::Colours::blue));
    // The message loop has not run since the first flush, so both meet in one pending update, and
    // the later recording wins.
    p.handler.flush();
    test::pumpMessages(60);

    EXPECT_EQ(p.panel.repaintRequests, before + 1);
    EXPECT_EQ(p.at(50, 25), juce::Colours::blue);
}

TEST(ScriptPanelWidgetsGui, ALayerLeftOpenIsClosedAtTheFlush)
{
    RecordedPanel p;
    auto& h = p.handler;

    h.addDrawAction(new SDA::fillAll(juce::Colours::white));
    // No endLayer follows; closing the layer is left to the flush inside show.
    ASSERT_TRUE(h.beginBlendLayer("Multiply", 1.0f));
    h.addDrawAction(new SDA::fillAll(juce::Colour(0xff808080)));
    p.show();
    EXPECT_EQ(h.getCurrentLayer(), nullptr);
    EXPECT_EQ(p.at(50, 25), juce::Colour(0xff808080)) << "the open layer is still drawn";

    // The next recording starts at the top level: red is not multiplied into anything.
    h.addDrawAction(new SDA::fillAll(juce::Colours::white));
    h.addDrawAction(new SDA::setColour(juce::Colours::red));
    h.addDrawAction(new SDA::fillRect(juce::Rectangle<float>(0, 0, 20, 20)));
    p.show();
    EXPECT_EQ(p.at(10, 10), juce::Colours::red);
    EXPECT_EQ(p.at(50, 25), juce::Colours::white);
}

TEST(ScriptPanelWidgetsGui, TheDefaultBoxBorderAndPopupCloseButton)
{
    const juce::Colour fill(0xff3060c0), border(0xffffcc00);

    struct Case
    {
        const char* name;
        float borderSize;
        bool popup;
        juce::Rectangle<int> bounds;
        // Positions inside the panel with the colour expected there; an empty colour is
        // transparent, meaning nothing was painted at that point.
        std::vector<std::pair<juce::Point<int>, juce::Colour>> probes;
    };

    // A border of 2 fills columns 0 and 1, and the fill begins at column 2. A negative border size
    // is expected to leave the whole box unpainted, fill included. The popup's box keeps clear of
    // the panel's edge, so x = 5 stays transparent.
    const Case cases[] = {
        { "border 2", 2.0f, false, { 50, 50, 100, 50 },
          { { { 0, 25 }, border }, { { 1, 25 }, border }, { { 2, 25 }, fill }, { { 50, 25 }, fill } } },
        { "border -1", -1.0f, false, { 50, 50, 100, 50 }, { { { 0, 25 }, {} }, { { 50, 25 }, {} } } },
        { "popup", 1.0f, true, { 50, 50, 100, 100 }, { { { 5, 50 }, {} }, { { 50, 50 }, fill } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        BorderPanel panel(nullptr);
        // Equal colours make the gradient flat, so a probe does not depend on its position.
        panel.colour1 = panel.colour2 = fill;
        panel.borderColour = border;
        panel.borderSize = c.borderSize;
        panel.isPopupPanel = c.popup;
        WidgetWindow window(panel, c.bounds);
        panel.resized();
        const auto image = window.snapshot();

        for (const auto& [at, colour] : c.probes)
            EXPECT_EQ(image.getPixelAt(at.x, at.y), colour) << at.toString();

        EXPECT_EQ(panel.getCloseButton().isVisible(), c.popup);

        // A square of 24 pixels in the top right corner: 100 - 24 = 76.
        if (c.popup)
            EXPECT_EQ(panel.getCloseButton().getBounds(), juce::Rectangle<int>(76, 0, 24, 24));
    }
}

TEST(ScriptPanelWidgetsGui, AFilmStripShowsTheFrameAtItsOffset)
{

    // 10 frames of 50 x 50, frame i in the grey i * 20.
    juce::Image strip(juce::Image::ARGB, 50, 500, true);

    for (int i = 0; i < 10; ++i)
        strip.clear({ 0, i * 50, 50, 50 }, juce::Colour::greyLevel((float) i * 20.0f / 255.0f));

    ImageComponentWithMouseCallback image;
    image.setImage(strip);
    WidgetWindow window(image, { 50, 50, 50, 50 });

    // Offsets count pixels of the image, so 100 / 50 is frame 2 and 450 / 50 is frame 9, the last
    // one.
    for (const auto& [offset, frame] : { std::pair<int, int> { 0, 0 }, { 100, 2 }, { 450, 9 } })
    {
        image.setOffset(offset);
        // The expected grey is read from the strip itself, which keeps the rounding of greyLevel
        // out of the comparison.
        EXPECT_EQ(window.snapshot().getPixelAt(25, 25), strip.getPixelAt(0, frame * 50)) << offset;
    }

    // A strip of twice the resolution: the image's width spans the component, so frame 2 of
    // 100 x 100 pixels shows at offset 200, scaled down to 50 x 50.
    juce::Image sharp(juce::Image::ARGB, 100, 1000, true);

    for (int i = 0; i < 10; ++i)
        sharp.clear({ 0, i * 100, 100, 100 }, juce::Colour::greyLevel((float) i * 20.0f / 255.0f));

    // Frame 2 covers rows 200 to 299, and this marks its lower right quarter. At half size, (40,
    // 40) on screen comes from (80, 280), which is red, while (10, 40) comes from (20, 280), which
    // is grey.
    sharp.clear({ 50, 250, 50, 50 }, juce::Colours::red);
    image.setImage(sharp);
    image.setOffset(200);
    const auto shown = window.snapshot();
    EXPECT_EQ(shown.getPixelAt(10, 10), sharp.getPixelAt(0, 200));
    EXPECT_EQ(shown.getPixelAt(40, 40), juce::Colours::red) << "the frame's lower right quarter";
    EXPECT_EQ(shown.getPixelAt(10, 40), sharp.getPixelAt(0, 200));

    // Scales below 0.1 are raised to 0.1.
    image.setScale(0.01);
    EXPECT_DOUBLE_EQ(image.getScale(), 0.1);
    image.setAlpha(3.0f);
    EXPECT_FLOAT_EQ(image.getImageAlpha(), 3.0f) << "stored as given, clamped only when drawn";
}

TEST(ScriptPanelWidgetsGui, APopupMenuIsDrawnWithTheControllersLookUnlessTheWidgetIsUnbound)
{
    // Unbound: the widget's own look-and-feel, so a menu never needs a processor.
    MouseCallbackComponent unbound("W");
    EXPECT_EQ(&unbound.getPopupMenuLookAndFeel(), &unbound.getLookAndFeel());

    test::ContentViewRig rig("const P = Content.addPanel(\"P\", 0, 0);\nP.set(\"popupMenuItems\", \"A\\nB\");\n"
                             "P.set(\"allowCallbacks\", \"Clicks Only\");");
    auto* bound = dynamic_cast<BorderPanel*>(rig.widget("P"));
    ASSERT_NE(bound, nullptr);
    // The binding decides which look is used, so it is established before the look is checked.
    ASSERT_NE(bound->getBoundProcessor(), nullptr);
    EXPECT_NE(dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::Laf*>(&bound->getPopupMenuLookAndFeel()), nullptr);
}
