// Script processors of separate instances compiling the same long interface text (every instance
// of the plug-in does): each builds its own components and values, and a change in one stays there.
#include "scripting/components/ValueControls.h"
#include "scripting/interpreter/parser/ScriptTokeniser.h"
#include "scripting/processor/ScriptProcessorRig.h"

namespace mivo::test
{
namespace
{
/** An interface of a knob and a button, the knob's range set at init, and declarations up to a shared length. */
juce::String interfaceText(const juce::String& knobName, int maximum)
{
    juce::String init;
    init << "Content.makeFrontInterface(600, 400);\n"
         << "const var knob = Content.addKnob(\"" << knobName << "\", 10, 10);\n"
         << "const var button = Content.addButton(\"Switch\", 200, 10);\n"
         << "knob.set(\"max\", " << maximum << ");\n"
         << "var seen = -1;\n";

    for (int i = 0; static_cast<size_t>(init.getNumBytesAsUTF8()) < 2 * ScriptTokenStream::minSharedBytes; ++i)
        init << "var layout" << i << " = [" << i << ", " << (i * 3) << "];\n";

    return scriptText(init, {}, {}, {}, {}, "seen = value;");
}

double knobValue(ScriptRig& rig, const juce::String& name)
{
    auto* c = rig.processor->getScriptingContent()->getComponentWithName(name);
    return c != nullptr ? (double) c->getValue() : -1000.0;
}

double knobMaximum(ScriptRig& rig, const juce::String& name)
{
    auto* c = rig.processor->getScriptingContent()->getComponentWithName(name);
    return c != nullptr ? (double) c->getPropertyValue("max") : -1000.0;
}
} // namespace

TEST(SharedInterfaceText, TwoProcessorsCompilingTheSameTextBuildEqualButSeparateInterfaces)
{
    const auto text = interfaceText("Volume", 3);
    ScriptRig a;
    ScriptRig b;
    ASSERT_TRUE(a.compile(text).r.wasOk());
    ASSERT_TRUE(b.compile(juce::String::fromUTF8(text.toRawUTF8())).r.wasOk());

    for (auto* rig : { &a, &b })
    {
        auto* content = rig->processor->getScriptingContent();
        ASSERT_EQ(content->getNumComponents(), 2);
        EXPECT_NE(dynamic_cast<ScriptingApi::Content::ScriptSlider*>(content->getComponentWithName("Volume")), nullptr);
        EXPECT_NE(dynamic_cast<ScriptingApi::Content::ScriptButton*>(content->getComponentWithName("Switch")), nullptr);
        EXPECT_DOUBLE_EQ(knobMaximum(*rig, "Volume"), 3.0);
        EXPECT_EQ(juce::JSON::toString(rig->get("layout5"), true), "[5, 15]");
    }

    EXPECT_NE(a.processor->getScriptingContent()->getComponentWithName("Volume"),
              b.processor->getScriptingContent()->getComponentWithName("Volume"));

    // A value set in one reaches its own control callback and knob only.
    const auto valueOfB = knobValue(b, "Volume");
    const auto seenByB = b.get("seen");
    a.processor->setAttribute(0, 2.5f, juce::sendNotification);
    ASSERT_TRUE(pumpUntil([&] { return std::abs((double) a.get("seen") - 2.5) < 1e-6; }, 5000));
    EXPECT_NEAR(knobValue(a, "Volume"), 2.5, 1e-6);
    EXPECT_NE(valueOfB, 2.5);
    EXPECT_DOUBLE_EQ(knobValue(b, "Volume"), valueOfB);
    EXPECT_EQ(b.get("seen").toString(), seenByB.toString());

    // Recompiling the other keeps its own value; a different text gives its own interface.
    ASSERT_TRUE(b.compileCurrent().r.wasOk());
    EXPECT_DOUBLE_EQ(knobValue(b, "Volume"), valueOfB);

    ScriptRig c;
    ASSERT_TRUE(c.compile(interfaceText("Pan", 7)).r.wasOk());
    EXPECT_EQ(c.processor->getScriptingContent()->getComponentWithName("Volume"), nullptr);
    EXPECT_DOUBLE_EQ(knobMaximum(c, "Pan"), 7.0);
    EXPECT_NEAR(knobValue(a, "Volume"), 2.5, 1e-6);
}
} // namespace mivo::test
