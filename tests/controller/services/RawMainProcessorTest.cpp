/*
 * Checks how an interface processor exposes parameters made from setter and getter lambdas, both
 * as a preset tree with one property per parameter and as a single control tree with an id and a
 * value. The steps share local variables and run in order, so later expectations build on earlier
 * calls.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "controller/ControllerTestHelpers.h"
#include "controller/services/RawMainProcessor.h"

using namespace mivo;
using Param = raw::MainProcessor::ParameterBase;

namespace
{
struct RawController : public MainController
{
    RawController() : chain(this, "Root") {}
    // The destructor body runs before the members are destroyed, so the shutdown state is set
    // while the chain still exists.
    ~RawController() override { getKillStateHandler().setState(MainController::KillStateHandler::ShutDown); }
    ModulatorSynthChain* getMainSynthChain() override { return &chain; }
    const ModulatorSynthChain* getMainSynthChain() const override { return &chain; }
    ModulatorSynthChain chain;
};
} // namespace

TEST(RawMainProcessor, StateFormatsAndValueAccess)
{
    RawController mc;
    raw::MainProcessor mp(&mc);
    EXPECT_EQ(mp.getType().toString(), "Interface");
    EXPECT_EQ(mp.getDescription(), "the main interface");

    float gain = 0.5f, lastSet = -1.0f;
    int setterCalls = 0;
    mp.addParameter(new Param(&mc, "Gain", [&](float v) { gain = v; }, [&]() { return gain; }));
    mp.addParameter(new Param(&mc, "WriteOnly", [&](float v) { lastSet = v; ++setterCalls; }));

    const auto preset = mp.exportAsValueTree();
    EXPECT_EQ(preset.getType().toString(), "Preset");
    EXPECT_EQ((float) preset["Gain"], 0.5f);
    EXPECT_TRUE(preset["WriteOnly"].isVoid()) << "no getter: a void value";

    auto control = mp.getParameter(1)->exportAsValueTree();
    EXPECT_EQ(control["id"].toString(), "WriteOnly");
    mp.getParameter(1)->restoreFromValueTree(control);
    EXPECT_EQ(setterCalls, 1);
    EXPECT_EQ(lastSet, 0.0f) << "the void value converts to 0";

    juce::ValueTree other("Control");
    other.setProperty("id", "Something", nullptr);
    other.setProperty("value", 0.9, nullptr);
    mp.getParameter(0)->restoreFromValueTree(other);
    EXPECT_EQ(gain, 0.5f) << "another id changes nothing";

    juce::ValueTree partial("Preset");
    partial.setProperty("WriteOnly", 0.75, nullptr);
    // The partial tree has no Gain property, yet the restore still calls Gain's setter, so 0.3 is
    // overwritten rather than kept.
    gain = 0.3f;
    mp.restoreFromValueTree(partial);
    EXPECT_EQ(lastSet, 0.75f);
    EXPECT_EQ(gain, 0.0f) << "a missing property passes a void value";

    float followed = -1.0f;
    // The callback is awaited by pumping messages, so the test does not rely on it having run when
    // setAttribute returns.
    mp.getParameter(0)->addConnection([&](float v) { followed = v; });
    mp.setAttribute(0, 0.8f, juce::dontSendNotification);
    EXPECT_FLOAT_EQ(mp.getAttribute(0), 0.8f);
    ASSERT_TRUE(test::pumpUntil([&]() { return followed == 0.8f; }));
}
