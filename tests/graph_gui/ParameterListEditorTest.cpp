/*
 * Tests the round trip between probed parameters and an editable script text. createText writes
 * the parameters as an object, compile runs a text and hands back its "data" object, and
 * applyValues sets the parameters that the object names and returns how many it set. ListRig
 * provides two nodes with one of them probed. The last test goes through the same path in the
 * graph, where leaving the selection mode opens the editor popup.
 */
#include "GraphTestRig.h"

#include "dsp_network/editor/graph/ParameterListEditor.h"
#include "ui/floating_tiles/JSONEditor.h"

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
struct ListRig : public GraphRig
{
    ListRig() : GraphRig (node ("container.chain", "net", { mathNode ("add", "a", 0.25), mathNode ("add", "b", 0.5) }))
    {
        // Just "a" is probed at the start, so "b" must be absent from the text until a test probes
        // it.
        a()->isProbed = true;
    }

    Parameter* a() { return network->getNodeWithId ("a")->getParameterFromIndex (0); }
    Parameter* b() { return network->getNodeWithId ("b")->getParameterFromIndex (0); }
};
} // namespace

TEST (ParameterListEditor, TheTextListsTheProbedParametersAsAnObject)
{
    ListRig rig;
    const auto text = ParameterListEditor::createText (*rig.network);
    EXPECT_TRUE (text.startsWith ("// Set the properties of this object to the parameter values\nvar data = {")) << text;
    EXPECT_TRUE (text.endsWith ("};")) << text;
    EXPECT_TRUE (text.contains ("\"a.Value\": 0.25")) << text;
    EXPECT_FALSE (text.contains ("b.Value"));

    // The text as it is runs and gives the same object back.
    juce::var data;
    ASSERT_TRUE (ParameterListEditor::compile (text, data).wasOk());
    EXPECT_EQ ((double) data["a.Value"], 0.25);

    // Probing another parameter adds it.
    rig.b()->isProbed = true;
    EXPECT_TRUE (ParameterListEditor::createText (*rig.network).contains ("b.Value"));
}

TEST (ParameterListEditor, AnEditedTextSetsTheParametersItNames)
{
    ListRig rig;
    juce::var data;
    // The text is run as code: x + 0.25 gives 0.75 for "a". Of the six keys two match: "c" is no
    // node, "Missing" and "Value2" are no parameters, and "noDot" has no node part.
    ASSERT_TRUE (ParameterListEditor::compile ("var x = 0.5;\nvar data = { \"a.Value\": x + 0.25, \"b.Value\": 0.125, \"c.Value\": 1, "
                                               "\"a.Missing\": 1, \"noDot\": 1, \"b.Value2\": \"text\" };",
                                               data)
                    .wasOk());

    EXPECT_EQ (ParameterListEditor::applyValues (*rig.network, data), 2);
    EXPECT_DOUBLE_EQ (rig.a()->getValue(), 0.75);
    EXPECT_DOUBLE_EQ (rig.b()->getValue(), 0.125);
    // A value that is not an object sets nothing and returns 0.
    EXPECT_EQ (ParameterListEditor::applyValues (*rig.network, juce::var (3)), 0);
}

TEST (ParameterListEditor, BadTextsAreRefusedWithTheirReason)
{
    struct Case
    {
        const char* text;
        const char* reason;
    };

    // The first two texts run without error and still fail, because what they leave in "data" is
    // not an object.
    const Case cases[] = {
        { "var data = 5;", "data is not an object" },
        { "var other = {};", "data is not an object" },
        { "var data = {", "" },
        { "while (true) {}", "" }, // stopped by the time limit
        { "var data = { \"a.Value\": 1 } + ;", "" },
    };

    for (auto& c : cases)
    {
        juce::var data;
        const auto start = juce::Time::getMillisecondCounter();
        const auto r = ParameterListEditor::compile (c.text, data);
        EXPECT_TRUE (r.failed()) << c.text;
        EXPECT_TRUE (r.getErrorMessage().contains (c.reason)) << r.getErrorMessage();
        // Ten times the limit leaves room for a slow machine while still catching an endless loop.
        // The unsigned subtraction stays correct when the millisecond counter wraps.
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, (juce::uint32) (ParameterListEditor::timeLimitMs * 10));
    }
}

TEST (ParameterListEditor, LongAndOddNumberLiteralsAreReadAsNumbers)
{
    struct Case
    {
        const char* literal;
        double value;
    };

    // The first literal is too big for 32 bits but fits in 64. The exponent 3014114819 exceeds the
    // 32-bit maximum of 2147483647: a zero mantissa stays 0, and the negative exponent underflows
    // to 0. The last has more digits than a double can hold.
    const Case cases[] = {
        { "5555555555555555555", 5555555555555555555.0 },
        { "0e3014114819", 0.0 },
        { "1e-3014114819", 0.0 },
        { "0.77777777700301452668197", 0.77777777700301452668197 },
    };

    for (const auto& c : cases)
    {
        ListRig rig;
        juce::var data;
        const auto r = ParameterListEditor::compile ("var data = { \"b.Value\": " + juce::String (c.literal) + " };", data);
        ASSERT_TRUE (r.wasOk()) << c.literal << ": " << r.getErrorMessage();
        EXPECT_DOUBLE_EQ ((double) data["b.Value"], c.value) << c.literal;
    }
}

TEST (ParameterListEditor, ValuesThatAreNoFiniteNumbersLeaveTheParametersAlone)
{
    ListRig rig;
    juce::var data;
    // The root of -1 is not a number, and 1e999 is beyond the largest double, about 1.8e308, so it
    // becomes infinity. Compiling accepts both; applyValues is where they are turned away.
    ASSERT_TRUE (ParameterListEditor::compile ("var data = { \"a.Value\": Math.sqrt(-1), \"b.Value\": 1e999, \"a.Nothing\": \"text\" + Math.sqrt(-1) };", data)
                     .wasOk());

    EXPECT_EQ (ParameterListEditor::applyValues (*rig.network, data), 0);
    // These are the values the rig started with.
    EXPECT_DOUBLE_EQ (rig.a()->getValue(), 0.25);
    EXPECT_DOUBLE_EQ (rig.b()->getValue(), 0.5);
}

TEST (ParameterListEditor, LeavingTheSelectionModeOpensTheListOnce)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    ListRig rig;
    auto& graph = rig.open();
    rig.settle();
    auto* vp = rig.window.viewport.get();

    // The first call enters the selection mode and must not open a popup; the second leaves it and
    // does.
    graph.toggleParameterListSelection();
    EXPECT_TRUE (graph.parameterListSelection);
    EXPECT_EQ (vp->getPopupHolder(), nullptr);

    graph.toggleParameterListSelection();
    EXPECT_FALSE (graph.parameterListSelection);
    ASSERT_NE (vp->getPopupHolder(), nullptr);

    juce::Array<mivo::JSONEditor*> editors;
    DspNetworkGraph::collectShowingComponents (vp, editors);
    ASSERT_EQ (editors.size(), 1);
    auto* editor = editors.getFirst();
    EXPECT_EQ (editor->getName(), "Edit Parameter List");
    EXPECT_EQ (editor->getWidth(), 600);
    EXPECT_EQ (editor->getHeight(), 400);

    // Applying the edited text sets the parameter.
    editor->getDocument().replaceAllContent ("var data = { \"a.Value\": 0.875 };");
    EXPECT_TRUE (editor->apply());
    EXPECT_DOUBLE_EQ (rig.a()->getValue(), 0.875);

    // With the popup up, another round opens nothing more.
    graph.toggleParameterListSelection();
    graph.toggleParameterListSelection();
    // Emptied first so that the count below comes from the second search alone.
    editors.clear();
    DspNetworkGraph::collectShowingComponents (vp, editors);
    EXPECT_EQ (editors.size(), 1);
}
