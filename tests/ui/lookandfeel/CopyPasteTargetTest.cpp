/*
 * Checks that a component which takes the copy and paste focus becomes selected and draws its
 * outline only if the global lookup finds a handler for it. ScopedLookup swaps that lookup for one
 * scope, and paint renders the target off screen so that single pixels can be read.
 */
#include "ui/lookandfeel/CopyPasteTarget.h"

#include "ui/lookandfeel/CopyPasteHandler.h"

#include <gtest/gtest.h>

namespace
{
struct Target : public juce::Component,
                public mivo::CopyPasteTarget
{
    juce::String getObjectTypeName() override { return "Target"; }
    void copyAction() override {}
    void pasteAction() override {}
    void paint(juce::Graphics& g) override { paintSelectionOutline(g); }
};

struct Handler : public mivo::CopyPasteTargetHandler
{
    void setCopyPasteTarget(mivo::CopyPasteTarget* t) override { current = t; }
    mivo::CopyPasteTarget* current = nullptr;
};

// Keeps the former lookup and puts it back on destruction, so a test that ends early does not
// leave its own behind.
struct ScopedLookup
{
    explicit ScopedLookup(mivo::CopyPasteHandlerLookup l) : previous(mivo::getCopyPasteHandlerLookup())
    {
        mivo::getCopyPasteHandlerLookup() = std::move(l);
    }

    ~ScopedLookup() { mivo::getCopyPasteHandlerLookup() = previous; }
    mivo::CopyPasteHandlerLookup previous;
};

juce::Image paint(Target& t)
{
    // The image starts cleared, so alpha 0 means that nothing was drawn there.
    juce::Image image(juce::Image::ARGB, t.getWidth(), t.getHeight(), true);
    juce::Graphics g(image);
    t.paint(g);
    return image;
}

TEST(CopyPasteTarget, WithoutAHandlerNothingHappens)
{
    Target t;
    t.setSize(20, 10);
    t.takeCopyPasteFocus();
    EXPECT_FALSE(t.isSelected());
    EXPECT_EQ(paint(t).getPixelAt(0, 0).getAlpha(), 0);
}

TEST(CopyPasteTarget, FocusSelectsAndTheOutlineIsDrawn)
{
    Handler handler;
    Target t;
    t.setSize(20, 10);

    {
        ScopedLookup noHandlerForThis([](juce::Component*) -> mivo::CopyPasteTargetHandler* { return nullptr; });
        t.takeCopyPasteFocus();
        EXPECT_FALSE(t.isSelected());
    }

    // Declared after handler and t, so it is destroyed first and the references it captures stay
    // valid.
    ScopedLookup lookup([&](juce::Component* c) -> mivo::CopyPasteTargetHandler*
                        { return c == &t ? &handler : nullptr; });
    t.takeCopyPasteFocus();
    EXPECT_TRUE(t.isSelected());
    EXPECT_EQ(handler.current, &t);

    const auto image = paint(t);
    const juce::Colour expected(mivo::CopyPasteTarget::outlineColour);

    // In a 20 x 10 target these are the corner, the right edge (x = 19) and the bottom edge (y =
    // 9). Green gets some tolerance because ARGB pixels are stored premultiplied by alpha, which
    // rounds.
    for (auto p : { juce::Point<int>(0, 0), juce::Point<int>(19, 5), juce::Point<int>(7, 9) })
    {
        const auto c = image.getPixelAt(p.x, p.y);
        EXPECT_EQ(c.getAlpha(), expected.getAlpha());
        EXPECT_NEAR(c.getGreen(), expected.getGreen(), 4);
    }

    EXPECT_EQ(image.getPixelAt(5, 5).getAlpha(), 0);
}
} // namespace
