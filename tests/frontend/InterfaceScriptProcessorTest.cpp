// The script processor with its interface content: an interface script builds components in
// onInit, the components are the processor's parameters, and their values travel through
// recompiles and the module state.

#include "frontend/FrontendProcessor.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "scripting/components/ComplexDataComponents.h"
#include "scripting/components/ValueControls.h"
#include "scripting/objects/ComplexDataReferences.h"
#include "scripting/processor/ScriptProcessorRig.h"

namespace mivo::test
{
namespace
{
// The three variables are set in onInit, so a compile puts them back to 0, an empty string and -1.
// The tests set values between 0 and 1, so a lastValue of -1 cannot be mistaken for a value that
// arrived.
const juce::String knobInit = "Content.makeFrontInterface(600, 500);\n"
                              "const k = Content.addKnob(\"K1\", 0, 0);\n"
                              "var calls = 0;\n"
                              "var lastId = \"\";\n"
                              "var lastValue = -1;\n";

// lastValue is written last on purpose: once a test has seen the value there, calls and lastId
// already hold what the same callback wrote. With lastValue first, a test could read the counter
// before it went up.
const juce::String knobControl = "calls = calls + 1;\nlastId = number.getId();\nlastValue = value;";

juce::String knobScript()
{
    return scriptText(knobInit, {}, {}, {}, {}, knobControl);
}

/** Waits until onControl has seen the value (it runs on the scripting thread). */
bool controlCallbackSaw(ScriptRig& rig, double value)
{
    // The wait looks at the value and not at a new call, so a value that lastValue already holds
    // is accepted at once. A caller that wants to see a second arrival has to move the knob
    // elsewhere in between. The tests use eighths (0.75, 0.625, 0.125), which a float holds
    // exactly, so the way from float to double costs nothing of the tolerance.
    return pumpUntil([&] { return std::abs((double) rig.get("lastValue") - value) < 1e-6; }, 5000);
}
} // namespace

TEST(InterfaceScriptProcessor, AnInterfaceScriptBuildsItsContentAndBecomesTheInterface)
{
    ScriptRig rig;
    const auto r = rig.compile(knobScript());
    ASSERT_TRUE(r.r.wasOk()) << r.r.getErrorMessage();
    // The index stands at the number of callbacks, one past the last valid index, so the result
    // points at no callback in particular.
    EXPECT_EQ(r.index, JavascriptMidiProcessor::numCallbacks);

    EXPECT_EQ(rig.mc.getInterfaceScriptProcessor(), static_cast<ScriptProcessorSeam*>(rig.processor));

    auto* content = rig.processor->getScriptingContent();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->getContentWidth(), 600);
    EXPECT_EQ(content->getContentHeight(), 500);
    ASSERT_EQ(content->getNumComponents(), 1);
    // The cast gives null both when there is no component of that name and when it is of another
    // class, so one check covers both.
    EXPECT_NE(dynamic_cast<ScriptingApi::Content::ScriptSlider*>(content->getComponentWithName("K1")), nullptr);

    // The knob's node lives in the "ContentProperties" that the script state exports.
    const auto state = rig.processor->exportAsValueTree();
    // A missing child gives an invalid tree, and looking for a child in an invalid tree gives
    // another one. The check on the next line therefore fails whichever of the two levels is
    // absent.
    const auto properties = state.getChildWithName("UIData").getChildWithName("ContentProperties");
    ASSERT_TRUE(properties.isValid());
    EXPECT_EQ(properties["DeviceType"].toString(), "Desktop");
    const auto knob = properties.getChildWithProperty("id", "K1");
    ASSERT_TRUE(knob.isValid());
    EXPECT_EQ(knob["type"].toString(), "ScriptSlider");

    // The knob is the processor's parameter 0.
    EXPECT_EQ(rig.processor->getNumParameters(), 1);
    EXPECT_EQ(rig.processor->getIdentifierForParameterIndex(0), juce::Identifier("K1"));
    EXPECT_EQ(rig.processor->getParameterIndexForIdentifier("K1"), 0);
    // The script adds no K2; an unknown name gives -1, which cannot be confused with the valid
    // index 0.
    EXPECT_EQ(rig.processor->getParameterIndexForIdentifier("K2"), -1);

    // A compile whose onInit does not ask for the front leaves the interface unclaimed.
    ASSERT_TRUE(rig.compile(scriptText("const k = Content.addKnob(\"K1\", 0, 0);")).r.wasOk());
    EXPECT_FALSE(rig.processor->isFrontInterface());
    // This pointer was fetched before the second compile, so the line relies on the processor
    // keeping the same content object and resetting its flag.
    EXPECT_FALSE(content->isFrontInterface());
    EXPECT_EQ(rig.mc.getInterfaceScriptProcessor(), nullptr);
}

// Follows one value out and back: the attribute sets the component, the component's change reaches
// onControl, and a second run of onInit, which adds K1 again, must find the value still there.
TEST(InterfaceScriptProcessor, AKnobSetThroughTheAttributeReachesOnControlAndSurvivesARecompile)
{
    ScriptRig rig;
    ASSERT_TRUE(rig.compile(knobScript()).r.wasOk());

    // Index 0 is K1, the first and only component the script adds.
    rig.processor->setAttribute(0, 0.75f, juce::sendNotification);
    ASSERT_TRUE(controlCallbackSaw(rig, 0.75)) << "onControl did not run";
    EXPECT_EQ(rig.get("lastId").toString(), "K1");
    EXPECT_NEAR(rig.processor->getAttribute(0), 0.75f, 1e-6f);
    EXPECT_TRUE(rig.processor->getLastErrorMessage().isEmpty()) << rig.processor->getLastErrorMessage();

    // An index without a component changes nothing and reads as 1.
    rig.processor->setAttribute(3, 0.25f, juce::sendNotification);
    EXPECT_FLOAT_EQ(rig.processor->getAttribute(3), 1.0f);

    // Compiles the text the processor already holds, so onInit runs again and calls addKnob for a
    // name that exists already.
    ASSERT_TRUE(rig.compileCurrent().r.wasOk());
    EXPECT_NEAR(rig.processor->getAttribute(0), 0.75f, 1e-6f) << "the value survives the recompile";
    EXPECT_NEAR((double) rig.processor->getScriptingContent()->getComponentWithName("K1")->getValue(), 0.75, 1e-6);
    // Adding K1 a second time must not leave two of them, or the parameter indices would shift.
    EXPECT_EQ(rig.processor->getScriptingContent()->getNumComponents(), 1);
}

TEST(InterfaceScriptProcessor, TheValueTravelsInTheModuleStateAndComesBackWithOneControlCallback)
{
    ScriptRig rig;
    ASSERT_TRUE(rig.compile(knobScript()).r.wasOk());

    rig.processor->setAttribute(0, 0.625f, juce::sendNotification);
    ASSERT_TRUE(controlCallbackSaw(rig, 0.625));

    const auto state = rig.processor->exportAsValueTree();
    // Values are kept in the state's "Content" child, one node per component found by its id; the
    // component's properties are kept apart from them, under "UIData".
    const auto saved = state.getChildWithName("Content").getChildWithProperty("id", "K1");
    ASSERT_TRUE(saved.isValid()) << state.toXmlString();
    EXPECT_NEAR((double) saved["value"], 0.625, 1e-6);

    // Another value, then the saved state again: the restore recompiles (onInit counts from 0)
    // and brings the saved value back through exactly one control callback.
    rig.processor->setAttribute(0, 0.125f, juce::sendNotification);
    // Waiting here takes lastValue away from 0.625. Without it the callback for 0.125 could still
    // be under way when the state is restored and be counted with the restored one.
    ASSERT_TRUE(controlCallbackSaw(rig, 0.125));

    rig.processor->restoreFromValueTree(state);
    ASSERT_TRUE(controlCallbackSaw(rig, 0.625)) << "the restored value did not reach onControl";
    pumpMessages(300); // nothing more may come

    // Two callbacks ran before the restore, for 0.625 and 0.125. The recompile sets the counter to
    // 0 and the restored value raises it to 1; a counter that was not reset would show 3, and a
    // value delivered twice would show 2. The second delivery would leave lastValue as it is, so
    // the count is what reveals it.
    EXPECT_EQ((int) rig.get("calls"), 1);
    EXPECT_EQ(rig.get("lastId").toString(), "K1");
    EXPECT_NEAR(rig.processor->getAttribute(0), 0.625f, 1e-6f);
    EXPECT_TRUE(rig.processor->wasLastCompileOk()) << rig.processor->getLastErrorMessage();
    EXPECT_EQ(rig.processor->getScriptingContent()->getNumComponents(), 1);

    // The restored state exports the same script and the same component tree.
    const auto again = rig.processor->exportAsValueTree();
    EXPECT_EQ(again["Script"].toString(), state["Script"].toString());
    // Compares names, properties and children in depth, since the two exports are separate trees.
    EXPECT_TRUE(again.getChildWithName("UIData").isEquivalentTo(state.getChildWithName("UIData")));
}

TEST(InterfaceScriptProcessor, TheProductsInterfaceProcessorHasItsContentAfterPluginCreation)
{
    std::unique_ptr<FrontendProcessor> p(createFrontendProcessorFromEmbeddedData());
    auto* interface = dynamic_cast<JavascriptMidiProcessor*>(Processor::findProcessorWithId(p->getMainSynthChain(), "Interface"));
    ASSERT_NE(interface, nullptr);
    ASSERT_TRUE(interface->wasLastCompileOk()) << interface->getLastErrorMessage();

    auto* content = interface->getScriptingContent();
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(content->isInitialised());

    // The compiled engine reaches the processor's own content as "Content".
    const auto registered = interface->getScriptEngine()->getRootObject()->getProperty("Content");
    // A property that is missing or holds no object gives null here, which differs from the
    // content checked above.
    EXPECT_EQ(dynamic_cast<ScriptingApi::Content*>(registered.getObject()), content);

    // Its components are its parameters (the shipped interface script builds none), and its
    // "Content" state goes into the module state.
    EXPECT_EQ(interface->getNumParameters(), content->getNumComponents());
    EXPECT_TRUE(interface->exportAsValueTree().getChildWithName("Content").isValid());
}
} // namespace mivo::test

namespace mivo::test
{
TEST(InterfaceScriptProcessor, ACallbackIsActiveUnlessItsTextIsBlankOrItsEmptyFormInAnySpacing)
{
    struct Case
    {
        const char* callback;
        const char* parameters;
        const char* text;
        bool active;
    };

    // The pairs differ in one point each. Line breaks, tabs and the space after a comma do not
    // count, but a statement in the body, text after the closing brace or a missing closing brace
    // makes the callback active. onInit is plain code without a function around it, so there blank
    // text is what makes it inactive.
    const Case cases[] = {
        { "onNoteOn", "", "", false },
        { "onNoteOn", "", " \n\t\r\n ", false },
        { "onNoteOn", "", "function onNoteOn()\n{\n\t\n}\n ", false },
        { "onNoteOn", "", "function onNoteOn() {}", false },
        { "onNoteOn", "", "function onNoteOn()\n{\n\tx = 1;\n}\n", true },
        { "onNoteOn", "", "function onNoteOn()\n{\n}\nx", true },
        { "onNoteOn", "", "function onNoteOn()\n{\n", true },
        { "onControl", "number value", "function onControl(number, value)\n{\n}\n", false },
        { "onControl", "number value", "function onControl(number,value){ }", false },
        { "onControl", "number value", "function onControl(number, value)\n{\n\tr = value;\n}\n", true },
        { "onInit", "", " ", false },
        { "onInit", "", "var x = 1;", true },
    };

    for (const auto& c : cases)
    {
        // The document gets the callback's name and its parameters, separated by a space, since
        // the empty form it has to recognise contains both: "number value" stands for
        // onControl(number, value).
        JavascriptProcessor::SnippetDocument doc(c.callback, c.parameters);
        doc.replaceText(c.text);
        // The state is worked out from the text by this call, so it comes after the text is
        // replaced and before isActive is read.
        doc.updateActiveState();
        EXPECT_EQ(doc.isActive(), c.active) << c.callback << ": " << juce::String(c.text).quoted();
    }
}
} // namespace mivo::test

namespace mivo::test
{
TEST(InterfaceScriptProcessor, AnInterfaceScriptMakesBuffersAndReachesTheLibraries)
{
    ScriptRig rig;
    const auto r = rig.compile(scriptText("Content.makeFrontInterface(600, 500);\n"
                                          "const var b = Buffer.create(4);\n"
                                          "const var s = Engine.createUnorderedStack();\n"
                                          "s.insert(3);\n"
                                          "s.insert(5);\n"
                                          "var copied = s.copyTo(b);\n"
                                          "var values = [b[0], b[1], b[2], b[3]];\n"
                                          "var size = b.length;\n"
                                          "var libraries = Libraries.list();\n"));
    ASSERT_TRUE(r.r.wasOk()) << r.r.getErrorMessage();
    EXPECT_EQ((int) rig.get("size"), 4);
    EXPECT_TRUE((bool) rig.get("copied"));
    // The stack holds two values and the buffer four: 3 and 5 land in b[0] and b[1] in the order
    // of insertion, and the other two places read 0.
    EXPECT_EQ(rig.get("values"), juce::var(juce::Array<juce::var> { 3.0, 5.0, 0.0, 0.0 }));
    EXPECT_TRUE(rig.get("libraries").toString().startsWith("Available static libraries:")) << rig.get("libraries").toString();
}
} // namespace mivo::test

namespace mivo::test
{
TEST(InterfaceScriptProcessor, AnInterfaceScriptNamesTheModuleTypesOfItsSynthsChains)
{
    ScriptRig rig;
    const auto types = ScriptingApi::ModuleIds::getTypeList(rig.synth);
    ASSERT_FALSE(types.isEmpty());

    // With a single type in the list both names are the same, and the test still holds.
    const auto first = types[0], last = types[types.size() - 1];
    // The names are pasted into the script as source text, so the script reads them as constants
    // of ModuleIds and not as strings.
    const auto r = rig.compile(scriptText("Content.makeFrontInterface(600, 500);\n"
                                          "var first = ModuleIds." + first + ";\n"
                                          "var last = ModuleIds." + last + ";\n"));
    ASSERT_TRUE(r.r.wasOk()) << r.r.getErrorMessage();
    EXPECT_EQ(rig.get("first").toString(), first);
    EXPECT_EQ(rig.get("last").toString(), last);

    // A type no chain takes is no constant of it, recompiled or not.
    for (int round = 0; round < 2; ++round)
    {
        // The second round compiles the same text after a failed compile, so a lookup that failed
        // once must not have created the constant.
        const auto missing = rig.compile(scriptText("var none = ModuleIds.NoSuchModuleType;\n"));
        EXPECT_TRUE(missing.r.failed());
        EXPECT_TRUE(missing.r.getErrorMessage().contains("ModuleIds.NoSuchModuleType")) << missing.r.getErrorMessage();
    }
}
} // namespace mivo::test

namespace mivo::test
{
TEST(InterfaceScriptProcessor, AComponentRegisteredAtTheProcessorIsItsDataSlotForOtherComponents)
{
    using DataType = snex::ExternalDataHolder::DataType;

    ScriptRig rig;
    // Both components register at index 0 without clashing, because slots are counted for each
    // data type apart. V registers nothing: it names the processor and no index, and is a slider
    // pack so that it can show S's data.
    const auto r = rig.compile(scriptText("const t = Content.addTable(\"T\", 0, 0);\n"
                                          "const s = Content.addSliderPack(\"S\", 0, 0);\n"
                                          "var tableRef = t.registerAtParent(0);\n"
                                          "var packRef = s.registerAtParent(0);\n"
                                          "const v = Content.addSliderPack(\"V\", 0, 0);\n"
                                          "v.set(\"processorId\", \"Interface\");\n"));
    ASSERT_TRUE(r.r.wasOk()) << r.r.getErrorMessage();

    auto* content = rig.processor->getScriptingContent();
    ASSERT_NE(content, nullptr);
    auto* t = dynamic_cast<ScriptingApi::Content::ScriptTable*>(content->getComponentWithName("T"));
    auto* s = dynamic_cast<ScriptingApi::Content::ScriptSliderPack*>(content->getComponentWithName("S"));
    auto* v = dynamic_cast<ScriptingApi::Content::ScriptSliderPack*>(content->getComponentWithName("V"));
    ASSERT_NE(t, nullptr);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(v, nullptr);

    EXPECT_EQ(rig.processor->getNumDataObjects(DataType::Table), 1);
    // The slot holds the component's own object and not a copy, so these checks compare pointers;
    // a change made through either side is seen by the other.
    EXPECT_EQ(rig.processor->getTable(0), t->getOwnDataObject());
    EXPECT_EQ(rig.processor->getSliderPack(0), s->getOwnDataObject());
    EXPECT_EQ(t->getCurrentDataObject(), t->getOwnDataObject());
    // registerAtParent returns a script object that refers to the slot; the checks below follow it
    // back to the processor as holder and to the table's data.
    auto* ref = dynamic_cast<ScriptingObjects::ScriptTableData*>(rig.get("tableRef").getObject());
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->getHolder(), static_cast<snex::ExternalDataHolder*>(rig.processor));
    EXPECT_EQ(ref->getDataObject(), t->getOwnDataObject());

    // A component that names the processor shows the registered slider pack.
    EXPECT_EQ(v->getCurrentDataObject(), s->getOwnDataObject());
}
} // namespace mivo::test
