/*
 * Tests how a holder creates, saves, restores and clears networks, and how a network switches
 * between its interpreted nodes and a compiled node with the same id. Most tests work on a
 * HolderRig; where compiled nodes are needed, the factory creator is installed before the networks
 * are made. Saved state is a "Networks" child in a processor tree, with one child per network in
 * creation order. Two tests add a second thread: one processes audio during switches, the other
 * restores a network while the test thread keeps handling messages.
 */
#include "common/RealtimeGuard.h"
#include "common/TestHelpers.h"
#include "dsp_network/holder/HolderTestHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
struct HolderRig
{
    explicit HolderRig (bool poly = false) : holder (&mc, poly) {}

    struct PolyHolder : public DspNetwork::Holder
    {
        PolyHolder (mivo::MainController* mc, bool p) : DspNetwork::Holder (mc), poly (p) {}
        // The base constructor cannot see this override, because virtual calls made there stay in
        // the base class and poly is not set yet. The answer counts only once construction is
        // finished.
        bool isPolyphonic() const override { return poly; }
        const bool poly;
    };

    // Declared before the holder, since members are built in order and destroyed in reverse: the
    // controller exists when the holder receives its address and outlives it.
    NetworkController mc;
    PolyHolder holder;
};

/** A compiled node whose creation off the message thread asks the message thread to run a
    callback and waits up to 5 s for it: a build that holds the message thread waits in vain. */
struct MessageThreadProbe
{
    static juce::Identifier getStaticId() { return "probe"; }

    MessageThreadProbe()
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();

        // On the message thread the wait below would block the very thread that has to answer, so
        // such a probe returns at once and is not counted.
        if (mm == nullptr || mm->isThisTheMessageThread())
            return;

        ++created;
        // Shared with the callback, which may run after the wait has given up and the constructor
        // has returned. A flag on the stack would be gone by then.
        auto ran = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([ran] { ran->store (true); });

        // Up to 30 s: a sanitizer build on a busy machine can take seconds to reach a queued call,
        // while a message thread that waits for the build never answers.
        for (int i = 0; i < 3000 && ! ran->load(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        if (ran->load())
            ++answered;
    }

    void prepare (PrepareSpecs) {}
    void reset() {}
    void process (ProcessDataDyn&) {}

    // Static because the factory creates the probes and the test holds none of them. The values
    // survive from one use to the next, so a test resets them first.
    static inline std::atomic<int> created { 0 }, answered { 0 };
};

// Only the address of this object matters to the tests, which check whether a network's voice
// handler holds it.
struct CountingResetter : public snex::Types::VoiceResetter
{
    void resetVoice (bool, int) override {}
    int getNumActiveVoices() const override { return 0; }
};
} // namespace

TEST (NetworkHolder, GetOrCreateMakesAChainNetworkOnceAndMakesItActive)
{
    HolderRig r;
    auto* fx = r.holder.getOrCreate ("fx");
    ASSERT_NE (fx, nullptr);

    auto* root = fx->getRootNode();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getFactoryPath(), "container.chain");
    EXPECT_EQ (root->getId(), "fx");
    EXPECT_EQ (r.holder.getIdList(), juce::StringArray ("fx"));
    EXPECT_EQ (r.holder.getActiveNetwork(), fx);

    // Creating a network makes it active, and so does asking for an existing id: the second
    // request for "fx" returns the same object and switches back to it, leaving the count at 2.
    auto* other = r.holder.getOrCreate ("other");
    EXPECT_EQ (r.holder.getActiveNetwork(), other);
    EXPECT_EQ (r.holder.getOrCreate ("fx"), fx);
    EXPECT_EQ (r.holder.getActiveNetwork(), fx);
    EXPECT_EQ (r.holder.getNumNetworks(), 2);
}

TEST (NetworkHolder, SavedNetworksComeBackAndTheLastIsActive)
{
    juce::ValueTree state ("Processor");

    {
        // This rig is gone before the restore starts, so whatever comes back can only come from
        // the saved tree.
        HolderRig r;
        r.holder.getOrCreate ("first");
        auto* second = r.holder.getOrCreate ("second");
        EXPECT_NE (second->createAndAdd ("math.add", "adder", "second").getObject(), nullptr);

        r.holder.saveNetworks (state);
    }

    auto list = state.getChildWithName ("Networks");
    ASSERT_TRUE (list.isValid());
    ASSERT_EQ (list.getNumChildren(), 2);
    EXPECT_EQ (list.getChild (1)[GraphIds::ID].toString(), "second");

    HolderRig restored;
    // Present before the restore and missing from the id list afterwards, which shows that
    // restoring replaces the holder's networks instead of adding to them.
    restored.holder.getOrCreate ("old");
    restored.holder.restoreNetworks (state);

    EXPECT_EQ (restored.holder.getIdList(), juce::StringArray ("first", "second"));
    auto* active = restored.holder.getActiveNetwork();
    ASSERT_NE (active, nullptr);
    EXPECT_EQ (active->getId(), "second");
    EXPECT_NE (active->getNodeWithId ("adder"), nullptr);

    // The restored trees are copies: editing them leaves the saved state alone.
    active->getValueTree().setProperty ("Marker", 1, nullptr);
    EXPECT_FALSE (list.getChild (1).hasProperty ("Marker"));
}

TEST (NetworkHolder, StatesWithoutNetworksOrWithUnknownStoredIds)
{
    HolderRig r;
    r.holder.getOrCreate ("kept");
    // With no "Networks" child there is nothing to restore, and the existing networks stay. This
    // differs from a "Networks" child that is present but empty, which removes them.
    r.holder.restoreNetworks (juce::ValueTree ("Processor"));
    EXPECT_EQ (r.holder.getIdList(), juce::StringArray ("kept"));

    HolderRig r2;
    juce::ValueTree empty ("Processor");
    // A holder without networks adds no "Networks" child at all, so this saved state would also
    // leave another holder's networks alone when restored.
    r2.holder.saveNetworks (empty);
    EXPECT_FALSE (empty.getChildWithName ("Networks").isValid());

    // A child with only an "ID" names a network stored with the product; an unknown one gives a
    // network without a root node.
    juce::ValueTree state ("Processor");
    juce::ValueTree list ("Networks");
    juce::ValueTree ref (GraphIds::Network);
    ref.setProperty (GraphIds::ID, "NotStored", nullptr);
    list.addChild (ref, -1, nullptr);
    state.addChild (list, -1, nullptr);

    r.holder.restoreNetworks (state);
    ASSERT_EQ (r.holder.getNumNetworks(), 1);
    EXPECT_EQ (r.holder.getNetwork (0)->getRootNode(), nullptr);

    // It keeps its id, and a save writes the reference back.
    EXPECT_EQ (r.holder.getIdList(), juce::StringArray ("NotStored"));
    juce::ValueTree saved ("Processor");
    r.holder.saveNetworks (saved);
    EXPECT_EQ (saved.getChildWithName ("Networks").getChild (0)[GraphIds::ID].toString(), "NotStored");
}

TEST (NetworkHolder, ClearingAndDestroyingReleaseTheNetworks)
{
    // Networks are reference counted, and a weak reference turns null only when the last owner
    // lets go. Keeping a strong pointer here would hold the network alive and defeat both checks.
    juce::WeakReference<DspNetwork> weak;

    {
        HolderRig r;
        weak = r.holder.getOrCreate ("fx");
        r.holder.clearAllNetworks();
        EXPECT_EQ (r.holder.getActiveNetwork(), nullptr);
        EXPECT_EQ (weak.get(), nullptr);

        // The second way to release: no explicit clear, just the holder's destructor at the end of
        // this scope.
        weak = r.holder.getOrCreate ("again");
    }

    EXPECT_EQ (weak.get(), nullptr);
}

TEST (NetworkHolder, ThePolyphonicHolderPassesItsVoiceResetterOn)
{
    // Declared before both rigs so that it is destroyed after them, as the polyphonic networks'
    // handler holds its address.
    CountingResetter resetter;

    HolderRig mono;
    auto* m = mono.holder.getOrCreate ("m");
    mono.holder.setVoiceKiller (&resetter);
    // A monophonic holder accepts the call but hands nothing to its network.
    EXPECT_EQ (m->getPolyHandler().getVoiceResetter(), nullptr);

    HolderRig poly (true);
    auto* p = poly.holder.getOrCreate ("p");
    EXPECT_TRUE (p->isPolyphonic());
    poly.holder.setVoiceKiller (&resetter);
    EXPECT_EQ (p->getPolyHandler().getVoiceResetter(), &resetter);

    // Networks made later get it at creation.
    auto* q = poly.holder.getOrCreate ("q");
    EXPECT_EQ (q->getPolyHandler().getVoiceResetter(), &resetter);
}

TEST (NetworkHolder, ParameterQueriesGoToTheActiveNetworkWhileItForwardsControls)
{
    HolderRig r;
    // Stands for the caller's own handler, returned whenever no network takes the controls: first
    // because there is no network, later because the active one has forwarding switched off.
    DspNetwork::NetworkParameterHandler content;

    EXPECT_EQ (r.holder.getCurrentNetworkParameterHandler (&content), &content);

    auto* n = r.holder.getOrCreate ("fx");
    EXPECT_EQ (r.holder.getCurrentNetworkParameterHandler (&content), n->getCurrentParameterHandler());

    n->setForwardControlsToParameters (false);
    EXPECT_EQ (r.holder.getCurrentNetworkParameterHandler (&content), &content);
}

TEST (NetworkHolder, EmbeddedNetworksShareTheOuterVoiceHandler)
{
    HolderRig r (true);
    auto* outer = r.holder.getOrCreate ("outer");

    // Embedded networks are kept apart from the holder's own ones and counted separately, which is
    // why the two counts below can differ.
    auto* inner = r.holder.addEmbeddedNetwork (outer, networkTree ("inner", node ("container.chain", "inner")), nullptr);
    ASSERT_NE (inner, nullptr);
    EXPECT_EQ (r.holder.getNumEmbeddedNetworks(), 1);
    EXPECT_EQ (inner->parentNetwork.get(), outer);
    EXPECT_TRUE (inner->isPolyphonic());
    EXPECT_EQ (DspNetwork::Holder::getPolyHandler (inner), &outer->getPolyHandler());

    // Restoring leaves embedded networks alone.
    juce::ValueTree state ("Processor");
    // The list is present but empty, so the restore does take place: it removes "outer" and brings
    // nothing back, while the embedded count stays at 1.
    state.addChild (juce::ValueTree ("Networks"), -1, nullptr);
    r.holder.restoreNetworks (state);
    EXPECT_EQ (r.holder.getNumNetworks(), 0);
    EXPECT_EQ (r.holder.getNumEmbeddedNetworks(), 1);
}

//==============================================================================
TEST (CompiledNetworks, ANetworkNamedLikeACompiledNetworkRunsItInstead)
{
    // Declared before the rig, so the creator is in place when the networks are made and is
    // removed only after they are gone.
    ProjectFactoryScope scope;
    HolderRig r;

    auto* fx = r.holder.getOrCreate ("fx");
    auto& replacement = fx->getProjectNodeHolder();
    EXPECT_TRUE (replacement.isLoaded());
    EXPECT_TRUE (replacement.isEnabled());
    // While the compiled node is in use it is also the parameter handler, so index 0 is "Gain" and
    // index 1 is "Mix", in the order ScaleNetwork lists them.
    EXPECT_EQ (fx->getCurrentParameterHandler(), &replacement);
    EXPECT_EQ (replacement.getNumParameters(), 2);
    EXPECT_EQ (replacement.getParameterId (1), juce::Identifier ("Mix"));

    fx->setNumChannels (2);
    fx->prepareToPlay (48000.0, 128);
    replacement.setParameter (0, 0.5f);

    auto b = rampBuffer (2, 128);
    // process() writes its result into the same buffer, so the input has to be kept for the
    // comparison.
    auto copy = b;

    {
        // The guard starts after the buffers are allocated and the network is prepared, so only
        // the process() call is judged.
        mivo::test::RealtimeGuard guard;
        fx->process (b);
        EXPECT_EQ (guard.report(), mivo::test::RealtimeReport {});
    }

    // The gain was set to 0.5, so each sample should be halved. An interpreted empty chain, or a
    // compiled node still at its initial gain of 1, would leave it unchanged.
    EXPECT_FLOAT_EQ (b.getSample (1, 30), copy.getSample (1, 30) * 0.5f);

    // A network with another id stays interpreted.
    auto* other = r.holder.getOrCreate ("other");
    EXPECT_FALSE (other->getProjectNodeHolder().isLoaded());
    EXPECT_FALSE (other->getProjectNodeHolder().isEnabled());
}

TEST (CompiledNetworks, SwitchingCopiesTheParametersBothWays)
{
    ProjectFactoryScope scope;
    NetworkController mc;
    DspNetwork::Holder holder (&mc);

    // The interpreted form of "fx": a chain whose parameters match the compiled ones.
    auto rootTree = withParameter (withParameter (node ("container.chain", "fx"), "Gain", 0.0, 1.0, 0.25), "Mix", 0.0, 100.0, 40.0);
    DspNetwork::Ptr fx = new DspNetwork (&mc, &holder, networkTree ("fx", rootTree), false);
    auto* root = fx->getRootNode();

    // Containers without macro support here: give the root parameters plain targets.
    for (auto p : rootTree.getChildWithName (GraphIds::Parameters))
    {
        // Only parameters the root does not already have are added, so none appears twice and the
        // count of 2 holds either way.
        if (root->getParameterFromName (p[GraphIds::ID].toString()) == nullptr)
        {
            auto* param = new Parameter (root, p);
            root->addParameter (param);
            param->setDynamicParameter (new parameter::dynamic_base());
        }
    }

    auto& replacement = fx->getProjectNodeHolder();
    ASSERT_TRUE (replacement.isEnabled());

    // From here the interpreted side is in use. Values set on the root parameters have to reach
    // the compiled node when it is switched on again.
    fx->setUseFrozenNode (false);
    EXPECT_EQ (fx->getCurrentParameterHandler()->getNumParameters(), 2);
    root->getParameterFromName ("Gain")->setValueAsync (0.25);
    root->getParameterFromName ("Mix")->setValueAsync (40.0);

    fx->setUseFrozenNode (true);
    EXPECT_FLOAT_EQ (replacement.getParameter (0), 0.25f);
    EXPECT_FLOAT_EQ (replacement.getParameter (1), 40.0f);

    // The way back: 70 is set on the compiled node alone, while the root parameter was last set to
    // 40, so reading 70 there proves the copy.
    replacement.setParameter (1, 70.0f);
    fx->setUseFrozenNode (false);
    EXPECT_DOUBLE_EQ (root->getParameterFromName ("Mix")->getValue(), 70.0);
    EXPECT_EQ (fx->getCurrentParameterHandler()->getParameter (1), 70.0f);
}

TEST (CompiledNetworks, ProjectNodesWrapTheCompiledNetworks)
{
    ProjectFactoryScope scope;
    HolderRig r;
    auto* n = r.holder.getOrCreate ("host");

    auto fxNode = n->createAndAdd ("project.fx", "compiled", n->getId());
    // A plain compiled node arrives wrapped as an InterpretedNode. The value source, registered as
    // a modulation node, arrives as an InterpretedModNode instead.
    auto* wrapped = dynamic_cast<InterpretedNode*> (fxNode.getObject());
    ASSERT_NE (wrapped, nullptr);
    EXPECT_EQ (wrapped->getNumParameters(), 2);
    EXPECT_NE (wrapped->getParameterFromName ("Mix"), nullptr);

    auto modNode = n->createAndAdd ("project.value_source", "mod", n->getId());
    EXPECT_NE (dynamic_cast<InterpretedModNode*> (modNode.getObject()), nullptr);

    EXPECT_TRUE (n->getFactoryIds().contains ("project"));
    // An id the factory does not know gives no object, rather than an empty placeholder node.
    EXPECT_EQ (n->createAndAdd ("project.unknown", "x", n->getId()).getObject(), nullptr);
}

TEST (CompiledNetworks, SwitchingWhileAudioRunsNeverSkipsOrSilencesABlock)
{
    ProjectFactoryScope scope;
    HolderRig r;
    auto* fx = r.holder.getOrCreate ("fx");

    // Interpreted: x 0.25; compiled: x 0.5; a skipped block would come back unchanged.
    auto mul = fx->createAndAdd ("math.mul", "m", "fx");
    auto* m = dynamic_cast<NodeBase*> (mul.getObject());
    ASSERT_NE (m, nullptr);
    m->getParameterFromName ("Value")->setValueAsync (0.25);

    fx->setNumChannels (2);
    fx->prepareToPlay (48000.0, 64);
    // Set while the compiled node is in use. The interpreted chain has no gain of its own and
    // takes its factor from the multiplier, so the two sides stay distinguishable.
    fx->getProjectNodeHolder().setParameter (0, 0.5f);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, interpreted { 0 }, compiled { 0 }, other { 0 };

    std::thread audio ([&]
    {
        while (! stop)
        {
            // Filled anew for each block, because process() overwrites it and the next result must
            // be measured against a known input.
            auto b = rampBuffer (2, 64);
            const float in = b.getSample (0, 50);
            fx->process (b);
            const float out = b.getSample (0, 50);
            ++blocks;

            // Exact comparison works because 0.25 and 0.5 are powers of two, so the products carry
            // no rounding. An unchanged or silent block, or a blend of both sides, lands in the
            // last counter.
            if (out == in * 0.25f)
                ++interpreted;
            else if (out == in * 0.5f)
                ++compiled;
            else
                ++other;
        }
    });

    // Waits until audio is really running; otherwise the first switches could be over before the
    // thread has processed anything.
    while (blocks.load() == 0)
        std::this_thread::yield();

    for (int i = 0; i < 100; ++i)
    {
        // Even rounds select the compiled node and odd rounds the interpreted chain, 50 of each.
        fx->setUseFrozenNode (i % 2 == 0);

        // A few blocks on each side before the next switch.
        const int seen = blocks.load();

        // The first of the three blocks may have begun before the switch. With seen at 10, block
        // 11 can still belong to the old side, but blocks 12 and 13 start after it.
        while (blocks.load() < seen + 3)
            std::this_thread::yield();
    }

    stop = true;
    audio.join();

    // 100 switches with at least three blocks each give the lower bound of 300.
    EXPECT_GE (blocks.load(), 300);
    EXPECT_EQ (other.load(), 0);
    EXPECT_GT (interpreted.load(), 0);
    EXPECT_GT (compiled.load(), 0);
}

TEST (NetworkHolder, ALargeNetworkRestoredOnAnotherThreadLeavesTheMessageThreadRunning)
{
    mivo::FrontendHostFactory::setStaticFactoryCreator ([]
    {
        auto f = std::make_unique<dll::StaticLibraryHostFactory>();
        f->registerNode<MessageThreadProbe> ("probe");
        return f;
    });

    // A destructor does the reset, so it also happens when an ASSERT leaves the test early. It
    // stands before the rig, which is therefore destroyed first.
    struct FactoryReset
    {
        ~FactoryReset() { mivo::FrontendHostFactory::setStaticFactoryCreator (nullptr); }
    } factoryReset;

    // 1500 math nodes, with a probe at the start, in the middle and at the end of the build.
    constexpr int numNodes = 1500;
    juce::ValueTree nodes (GraphIds::Nodes);

    for (int i = 0; i < numNodes; ++i)
    {
        // 1500 / 2 is 750, so probes go in front of add0 and add750. With the one appended after
        // the loop that makes three.
        if (i % (numNodes / 2) == 0)
            nodes.addChild (node ("project.probe", "probe" + juce::String (i)), -1, nullptr);

        // Each node adds 0, so the signal passes unchanged until one of them is given another
        // value.
        nodes.addChild (mathNode ("add", "add" + juce::String (i), 0.0), -1, nullptr);
    }

    nodes.addChild (node ("project.probe", "probe_end"), -1, nullptr);
    auto root = node ("container.chain", "big");
    root.addChild (nodes, -1, nullptr);

    juce::ValueTree state ("Processor");
    juce::ValueTree list ("Networks");
    list.addChild (networkTree ("big", root), -1, nullptr);
    state.addChild (list, -1, nullptr);

    HolderRig r;
    MessageThreadProbe::created = 0;
    MessageThreadProbe::answered = 0;
    std::atomic<bool> done { false };

    std::thread loader ([&]
    {
        r.holder.restoreNetworks (state);
        done = true;
    });

    // This thread has to keep handling messages, because the probes on the loader thread wait for
    // their callbacks. Joining straight away would leave them unanswered.
    const bool finished = mivo::test::pumpUntil ([&] { return done.load(); }, 120000);
    // Joined before the assertion: leaving the test with a joinable std::thread would end the
    // whole program.
    loader.join();
    ASSERT_TRUE (finished);

    // Every probe was answered while the build went on.
    EXPECT_GE (MessageThreadProbe::created.load(), 3);
    EXPECT_EQ (MessageThreadProbe::answered.load(), MessageThreadProbe::created.load());

    // The network was handed over complete, with its defaults, and runs.
    ASSERT_EQ (r.holder.getNumNetworks(), 1);
    auto* n = r.holder.getNetwork (0);
    EXPECT_EQ (r.holder.getActiveNetwork(), n);
    EXPECT_EQ ((int) n->getValueTree()[GraphIds::CompileChannelAmount], 2);
    auto* last = n->getNodeWithId ("add" + juce::String (numNodes - 1));
    ASSERT_NE (last, nullptr);
    // The last node being in the signal path shows that the chain was linked to its end, not just
    // that the node exists.
    EXPECT_TRUE (n->isInSignalPath (last));

    n->setNumChannels (1);
    n->prepareToPlay (48000.0, 16);
    // With silent input and 1499 nodes adding 0, the one node set to 0.5 alone determines the
    // output, which is exactly 0.5.
    n->getNodeWithId ("add7")->getParameterFromName ("Value")->setValueSync (0.5);
    juce::AudioBuffer<float> b (1, 16);
    b.clear();
    n->process (b);
    EXPECT_EQ (b.getSample (0, 0), 0.5f);
}
