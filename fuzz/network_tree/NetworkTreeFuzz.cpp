// Input: mode byte, then a network tree as it comes from a file or a preset. Mode bit 0: 0 XML
// text (checked before JUCE parses it), 1 JUCE's binary value-tree format (checked reader).
// The tree is built into a network, which is then prepared, processed, reset, renamed and
// re-prepared with other channel counts; nothing of that may crash or run out of bounds.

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
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace scriptnode;
    mivo::fuzz::initialiseOnce();

    const auto input = mivo::fuzz::splitMode (data, size);
    auto tree = readTree (input);

    if (! tree.isValid())
        return 0;

    static FuzzController controller;
    FuzzHolder holder;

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
    }

    mivo::fuzz::dispatchPendingMessages();
    return 0;
}
