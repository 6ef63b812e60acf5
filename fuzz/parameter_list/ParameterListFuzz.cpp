// Input: the text of the graph's parameter list editor as the user leaves it. It runs in a fresh
// script engine under the editor's time and memory limits; the "data" object it leaves sets the
// parameters it names on a small network, which is then processed.

#include "FuzzSupport.h"

#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "dsp_network/editor/graph/ParameterListEditor.h"
#include "dsp_network/network/DspNetwork.h"
#include "modules/synths/ModulatorSynthChain.h"

namespace
{
struct ListController : public mivo::MainController
{
    ListController() : root (this, "Root") {}
    ~ListController() override
    {
        setIsBeingDeleted();
        getKillStateHandler().setState (mivo::MainController::KillStateHandler::ShutDown);
    }

    mivo::ModulatorSynthChain* getMainSynthChain() override { return &root; }
    const mivo::ModulatorSynthChain* getMainSynthChain() const override { return &root; }

    mivo::ModulatorSynthChain root;
};

struct ListHolder : public scriptnode::DspNetwork::Holder
{
};

juce::ValueTree node (const char* path, const char* id)
{
    juce::ValueTree t ("Node");
    t.setProperty ("ID", id, nullptr);
    t.setProperty ("FactoryPath", path, nullptr);
    return t;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace scriptnode;
    mivo::fuzz::initialiseOnce();

    juce::var values;

    if (ParameterListEditor::compile (mivo::fuzz::toText (data, size), values).failed())
        return 0;

    ListController controller;
    ListHolder holder;

    {
        juce::ValueTree tree ("Network");
        tree.setProperty ("ID", "list", nullptr);
        auto root = node ("container.chain", "list");
        juce::ValueTree nodes ("Nodes");
        nodes.addChild (node ("math.add", "add"), -1, nullptr);
        nodes.addChild (node ("core.gain", "gain"), -1, nullptr);
        nodes.addChild (node ("control.normaliser", "norm"), -1, nullptr);
        root.addChild (nodes, -1, nullptr);
        tree.addChild (root, -1, nullptr);

        DspNetwork::Ptr network (new DspNetwork (&controller, &holder, tree, false));
        network->setNumChannels (2);
        network->prepareToPlay (44100.0, 64);
        ParameterListEditor::applyValues (*network, values);

        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        network->process (buffer);
    }

    return 0;
}
