// Input: mode byte, then a network tree as it comes from a file or a preset. Mode bit 0: 0 XML
// text (checked before JUCE parses it), 1 JUCE's binary value-tree format (checked reader).
// The tree is built into a network, which is then prepared, processed, reset, renamed and
// re-prepared with other channel counts; nothing of that may crash or run out of bounds. The
// same tree then comes back as a script object ({FactoryPath, ID, Nodes}) through createFromJSON.

#include "FuzzSupport.h"

#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "dsp_network/network/DspNetwork.h"
#include "dsp_network/network/NodeParameter.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "toolkit/text/CheckedText.h"
#include "toolkit/valuetree/BinaryValueTreeCheck.h"

namespace
{
struct FuzzController : public mivo::MainController
{
    FuzzController() : root (this, "Root") {}
    ~FuzzController() override
    {
        setIsBeingDeleted();
        getKillStateHandler().setState (mivo::MainController::KillStateHandler::ShutDown);
    }

    mivo::ModulatorSynthChain* getMainSynthChain() override { return &root; }
    const mivo::ModulatorSynthChain* getMainSynthChain() const override { return &root; }

    mivo::ModulatorSynthChain root;
};

struct FuzzHolder : public scriptnode::DspNetwork::Holder
{
};

juce::ValueTree readTree (const mivo::fuzz::ModeInput& input)
{
    if ((input.mode & 1) != 0)
        return mivo::ValueTreeConverters::readBinaryValueTree (input.data, input.size);

    std::unique_ptr<juce::XmlElement> xml;

    if (mivo::CheckedText::parseXml (mivo::fuzz::toText (input.data, input.size), xml).failed() || xml == nullptr)
        return {};

    return juce::ValueTree::fromXml (*xml);
}

/** The script form of a node tree, with every property and its "Nodes" children as an array. */
juce::var toScriptObject (const juce::ValueTree& t, int depth)
{
    auto* o = new juce::DynamicObject();

    for (int i = 0; i < t.getNumProperties(); ++i)
        o->setProperty (t.getPropertyName (i), t[t.getPropertyName (i)]);

    // Deeper than the network builds anyway: the object ends there.
    if (depth < 100)
    {
        juce::Array<juce::var> children;

        for (auto c : t.getChildWithName ("Nodes"))
            children.add (toScriptObject (c, depth + 1));

        o->setProperty ("Nodes", children);
    }

    return juce::var (o);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace scriptnode;
    mivo::fuzz::initialiseOnce();

    const auto input = mivo::fuzz::splitMode (data, size);
    auto tree = readTree (input);

    if (! tree.isValid())
        return 0;

    // One controller per input, destroyed before this returns: a controller left to the exit
    // handlers stops its loading thread after JUCE's own thread statics may be gone.
    FuzzController controller;
    FuzzHolder holder;

    // Taken before the network writes its defaults into the tree.
    const auto scriptForm = toScriptObject (tree.getChild (0), 0);

    {
        DspNetwork::Ptr network (new DspNetwork (&controller, &holder, tree, (input.mode & 2) != 0));

        const int channels = 1 + (input.mode >> 2) % 4;
        network->setNumChannels (channels);
        network->prepareToPlay (44100.0, 64);

        juce::AudioBuffer<float> buffer (channels, 64);
        buffer.clear();
        network->process (buffer);
        network->reset();

        if (auto* root = network->getRootNode())
        {
            root->getValueTree().setProperty (GraphIds::ID, "renamed", nullptr);

            for (int i = 0; i < root->getNumParameters(); ++i)
                root->getParameterFromIndex (i)->setValueSync (0.5);
        }

        network->setNumChannels (2);
        network->prepareToPlay (48000.0, 1);
        network->prepareToPlay (48000.0, 128);
        juce::AudioBuffer<float> stereo (2, 128);
        stereo.clear();
        network->process (stereo);
        network->clear (true, true);

        if (auto* root = network->getRootNode())
        {
            network->createFromJSON (scriptForm, juce::var (root));
            network->createFromJSON (toScriptObject (tree, 0), "renamed");
            network->process (stereo);
            network->clear (true, true);
        }
    }

    mivo::fuzz::dispatchPendingMessages();
    return 0;
}
