/*
 * Checks drawing code by rendering into small transparent images and reading pixels back. The
 * tests either call a drawing method through drawInto, or attach a look and feel to a JUCE
 * component and render it through paintComponent, then compare colours, alpha levels or whole
 * images. As a new image starts transparent, an alpha of 0 shows that nothing was drawn there.
 * Sample points follow from the sizes passed in, so a changed size needs them worked out again.
 */
#include "ui/lookandfeel/LookAndFeels.h"
#include "ui/DrawActionTestHelpers.h"
#include "ui/widgets/DarkBackground.h"
#include "ui/widgets/GlobalMivoLookAndFeel.h"
#include "ui/widgets/ScriptnodeComboBoxLookAndFeel.h"
#include "ui/widgets/SliderPack.h"
#include "ui/widgets/TableHeaderLookAndFeel.h"

#include <gtest/gtest.h>

using namespace mivo;

namespace
{
// Runs draw on a cleared image and hands it back. juce::Image is a reference-counted handle, so
// the return copies no pixels, and a new image per call keeps earlier drawing out of later
// readings.
juce::Image drawInto(int w, int h, const std::function<void(juce::Graphics&)>& draw)
{
    juce::Image image(juce::Image::ARGB, w, h, true);
    juce::Graphics g(image);
    draw(g);
    return image;
}

// Renders the component and its children at its own size, so setSize has to come first. The false
// keeps the component's own alpha level in effect.
juce::Image paintComponent(juce::Component& c)
{
    return drawInto(c.getWidth(), c.getHeight(), [&](juce::Graphics& g) { c.paintEntireComponent(g, false); });
}
} // namespace

TEST(DarkBackground, OneDarkPanelUnderEveryName)
{
    using Draw = void (*)(juce::Graphics&, juce::Rectangle<float>, bool);
    const Draw names[] = { drawDarkBackground, drawDarkPanel, drawNodeEditorPanel, GlobalMivoLookAndFeel::drawDarkBox };

    for (bool rounded : { false, true })
    {
        const auto reference = drawInto(60, 20, [&](juce::Graphics& g) { drawDarkBackground(g, { 0, 0, 60, 20 }, rounded); });

        // Fill and outline colours.
        EXPECT_EQ(reference.getPixelAt(30, 10).getARGB(), 0xff262626u) << rounded;
        EXPECT_EQ(reference.getPixelAt(30, 0).getARGB(), 0xff060609u) << rounded;

        // Square corners are filled; a pill leaves its corners empty.
        EXPECT_EQ(reference.getPixelAt(0, 0).getAlpha(), rounded ? 0 : 255) << rounded;
        if (!rounded)
            EXPECT_EQ(reference.getPixelAt(0, 10).getARGB(), 0xff060609u);

        // The first entry is the reference function itself, so that pass only shows that drawing
        // twice gives the same pixels; the other three compare a different name with it.
        for (auto draw : names)
            EXPECT_TRUE(test::sameImages(reference, drawInto(60, 20, [&](juce::Graphics& g) { draw(g, { 0, 0, 60, 20 }, rounded); })));
    }
}

TEST(GlobalMivoLookAndFeel, TheNodeEditorNamesDrawTheSameKnobAndCable)
{
    const auto knob = [](bool alias) {
        return drawInto(48, 48, [alias](juce::Graphics& g) {
            const juce::Rectangle<float> area(0, 0, 48, 48);
            if (alias)
                GlobalMivoLookAndFeel::drawVectorRotaryKnob(g, area, 0.3, true, true, false, true, 0.6f);
            else
                GlobalMivoLookAndFeel::drawKnob(g, area, 0.3, true, true, false, true, 0.6f);
        });
    };
    EXPECT_TRUE(test::sameImages(knob(false), knob(true)));

    // An instance draws the same knob as the static call.
    GlobalMivoLookAndFeel laf;
    EXPECT_TRUE(test::sameImages(knob(false), drawInto(48, 48, [&](juce::Graphics& g) {
        laf.drawKnob(g, { 0, 0, 48, 48 }, 0.3, true, true, false, true, 0.6f);
    })));

    juce::Point<float> a, b;
    const auto cable = drawInto(100, 100, [&](juce::Graphics& g) {
        a = GlobalMivoLookAndFeel::drawCable(g, { 5, 5, 10, 10 }, { 80, 20, 10, 10 }, juce::Colours::red, 0.5f, {}, true);
    });
    const auto alias = drawInto(100, 100, [&](juce::Graphics& g) {
        b = GlobalMivoLookAndFeel::paintCable(g, { 5, 5, 10, 10 }, { 80, 20, 10, 10 }, juce::Colours::red, 0.5f, {}, true);
    });
    EXPECT_TRUE(test::sameImages(cable, alias));
    EXPECT_EQ(a, b);
    // Two default points would compare equal too, so this shows that a real position came back
    // from the cable drawing.
    EXPECT_NE(a, juce::Point<float>());
}

TEST(BlackTextButtonLookAndFeel, FaintFillsTextAndTickBoxes)
{
    BlackTextButtonLookAndFeel laf;
    juce::TextButton b("Go");
    b.setLookAndFeel(&laf);
    b.setSize(60, 24);

    const auto fillAlpha = [&](bool over, bool down, int y) {
        return drawInto(60, 24, [&](juce::Graphics& g) { laf.drawButtonBackground(g, b, juce::Colours::red, over, down); })
            .getPixelAt(30, y)
            .getAlpha();
    };

    struct Case
    {
        bool enabled, over, down;
        float top, bottom;
    };

    // Alpha a + 0.1 at the top fading to a at the bottom: a = 0.1 disabled, else 0.2 (0.3 down), + 0.1 hovered.
    for (auto c : { Case { true, false, false, 0.3f, 0.2f }, Case { true, true, false, 0.4f, 0.3f },
                    Case { true, false, true, 0.4f, 0.3f }, Case { true, true, true, 0.5f, 0.4f },
                    Case { false, true, true, 0.2f, 0.1f } })
    {
        // The last case is disabled with over and down both true and still expects 0.2 to 0.1, so
        // neither adds anything to a disabled button. Enabled, pressed and hovered gives a = 0.3 +
        // 0.1 = 0.4, so 0.5 at the top.
        b.setEnabled(c.enabled);
        // Row 4 lies inside the button, where a fade over the full height has already moved by a
        // sixth. For a top of 0.4 the target is 102, while row 4 has about 0.4 - 0.1 / 6 = 0.383,
        // or 98; the tolerance of 12 takes up the difference.
        EXPECT_NEAR(fillAlpha(c.over, c.down, 4), c.top * 255.0f, 12.0f) << c.enabled << c.over << c.down;
        EXPECT_NEAR(fillAlpha(c.over, c.down, 20), c.bottom * 255.0f, 12.0f) << c.enabled << c.over << c.down;
        EXPECT_GT(fillAlpha(c.over, c.down, 4), fillAlpha(c.over, c.down, 20));
    }

    // A toggled button gets a white outline ring inside its edge.
    b.setEnabled(true);
    b.setToggleState(true, juce::dontSendNotification);
    const auto ringed = drawInto(60, 24, [&](juce::Graphics& g) { laf.drawButtonBackground(g, b, {}, false, false); });
    b.setToggleState(false, juce::dontSendNotification);
    const auto plain = drawInto(60, 24, [&](juce::Graphics& g) { laf.drawButtonBackground(g, b, {}, false, false); });
    // Row 1 lies on the ring and has to gain more than 60 alpha levels; row 12 in the middle has
    // to be identical, so toggling changes the outline and leaves the fill alone.
    EXPECT_GT(ringed.getPixelAt(30, 1).getAlpha(), plain.getPixelAt(30, 1).getAlpha() + 60);
    EXPECT_EQ(ringed.getPixelAt(30, 12).getARGB(), plain.getPixelAt(30, 12).getARGB());
    b.setLookAndFeel(nullptr);

    // Toggle buttons show the tick image of their state at (0, 3) and a faint bottom line.
    juce::ToggleButton t;
    t.setLookAndFeel(&laf);
    t.setSize(30, 24);

    for (bool on : { true, false })
    {
        t.setToggleState(on, juce::dontSendNotification);
        const auto image = paintComponent(t);
        const auto& tick = on ? laf.ticked : laf.unticked;

        // Only alpha is compared, shifted by the 3 pixels at which the tick is drawn. ASSERT stops
        // at the first wrong pixel instead of reporting each one.
        for (int y = 0; y < tick.getHeight(); ++y)
            for (int x = 0; x < tick.getWidth(); ++x)
                ASSERT_EQ(image.getPixelAt(x, y + 3).getAlpha(), tick.getPixelAt(x, y).getAlpha()) << on << x << y;

        EXPECT_EQ(image.getPixelAt(28, 23).getARGB(), 0x33ffffffu);
    }

    t.setLookAndFeel(nullptr);
}

TEST(TableHeaderLookAndFeel, ColumnsAreGreyCellsWithAGap)
{
    TableHeaderLookAndFeel laf;
    juce::TableHeaderComponent header;
    EXPECT_EQ(laf.headerBackgroundColour.getARGB(), 0xff474747u);
    EXPECT_EQ(laf.headerTextColour.getARGB(), 0xa2ffffffu);
    EXPECT_FLOAT_EQ(laf.headerFont.getHeight(), 14.0f);

    for (int w : { 0, 1 })
    {
        // One pixel of the column is kept as the gap, so a width of 1 leaves a cell of 0 pixels
        // and a width of 0 would make it negative. Neither may draw, not even the name.
        const auto nothing = drawInto(10, 20, [&](juce::Graphics& g) {
            laf.drawTableHeaderColumn(g, header, "Name", 1, w, 20, false, false, 0);
        });
        EXPECT_TRUE(test::sameImages(nothing, juce::Image(juce::Image::ARGB, 10, 20, true))) << w;
    }

    const auto cell = drawInto(40, 20, [&](juce::Graphics& g) {
        laf.drawTableHeaderColumn(g, header, "", 1, 40, 20, true, true, juce::TableHeaderComponent::sortedForwards);
    });
    EXPECT_EQ(cell.getPixelAt(38, 10).getARGB(), 0xff474747u);
    EXPECT_EQ(cell.getPixelAt(39, 10).getAlpha(), 0) << "a one-pixel gap before the next column";
}

TEST(ScriptnodeComboBoxLookAndFeel, APillWithAnArrowInItsRightmostSquare)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<float> arrow;
    };

    // In the first box the rightmost square spans x 60 to 90; taking a third of the height, 10,
    // off each side gives (70, 10, 10, 10). In the second the square is cut to the width of 30,
    // and taking 30 off each side leaves a width of 0 at x 30, not a negative one.
    for (auto c : { Case { 90, 30, { 70, 10, 10, 10 } }, Case { 30, 90, { 30, 30, 0, 30 } } })
        EXPECT_EQ(ScriptnodeComboBoxLookAndFeel::getArrowArea(c.w, c.h), c.arrow) << c.w;

    ScriptnodeComboBoxLookAndFeel laf;
    juce::ComboBox box;
    box.setLookAndFeel(&laf);
    // Red serves as a marker: the arrow takes the box's text colour, while the label created
    // further down keeps its own grey, 0xffaaaaaa.
    box.setColour(juce::ComboBox::textColourId, juce::Colours::red);
    box.setSize(90, 30);
    const auto image = drawInto(90, 30, [&](juce::Graphics& g) { laf.drawComboBox(g, 90, 30, false, 0, 0, 0, 0, box); });

    EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0) << "rounded ends";
    EXPECT_EQ(image.getPixelAt(40, 15).getARGB(), 0xff262626u);
    EXPECT_EQ(image.getPixelAt(75, 12).getARGB(), 0xffff0000u) << "the arrow's wide top";
    EXPECT_EQ(image.getPixelAt(71, 19).getARGB(), 0xff262626u) << "beside its tip";

    std::unique_ptr<juce::Label> label(laf.createComboBoxTextBox(box));
    EXPECT_EQ(label->findColour(juce::Label::textColourId).getARGB(), 0xffaaaaaau);
    EXPECT_TRUE(label->getText().isEmpty());
    EXPECT_FLOAT_EQ(laf.getComboBoxFont(box).getHeight(), 14.0f);
    box.setLookAndFeel(nullptr);
}

TEST(SliderPackSliderLookAndFeel, BarsRiseFromTheBottomOrFromTheMiddle)
{
    struct Case
    {
        double min, max, value;
        float top, height;
    };

    // A 100-pixel bar: one-sided ranges fill from the bottom, ranges around zero from the middle.
    for (auto c : { Case { 0.0, 1.0, 0.25, 75.0f, 25.0f }, Case { 0.0, 1.0, 1.0, 0.0f, 100.0f },
                    Case { 0.0, 1.0, 0.0, 100.0f, 0.0f }, Case { -1.0, 1.0, 0.5, 25.0f, 25.0f },
                    Case { -1.0, 1.0, -0.5, 50.0f, 25.0f }, Case { -1.0, 1.0, 0.0, 50.0f, 0.0f } })
    {
        juce::Slider s;
        // The range has to come first: a slider clamps a new value to its current range, so -0.5
        // would be lost under the default one.
        s.setRange(c.min, c.max);
        s.setValue(c.value, juce::dontSendNotification);
        // Positions run downwards from the top. In -1 to 1 the value 0.5 sits at 25 and -0.5 at
        // 75, and the bar lies between that and the middle at 50. In 0 to 1 the value 0.25 sits at
        // 75 and the bar runs on to 100.
        const auto bar = SliderPack::SliderLookAndFeel::getVerticalBar(s, 100);
        EXPECT_FLOAT_EQ(bar.getStart(), c.top) << c.min << " " << c.value;
        EXPECT_FLOAT_EQ(bar.getLength(), c.height) << c.min << " " << c.value;
    }

    SliderPack::SliderLookAndFeel laf;
    juce::Label label;
    EXPECT_FLOAT_EQ(laf.getLabelFont(label).getHeight(), 13.0f);

    juce::Slider s(juce::Slider::LinearBarVertical, juce::Slider::NoTextBox);
    s.setLookAndFeel(&laf);
    s.setRange(0.0, 1.0);
    s.setValue(0.5, juce::dontSendNotification);
    // Distinct colours let a sampled pixel name its source. Green tells the white thumb colour
    // from both the black background and the red track colour.
    s.setColour(juce::Slider::backgroundColourId, juce::Colours::black);
    s.setColour(juce::Slider::thumbColourId, juce::Colours::white);
    s.setColour(juce::Slider::trackColourId, juce::Colours::red);
    s.setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack); // JUCE's own frame of bars
    s.setSize(10, 100);
    const auto image = paintComponent(s);

    EXPECT_EQ(image.getPixelAt(5, 20).getARGB(), 0xff000000u) << "above the bar";
    EXPECT_GT(image.getPixelAt(5, 70).getGreen(), 0xe0) << "the bar in the thumb colour";
    EXPECT_EQ(image.getPixelAt(0, 70).getARGB(), 0xffff0000u) << "outlined in the track colour";

    // Narrow bars have no outline; other styles draw the grey horizontal bar.
    s.setSize(4, 100);
    EXPECT_NE(paintComponent(s).getPixelAt(0, 70).getARGB(), 0xffff0000u);
    s.setSliderStyle(juce::Slider::LinearBar);
    s.setSize(100, 20);
    const auto horizontal = paintComponent(s);
    EXPECT_EQ(horizontal.getPixelAt(90, 10).getAlpha(), 0xfb);
    // ARGB images store premultiplied colours, so at alpha 0xfb reading the red back can be off by
    // one through rounding.
    EXPECT_NEAR(horizontal.getPixelAt(90, 10).getRed(), 0x33, 1);
    EXPECT_GT(horizontal.getPixelAt(20, 10).getRed(), 0x60);
    s.setLookAndFeel(nullptr);
}

// Read on the ring of a 48-pixel knob (radius 21 around the centre), angles clockwise from twelve.
TEST(GlobalMivoLookAndFeel, KnobArcsAndPointerFollowTheValue)
{
    // x grows with the sine and y shrinks with the cosine, which puts 0 degrees at (24, 3), 90 at
    // (45, 24) and -90 at (3, 24).
    const auto ringPixel = [](const juce::Image& image, float degrees, float radius = 21.0f) {
        const auto a = juce::degreesToRadians(degrees);
        return image.getPixelAt(juce::roundToInt(24.0f + radius * std::sin(a)), juce::roundToInt(24.0f - radius * std::cos(a)));
    };

    struct Case
    {
        double value;
        bool bipolar;
        // Angles to sample on the ring. For the bipolar 0.25 the arc runs from -67.5 to 0, so -45
        // and -20 are lit while -90 and 20 are dark.
        std::vector<float> lit, dark;
        // The pointer stands at -135 + 270 * value: 0.25 gives -67.5, 0.75 gives 67.5 and 1.0
        // gives 135.
        float pointer;
    };

    // Unipolar arcs start at -135 degrees, bipolar ones at twelve o'clock; a bipolar centre is a
    // short mark at twelve.
    for (const auto& c : { Case { 0.5, false, { -120.0f, -90.0f, -30.0f }, { 30.0f, 90.0f, 120.0f }, 0.0f },
                           Case { 1.0, false, { -90.0f, 0.0f, 90.0f, 120.0f }, {}, 135.0f },
                           Case { 0.25, true, { -45.0f, -20.0f }, { -90.0f, 20.0f, 90.0f }, -67.5f },
                           Case { 0.75, true, { 20.0f, 45.0f }, { -20.0f, -90.0f, 90.0f }, 67.5f },
                           Case { 0.5, true, { 0.0f }, { -20.0f, 20.0f, -90.0f, 90.0f }, 0.0f } })
    {
        const auto image = drawInto(48, 48, [&](juce::Graphics& g) {
            GlobalMivoLookAndFeel::drawKnob(g, { 0, 0, 48, 48 }, c.value, c.bipolar, false, false, true, (float) c.value);
        });

        // Lit means above 0x38 and dark below 0x30; the band between fits neither, so a ring that
        // barely changes fails.
        for (auto angle : c.lit)
            EXPECT_GT(ringPixel(image, angle).getRed(), 0x38) << c.value << c.bipolar << " at " << angle;

        for (auto angle : c.dark)
            EXPECT_LT(ringPixel(image, angle).getRed(), 0x30) << c.value << c.bipolar << " at " << angle;

        // The pointer, 0xffaaaaaa, halfway out towards the value; nothing of it opposite.
        EXPECT_GT(ringPixel(image, c.pointer, 13.0f).getRed(), 0x90) << c.value << c.bipolar;
        EXPECT_LT(ringPixel(image, c.pointer + 180.0f, 13.0f).getRed(), 0x60) << c.value << c.bipolar;
    }
}

TEST(GlobalMivoLookAndFeel, ToggleBoxesTextBoxesAndTheRotaryLayout)
{
    GlobalMivoLookAndFeel laf;

    const auto drawToggle = [&](int w, int h, bool on) {
        juce::ToggleButton b("WWWWWWWW");
        b.setLookAndFeel(&laf);
        b.setSize(w, h);
        b.setToggleState(on, juce::dontSendNotification);
        auto image = paintComponent(b);
        b.setLookAndFeel(nullptr);
        return image;
    };

    const auto bright = [](juce::Colour c) { return c.getBrightness() > 0.6f && c.getAlpha() > 0x90; };

    // The label needs a text area (width - 36 by height - 12) of at least one pixel.
    struct Case
    {
        int w, h;
        bool text;
    };

    // The text areas are 84 x 16, 24 x 16, 0 x 16 and 84 x 0, so the last two draw no label. The
    // counted region starts at x 30, to the right of the box, and leaves out the last column and
    // the bottom three rows.
    for (auto c : { Case { 120, 28, true }, Case { 60, 28, true }, Case { 36, 28, false }, Case { 120, 12, false } })
        EXPECT_EQ(test::countPixels(drawToggle(c.w, c.h, true), { 30, 1, c.w - 31, c.h - 4 }, bright) > 0, c.text) << c.w << "x" << c.h;

    // The box: the on frame has a filled centre.
    EXPECT_GT(drawToggle(120, 28, true).getPixelAt(15, 13).getBrightness(),
              drawToggle(120, 28, false).getPixelAt(15, 13).getBrightness() + 0.2f);

    // The rotary's red text colour is not taken over by its label, which stays at 0x66ffffff,
    // while the bar further down hands its yellow to both text and focused outline.
    juce::Slider rotary(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    rotary.setColour(juce::Slider::textBoxTextColourId, juce::Colours::red);
    std::unique_ptr<juce::Label> knobText(laf.createSliderTextBox(rotary));
    EXPECT_EQ(knobText->getName(), "Textbox");
    EXPECT_FALSE(knobText->isEditable());
    EXPECT_EQ(knobText->findColour(juce::Label::textColourId).getARGB(), 0x66ffffffu);
    EXPECT_EQ(knobText->findColour(juce::TextEditor::highlightedTextColourId).getARGB(), 0xff000000u);
    EXPECT_EQ(knobText->findColour(juce::CaretComponent::caretColourId).getARGB(), 0xffffffffu);

    juce::Slider bar(juce::Slider::LinearBar, juce::Slider::TextBoxBelow);
    bar.setColour(juce::Slider::textBoxTextColourId, juce::Colours::yellow);
    std::unique_ptr<juce::Label> barText(laf.createSliderTextBox(bar));
    EXPECT_EQ(barText->findColour(juce::Label::textColourId).getARGB(), 0xffffff00u);
    EXPECT_EQ(barText->findColour(juce::TextEditor::focusedOutlineColourId).getARGB(), 0xffffff00u);
    EXPECT_EQ(barText->findColour(juce::TextEditor::highlightedTextColourId).getARGB(), 0xff000000u);

    // A knob's text box sits 3 pixels above the bottom; other styles keep JUCE's layout.
    rotary.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 60, 20);
    rotary.setSize(80, 100);
    const auto layout = laf.getSliderLayout(rotary);
    EXPECT_EQ(layout.textBoxBounds.getY(), 100 - 20 - 3);
    EXPECT_EQ(layout.textBoxBounds.getHeight(), 20);
    EXPECT_EQ(laf.getSliderThumbRadius(rotary), 0);
}
