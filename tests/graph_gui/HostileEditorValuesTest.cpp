#include "GraphTestRig.h"
#include "common/HostileChild.h"
#include "dsp_network/network/NodeFactory.h"
#include "integration/RunProcess.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <thread>
#include <vector>

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
/** A node whose box holds an editor or display, in a network of one voice or many. */
struct EditedNode
{
    juce::String path, editor;
    bool poly;
};

/** Every node of a factory whose box gets an editor or display, once per voice mode. */
std::vector<EditedNode> nodesWithEditors (const juce::String& factoryId)
{
    std::vector<EditedNode> list;

    for (const bool poly : { false, true })
    {
        NetworkRig rig (networkTree ("net", node ("container.chain", "net")), poly);
        auto* factory = rig.network->getFactory (juce::Identifier (factoryId));
        int made = 0;

        for (const auto& path : factory != nullptr ? factory->getNodePaths (poly) : juce::StringArray())
        {
            auto* wrapper = dynamic_cast<WrapperNode*> (rig.network->create (path, "n" + juce::String (made++)));

            if (wrapper == nullptr)
                continue;

            if (std::unique_ptr<juce::Component> extra (wrapper->createExtraComponent (nullptr)); extra != nullptr)
                list.push_back ({ path, wrapper->getExtraEditor().name, poly });
        }
    }

    return list;
}

/** Runs every timer below the component, as the pooled updater and JUCE's timers would. */
void tickEveryTimer (juce::Component& c)
{
    if (auto* t = dynamic_cast<mivo::PooledUIUpdater::SimpleTimer*> (&c))
        t->timerCallback();

    if (auto* t = dynamic_cast<juce::Timer*> (&c))
        t->timerCallback();

    for (auto* child : c.getChildren())
        tickEveryTimer (*child);
}

/** What the parameter holds in its tree before a case: restored after it. */
struct StoredParameter
{
    Parameter* parameter;
    juce::var minimum, maximum, value;
};

/** One hostile value of a parameter: the range stored around it, and how it gets there
    (stored through the parameter's tree, or sent on as a cable sends, past the tree). */
struct HostileValue
{
    const char* name;
    double minimum, maximum, value;
    bool sentPastTheTree;
};

std::vector<HostileValue> hostileValuesFor (const ParameterRange& r)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Widened well past the span either way, so that values below zero reach every parameter
    // (and zero those whose range lies above it).
    const double wide = 4.0 * juce::jmax (1.0, std::abs (r.getStart()), std::abs (r.getEnd()));

    return { { "the widened minimum", -wide, wide, -wide, false },
             { "zero", -wide, wide, 0.0, false },
             { "the widened maximum", -wide, wide, wide, false },
             { "-1e300", -1e300, 1e300, -1e300, false },
             { "1e300", -1e300, 1e300, 1e300, false },
             { "NaN stored", -wide, wide, nan, false },
             { "NaN sent", -wide, wide, nan, true },
             { "1e300 sent", r.getStart(), r.getEnd(), 1e300, true },
             { "-1e300 sent", r.getStart(), r.getEnd(), -1e300, true } };
}

void applyHostileValue (Parameter& p, const HostileValue& h)
{
    auto tree = p.getTreeWithValue();
    tree.setProperty (GraphIds::MinValue, h.minimum, nullptr);
    tree.setProperty (GraphIds::MaxValue, h.maximum, nullptr);

    if (h.sentPastTheTree)
    {
        if (auto* target = p.getDynamicParameter())
            target->call (h.value);
    }
    else
    {
        p.setValueSync (h.value);
    }
}

/** Lets the node's listeners deliver and its editors read the new state. */
void refreshBox (GraphRig& rig, NodeComponent& box)
{
    rig.settle (2);
    tickEveryTimer (box);
}

/** Paints the node's box at one pixel per unit, and at two when asked. */
void paintBox (NodeComponent& box, bool alsoAtTwice)
{
    box.createComponentSnapshot (box.getLocalBounds(), true, 1.0f);

    if (alsoAtTwice)
        box.createComponentSnapshot (box.getLocalBounds(), true, 2.0f);
}

/** Reports a failed case on the child's error output (the death test prints it). */
int failHostileCase (int code, const EditedNode& n, const juce::String& what)
{
    std::fprintf (stderr, "%s (%s): %s\n", n.path.toRawUTF8(), n.poly ? "poly" : "mono", what.toRawUTF8());
    return code;
}

/** In a child, limited to 1 GB more memory and 120 s for the node: builds the node in a graph in
    a window, feeds it a block of hostile samples, then drives each parameter alone, and then all
    of them together, through the hostile values, painting the box after each. The trees keep exactly
    what was stored: nothing the painting does writes back. 0 when all cases held. */
int paintHostileValues (const EditedNode& n)
{
    GraphRig rig (node ("container.chain", "net", { node (n.path, "n") }), n.poly);
    rig.prepare (48000.0, 256, 2);
    rig.open (1400, 1000);
    rig.settle (20);

    auto* nodeObject = rig.network->getNodeWithId ("n");
    auto* box = rig.box ("n");

    if (nodeObject == nullptr || box == nullptr)
        return failHostileCase (2, n, "no box");

    mivo::test::limitHostileChild (size_t (1) << 30, 120);

    // Analysers and displays show what passed through: non-finite and huge samples.
    juce::AudioBuffer<float> samples (2, 256);

    for (int i = 0; i < samples.getNumSamples(); ++i)
    {
        const float hostile[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(), 1e30f, -1e30f, 0.5f };
        samples.setSample (0, i, hostile[i % 6]);
        samples.setSample (1, i, hostile[(i + 3) % 6]);
    }

    rig.network->process (samples);
    // The displays take what was written on their next refresh.
    rig.settle (40);
    refreshBox (rig, *box);
    paintBox (*box, true);

    std::vector<StoredParameter> stored;

    for (int i = 0; i < nodeObject->getNumParameters(); ++i)
    {
        auto* p = nodeObject->getParameterFromIndex (i);
        const auto t = p->getTreeWithValue();
        stored.push_back ({ p, t[GraphIds::MinValue], t[GraphIds::MaxValue], t[GraphIds::Value] });
    }

    const auto restore = [&]
    {
        for (auto& s : stored)
        {
            auto t = s.parameter->getTreeWithValue();
            t.setProperty (GraphIds::MinValue, s.minimum, nullptr);
            t.setProperty (GraphIds::MaxValue, s.maximum, nullptr);
            t.setProperty (GraphIds::Value, s.value, nullptr);
        }
    };

    // Each parameter alone, then (-1) every parameter at once.
    std::vector<int> selections;

    for (int i = 0; i < (int) stored.size(); ++i)
        selections.push_back (i);

    if (! stored.empty())
        selections.push_back (-1);

    for (const int only : selections)
    {
        const auto cases = hostileValuesFor (ParameterRange::fromValueTree (stored[(size_t) juce::jmax (0, only)].parameter->getTreeWithValue()));

        for (const auto& h : cases)
        {
            const juce::String what = (only < 0 ? juce::String ("every parameter") : stored[(size_t) only].parameter->getId()) + " at " + h.name;

            for (size_t i = 0; i < stored.size(); ++i)
                if (only < 0 || (int) i == only)
                    applyHostileValue (*stored[i].parameter, h);

            // Named first: a crash leaves this as the last line of the child's output.
            std::fprintf (stderr, "case %s\n", what.toRawUTF8());
            refreshBox (rig, *box);
            const auto before = nodeObject->getValueTree().createCopy();
            // Twice the scale halves the pixel the dashes are measured in: once per value is enough.
            paintBox (*box, only < 0);

            if (! nodeObject->getValueTree().isEquivalentTo (before))
            {
                std::fprintf (stderr, "%s\nbecame\n%s\n", before.toXmlString().toRawUTF8(), nodeObject->getValueTree().toXmlString().toRawUTF8());
                return failHostileCase (3, n, what + ": painting changed the stored tree");
            }

            for (size_t i = 0; i < stored.size(); ++i)
            {
                const auto t = stored[i].parameter->getTreeWithValue();
                const bool set = only < 0 || (int) i == only;

                if (set && ((double) t[GraphIds::MinValue] != h.minimum || (double) t[GraphIds::MaxValue] != h.maximum))
                    return failHostileCase (4, n, what + ": the stored range of " + stored[i].parameter->getId() + " changed");

                if (set && ! h.sentPastTheTree && ! std::isnan (h.value) && (double) t[GraphIds::Value] != h.value)
                    return failHostileCase (5, n, what + ": the stored value of " + stored[i].parameter->getId() + " is " + t[GraphIds::Value].toString());
            }

            restore();
        }
    }

    return 0;
}

/** The factories with nodes that have editors or displays: one set of cases each. */
const char* const factoriesWithEditors[] = { "analyse", "control", "core", "dynamics", "envelope",
                                             "filters", "fx", "jdsp", "math", "routing" };

/** Set in a child: the indices of the nodes it checks, in a row ("3,7,11"). */
constexpr const char* nodesOfAChild = "MIVO_HOSTILE_EDITOR_NODES";

/** A child's lines around each node: the parent reads from them which node ended how. */
constexpr const char* nodeStarts = "hostile node starts ";
constexpr const char* nodeHeld = "hostile node held ";
constexpr const char* nodeFailed = "hostile node failed ";

/** In a child: checks the listed nodes one after the other, each line on the error output, which
    is not buffered, so that the last one is there whatever ends the process. */
[[noreturn]] void checkNodesInThisChild (const std::vector<EditedNode>& nodes, const juce::String& list)
{
    for (const auto& token : juce::StringArray::fromTokens (list, ",", ""))
    {
        const int i = token.getIntValue();

        if (! juce::isPositiveAndBelow (i, (int) nodes.size()))
        {
            std::fprintf (stderr, "%s%d: no such node\n", nodeFailed, i);
            continue;
        }

        std::fprintf (stderr, "%s%d\n", nodeStarts, i);
        const int result = paintHostileValues (nodes[(size_t) i]);
        std::fprintf (stderr, "%s%d%s\n", result == 0 ? nodeHeld : nodeFailed, i, result == 0 ? "" : (": code " + juce::String (result)).toRawUTF8());
    }

    std::fflush (stderr);
    std::_Exit (0);
}

/** What the parent learnt of one node from a child's lines. */
struct NodeOutcome
{
    bool ended = false, held = false;
    juce::StringArray lines; // from its start on
};

/** Runs the test (the program and its filter in test) in a child process that checks the listed
    nodes in a row; returns each node's outcome by index, and under -1 the lines of no node. A node
    that started and never ended is where the child died. */
std::map<int, NodeOutcome> runChild (const juce::StringArray& test, const std::vector<int>& indices, int& exitCode)
{
    juce::StringArray list;

    for (const int i : indices)
        list.add (juce::String (i));

    juce::StringArray command { "/usr/bin/env", juce::String (nodesOfAChild) + "=" + list.joinIntoString (",") };
    command.addArray (test);
    // Each node keeps its own limit of 120 s in the child; the parent waits for all of them.
    const auto lines = mivo::test::runProcess (command, exitCode, 120 * (int) indices.size() + 60);
    std::map<int, NodeOutcome> outcomes;
    NodeOutcome* current = nullptr;

    for (const auto& line : lines)
    {
        if (line.startsWith (nodeStarts))
        {
            current = &outcomes[line.fromFirstOccurrenceOf (nodeStarts, false, false).getIntValue()];
            current->lines.clear();
        }
        else if (line.startsWith (nodeHeld) || line.startsWith (nodeFailed))
        {
            const bool held = line.startsWith (nodeHeld);
            auto& o = outcomes[line.fromFirstOccurrenceOf (held ? nodeHeld : nodeFailed, false, false).getIntValue()];
            o.ended = true;
            o.held = held;
            o.lines.add (line);
            current = nullptr;
        }
        else if (current != nullptr || line.startsWith ("host: "))
        {
            // The runner's own lines (a signal, a time-out) belong to the node that was running.
            (current != nullptr ? current->lines : outcomes[-1].lines).add (line);
        }
    }

    return outcomes;
}

class HostileEditorValuesDeathTest : public ::testing::TestWithParam<const char*>
{
};
} // namespace

// Every editor and display a node box holds paints whatever a stored network, a script, a cable
// or the host gives its node: values far past the range, below zero where a range was widened,
// NaN and +-1e300, and hostile samples in what it shows. The nodes run in child processes, a few
// at once, each child checking its nodes in a row with a memory and time limit per node; a
// child that dies fails the node it was in, named by the parent, and a new child goes on with
// the nodes after it, so one crash or runaway fails only its own case.
TEST_P (HostileEditorValuesDeathTest, EveryNodeEditorPaintsHostileValuesWithinBoundsAndKeepsThem)
{
    ASSERT_TRUE (mivo::test::hasDisplay());

    const auto nodes = nodesWithEditors (GetParam());

    if (const char* list = std::getenv (nodesOfAChild))
        checkNodesInThisChild (nodes, list);

    EXPECT_FALSE (nodes.empty());

    // Every node is painted in software for each of its cases, which takes its time in the
    // sanitizer builds: children side by side share it out.
    const int numChildren = juce::jlimit (1, 4, (int) std::thread::hardware_concurrency() / 2);
    std::vector<std::vector<int>> shares ((size_t) numChildren);

    for (int i = 0; i < (int) nodes.size(); ++i)
        shares[(size_t) (i % numChildren)].push_back (i);

    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const juce::StringArray test { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                   juce::String ("--gtest_filter=") + info->test_suite_name() + "." + info->name(), "--gtest_color=no" };
    std::vector<std::map<int, NodeOutcome>> outcomes (shares.size());
    std::vector<std::thread> children;

    for (size_t c = 0; c < shares.size(); ++c)
    {
        children.emplace_back ([&, c]
        {
            auto left = shares[c];

            while (! left.empty())
            {
                int exitCode = -1;
                auto run = runChild (test, left, exitCode);
                std::vector<int> after;

                for (size_t k = 0; k < left.size(); ++k)
                {
                    auto& o = outcomes[c][left[k]];
                    const auto found = run.find (left[k]);

                    if (found != run.end())
                        o = found->second;

                    if (! o.ended)
                    {
                        // The child died here (or before the node started): the node fails with
                        // the child's last lines, and a new child goes on after it.
                        o.lines.addArray (run[-1].lines);
                        o.lines.add (juce::String (found != run.end() ? "the child ended in this node" : "the child ended before this node started")
                                     + " (exit code " + juce::String (exitCode) + ")");
                        after.assign (left.begin() + (long) k + 1, left.end());
                        break;
                    }
                }

                left = after;
            }
        });
    }

    for (auto& t : children)
        t.join();

    for (int i = 0; i < (int) nodes.size(); ++i)
    {
        const auto& n = nodes[(size_t) i];
        const auto& share = outcomes[(size_t) (i % numChildren)];
        const auto found = share.find (i);

        if (found == share.end())
        {
            ADD_FAILURE() << n.path << (n.poly ? " (poly)" : " (mono)") << ": " << n.editor << ": never checked";
            continue;
        }

        EXPECT_TRUE (found->second.ended && found->second.held)
            << n.path << (n.poly ? " (poly)" : " (mono)") << ": " << n.editor << "\n"
            << found->second.lines.joinIntoString ("\n");
    }
}

INSTANTIATE_TEST_SUITE_P (NodeFactories, HostileEditorValuesDeathTest, ::testing::ValuesIn (factoriesWithEditors),
                          [] (const auto& info) { return std::string (info.param); });

// The cases above reach every node with an editor: no factory outside them has one.
TEST (HostileEditorValues, EveryFactoryWithEditorsHasItsCases)
{
    NetworkRig rig (networkTree ("net", node ("container.chain", "net")));
    juce::StringArray editors;

    for (const auto& factoryId : rig.network->getFactoryIds())
    {
        const auto nodes = nodesWithEditors (factoryId);

        for (const auto& n : nodes)
            editors.addIfNotAlreadyThere (n.editor);

        const bool listed = std::find_if (std::begin (factoriesWithEditors), std::end (factoriesWithEditors),
                                          [&] (const char* f) { return factoryId == f; })
                            != std::end (factoriesWithEditors);
        EXPECT_EQ (listed, ! nodes.empty()) << factoryId;
    }

    // Dozens of kinds of editors: a walk that found few checked little.
    EXPECT_GT (editors.size(), 30);
}
