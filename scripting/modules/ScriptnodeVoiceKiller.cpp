#include "scripting/modules/ScriptnodeVoiceKiller.h"

#include "dsp_network/network/DspNetwork.h"
#include "modules/core/FactoryType.h"
#include "modules/synths/ModulatorSynth.h"

#include <cmath>

namespace mivo
{
namespace
{
/** JUCE's timers may fire early (the timer thread counts its idle time into a new timer): the call
    checks the clock and waits again for what is left. */
void registerWhenDue(juce::WeakReference<Processor> killer, double dueTimeMs)
{
    const auto remaining = (int) std::ceil(dueTimeMs - juce::Time::getMillisecondCounterHiRes());

    juce::Timer::callAfterDelay(juce::jmax(1, remaining), [killer, dueTimeMs]() {
        auto* k = dynamic_cast<ScriptnodeVoiceKiller*>(killer.get());

        if (k == nullptr)
            return;

        if (juce::Time::getMillisecondCounterHiRes() < dueTimeMs)
            registerWhenDue(killer, dueTimeMs);
        else
            k->registerWithHost();
    });
}
} // namespace

ScriptnodeVoiceKiller::ScriptnodeVoiceKiller(MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m)
    : EnvelopeModulator(mc, id, numVoices, m)
{
    for (int i = 0; i < getVoiceAmount(); ++i)
        states.add(createSubclassedState(i));

    // The tree around a new module is built after its constructor: look for the host later.
    registerWhenDue(juce::WeakReference<Processor>(this), juce::Time::getMillisecondCounterHiRes() + registrationDelayMs);
}

ScriptnodeVoiceKiller::~ScriptnodeVoiceKiller() = default;

float ScriptnodeVoiceKiller::startVoice(int voiceIndex)
{
    if (auto* s = stateOf(voiceIndex))
        s->active.exchange(1);

    return 1.0f;
}

bool ScriptnodeVoiceKiller::isPlaying(int voiceIndex) const
{
    auto* s = stateOf(voiceIndex);
    return s != nullptr && s->active.load() != 0;
}

void ScriptnodeVoiceKiller::reset(int voiceIndex)
{
    EnvelopeModulator::reset(voiceIndex);

    if (auto* s = stateOf(voiceIndex))
        s->active.exchange(0);
}

void ScriptnodeVoiceKiller::calculateBlock(int, float* values, int startIndex, int numValues)
{
    if (numValues > 0)
        juce::FloatVectorOperations::fill(values + startIndex, 1.0f, numValues);
}

void ScriptnodeVoiceKiller::resetVoice(bool allVoices, int voiceIndex)
{
    if (! allVoices)
    {
        if (auto* s = stateOf(voiceIndex))
            s->active.exchange(0);

        return;
    }

    for (int i = 0; i < states.size(); ++i)
        stateOf(i)->active.exchange(0);
}

int ScriptnodeVoiceKiller::getNumActiveVoices() const
{
    int n = 0;

    for (int i = 0; i < states.size(); ++i)
        n += isPlaying(i) ? 1 : 0;

    return n;
}

void ScriptnodeVoiceKiller::registerWithHost()
{
    if (registered)
        return;

    auto* parent = getParentProcessorLink();
    auto* generator = dynamic_cast<ModulatorSynth*>(parent);

    if (generator == nullptr && parent != nullptr)
        generator = dynamic_cast<ModulatorSynth*>(parent->findParent(true));

    if (generator == nullptr)
        return;

    if (parent == generator->getChildProcessor(ModulatorSynth::GainModulation))
    {
        auto* holder = dynamic_cast<scriptnode::DspNetwork::Holder*>(generator);

        if (holder == nullptr)
            return;

        holder->setVoiceKiller(this);
    }

    registered = true;
}

namespace
{
struct VoiceKillerRegistration
{
    VoiceKillerRegistration()
    {
        using C = ModuleCatalogue;
        C::registerType(C::EnvelopeModulators, ScriptnodeVoiceKiller::getTypeName(), "Scriptnode Voice Killer",
                        [](const C::CreateArgs& a) -> Processor* {
                            return new ScriptnodeVoiceKiller(a.mc, a.id, a.numVoices, Modulation::Mode(juce::jlimit(0, 3, a.modulationMode)));
                        });
    }
};

const VoiceKillerRegistration voiceKillerRegistration;
} // namespace
} // namespace mivo
