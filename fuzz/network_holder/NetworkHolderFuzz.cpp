// Input: mode byte, then a processor state as a preset or a host chunk carries it, holding
// "Networks". Mode bit 0: 0 XML text (checked before JUCE parses it), 1 JUCE's binary value-tree
// format (checked reader); bit 1: polyphonic holder. The holder restores its networks from it
// (connection lists, output lists and complex-data slots come with the trees; a compiled stand-in
// with a table and a slider pack is offered as "project.data" and a modulation source as
// "project.mod"), prepares and processes each, changes "Index", "EmbeddedData" and
// "NumParameters" of every slot entry, saves and restores again. Nothing of that may crash.

#include "FuzzSupport.h"

#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "dsp_network/data/ExternalData.h"
#include "dsp_network/holder/FrontendHostFactory.h"
#include "dsp_network/network/DspNetwork.h"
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
    FuzzHolder (mivo::MainController* mc, bool p) : Holder (mc), poly (p) {}
    bool isPolyphonic() const override { return poly; }
    const bool poly;
};

/** Reads its table and slider pack the way audio-thread readers must. */
struct DataReader
{
    static constexpr int NumTables = 1;
    static constexpr int NumSliderPacks = 1;

    void setExternalData (const snex::ExternalData& d, int index)
    {
        if (juce::isPositiveAndBelow (index, 2))
            views[(size_t) index] = d;
    }

    void process (scriptnode::ProcessDataDyn&)
    {
        for (auto& v : views)
        {
            snex::ScopedDataRead sl (v);

            if (sl && v.data != nullptr && (v.dataType == snex::ExternalData::DataType::Table || v.dataType == snex::ExternalData::DataType::SliderPack))
                for (int i = 0; i < v.numSamples; ++i)
                    sum += static_cast<const float*> (v.data)[i];
        }
    }

    std::array<snex::ExternalData, 2> views;
    double sum = 0.0;
};

struct ModSource
{
    static constexpr bool isNormalisedModulation() { return true; }
    int handleModulation (double& v) { v = 0.5; return 1; }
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

void touchSlots (juce::ValueTree t, int depth)
{
    if (depth > 80)
        return;

    if (t.hasProperty ("Index"))
    {
        t.setProperty ("Index", 0, nullptr);
        t.setProperty ("EmbeddedData", -1, nullptr);
        t.setProperty ("NumParameters", 3, nullptr);
        t.setProperty ("Index", -1, nullptr);
    }

    for (auto c : t)
        touchSlots (c, depth + 1);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace scriptnode;
    mivo::fuzz::initialiseOnce();

    static const bool registered = []
    {
        mivo::FrontendHostFactory::setStaticFactoryCreator ([]
        {
            auto f = std::make_unique<dll::StaticLibraryHostFactory>();
            f->registerNode<DataReader> ("data", false, { 1, 1, 0, 0, 0 });
            f->registerNode<ModSource> ("mod", true);
            return f;
        });
        return true;
    }();
    juce::ignoreUnused (registered);

    const auto input = mivo::fuzz::splitMode (data, size);
    auto state = readTree (input);

    if (! state.isValid())
        return 0;

    // One controller per input, destroyed before this returns: a controller left to the exit
    // handlers stops its loading thread after JUCE's own thread statics may be gone.
    FuzzController controller;

    {
        FuzzHolder holder (&controller, (input.mode & 2) != 0);
        holder.restoreNetworks (state);

        for (int i = 0; i < holder.getNumNetworks(); ++i)
        {
            auto* n = holder.getNetwork (i);
            n->setNumChannels (2);
            n->prepareToPlay (44100.0, 64);

            juce::AudioBuffer<float> buffer (2, 64);
            buffer.clear();
            n->process (buffer);

            touchSlots (n->getValueTree(), 0);
            n->process (buffer);
            n->setUseFrozenNode (true);
            n->setUseFrozenNode (false);
        }

        juce::ValueTree saved ("Processor");
        holder.saveNetworks (saved);
        holder.restoreNetworks (saved);
    }

    mivo::fuzz::dispatchPendingMessages();
    return 0;
}
