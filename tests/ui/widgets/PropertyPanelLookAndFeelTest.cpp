/*
 * Checks a property panel's look and feel, from row layout and section headers to bar sliders and
 * button fills, and a path row that edits a juce::Value. The painting tests render into an image
 * and read single pixels or search a region. The path tests work on a real temporary folder,
 * because whether a typed path is taken depends on what exists on disk. The last test puts the row
 * into a window and pumps messages, since keyboard focus and key input may take effect later.
 */
#include "common/TestHelpers.h"
#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/DrawActionTestHelpers.h"
#include "ui/widgets/BiPolarSliderLookAndFeel.h"
#include "ui/widgets/FileNameValuePropertyComponent.h"
#include "ui/widgets/MvPropertyPanelLookAndFeel.h"
#include "ui/widgets/WidgetWindow.h"

#include <gtest/gtest.h>

using namespace mivo;
using mivo::test::pumpUntil;

namespace
{
// The smallest concrete row: refresh is pure virtual in juce::PropertyComponent and needs a body,
// and 25 is the preferred height.
struct Row : public juce::PropertyComponent
{
    explicit Row(const juce::String& name) : juce::PropertyComponent(name, 25) {}
    void refresh() override {}
};

// Takes the image size from the row, so the row has to be given its size first. It paints without
// a window.
juce::Image paintRow(juce::PropertyComponent& row)
{
    juce::Image image(juce::Image::ARGB, row.getWidth(), row.getHeight(), true);
    juce::Graphics g(image);
    row.paintEntireComponent(g, false);
    return image;
}

// Tests brightness, not alpha, because the row background is opaque too: 0x3d is about 0.24 and
// stays under the limit of 0.5, while light text goes over it.
bool anyOpaqueText(const juce::Image& image, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt(x, y).getBrightness() > 0.5f)
                return true;

    return false;
}

/** A folder with a file in it, removed afterwards. */
struct TempFolder
{
    TempFolder()
    {
        folder.createDirectory();
        file.replaceWithText("x");
    }

    ~TempFolder() { folder.deleteRecursively(); }

    // Has to be declared before file: members are initialised in declaration order, and file is
    // built from this path. The name is one that is not taken yet, so the recursive delete at the
    // end removes nothing that was there before.
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("mivo_path_row", "", false);
    juce::File file = folder.getChildFile("sample.wav");
};
} // namespace

TEST(MvPropertyPanelLookAndFeel, TheContentSitsRightOfANameColumnOfAtMost110Pixels)
{
    MvPropertyPanelLookAndFeel laf;

    struct Case
    {
        int w, h;
        juce::Rectangle<int> expected;
    };

    // The name column is a third of the width, at most 110: 600 gives 200, cut to 110, 300 gives
    // 100 and 24 gives 8. The content leaves one pixel free on the right, 600 - 110 - 1 = 489, and
    // starts at y 1 with height 25 - 3 = 22.
    for (auto c : { Case { 600, 25, { 110, 1, 489, 22 } }, Case { 300, 25, { 100, 1, 199, 22 } },
                    Case { 24, 25, { 8, 1, 15, 22 } } })
    {
        Row row("Name");
        row.setLookAndFeel(&laf);
        row.setSize(c.w, c.h);
        EXPECT_EQ(laf.getPropertyComponentContentPosition(row), c.expected) << c.w;
        row.setLookAndFeel(nullptr);
    }

    // labelWidth is the cap itself: a third of 600 is now cut to 50, which leaves 600 - 50 - 1 =
    // 549 for the content.
    laf.labelWidth = 50;
    EXPECT_EQ(laf.getContentPosition(600, 25), juce::Rectangle<int>(50, 1, 549, 22));

    for (auto* font : { &laf.comboBoxFont, &laf.textButtonFont, &laf.labelFont, &laf.popupMenuFont })
    {
        EXPECT_EQ(font->getTypefacePtr(), BuiltInTypefaces::sansRegular.get());
        EXPECT_FLOAT_EQ(font->getHeight(), 13.0f);
    }

    laf.setFontForAll(BuiltInTypefaces::monoRegular.withHeight(11.0f));

    for (auto* font : { &laf.comboBoxFont, &laf.textButtonFont, &laf.labelFont, &laf.popupMenuFont })
        EXPECT_FLOAT_EQ(font->getHeight(), 11.0f);

    EXPECT_EQ(laf.findColour(juce::PopupMenu::backgroundColourId).getARGB(), 0xff333333u);
    EXPECT_EQ(laf.findColour(juce::PopupMenu::highlightedTextColourId).getARGB(), 0xff333333u);
    EXPECT_EQ(laf.findColour(juce::TextEditor::focusedOutlineColourId).getARGB(), 0xff90ffb1u);
}

TEST(MvPropertyPanelLookAndFeel, RowsAreFlatWithTheirNameInTheColumnOnlyWhenItFits)
{
    MvPropertyPanelLookAndFeel laf;

    // At 600 the column has 110 pixels and room for the name. At 24 it has 8, and the name has to
    // be left out, not squeezed in.
    for (int width : { 600, 24 })
    {
        Row row("Sample Folder");
        row.setLookAndFeel(&laf);
        row.setSize(width, 25);
        const auto image = paintRow(row);

        // The middle rows are the background colour, the top row a shade lighter.
        EXPECT_EQ(image.getPixelAt(width - 2, 12).getARGB(), 0xff3d3d3du);
        EXPECT_GT(image.getPixelAt(width - 2, 0).getBrightness(), image.getPixelAt(width - 2, 12).getBrightness());
        EXPECT_LT(image.getPixelAt(width - 2, 24).getBrightness(), image.getPixelAt(width - 2, 12).getBrightness());

        // At width 24 this covers the whole row, so text spilling out of its narrow column would
        // be found as well.
        const auto nameColumn = juce::Rectangle<int>(0, 0, juce::jmin(width, 110), 25);
        EXPECT_EQ(anyOpaqueText(image, nameColumn), width == 600) << width;
        row.setLookAndFeel(nullptr);
    }
}

TEST(MvPropertyPanelLookAndFeel, SectionHeadersAreRaisedBarsWithAnOpenCloseBox)
{
    MvPropertyPanelLookAndFeel laf;

    const auto header = [&](bool open) {
        juce::Image image(juce::Image::ARGB, 200, 24, true);
        juce::Graphics g(image);
        // The title is empty, so the open and closed headers can differ in the box alone.
        laf.drawPropertyPanelSectionHeader(g, {}, open, 200, 24);
        return image;
    };

    const auto closed = header(false);
    const auto opened = header(true);

    // The dark band with the raised bar's light top and dark bottom rows.
    EXPECT_NEAR(closed.getPixelAt(100, 12).getRed(), 0x1b, 3);
    EXPECT_GT(closed.getPixelAt(100, 0).getRed(), closed.getPixelAt(100, 12).getRed());
    EXPECT_LT(closed.getPixelAt(100, 23).getRed(), closed.getPixelAt(100, 12).getRed());

    // The box (18 pixels from x 3): plus when closed, minus when open; the rest is the same.
    EXPECT_FALSE(test::sameImages(closed.getClippedImage({ 3, 3, 18, 18 }), opened.getClippedImage({ 3, 3, 18, 18 })));
    EXPECT_TRUE(test::sameImages(closed.getClippedImage({ 30, 0, 170, 24 }), opened.getClippedImage({ 30, 0, 170, 24 })));
}

TEST(MvPropertyPanelLookAndFeel, BarSlidersGrowFromTheLeftOrFromTheMiddle)
{
    struct Case
    {
        double min, max, value;
        float x, width;
    };

    // Width 202: the bar's scale is 200 pixels from x 2.
    for (auto c : { Case { 0.0, 1.0, 0.25, 2.0f, 50.0f }, Case { 0.0, 1.0, 0.0, 2.0f, 0.0f },
                    Case { -1.0, 1.0, 0.0, 102.0f, 0.0f }, Case { -1.0, 1.0, -0.5, 52.0f, 50.0f },
                    Case { -1.0, 1.0, 1.0, 102.0f, 100.0f }, Case { 2.0, 4.0, 3.0, 2.0f, 100.0f } })
    {
        juce::Slider s;
        s.setRange(c.min, c.max);
        s.setValue(c.value, juce::dontSendNotification);
        // One-sided ranges grow from x 2: 0.25 x 200 = 50, and 3 in a range of 2 to 4 is half, so
        // 100. From -1 to 1 the bar starts in the middle, at 2 + 100 = 102, and each half is 100
        // wide: -0.5 covers 50 pixels to the left, from 52 to 102.
        const auto bar = BiPolarSliderLookAndFeel::getHorizontalBar(s, 202, 20);
        EXPECT_FLOAT_EQ(bar.getX(), c.x) << c.min << " " << c.value;
        EXPECT_FLOAT_EQ(bar.getWidth(), c.width) << c.min << " " << c.value;
        EXPECT_FLOAT_EQ(bar.getY(), 2.0f);
        EXPECT_FLOAT_EQ(bar.getHeight(), 18.0f);
    }

    // The skew shapes one-sided ranges only.
    juce::Slider skewed;
    skewed.setRange(0.0, 1.0);
    skewed.setSkewFactor(2.0);
    skewed.setValue(0.5, juce::dontSendNotification);
    // With a skew of 2 the proportion 0.5 becomes 0.5 squared, 0.25, and 0.25 x 200 = 50.
    EXPECT_FLOAT_EQ(BiPolarSliderLookAndFeel::getHorizontalBar(skewed, 202, 20).getWidth(), 50.0f);

    // Drawn: thumb colour at 0.8 alpha on the background, nothing beyond the bar.
    MvPropertyPanelLookAndFeel laf;
    // Without a text box no value text is painted over the pixels that are read below.
    juce::Slider s(juce::Slider::LinearBar, juce::Slider::NoTextBox);
    s.setLookAndFeel(&laf);
    s.setRange(0.0, 1.0);
    s.setValue(0.5, juce::dontSendNotification);
    s.setColour(juce::Slider::backgroundColourId, juce::Colours::black);
    s.setColour(juce::Slider::thumbColourId, juce::Colours::white);
    s.setSize(202, 20);
    juce::Image image(juce::Image::ARGB, 202, 20, true);
    {
        juce::Graphics g(image);
        s.paintEntireComponent(g, false);
    }
    // White at 0.8 over black is 0.8 x 255 = 204. The bar ends at 2 + 0.5 x 200 = 102, so x 50
    // lies inside it and x 150 outside.
    EXPECT_NEAR(image.getPixelAt(50, 10).getRed(), 204, 2);
    EXPECT_EQ(image.getPixelAt(150, 10).getARGB(), 0xff000000u);
    s.setLookAndFeel(nullptr);
}

TEST(MvPropertyPanelLookAndFeel, ToggledButtonsAreGreenAndHoverAndPressAddWhiteLayers)
{
    MvPropertyPanelLookAndFeel laf;
    juce::TextButton b;
    b.setSize(40, 20);

    // Draws on a transparent image, so the alpha of the middle pixel shows how much was painted.
    // The red passed as the button colour is not used for the fill: an idle button stays fully
    // transparent.
    const auto fill = [&](bool on, bool over, bool down) {
        b.setToggleState(on, juce::dontSendNotification);
        juce::Image image(juce::Image::ARGB, 40, 20, true);
        juce::Graphics g(image);
        laf.drawButtonBackground(g, b, juce::Colours::red, over, down);
        return image.getPixelAt(20, 10);
    };

    EXPECT_EQ(fill(false, false, false).getAlpha(), 0);
    EXPECT_EQ(fill(false, true, false).getAlpha(), 0x1a);
    EXPECT_GT(fill(false, true, true).getAlpha(), fill(false, true, false).getAlpha());
    EXPECT_EQ(fill(true, false, false).getAlpha(), 0x66);
    EXPECT_EQ(fill(true, false, false).getGreen(), 0xff);
    EXPECT_GT(fill(true, true, true).getAlpha(), fill(true, true, false).getAlpha());
}

TEST(FileNameValuePropertyComponent, TypedPathsAreTakenOnlyWhenTheyExist)
{
    TempFolder temp;

    struct Case
    {
        int mode;
        juce::String typed;
        bool taken;
    };

    const auto missing = temp.folder.getChildFile("nothing-here").getFullPathName();

    // Mode 1 takes an existing folder, or an empty text, which clears the value. Mode 2 takes an
    // existing file or folder. Relative paths are refused in both, even "sample.wav", which is the
    // name of a file in the temporary folder.
    for (const auto& c : { Case { 1, temp.folder.getFullPathName(), true }, Case { 1, temp.file.getFullPathName(), false },
                           Case { 1, missing, false }, Case { 1, "relative/folder", false }, Case { 1, "", true },
                           Case { 2, temp.file.getFullPathName(), true }, Case { 2, temp.folder.getFullPathName(), true },
                           Case { 2, missing, false }, Case { 2, "sample.wav", false } })
    {
        // A marker that no case types: if it is still there afterwards, the typed text was
        // refused. A value set from code is shown in the field without a check that it exists.
        juce::Value value(juce::var("/start"));
        FileNameValuePropertyComponent row("Path", value, c.mode);
        EXPECT_EQ(row.component.editor.getText(), "/start");

        // Set without a notification, so the explicit call to updateFromText is what confirms the
        // text.
        row.component.editor.setText(c.typed, juce::dontSendNotification);
        row.component.updateFromText();

        EXPECT_EQ(value.toString(), c.taken ? c.typed : juce::String("/start")) << c.mode << " " << c.typed;
        EXPECT_EQ(row.component.editor.getText(), c.typed) << "the field keeps what was typed";
    }
}

TEST(FileNameValuePropertyComponent, TheRowLaysOutAndAnswersReturnKeysAndTheChooser)
{
    test::WidgetWindow window(400, 100);
    TempFolder temp;
    MvPropertyPanelLookAndFeel laf;
    juce::Value value(juce::var(""));
    FileNameValuePropertyComponent row("Sample Folder", value, 1);
    row.setLookAndFeel(&laf);
    window.add(row, { 0, 0, 400, 25 });

    EXPECT_EQ(row.getPreferredHeight(), 25);
    // A third of 400 is over the cap, so the column is 110 and the content 400 - 110 - 1 = 289
    // wide. The button takes the last 60, from x 229, and a gap of 5 leaves 224 for the editor.
    EXPECT_EQ(row.component.getBounds(), juce::Rectangle<int>(110, 1, 289, 22));
    EXPECT_EQ(row.component.browseButton.getBounds(), juce::Rectangle<int>(229, 0, 60, 22));
    EXPECT_EQ(row.component.editor.getBounds(), juce::Rectangle<int>(0, 0, 224, 22));
    EXPECT_EQ(row.component.editor.getTextToShowWhenEmpty(), "No folder selected");
    EXPECT_EQ(row.component.browseButton.getButtonText(), "Browse");
    EXPECT_NE(dynamic_cast<AlertWindowLookAndFeel*>(&row.component.browseButton.getLookAndFeel()), nullptr);

    // Typed into the real field and confirmed with return.
    row.component.editor.grabKeyboardFocus();
    // Focus can arrive with a delay, and keys typed before it would not reach the editor, so the
    // test stops here if it never comes.
    ASSERT_TRUE(pumpUntil([&] { return row.component.editor.hasKeyboardFocus(false); }));
    window.input.type(temp.folder.getFullPathName());
    EXPECT_EQ(row.component.editor.getText(), temp.folder.getFullPathName());
    EXPECT_EQ(value.toString(), "") << "nothing is taken before it is confirmed";
    window.input.key(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_TRUE(pumpUntil([&] { return value.toString() == temp.folder.getFullPathName(); }));

    // A chooser answer sets the value and the field; a cancel changes nothing.
    row.component.applyChosenFiles({ temp.file }, true);
    // This row is in mode 1, yet the file is taken: a chooser's answer does not go through the
    // folder check that typed paths do.
    EXPECT_EQ(value.toString(), temp.file.getFullPathName());
    EXPECT_EQ(row.component.editor.getText(), temp.file.getFullPathName());
    // The list is not empty, so it is the false flag alone that marks a cancel.
    row.component.applyChosenFiles({ temp.folder }, false);
    EXPECT_EQ(value.toString(), temp.file.getFullPathName());

    // The value changed elsewhere shows after a refresh.
    value.setValue("/elsewhere");
    // Copies the value into the field at once, without waiting for a change message.
    row.refresh();
    EXPECT_EQ(row.component.editor.getText(), "/elsewhere");

    using C = FileNameValuePropertyComponent::MyFunkyFilenameComponent;
    EXPECT_EQ(C::getChooserTitle(1), "Select Folder");
    // The flags are a bit set, so each is tested by its own bit. In mode 2 the chooser offers
    // files but no folders, although a typed folder is taken in that mode.
    EXPECT_NE(C::getChooserFlags(1) & juce::FileBrowserComponent::canSelectDirectories, 0);
    EXPECT_NE(C::getChooserFlags(2) & juce::FileBrowserComponent::canSelectFiles, 0);
    EXPECT_EQ(C::getChooserFlags(2) & juce::FileBrowserComponent::canSelectDirectories, 0);

    row.setLookAndFeel(nullptr);
}
