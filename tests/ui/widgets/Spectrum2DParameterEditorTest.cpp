/*
 * Checks the spectrum editor from both sides: combo box choices have to reach the shared parameter
 * object and its listeners, and the painted legend has to match the range and colour table held
 * there. Messages are recorded in a ListenerObject, and paintEditor renders the editor into a
 * transparent image for pixel reads.
 */
#include "ui/widgets/Spectrum2DParameterEditor.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
using mivo::Spectrum2D;
using Parameters = Spectrum2D::Parameters;
using Ids = Parameters::Ids;

struct ListenerObject
{
    std::vector<std::pair<juce::String, int>> messages;
    JUCE_DECLARE_WEAK_REFERENCEABLE(ListenerObject)
};

void listen(Parameters& p, ListenerObject& l, bool initialValue = true)
{
    p.broadcaster.addListener(
        l, [](ListenerObject& o, const juce::Identifier& id, int v) { o.messages.emplace_back(id.toString(), v); },
        initialValue);
}

juce::Image paintEditor(Parameters::Editor& e)
{
    juce::Image image(juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    juce::Graphics g(image);
    // Calls paint directly, so only the editor's own background and legend are drawn and none of
    // its child boxes.
    e.paint(g);
    return image;
}

TEST(Spectrum2DEditor, ChoicesSetParametersAndTheLegendShowsTheRange)
{
    Parameters::Ptr p(new Parameters());
    p->initialise();
    Parameters::Editor editor(p);
    editor.setSize(360, 210);

    ListenerObject l;
    listen(*p, l, false);

    // An item id is the value plus one, as a JUCE combo box keeps id 0 for no selection: 81 sets
    // 80, and 13 sets 12, which gives 2^12 = 4096.
    for (auto* box : editor.boxes)
    {
        if (box->getName() == "DynamicRange")
            box->setSelectedId(81, juce::sendNotificationSync);
        if (box->getName() == "FFTSize")
            box->setSelectedId(13, juce::sendNotificationSync);
    }

    EXPECT_EQ(p->getParameter(Ids::DynamicRange), 80);
    EXPECT_EQ(p->getParameter(Ids::FFTSize), 12);
    EXPECT_EQ(p->fftSize.load(), 4096);
    EXPECT_EQ(l.messages.size(), 2u);

    const auto image = paintEditor(editor);
    // Legend area: (12, 162, 336, 36); labels 162-175, ticks 175-183, colour bar 183-198.
    EXPECT_EQ(image.getPixelAt(3, 205).getARGB(), 0xff222222u);
    EXPECT_EQ(image.getPixelAt(12, 190).getARGB(), p->lut->getColour(0.0f).getARGB());
    EXPECT_EQ(image.getPixelAt(12 + 300, 190).getARGB(), p->lut->getColour(300.0f / 336.0f).getARGB());

    // 8 ticks of 0.8 white, 42 pixels apart (336 / 8).
    for (int i = 0; i < 8; ++i)
    {
        // 0.8 white over the 0x22 background: 34 + 0.8 * (255 - 34) = 210.8.
        EXPECT_NEAR(image.getPixelAt(12 + 42 * i, 179).getRed(), 211, 2) << i;
        EXPECT_EQ(image.getPixelAt(12 + 42 * i + 5, 179).getARGB(), 0xff222222u) << i;
    }

    int labelPixels = 0;

    for (int y = 162; y < 175; ++y)
        for (int x = 12; x < 54; ++x)
            labelPixels += image.getPixelAt(x, y).getRed() > 0x60 ? 1 : 0;

    EXPECT_GT(labelPixels, 10);
}

TEST(Spectrum2DEditor, LegendSurvivesDegenerateRangesAndSizes)
{
    Parameters::Ptr p(new Parameters());
    p->initialise();
    Parameters::Editor editor(p);

    struct Case
    {
        int range, w, h;
    };

    for (auto c : { Case { 0, 360, 210 }, Case { -20, 360, 210 }, Case { 110, 20, 20 }, Case { 100000, 360, 210 },
                    Case { 10, 1, 1 } })
    {
        p->setParameter(Ids::DynamicRange, c.range, juce::dontSendNotification);
        p->dynamicRange = c.range; // as if written directly
        editor.setSize(c.w, c.h);
        const auto image = paintEditor(editor);
        // Painting has to return for each case; at 20 x 20 the 12-pixel margins leave the legend
        // no width. (0, 0) lies in the margin, so even the 1 x 1 editor has it.
        EXPECT_EQ(image.getPixelAt(0, 0).getARGB(), 0xff222222u);
    }
}
} // namespace
