/*
 * Checks how a network turns a path string or a value tree into a node, and how that node then
 * behaves. The tests build a NetworkRig around a root chain called "net", then ask its network to
 * create nodes, list its factories or process audio. ValueTree handles share their data, so a test
 * can keep a handle and read or edit what the node works on. The text for a wrong parameter list
 * is compared character by character, so its wording and spacing count.
 */
#include "dsp_network/network/InterpretedNode.h"
#include "dsp_network/network/NetworkTestHelpers.h"

#include <gtest/gtest.h>

using namespace scriptnode;
using namespace scriptnode::test;

TEST (GraphIds, KeysArePooledAndCaseSensitiveWithTheirDefaults)
{
    EXPECT_EQ (juce::Identifier ("FactoryPath"), GraphIds::FactoryPath);
    // Identifiers compare with case, so the lower-case spelling is another key; the end of this
    // test relies on that.
    EXPECT_NE (juce::Identifier ("bypassed"), GraphIds::Bypassed);
    EXPECT_EQ ((int) GraphIds::getDefaultValue (GraphIds::EmbeddedData), -1);
    EXPECT_TRUE ((bool) GraphIds::getDefaultValue (GraphIds::HasTail));
    EXPECT_EQ ((int) GraphIds::getDefaultValue (GraphIds::CompileChannelAmount), 2);
    // An ID has no default, and a void var says so, where an empty string could be taken for a
    // value.
    EXPECT_TRUE (GraphIds::getDefaultValue (GraphIds::ID).isVoid());

    // A tree with another casing of a key is not read as that key.
    NetworkRig rig (networkTree ("net", node ("container.chain", "net")));
    juce::ValueTree t (GraphIds::Node);
    t.setProperty (GraphIds::ID, "x", nullptr);
    t.setProperty (GraphIds::FactoryPath, "math.mul", nullptr);
    t.setProperty ("bypassed", true, nullptr);
    auto* n = rig.network->createFromValueTree (false, t, true);
    ASSERT_NE (n, nullptr);
    // The tree holds "bypassed" as true, but the node looks for GraphIds::Bypassed, finds nothing
    // and stays active.
    EXPECT_FALSE (n->isBypassed());
}

TEST (NodeFactories, PathsAreLookedUpByNamespaceAndWholeNodeId)
{
    NetworkRig rig (networkTree ("net", node ("container.chain", "net")));
    auto& n = *rig.network;

    struct Case
    {
        const char* path;
        bool created;
    };

    // A path needs a known namespace and a complete node id, both with exact case. "math.mul.x"
    // fails although it starts with a valid path, and "core.chain" fails because chain belongs to
    // container. Block sizes and oversampling factors are part of the id, so 512 or 3x gives null
    // and not the nearest variant.
    const Case cases[] = {
        { "container.chain", true }, { "math.mul", true }, { "core.chain", false }, { "chain", false },
        { "math.", false }, { "math.mul.x", false }, { "Math.mul", false }, { "", false }, { ".mul", false },
        { "container.split", true }, { "container.oversample16x", true }, { "container.fix256_block", true },
        { "container.clone", true }, { "container.fix512_block", false }, { "container.oversample3x", false }
    };

    int i = 0;

    for (const auto& c : cases)
    {
        // The counter gives n0, n1 and so on, so no case meets an id that an earlier one took.
        auto* node = n.create (c.path, "n" + juce::String (i++));
        EXPECT_EQ (node != nullptr, c.created) << c.path;
    }
}

TEST (NodeFactories, APolyphonicNetworkTakesThePolyphonicCreatorWhereThereIsOne)
{
    NetworkRig poly (networkTree ("net", node ("container.chain", "net")), true);
    NetworkRig mono (networkTree ("net", node ("container.chain", "net")), false);

    EXPECT_TRUE (poly.network->create ("math.add", "a")->isPolyphonic());
    EXPECT_FALSE (mono.network->create ("math.add", "a")->isPolyphonic());

    // Single-voice only: the mono creator serves the polyphonic network too.
    auto* clear = poly.network->create ("math.clear", "c");
    ASSERT_NE (clear, nullptr);
    EXPECT_FALSE (clear->isPolyphonic());
}

TEST (NodeFactories, TheMathListIsSortedAndContainersComeFirst)
{
    NetworkRig rig (networkTree ("net", node ("container.chain", "net")));
    const auto ids = rig.network->listFactoryPaths();

    EXPECT_EQ (ids[0], "container.chain");

    const int firstMath = ids.indexOf ("math.abs");
    ASSERT_GE (firstMath, 0);
    const juce::StringArray sorted { "abs", "add", "clear", "clip", "div", "map", "mul", "pi", "pow", "sig2mod", "sin", "sqrt", "square", "sub", "tanh" };

    // The 15 names must follow each other without a gap from "math.abs" on. A new math node that
    // sorts between them shifts the rest and has to be added to the list above.
    for (int i = 0; i < sorted.size(); ++i)
        EXPECT_EQ (ids[firstMath + i], "math." + sorted[i]);

    juce::StringArray unique (ids);
    // False keeps the comparison case-sensitive, so only exact repeats would shrink the copy.
    unique.removeDuplicates (false);
    EXPECT_EQ (unique.size(), ids.size());

    // Every node group adds namespaces; containers always come first.
    const auto factories = rig.network->getFactoryIds();
    EXPECT_EQ (factories[0], "container");
    EXPECT_TRUE (factories.contains ("math"));
}

TEST (InterpretedNodes, ParametersFollowTheDescriptionsAndAWrongStoredListIsReported)
{
    // The map node has four parameters; the stored list names two of them in the wrong order.
    auto t = node ("math.map", "map");
    juce::ValueTree params (GraphIds::Parameters);

    for (auto id : { "InputEnd", "InputStart" })
    {
        juce::ValueTree p (GraphIds::Parameter);
        p.setProperty (GraphIds::ID, id, nullptr);
        p.setProperty (GraphIds::Value, juce::String (id) == "InputEnd" ? 0.5 : 0.25, nullptr);
        params.addChild (p, -1, nullptr);
    }

    t.addChild (params, -1, nullptr);
    NetworkRig rig (networkTree ("net", node ("container.chain", "net")));
    auto* map = rig.network->createFromValueTree (false, t, true);
    ASSERT_NE (map, nullptr);

    ASSERT_EQ (map->getNumParameters(), 4);
    // params is a handle to the node's own list. Its growth from two children to four shows that
    // loading appended the missing OutputStart and OutputEnd to the stored tree.
    EXPECT_EQ (params.getNumChildren(), 4);
    EXPECT_DOUBLE_EQ (map->getParameterFromName ("InputEnd")->getValue(), 0.5);
    EXPECT_DOUBLE_EQ (map->getParameterFromName ("InputStart")->getValue(), 0.25);
    // Kept in the order of the trees.
    EXPECT_EQ (map->getParameterFromIndex (0)->getId(), "InputEnd");
    // Valid indices are 0 to 3; one past the end and a negative index both give null.
    EXPECT_EQ (map->getParameterFromIndex (4), nullptr);
    EXPECT_EQ (map->getParameterFromIndex (-1), nullptr);

    EXPECT_EQ (rig.network->getExceptionHandler().getErrorMessage (map),
               "map - Error when loading map: Wrong parameter list in XML data:  \n> `InputEnd`, `InputStart`, "
               "  \nExpected parameter list:  \n> `InputStart`, `InputEnd`, `OutputStart`, `OutputEnd`, ");

    // The entry keeps its text when other entries are removed.
    rig.network->getExceptionHandler().removeError (nullptr, 99);
    EXPECT_TRUE (rig.network->getExceptionHandler().getErrorMessage (map).contains ("Wrong parameter list"));
}

TEST (InterpretedNodes, ABypassedNodeLeavesBlocksAndFramesAndOtherFrameWidthsAreIgnored)
{
    NetworkRig rig (networkTree ("net", node ("container.chain", "net", { mathNode ("mul", "m", 0.5) })));
    rig.prepare();
    auto* m = rig.network->getNodeWithId ("m");

    float frame3[3] = { 1.0f, 1.0f, 1.0f };
    m->processFrame (frame3, 3);
    // An active multiplier of 0.5 would have left 0.5 here, so 1.0 means the three-channel frame
    // was not touched.
    EXPECT_EQ (frame3[0], 1.0f);

    m->getValueTree().setProperty (GraphIds::Bypassed, true, nullptr);
    EXPECT_TRUE (m->isBypassed());

    float frame[2] = { 1.0f, 1.0f };
    m->processFrame (frame, 2);
    EXPECT_EQ (frame[1], 1.0f);

    auto b = rampBuffer (2, 32);
    // Copying an AudioBuffer copies its samples, so copy keeps the input while process works in
    // place on b.
    auto copy = b;
    rig.network->process (b);
    EXPECT_EQ (b.getSample (0, 7), copy.getSample (0, 7));
}
