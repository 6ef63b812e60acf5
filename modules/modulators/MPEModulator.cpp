#include "modules/modulators/MPEModulator.h"

#include "modules/core/ModuleTreeHooks.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo
{
namespace
{
const juce::Identifier gestureId = IdentifierTable::get("GestureCC");
const juce::Identifier smoothingId = IdentifierTable::get("SmoothingTime");
const juce::Identifier defaultValueId = IdentifierTable::get("DefaultValue");
const juce::Identifier mpeTableId = IdentifierTable::get("CustomTable");

constexpr float unset = -1.0f;

bool isChannel(int c) { return c >= 1 && c <= 16; }
} // namespace

struct MPEModulator::VoiceState : public EnvelopeModulator::ModulatorState
{
    using ModulatorState::ModulatorState;

    int channel = 0;
    bool playing = false, keyDown = false;
    float strokeValue = 0.0f, liftValue = -1.0f, heldValue = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothed;
};

MPEModulator::MPEModulator(MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m)
    : EnvelopeModulator(mc, id, numVoices, m), table(new SampleLookupTable())
{
    parameterNames.add(gestureId);
    parameterNames.add(smoothingId);
    parameterNames.add(defaultValueId);

    pressValues.fill(unset);
    slideValues.fill(unset);
    glideValues.fill(unset);
    liftValues.fill(unset);

    mpeData = ModuleTreeHooks::get(mc).getMPEData();

    if (mpeData != nullptr)
    {
        // The listeners learn about the new modulator first; registering then sets the bypass
        // state from the current mode.
        mpeData->notifyModulatorSetChanged();
        mpeData->addListener(this);
    }
}

MPEModulator::~MPEModulator()
{
    if (mpeData != nullptr)
    {
        mpeData->removeListener(this);
        mpeData->unassignModulator(this);
    }
}

float MPEModulator::getAttribute(int index) const
{
    switch (index)
    {
        case GestureCC: return (float) gesture;
        case SmoothingTime: return smoothingTime;
        case DefaultValue: return defaultValue;
        default: return EnvelopeModulator::getAttribute(index);
    }
}

void MPEModulator::setInternalAttribute(int index, float value)
{
    switch (index)
    {
        case GestureCC:
            if (std::isfinite(value))
                gesture = Gesture(juce::jlimit(int(Press), int(numGestures) - 1, juce::roundToInt(value)));
            break;
        case SmoothingTime: smoothingTime = std::isfinite(value) ? juce::jlimit(0.0f, 2000.0f, value) : defaultSmoothingTime; break;
        case DefaultValue: defaultValue = std::isfinite(value) ? juce::jlimit(0.0f, 1.0f, value) : defaultDefaultValue; break;
        default: EnvelopeModulator::setInternalAttribute(index, value); break;
    }
}

float MPEModulator::getDefaultValue(int index) const
{
    switch (index)
    {
        case GestureCC: return (float) defaultGesture;
        case SmoothingTime: return defaultSmoothingTime;
        case DefaultValue: return defaultDefaultValue;
        default: return EnvelopeModulator::getDefaultValue(index);
    }
}

// MPE data listener ------------------------------------------------------------------------

void MPEModulator::onMpeModeChanged(bool enabled)
{
    mpeEnabled = enabled;
    const bool assigned = mpeData != nullptr && mpeData->isAssigned(this);
    setBypassed(! (mpeEnabled && assigned), juce::sendNotification);
}

void MPEModulator::onMpeModulatorAssigned(MPEModulator* m, bool added)
{
    if (m == this)
        setBypassed(! (mpeEnabled && added), juce::sendNotification);
}

void MPEModulator::resetToDefault()
{
    setAttribute(GestureCC, getDefaultValue(GestureCC), juce::dontSendNotification);
    setAttribute(SmoothingTime, getDefaultValue(SmoothingTime), juce::dontSendNotification);
    setAttribute(DefaultValue, getDefaultValue(DefaultValue), juce::dontSendNotification);
    table->resetToDefaultPoints();
    sendChangeMessage();
}

// Envelope ----------------------------------------------------------------------------------

void MPEModulator::handleMivoEvent(const MivoEvent& e)
{
    const int c = e.getChannel();

    if (! isChannel(c))
        return;

    const auto ci = size_t(c);

    if (e.isAftertouch())
        pressValues[ci] = float(e.getControllerValue()) / 127.0f;
    else if (e.isController() && e.getControllerNumber() == 74)
        slideValues[ci] = float(e.getControllerValue()) / 127.0f;
    else if (e.isPitchWheel())
        glideValues[ci] = float(e.getPitchBendValue()) / 16383.0f;
    else if (e.isNoteOff())
    {
        liftValues[ci] = float(e.getVelocity()) / 127.0f;

        // The channel's note is over: the next note on it starts from the default again. A
        // controller sends a new note's gestures before its note-on, so the reset goes here.
        pressValues[ci] = unset;
        slideValues[ci] = unset;
        glideValues[ci] = unset;
    }
}

void MPEModulator::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    EnvelopeModulator::prepareToPlay(sampleRate, samplesPerBlock);
}

EnvelopeModulator::ModulatorState* MPEModulator::createSubclassedState(int voiceIndex) const
{
    return new VoiceState(voiceIndex);
}

MPEModulator::VoiceState* MPEModulator::getVoiceState(int voiceIndex) const noexcept
{
    return static_cast<VoiceState*>(getState(voiceIndex));
}

float MPEModulator::getChannelValue(int c) const noexcept
{
    if (! isChannel(c))
        return unset;

    switch (gesture)
    {
        case Press: return pressValues[size_t(c)];
        case Slide: return slideValues[size_t(c)];
        case Glide: return glideValues[size_t(c)];
        case Lift: return liftValues[size_t(c)];
        case Stroke:
        case numGestures:
        default: return unset;
    }
}

float MPEModulator::getTargetFor(const VoiceState& s) const noexcept
{
    switch (gesture)
    {
        case Stroke: return s.strokeValue;
        case Lift: return s.liftValue >= 0.0f ? s.liftValue : getUnsetValue();
        case Press:
        case Slide:
        case Glide:
        case numGestures:
        default: break;
    }

    if (! s.keyDown)
        return s.heldValue;

    const float v = getChannelValue(s.channel);
    return v >= 0.0f ? v : getUnsetValue();
}

float MPEModulator::startVoice(int voiceIndex)
{
    auto s = getVoiceState(voiceIndex);

    if (s == nullptr)
        return 0.0f;

    const auto& e = getVoiceStartEvent();
    s->channel = e.getChannel();
    s->playing = true;
    s->keyDown = true;
    s->strokeValue = float(e.getVelocity()) / 127.0f;
    s->liftValue = -1.0f;
    s->smoothed.reset(controlRate > 0.0 ? controlRate : 5512.5, smoothingTime * 0.001);

    // A note starts at its gesture's value; only later changes are smoothed.
    const float target = getTargetFor(*s);
    s->heldValue = target;
    s->smoothed.setCurrentAndTargetValue(target);
    return table->getInterpolatedValue(target, juce::dontSendNotification);
}

void MPEModulator::stopVoice(int voiceIndex)
{
    if (auto s = getVoiceState(voiceIndex))
    {
        s->heldValue = getTargetFor(*s);
        s->keyDown = false;

        if (isChannel(s->channel))
            s->liftValue = liftValues[size_t(s->channel)];

        // The gesture does not hold the voice: its end belongs to the other envelopes.
        s->playing = false;
    }
}

bool MPEModulator::isPlaying(int voiceIndex) const
{
    auto s = getVoiceState(voiceIndex);
    return s != nullptr && s->playing;
}

void MPEModulator::reset(int voiceIndex)
{
    EnvelopeModulator::reset(voiceIndex);

    if (auto s = getVoiceState(voiceIndex))
    {
        s->playing = false;
        s->keyDown = false;
    }
}

void MPEModulator::calculateBlock(int voiceIndex, float* values, int, int numValues)
{
    auto s = getVoiceState(voiceIndex);

    if (s == nullptr)
    {
        juce::FloatVectorOperations::fill(values, 0.0f, numValues);
        return;
    }

    s->smoothed.setTargetValue(getTargetFor(*s));

    for (int i = 0; i < numValues; ++i)
        values[i] = table->getInterpolatedValue(s->smoothed.getNextValue(), juce::dontSendNotification);
}

// State -------------------------------------------------------------------------------------

juce::ValueTree MPEModulator::exportAsValueTree() const
{
    auto v = EnvelopeModulator::exportAsValueTree();
    v.setProperty(gestureId, (int) gesture, nullptr);
    v.setProperty(smoothingId, smoothingTime, nullptr);
    v.setProperty(defaultValueId, defaultValue, nullptr);
    v.setProperty(mpeTableId, table->exportAsText(), nullptr);
    return v;
}

void MPEModulator::restoreFromValueTree(const juce::ValueTree& v)
{
    EnvelopeModulator::restoreFromValueTree(v);

    auto readNumber = [&v](const juce::Identifier& id, float fallback) {
        const auto value = v.getProperty(id, fallback);
        const double d = value.isString() ? value.toString().getDoubleValue() : (double) value;
        return std::isfinite(d) ? (float) d : fallback;
    };

    setInternalAttribute(GestureCC, readNumber(gestureId, (float) defaultGesture));
    setInternalAttribute(SmoothingTime, readNumber(smoothingId, defaultSmoothingTime));
    setInternalAttribute(DefaultValue, readNumber(defaultValueId, defaultDefaultValue));

    if (v.hasProperty(mpeTableId))
        table->restoreFromText(v[mpeTableId].toString());
    else
        table->resetToDefaultPoints();
}
} // namespace mivo
