#pragma once

#include "dsp_network/core/NodeBases.h"
#include "dsp_network/core/NodeFlagRegistry.h"
#include "dsp_network/network/NodeBase.h"
#include "toolkit/events/MivoEvent.h"

#include <cmath>

namespace scriptnode::envelope::pimpl
{
/** Attack and release times with their one-pole coefficients (99 % of a step in the stage time);
    shared by the attack-release envelope and the envelope follower. */
struct AttackReleaseTimes
{
    AttackReleaseTimes() = default;
    AttackReleaseTimes(float attackMs, float releaseMs) : attack(attackMs), release(releaseMs) {}

    static double coefficientFor(double ms, double sr) noexcept
    {
        if (ms <= 0.0)
            return 0.0;

        return std::exp(std::log(0.01) / (ms * sr * 0.001));
    }

    /** Nothing until a sample rate is known. */
    void calculateCoefficients() noexcept
    {
        if (sampleRate <= 0.0)
            return;

        attackCoefficient = coefficientFor(attack, sampleRate);
        releaseCoefficient = coefficientFor(release, sampleRate);
    }

    void setSampleRate(double sr) noexcept
    {
        sampleRate = sr;
        calculateCoefficients();
    }

    void setRelease(float ms) noexcept
    {
        release = ms;
        calculateCoefficients();
    }

    float attack = 10.0f;
    float release = 10.0f;
    double sampleRate = -1.0;
    double attackCoefficient = -1.0;
    double releaseCoefficient = -1.0;
};

/** The linear steps of the attack-release ramp: a full rise over the attack, nine tenths of a fall
    over the release; a step of 1 when the time is 0. */
struct LinearSteps
{
    void calculate(const AttackReleaseTimes& t) noexcept
    {
        const auto a = (double) t.attack * 0.001 * t.sampleRate;
        const auto r = (double) t.release * 0.001 * t.sampleRate;
        attackStep = a > 0.0 ? 1.0 / a : 1.0;
        releaseStep = r > 0.0 ? 0.9 / r : 1.0;
    }

    double attackStep = 0.0;
    double releaseStep = 0.0;
};

/** A value that is not a normal float (NaN, infinity, denormal) becomes 0. */
inline float sanitise(float v) noexcept { return std::isnormal(v) ? v : 0.0f; }
inline double sanitise(double v) noexcept { return std::isfinite(v) ? v : 0.0; }

/** Writes a node property's value in the node's tree (creating the entry when missing). */
void setNodePropertyValue(NodeBase* n, const juce::Identifier& id, const juce::var& value);

/** Base of the envelope nodes: two outputs (the envelope value and the gate), sent through the
    output list P (call(index, value), initialise(node)), and the key tracking of the one-voice
    instances (held keys and the sustain pedal). */
template <typename P>
class envelope_base : public mothernode, public polyphonic_base
{
public:
    enum class GateChange
    {
        None,
        On,
        Off
    };

    explicit envelope_base(const juce::Identifier& id) : polyphonic_base(id)
    {
        NodeFlagRegistry::addNodeId(id, NodeFlagRegistry::Flags::IsProcessingMivoEvent);
        NodeFlagRegistry::addNodeId(id, NodeFlagRegistry::Flags::IsControlNode);
    }

    ~envelope_base() override { masterReference.clear(); }

    void initialise(NodeBase* n)
    {
        outputs.initialise(n);
        setNodePropertyValue(n, "NumParameters", 2);
    }

    /** After processing: the value while active, and on a change of the active flag the gate and
        then 0. */
    void sendOutputs(bool wasActive, bool isActive, double value)
    {
        if (isActive)
            outputs.call(0, (double) sanitise((float) value));

        if (wasActive != isActive)
        {
            outputs.call(1, isActive ? 1.0 : 0.0);
            outputs.call(0, 0.0);
        }
    }

    /** Key tracking of a one-voice envelope: whether the gate changes, and to what. */
    GateChange handleKeyEvent(const mivo::MivoEvent& e) noexcept
    {
        if (e.isAllNotesOff())
        {
            keysHeld = 0;
            deferredReleases = 0;
            return GateChange::Off;
        }

        if (e.isController() && e.getControllerNumber() == 64)
        {
            const bool wasDown = pedalDown;
            pedalDown = e.getControllerValue() > 64;

            if (wasDown && ! pedalDown)
            {
                keysHeld = juce::jmax(0, keysHeld - deferredReleases);
                deferredReleases = 0;

                if (keysHeld == 0)
                    return GateChange::Off;
            }

            return GateChange::None;
        }

        if (e.isNoteOn())
            return keysHeld++ == 0 ? GateChange::On : GateChange::None;

        if (e.isNoteOff())
        {
            if (pedalDown)
            {
                ++deferredReleases;
                return GateChange::None;
            }

            keysHeld = juce::jmax(0, keysHeld - 1);
            return keysHeld == 0 ? GateChange::Off : GateChange::None;
        }

        return GateChange::None;
    }

    P& getParameter() noexcept { return outputs; }

    bool pedalDown = false;
    int keysHeld = 0;
    int deferredReleases = 0;

protected:
    P outputs;

    JUCE_DECLARE_WEAK_REFERENCEABLE(envelope_base)
};
} // namespace scriptnode::envelope::pimpl
