// Input: the text on the system clipboard when the graph editor pastes a node snippet. The
// reader checks the text before anything is built; a snippet that passes is inserted into a
// network twice (the second time under fresh ids), prepared, processed, undone and cleared.

#include "FuzzSupport.h"

#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "dsp_network/editor/graph/NodeClipboard.h"
#include "dsp_network/network/DspNetwork.h"
#include "modules/synths/ModulatorSynthChain.h"

namespace
{
struct ClipboardController : public mivo::MainController
{
    ClipboardController() : root (this, "Root") {}
    ~ClipboardController() override
    {
        setIsBeingDeleted();
        getKillStateHandler().setState (mivo::MainController::KillStateHandler::ShutDown);
    }

    mivo::ModulatorSynthChain* getMainSynthChain() override { return &root; }
    const mivo::ModulatorSynthChain* getMainSynthChain() const override { return &root; }

    mivo::ModulatorSynthChain root;
};

struct ClipboardHolder : public scriptnode::DspNetwork::Holder
{
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace scriptnode;
    mivo::fuzz::initialiseOnce();

    const auto tree = NodeClipboard::fromText (mivo::fuzz::toText (data, size));

    if (! tree.isValid())
        return 0;

    ClipboardController controller;
    ClipboardHolder holder;

    {
        juce::ValueTree networkTree (GraphIds::Network);
        networkTree.setProperty (GraphIds::ID, "paste", nullptr);
        juce::ValueTree root (GraphIds::Node);
        root.setProperty (GraphIds::ID, "paste", nullptr);
        root.setProperty (GraphIds::FactoryPath, "container.chain", nullptr);
        networkTree.addChild (root, -1, nullptr);

        DspNetwork::Ptr network (new DspNetwork (&controller, &holder, networkTree, false));
        network->setEnableUndoManager (true);

        NodeClipboard::insertTree (*network, network->getRootNode(), tree, -1);
        NodeClipboard::insertTree (*network, network->getRootNode(), tree, 0);

        network->setNumChannels (2);
        network->prepareToPlay (44100.0, 64);
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        network->process (buffer);

        network->undo();
        network->process (buffer);
        network->clear (true, true);
    }

    mivo::fuzz::dispatchPendingMessages();
    return 0;
}
