#include "modules/effects/HardcodedMasterFX.h"

#include "toolkit/valuetree/BinaryTreeWriter.h"

#include <typeinfo>

namespace mivo
{
namespace
{
/** "P1 Modulation" and on: the same for every host, made once. */
const juce::StringArray& getParameterChainIds()
{
    static const juce::StringArray ids = [] {
        juce::StringArray a;

        for (int i = 0; i < HardcodedMasterFX::NumModulatedParameters; ++i)
            a.add("P" + juce::String(i + 1) + " Modulation");

        return a;
    }();

    return ids;
}
} // namespace

HardcodedMasterFX::HardcodedMasterFX(MainController* mc, const juce::String& id)
    : MasterEffectProcessor(mc, id), HardcodedSwappableEffect(mc, false)
{
    using CD = ModulatorChain::Collection::ConstructionData;

    // The chains offer time-variant modulators only.
    modChains.reserveRecords((size_t) NumModulatedParameters);

    for (const auto& chainId : getParameterChainIds())
        modChains.addChainRecord(CD { this, chainId, ModulatorChain::Collection::Type::TimeVariantOnly, Modulation::GainMode });

    // Most slots never modulate: a chain is made when something first asks for it.
    finaliseModulationChains(true);
    connectionChanged();
}

HardcodedMasterFX::~HardcodedMasterFX()
{
    masterReference.clear();
}

void HardcodedMasterFX::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay(sampleRate, samplesPerBlock);
    prepareHost(sampleRate, samplesPerBlock);
}

bool HardcodedMasterFX::checkChannelCount()
{
    const int l = getLeftSourceChannel();
    const int r = getRightSourceChannel();
    numRoutedChannels = (l != -1 && r != -1 && l != r) ? 2 : ((l != -1 || r != -1) ? 1 : 0);
    return HardcodedSwappableEffect::checkChannelCount();
}

void HardcodedMasterFX::connectionChanged()
{
    mivo::ReadWriteSpinLock::ScopedWriteLock sl(networkLock);
    channelCountMatches = checkChannelCount();
}

void HardcodedMasterFX::setAttributeNames(const juce::StringArray& ids)
{
    parameterNames.clearQuick();

    for (const auto& id : ids)
        parameterNames.add(juce::Identifier(id));
}

void HardcodedMasterFX::networkChanged()
{
    // A chain that crosses 0 adds (a bipolar parameter), the others scale.
    mivo::ReadWriteSpinLock::ScopedReadLock sl(networkLock);

    if (network == nullptr)
        return;

    for (const auto& p : network->getParameterList())
        if (juce::isPositiveAndBelow(p.index, NumModulatedParameters))
            modChains.setMode(p.index, p.min < 0.0f && p.max > 0.0f ? Modulation::PanMode : Modulation::GainMode);

    for (auto& m : modulated)
        m = false;
}

void HardcodedMasterFX::applyEffect(juce::AudioSampleBuffer& b, int startSample, int numSamples)
{
    mivo::ReadWriteSpinLock::ScopedReadLock sl(networkLock);

    if (network != nullptr && channelCountMatches)
    {
        // The values set during the last block first: the modulation below starts from them.
        applyPendingParameters();

        const auto& list = network->getParameterList();
        const int n = juce::jmin(NumModulatedParameters, list.size());

        for (int i = 0; i < n; ++i)
        {
            auto* chain = modChains.getChain(i);
            const auto& p = list.getReference(i);
            const bool active = chain != nullptr && chain->isActive();

            // Chains without modulators leave the parameter alone, apart from giving it back its
            // own value once the modulation stops.
            if (! active)
            {
                if (modulated[i])
                {
                    p.callback.call(getNetworkParameter(i));
                    modulated[i] = false;
                }

                continue;
            }

            modulated[i] = true;
            const float g = getModulationValue(i, startSample);
            const double v = getNetworkParameter(i);

            if (chain->getMode() == Modulation::PanMode)
                p.callback.call(v * g);
            else
            {
                const auto range = p.getRange();
                p.callback.call(range.convertFrom0to1(range.convertTo0to1(v, false) * g, false));
            }
        }
    }

    // Events reach the network through handleMivoEvent, before the block.
    renderNetwork(b, nullptr, 0, startSample, numSamples);
}

juce::ValueTree HardcodedMasterFX::exportAsValueTree() const
{
    return writeNetworkState(MasterEffectProcessor::exportAsValueTree());
}

void HardcodedMasterFX::writeExportedState(ValueTreeConverters::BinaryTreeWriter& writer) const
{
    if (! writeStateStraight(writer, true))
        MasterEffectProcessor::writeExportedState(writer);
}

bool HardcodedMasterFX::writeStateStraight(ValueTreeConverters::BinaryTreeWriter& writer, bool withEditorStates) const
{
    // Only this class's export: one derived from it may add to the tree.
    if (typeid(*this) != typeid(HardcodedMasterFX))
        return false;

    // The module's tree as exportAsValueTree makes it: the common node with the network's
    // properties after the module's own three, then the routing matrix after the child list.
    static const juce::Array<juce::Identifier> ownProperties { MIVO_STATIC_ID("Type"), MIVO_STATIC_ID("ID"), MIVO_STATIC_ID("Bypassed") };

    if (! writeNetworkProperties(writer, ownProperties, [&](int n) { startExportedNode(writer, n); }))
        return false;

    writeExportedChildren(writer, withEditorStates, 1);
    getMatrix().writeState(writer);
    return true;
}

void HardcodedMasterFX::restoreFromValueTree(const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreFromValueTree(v);
    restoreNetworkState(v);
}
} // namespace mivo
