#include "dsp_network/network/NetworkTestHelpers.h"
#include "dsp_network/network/NodeFactory.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

using namespace scriptnode;
using namespace scriptnode::test;

// Every node of every factory, made in a mono and a poly network: a node whose editor the graph
// editor builds gets it; the others (their interfaces bring their own) get none.
TEST (NodeExtraEditors, EveryNodeGetsTheEditorTheGraphEditorBuildsForIt)
{
    int checked = 0, made = 0;

    for (const bool poly : { false, true })
    {
        NetworkRig rig (networkTree ("net", node ("container.chain", "net")), poly);

        for (const auto& factoryId : rig.network->getFactoryIds())
        {
            auto* factory = rig.network->getFactory (juce::Identifier (factoryId));
            ASSERT_NE (factory, nullptr) << factoryId;

            for (const auto& path : factory->getNodePaths (poly))
            {
                auto* n = rig.network->create (path, "n" + juce::String (made++));

                if (n == nullptr)
                    continue;

                auto* wrapper = dynamic_cast<WrapperNode*> (n);

                if (wrapper == nullptr || juce::String (wrapper->getExtraEditor().name).isEmpty())
                    continue;

                std::unique_ptr<juce::Component> extra (wrapper->createExtraComponent (nullptr));
                EXPECT_EQ (extra != nullptr, isBuiltByTheGraphEditor (wrapper->getExtraEditor().name)) << path << " " << wrapper->getExtraEditor().name;
                ++checked;
            }
        }
    }

    // The catalogue has dozens of nodes with editors; a walk that found none checked nothing.
    EXPECT_GT (checked, 40);
}
