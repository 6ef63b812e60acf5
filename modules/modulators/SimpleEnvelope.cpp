/*
 * Runs one attack, hold and release ramp per voice state, one value per control-rate step.
 * startVoice turns the attack time into a per-value step and factor, stopVoice does the same for
 * the release, and calculateBlock advances the stage with those stored numbers. A changed time
 * therefore takes effect at the next start or stop, while a changed linear flag acts on the next
 * value. The steps depend on controlRate, so prepareToPlay has to come before the first voice.
 */
#include "modules/modulators/SimpleEnvelope.h"

#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo
{
namespace
{
const juce::Identifier attackId = IdentifierTable::get("Attack");
const juce::Identifier releaseId = IdentifierTable::get("Release");
const juce::Identifier linearModeId = IdentifierTable::get("LinearMode");

// Exponential segments end when they are this close to their target (-60 dB).
constexpr float curveEnd = 0.001f;

// NaN would pass straight through jlimit and spoil every step derived from it, so non-finite input
// takes the fallback. 25000 becomes 20000 and -3 becomes 0, but infinity gives the fallback, not
// the maximum.
float readTime (float value, float fallback)
{
    return std::isfinite (value) ? juce::jlimit (0.0f, SimpleEnvelope::maxTimeMs, value) : fallback;
}
} // namespace

struct SimpleEnvelope::State : public EnvelopeModulator::ModulatorState
{
    explicit State (int index) : ModulatorState (index) {}

    enum Stage
    {
        Idle,
        Attacking,
        Sustaining,
        Releasing
    };

    Stage stage = Idle;
    float value = 0.0f;
    // The linear step and the exponential factor are both kept up to date, so LinearMode can flip
    // in the middle of a ramp.
    float attackStep = 1.0f, attackCoefficient = 0.0f;
    float releaseStep = 1.0f, releaseCoefficient = 0.0f;
};

SimpleEnvelope::SimpleEnvelope (MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m)
    : EnvelopeModulator (mc, id, numVoices, m),
      attackChain (std::make_unique<ModulatorChain> (mc, "Attack Time Modulation", numVoices, Modulation::GainMode, this, true))
{
    // Same order as SpecialParameters, whose indices follow on from the base class's parameters.
    parameterNames.add (attackId);
    parameterNames.add (releaseId);
    parameterNames.add (linearModeId);
    attackChain->setParentProcessor (this);
}

SimpleEnvelope::~SimpleEnvelope() = default;

float SimpleEnvelope::getAttribute (int index) const
{
    switch (index)
    {
        case Attack: return attackMs;
        case Release: return releaseMs;
        case LinearMode: return linear ? 1.0f : 0.0f;
        default: return EnvelopeModulator::getAttribute (index);
    }
}

void SimpleEnvelope::setInternalAttribute (int index, float value)
{
    switch (index)
    {
        case Attack: attackMs = readTime (value, 5.0f); break;
        case Release: releaseMs = readTime (value, 10.0f); break;
        case LinearMode: linear = value > 0.5f; break;
        default: EnvelopeModulator::setInternalAttribute (index, value); break;
    }
}

float SimpleEnvelope::getDefaultValue (int index) const
{
    switch (index)
    {
        case Attack: return 5.0f;
        case Release: return 10.0f;
        case LinearMode: return 1.0f;
        default: return EnvelopeModulator::getDefaultValue (index);
    }
}

void SimpleEnvelope::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    EnvelopeModulator::prepareToPlay (sampleRate, samplesPerBlock);
    attackChain->prepareToPlay (sampleRate, samplesPerBlock);
}

EnvelopeModulator::ModulatorState* SimpleEnvelope::createSubclassedState (int voiceIndex) const
{
    return new State (voiceIndex);
}

SimpleEnvelope::State* SimpleEnvelope::getVoiceState (int voiceIndex) const noexcept
{
    // The cast holds because createSubclassedState makes nothing but State objects. In monophonic
    // mode all voices get the same state.
    return static_cast<State*> (getState (voiceIndex));
}

float SimpleEnvelope::startVoice (int voiceIndex)
{
    auto* s = getVoiceState (voiceIndex);

    if (s == nullptr)
        return 0.0f;

    // The chain is started with the voice's own note-on, and its value scales the attack for this
    // one start: 0.5 halves it. Negative results count as 0, an immediate attack.
    const float scale = attackChain->isActive() ? juce::jmax (0.0f, attackChain->startVoice (voiceIndex, getVoiceStartEvent())) : 1.0f;
    const float attackValues = (float) controlRate * attackMs * 0.001f * scale;

    // An attack shorter than one control value jumps to full level. This also keeps zero out of
    // the divisions below.
    if (attackValues < 1.0f)
    {
        s->stage = State::Sustaining;
        s->value = 1.0f;
        return 1.0f;
    }

    s->stage = State::Attacking;
    s->value = 0.0f;
    // At a controlRate of 6000, 5 ms unscaled is 30 values: the linear step is 1/30 and the factor
    // 0.001^(1/30), about 0.794. Either way the ramp takes about 30 values.
    s->attackStep = 1.0f / attackValues;
    s->attackCoefficient = std::pow (curveEnd, 1.0f / attackValues);
    return 0.0f;
}

void SimpleEnvelope::stopVoice (int voiceIndex)
{
    auto* s = getVoiceState (voiceIndex);

    if (s == nullptr || s->stage == State::Idle)
        return;

    const float releaseValues = (float) controlRate * releaseMs * 0.001f;

    // With no release time, or a voice still at 0, there is nothing to fade: the voice goes idle
    // at once and isPlaying turns false without another block.
    if (releaseValues < 1.0f || s->value <= 0.0f)
    {
        s->stage = State::Idle;
        s->value = 0.0f;
        return;
    }

    // Linear: from wherever the voice is to 0 in the release time.
    s->stage = State::Releasing;
    s->releaseStep = s->value / releaseValues;
    // The factor spans 1 down to curveEnd in the release time. A voice released at 0.5 starts
    // closer to the end and is done after about 90% of it.
    s->releaseCoefficient = std::pow (curveEnd, 1.0f / releaseValues);
}

bool SimpleEnvelope::isPlaying (int voiceIndex) const
{
    auto* s = getVoiceState (voiceIndex);
    return s != nullptr && s->stage != State::Idle;
}

void SimpleEnvelope::reset (int voiceIndex)
{
    EnvelopeModulator::reset (voiceIndex);

    if (auto* s = getVoiceState (voiceIndex))
    {
        s->stage = State::Idle;
        s->value = 0.0f;
    }
}

void SimpleEnvelope::calculateBlock (int voiceIndex, float* values, int, int numValues)
{
    auto* s = getVoiceState (voiceIndex);

    if (s == nullptr)
    {
        juce::FloatVectorOperations::clear (values, numValues);
        return;
    }

    for (int i = 0; i < numValues; ++i)
    {
        switch (s->stage)
        {
            case State::Attacking:
                // Exponential: the distance to 1 shrinks by a fixed factor per value.
                s->value = linear ? s->value + s->attackStep : 1.0f - (1.0f - s->value) * s->attackCoefficient;

                // The exponential curve approaches 1 without arriving, so it counts as finished at
                // 0.999 and snaps to 1. The linear ramp runs to 1 itself, and the snap removes any
                // overshoot.
                if (s->value >= 1.0f - (linear ? 0.0f : curveEnd))
                {
                    s->value = 1.0f;
                    s->stage = State::Sustaining;
                }
                break;

            case State::Releasing:
                s->value = linear ? s->value - s->releaseStep : s->value * s->releaseCoefficient;

                if (s->value <= (linear ? 0.0f : curveEnd))
                {
                    s->value = 0.0f;
                    // The rest of the block is then filled with 0, and isPlaying reports the voice
                    // as finished.
                    s->stage = State::Idle;
                }
                break;

            case State::Sustaining:
            case State::Idle:
                break;
        }

        values[i] = s->value;
    }
}

juce::ValueTree SimpleEnvelope::exportAsValueTree() const
{
    auto v = EnvelopeModulator::exportAsValueTree();
    v.setProperty (attackId, attackMs, nullptr);
    v.setProperty (releaseId, releaseMs, nullptr);
    v.setProperty (linearModeId, linear ? 1.0f : 0.0f, nullptr);
    return v;
}

void SimpleEnvelope::restoreFromValueTree (const juce::ValueTree& v)
{
    EnvelopeModulator::restoreFromValueTree (v);

    // A property may arrive as text, which is parsed as a number; a missing one yields the
    // fallback.
    auto number = [&v] (const juce::Identifier& id, double fallback) {
        const auto value = v.getProperty (id, fallback);
        return (float) (value.isString() ? value.toString().getDoubleValue() : (double) value);
    };

    // Going through the setter applies the same range limits to stored values as to live ones.
    setInternalAttribute (Attack, number (attackId, 5.0));
    setInternalAttribute (Release, number (releaseId, 10.0));
    setInternalAttribute (LinearMode, number (linearModeId, 1.0));
}
} // namespace mivo
