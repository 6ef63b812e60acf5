/*
 * Checks a path factory through its ids and path strings, and a shape button through the pixels it
 * paints. The button tests feed it a small factory of two shapes that differ in their corner
 * pixels, paint it into an offscreen image with chosen hover and press flags, and read single
 * pixels back. Toggle behaviour is driven by simulated clicks in a window, where a click is
 * followed by pumping messages until the state has changed, while a listener counts the
 * notifications.
 */
#include "common/TestHelpers.h"
#include "ui/widgets/ChainBarPathFactory.h"
#include "markdown/parser/MarkdownParser.h"
#include "ui/widgets/MivoShapeButton.h"
#include "ui/widgets/WidgetWindow.h"

#include <gtest/gtest.h>

using namespace mivo;
using mivo::test::pumpUntil;

namespace
{
// A square for "square" and a small dot for "dot": their corner pixels tell the shapes apart.
struct SquareAndDotIcons : public PathFactory
{
    // Ids are compared exactly here, and an id other than these two gives an empty path.
    juce::Path createPath(const juce::String& id) const override
    {
        juce::Path p;

        if (id == "square")
            p.addRectangle(0.0f, 0.0f, 10.0f, 10.0f);
        else if (id == "dot")
        {
            // The outer points keep the dot small inside the same frame.
            p.startNewSubPath(0.0f, 0.0f);
            // A bare start point draws nothing but still extends the path's bounds, so they run
            // from 0 to 10 like the square's instead of from 4 to 6.
            p.startNewSubPath(10.0f, 10.0f);
            p.addEllipse(4.0f, 4.0f, 2.0f, 2.0f);
        }

        return p;
    }
};

juce::Image paintShapeButton(MivoShapeButton& b, bool over, bool down)
{
    // The image starts out cleared to transparent, so the alpha of a pixel comes from the button's
    // own painting.
    juce::Image image(juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
    juce::Graphics g(image);
    // Painting directly lets the caller choose the hover and press state, whatever the real mouse
    // is doing.
    b.paintButton(g, over, down);
    return image;
}

juce::uint32 centrePixel(const juce::Image& image)
{
    // Both shapes cover the middle of their frame, so this pixel shows the fill colour for either
    // one.
    return image.getPixelAt(image.getWidth() / 2, image.getHeight() / 2).getARGB();
}

struct ShapeClickCounter : public juce::Button::Listener
{
    void buttonClicked(juce::Button*) override { ++clicks; }
    int clicks = 0;
};
} // namespace

TEST(ChainBarPathFactory, KnowsItsThirteenIconsInTheirOrder)
{
    const juce::StringArray expected { "midi", "gain", "pitch", "fx", "sample-start", "group-fade", "speaker",
                                       "master-effects", "script", "polyphonic-effects", "voice-start-modulator",
                                       "time-variant-modulator", "envelope" };
    ChainBarPathFactory factory;
    EXPECT_EQ(factory.getId(), "Processor Icons");
    EXPECT_EQ(factory.getIdList(), expected);
    // Asking for the id list does not fill this member; it stays empty until the first createPath
    // call.
    EXPECT_TRUE(factory.ids.isEmpty());

    // An unknown id is an empty path, and the first call still registers the whole set.
    EXPECT_TRUE(factory.createPath("nope").isEmpty());
    EXPECT_EQ(factory.ids, expected);

    juce::StringArray shapes;

    for (const auto& id : expected)
    {
        const auto p = factory.createPath(id);
        EXPECT_FALSE(p.isEmpty()) << id;
        EXPECT_GT(p.getBounds().getWidth(), 0.5f) << id;
        // Paths are compared by their text form, so two icons with the same outline would leave
        // fewer entries here than there are ids.
        shapes.addIfNotAlreadyThere(p.toString());
    }

    EXPECT_EQ(shapes.size(), expected.size()) << "every icon has its own shape";
    EXPECT_EQ(factory.ids, expected) << "registered once each";

    // Ids are read as link anchors: case, blanks and punctuation do not matter.
    for (auto id : { "Group Fade", "ENVELOPE", "Voice Start Modulator:", "(script)" })
        EXPECT_EQ(factory.createPath(id).toString(),
                  factory.createPath(MarkdownParser::makeLinkAnchor(id)).toString())
            << id;

    EXPECT_EQ(factory.createPath("Group Fade").toString(), factory.createPath("group-fade").toString());
}

TEST(MivoShapeButton, ColoursFollowTheToggleStateWithOneShapeWhenNoOffShapeIsNamed)
{
    SquareAndDotIcons factory;
    MivoShapeButton b("square", nullptr, factory);
    b.setSize(40, 40);

    EXPECT_EQ(b.onShape.toString(), b.offShape.toString());
    EXPECT_FALSE(b.onShape.isEmpty());

    struct Case
    {
        bool on, over, down;
        juce::uint32 argb;
    };

    // Off: white at half and four fifths alpha (0x80, 0xcc), full when down; on: the on-colour
    // at 0xcc, full when hovered or down.
    for (auto c : { Case { false, false, false, 0x80ffffff }, Case { false, true, false, 0xccffffff },
                    Case { false, true, true, 0xffffffff }, Case { true, false, false, 0xcc90ffb1 },
                    Case { true, true, false, 0xff90ffb1 }, Case { true, true, true, 0xff90ffb1 } })
    {
        // State and colours have to be updated before painting, because the paint call itself is
        // given only the hover and press flags.
        b.setToggleStateAndUpdateIcon(c.on);
        const auto pixel = juce::Colour(centrePixel(paintShapeButton(b, c.over, c.down)));
        const auto expected = juce::Colour(c.argb);
        // The image stores colours multiplied by their alpha, so reading a half transparent pixel
        // back can be off by a step or two.
        EXPECT_NEAR(pixel.getAlpha(), expected.getAlpha(), 1) << c.on << c.over << c.down;
        EXPECT_NEAR(pixel.getRed(), expected.getRed(), 2) << c.on << c.over << c.down;
        EXPECT_NEAR(pixel.getGreen(), expected.getGreen(), 2) << c.on << c.over << c.down;
        EXPECT_NEAR(pixel.getBlue(), expected.getBlue(), 2) << c.on << c.over << c.down;
    }

    // Own colours take effect on the next refresh.
    b.onColour = juce::Colour(0xffff0000);
    // This colour stays unseen at first: the last case left the button on, so the two checks after
    // the refresh see the red on-colour.
    b.offColour = juce::Colour(0x40ffffff);
    b.refreshShape();
    EXPECT_NEAR(juce::Colour(centrePixel(paintShapeButton(b, false, false))).getRed(), 255, 3);
    EXPECT_NEAR(juce::Colour(centrePixel(paintShapeButton(b, false, false))).getGreen(), 0, 3);
    b.setToggleStateAndUpdateIcon(false);
    // Idle and off paints the off-colour at half its alpha, so 0x40 becomes 0x20.
    EXPECT_NEAR(juce::Colour(centrePixel(paintShapeButton(b, false, false))).getAlpha(), 0x20, 1);
}

TEST(MivoShapeButton, ToggleModeSwitchesShapesOnRealClicksAndKeepsTheModifiers)
{
    test::WidgetWindow window(200, 100);
    SquareAndDotIcons factory;
    ShapeClickCounter listener;
    MivoShapeButton b("square", &listener, factory, "dot");
    // Enabling the mode twice must still give one flip per click; two flips would cancel out and
    // the wait for the new state would time out.
    b.enableToggleMode();
    b.enableToggleMode();
    window.add(b, { 10, 10, 40, 40 });

    // The dot covers 4 to 6 of a 10-unit frame, close to the middle of the 40 pixels, so (8, 8)
    // stays transparent for it and is filled for the square.
    const auto corner = [&] { return paintShapeButton(b, false, false).getPixelAt(8, 8).getAlpha(); };
    EXPECT_FALSE(b.getToggleState());
    EXPECT_EQ(corner(), 0) << "the off shape is the dot";

    window.input.click(window.input.centreOf(b), juce::ModifierKeys::shiftModifier);
    ASSERT_TRUE(pumpUntil([&] { return b.getToggleState(); }));
    EXPECT_GT(corner(), 0) << "the on shape is the square";
    EXPECT_TRUE(b.lastModifiers.isShiftDown());
    EXPECT_EQ(listener.clicks, 1);

    // Without this pause the next click could count as the second half of a double click.
    window.input.waitOutDoubleClick();
    window.input.click(window.input.centreOf(b));
    ASSERT_TRUE(pumpUntil([&] { return !b.getToggleState(); }));
    EXPECT_EQ(corner(), 0);
    // The modifiers belong to the latest click, so the shift of the first one must be gone.
    EXPECT_FALSE(b.lastModifiers.isShiftDown());
    EXPECT_EQ(listener.clicks, 2);

    // Setting the state from outside tells no listener, but shape and colours follow.
    b.setToggleStateAndUpdateIcon(true);
    EXPECT_TRUE(b.getToggleState());
    EXPECT_GT(corner(), 0);
    EXPECT_EQ(listener.clicks, 2);
}
