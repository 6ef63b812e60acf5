#include "frontend/FrontendProcessor.h"

#include "controller/BlockSizeAdapter.h"
#include "controller/KillStateHandler.h"
#include "frontend/ProductInfo.h"
#include "frontend/TemporaryRootChain.h"
#include "toolkit/compression/ZCompressor.h"

#include <cmath>
#include <cstring>

namespace mivo
{
namespace
{
const juce::Identifier controlDataId { "ControlData" };
const juce::Identifier midiChannelFilterDataId { "MidiChannelFilterData" };
const juce::Identifier programId { "Program" };
const juce::Identifier hostTempoId { "HostTempo" };
const juce::Identifier userPresetId { "UserPreset" };
const juce::Identifier versionId { "Version" };
const juce::Identifier interfaceDataId { "InterfaceData" };

// Bit 0 plus one bit per MIDI channel.
constexpr int maxMidiChannelFilterData = (1 << 17) - 1;

juce::SpinLock lastReportLock;
FrontendProcessor::PrepareReport lastReport;
} // namespace

juce::AudioProcessor::BusesProperties FrontendProcessor::createBusLayout()
{
    auto layout = BusesProperties().withOutput("Channel 1+2", juce::AudioChannelSet::stereo(), true);

    // Only the standalone application feeds audio in (its device input).
    if (juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_Standalone)
        layout = layout.withInput("Input", juce::AudioChannelSet::stereo(), true);

    return layout;
}

FrontendProcessor::FrontendProcessor()
    : juce::AudioProcessor(createBusLayout()),
      MainController(),
      rootChain(std::make_unique<TemporaryRootChain>(this, rootChainId))
{
    rootChain->setReadyToProcess(true);
}

FrontendProcessor::~FrontendProcessor()
{
    getKillStateHandler().setState(KillStateHandler::ShutDown);
    setIsBeingDeleted();

    {
        // No block may render while the chain goes away.
        const juce::ScopedLock sl(getLock());
        rootChain->setReadyToProcess(false);
    }

    rootChain.reset();
}

const juce::String FrontendProcessor::getName() const
{
    return ProductInfo::getProductName();
}

ModulatorSynthChain* FrontendProcessor::getMainSynthChain()
{
    return rootChain.get();
}

const ModulatorSynthChain* FrontendProcessor::getMainSynthChain() const
{
    return rootChain.get();
}

bool FrontendProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    if (layouts.outputBuses.size() != 1 || layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;

    for (const auto& input : layouts.inputBuses)
        if (! input.isDisabled() && input != juce::AudioChannelSet::stereo())
            return false;

    return true;
}

// Audio ----------------------------------------------------------------------------------

void FrontendProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    if (sampleRate <= 0.0 || samplesPerBlock < 1)
        return;

    // The adapter rounds up to a multiple of 8, notes whether it had to, and prepares the
    // controller with the smaller of that and the controller's maximum.
    getBlockSizeAdapter().prepareToPlay(sampleRate, samplesPerBlock);
    blockSizeRounded = getBlockSizeAdapter().wasBlockSizeRounded();

    auto report = getPrepareReport();
    report.hostSampleRate = sampleRate;
    report.hostBlockSize = samplesPerBlock;

    const juce::SpinLock::ScopedLockType sl(lastReportLock);
    lastReport = report;
}

void FrontendProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    getBlockSizeAdapter().process(buffer, midi);

    // The product has no MIDI output: whatever the engine queued for the host is dropped here.
    midi.clear();
}

void FrontendProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    buffer.clear();
    midi.clear();
    allNotesOff();
}

FrontendProcessor::PrepareReport FrontendProcessor::getPrepareReport() const
{
    PrepareReport r;
    r.hostSampleRate = getHostSampleRate();
    r.hostBlockSize = getHostBlockSize();
    r.blockSizeRounded = blockSizeRounded;
    r.controllerBlockSize = getHostBlockSize();
    r.processingBlockSize = getProcessingBlockSize();
    r.processingSampleRate = getProcessingSampleRate();
    return r;
}

FrontendProcessor::PrepareReport FrontendProcessor::getLastPrepareReportOfAnyInstance()
{
    const juce::SpinLock::ScopedLockType sl(lastReportLock);
    return lastReport;
}

// State ----------------------------------------------------------------------------------

juce::ValueTree FrontendProcessor::exportState() const
{
    juce::ValueTree state(controlDataId);

    // No interface script registers controls yet: the interface data has no children.
    state.addChild(juce::ValueTree(interfaceDataId), -1, nullptr);

    state.setProperty(midiChannelFilterDataId, midiChannelFilterData, nullptr);
    state.setProperty(programId, currentProgram, nullptr);
    state.setProperty(hostTempoId, hostTempo, nullptr);
    state.setProperty(userPresetId, juce::String(), nullptr);
    state.setProperty(versionId, ProductInfo::getVersion(), nullptr);
    return state;
}

bool FrontendProcessor::restoreState(const juce::ValueTree& state)
{
    if (! state.hasType(controlDataId))
    {
        writeToConsole("Plug-in state ignored: it is not a \"ControlData\" tree", 1);
        return false;
    }

    currentProgram = (int) state.getProperty(programId, 0);

    const int filter = (int) state.getProperty(midiChannelFilterDataId, -1);

    if (filter >= 0 && filter <= maxMidiChannelFilterData)
        midiChannelFilterData = filter;
    else if (filter != -1)
        writeToConsole("Plug-in state: MIDI channel filter " + juce::String(filter) + " is out of range, kept the current one", 1);

    const double tempo = (double) state.getProperty(hostTempoId, -1.0);
    hostTempo = std::isfinite(tempo) ? tempo : -1.0;
    return true;
}

void FrontendProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    destData.reset();
    juce::MemoryOutputStream out(destData, false);
    exportState().writeToStream(out);
    out.flush();
}

void FrontendProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // JUCE's reader trusts the sizes written in the data: check them first, and keep the
    // current state when the chunk is truncated or not ours.
    if (data == nullptr || sizeInBytes <= 0 || ! zstd::ZCompressorBase::isSafeValueTreeData(data, (size_t) sizeInBytes))
    {
        writeToConsole("Plug-in state ignored: " + juce::String(sizeInBytes) + " bytes that hold no value tree", 1);
        return;
    }

    const auto tree = juce::ValueTree::readFromData(data, (size_t) sizeInBytes);

    // The reader pads a truncated chunk with zeros; a complete chunk is exactly one tree, so
    // writing the tree again must give the same bytes.
    juce::MemoryBlock rewritten;
    {
        juce::MemoryOutputStream out(rewritten, false);
        tree.writeToStream(out);
    }

    if (! tree.isValid() || rewritten.getSize() != (size_t) sizeInBytes
        || std::memcmp(rewritten.getData(), data, (size_t) sizeInBytes) != 0)
    {
        writeToConsole("Plug-in state ignored: the chunk of " + juce::String(sizeInBytes)
                           + " bytes is truncated or has data after its tree", 1);
        return;
    }

    restoreState(tree);
}
} // namespace mivo
