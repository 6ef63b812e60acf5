/*
 * Checks that text painted through per-row images, or blended straight into the target's pixels,
 * looks like text drawn in place. The tests render an editor into an image, paint the same view
 * again with the images switched off, and compare the frames pixel by pixel. Two flags choose the
 * path: enabled turns the images on, and direct lets text go into the pixels without keeping an
 * image per row. Row text and gutter numbers have their own flags, so the helpers set both.
 * Counters describe the latest paint and are read before the next one.
 */
#include "EditorWindowRig.h"

#include "toolkit/fonts/BuiltInTypefaces.h"

namespace mcl::test
{
namespace
{
// Repeats every nine rows: a header, an opening brace, six statements and a closing brace. Row 24
// holds v24 and 3.5, since 24 % 7 is 3. Other tests rely on the pattern: statements have a string
// and a comment to recolour, and rows 19 and 26 are a matching pair of braces (19 % 9 is 1, 26 % 9
// is 8) to fold.
juce::String script(int lines)
{
    juce::StringArray rows;
    for (int i = 0; i < lines; ++i)
    {
        if (i % 9 == 0)
            rows.add("function f" + juce::String(i) + "(a, b)");
        else if (i % 9 == 1)
            rows.add("{");
        else if (i % 9 == 8)
            rows.add("}");
        else
            rows.add("    var v" + juce::String(i) + " = \"text \" + a * " + juce::String(i % 7) + ".5; // note {|}_gjy");
    }
    return rows.joinIntoString("\n");
}

juce::Image paintEditor(TextEditor& editor)
{
    juce::Image image(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g(image);
    editor.paintEntireComponent(g, false);
    return image;
}

void useImages(TextEditor& editor, bool shouldUse)
{
    editor.rowTextImages.enabled = shouldUse;
    editor.getGutter().numberImages.enabled = shouldUse;
}

/** The rows and line numbers go through their images even where the context's pixels are at hand. */
void useImagesOnly(TextEditor& editor)
{
    // useImages leaves direct alone, so this choice survives a call to paintInPlace.
    editor.rowTextImages.direct = false;
    editor.getGutter().numberImages.direct = false;
}

/** The same frame painted in place, with the row and line number images switched off for one paint. */
juce::Image paintInPlace(TextEditor& editor)
{
    // Ends with the images switched on, whatever they were before, so it does not suit an editor
    // whose images should stay off.
    useImages(editor, false);
    auto image = paintEditor(editor);
    useImages(editor, true);
    return image;
}

// pixels counts the places that differ at all; largest is the biggest step in a single colour
// channel.
struct Difference
{
    int pixels = 0, largest = 0;
};

// Both images must have the same size, as the loops use the first one's. Alpha is not compared.
// (10, 20, 30) against (10, 22, 29) has steps of 0, 2 and 1, so it adds one differing pixel and
// raises largest to at least 2.
Difference compare(const juce::Image& a, const juce::Image& b)
{
    Difference d;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            const int most = juce::jmax(std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                                        std::abs(p.getBlue() - q.getBlue()));
            d.pixels += most > 0 ? 1 : 0;
            d.largest = juce::jmax(d.largest, most);
        }
    return d;
}

/** Equal pixel for pixel where no two glyphs share a pixel (the code font on its grid). Where they do (the
    default "Consolas", which this system lacks, falls back to a proportional face drawn on the grid) the
    image holds them blended together before they meet the background: that rounds by at most one step, on
    at most one pixel in a hundred. */
void expectSame(const juce::Image& a, const juce::Image& b, const std::string& what, bool glyphsOverlap = true)
{
    const auto d = compare(a, b);
    if (!glyphsOverlap)
    {
        EXPECT_EQ(d.pixels, 0) << what;
        return;
    }
    EXPECT_LE(d.largest, 1) << what;
    EXPECT_LE(d.pixels, a.getWidth() * a.getHeight() / 100) << what;
}

// Two blank frames would compare as equal, so the tests also ask for a minimum number of bright
// pixels.
int inkPixels(const juce::Image& image)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt(x, y).getBrightness() > 0.4f ? 1 : 0;
    return n;
}

// horizontal is added to the position the editor starts with. codeFont also decides how strict the
// comparison is: with it the frames must match exactly, without it glyphs may overlap and a small
// rounding difference is allowed.
struct ScrollCase
{
    const char* name;
    int firstRow;
    float zoom;
    float horizontal;
    bool codeFont;
};

// Leaves the first row alone, so a caller can paint at the top before it scrolls. The transform is
// updated last, once font, zoom and sideways position are set.
void setUp(EditorWindowRig& rig, const ScrollCase& c)
{
    if (c.codeFont)
        rig.doc->setFont(mivo::PlatformFonts::getCodeFont(15.0f));
    rig.editor->zoom(c.zoom);
    rig.editor->setHorizontalPosition(rig.editor->getHorizontalPosition() + c.horizontal);
    rig.editor->updateViewTransform();
}

// Factors such as 1.37 and shifts such as -37.3 can put text between whole pixels, where an image
// placed with different rounding would show.
const std::vector<ScrollCase>& scrollCases()
{
    static const std::vector<ScrollCase> cases = {
        {"a few rows down", 3, 1.0f, 0.0f, false},
        {"a page down", 40, 1.0f, 0.0f, false},
        {"zoomed in", 25, 1.37f, 0.0f, false},
        {"zoomed out", 60, 0.8f, 0.0f, false},
        {"scrolled sideways", 12, 1.0f, -37.3f, false},
        {"the code font, a few rows down", 3, 1.0f, 0.0f, true},
        {"the code font, zoomed in", 25, 1.37f, 0.0f, true},
        {"the code font, zoomed out and sideways", 60, 0.8f, -21.6f, true},
    };
    return cases;
}

TEST(TextEditorRowImages, AScrolledFrameLooksLikeOneDrawnInPlaceAndLikeAFreshEditor)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    const auto text = script(400);
    for (const auto& c : scrollCases())
    {
        EditorWindowRig rig(text);
        useImagesOnly(*rig.editor);
        setUp(rig, c);
        // The result is dropped. This paint fills the row images at the top, so that the frame
        // after a short scroll can mix kept rows with new ones.
        paintEditor(*rig.editor);
        rig.editor->setFirstLineOnScreen(c.firstRow);
        const auto cached = paintEditor(*rig.editor);
        // With no kept rows the frame would have been drawn another way, and the comparison would
        // prove nothing about the images. A failed ASSERT leaves the whole test, so later cases do
        // not run.
        ASSERT_GT(rig.editor->rowTextImages.getNumRows(), 0) << c.name;
        ASSERT_GT(inkPixels(cached), 500) << c.name;
        expectSame(cached, paintInPlace(*rig.editor), std::string(c.name) + ": in place", !c.codeFont);

        // An editor that has not painted before, with its images off, catches errors that both
        // frames of the scrolled editor could share.
        EditorWindowRig fresh(text);
        setUp(fresh, c);
        fresh.editor->setFirstLineOnScreen(c.firstRow);
        useImages(*fresh.editor, false);
        expectSame(cached, paintEditor(*fresh.editor), std::string(c.name) + ": fresh editor", !c.codeFont);
    }
}

/** Blended straight into the renderer's pixels, glyph after glyph as the renderer would fill them, the text is the
    text drawn in place; only where glyphs of the stand-in face overlap can the order of two blends round apart. */
TEST(TextEditorRowImages, TextBlendedIntoThePixelsIsTheTextDrawnInPlace)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    const auto text = script(400);
    for (const auto& c : scrollCases())
    {
        EditorWindowRig rig(text);
        setUp(rig, c);
        paintEditor(*rig.editor);
        rig.editor->setFirstLineOnScreen(c.firstRow);
        const auto direct = paintEditor(*rig.editor);
        EXPECT_TRUE(rig.editor->rowTextImages.drewDirectlyLastTime()) << c.name;
        EXPECT_TRUE(rig.editor->getGutter().numberImages.drewDirectlyLastTime()) << c.name;
        // Nothing is kept per row: every frame blends what it shows.
        EXPECT_EQ(rig.editor->rowTextImages.getNumRows(), 0) << c.name;
        EXPECT_EQ(rig.editor->getGutter().numberImages.getNumRows(), 0) << c.name;
        ASSERT_GT(inkPixels(direct), 500) << c.name;
        expectSame(direct, paintInPlace(*rig.editor), std::string(c.name) + ": in place", !c.codeFont);

        EditorWindowRig fresh(text);
        setUp(fresh, c);
        fresh.editor->setFirstLineOnScreen(c.firstRow);
        useImages(*fresh.editor, false);
        expectSame(direct, paintEditor(*fresh.editor), std::string(c.name) + ": fresh editor", !c.codeFont);
    }
}

TEST(TextEditorRowImages, AScrollDrawsOnlyTheRowsThatCameIntoView)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig(script(400));
    useImagesOnly(*rig.editor);
    rig.editor->setFirstLineOnScreen(100);
    paintEditor(*rig.editor);
    // No rows are kept before this first paint, so the count stands for a whole view. It must be
    // well above the 4 rows allowed after the scroll.
    const int shown = rig.editor->rowTextImages.getNumRowsDrawnLastTime();
    ASSERT_GT(shown, 10);
    rig.editor->setFirstLineOnScreen(103);
    paintEditor(*rig.editor);
    // Going from row 100 to 103 brings in three rows; the limit of 4 leaves room for one more at
    // the view's edge.
    EXPECT_GE(rig.editor->rowTextImages.getNumRowsDrawnLastTime(), 3);
    EXPECT_LE(rig.editor->rowTextImages.getNumRowsDrawnLastTime(), 4);
    // Back up: the rows above were kept.
    rig.editor->setFirstLineOnScreen(100);
    paintEditor(*rig.editor);
    EXPECT_EQ(rig.editor->rowTextImages.getNumRowsDrawnLastTime(), 0);
}

// apply runs between two paints of the same editor. minRows and maxRows bound the row images drawn
// by the second paint; the test that blends into the pixels keeps no images and ignores them.
struct Change
{
    const char* name;
    std::function<void(EditorWindowRig&)> apply;
    int minRows, maxRows;
};

// The tests show the view from row 15, so edits at rows 19 to 26 are on screen. A typed character
// costs exactly one row image. A selection costs none, so it must stay out of the row images, yet
// it still has to change the frame. Removing or folding rows can bring others into view, and a
// zoom or a new colour makes many images out of date at once. The see-through colour has alpha
// 0x99, which is 153 of 255 or 0.6, so its blending is compared too.
const std::vector<Change>& changes()
{
    static const std::vector<Change> list = {
        {"a typed character", [](EditorWindowRig& r) { r.caret({24, 8}); r.editor->insert("Q"); }, 1, 1},
        {"a deleted row", [](EditorWindowRig& r) { r.select({Selection({24, 0}, {25, 0})}); r.editor->insert(""); }, 1, 40},
        {"a selection", [](EditorWindowRig& r) { r.select({Selection({22, 2}, {26, 9})}); }, 0, 0},
        {"a fold", [](EditorWindowRig& r) { r.doc->getFoldableLineRangeHolder().toggleFoldState(19); }, 1, 40},
        {"a zoom", [](EditorWindowRig& r) { r.editor->zoom(1.25f); }, 5, 60},
        {"a colour", [](EditorWindowRig& r) { r.editor->colourScheme.types.getReference(juce::CPlusPlusCodeTokeniser::tokenType_string).colour = juce::Colours::orange; }, 5, 60},
        {"a see-through colour", [](EditorWindowRig& r) { r.editor->colourScheme.types.getReference(juce::CPlusPlusCodeTokeniser::tokenType_comment).colour = juce::Colour(0x99ffcc00); }, 2, 60},
    };
    return list;
}

TEST(TextEditorRowImages, ChangesRedrawTheRowsTheyTouchAndStillLookDrawnInPlace)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    for (const auto& c : changes())
    {
        EditorWindowRig rig(script(400));
        useImagesOnly(*rig.editor);
        rig.doc->setFont(mivo::PlatformFonts::getCodeFont(15.0f));
        FoldableLineRange::List roots;
        roots.add(new FoldableLineRange(rig.code, {19, 26}));
        rig.doc->getFoldableLineRangeHolder().setRanges(roots);
        rig.editor->setFirstLineOnScreen(15);
        const auto before = paintEditor(*rig.editor);
        c.apply(rig);
        const auto after = paintEditor(*rig.editor);
        const int redrawn = rig.editor->rowTextImages.getNumRowsDrawnLastTime();
        EXPECT_GE(redrawn, c.minRows) << c.name;
        EXPECT_LE(redrawn, c.maxRows) << c.name;
        // The change has to be visible: otherwise an outdated image would still match the frame
        // drawn in place, and the last check would prove nothing.
        EXPECT_GT(compare(before, after).pixels, 20) << c.name;
        expectSame(after, paintInPlace(*rig.editor), c.name, false);
    }
}

TEST(TextEditorRowImages, ChangesShowInTheNextFrameBlendedIntoThePixels)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    for (const auto& c : changes())
    {
        EditorWindowRig rig(script(400));
        rig.doc->setFont(mivo::PlatformFonts::getCodeFont(15.0f));
        FoldableLineRange::List roots;
        roots.add(new FoldableLineRange(rig.code, {19, 26}));
        rig.doc->getFoldableLineRangeHolder().setRanges(roots);
        rig.editor->setFirstLineOnScreen(15);
        const auto before = paintEditor(*rig.editor);
        c.apply(rig);
        const auto after = paintEditor(*rig.editor);
        EXPECT_TRUE(rig.editor->rowTextImages.drewDirectlyLastTime()) << c.name;
        EXPECT_GT(compare(before, after).pixels, 20) << c.name;
        expectSame(after, paintInPlace(*rig.editor), c.name, false);
    }
}

TEST(TextEditorRowImages, TheGutterKeepsTheNumbersAroundTheViewAndStillLooksDrawnInPlace)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig(script(400));
    useImagesOnly(*rig.editor);
    rig.doc->setFont(mivo::PlatformFonts::getCodeFont(15.0f));
    rig.editor->setFirstLineOnScreen(100);
    paintEditor(*rig.editor);
    auto& numbers = rig.editor->getGutter().numberImages;
    ASSERT_GT(numbers.getNumRows(), 10);
    rig.editor->setFirstLineOnScreen(102);
    const auto scrolled = paintEditor(*rig.editor);
    // Room for about three views: with 30 displayed rows the limit is 3 * 32 + 2 = 98.
    EXPECT_LE(numbers.getNumRows(), 3 * (rig.editor->getNumDisplayedRows() + 2) + 2);
    expectSame(scrolled, paintInPlace(*rig.editor), "gutter", false);
}

TEST(TextEditorRowImages, OnlyTheRowsAroundTheViewKeepAnImage)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig(script(3000));
    useImagesOnly(*rig.editor);
    paintEditor(*rig.editor);
    const int shown = rig.editor->getNumDisplayedRows();
    ASSERT_GT(shown, 5);
    // Steps of 7 give 415 views and end at row 2898 of 3000. A store that dropped nothing would
    // pass the limit, which is 3 * 32 = 96 for 30 shown rows. The glyph limit stays at 256 up to
    // 85 shown rows, as 3 * 85 is 255, and follows the view from there.
    for (int row = 0; row < 2900; row += 7)
    {
        rig.editor->setFirstLineOnScreen(row);
        paintEditor(*rig.editor);
        ASSERT_LE(rig.editor->rowTextImages.getNumRows(), 3 * (shown + 2)) << row;
        // The rows' laid-out glyphs too: a few screens' worth.
        ASSERT_LE(rig.doc->getLines().getNumRowsWithGlyphs(), juce::jmax(256, 3 * shown)) << row;
    }
}

/** RGB pixels four bytes apart, as the window system's shared images keep them. */
class PaddedRgbPixels : public juce::ImagePixelData
{
public:
    PaddedRgbPixels(int w, int h) : juce::ImagePixelData(juce::Image::RGB, w, h), bytes((size_t) (w * h * 4), 0x5a) {}

    // The change message goes out before any drawing, so that listeners can drop what they derived
    // from the old pixels. Image(this) takes a counted reference, so the object must live on the
    // heap and be held by an Image or a Ptr.
    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        sendDataChangeMessage();
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer>(juce::Image(this));
    }
    // Hands out a pointer into the live bytes, so writes need no copying back and the mode can be
    // ignored. At width 100, pixel (3, 2) starts at byte (2 * 100 + 3) * 4 = 812. The format is
    // RGB but the stride is 4: code that steps by the three bytes of an RGB pixel instead of
    // pixelStride drifts by one byte per pixel.
    void initialiseBitmapData(juce::Image::BitmapData& b, int x, int y, juce::Image::BitmapData::ReadWriteMode) override
    {
        const auto offset = (size_t) ((y * width + x) * 4);
        b.data = bytes.data() + offset;
        b.size = bytes.size() - offset;
        b.pixelFormat = pixelFormat;
        b.lineStride = width * 4;
        b.pixelStride = 4;
    }
    // A deep copy: the clone has its own bytes, and the returned Ptr owns the new object.
    Ptr clone() override
    {
        auto* c = new PaddedRgbPixels(width, height);
        c->bytes = bytes;
        return *c;
    }
    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

private:
    std::vector<juce::uint8> bytes;
};

TEST(TextEditorRowImages, TextBlendedIntoThePixelsOfEveryTargetIsTheTextDrawnInPlace)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    // prepare changes the context after the background fill and before the editor paints, so it
    // affects the editor alone. direct says whether blending into the pixels is expected for this
    // target.
    struct Target
    {
        const char* name;
        std::function<juce::Image(int, int)> make;
        std::function<void(juce::Graphics&, juce::Rectangle<int>)> prepare;
        bool direct;
    };
    const auto argb = [](int w, int h) { return juce::Image(juce::Image::ARGB, w, h, true); };
    const auto none = [](juce::Graphics&, juce::Rectangle<int>) {};
    const Target targets[] = {
        {"an ARGB image", argb, none, true},
        {"an RGB image", [](int w, int h) { return juce::Image(juce::Image::RGB, w, h, true); }, none, true},
        {"RGB pixels four bytes apart", [](int w, int h) { return juce::Image(new PaddedRgbPixels(w, h)); }, none, true},
        {"an origin inside a larger image", argb, [](juce::Graphics& g, juce::Rectangle<int>) { g.setOrigin({37, 23}); }, true},
        {"a clip of several rectangles",
         argb,
         [](juce::Graphics& g, juce::Rectangle<int> r) {
             // Two holes in the view: a block a little off the centre, and a strip three pixels
             // high across the full width. The clip stays a set of rectangles, so blending is
             // still expected.
             g.excludeClipRegion(r.reduced(r.getWidth() / 3, r.getHeight() / 3).translated(17, 5));
             g.excludeClipRegion({0, r.getHeight() / 2 + 3, r.getWidth(), 3});
         },
         true},
        // Drawn in place: an image would meet the clip's soft edge as one layer.
        {"a clip that is not rectangles",
         argb,
         [](juce::Graphics& g, juce::Rectangle<int> r) {
             juce::Path p;
             p.addEllipse(r.toFloat().reduced(20.0f));
             g.reduceClipRegion(p);
         },
         false},
        {"a transparency layer", argb, [](juce::Graphics& g, juce::Rectangle<int>) { g.beginTransparencyLayer(0.6f); }, true},
    };
    const auto paintInto = [](TextEditor& editor, const Target& t) {
        // The spare 60 by 40 pixels take up the origin shifted by (37, 23), so the editor still
        // fits whole.
        auto image = t.make(editor.getWidth() + 60, editor.getHeight() + 40);
        {
            juce::Graphics g(image);
            // Something under the text that a blend has to keep.
            g.setGradientFill(juce::ColourGradient(juce::Colours::darkblue, 0.0f, 0.0f, juce::Colours::darkred, (float) image.getWidth(), 0.0f, false));
            g.fillAll();
            t.prepare(g, editor.getLocalBounds());
            editor.paintEntireComponent(g, true);
        }
        return image;
    };
    for (const auto& t : targets)
    {
        EditorWindowRig rig(script(400));
        rig.doc->setFont(mivo::PlatformFonts::getCodeFont(15.0f));
        rig.editor->setFirstLineOnScreen(30);
        const auto direct = paintInto(*rig.editor, t);
        EXPECT_EQ(rig.editor->rowTextImages.drewDirectlyLastTime(), t.direct) << t.name;
        ASSERT_GT(inkPixels(direct), 500) << t.name;
        // paintInPlace cannot serve here, as it paints into a plain image of its own. The second
        // frame needs the same target, background and clip as the first.
        useImages(*rig.editor, false);
        const auto inPlace = paintInto(*rig.editor, t);
        useImages(*rig.editor, true);
        expectSame(direct, inPlace, t.name, false);
    }
}

TEST(TextEditorRowImages, AWindowsRepaintBlendsTheTextIntoTheWindowsPixels)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig(script(400));
    rig.editor->setFirstLineOnScreen(40);
    auto* peer = rig.window.content.getPeer();
    ASSERT_NE(peer, nullptr);
    // A paint into an image of our own first, so that only the window's repaint can set what is checked.
    useImagesOnly(*rig.editor);
    paintEditor(*rig.editor);
    ASSERT_FALSE(rig.editor->rowTextImages.drewDirectlyLastTime());
    rig.editor->rowTextImages.direct = rig.editor->getGutter().numberImages.direct = true;
    rig.editor->repaint();
    // The window system may still be showing the last frame, which holds the next one back for a moment.
    EXPECT_TRUE(mivo::test::pumpUntil([&] {
        // A try may paint nothing while the last frame is still held, so the pending repaint is
        // pushed again on each one until the flag turns true.
        peer->performAnyPendingRepaintsNow();
        return rig.editor->rowTextImages.drewDirectlyLastTime();
    }));
    EXPECT_GT(rig.editor->rowTextImages.getNumRowsDrawnLastTime(), 10);
    EXPECT_TRUE(rig.editor->getGutter().numberImages.drewDirectlyLastTime());
}

TEST(TextEditorRowImages, AScaledDeviceDrawsTheTextInPlace)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig(script(50));
    juce::Image image(juce::Image::ARGB, rig.editor->getWidth() * 2, rig.editor->getHeight() * 2, true);
    {
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(2.0f));
        rig.editor->paintEntireComponent(g, false);
    }
    EXPECT_EQ(rig.editor->rowTextImages.getNumRows(), 0);
    // Twice the width and height is four times the pixels, so the floor is 4 * 500 = 2000, against
    // the 500 asked of unscaled frames.
    EXPECT_GT(inkPixels(image), 2000);
}
} // namespace
} // namespace mcl::test
