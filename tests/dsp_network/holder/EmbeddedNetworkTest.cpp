/*
 * Tests nodes that run a whole stored network inside another one. Each test registers encoded
 * networks with a static factory, then builds an outer network whose child names one of them as
 * "project." plus its id. On success the node exposes the inner root's parameters and processes
 * audio through it. On failure the node is missing and getEmbeddingError() gives the reason, which
 * covers networks that contain themselves and data that does not decode to a network.
 */
#include "dsp_network/holder/EmbeddedNetworkNodes.h"
#include "dsp_network/holder/HolderTestHelpers.h"
#include "dsp_network/network/NodeParameter.h"
#include "toolkit/valuetree/ValueTreeConverters.h"

#include <gtest/gtest.h>

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
/** Offers networks stored as data under their ids while it lives. */
struct EmbeddedFactoryScope
{
    explicit EmbeddedFactoryScope(std::vector<std::pair<juce::String, juce::String>> entries)
    {
        // The creator is stored statically and runs after this constructor has returned, so the
        // lambda captures the entries by value. A reference would dangle.
        mivo::FrontendHostFactory::setStaticFactoryCreator([entries] {
            auto f = std::make_unique<dll::StaticLibraryHostFactory>();

            for (const auto& [id, data] : entries)
            {
                dll::StaticLibraryHostFactory::Entry e;
                e.id = id;
                e.networkData = data;
                f->registerEntry(e);
            }

            return f;
        });
    }

    // Clears the one static creator, whichever scope set it. Scopes may overlap, as in the first
    // test, but the later one replaces the earlier, and no network should be created from the
    // older entries afterwards.
    ~EmbeddedFactoryScope() { mivo::FrontendHostFactory::setStaticFactoryCreator(nullptr); }
};

juce::String stored(const juce::String& id, juce::ValueTree root)
{
    return mivo::ValueTreeConverters::convertValueTreeToBase64(networkTree(id, root));
}

// Writes the Value parameter into the tree, so the factor is part of the stored data and is there
// when the embedded network is created.
juce::ValueTree mul(const juce::String& id, double value)
{
    auto n = node("math.mul", id);
    auto params = n.getOrCreateChildWithName(GraphIds::Parameters, nullptr);
    juce::ValueTree p(GraphIds::Parameter);
    p.setProperty(GraphIds::ID, "Value", nullptr);
    p.setProperty(GraphIds::Value, value, nullptr);
    params.addChild(p, -1, nullptr);
    return n;
}

struct Outer
{
    explicit Outer(juce::ValueTree child)
        : network(new DspNetwork(&mc, &holder, networkTree("outer", node("container.chain", "outer", { child })), false))
    {
    }

    // The network takes pointers to both the controller and the holder, so they are declared first
    // and outlive it.
    NetworkController mc;
    DspNetwork::Holder holder { &mc };
    DspNetwork::Ptr network;
};
} // namespace

TEST(EmbeddedNetworks, ANodeRunsItsNetworkAndHasItsParameters)
{
    // The inner call adds "Gain" before the outer one adds "Mix", which gives the parameter
    // indices 0 and 1 checked below.
    auto inner = withParameter(withParameter(node("container.chain", "inner", { mul("half", 0.5) }), "Gain", 0.0, 1.0, 0.25),
                               "Mix", 0.0, 100.0, 40.0);
    EmbeddedFactoryScope scope({ { "inner", stored("inner", inner) } });

    Outer o(node("project.inner", "embedded"));
    auto* n = o.network->getNodeWithId("embedded");
    ASSERT_NE(n, nullptr) << getEmbeddingError();
    EXPECT_TRUE(getEmbeddingError().isEmpty());
    ASSERT_EQ(n->getNumParameters(), 2);
    EXPECT_EQ(n->getParameterFromIndex(0)->getId(), "Gain");
    EXPECT_EQ(n->getParameterFromIndex(1)->getId(), "Mix");
    EXPECT_NE(n->getEmbeddedNetwork(), nullptr);
    EXPECT_EQ(o.holder.getNumEmbeddedNetworks(), 1);

    o.network->setNumChannels(2);
    o.network->prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> b(2, 64);
    b.clear();
    // Only the left channel is filled. The embedded multiplier turns 1.0 into 1.0 * 0.5 = 0.5,
    // while an embedded network that did not run would leave 1.0.
    juce::FloatVectorOperations::fill(b.getWritePointer(0), 1.0f, 64);
    o.network->process(b);
    EXPECT_FLOAT_EQ(b.getSample(0, 10), 0.5f) << "the embedded network's mul ran";

    // Without "Parameters" the node has none.
    EmbeddedFactoryScope plain({ { "bare", stored("bare", node("container.chain", "bare", { mul("m", 1.0) })) } });
    Outer p(node("project.bare", "embedded"));
    ASSERT_NE(p.network->getNodeWithId("embedded"), nullptr);
    EXPECT_EQ(p.network->getNodeWithId("embedded")->getNumParameters(), 0);
}

TEST(EmbeddedNetworks, ANetworkThatEmbedsItselfIsRefusedInsteadOfRecursing)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<juce::String, juce::String>> entries;
        const char* top;
    };

    const Case cases[] = {
        { "directly", { { "self", stored("self", node("container.chain", "self", { node("project.self", "again") })) } }, "project.self" },
        { "through another",
          { { "a", stored("a", node("container.chain", "a", { node("project.b", "toB") })) },
            { "b", stored("b", node("container.chain", "b", { node("project.a", "toA") })) } },
          "project.a" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EmbeddedFactoryScope scope(c.entries);
        Outer o(node(c.top, "embedded"));
        // The refusal happens deep inside, at the inner node, yet the outermost node is missing
        // too. A network that fails to load is not embedded in part.
        EXPECT_EQ(o.network->getNodeWithId("embedded"), nullptr);
        EXPECT_TRUE(getEmbeddingError().contains("can't embed itself")) << getEmbeddingError();
    }

    // The outer network that names itself directly.
    EmbeddedFactoryScope scope({ { "outer", stored("outer", node("container.chain", "outer")) } });
    Outer o(node("project.outer", "embedded"));
    EXPECT_EQ(o.network->getNodeWithId("embedded"), nullptr);
    EXPECT_TRUE(getEmbeddingError().contains("can't embed itself"));
}

TEST(EmbeddedNetworks, DataThatIsNotANetworkIsRefused)
{
    // Covers two stages of failure: text that is not an encoded tree, and a tree that decodes
    // properly but has the type "Other".
    for (auto data : { juce::String("not base64 at all"), mivo::ValueTreeConverters::convertValueTreeToBase64(juce::ValueTree("Other")) })
    {
        EmbeddedFactoryScope scope({ { "broken", data } });
        Outer o(node("project.broken", "embedded"));
        EXPECT_EQ(o.network->getNodeWithId("embedded"), nullptr);
        EXPECT_TRUE(getEmbeddingError().contains("is not a network")) << getEmbeddingError();
    }
}
