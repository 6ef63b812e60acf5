/*
 * Checks the small components that broadcaster sources supply to show what they are connected to.
 * Each test attaches a broadcaster in a different way, has the first source register its creators
 * with a body factory, and makes one body for each value the source lists. No body is painted: the
 * tests compare preferred sizes with the measured width of the text expected inside, so a wrong
 * name or value shows up as a wrong width.
 */
#include "scripting/broadcaster/BroadcasterSourceRig.h"

#include "scripting/broadcaster/sources/ModuleParameterListener.h"
#include "scripting/broadcaster/sources/ScriptCallListener.h"
#include "scripting/objects/ScriptTimer.h"
#include "toolkit/fonts/BuiltInTypefaces.h"

#include <cmath>

using namespace mivo;
using namespace mivo::test;

namespace
{
/** The bodies a source's factory makes for the values the source lists. */
std::vector<std::unique_ptr<ComponentWithPreferredSize>> bodiesOf(ScriptingObjects::ScriptBroadcaster::ListenerBase& source)
{
    // The factory starts without this source's creators, so the source must register them before
    // the first create call.
    ComponentWithPreferredSize::BodyFactory factory;
    source.registerSpecialBodyItems(factory);

    std::vector<std::unique_ptr<ComponentWithPreferredSize>> bodies;

    // A value that no creator accepts leaves a null entry, which keeps each body at the index of
    // its value.
    for (const auto& v : source.getItemObjects())
        bodies.emplace_back(factory.create(nullptr, v));

    return bodies;
}

int codeWidth(const juce::String& text)
{
    // Rounded up to whole pixels, because a preferred width is an integer and cutting off the
    // fraction would make it narrower than the text.
    return (int) std::ceil(PlatformFonts::getCodeFont(14.0f).getStringWidthFloat(text));
}
} // namespace

TEST(BroadcasterSourceBodies, CallSitesShowTheirFunctionName)
{
    BroadcasterSourceRig rig;
    auto* bc = rig.make("bc", R"(["value"])");
    DebugableObjectBase::SourceLocation l;
    // The same location object is recorded twice. Moving its position is enough to make the second
    // call a new place, as the file name stays the same.
    l.charNumber = 12;
    bc->recordFunctionCallSite("sendMessage", l);
    l.charNumber = 30;
    bc->recordFunctionCallSite("value", l);

    auto bodies = bodiesOf(*bc->getSources().front());
    ASSERT_EQ(bodies.size(), 2u);

    for (const auto& [body, name] : { std::pair(bodies[0].get(), "sendMessage"), std::pair(bodies[1].get(), "value") })
    {
        ASSERT_NE(body, nullptr) << name;
        EXPECT_EQ(body->getPreferredWidth(), codeWidth(name) + 50);
        EXPECT_EQ(body->getPreferredHeight(), 24);
    }

    // Anything but a recorded place makes no body.
    ComponentWithPreferredSize::BodyFactory factory;
    bc->getSources().front()->registerSpecialBodyItems(factory);
    EXPECT_EQ(factory.create(nullptr, juce::var(3)), nullptr);
}

TEST(BroadcasterSourceBodies, ModuleParametersShowOneRowPerNamedAttribute)
{
    BroadcasterSourceRig rig;
    // Set before attaching so that the two modules show different values: -6.0 for G1, while G2
    // stays at 0.0.
    rig.gain1->setAttribute(GainEffect::Gain, -6.0f, juce::dontSendNotification);
    auto* bc = rig.make("bc", R"(["id", "parameter", "value"])");
    rig.runOk(R"(bc.attachToModuleParameter(["G1", "G2"], ["Gain", "Bypassed"], "src");)");

    auto bodies = bodiesOf(*bc->getSources().front());
    // There is one body per module and not per parameter: two modules with two parameter names
    // give two bodies.
    ASSERT_EQ(bodies.size(), 2u);
    ASSERT_NE(bodies[0], nullptr);

    // "Bypassed" is no attribute: one row, below the top margin.
    EXPECT_EQ(bodies[0]->getPreferredHeight(), 10 + 24);
    // The row's text includes the value with one decimal, so the width depends on the value as
    // well as on the names.
    EXPECT_EQ(bodies[0]->getPreferredWidth(), codeWidth("G1.Gain: -6.0") + 30);
    EXPECT_EQ(bodies[1]->getPreferredWidth(), codeWidth("G2.Gain: 0.0") + 30);

    // Index numbers name no attribute: a source attached with them shows no rows.
    auto* byIndex = rig.make("byIndex", R"(["id", "parameter", "value"])");
    rig.runOk(R"(byIndex.attachToModuleParameter("G1", [0], "src");)");
    auto indexBodies = bodiesOf(*byIndex->getSources().front());
    ASSERT_EQ(indexBodies.size(), 1u);
    ASSERT_NE(indexBodies[0], nullptr);
    // With no rows just the top margin of 10 is left, where one row gave 10 + 24 = 34.
    EXPECT_EQ(indexBodies[0]->getPreferredHeight(), 10);
}

TEST(BroadcasterSourceBodies, ProcessingSpecsHaveAFixedViewer)
{
    BroadcasterSourceRig rig;
    rig.mc.updateBufferSpecs(48000.0, 512);
    auto* bc = rig.make("bc", R"(["sampleRate", "blockSize"])");
    rig.runOk(R"(bc.attachToProcessingSpecs("src");)");

    auto bodies = bodiesOf(*bc->getSources().front());
    ASSERT_EQ(bodies.size(), 2u) << "one per value";
    ASSERT_NE(bodies[0], nullptr);
    EXPECT_EQ(bodies[0]->getPreferredWidth(), 128);
    EXPECT_EQ(bodies[0]->getPreferredHeight(), 50);
}

TEST(BroadcasterSourceBodies, ObjectsThatCallTheBroadcasterAreNamedAsTheDebugListNamesThem)
{
    // The variable is declared in the rig's script, and the timer is put into it afterwards under
    // the same name.
    BroadcasterSourceRig rig("var ticker;");
    auto* bc = rig.make("bc", R"(["a"])");
    rig.engine()->setRootProperty("ticker", juce::var(new ScriptingObjects::TimerObject(rig.processor)));
    rig.runOk("ticker.setTimerCallback(bc);");
    // This has to follow the assignment of the timer: the body looks up its name in the debug
    // information, which has to know the object under "ticker" by then.
    rig.engine()->rebuildDebugInformation(); // as a compile leaves it

    auto bodies = bodiesOf(*bc->getSources().front());
    ASSERT_EQ(bodies.size(), 1u);
    ASSERT_NE(bodies[0], nullptr);
    EXPECT_EQ(bodies[0]->getPreferredWidth(), codeWidth("ticker") + 54);
    EXPECT_EQ(bodies[0]->getPreferredHeight(), 28);
}
