// The small status pieces other views build on: the engine status display that follows the
// preloading and the logger, and the components that add properties to script mouse events.

#include "ui/widgets/ComponentWithAdditionalMouseProperties.h"
#include "ui/widgets/MouseCallbackComponent.h"
#include "ui/widgets/VoiceCpuBpmComponent.h"

#include "common/TestHelpers.h"
#include "modules/synths/TestSynthFixtures.h"

#include <gtest/gtest.h>

using namespace mivo;

TEST(VoiceCpuBpmComponent, FollowsThePreloadingAndTheLoggerUntilItGoes)
{
    test::RootController mc;
    auto& samples = mc.getSampleManager();

    {
        VoiceCpuBpmComponent status(mc);
        EXPECT_FALSE(status.isShowingPreload());

        // The manager tells its listeners from its message-thread timer.
        samples.setPreloadFlag();
        ASSERT_TRUE(test::pumpUntil([&] { return status.isShowingPreload(); }));
        samples.clearPreloadFlag();
        ASSERT_TRUE(test::pumpUntil([&] { return ! status.isShowingPreload(); }));

        mc.getDebugLogger().startLogging();
        EXPECT_TRUE(status.isShowingLogging());
        mc.getDebugLogger().stopLogging();
        EXPECT_FALSE(status.isShowingLogging());
    }

    // Gone: the next changes reach nobody (a dangling listener would crash here).
    samples.setPreloadFlag();
    test::pumpMessages(100);
    samples.clearPreloadFlag();
    mc.getDebugLogger().startLogging();
    mc.getDebugLogger().stopLogging();
    test::pumpMessages(100);
}

namespace
{
struct NamingParent : public juce::Component,
                      public ComponentWithAdditionalMouseProperties
{
    explicit NamingParent(juce::String n) : name(std::move(n)) {}

    void attachAdditionalMouseProperties(const juce::MouseEvent& e, juce::var& eventObject) override
    {
        if (auto* o = eventObject.getDynamicObject())
            o->setProperty("column", name + ":" + juce::String(e.getEventRelativeTo(this).x));
    }

    juce::String name;
};

juce::MouseEvent eventAt(juce::Component& c, juce::Point<float> p)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p, now, 1, false };
}
} // namespace

TEST(ComponentWithAdditionalMouseProperties, TheNearestOneAddsItsPropertiesToTheEventObject)
{
    NamingParent outer("outer"), inner("inner");
    juce::Component plain, widget;
    outer.setBounds(0, 0, 300, 300);
    inner.setBounds(100, 0, 200, 200);
    plain.setBounds(0, 0, 100, 100);
    widget.setBounds(10, 0, 50, 50);
    outer.addAndMakeVisible(inner);
    inner.addAndMakeVisible(plain);
    plain.addAndMakeVisible(widget);

    using MCC = MouseCallbackComponent;
    auto clicked = MCC::createMouseEventObject(widget, eventAt(widget, { 5.0f, 5.0f }), 2, MCC::Action::Clicked, MCC::EnterState::Nothing);
    // The inner one is nearer: only it adds, with the position in its own space.
    EXPECT_EQ(clicked["column"].toString(), "inner:15");
    EXPECT_TRUE((bool) clicked["clicked"]);

    // Level 1 objects stay empty; a widget without such a parent gets only the standard keys.
    juce::Component alone;
    alone.setBounds(0, 0, 50, 50);
    EXPECT_FALSE(MCC::createMouseEventObject(widget, eventAt(widget, {}), 1, MCC::Action::Clicked, MCC::EnterState::Nothing)
                     .hasProperty("column"));
    EXPECT_FALSE(MCC::createMouseEventObject(alone, eventAt(alone, {}), 2, MCC::Action::Clicked, MCC::EnterState::Nothing)
                     .hasProperty("column"));
}
