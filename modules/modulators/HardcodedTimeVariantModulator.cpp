#include "modules/modulators/HardcodedTimeVariantModulator.h"

#include "modules/core/FactoryType.h"

namespace mivo
{
HardcodedTimeVariantModulator::HardcodedTimeVariantModulator(MainController* mc, const juce::String& id, Modulation::Mode m)
    : TimeVariantModulator(mc, id, m), HardcodedSwappableEffect(mc, false)
{
    numRoutedChannels = 1;
}

HardcodedTimeVariantModulator::~HardcodedTimeVariantModulator()
{
    masterReference.clear();
}

void HardcodedTimeVariantModulator::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    TimeVariantModulator::prepareToPlay(sampleRate, samplesPerBlock);
    prepareHost(sampleRate / 8.0, samplesPerBlock / 8);
}

void HardcodedTimeVariantModulator::calculateBlock(int startIndex, int numValues)
{
    mivo::ReadWriteSpinLock::ScopedReadLock sl(networkLock);

    if (network == nullptr || ! channelCountMatches || numValues <= 0
        || startIndex + numValues > internalBuffer.getNumSamples())
        return;

    applyPendingParameters();

    float* values = getValueBuffer() + startIndex;
    juce::FloatVectorOperations::clear(values, numValues);
    float* channels[1] = { values };
    scriptnode::ProcessDataDyn d(channels, numValues, 1);
    network->process(d);
}

void HardcodedTimeVariantModulator::setAttributeNames(const juce::StringArray& ids)
{
    parameterNames.clearQuick();

    for (const auto& id : ids)
        parameterNames.add(juce::Identifier(id));
}

juce::ValueTree HardcodedTimeVariantModulator::exportAsValueTree() const
{
    return writeNetworkState(TimeVariantModulator::exportAsValueTree());
}

void HardcodedTimeVariantModulator::restoreFromValueTree(const juce::ValueTree& v)
{
    TimeVariantModulator::restoreFromValueTree(v);
    restoreNetworkState(v);
}

namespace
{
struct Registration
{
    Registration()
    {
        ModuleCatalogue::registerType(ModuleCatalogue::TimeVariantModulators, HardcodedTimeVariantModulator::getTypeName(),
                                      "HardcodedTimeVariantModulator", [](const ModuleCatalogue::CreateArgs& a) -> Processor* {
                                          return new HardcodedTimeVariantModulator(a.mc, a.id, Modulation::Mode(juce::jlimit(0, 3, a.modulationMode)));
                                      });
    }
};

const Registration registration;
} // namespace
} // namespace mivo
