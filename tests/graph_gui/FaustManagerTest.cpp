/*
 * Drives the FaustManager of a network with stub listeners that record what they are asked to
 * compile and what they are told afterwards. A compile asks the listeners in turn and stores the
 * result at once, while the notification goes out later through the message loop. That is why the
 * tests read getLastCompileResult() directly but pump messages before they look at the told list.
 */
#include "GraphTestRig.h"
#include "controller/samples/SampleManager.h"
#include "dsp_network/network/FaustManager.h"

namespace scriptnode::test
{
namespace
{
// Stands in for a node: the error it is built with is returned from each compile, and an empty one
// counts as success. Both calls are logged, so a test can tell being compiled from merely being
// notified.
struct FaustNodeStub : public DspNetwork::FaustManager::Listener
{
    explicit FaustNodeStub (juce::String e = {}) : error (std::move (e)) {}

    juce::String compileFaustFile (const juce::String& path) override
    {
        compiled.add (path);
        return error;
    }

    void faustFileCompiled (const juce::String& path, const juce::String& result) override
    {
        told.add (path + "|" + result);
    }

    juce::String error;
    juce::StringArray compiled, told;
};

struct FaustRig : public NetworkRig
{
    FaustRig() : NetworkRig (networkTree ("net", node ("container.chain", "net"))) {}
    DspNetwork::FaustManager& faust() { return network->getFaustManager(); }
};
} // namespace

// Only a dot after the last separator can start an extension, so the folder "fau.st" leaves
// "noext" whole. A dot that opens the file name is no extension either: ".hidden" stays as it is.
// Both kinds of slash count as separators.
TEST (FaustManager, DisplayNameIsTheFileNameWithoutItsExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        { "C:\\faust\\reverb.dsp", "reverb" },
        { "reverb.dsp", "reverb" },
        { "C:\\faust\\a.dsp", "a" },
        { "C:\\fau.st\\noext", "noext" },
        { "C:\\faust\\.hidden", ".hidden" },
        { "plain", "plain" },
        { "/home/me/faust/chorus.dsp", "chorus" },
        { "/home/me/fau.st/noext", "noext" },
        { "", "" },
    };

    for (auto& [path, name] : cases)
        EXPECT_EQ (DspNetwork::FaustManager::getDisplayName (path), juce::String (name)) << path;
}

TEST (FaustManager, TheFirstErrorEndsTheCompileAndEveryNodeHearsOfIt)
{
    FaustRig rig;
    FaustNodeStub ok, failing ("error A"), later ("error B");
    rig.faust().addFaustListener (&ok);
    rig.faust().addFaustListener (&failing);
    rig.faust().addFaustListener (&later);
    rig.faust().setCurrentFile ("/home/me/faust/reverb.dsp");

    // The controller runs no audio here, so the job runs at once.
    EXPECT_TRUE (rig.faust().sendCompileMessage (true));

    // ok returns an empty string, so the loop goes on; failing returns "error A" and ends it, so
    // later is not compiled and "error B" appears nowhere. All three are still told the same
    // result.
    EXPECT_EQ (rig.faust().getLastCompileResult(), "error A");
    EXPECT_EQ (ok.compiled, juce::StringArray ("/home/me/faust/reverb.dsp"));
    EXPECT_EQ (failing.compiled.size(), 1);
    EXPECT_TRUE (later.compiled.isEmpty());
    EXPECT_EQ (rig.mc.getSampleManager().getCurrentPreloadMessage(), "Compile Faust file reverb");

    // The result arrives later, on the message thread.
    EXPECT_TRUE (ok.told.isEmpty());
    mivo::test::pumpUntil ([&] { return later.told.size() == 1; });

    for (auto* n : { &ok, &failing, &later })
        EXPECT_EQ (n->told, juce::StringArray ("/home/me/faust/reverb.dsp|error A"));
}

TEST (FaustManager, ASuccessClearsTheLastErrorAndWithoutNotificationNobodyIsTold)
{
    FaustRig rig;
    FaustNodeStub node ("broken");
    rig.faust().addFaustListener (&node);
    rig.faust().setCurrentFile ("x.dsp");
    rig.faust().sendCompileMessage (false);
    EXPECT_EQ (rig.faust().getLastCompileResult(), "broken");

    // The same node now succeeds, so the second compile has to overwrite "broken" with an empty
    // result.
    node.error = {};
    rig.faust().sendCompileMessage (false);
    EXPECT_TRUE (rig.faust().getLastCompileResult().isEmpty());
    EXPECT_EQ (node.compiled.size(), 2);

    mivo::test::pumpMessages (50);
    EXPECT_TRUE (node.told.isEmpty());
}

TEST (FaustManager, ListenersAreKeptOnceAndDeadOrRemovedOnesAreSkipped)
{
    FaustRig rig;
    FaustNodeStub kept, removed;
    auto gone = std::make_unique<FaustNodeStub> ("never");

    rig.faust().addFaustListener (&kept);
    rig.faust().addFaustListener (&kept);
    rig.faust().addFaustListener (&removed);
    rig.faust().addFaustListener (gone.get());
    rig.faust().addFaustListener (nullptr);
    // Five calls give three listeners: the second &kept is a duplicate and the null pointer is
    // ignored. Removing one and deleting another without unregistering it leaves 1.
    EXPECT_EQ (rig.faust().getNumFaustListeners(), 3);

    rig.faust().removeFaustListener (&removed);
    gone = nullptr;
    EXPECT_EQ (rig.faust().getNumFaustListeners(), 1);

    rig.faust().sendCompileMessage (true);
    EXPECT_EQ (kept.compiled.size(), 1);
    EXPECT_TRUE (removed.compiled.isEmpty());
    EXPECT_TRUE (rig.faust().getLastCompileResult().isEmpty());
}

TEST (FaustManager, ANetworkDeletedBeforeTheNotificationTellsNobody)
{
    // Lives outside the block, so it outlasts the network and can show whether a late notification
    // still arrives.
    FaustNodeStub node;

    {
        FaustRig rig;
        rig.faust().addFaustListener (&node);
        rig.faust().setCurrentFile ("x.dsp");
        rig.faust().sendCompileMessage (true);
        rig.network = nullptr;
    }

    mivo::test::pumpMessages (50);
    EXPECT_EQ (node.compiled.size(), 1);
    EXPECT_TRUE (node.told.isEmpty());
}
} // namespace scriptnode::test
