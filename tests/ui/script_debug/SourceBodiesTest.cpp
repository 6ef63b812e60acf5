/*
 * Checks the bodies that broadcaster sources make for their items: how many there are, how large
 * they want to be and what they are connected to. Each test builds a BroadcasterSourceRig, makes a
 * broadcaster, gives it a source and hands the first source to bodiesOf. Expected sizes are fixed
 * numbers or a text width from codeWidth plus a fixed margin. The last test also paints a body and
 * reads a pixel back.
 */
#include "scripting/broadcaster/BroadcasterSourceRig.h"

#include "scripting/broadcaster/sources/ModuleParameterListener.h"
#include "scripting/broadcaster/sources/ScriptCallListener.h"
#include "scripting/objects/ScriptTimer.h"
#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/script_debug/ComponentPropertyMapItem.h"
#include "ui/script_debug/MapItemWithScriptComponentConnection.h"

#include <cmath>

using namespace mivo;
using namespace mivo::test;

namespace
{
/** The bodies a source's factory makes for the values the source lists. */
std::vector<std::unique_ptr<ComponentWithPreferredSize>> bodiesOf(ScriptingObjects::ScriptBroadcaster::ListenerBase& source)
{
    ComponentWithPreferredSize::BodyFactory factory;
    // The source has to fill the factory before create is called below. The factory ends with this
    // function while the bodies live on in the caller.
    source.registerSpecialBodyItems(factory);

    std::vector<std::unique_ptr<ComponentWithPreferredSize>> bodies;

    // A null from create is kept in the list, so bodies[i] belongs to getItemObjects()[i] and the
    // tests can check for refused items.
    for (const auto& v : source.getItemObjects())
        bodies.emplace_back(factory.create(nullptr, v));

    return bodies;
}

int codeWidth(const juce::String& text)
{
    // Rounds up to whole pixels, so a text 61.3 wide counts as 62.
    return (int) std::ceil(PlatformFonts::getCodeFont(14.0f).getStringWidthFloat(text));
}
} // namespace

TEST(BroadcasterSourceBodies, CallSitesShowTheirFunctionName)
{
    BroadcasterSourceRig rig;
    auto* bc = rig.make("bc", R"(["value"])");
    // No attach call is needed here: recording the two call sites is what gives the broadcaster a
    // source with two items.
    DebugableObjectBase::SourceLocation l;
    l.charNumber = 12;
    bc->recordFunctionCallSite("sendMessage", l);
    l.charNumber = 30;
    bc->recordFunctionCallSite("value", l);

    auto bodies = bodiesOf(*bc->getSources().front());
    // An ASSERT, because the loop below indexes both bodies and must not run on a shorter list.
    ASSERT_EQ(bodies.size(), 2u);

    // Raw pointers are paired here because an initializer list copies its elements, which a
    // unique_ptr does not allow.
    for (const auto& [body, name] : { std::pair(bodies[0].get(), "sendMessage"), std::pair(bodies[1].get(), "value") })
    {
        ASSERT_NE(body, nullptr) << name;
        EXPECT_EQ(body->getPreferredWidth(), codeWidth(name) + 50);
        EXPECT_EQ(body->getPreferredHeight(), 24);
    }

    // Anything but a recorded place makes no body.
    ComponentWithPreferredSize::BodyFactory factory;
    // Filled the same way as in bodiesOf, so the null below is down to the value 3 and not to an
    // empty factory.
    bc->getSources().front()->registerSpecialBodyItems(factory);
    EXPECT_EQ(factory.create(nullptr, juce::var(3)), nullptr);
}

TEST(BroadcasterSourceBodies, ModuleParametersShowOneRowPerNamedAttribute)
{
    BroadcasterSourceRig rig;
    // Only G1 is changed, so the two bodies expect different texts, "-6.0" against the "0.0" of
    // the untouched G2.
    rig.gain1->setAttribute(GainEffect::Gain, -6.0f, juce::dontSendNotification);
    auto* bc = rig.make("bc", R"(["id", "parameter", "value"])");
    rig.runOk(R"(bc.attachToModuleParameter(["G1", "G2"], ["Gain", "Bypassed"], "src");)");

    auto bodies = bodiesOf(*bc->getSources().front());
    ASSERT_EQ(bodies.size(), 2u);
    ASSERT_NE(bodies[0], nullptr);

    // "Bypassed" is no attribute: one row, below the top margin.
    EXPECT_EQ(bodies[0]->getPreferredHeight(), 10 + 24);
    // The row's text is module, attribute and value with one decimal, and the expected width
    // follows that text.
    EXPECT_EQ(bodies[0]->getPreferredWidth(), codeWidth("G1.Gain: -6.0") + 30);
    EXPECT_EQ(bodies[1]->getPreferredWidth(), codeWidth("G2.Gain: 0.0") + 30);

    // Index numbers name no attribute: a source attached with them shows no rows.
    auto* byIndex = rig.make("byIndex", R"(["id", "parameter", "value"])");
    rig.runOk(R"(byIndex.attachToModuleParameter("G1", [0], "src");)");
    auto indexBodies = bodiesOf(*byIndex->getSources().front());
    // The module still gets its body without any rows: 10 + 0 * 24 = 10, against 10 + 1 * 24 = 34
    // above.
    ASSERT_EQ(indexBodies.size(), 1u);
    ASSERT_NE(indexBodies[0], nullptr);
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
    // Unlike the bodies sized by codeWidth, this size does not depend on the value shown.
    EXPECT_EQ(bodies[0]->getPreferredWidth(), 128);
    EXPECT_EQ(bodies[0]->getPreferredHeight(), 50);
}

TEST(BroadcasterSourceBodies, ObjectsThatCallTheBroadcasterAreNamedAsTheDebugListNamesThem)
{
    BroadcasterSourceRig rig("var ticker;");
    auto* bc = rig.make("bc", R"(["a"])");
    // The script declares the variable and the test fills it with a timer made in C++. The var
    // shares ownership of the timer, so it stays alive as long as the script holds it.
    rig.engine()->setRootProperty("ticker", juce::var(new ScriptingObjects::TimerObject(rig.processor)));
    rig.runOk("ticker.setTimerCallback(bc);");
    // Has to come after the variable is filled, because the expected name "ticker" is taken from
    // the list built here.
    rig.engine()->rebuildDebugInformation(); // as a compile leaves it

    auto bodies = bodiesOf(*bc->getSources().front());
    ASSERT_EQ(bodies.size(), 1u);
    ASSERT_NE(bodies[0], nullptr);
    EXPECT_EQ(bodies[0]->getPreferredWidth(), codeWidth("ticker") + 54);
    EXPECT_EQ(bodies[0]->getPreferredHeight(), 28);
}

TEST(BroadcasterSourceBodies, ComponentSourcesShowTheirComponents)
{
    BroadcasterSourceRig rig(R"(
const var A = Content.addKnob("A", 0, 0);
const var B = Content.addKnob("B", 0, 50);
const var R0 = Content.addButton("R0", 0, 100);
const var R1 = Content.addButton("R1", 0, 130);
R0.set("radioGroup", 2); R1.set("radioGroup", 2);
)");
    // One broadcaster for each kind of attachment, so that the first source of each is the one
    // under test.
    rig.make("values", R"(["component", "value"])");
    rig.make("properties", R"(["component", "property", "value"])");
    rig.make("visibility", R"(["id", "visible"])");
    auto* radio = rig.make("radio", "0");
    rig.runOk(R"(values.attachToComponentValue(["A", "B"], "v");
                 properties.attachToComponentProperties(["A", "B"], ["x", "text"], "p");
                 visibility.attachToComponentVisibility("A", "s");
                 radio.attachToRadioGroup(2, "g");)");

    // The name must be one given to rig.make above, since the result of the cast is used directly.
    auto sourceOf = [&](const char* name) { return dynamic_cast<ScriptingObjects::ScriptBroadcaster*>(rig.get(name).getObject())->getSources().front(); };

    struct Case
    {
        // The width and height apply to every body of the broadcaster, not to their sum.
        const char* broadcaster;
        int numBodies, width, height;
    };

    // Visibility values are plain components, which the property map does not take.
    const Case cases[] = { { "values", 2, 170, 52 }, { "radio", 2, 100, 28 } };

    for (const auto& c : cases)
    {
        // Adds the broadcaster's name to failure messages, which would otherwise look alike for
        // both cases.
        SCOPED_TRACE(c.broadcaster);
        auto bodies = bodiesOf(*sourceOf(c.broadcaster));
        ASSERT_EQ((int) bodies.size(), c.numBodies);

        for (size_t i = 0; i < bodies.size(); ++i)
        {
            ASSERT_NE(bodies[i], nullptr);
            EXPECT_EQ(bodies[i]->getPreferredWidth(), c.width);
            EXPECT_EQ(bodies[i]->getPreferredHeight(), c.height);

            auto* item = dynamic_cast<MapItemWithScriptComponentConnection*>(bodies[i].get());
            ASSERT_NE(item, nullptr);
            // Compares object identity item by item, so bodies in the wrong order fail even though
            // their sizes are equal.
            EXPECT_EQ(item->getScriptComponent(), sourceOf(c.broadcaster)->getItemObjects()[(int) i].getObject());
        }
    }

    auto propertyBodies = bodiesOf(*sourceOf("properties"));
    ASSERT_EQ(propertyBodies.size(), 2u);

    for (const auto& b : propertyBodies)
    {
        auto* map = dynamic_cast<ScriptingObjects::ComponentPropertyMapItem*>(b.get());
        ASSERT_NE(map, nullptr);
        // Two components with two properties each give two bodies of two cells, not four bodies.
        EXPECT_EQ(map->getNumCells(), 2);
    }

    // bodiesOf keeps refused items as null entries, which is what this loop looks at.
    for (const auto& b : bodiesOf(*sourceOf("visibility")))
        EXPECT_EQ(b, nullptr);
}

TEST(BroadcasterSourceBodies, ARadioButtonBodyFillsItsCircleWhileTheButtonIsOn)
{
    BroadcasterSourceRig rig(R"(
const var R0 = Content.addButton("R0", 0, 0);
R0.set("radioGroup", 4);
R0.set("text", "first");
)");
    auto* radio = rig.make("radio", "0");
    rig.runOk(R"(radio.attachToRadioGroup(4, "g");)");
    auto bodies = bodiesOf(*radio->getSources().front());
    ASSERT_EQ(bodies.size(), 1u);
    // A raw pointer into bodies, which must stay alive as long as the lambda below is used.
    auto* body = dynamic_cast<juce::Component*>(bodies[0].get());
    ASSERT_NE(body, nullptr);

    // The circle's centre: the filled dot is drawn only while the button is on.
    auto centre = [body] {
        // A new, cleared image for each call, so the alpha is 0 wherever the body paints nothing
        // and no earlier dot is left over.
        juce::Image image(juce::Image::ARGB, body->getWidth(), body->getHeight(), true);
        juce::Graphics g(image);
        body->paintEntireComponent(g, false);
        // The body is 28 high, so row 14 is its middle, and the circle is centred at x 14 as well.
        return image.getPixelAt(14, 14).getAlpha();
    };

    EXPECT_EQ(centre(), 0);
    rig.runOk("R0.setValue(1);");
    // The body learns of the new value on a later tick, so the test repaints until the dot
    // appears. The limit of 150 leaves room for a dot that is not fully opaque.
    EXPECT_TRUE(pumpUntil([&] { return centre() > 150; }, 3000)) << "the pooled tick shows the new state";
    rig.runOk("R0.setValue(0);");
    // Switching off must clear the centre completely, hence the exact 0.
    EXPECT_TRUE(pumpUntil([&] { return centre() == 0; }, 3000));
}
