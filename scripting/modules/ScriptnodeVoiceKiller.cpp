/*
 * Keeps one atomic flag per voice that says whether the voice may still sound. startVoice sets the
 * flag, reset and the network's resetVoice clear it, and isPlaying reports it to the chain that
 * holds this envelope. A timer started in the constructor later calls registerWithHost, which
 * finds the enclosing generator and hands it this object as voice resetter.
 */
#include "scripting/modules/ScriptnodeVoiceKiller.h"

#include "dsp_network/network/DspNetwork.h"
#include "modules/core/FactoryType.h"
#include "modules/synths/ModulatorSynth.h"
#include "toolkit/notifications/SuspendableTimer.h"

#include <cmath>

namespace mivo
{
/** JUCE's timers may fire early (the timer thread counts its idle time into a new timer): the
    callback checks the clock and waits again for what is left. */
struct ScriptnodeVoiceKiller::RegistrationTimer : public SuspendableTimer
{
    RegistrationTimer(ScriptnodeVoiceKiller& k, double due) : killer(k), dueTimeMs(due) { startForRest(); }

    // The callback reaches the killer: no call may start once the timer goes.
    ~RegistrationTimer() override { closeTimer(); }

    // Rounding up keeps the wait from ending short of the due time: 12.4 ms left gives 13. The
    // lower limit of 1 covers a due time that has already passed.
    void startForRest() { startTimer(juce::jmax(1, (int) std::ceil(dueTimeMs - juce::Time::getMillisecondCounterHiRes()))); }

    void timerCallback() override
    {
        if (juce::Time::getMillisecondCounterHiRes() < dueTimeMs)
        {
            startForRest();
            return;
        }

        // Stopped before the call, so the registration is attempted once by this timer.
        stopTimer();
        killer.registerWithHost();
    }

    ScriptnodeVoiceKiller& killer;
    const double dueTimeMs;
};

ScriptnodeVoiceKiller::ScriptnodeVoiceKiller(MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m)
    : EnvelopeModulator(mc, id, numVoices, m)
{
    // Every entry must be a State, because stateOf casts to it without a check.
    for (int i = 0; i < getVoiceAmount(); ++i)
        states.add(createSubclassedState(i));

    // The tree around a new module is built after its constructor: look for the host later.
    registrationTimer = std::make_unique<RegistrationTimer>(*this, juce::Time::getMillisecondCounterHiRes() + registrationDelayMs);
}

ScriptnodeVoiceKiller::~ScriptnodeVoiceKiller() = default;

float ScriptnodeVoiceKiller::startVoice(int voiceIndex)
{
    // An index outside the list gives a null state and is ignored, here as in reset and
    // resetVoice.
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

    // The index stays inside the list, so stateOf cannot return null here.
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

    // The direct parent is usually a chain and not the generator, so the search goes on upwards
    // from there.
    if (generator == nullptr && parent != nullptr)
        generator = dynamic_cast<ModulatorSynth*>(parent->findParent(true));

    // Returns without setting registered, so a later call can try again once the tree is complete.
    if (generator == nullptr)
        return;

    // Only the gain chain decides when a voice ends here. In another chain the killer skips this
    // block and is just marked as registered.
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
        // Constructing the static object below enters the type in the catalogue during static
        // initialisation. A mode outside 0 to 3 is clamped, so 7 becomes 3.
        C::registerType(C::EnvelopeModulators, ScriptnodeVoiceKiller::getTypeName(), "Scriptnode Voice Killer",
                        [](const C::CreateArgs& a) -> Processor* {
                            return new ScriptnodeVoiceKiller(a.mc, a.id, a.numVoices, Modulation::Mode(juce::jlimit(0, 3, a.modulationMode)));
                        });
    }
};

const VoiceKillerRegistration voiceKillerRegistration;
} // namespace
} // namespace mivo
