/*
 * Checks the panel that draws filter curves, which it keeps current in two ways. For an equaliser
 * it reacts to change messages and runs no timer; for a polyphonic filter it polls the
 * coefficients and the bypass state from a timer. The tests call these callbacks directly, so they
 * do not wait for the message loop. The rest covers the exported keys, the order of the module
 * list and the end of polling when the module is deleted.
 */
#include "modules/ModuleTestHelpers.h"
#include "common/TestHelpers.h"
#include "modules/effects/CurveEq.h"
#include "modules/effects/PolyFilterEffect.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/panels/FilterGraphPanel.h"
#include "ui/widgets/FilterGraph.h"

#include <gtest/gtest.h>

namespace mivo::test
{
namespace
{
/** A tree with an equaliser "EQ" and a polyphonic filter "Filter" in the FX chain. */
struct FilterPanelRig : public ::testing::Test
{
    FilterPanelRig()
    {
        eq = new CurveEq(&mc, "EQ");
        filter = new PolyFilterEffect(&mc, "Filter", 4);
        // The filter is added before the equaliser, so the list test can tell sorting by type from
        // the plain order of the chain.
        mc.root.chains.fxChain.getHandler()->add(filter, nullptr);
        mc.root.chains.fxChain.getHandler()->add(eq, nullptr);
        eq->prepareToPlay(44100.0, 512);
        filter->prepareToPlay(44100.0, 512);
    }

    std::unique_ptr<FloatingTile> makeTile(const juce::String& json)
    {
        auto t = std::make_unique<FloatingTile>(&mc, nullptr, juce::JSON::parse(json));
        t->setSize(400, 250);
        return t;
    }

    static FilterGraphPanel* panelOf(FloatingTile& t)
    {
        // A null result is reported but still returned, so a test with the wrong panel type goes
        // on to use a null pointer.
        auto* p = dynamic_cast<FilterGraphPanel*>(t.getPanel());
        EXPECT_NE(p, nullptr);
        return p;
    }

    ModuleTestController mc;
    // Both pointers are plain ones that the rig never deletes; they are dead once a test has
    // removed the module.
    CurveEq* eq = nullptr;
    PolyFilterEffect* filter = nullptr;
};

TEST_F(FilterPanelRig, EqualiserBandsAreDrawnAndFollowItsChanges)
{
    eq->addFilterBand(200.0, juce::Decibels::decibelsToGain(6.0));
    eq->addFilterBand(4000.0, juce::Decibels::decibelsToGain(-6.0));

    auto tile = makeTile(R"({"Type": "FilterDisplay", "ProcessorId": "EQ", "GainRange": 18, "ShowLines": true})");
    auto* p = panelOf(*tile);
    auto* graph = p->getGraph();
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(graph->getNumFilterInfos(), 2);
    // A gain of 6 dB is a factor of about 2.0 and -6 dB about 0.5, so 1.5 and 0.7 leave room for
    // the exact shape of the curves.
    EXPECT_GT(graph->getFilterInfo(0)->getMagnitude(200.0), 1.5);
    EXPECT_LT(graph->getFilterInfo(1)->getMagnitude(4000.0), 0.7);
    // The graph's range is the layout's value less 6: 18 becomes 12. The export below still writes
    // 18.
    EXPECT_EQ(graph->getGainRange(), 18.0f - 6.0f);
    EXPECT_TRUE(graph->isOpaque()); // the default background is opaque
    EXPECT_FALSE(p->isTimerRunning());

    eq->addFilterBand(1000.0, juce::Decibels::decibelsToGain(3.0));
    // Delivers the change by hand; the new band shows up in the same graph object, so the pointer
    // taken earlier stays valid.
    p->changeListenerCallback(eq);
    EXPECT_EQ(graph->getNumFilterInfos(), 3);

    auto obj = p->exportProperties();
    EXPECT_EQ((double) obj["GainRange"], 18.0);
    EXPECT_TRUE((bool) obj["ShowLines"]);
    EXPECT_EQ(obj["ProcessorId"].toString(), "EQ");
    EXPECT_EQ(p->getNumProperties(), 12);
}

TEST_F(FilterPanelRig, FilterEffectIsPolledForNewCoefficients)
{
    auto tile = makeTile(R"({"Type": "FilterDisplay", "ProcessorId": "Filter"})");
    auto* p = panelOf(*tile);
    auto* graph = p->getGraph();
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(graph->getNumFilterInfos(), 1);
    // Unlike the equaliser above, this module needs the timer for its curve to follow it.
    EXPECT_TRUE(p->isTimerRunning());

    p->timerCallback();
    // Read before Mode is changed. 30 Hz lies where a high pass cuts strongly, so switching to it
    // moves the magnitude clearly.
    const auto lowPass = graph->getFilterInfo(0)->getMagnitude(30.0);

    filter->setAttribute(PolyFilterEffect::Mode, (float) FilterBank::HighPass, juce::dontSendNotification);
    // The mode was set without a notification, so this poll alone has to pick up the new
    // coefficients.
    p->timerCallback();
    const auto highPass = graph->getFilterInfo(0)->getMagnitude(30.0);
    EXPECT_GT(std::abs(highPass - lowPass), 0.3);

    // The curve is the one of the filter's current coefficients.
    FilterGraph reference(1);
    // Builds a second graph from the filter's coefficients at the 44100 Hz it was prepared with.
    // Equal magnitudes show that the panel uses the same coefficients and the same sample rate.
    reference.addFilter(0);
    reference.setCoefficients(0, 44100.0, filter->getCurrentCoefficients());
    EXPECT_DOUBLE_EQ(highPass, reference.getFilterInfo(0)->getMagnitude(30.0));

    filter->setBypassed(true);
    // The bypass state travels on the same poll as the coefficients.
    p->timerCallback();
    EXPECT_TRUE(graph->isBypassed());
}

TEST_F(FilterPanelRig, ModuleListPutsEqualisersFirstAndNoContentExportsNoGraphKeys)
{
    auto tile = makeTile(R"({"Type": "FilterDisplay"})");
    auto* p = panelOf(*tile);

    juce::StringArray modules;
    p->listConnectableModules(modules);
    EXPECT_EQ(modules, juce::StringArray({ "EQ", "Filter" }));

    // Nothing is connected yet, so there is no graph whose settings could be written.
    auto obj = p->exportProperties();
    EXPECT_FALSE(obj.hasProperty("GainRange"));
    EXPECT_FALSE(obj.hasProperty("ShowLines"));

    // Deleting the connected filter stops the polling with the content.
    p->connectTo(filter);
    ASSERT_TRUE(p->isTimerRunning());
    mc.root.chains.fxChain.getHandler()->remove(filter, false);
    mc.removeProcessorSafely(filter);
    // The deletion is carried out here; after it the panel must hold neither the graph nor a
    // running timer that would read the deleted filter.
    mc.flushDeletions();
    EXPECT_EQ(p->getGraph(), nullptr);
    EXPECT_FALSE(p->isTimerRunning());
}
} // namespace
} // namespace mivo::test
