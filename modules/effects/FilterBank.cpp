/*
 * Keeps a filter's settings and the internal bank that renders with them. A mode is looked up in a
 * table and becomes a subtype and submode; setType then builds a matching bank, loads the stored
 * settings into it and swaps it in. Setters store the value first and forward it to the current
 * bank under the spin lock that rendering also takes. The display coefficients are computed from
 * the settings alone and do not touch the bank.
 */
#include "modules/effects/FilterBank.h"

#include <cmath>

namespace mivo
{
namespace
{
// One row per FilterMode, in enum order, so the two must be edited together. MoogLP is 8 and finds
// { 0, 0 }: subtype MoogSubType, submode 0.
struct ModeEntry
{
    int subType;
    int subMode;
};

// -1: the mode keeps the internal bank it finds.
constexpr ModeEntry modeTable[FilterBank::numFilterModes] = {
    { 4, 0 }, { 4, 1 }, { 4, 2 }, { 4, 3 }, { 4, 4 }, { 4, 5 },
    { 2, 0 }, { 2, 1 }, { 0, 0 }, { 5, 0 }, { 5, 1 }, { -1, -1 },
    { 2, 3 }, { 2, 2 }, { 6, 0 }, { 1, 0 }, { -1, -1 }, { 7, 0 }
};
} // namespace

FilterBank::FilterBank(int voices) : numVoices(voices)
{
    // Mode and type are set as a matching pair, since { 2, 0 } is the table row of
    // StateVariableLP. A bank therefore exists from construction on.
    mode = StateVariableLP;
    setType(StateVariableSubType, 0);
    setSampleRate(44100.0);
}

FilterBank::~FilterBank() = default;

std::unique_ptr<FilterBank::InternalBankBase> FilterBank::createInternalBank(int s) const
{
    // Exactly one voice gets the single filter. Other counts get a polyphonic bank, which clamps
    // its voices to 0..256; with 0 voices, each index lands on the spare.
    const bool mono = numVoices == 1;

    switch (s)
    {
    case MoogSubType:
        return mono ? std::unique_ptr<InternalBankBase>(new InternalMonoBank<MoogFilterSubType>())
                    : std::unique_ptr<InternalBankBase>(new InternalPolyBank<MoogFilterSubType>(numVoices));
    case LadderSubTypeIndex:
        return mono ? std::unique_ptr<InternalBankBase>(new InternalMonoBank<LadderSubType>())
                    : std::unique_ptr<InternalBankBase>(new InternalPolyBank<LadderSubType>(numVoices));
    case StateVariableSubType:
        return mono ? std::unique_ptr<InternalBankBase>(new InternalMonoBank<StateVariableFilterSubType>())
                    : std::unique_ptr<InternalBankBase>(new InternalPolyBank<StateVariableFilterSubType>(numVoices));
    case StaticBiquadSubTypeIndex:
        return mono ? std::unique_ptr<InternalBankBase>(new InternalMonoBank<StaticBiquadSubType>())
                    : std::unique_ptr<InternalBankBase>(new InternalPolyBank<StaticBiquadSubType>(numVoices));
    case OnePoleSubType:
        return mono ? std::unique_ptr<InternalBankBase>(new InternalMonoBank<SimpleOnePoleSubType>())
                    : std::unique_ptr<InternalBankBase>(new InternalPolyBank<SimpleOnePoleSubType>(numVoices));
    case PhaseAllpassSubTypeIndex:
        return mono ? std::unique_ptr<InternalBankBase>(new InternalMonoBank<PhaseAllpassSubType>())
                    : std::unique_ptr<InternalBankBase>(new InternalPolyBank<PhaseAllpassSubType>(numVoices));
    case RingModSubType:
        return mono ? std::unique_ptr<InternalBankBase>(new InternalMonoBank<RingmodFilterSubType>())
                    : std::unique_ptr<InternalBankBase>(new InternalPolyBank<RingmodFilterSubType>(numVoices));
    default:
        // An index without a case, such as 3 or noSubType, yields null, which setType takes as a
        // refusal.
        return {};
    }
}

void FilterBank::setMode(int newMode)
{
    if (newMode == mode)
        return;

    mode = newMode;

    if (! juce::isPositiveAndBelow(newMode, (int) numFilterModes))
        return;

    const auto& e = modeTable[newMode];

    if (e.subType >= 0)
        setType(e.subType, e.subMode);
}

void FilterBank::setType(int newSubType, int newSubMode)
{
    // Both numbers must match to keep the bank. Going from LowPass { 4, 0 } to HighPass { 4, 1 }
    // builds a new one, so its filters do not carry over the old ones' state.
    if (newSubType == subType && newSubMode == subMode)
        return;

    auto newBank = createInternalBank(newSubType);

    // Leaves the current bank and its type numbers as they were.
    if (newBank == nullptr)
        return;

    // The new bank is still private to this call, so it can be set up without the lock. Doing this
    // after the swap would let a block render with unset filters.
    newBank->setType(newSubMode);
    newBank->setFrequency(frequency);
    newBank->setGain(gain);
    newBank->setQ(q);
    newBank->setSampleRate(sampleRate);

    {
        // Rendering takes the same lock, so it meets either the old bank or the finished new one.
        // The type numbers change together with the pointer.
        const juce::SpinLock::ScopedLockType sl(lock);
        subType = newSubType;
        subMode = newSubMode;
        std::swap(internalBank, newBank);
    }

    // newBank now holds the previous bank, freed here outside the lock.
}

void FilterBank::setSampleRate(double newSampleRate)
{
    // The field is stored even when there is no bank, because setType copies it into the next one
    // it builds.
    sampleRate = newSampleRate;
    const juce::SpinLock::ScopedLockType sl(lock);

    if (internalBank != nullptr)
        internalBank->setSampleRate(newSampleRate);
}

void FilterBank::setFrequency(double newFrequency)
{
    frequency = newFrequency;
    const juce::SpinLock::ScopedLockType sl(lock);

    if (internalBank != nullptr)
        internalBank->setFrequency(newFrequency);
}

void FilterBank::setGain(float newGain)
{
    gain = newGain;
    const juce::SpinLock::ScopedLockType sl(lock);

    if (internalBank != nullptr)
        internalBank->setGain(newGain);
}

void FilterBank::setQ(double newQ)
{
    q = newQ;
    const juce::SpinLock::ScopedLockType sl(lock);

    if (internalBank != nullptr)
        internalBank->setQ(newQ);
}

void FilterBank::reset()
{
    const juce::SpinLock::ScopedLockType sl(lock);

    if (internalBank != nullptr)
        internalBank->reset();
}

void FilterBank::resetVoice(int voiceIndex)
{
    const juce::SpinLock::ScopedLockType sl(lock);

    if (internalBank != nullptr)
        internalBank->resetVoice(voiceIndex);
}

void FilterBank::renderMono(FilterRenderData& r)
{
    const juce::SpinLock::ScopedLockType sl(lock);

    // -1 is outside the range of voice indices, so a polyphonic bank picks its spare; a mono bank
    // ignores the index.
    if (internalBank != nullptr)
        internalBank->render(-1, r);
}

void FilterBank::renderVoice(FilterRenderData& r)
{
    const juce::SpinLock::ScopedLockType sl(lock);

    if (internalBank != nullptr)
        internalBank->render(r.voiceIndex, r);
}

juce::IIRCoefficients FilterBank::getCurrentCoefficients() const
{
    // Uses the frequency and gain factor published for displays, not the frequency passed to
    // setFrequency.
    return getDisplayCoefficients(mode, displayFrequency, q, gain * displayGainFactor, sampleRate);
}

juce::IIRCoefficients FilterBank::getDisplayCoefficients(int m, double f, double q, float g, double r)
{
    juce::IIRCoefficients zero;
    std::fill(std::begin(zero.coefficients), std::end(zero.coefficients), 0.0f);

    if (! juce::isPositiveAndBelow(m, (int) numFilterModes))
        return zero;

    // Written as a negated comparison so that NaN, which fails every comparison, also falls back
    // to 44100.
    if (! (r >= 1.0))
        r = 44100.0;

    // NaN and low values become 20 Hz, and high ones stop at half the rate: 30000 at 44100 becomes
    // 22050.
    if (! (f >= 20.0))
        f = 20.0;
    else
        f = juce::jmin(f, r * 0.5);

    // q == q is false for NaN alone, which is replaced before the clamp: q by its lower bound 0.3,
    // the gain by a neutral 1.
    q = juce::jlimit(0.3, 8.0, q == q ? q : 0.3);
    g = juce::jlimit(0.01f, 32.0f, g == g ? g : 1.0f);

    const double butterworth = 1.0 / std::sqrt(2.0);

    switch (m)
    {
    // These modes ignore q and draw a fixed Butterworth curve, with a Q of about 0.707.
    case LowPass:
    case OnePoleLowPass:       return juce::IIRCoefficients::makeLowPass(r, f, butterworth);
    case OnePoleHighPass:      return juce::IIRCoefficients::makeHighPass(r, f, butterworth);
    case HighPass:
    case StateVariableHP:      return juce::IIRCoefficients::makeHighPass(r, f, q);
    case LowShelf:             return juce::IIRCoefficients::makeLowShelf(r, f, q, g);
    case HighShelf:            return juce::IIRCoefficients::makeHighShelf(r, f, q, g);
    case Peak:
    case StateVariablePeak:    return juce::IIRCoefficients::makePeakFilter(r, f, q, g);
    case ResoLow:
    case StateVariableLP:
    case MoogLP:               return juce::IIRCoefficients::makeLowPass(r, f, q);
    case StateVariableNotch:   return juce::IIRCoefficients::makeNotchFilter(r, f, q);
    case StateVariableBandPass: return juce::IIRCoefficients::makeBandPass(r, f, q);
    case Allpass:
    case RingMod:              return juce::IIRCoefficients::makeAllPass(r, f, q);
    // The four-pole modes are drawn with doubled q, so the clamped range 0.3..8 becomes 0.6..16.
    case LadderFourPoleLP:     return juce::IIRCoefficients::makeLowPass(r, f, 2.0 * q);
    case LadderFourPoleHP:     return juce::IIRCoefficients::makeHighPass(r, f, 2.0 * q);
    default:                   return zero;
    }
}
} // namespace mivo
