#include "GraphTestRig.h"
#include "common/HostileChild.h"
#include "dsp_network/network/NodeFactory.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <limits>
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

/** In a child limited to 1 GB more memory and 120 s: builds the node in a graph in a window,
    feeds it a block of hostile samples, then drives each parameter alone, and then all of them
    together, through the hostile values, painting the box after each. The trees keep exactly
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

class HostileEditorValuesDeathTest : public ::testing::TestWithParam<const char*>
{
};
} // namespace

// Every editor and display a node box holds paints whatever a stored network, a script, a cable
// or the host gives its node: values far past the range, below zero where a range was widened,
// NaN and +-1e300, and hostile samples in what it shows. Each node in a child with a memory and
// time limit, so one crash or runaway fails only its own case.
TEST_P (HostileEditorValuesDeathTest, EveryNodeEditorPaintsHostileValuesWithinBoundsAndKeepsThem)
{
    ASSERT_TRUE (mivo::test::hasDisplay());
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    const auto nodes = nodesWithEditors (GetParam());
    EXPECT_FALSE (nodes.empty());

    for (const auto& n : nodes)
        EXPECT_EXIT (std::_Exit (paintHostileValues (n)), ::testing::ExitedWithCode (0), "")
            << n.path << (n.poly ? " (poly)" : " (mono)") << ": " << n.editor;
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
