/*
 * Checks the popup and alert window look-and-feels by the geometry they return and by single
 * pixels they paint. The layout tests put real combo boxes into a window, while the paint test
 * calls the drawing methods directly on a transparent image from `drawLaf`. Menu item sizes depend
 * on the global device type, which `DeviceTypeScope` switches for one case at a time.
 */
#include "common/TestHelpers.h"
#include "toolkit/fonts/BuiltInTypefaces.h"
#include "toolkit/lookandfeel/DeviceTypes.h"
#include "ui/widgets/GlobalMivoLookAndFeel.h"
#include "ui/widgets/WidgetWindow.h"

#include <gtest/gtest.h>

using namespace mivo;

namespace
{
// Looks at direct children only and returns the first label, or null, which the callers rule out
// with an ASSERT before they use it.
juce::Label* findLabel(juce::Component& c)
{
    for (auto* child : c.getChildren())
        if (auto* l = dynamic_cast<juce::Label*>(child))
            return l;

    return nullptr;
}

juce::Image drawLaf(int w, int h, const std::function<void(juce::Graphics&)>& draw)
{
    juce::Image image(juce::Image::ARGB, w, h, true);
    juce::Graphics g(image);
    draw(g);
    return image;
}

// The member initialiser reads the old type before the body sets the new one, and the destructor
// puts it back, so a case can't leak its device into the next one or into other tests.
struct DeviceTypeScope
{
    explicit DeviceTypeScope(int type) : previous(getCurrentDeviceType()) { setCurrentDeviceType(type); }
    ~DeviceTypeScope() { setCurrentDeviceType(previous); }
    int previous;
};
} // namespace

TEST(PopupLookAndFeel, AComboBoxPlacesItsLabelByHeightInItsLookAndFeelsFont)
{
    test::WidgetWindow window(300, 200);
    PopupLookAndFeel popup;
    AlertWindowLookAndFeel alert;

    struct Case
    {
        // Takes either look-and-feel, as the alert one converts to a PopupLookAndFeel pointer;
        // both share the label placement and differ in font height.
        PopupLookAndFeel* laf;
        int height;
        juce::Rectangle<int> label;
        float fontHeight;
    };

    // The vertical inset is 2 at height 19 and 5 from height 20: 19 - 2 * 2 = 15, 20 - 2 * 5 = 10
    // and 30 - 2 * 5 = 20. The width is 100 less 5 on the left and 20 on the right.
    for (auto c : { Case { &popup, 19, { 5, 2, 75, 15 }, 14.0f }, Case { &popup, 20, { 5, 5, 75, 10 }, 14.0f },
                    Case { &alert, 19, { 5, 2, 75, 15 }, 13.0f }, Case { &alert, 30, { 5, 5, 75, 20 }, 13.0f } })
    {
        juce::ComboBox box;
        box.setLookAndFeel(c.laf);
        window.add(box, { 10, 10, 100, c.height });
        auto* label = findLabel(box);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getBounds(), c.label) << c.height;
        EXPECT_FLOAT_EQ(label->getFont().getHeight(), c.fontHeight);
        box.setLookAndFeel(nullptr);
    }
}

TEST(PopupLookAndFeel, ThePopupAlignmentMovesTheMenuBesideOrOverTheBox)
{
    test::WidgetWindow window(400, 300);
    PopupLookAndFeel laf;

    // A parent drawn at twice the size: the shift follows the box's size on screen.
    juce::Component scaled;
    window.add(scaled, { 0, 0, 200, 100 });
    scaled.setTransform(juce::AffineTransform::scale(2.0f));

    juce::ComboBox box;
    box.setLookAndFeel(&laf);
    scaled.addAndMakeVisible(box);
    box.setBounds(20, 10, 50, 20);
    auto* label = findLabel(box);
    ASSERT_NE(label, nullptr);

    // Taken from the box itself, so the expected areas hold wherever the window lies on the
    // desktop. The 50 x 20 box measures 100 x 40 here, which gives the shifts of 100 and -40
    // below.
    const auto screen = box.getScreenBounds();
    EXPECT_EQ(screen.getWidth(), 100);

    struct Case
    {
        juce::var alignment;
        juce::Point<int> shift;
    };

    // An unset alignment has to behave like "bottom", with no shift at all.
    for (const auto& c : { Case { "top", { 0, -40 } }, Case { "topRight", { 100, -40 } }, Case { "bottomRight", { 100, 0 } },
                           Case { "bottom", {} }, Case { juce::var(), {} } })
    {
        box.getProperties().set("popupAlignment", c.alignment);
        const auto area = laf.getOptionsForComboBoxPopupMenu(box, *label).getTargetScreenArea();
        EXPECT_EQ(area, screen + c.shift) << c.alignment.toString();
    }

    box.setLookAndFeel(nullptr);
}

TEST(PopupLookAndFeel, IdealItemSizesOnTheDesktopAndOnTouchDevices)
{
    PopupLookAndFeel laf;
    const auto textWidth = (int) std::ceil(laf.getPopupMenuFont().getStringWidthFloat("Item"));

    struct Case
    {
        int device;
        bool separator;
        int standard, width, height;
    };

    // A desktop separator takes half the standard height, 24 / 2 = 12, or 10 when no standard is
    // given. Desktop items follow a standard of 24 but don't go below 18, while both touch cases
    // expect 28, the separator included. A width of -1 means that only a positive width is asked
    // for.
    for (auto c : { Case { 0, true, 24, 50, 12 }, Case { 0, true, 0, 50, 10 }, Case { 0, false, 24, textWidth + 48, 24 },
                    Case { 0, false, 10, -1, 18 }, Case { 0, false, 0, -1, 18 }, Case { 2, false, 24, textWidth + 50, 28 },
                    Case { 4, true, 24, -1, 28 } })
    {
        DeviceTypeScope device(c.device);
        // Negative start values make an output that the call leaves unwritten fail the checks.
        int w = -7, h = -7;
        laf.getIdealPopupMenuItemSize(c.separator ? juce::String() : juce::String("Item"), c.separator, c.standard, w, h);
        EXPECT_EQ(h, c.height) << c.device << c.separator << c.standard;

        if (c.width >= 0)
            EXPECT_EQ(w, c.width) << c.device << c.separator << c.standard;
        else
            EXPECT_GT(w, 0);
    }

    // The stored "Oxygen" font is the only one resized for menus.
    PopupLookAndFeel::setComboBoxFont(laf, juce::Font("Oxygen", 11.0f, juce::Font::plain));
    EXPECT_FLOAT_EQ(laf.getPopupMenuFont().getHeight(), 16.0f);
    PopupLookAndFeel::setComboBoxFont(laf, BuiltInTypefaces::sansRegular.withHeight(11.0f));
    EXPECT_FLOAT_EQ(laf.getPopupMenuFont().getHeight(), 11.0f);
}

TEST(AlertWindowLookAndFeel, ProgressBarsAlertBoxesAndTooltips)
{
    AlertWindowLookAndFeel laf;
    // The ProgressBar keeps a reference to this variable, so it is declared first and outlives the
    // bar. The value drawn is the `p` passed to the call.
    double progress = 0.0;
    juce::ProgressBar bar(progress);

    // Only a progress in 0..1 shows a bar; the rest is the dark background.
    for (double p : { -1.0, 0.5, 1.0 })
    {
        const auto image = drawLaf(104, 20, [&](juce::Graphics& g) { laf.drawProgressBar(g, bar, 104, 20, p, {}); });
        EXPECT_EQ(image.getPixelAt(50, 18).getARGB(), 0xff252525u) << p << " the bottom band stays dark";
        // At 0.5 the bar covers about half of the 104 pixels, so x = 20 lies inside it and x = 80
        // beyond it. The upper limit is exclusive: a progress of 1.0 must look like -1.0.
        EXPECT_EQ(image.getPixelAt(20, 3).getARGB() != 0xff252525u, p == 0.5) << p;
        EXPECT_EQ(image.getPixelAt(80, 3).getARGB(), 0xff252525u) << p << " beyond the bar";
        EXPECT_EQ(image.getPixelAt(0, 10).getARGB(), p == 0.5 ? 0xffaaaaaau : 0xff252525u) << p << " the outline";
    }

    // The alert box: a light title band over the dark gradient, outlined in the bright colour.
    juce::AlertWindow alert("Title", "Message", juce::MessageBoxIconType::NoIcon);
    alert.setSize(200, 120);
    juce::TextLayout layout;
    const auto box = drawLaf(200, 120, [&](juce::Graphics& g) { laf.drawAlertBox(g, alert, { 10, 40, 180, 60 }, layout); });
    EXPECT_EQ(box.getPixelAt(0, 60).getARGB(), 0xffaaaaaau);
    // The title band ends between y = 30 and y = 40, hence the clear step in brightness; from
    // there the gradient only has to get darker towards the bottom.
    EXPECT_GT(box.getPixelAt(100, 30).getBrightness(), box.getPixelAt(100, 40).getBrightness() + 0.05f);
    EXPECT_GT(box.getPixelAt(100, 40).getBrightness(), box.getPixelAt(100, 110).getBrightness());

    const auto tip = drawLaf(60, 20, [&](juce::Graphics& g) { laf.drawTooltip(g, {}, 60, 20); });
    EXPECT_EQ(tip.getPixelAt(30, 10).getARGB(), 0xff444444u);
    // White at alpha 0xcc, which is 0.8, over grey 68 gives 68 + 0.8 * 187, about 218. The
    // tolerance of 1 absorbs rounding in the blend.
    const auto outline = juce::Colour(0xff444444).overlaidWith(juce::Colour(0xccffffff));
    EXPECT_NEAR(tip.getPixelAt(30, 0).getRed(), outline.getRed(), 1);
    EXPECT_NEAR(tip.getPixelAt(0, 10).getGreen(), outline.getGreen(), 1);
}
