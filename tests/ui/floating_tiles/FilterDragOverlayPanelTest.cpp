/*
 * Checks the panel that shows a draggable filter overlay for a connected equaliser. Each test
 * parses a JSON layout into a tile, takes the panel out of it and compares the overlay, the
 * exported properties or the painted pixels with that layout. The overlay exists only while an
 * equaliser is connected, so the tests also cover a module of another type and the deletion of the
 * equaliser. The module tree is shared through the rig, which is built anew for each test.
 */
#include "modules/ModuleTestHelpers.h"
#include "common/TestHelpers.h"
#include "modules/effects/CurveEq.h"
#include "toolkit_gui/GuiTestSupport.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/panels/FilterDragOverlayPanel.h"
#include "ui/widgets/FilterDragOverlay.h"

#include <gtest/gtest.h>

namespace mivo::test
{
namespace
{
/** A tree with a gain and an equaliser "EQ" in the FX chain. */
struct EqPanelRig : public ::testing::Test
{
    EqPanelRig()
    {
        eq = new CurveEq(&mc, "EQ");
        eq->prepareToPlay(44100.0, 512);
        // The gain comes first in the chain, so a panel that simply took the first module would
        // not find the equaliser.
        mc.root.chains.fxChain.getHandler()->add(new TestGain(&mc, "Gain"), nullptr);
        mc.root.chains.fxChain.getHandler()->add(eq, nullptr);
    }

    std::unique_ptr<FloatingTile> makeTile(const juce::String& json)
    {
        // The tile gets its content from the parsed JSON in the constructor; the size is set
        // afterwards, so bounds checks see the panel laid out at this size.
        auto t = std::make_unique<FloatingTile>(&mc, nullptr, juce::JSON::parse(json));
        t->setSize(400, 250);
        return t;
    }

    static FilterDragOverlayPanel* panelOf(FloatingTile& t)
    {
        // A wrong panel type is reported here, but the null pointer is still returned because
        // EXPECT_NE does not stop the test.
        auto* p = dynamic_cast<FilterDragOverlayPanel*>(t.getPanel());
        EXPECT_NE(p, nullptr);
        return p;
    }

    ModuleTestController mc;
    // Plain pointer that the rig never deletes. It must not be used after a test has removed the
    // module from the tree.
    CurveEq* eq = nullptr;
};

TEST_F(EqPanelRig, ConnectedOverlayTakesTheLayoutSettings)
{
    auto tile = makeTile(R"({"Type": "DraggableFilterPanel", "ProcessorId": "EQ", "GainRange": 48,
        "AllowDynamicSpectrumAnalyser": 2, "UseUndoManager": true, "AllowFilterResizing": false})");
    auto* p = panelOf(*tile);
    auto* overlay = p->getOverlay();
    ASSERT_NE(overlay, nullptr);

    EXPECT_EQ(overlay->getEq(), eq);
    EXPECT_EQ(p->getDisplayTitle(), "DraggableFilterPanel: EQ");
    // The layout asks for 48, but the overlay limits its range to 36. The graph inside works from
    // the raw 48 and ends at 48 - 6 = 42, so the two values differ on purpose in this test.
    EXPECT_EQ(overlay->getGainRange(), 36.0);
    EXPECT_EQ(overlay->getFilterGraph().getGainRange(), 48.0f - 6.0f); // the graph gets the value unclamped
    // The value 2 leaves the FFT display hidden, and the export below has to return it as the
    // number 2, not as a plain true or false.
    EXPECT_FALSE(overlay->getFFTDisplay().isVisible());
    EXPECT_EQ(overlay->getUndoManager(), static_cast<MainController&>(mc).getControlUndoManager());
    EXPECT_EQ(overlay->getBounds(), p->getLocalBounds());

    auto obj = p->exportProperties();
    EXPECT_EQ(obj["ProcessorId"].toString(), "EQ");
    EXPECT_FALSE((bool) obj["AllowFilterResizing"]);
    EXPECT_EQ((int) obj["AllowDynamicSpectrumAnalyser"], 2);
    EXPECT_TRUE((bool) obj["UseUndoManager"]);
    EXPECT_FALSE((bool) obj["ResetOnDoubleClick"]);
    EXPECT_TRUE((bool) obj["AllowContextMenu"]);
    // The limited range is written, not the 48 that was read, so a layout does not come back
    // unchanged in this key.
    EXPECT_EQ((double) obj["GainRange"], 36.0);
    EXPECT_EQ(p->getNumProperties(), 16);
}

TEST_F(EqPanelRig, WithoutContentOnlyTheConnectionKeysAreWritten)
{
    auto tile = makeTile(R"({"Type": "DraggableFilterPanel", "ProcessorId": "Gain", "GainRange": 12})");
    auto* p = panelOf(*tile);

    // A gain module is no equaliser: connected, but nothing to show.
    EXPECT_EQ(p->getOverlay(), nullptr);
    // Settings that live in the overlay are left out when there is none, while the connection
    // itself is still stored.
    auto obj = p->exportProperties();
    EXPECT_TRUE(obj.hasProperty("ProcessorId"));
    EXPECT_FALSE(obj.hasProperty("GainRange"));
    EXPECT_FALSE(obj.hasProperty("UseUndoManager"));

    juce::StringArray modules;
    // The gain is in the same chain but must not be offered, since the panel cannot show it.
    p->listConnectableModules(modules);
    EXPECT_EQ(modules, juce::StringArray({ "EQ" }));
    EXPECT_EQ(p->getProcessorTypeId().toString(), "CurveEq");

    // The stored settings reach the overlay once an equaliser is connected.
    p->connectTo(eq);
    ASSERT_NE(p->getOverlay(), nullptr);
    EXPECT_EQ(p->getOverlay()->getGainRange(), 12.0);
    // The layout had no "UseUndoManager", so the overlay works without one.
    EXPECT_EQ(p->getOverlay()->getUndoManager(), nullptr);
}

TEST_F(EqPanelRig, OverlayIsOpaqueOnlyOnAnOpaqueBackground)
{
    struct Case
    {
        const char* json;
        bool opaque;
    };

    // Opacity follows the alpha of the background: no colour gives the default, which is not
    // opaque, and ff is opaque. The last text has digits only and is therefore read as a decimal
    // number: 80202020 is 0x04C7C924, alpha 4. Read as hex its alpha would be 0x80, which is not
    // opaque either.
    const Case cases[] = {
        { R"({"Type": "DraggableFilterPanel", "ProcessorId": "EQ"})", false },
        { R"({"Type": "DraggableFilterPanel", "ProcessorId": "EQ", "ColourData": {"bgColour": "ff202020"}})", true },
        { R"({"Type": "DraggableFilterPanel", "ProcessorId": "EQ", "ColourData": {"bgColour": "80202020"}})", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.json);
        auto tile = makeTile(c.json);
        auto* overlay = panelOf(*tile)->getOverlay();
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(overlay->isOpaque(), c.opaque);
        EXPECT_EQ(overlay->findColour(FilterDragOverlay::bgColour),
                  panelOf(*tile)->getPanelColour(FloatingTileContent::bgColour));
    }

    // Without a "ProcessorId" there is no overlay, yet the panel's own default colours can still
    // be read.
    auto tile = makeTile(R"({"Type": "DraggableFilterPanel"})");
    EXPECT_EQ(panelOf(*tile)->getPanelColour(FloatingTileContent::itemColour1),
              juce::Colours::white.withAlpha((juce::uint8) 0x80));
    EXPECT_EQ(panelOf(*tile)->getPanelColour(FloatingTileContent::itemColour2),
              juce::Colours::black.withAlpha((juce::uint8) 0x33));
}

TEST_F(EqPanelRig, OnScreenTheOverlayDrawsTheEqualiserUntilItIsDeleted)
{
    ASSERT_TRUE(hasDisplay()) << "needs a display: run under xvfb-run";

    eq->addFilterBand(1000.0, juce::Decibels::decibelsToGain(12.0));
    auto tile = makeTile(R"({"Type": "DraggableFilterPanel", "ProcessorId": "EQ",
                             "ColourData": {"bgColour": "ff101010"}})");
    tile->addToDesktop(0);
    tile->setVisible(true);
    // The result is not checked here; if the tile never shows, the wait for the handle below is
    // what fails.
    pumpUntil([&] { return tile->isShowing(); });

    auto* p = panelOf(*tile);
    ASSERT_NE(p->getOverlay(), nullptr);
    // The handle for the one band turns up while messages are processed, so the test has to pump
    // before it takes the picture.
    ASSERT_TRUE(pumpUntil([&] { return p->getOverlay()->getNumHandles() == 1; }, 2000));

    // The snapshot is taken of the tile, so the panel's bounds are converted to tile coordinates
    // first.
    const auto area = tile->getLocalArea(p, p->getLocalBounds());
    auto withEq = tile->createComponentSnapshot(area, true, 1.0f);

    // Taken out of the chain first, then handed over for deletion. The flush carries the deletion
    // out now, so the next line can already expect the overlay to be gone.
    mc.root.chains.fxChain.getHandler()->remove(eq, false);
    mc.removeProcessorSafely(eq);
    mc.flushDeletions();
    EXPECT_EQ(p->getOverlay(), nullptr);

    // Same area and scale as the first picture, so both images have the same size and can be
    // compared pixel by pixel.
    auto without = tile->createComponentSnapshot(area, true, 1.0f);
    int drawn = 0, overlayBackground = 0;

    for (int y = 0; y < withEq.getHeight(); ++y)
        for (int x = 0; x < withEq.getWidth(); ++x)
        {
            // Counts the pixels that changed when the overlay went; the second count looks for the
            // exact opaque background from the layout.
            drawn += withEq.getPixelAt(x, y) != without.getPixelAt(x, y) ? 1 : 0;
            overlayBackground += withEq.getPixelAt(x, y) == juce::Colour(0xff101010) ? 1 : 0;
        }

    EXPECT_GT(overlayBackground, withEq.getWidth() * withEq.getHeight() / 4); // the overlay fills the panel
    EXPECT_GT(drawn, withEq.getWidth() * withEq.getHeight() / 4);
    tile->removeFromDesktop();
}
} // namespace
} // namespace mivo::test
