#include "modules/effects/HardcodedPolyphonicFX.h"

namespace mivo
{
using VoiceSetter = snex::Types::PolyHandler::ScopedVoiceSetter;

HardcodedPolyphonicFX::HardcodedPolyphonicFX(MainController* mc, const juce::String& id, int numVoices, project::Factory* networks)
    : VoiceEffectProcessor(mc, id, numVoices), HardcodedSwappableEffect(mc, true, networks)
{
    // Per-voice state cannot be crossfaded with one fade for all voices: swaps are immediate.
    crossfadeSwaps = false;

    matrix.setOwnerProcessor(this);
    matrix.resetConnections();
    matrix.setNumAllowedConnections(-1);

    getVoiceIndexHandler().setVoiceResetter(this);

    finaliseModulationChains();
    channelCountMatches = checkChannelCount();
}

HardcodedPolyphonicFX::~HardcodedPolyphonicFX()
{
    getVoiceIndexHandler().setVoiceResetter(nullptr);
    numActiveVoices = 0;
    masterReference.clear();
}

void HardcodedPolyphonicFX::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    VoiceEffectProcessor::prepareToPlay(sampleRate, samplesPerBlock);
    prepareHost(sampleRate, samplesPerBlock);
}

bool HardcodedPolyphonicFX::checkChannelCount()
{
    // The network's channels are the destinations of the connected sources, in source order.
    numRoutedChannels = 0;

    for (int s = 0; s < matrix.getNumSourceChannels() && numRoutedChannels < scriptnode::NumMaxChannels; ++s)
    {
        const int d = matrix.getConnectionForSourceChannel(s);

        if (d != -1 && d < matrix.getNumDestinationChannels())
            routedChannels[numRoutedChannels++] = d;
    }

    return HardcodedSwappableEffect::checkChannelCount();
}

void HardcodedPolyphonicFX::connectionChanged()
{
    mivo::ReadWriteSpinLock::ScopedWriteLock sl(networkLock);
    const bool matchedBefore = channelCountMatches;
    channelCountMatches = checkChannelCount();

    // A network loaded while the routing did not fit was never prepared for it.
    if (channelCountMatches && ! matchedBefore && ! prepareNetwork(network.get(), numRoutedChannels))
        channelCountMatches = false;
}

void HardcodedPolyphonicFX::setAttributeNames(const juce::StringArray& ids)
{
    parameterNames.clearQuick();

    for (const auto& id : ids)
        parameterNames.add(juce::Identifier(id));
}

// Voices ---------------------------------------------------------------------------------------

int HardcodedPolyphonicFX::findVoice(int voiceIndex) const noexcept
{
    for (int i = 0; i < numActiveVoices; ++i)
        if (activeVoiceStack[(size_t) i].voiceIndex == voiceIndex)
            return i;

    return -1;
}

void HardcodedPolyphonicFX::removeVoice(int voiceIndex) noexcept
{
    const int i = findVoice(voiceIndex);

    if (i == -1)
        return;

    const int last = numActiveVoices - 1;
    activeVoiceStack[(size_t) i] = activeVoiceStack[(size_t) last];
    activeVoiceStack[(size_t) last] = {};
    numActiveVoices = last;
}

void HardcodedPolyphonicFX::startVoice(int voiceIndex, const MivoEvent& noteOn)
{
    mivo::ReadWriteSpinLock::ScopedReadLock sl(networkLock);

    VoiceEffectProcessor::startVoice(voiceIndex, noteOn);

    if (juce::isPositiveAndBelow(voiceIndex, StackSize))
        endedVoices[(size_t) voiceIndex] = false;

    if (! isNetworkRunnable())
        return;

    // A voice started again without a reset keeps its one entry, so it cannot stay on the
    // stack after its end.
    if (const int existing = findVoice(voiceIndex); existing != -1)
    {
        activeVoiceStack[(size_t) existing].noteOn = noteOn;
    }
    else
    {
        activeVoiceStack[(size_t) numActiveVoices] = { voiceIndex, noteOn };
        numActiveVoices = juce::jmin(numActiveVoices + 1, MaxActiveVoices);
    }

    VoiceSetter vs(getVoiceIndexHandler(), voiceIndex);

    const int previous = voiceBeingStarted;
    voiceBeingStarted = voiceIndex;
    network->reset();
    voiceBeingStarted = previous;

    auto copy = noteOn;
    network->handleMivoEvent(copy);
}

void HardcodedPolyphonicFX::renderVoice(int voiceIndex, juce::AudioSampleBuffer& b, int startSample, int numSamples)
{
    mivo::ReadWriteSpinLock::ScopedReadLock sl(networkLock);
    VoiceSetter vs(getVoiceIndexHandler(), voiceIndex);

    const bool processed = renderNetwork(b, nullptr, 0, startSample, numSamples);

    if (matrix.anyChannelHasPeakListener())
        matrix.setGainValuesFromBuffers(b, b, false);

    // The generator keeps the voice only while the network has not ended it.
    tailActive = processed && findVoice(voiceIndex) != -1;

    if (juce::isPositiveAndBelow(voiceIndex, StackSize))
        endedVoices[(size_t) voiceIndex] = processed && ! tailActive;
}

void HardcodedPolyphonicFX::applyEffect(int voiceIndex, juce::AudioSampleBuffer& b, int startSample, int numSamples)
{
    renderVoice(voiceIndex, b, startSample, numSamples);
}

void HardcodedPolyphonicFX::processNetwork(scriptnode::ProcessDataDyn& d)
{
    const int v = getVoiceIndexHandler().getCurrentVoiceIndexRaw();
    juce::AudioSampleBuffer view(d.getRawDataPointers(), d.getNumChannels(), d.getNumSamples());

    if (checkVoiceSuspension(v, view))
        return;

    network->process(d);
    updateVoiceTailState(v, view);
}

void HardcodedPolyphonicFX::resetVoice(int voiceIndex)
{
    VoiceEffectProcessor::resetVoice(voiceIndex);
    removeVoice(voiceIndex);
}

void HardcodedPolyphonicFX::resetVoice(bool allVoices, int voiceIndex)
{
    if (! allVoices)
    {
        removeVoice(voiceIndex);
        return;
    }

    for (auto& v : activeVoiceStack)
        v = {};

    numActiveVoices = 0;
}

// Events ---------------------------------------------------------------------------------------

void HardcodedPolyphonicFX::sendToVoice(int voiceIndex, const MivoEvent& e)
{
    VoiceSetter vs(getVoiceIndexHandler(), voiceIndex);
    auto copy = e;
    network->handleMivoEvent(copy);
}

void HardcodedPolyphonicFX::handleMivoEvent(const MivoEvent& e)
{
    if (e.isNoteOn())
        return;

    mivo::ReadWriteSpinLock::ScopedReadLock sl(networkLock);

    if (! isNetworkRunnable())
        return;

    const bool channelEvent = e.isController() || e.isPitchWheel() || e.isAftertouch();

    if (channelEvent && numActiveVoices == 0)
    {
        sendToVoice(-1, e);
        return;
    }

    // Backwards: a voice the network ends during the delivery is replaced by the last entry,
    // which has been served already.
    for (int i = numActiveVoices - 1; i >= 0; --i)
    {
        if (i >= numActiveVoices)
            continue;

        const auto entry = activeVoiceStack[(size_t) i];

        if (e.isNoteOff())
        {
            if (entry.noteOn.getEventId() == e.getEventId())
                sendToVoice(entry.voiceIndex, e);
        }
        else if (e.isAllNotesOff())
        {
            auto off = entry.noteOn;
            off.setType(MivoEvent::Type::NoteOff);
            off.setVelocity(0);
            sendToVoice(entry.voiceIndex, off);
        }
        else if (channelEvent)
        {
            if (entry.noteOn.getChannel() == e.getChannel())
                sendToVoice(entry.voiceIndex, e);
        }
        else
        {
            sendToVoice(entry.voiceIndex, e);
        }
    }
}

// State ----------------------------------------------------------------------------------------

juce::ValueTree HardcodedPolyphonicFX::exportAsValueTree() const
{
    auto v = VoiceEffectProcessor::exportAsValueTree();
    v.addChild(matrix.exportAsValueTree(), -1, nullptr);
    return writeNetworkState(v);
}

void HardcodedPolyphonicFX::restoreFromValueTree(const juce::ValueTree& v)
{
    VoiceEffectProcessor::restoreFromValueTree(v);

    const auto m = v.getChildWithName("RoutingMatrix");

    if (m.isValid())
    {
        matrix.restoreFromValueTree(m);
        connectionChanged();
    }

    restoreNetworkState(v);
}
} // namespace mivo
