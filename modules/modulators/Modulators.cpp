/*
 * Implements the shared behaviour of voice-start, time-variant and envelope modulators: keeping
 * per-voice values, sizing buffers at prepare time, and storing intensity and polarity with the
 * processor state. Control values run at one eighth of the sample rate. An envelope is driven
 * through its FromChain methods, which pass straight through when it is polyphonic. In monophonic
 * mode they count held keys across voices, so that one state serves them all and its rendered
 * block is shared through a cache. Preparing has to come first, since it creates the envelope
 * states and sizes that cache.
 */
#include "modules/modulators/Modulators.h"

#include "modules/core/FactoryType.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo
{
namespace
{
// The writer and the reader share these identifiers; changing one makes states saved earlier fall
// back to the defaults on restore.
const juce::Identifier intensityId = IdentifierTable::get("Intensity");
const juce::Identifier bipolarId = IdentifierTable::get("Bipolar");
const juce::Identifier monophonicId = IdentifierTable::get("Monophonic");
const juce::Identifier retriggerId = IdentifierTable::get("Retrigger");

void writeModulation(juce::ValueTree& v, const Modulation& m)
{
    v.setProperty(intensityId, m.getIntensity(), nullptr);
    v.setProperty(bipolarId, m.isBipolar(), nullptr);
}

// A missing intensity leaves the current one untouched, whereas a missing bipolar flag switches to
// unipolar.
void readModulation(const juce::ValueTree& v, Modulation& m)
{
    if (v.hasProperty(intensityId))
        m.setIntensity((float) v[intensityId]);

    m.setIsBipolar((bool) v.getProperty(bipolarId, false));
}

/** A voice index the arrays can hold. */
bool isValidVoice(int index, size_t size) { return index >= 0 && size_t(index) < size; }
} // namespace

// Modulator ------------------------------------------------------------------------------------

Modulator::Modulator(MainController* mc, const juce::String& id, int numVoices) : Processor(mc, id, numVoices) {}

Modulator::~Modulator() = default;

// The colour fades by a fifth per level: alpha 255 gives the children 204 and their children 163.
// The recursion passes through nested chains, which are modulators too, and ends at a child that
// is not one.
void Modulator::setColour(juce::Colour c)
{
    colour = c;

    const auto childAlpha = (uint8_t) juce::jmin(255, juce::roundToInt(c.getAlpha() * 0.8f));
    const auto childColour = c.withAlpha(childAlpha);

    for (int i = 0; i < getNumChildProcessors(); ++i)
        if (auto m = dynamic_cast<Modulator*>(getChildProcessor(i)))
            m->setColour(childColour);
}

// VoiceStartModulator --------------------------------------------------------------------------

VoiceStartModulator::VoiceStartModulator(MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m)
    : Modulator(mc, id, numVoices), Modulation(m), voiceValues(size_t(juce::jmax(1, numVoices)), -1.0f)
{
}

// Clamping to 0..1 keeps real values apart from -1, which marks a voice without a value. An index
// outside the array still updates the unsaved and the output value, but no voice slot.
void VoiceStartModulator::startVoice(int voiceIndex, const MivoEvent& noteOn)
{
    const float v = juce::jlimit(0.0f, 1.0f, calculateVoiceStartValue(noteOn));
    unsavedValue = v;

    if (isValidVoice(voiceIndex, voiceValues.size()))
        voiceValues[size_t(voiceIndex)] = v;

    setOutputValue(v);
}

void VoiceStartModulator::stopVoice(int voiceIndex)
{
    if (isValidVoice(voiceIndex, voiceValues.size()))
        voiceValues[size_t(voiceIndex)] = -1.0f;
}

// Callers must check for a negative result before using it as modulation: -1 stands for a stopped
// voice, one never started and an index out of range alike.
float VoiceStartModulator::getVoiceStartValue(int voiceIndex) const noexcept
{
    return isValidVoice(voiceIndex, voiceValues.size()) ? voiceValues[size_t(voiceIndex)] : -1.0f;
}

juce::ValueTree VoiceStartModulator::exportAsValueTree() const
{
    auto v = Modulator::exportAsValueTree();
    writeModulation(v, *this);
    return v;
}

void VoiceStartModulator::restoreFromValueTree(const juce::ValueTree& v)
{
    Modulator::restoreFromValueTree(v);
    readModulation(v, *this);
}

// TimeVariantModulator -------------------------------------------------------------------------

TimeVariantModulator::TimeVariantModulator(MainController* mc, const juce::String& id, Modulation::Mode m)
    : Modulator(mc, id, 1), Modulation(m)
{
}

void TimeVariantModulator::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    Modulator::prepareToPlay(sampleRate, samplesPerBlock);
    // One value covers 8 samples, so 48000 Hz gives a control rate of 6000 Hz. The intensity
    // smoother gets this rate rather than the sample rate.
    controlRate = sampleRate / 8.0;
    resetIntensitySmoother(controlRate, 0.05);
    // A block of 512 samples needs 64 control values; the division rounds down, and the two extra
    // slots leave room for a partial one.
    internalBuffer.setSize(1, samplesPerBlock / 8 + 2, false, true, true);
    setIsPrepared();
}

juce::ValueTree TimeVariantModulator::exportAsValueTree() const
{
    auto v = Modulator::exportAsValueTree();
    writeModulation(v, *this);
    return v;
}

void TimeVariantModulator::restoreFromValueTree(const juce::ValueTree& v)
{
    Modulator::restoreFromValueTree(v);
    readModulation(v, *this);
}

// EnvelopeModulator ----------------------------------------------------------------------------

EnvelopeModulator::EnvelopeModulator(MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m)
    : Modulator(mc, id, numVoices), Modulation(m), voiceKeys(size_t(juce::jmax(1, numVoices)), NotAttached)
{
    // The base constructor runs first, so these names precede whatever a derived envelope adds to
    // the list.
    parameterNames.add(monophonicId);
    parameterNames.add(retriggerId);
}

EnvelopeModulator::~EnvelopeModulator() = default;

float EnvelopeModulator::getAttribute(int index) const
{
    switch (index)
    {
        case Monophonic: return monophonic ? 1.0f : 0.0f;
        case Retrigger: return retrigger ? 1.0f : 0.0f;
        default: return 0.0f;
    }
}

void EnvelopeModulator::setInternalAttribute(int index, float value)
{
    if (index == Monophonic)
    {
        const bool shouldBeMono = value > 0.5f;

        // Only a real change gets through, so setting the same mode again neither drops held keys
        // nor toggles the bypass state.
        if (shouldBeMono != monophonic)
        {
            monophonic = shouldBeMono;
            // Keys are tracked only in monophonic mode, so the bookkeeping starts from nothing. A
            // voice already sounding when the mode is switched on counts as not playing until it
            // is started again.
            std::fill(voiceKeys.begin(), voiceKeys.end(), uint8_t(NotAttached));
            numPressedKeys = 0;
            monoCacheStart = -1;

            // The chain sorts its lists again and the editors follow.
            auto wasBypassed = isBypassed();
            Processor::setBypassed(! wasBypassed);
            Processor::setBypassed(wasBypassed);
        }
    }
    else if (index == Retrigger)
        retrigger = value > 0.5f;
}

// The outline fits a unit square with y growing downwards: 0 is the peak and 1 the resting level.
juce::Path EnvelopeModulator::getSymbol() const
{
    juce::Path p;
    p.startNewSubPath(0.0f, 1.0f);
    p.lineTo(0.2f, 0.0f);
    p.lineTo(0.4f, 0.4f);
    p.lineTo(0.8f, 0.4f);
    p.lineTo(1.0f, 1.0f);
    return p;
}

void EnvelopeModulator::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    Modulator::prepareToPlay(sampleRate, samplesPerBlock);
    controlRate = sampleRate / 8.0;
    resetIntensitySmoother(controlRate, 0.05);
    ensureStates();
    monoCache.assign(size_t(samplesPerBlock / 8 + 2), 0.0f);
    monoCacheStart = -1;
    setIsPrepared();
}

// Called from prepare and not from the constructor, because the state comes from a derived class
// whose override is not reachable during base construction. States are kept when the voice count
// still matches.
void EnvelopeModulator::ensureStates()
{
    if (states.size() == getVoiceAmount())
        return;

    states.clear();

    for (int i = 0; i < getVoiceAmount(); ++i)
        states.add(createSubclassedState(i));
}

// In monophonic mode every index, even an invalid one, maps to state 0. The result is null until
// the states have been made.
EnvelopeModulator::ModulatorState* EnvelopeModulator::getState(int voiceIndex) const noexcept
{
    if (monophonic)
        voiceIndex = 0;

    return juce::isPositiveAndBelow(voiceIndex, states.size()) ? states.getUnchecked(voiceIndex) : nullptr;
}

void EnvelopeModulator::reset(int voiceIndex)
{
    if (currentVoice == voiceIndex)
        currentVoice = -1;
}

void EnvelopeModulator::startVoiceFromChain(int voiceIndex, const MivoEvent& noteOn)
{
    // Stored before any start, because startVoice receives only the index and has to find the
    // event here.
    voiceStartEvent = noteOn;

    if (! monophonic)
    {
        startVoice(voiceIndex);
        return;
    }

    if (! isValidVoice(voiceIndex, voiceKeys.size()))
        return;

    auto& key = voiceKeys[size_t(voiceIndex)];

    // A voice that is started again while held is not counted twice; otherwise its single release
    // could never bring the count back to zero.
    if (key != KeyHeld)
        ++numPressedKeys;

    key = KeyHeld;

    // With voices 0 and 1 pressed in turn, the first starts the envelope; the second restarts it
    // only with retrigger on, and otherwise joins the running one.
    if (numPressedKeys == 1 || retrigger)
        startVoice(voiceIndex);
}

void EnvelopeModulator::stopVoiceFromChain(int voiceIndex)
{
    if (! monophonic)
    {
        stopVoice(voiceIndex);
        return;
    }

    // Only a held key can be released, so a repeated stop does not lower the count again. With two
    // keys held, the first release changes the count to 1 and the envelope runs on; the second
    // stops it.
    if (! isValidVoice(voiceIndex, voiceKeys.size()) || voiceKeys[size_t(voiceIndex)] != KeyHeld)
        return;

    voiceKeys[size_t(voiceIndex)] = KeyReleased;
    numPressedKeys = juce::jmax(0, numPressedKeys - 1);

    if (numPressedKeys == 0)
        stopVoice(voiceIndex);
}

void EnvelopeModulator::resetVoiceFromChain(int voiceIndex)
{
    if (! monophonic)
    {
        reset(voiceIndex);
        return;
    }

    if (! isValidVoice(voiceIndex, voiceKeys.size()))
        return;

    auto& key = voiceKeys[size_t(voiceIndex)];

    // A voice can be reset without having been stopped. Its key must leave the count here, or
    // later releases would never reach zero.
    if (key == KeyHeld)
        numPressedKeys = juce::jmax(0, numPressedKeys - 1);

    key = NotAttached;

    // The shared state goes with the last voice that uses it; a key still held keeps it.
    for (auto k : voiceKeys)
        if (k != NotAttached)
            return;

    reset(voiceIndex);
}

bool EnvelopeModulator::isPlayingFromChain(int voiceIndex) const
{
    if (! monophonic)
        return isPlaying(voiceIndex);

    if (! isValidVoice(voiceIndex, voiceKeys.size()) || ! isPlaying(voiceIndex))
        return false;

    const auto key = voiceKeys[size_t(voiceIndex)];
    // While another key is held, a released voice reports that it has finished, and the held voice
    // carries the envelope. Once no key is held, released voices keep playing for as long as the
    // envelope does.
    return key == KeyHeld || (key == KeyReleased && numPressedKeys == 0);
}

void EnvelopeModulator::calculateBlockFromChain(int voiceIndex, float* values, int startIndex, int numValues)
{
    // The cache holds samplesPerBlock / 8 + 2 values, 66 for a block of 512. A range reaching
    // beyond it, such as 8 values from index 60, is rendered directly into the destination.
    if (! monophonic || startIndex < 0 || size_t(startIndex + numValues) > monoCache.size())
    {
        calculateBlock(voiceIndex, values, startIndex, numValues);
        return;
    }

    // Every voice renders the same ranges; the shared state may advance only once per range.
    if (monoCacheStart != startIndex || monoCacheCount != numValues)
    {
        // Values are cached at their own block position, while the destination pointer already
        // points to the start of the range.
        calculateBlock(voiceIndex, monoCache.data() + startIndex, startIndex, numValues);
        monoCacheStart = startIndex;
        monoCacheCount = numValues;
    }

    juce::FloatVectorOperations::copy(values, monoCache.data() + startIndex, numValues);
}

juce::ValueTree EnvelopeModulator::exportAsValueTree() const
{
    auto v = Modulator::exportAsValueTree();
    writeModulation(v, *this);
    v.setProperty(monophonicId, monophonic, nullptr);
    v.setProperty(retriggerId, retrigger, nullptr);
    return v;
}

void EnvelopeModulator::restoreFromValueTree(const juce::ValueTree& v)
{
    Modulator::restoreFromValueTree(v);
    readModulation(v, *this);
    // Going through the attribute setter gives a changed mode its full key reset and list update.
    // Without stored properties the envelope becomes polyphonic with retrigger on.
    setInternalAttribute(Monophonic, (bool) v.getProperty(monophonicId, false) ? 1.0f : 0.0f);
    setInternalAttribute(Retrigger, (bool) v.getProperty(retriggerId, true) ? 1.0f : 0.0f);
}
} // namespace mivo
