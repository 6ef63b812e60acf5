#include "modules/modulators/GlobalModulators.h"

#include "controller/EngineLocks.h"
#include "controller/MainController.h"
#include "modules/synths/GlobalModulatorContainer.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo
{
namespace
{
const juce::Identifier useTableId = IdentifierTable::get("UseTable");
const juce::Identifier invertedId = IdentifierTable::get("Inverted");
const juce::Identifier connectionId = IdentifierTable::get("Connection");
const juce::Identifier tableId = IdentifierTable::get("CustomTable");

bool matchesKind(GlobalModulator::Kind k, Processor* p)
{
    // A receiver is never a source: two receivers could otherwise feed each other.
    if (dynamic_cast<GlobalModulator*>(p) != nullptr)
        return false;

    switch (k)
    {
        case GlobalModulator::VoiceStart: return dynamic_cast<VoiceStartModulator*>(p) != nullptr;
        case GlobalModulator::TimeVariant:
        case GlobalModulator::StaticTimeVariant: return dynamic_cast<TimeVariantModulator*>(p) != nullptr;
        case GlobalModulator::Envelope: return dynamic_cast<EnvelopeModulator*>(p) != nullptr;
        default: return false;
    }
}
} // namespace

// GlobalModulator --------------------------------------------------------------------------------

GlobalModulator::GlobalModulator(Kind k) : kind(k), table(new SampleLookupTable()) {}

GlobalModulator::~GlobalModulator() = default;

bool GlobalModulator::connectToGlobalModulator(const juce::String& connection)
{
    disconnect();

    auto self = asModulator();
    auto mc = self != nullptr ? self->getMainController() : nullptr;

    if (mc == nullptr || ! connection.contains(":"))
        return false;

    const auto containerId = connection.upToFirstOccurrenceOf(":", false, false);
    const auto modulatorId = connection.fromFirstOccurrenceOf(":", false, false);

    GlobalModulatorContainer* gmc = nullptr;
    Processor* found = nullptr;

    {
        ScopedEngineLock sl(*mc, LockHelpers::IteratorLock);
        gmc = dynamic_cast<GlobalModulatorContainer*>(Processor::findProcessorWithId(mc->getMainSynthChain(), containerId));

        if (gmc == nullptr)
            return false;

        for (int i = 0; i < gmc->getNumModulators(); ++i)
            if (auto m = gmc->getModulator(i); m != nullptr && m->getId() == modulatorId)
                found = m;
    }

    if (found == nullptr || found == self || ! matchesKind(kind, found))
        return false;

    container = gmc;
    source = found;
    connectionText = connection;
    return true;
}

void GlobalModulator::disconnect()
{
    container = nullptr;
    source = nullptr;
    connectionText = {};
}

bool GlobalModulator::isConnected() const
{
    return container.get() != nullptr && source.get() != nullptr;
}

GlobalModulatorContainer* GlobalModulator::getConnectedContainer() const
{
    return dynamic_cast<GlobalModulatorContainer*>(container.get());
}

Modulator* GlobalModulator::getOriginalModulator() const
{
    return dynamic_cast<Modulator*>(source.get());
}

float GlobalModulator::process(float value) const noexcept
{
    if (useTable)
        value = table->getInterpolatedValue(value, juce::dontSendNotification);

    return inverted ? 1.0f - value : value;
}

float GlobalModulator::getGlobalAttribute(int index) const
{
    return index == 0 ? (useTable ? 1.0f : 0.0f) : index == 1 ? (inverted ? 1.0f : 0.0f) : 0.0f;
}

void GlobalModulator::setGlobalAttribute(int index, float value)
{
    if (index == 0)
        useTable = value > 0.5f;
    else if (index == 1)
        inverted = value > 0.5f;
}

void GlobalModulator::saveGlobalState(juce::ValueTree& v) const
{
    v.setProperty(useTableId, useTable, nullptr);
    v.setProperty(invertedId, inverted, nullptr);
    v.setProperty(connectionId, isConnected() ? connectionText : pendingConnection, nullptr);
    v.setProperty(tableId, table->exportAsText(), nullptr);
}

void GlobalModulator::restoreGlobalState(const juce::ValueTree& v)
{
    useTable = (bool) v.getProperty(useTableId, false);
    inverted = (bool) v.getProperty(invertedId, false);
    disconnect();
    pendingConnection = v.getProperty(connectionId).toString();

    if (v.hasProperty(tableId))
        table->restoreFromText(v[tableId].toString());
}

// Receivers -----------------------------------------------------------------------------------

GlobalVoiceStartModulator::GlobalVoiceStartModulator(MainController* mc, const juce::String& id, int numVoices,
                                                     Modulation::Mode m)
    : VoiceStartModulator(mc, id, numVoices, m), GlobalModulator(VoiceStart)
{
    parameterNames.add(useTableId);
    parameterNames.add(invertedId);
}

float GlobalVoiceStartModulator::calculateVoiceStartValue(const MivoEvent& noteOn)
{
    auto gmc = getConnectedContainer();
    auto src = getOriginalModulator();

    if (gmc == nullptr || src == nullptr)
        return 1.0f;

    return process(gmc->getConstantVoiceValue(src, noteOn.getNoteNumber() + noteOn.getTransposeAmount()));
}

juce::ValueTree GlobalVoiceStartModulator::exportAsValueTree() const
{
    auto v = VoiceStartModulator::exportAsValueTree();
    saveGlobalState(v);
    return v;
}

void GlobalVoiceStartModulator::restoreFromValueTree(const juce::ValueTree& v)
{
    VoiceStartModulator::restoreFromValueTree(v);
    restoreGlobalState(v);
}

GlobalStaticTimeVariantModulator::GlobalStaticTimeVariantModulator(MainController* mc, const juce::String& id,
                                                                   int numVoices, Modulation::Mode m)
    : VoiceStartModulator(mc, id, numVoices, m), GlobalModulator(StaticTimeVariant)
{
    parameterNames.add(useTableId);
    parameterNames.add(invertedId);
}

float GlobalStaticTimeVariantModulator::calculateVoiceStartValue(const MivoEvent& noteOn)
{
    auto gmc = getConnectedContainer();
    auto src = getOriginalModulator();

    if (gmc == nullptr || src == nullptr)
        return 1.0f;

    if (auto values = gmc->getModulationValuesForModulator(src, juce::jmax(0, noteOn.getTimestamp() / 8)))
        return process(values[0]);

    return process(src->getOutputValue());
}

juce::ValueTree GlobalStaticTimeVariantModulator::exportAsValueTree() const
{
    auto v = VoiceStartModulator::exportAsValueTree();
    saveGlobalState(v);
    return v;
}

void GlobalStaticTimeVariantModulator::restoreFromValueTree(const juce::ValueTree& v)
{
    VoiceStartModulator::restoreFromValueTree(v);
    restoreGlobalState(v);
}

GlobalTimeVariantModulator::GlobalTimeVariantModulator(MainController* mc, const juce::String& id, Modulation::Mode m)
    : TimeVariantModulator(mc, id, m), GlobalModulator(TimeVariant)
{
    parameterNames.add(useTableId);
    parameterNames.add(invertedId);
}

void GlobalTimeVariantModulator::calculateBlock(int startIndex, int numValues)
{
    auto d = getValueBuffer() + startIndex;
    auto gmc = getConnectedContainer();
    auto src = getOriginalModulator();
    const float* values = (gmc != nullptr && src != nullptr) ? gmc->getModulationValuesForModulator(src, startIndex) : nullptr;

    if (values == nullptr)
    {
        juce::FloatVectorOperations::fill(d, process(1.0f), numValues);
        return;
    }

    for (int i = 0; i < numValues; ++i)
        d[i] = process(values[i]);
}

juce::ValueTree GlobalTimeVariantModulator::exportAsValueTree() const
{
    auto v = TimeVariantModulator::exportAsValueTree();
    saveGlobalState(v);
    return v;
}

void GlobalTimeVariantModulator::restoreFromValueTree(const juce::ValueTree& v)
{
    TimeVariantModulator::restoreFromValueTree(v);
    restoreGlobalState(v);
}

GlobalEnvelopeModulator::GlobalEnvelopeModulator(MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m)
    : EnvelopeModulator(mc, id, numVoices, m), GlobalModulator(Envelope)
{
    // The receiver's attributes replace the envelope's mono and retrigger switches.
    parameterNames.clear();
    parameterNames.add(useTableId);
    parameterNames.add(invertedId);
}

EnvelopeModulator::ModulatorState* GlobalEnvelopeModulator::createSubclassedState(int voiceIndex) const
{
    return new VoiceState(voiceIndex);
}

float GlobalEnvelopeModulator::getCurrentValue() const
{
    auto src = getOriginalModulator();
    return process(src != nullptr && getConnectedContainer() != nullptr ? juce::jlimit(0.0f, 1.0f, src->getOutputValue()) : 1.0f);
}

float GlobalEnvelopeModulator::startVoice(int voiceIndex)
{
    if (auto s = static_cast<VoiceState*>(getState(voiceIndex)))
        s->playing = true;

    return getCurrentValue();
}

void GlobalEnvelopeModulator::stopVoice(int voiceIndex)
{
    if (auto s = static_cast<VoiceState*>(getState(voiceIndex)))
        s->playing = false;
}

bool GlobalEnvelopeModulator::isPlaying(int voiceIndex) const
{
    auto s = static_cast<const VoiceState*>(getState(voiceIndex));
    return s != nullptr && s->playing;
}

void GlobalEnvelopeModulator::reset(int voiceIndex)
{
    EnvelopeModulator::reset(voiceIndex);

    if (auto s = static_cast<VoiceState*>(getState(voiceIndex)))
        s->playing = false;
}

void GlobalEnvelopeModulator::calculateBlock(int, float* values, int, int numValues)
{
    juce::FloatVectorOperations::fill(values, getCurrentValue(), numValues);
}

juce::ValueTree GlobalEnvelopeModulator::exportAsValueTree() const
{
    auto v = EnvelopeModulator::exportAsValueTree();
    saveGlobalState(v);
    return v;
}

void GlobalEnvelopeModulator::restoreFromValueTree(const juce::ValueTree& v)
{
    EnvelopeModulator::restoreFromValueTree(v);
    restoreGlobalState(v);
}
} // namespace mivo
