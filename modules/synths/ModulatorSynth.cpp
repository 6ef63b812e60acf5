/*
 * Renders a sound generator: the block's events are collected and processed, the voices are
 * rendered in stretches between event timestamps, and master effects, gain and balance are applied
 * before the result is added to the output. A note-on takes one voice per matching sound;
 * stopNote, killVoice and resetVoice end a voice by release, by short fade or at once. The voice
 * and sound lists each have a read-write lock. The audio thread only tries to read them and skips
 * the work when a list is being changed, while other threads wait for the voice list.
 */
#include "modules/synths/ModulatorSynth.h"

#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "modules/modulators/SimpleEnvelope.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo
{
namespace
{
// These names serve as property names in the saved state, and the first four also as parameter
// names. Changing one means that states saved under the former name no longer restore that value.
const juce::Identifier gainId = IdentifierTable::get("Gain");
const juce::Identifier balanceId = IdentifierTable::get("Balance");
const juce::Identifier voiceLimitId = IdentifierTable::get("VoiceLimit");
const juce::Identifier killFadeTimeId = IdentifierTable::get("KillFadeTime");
const juce::Identifier iconColourId = IdentifierTable::get("IconColour");

// Upper bound of sounds started by one note-on. The constructor reserves this many entries and
// collectSoundsToBeStarted stops there, so filling the list on the audio thread does not allocate.
constexpr int maxSoundsPerNote = 255;
} // namespace

// Voice list ------------------------------------------------------------------------------------

ModulatorSynth::ScopedVoiceListRead::ScopedVoiceListRead(const ModulatorSynth& synth) noexcept : lock(synth.voiceListLock)
{
    // The rebuilding thread reads its own change.
    if (! lock.isEnabled() || lock.isWriteLockedByCurrentThread())
        return;

    // The audio thread tries once and reports the outcome through ok(); other threads wait until
    // the writer has finished.
    auto* mc = synth.getMainController();

    if (mc != nullptr && mc->getKillStateHandler().isAudioThread())
    {
        tried = lock.tryEnterRead();
        okay = tried;
    }
    else
    {
        waited.emplace(lock);
    }
}

ModulatorSynth::ScopedVoiceListRead::~ScopedVoiceListRead()
{
    // Only a successful try has to be undone by hand; the waiting lock releases itself.
    if (tried)
        lock.exitRead();
}

// ModulatorSynthVoice ---------------------------------------------------------------------------

ModulatorSynthVoice::ModulatorSynthVoice(ModulatorSynth* o) : owner(o) {}

ModulatorSynthVoice::~ModulatorSynthVoice() = default;

void ModulatorSynthVoice::startNote(int midiNoteNumber, float, ModulatorSynthSound* s, int)
{
    // A voice is reused for many notes, so the uptime, release and kill-fade state of the previous
    // one is reset here. A leftover killFadeLevel of 0 or a set killFlag would silence the new
    // note.
    voiceUptime = 0.0;
    uptimeDelta = 0.0;
    baseUptimeDelta = 0.0;
    releasing = false;
    killFlag = false;
    killFadeLevel = 1.0f;
    active.store(true, std::memory_order_relaxed);
    keyDown = true;
    currentNote = midiNoteNumber;
    sound = s;
}

void ModulatorSynthVoice::stopNote(float, bool allowTailOff)
{
    if (! isActive())
        return;

    if (! allowTailOff)
    {
        resetVoice();
        return;
    }

    // The modulation chains and voice effects enter their release first. The check that follows
    // then ends the voice straight away if the gain chain no longer holds it.
    releasing = true;
    keyDown = false;
    owner->getModulationChains().stopVoice(voiceIndex);
    owner->getEffectChain()->stopVoice(voiceIndex);
    checkRelease();
}

// Ends the voice at once without a fade and resets its state in the chains and effects. Use
// killVoice where a sounding voice should fade out.
void ModulatorSynthVoice::resetVoice()
{
    active.store(false, std::memory_order_relaxed);
    releasing = false;
    keyDown = false;
    killFlag = false;
    killFadeLevel = 1.0f;
    currentNote = -1;
    currentEvent = {};
    sound = nullptr;
    owner->getModulationChains().resetVoice(voiceIndex);
    owner->getEffectChain()->resetVoice(voiceIndex);
}

void ModulatorSynthVoice::prepareToPlay(double newSampleRate, int samplesPerBlock)
{
    sampleRate = newSampleRate;
    voiceBuffer.setSize(2, samplesPerBlock, false, false, true);
    voiceBuffer.clear();
    voiceBufferIsClear = true;
}

void ModulatorSynthVoice::killVoice()
{
    // A second kill during the fade is ignored, otherwise the level would jump back to 1 and the
    // fade would start over.
    if (! isActive() || killFlag)
        return;

    killFlag = true;
    killFadeLevel = 1.0f;
    // The fade is linear over the kill time: 20 ms at 44100 Hz are 882 samples, a step of 1/882
    // each. A time of 0 counts as one sample, which avoids a division by zero.
    const double fadeSamples = juce::jmax(1.0, owner->getKillFadeTime() * 0.001 * sampleRate);
    killFadeStep = float(1.0 / fadeSamples);
}

void ModulatorSynthVoice::checkRelease()
{
    if (! isActive())
        return;

    // A finished kill fade or an effect that has ended the voice stops it whether or not it was
    // released. A releasing voice instead lasts until the gain chain stops playing for it.
    if ((killFlag && killFadeLevel <= 0.0f) || owner->getEffectChain()->isVoiceEndedByEffect(voiceIndex))
    {
        resetVoice();
        return;
    }

    if (releasing)
    {
        auto gainChain = owner->getGainChain();

        if (gainChain == nullptr || ! gainChain->isPlaying(voiceIndex))
            resetVoice();
    }
}

void ModulatorSynthVoice::renderNextBlock(juce::AudioSampleBuffer& output, int startSample, int numSamples)
{
    // The range has to fit the voice's own buffer, which was sized in prepareToPlay; a larger one
    // renders nothing.
    if (! isActive() || numSamples <= 0 || startSample + numSamples > voiceBuffer.getNumSamples())
        return;

    // Comes first because the gain values applied below are a result of this call.
    owner->calculateModulationValuesForVoice(voiceIndex, startSample, numSamples);

    voiceBuffer.clear(startSample, numSamples);
    calculateBlock(startSample, numSamples);
    voiceBufferIsClear = false;

    auto gainBuffer = owner->getGainBuffer();

    // A voice may own more than one stereo pair (one per microphone position of a sampler).
    const int numVoiceChannels = voiceBuffer.getNumChannels();

    // A null pointer from getValuesFrom means that the gain has no per-sample values here; the
    // constant value is used for the whole range instead.
    if (const float* gainValues = gainBuffer != nullptr ? gainBuffer->getValuesFrom(startSample) : nullptr)
    {
        for (int c = 0; c < numVoiceChannels; ++c)
        {
            auto d = voiceBuffer.getWritePointer(c, startSample);
            juce::FloatVectorOperations::multiply(d, gainValues, numSamples);
            juce::FloatVectorOperations::multiply(d, voiceGainValue, numSamples);
        }
    }
    else
    {
        const float g = (gainBuffer != nullptr ? gainBuffer->getConstantValue() : 1.0f) * voiceGainValue;

        for (int c = 0; c < numVoiceChannels; ++c)
            juce::FloatVectorOperations::multiply(voiceBuffer.getWritePointer(c, startSample), g, numSamples);
    }

    // Voice effects receive the signal after gain modulation but before the kill fade, so the fade
    // also silences what they add.
    owner->getEffectChain()->renderVoice(voiceIndex, voiceBuffer, startSample, numSamples);

    if (killFlag)
    {
        // Every channel starts from the same level and so gets the same ramp. With an 882-sample
        // fade, a 512-sample range ends at about 0.42, and the next one reaches 0 after 370 more
        // samples and stays there.
        const float startLevel = killFadeLevel;

        for (int c = 0; c < numVoiceChannels; ++c)
        {
            auto d = voiceBuffer.getWritePointer(c, startSample);
            float level = startLevel;

            for (int i = 0; i < numSamples; ++i)
            {
                level = juce::jmax(0.0f, level - killFadeStep);
                d[i] *= level;
            }

            killFadeLevel = level;
        }
    }

    const int numOut = juce::jmin(numVoiceChannels, output.getNumChannels());

    for (int c = 0; c < numOut; ++c)
        output.addFrom(c, startSample, voiceBuffer, c, startSample, numSamples);

    // A mono output also receives the second voice channel, added to the first without scaling.
    if (output.getNumChannels() == 1)
        output.addFrom(0, startSample, voiceBuffer, 1, startSample, numSamples);

    // Checked after the mix, so the last stretch of a finished voice is still heard before the
    // voice is reset.
    checkRelease();
}

// ModulatorSynth -----------------------------------------------------------------------------

ModulatorSynth::ModulatorSynth(MainController* mc, const juce::String& id, int numVoices)
    : Processor(mc, id, numVoices),
      midiProcessorChain(std::make_unique<MidiProcessorChain>(mc, "Midi Processor", this)),
      effectChain(std::make_unique<EffectProcessorChain>(this, "FX", numVoices))
{
    parameterNames.add(gainId);
    parameterNames.add(balanceId);
    parameterNames.add(voiceLimitId);
    parameterNames.add(killFadeTimeId);

    midiProcessorChain->setParentProcessor(this);
    effectChain->setParentProcessor(this);
    matrix.setOwnerProcessor(this);

    // This only lists the chains. They come into being in finaliseModulationChains, which a
    // derived constructor can call once it has added records of its own.
    modChains.addChainRecord({ this, "GainModulation", ModulatorChain::Collection::Type::Normal, Modulation::GainMode });
    modChains.addChainRecord({ this, "PitchModulation", ModulatorChain::Collection::Type::Normal, Modulation::PitchMode });

    setVoiceLimit(numVoices);
    soundsToStart.ensureStorageAllocated(maxSoundsPerNote);
}

ModulatorSynth::~ModulatorSynth()
{
    // The voices go first, while the chains they reach through their owner still exist.
    deleteAllVoices();
    modChains.clear();
}

void ModulatorSynth::finaliseModulationChains()
{
    // Constructors of derived classes, prepareToPlay and restoreFromValueTree all call this; only
    // the first call has an effect.
    if (modChains.isFinalised())
        return;

    modChains.finalise();

    for (int i = 0; i < modChains.size(); ++i)
    {
        modChains[i]->options.expandToAudioRate = true;
        modChains[i]->getChain()->setParentProcessor(this);
    }

    if (auto g = getGainChain())
        g->setColour(juce::Colour(0xffbe952c));

    if (auto p = getPitchChain())
    {
        p->setColour(juce::Colour(0xff7559a4));
        // Turns a pitch factor into semitones: 2 reads as 12 st and 0.5 as -12 st. The lower bound
        // keeps the logarithm finite for a factor of 0.
        p->valueToTextConverter = [](float v) { return juce::String(12.0f * std::log2(juce::jmax(1.0e-6f, v)), 2) + " st"; };
    }
}

float ModulatorSynth::getAttribute(int index) const
{
    switch (index)
    {
        case Gain: return gain.load();
        case Balance: return balance;
        // Reports the limit as it was set, not the effective one that the voice amount multiplier
        // may have reduced.
        case VoiceLimit: return (float) nominalVoiceLimit;
        case KillFadeTime: return (float) killFadeTimeMs;
        default: return 0.0f;
    }
}

void ModulatorSynth::setInternalAttribute(int index, float value)
{
    switch (index)
    {
        case Gain: setGain(value); break;
        case Balance: setBalance(value); break;
        case VoiceLimit: setVoiceLimit((int) value); break;
        case KillFadeTime: setKillFadeTime(value); break;
        default: break;
    }
}

float ModulatorSynth::getDefaultValue(int index) const
{
    switch (index)
    {
        case Gain: return 1.0f;
        case Balance: return 0.0f;
        case VoiceLimit: return (float) maxVoiceLimit;
        case KillFadeTime: return 20.0f;
        default: return 0.0f;
    }
}

Processor* ModulatorSynth::getChildProcessor(int index)
{
    switch (index)
    {
        case MidiProcessorIndex: return midiProcessorChain.get();
        case GainModulation: return getGainChain();
        case PitchModulation: return getPitchChain();
        case EffectChain: return effectChain.get();
        default: return nullptr;
    }
}

const Processor* ModulatorSynth::getChildProcessor(int index) const
{
    return const_cast<ModulatorSynth*>(this)->getChildProcessor(index);
}

void ModulatorSynth::prepareToPlay(double newSampleRate, int samplesPerBlock)
{
    // Invalid settings are ignored and leave an earlier preparation in force.
    if (newSampleRate <= 0.0 || samplesPerBlock <= 0)
        return;

    finaliseModulationChains();
    Processor::prepareToPlay(newSampleRate, samplesPerBlock);

    // At least two channels, even if the matrix has fewer sources: the voices mix in stereo and
    // the balance works on channels 0 and 1.
    internalBuffer.setSize(juce::jmax(2, getMatrix().getNumSourceChannels()), samplesPerBlock, false, false, true);
    internalBuffer.clear();
    internalBufferIsClear = true;

    modChains.prepareToPlay(newSampleRate, samplesPerBlock);
    midiProcessorChain->prepareToPlay(newSampleRate, samplesPerBlock);
    effectChain->prepareToPlay(newSampleRate, samplesPerBlock);

    // addVoice and deleteAllVoices change the array under the same lock, so it stays put during
    // this loop.
    const juce::ScopedLock sl(synthLock);

    for (auto v : voices)
        v->prepareToPlay(newSampleRate, samplesPerBlock);
}

void ModulatorSynth::numSourceChannelsChanged()
{
    // Before the first prepareToPlay there is no block size to use; that call sizes the buffer
    // itself.
    if (getLargestBlockSize() > 0)
        internalBuffer.setSize(juce::jmax(2, getMatrix().getNumSourceChannels()), getLargestBlockSize(), false, false, true);
}

void ModulatorSynth::setBypassed(bool shouldBeBypassed, juce::NotificationType notify)
{
    // Has to be read before the base class stores the new state, or no change would ever be seen.
    const bool changed = shouldBeBypassed != isBypassed();
    Processor::setBypassed(shouldBeBypassed, notify);

    if (! changed)
        return;

    if (shouldBeBypassed)
    {
        // The voices fade out rather than stop dead. renderNextBlock keeps running for a bypassed
        // generator as long as areVoicesActive is true, which lets the fades finish.
        killAllVoices();
        effectChain->fadeOutMasterEffects();
    }
    else
        effectChain->resetMasterEffects();
}

juce::ValueTree ModulatorSynth::exportAsValueTree() const
{
    auto v = Processor::exportAsValueTree();
    v.setProperty(gainId, gain.load(), nullptr);
    v.setProperty(balanceId, balance.load(), nullptr);
    // Saves the limit as set. The effective one depends on the current multiplier and is worked
    // out again on restore.
    v.setProperty(voiceLimitId, nominalVoiceLimit.load(), nullptr);
    v.setProperty(killFadeTimeId, killFadeTimeMs, nullptr);
    v.setProperty(iconColourId, iconColour.toString(), nullptr);
    return v;
}

void ModulatorSynth::restoreFromValueTree(const juce::ValueTree& v)
{
    // The base class restores into the child processors, so the chains have to exist by then.
    finaliseModulationChains();
    Processor::restoreFromValueTree(v);

    // Values out of range or not numbers fall back to the defaults.
    auto readNumber = [&v](const juce::Identifier& id, double fallback) {
        const auto value = v.getProperty(id, fallback);
        const double d = value.isString() ? value.toString().getDoubleValue() : (double) value;
        return std::isfinite(d) ? d : fallback;
    };

    // Finite values outside the range are clamped: a gain of 20 becomes 16. The voice limit is
    // clamped while still a double, since converting an oversized double to int is undefined.
    setGain((float) juce::jlimit(0.0, 16.0, readNumber(gainId, 1.0)));
    setBalance((float) readNumber(balanceId, 0.0));
    setVoiceLimit((int) juce::jlimit(0.0, 4096.0, readNumber(voiceLimitId, maxVoiceLimit)));
    setKillFadeTime(readNumber(killFadeTimeId, 20.0));

    if (v.hasProperty(iconColourId))
        iconColour = juce::Colour::fromString(v[iconColourId].toString());
}

// Rendering ------------------------------------------------------------------------------------

void ModulatorSynth::renderNextBlock(juce::AudioBuffer<float>& outputBuffer, const MivoEventBuffer& events)
{
    const int numSamples = outputBuffer.getNumSamples();

    if (numSamples <= 0 || numSamples > internalBuffer.getNumSamples() || ! modChains.isFinalised())
        return;

    // A bypassed generator renders on until its voices and tail have ended.
    if (isBypassed() && ! areVoicesActive())
        return;

    preRenderEvents(events, numSamples);

    // Voices add to this buffer, so what the previous block left has to be cleared first.
    for (int c = 0; c < internalBuffer.getNumChannels(); ++c)
        juce::FloatVectorOperations::clear(internalBuffer.getWritePointer(c), numSamples);

    // A block that meets a rebuild of the voices plays none of them: the old ones are gone, the
    // new ones silent.
    {
        const ScopedVoiceListRead vr(*this);

        if (vr.ok())
            renderEventRanges(numSamples);
    }

    // The view shares the buffer's memory but ends at numSamples, so the effects do not touch
    // leftover samples behind a short block. They also run when the voices were skipped, which
    // keeps their tails going.
    juce::AudioSampleBuffer view(internalBuffer.getArrayOfWritePointers(), internalBuffer.getNumChannels(), numSamples);
    effectChain->renderMasterEffects(view);

    internalBufferIsClear = false;
    applyGainAndBalanceAndAdd(outputBuffer, numSamples);
    updatePeakValues(numSamples);
}

void ModulatorSynth::preRenderEvents(const MivoEventBuffer& events, int numSamples)
{
    eventBuffer.copyFrom(events);
    // Timer and clock events join the buffer before the MIDI processors run, so that these see
    // them along with the incoming events.
    emitTimerEvents(numSamples);
    emitClockEvents(numSamples);
    midiProcessorChain->processEventBuffer(eventBuffer, numSamples);
    modChains.calculateMonophonicValues(0, numSamples);
}

// Splits the block at the events: with events at 100 and 300 in a block of 512, it renders 0-100,
// handles the first, renders 100-300, handles the second and renders the rest. The caller must
// hold the voice list for reading.
void ModulatorSynth::renderEventRanges(int numSamples)
{
    int pos = 0;

    for (const auto& e : eventBuffer)
    {
        if (e.isIgnored())
            continue;

        // An event stamped before the current position is handled at that position, and one
        // stamped past the block at its end. No range can therefore be negative or leave the
        // block.
        const int ts = juce::jlimit(pos, numSamples, e.getTimestamp());

        if (ts > pos)
        {
            renderVoices(pos, ts - pos);
            pos = ts;
        }

        handleMivoEvent(e);
    }

    if (pos < numSamples)
        renderVoices(pos, numSamples - pos);
}

void ModulatorSynth::renderVoices(int startSample, int numSamples)
{
    effectChain->preRenderVoiceEffects(startSample, numSamples);

    for (auto v : voices)
        if (v->isActive())
            v->renderNextBlock(internalBuffer, startSample, numSamples);

    effectChain->renderNextBlock(internalBuffer, startSample, numSamples);
}

void ModulatorSynth::calculateModulationValuesForVoice(int voiceIndex, int startSample, int numSamples)
{
    for (int i = 0; i < modChains.size(); ++i)
        modChains[i]->calculateVoiceValues(voiceIndex, startSample, numSamples);

    // External pitch is multiplied onto the voice's own pitch values and so has to follow the loop
    // above. With no values and a constant of 1 it would change nothing and is skipped.
    if (externalPitchValues != nullptr || externalPitchConstant != 1.0f)
        if (auto p = getPitchBuffer())
            p->multiplyVoiceValues(externalPitchValues, externalPitchConstant, startSample, numSamples);
}

void ModulatorSynth::applyGainAndBalanceAndAdd(juce::AudioBuffer<float>& output, int numSamples)
{
    const float g = gain.load();
    const int numChannels = juce::jmin(output.getNumChannels(), internalBuffer.getNumChannels());

    for (int c = 0; c < numChannels; ++c)
    {
        // Balance applies to the first two channels; further ones get the plain gain.
        const float channelGain = c == 0 ? g * leftBalanceGain : c == 1 ? g * rightBalanceGain : g;
        output.addFrom(c, 0, internalBuffer, c, 0, numSamples, channelGain);
    }
}

void ModulatorSynth::updatePeakValues(int numSamples)
{
    const float g = gain.load();
    // Measured on the internal buffer with the gains applied, because the output may already hold
    // the sound of other generators.
    currentValues.outL = internalBuffer.getMagnitude(0, 0, numSamples) * g * leftBalanceGain;
    currentValues.outR = internalBuffer.getNumChannels() > 1
                             ? internalBuffer.getMagnitude(1, 0, numSamples) * g * rightBalanceGain
                             : currentValues.outL.load();
}

void ModulatorSynth::handleMivoEvent(const MivoEvent& e)
{
    // The modulators see the event first, so a note-on is known to them when its voice starts.
    modChains.handleMivoEvent(e);

    // Channel 0 in the all-notes-off call stands for every channel. The sustain pedal, controller
    // 64, counts as down from a value of 64 upwards.
    if (e.isNoteOn())
        noteOn(e);
    else if (e.isNoteOff())
        noteOffForEventId(e);
    else if (e.isAllNotesOff())
        allNotesOff(0, true);
    else if (e.isController() && e.getControllerNumber() == 64)
        handleSustainPedal(e.getChannel(), e.getControllerValue() >= 64);

    effectChain->handleMivoEvent(e);
}

// Voices ---------------------------------------------------------------------------------------

bool ModulatorSynth::areVoicesActive() const
{
    const ScopedVoiceListRead vr(*this);

    // Not known while the voices are rebuilt: taken as sounding, so a wait for silence asks again.
    if (! vr.ok())
        return true;

    for (auto v : voices)
        if (v->isActive())
            return true;

    // With no voice sounding, a remaining tail still counts as activity.
    return isTailing();
}

void ModulatorSynth::killAllVoices()
{
    const ScopedVoiceListRead vr(*this);

    if (! vr.ok())
        return;

    // This only starts the fades; each voice frees itself in checkRelease once a later render has
    // brought its level to 0.
    for (auto v : voices)
        v->killVoice();
}

void ModulatorSynth::resetAllVoices()
{
    {
        const ScopedVoiceListRead vr(*this);

        if (vr.ok())
            for (auto v : voices)
                if (v->isActive())
                    v->resetVoice();
    }

    // Done even if the voice list could not be read.
    effectChain->finishTail();
}

int ModulatorSynth::getNumActiveVoices() const
{
    const ScopedVoiceListRead vr(*this);
    int n = 0;

    // Reports 0 while the voices are being rebuilt, whereas areVoicesActive answers true in that
    // case. Do not use this count to wait for silence.
    if (! vr.ok())
        return n;

    for (auto v : voices)
        n += v->isActive() ? 1 : 0;

    return n;
}

void ModulatorSynth::preStartVoice(int voiceIndex, const MivoEvent& noteOn)
{
    // Voice indices can be used as array positions because addVoice numbers the voices in the
    // order it adds them.
    lastStartedVoice.store(voices[voiceIndex], std::memory_order_relaxed);
    modChains.startVoice(voiceIndex, noteOn);
    effectChain->startVoice(voiceIndex, noteOn);
}

void ModulatorSynth::collectSoundsToBeStarted(const MivoEvent& e, juce::Array<ModulatorSynthSound*>& list)
{
    // Sounds are matched against the transposed note: note 60 with a transpose amount of 12 starts
    // the sounds mapped to 72.
    const int note = e.getNoteNumber() + e.getTransposeAmount();

    for (auto s : sounds)
    {
        if (list.size() >= maxSoundsPerNote)
            break;

        if (s->appliesToNote(note) && s->appliesToVelocity(e.getVelocity()) && s->appliesToChannel(e.getChannel()))
            list.add(s);
    }
}

void ModulatorSynth::handleRetriggeredNote(ModulatorSynthVoice* v)
{
    // The old voice fades while the new note starts in another one, so both can sound for the
    // length of the kill fade.
    if (shouldKillRetriggeredNote)
    {
        tellCut(*v, NoteObserver::Cut::retrigger);
        v->killVoice();
    }
}

ModulatorSynthVoice* ModulatorSynth::findFreeVoice(const MivoEvent& e)
{
    const int note = e.getNoteNumber() + e.getTransposeAmount();

    // Voices with the same event id belong to this very note-on, started for another of its
    // sounds, and must not be cut as a retrigger.
    for (auto v : voices)
        if (v->isActive() && v->getCurrentlyPlayingNote() == note && v->getCurrentEvent().getEventId() != e.getEventId())
            handleRetriggeredNote(v);

    for (auto v : voices)
        if (! v->isActive())
            return v;

    // No free voice: the oldest one is taken over, a releasing one first.
    ModulatorSynthVoice* oldest = nullptr;

    for (auto v : voices)
    {
        // A releasing voice beats a held one, and within the same state the lower start order
        // wins. Among a held voice of order 5 and releasing ones of orders 8 and 6, the one of
        // order 6 is taken.
        if (oldest == nullptr || (v->isReleasing() && ! oldest->isReleasing())
            || (v->isReleasing() == oldest->isReleasing() && v->getStartOrder() < oldest->getStartOrder()))
            oldest = v;
    }

    // Stopped without a fade, since the voice is needed immediately. The result is null only if
    // the generator has no voices at all.
    if (oldest != nullptr)
        oldest->resetVoice();

    return oldest;
}

void ModulatorSynth::enforceVoiceLimit()
{
    int numPlaying = 0;

    // Voices already fading out after a kill do not count, so for the length of a fade more voices
    // may sound than the limit allows.
    for (auto v : voices)
        numPlaying += (v->isActive() && ! v->isKillPending()) ? 1 : 0;

    while (numPlaying > effectiveVoiceLimit)
    {
        ModulatorSynthVoice* oldest = nullptr;

        // Age alone decides here; unlike in findFreeVoice, a releasing voice is not preferred.
        for (auto v : voices)
            if (v->isActive() && ! v->isKillPending() && (oldest == nullptr || v->getStartOrder() < oldest->getStartOrder()))
                oldest = v;

        if (oldest == nullptr)
            break;

        tellCut(*oldest, NoteObserver::Cut::voiceLimit);
        // Marks the voice as pending, so the next pass picks the following oldest one. With 10
        // playing and a limit of 8, the two oldest are cut.
        oldest->killVoice();
        --numPlaying;
    }
}

void ModulatorSynth::noteOn(const MivoEvent& e)
{
    startVoicesForEvent(e, nullptr);
}

void ModulatorSynth::startVoicesForEvent(const MivoEvent& e, juce::Array<ModulatorSynthVoice*>* started)
{
    auto* observer = noteObserver.load(std::memory_order_relaxed);

    if (isBypassed())
    {
        if (observer != nullptr)
            observer->noteOnHandled(e, NoteObserver::Outcome::bypassed, 0);

        return;
    }

    // Kept allocated: note-ons arrive on the audio thread.
    soundsToStart.clearQuick();
    int numStarted = 0;

    // Held until the voices took their sounds; a note-on that meets a change of either list starts
    // nothing, as one that meets a map being loaded.
    const ScopedVoiceListRead voiceRead(*this);
    ReadWriteSpinLock::ScopedTryRead soundRead(soundListLock);

    if (soundRead.ok() && voiceRead.ok())
        collectSoundsToBeStarted(e, soundsToStart);

    // The list is empty if either read failed, so findFreeVoice does not walk the voices without
    // the lock. Each matching sound takes a voice of its own, and starting stops early if no voice
    // can be had.
    for (auto s : soundsToStart)
    {
        auto v = findFreeVoice(e);

        if (v == nullptr)
            break;

        ++numStarted;

        // The event, transposition and start order are set before the chains, effects and
        // startNote run, so they belong to the new note by then. The rising counter gives the age
        // order used for stealing and for the voice limit.
        v->setCurrentEvent(e);
        v->transposeAmount = e.getTransposeAmount();
        v->setStartOrder(++voiceStartCounter);
        preStartVoice(v->getVoiceIndex(), e);
        // Velocity is scaled from 0-127 to 0-1. The note passed on includes the transposition, so
        // getCurrentlyPlayingNote returns the transposed number.
        v->startNote(e.getNoteNumber() + e.getTransposeAmount(), float(e.getVelocity()) / 127.0f, s, -1);

        if (started != nullptr)
            started->add(v);
    }

    // The observer also hears of note-ons that started nothing; a list that could not be read is
    // reported as noSound, like a note without a matching sound.
    if (observer != nullptr)
        observer->noteOnHandled(e, numStarted > 0 ? NoteObserver::Outcome::started : NoteObserver::Outcome::noSound, numStarted);

    // Applied once after the loop, so the voices of a layered note are counted together.
    if (voiceRead.ok())
        enforceVoiceLimit();
}

void ModulatorSynth::noteOffForEventId(const MivoEvent& e)
{
    const int channel = e.getChannel();
    const bool sustained = juce::isPositiveAndBelow(channel, (int) sustainDown.size()) && sustainDown[size_t(channel)];
    const ScopedVoiceListRead vr(*this);

    if (! vr.ok())
        return;

    for (int i = voices.size(); --i >= 0;)
    {
        auto v = voices.getUnchecked(i);

        // Voices are found by event id and channel, not by note number, so a transposed note is
        // still ended by its own note-off.
        if (! v->isActive() || v->getCurrentEvent().getEventId() != e.getEventId() || v->getCurrentEvent().getChannel() != channel)
            continue;

        if (auto s = v->getCurrentlyPlayingSound(); s != nullptr && ! s->appliesToChannel(channel))
            continue;

        // The key is marked as up even with the pedal down. handleSustainPedal finds the voice by
        // this mark when the pedal is lifted.
        v->setKeyDown(false);

        if (! sustained)
            v->stopNote(float(e.getVelocity()) / 127.0f, true);
    }
}

void ModulatorSynth::killVoicesOfNote(int noteNumber)
{
    const ScopedVoiceListRead vr(*this);

    if (! vr.ok())
        return;

    for (auto v : voices)
    {
        // Compares with the number the voice plays, which includes the transposition of its
        // note-on.
        if (v->isActive() && v->getCurrentlyPlayingNote() == noteNumber)
        {
            tellCut(*v, NoteObserver::Cut::killedNote);
            v->killVoice();
        }
    }
}

void ModulatorSynth::allNotesOff(int midiChannel, bool allowTailOff)
{
    {
        const ScopedVoiceListRead vr(*this);

        // A channel of 0 or less addresses the voices of every channel.
        if (vr.ok())
            for (auto v : voices)
                if (v->isActive() && (midiChannel <= 0 || v->getCurrentEvent().getChannel() == midiChannel))
                    v->stopNote(1.0f, allowTailOff);
    }

    // Cleared even if the voices could not be read, so that a pedal state from before does not
    // hold back later note-offs.
    sustainDown.fill(false);
}

void ModulatorSynth::handleSustainPedal(int midiChannel, bool isDown)
{
    if (! juce::isPositiveAndBelow(midiChannel, (int) sustainDown.size()))
        return;

    // Pressing the pedal only records the state; noteOffForEventId looks it up when a key is
    // released.
    sustainDown[size_t(midiChannel)] = isDown;

    if (isDown)
        return;

    const ScopedVoiceListRead vr(*this);

    if (! vr.ok())
        return;

    // Key up but not yet releasing is the state of a voice held by the pedal alone. Voices whose
    // key is still down play on.
    for (auto v : voices)
        if (v->isActive() && ! v->isKeyDown() && ! v->isReleasing() && v->getCurrentEvent().getChannel() == midiChannel)
            v->stopNote(1.0f, true);
}

void ModulatorSynth::addVoice(ModulatorSynthVoice* v)
{
    // Prepared before it joins, unseen by any walker: the array's write side is held only for the
    // add itself (nested in a rebuild's longer one).
    if (getSampleRate() > 0.0)
        v->prepareToPlay(getSampleRate(), getLargestBlockSize());

    // The voice list lock comes before synthLock, as in deleteAllVoices. Keep this order in both,
    // or two threads could block each other.
    ReadWriteSpinLock::ScopedWriteLock wl(voiceListLock);
    const juce::ScopedLock sl(synthLock);
    // The index equals the position in the array. preStartVoice looks voices up by it, and the
    // chains and effects identify a voice by it.
    v->setVoiceIndex(voices.size());
    voices.add(v);
}

void ModulatorSynth::deleteAllVoices()
{
    // A group renders this generator's voices through its own: it must let go of them first.
    if (auto group = dynamic_cast<ModulatorSynthGroup*>(getParentProcessorLink()))
        group->forgetChildVoices(this);

    // Deleted outside the lock: a voice's destructor waits for its stream jobs, and the loading thread takes this
    // lock while it runs jobs (adding sounds).
    juce::OwnedArray<ModulatorSynthVoice> deleted;

    {
        ReadWriteSpinLock::ScopedWriteLock wl(voiceListLock);
        const juce::ScopedLock sl(synthLock);
        // Reset together with the array, so that lastStartedVoice does not go on pointing to a
        // voice that is about to be deleted.
        lastStartedVoice.store(nullptr, std::memory_order_relaxed);
        voices.swapWith(deleted);
    }
}

void ModulatorSynth::addSound(ModulatorSynthSound* s)
{
    const juce::ScopedLock sl(synthLock);
    ReadWriteSpinLock::ScopedWriteLock wl(soundListLock);
    sounds.add(s);
}

void ModulatorSynth::clearSounds()
{
    // Declared outside the locked scope, so these references are released, and sounds possibly
    // destroyed, after both locks are free.
    juce::ReferenceCountedArray<ModulatorSynthSound> released;

    {
        const juce::ScopedLock sl(synthLock);
        ReadWriteSpinLock::ScopedWriteLock wl(soundListLock);
        sounds.swapWith(released);
    }
}

void ModulatorSynth::setVoiceAmountMultiplier(int multiplier)
{
    voiceAmountMultiplier = multiplier;
    // Sets the same nominal limit again so that the effective one follows the new multiplier.
    setVoiceLimit(nominalVoiceLimit.load());
}

void ModulatorSynth::setVoiceLimit(int requestedLimit)
{
    // Two voices are the minimum for both limits, whatever the multiplier.
    if (requestedLimit < 2)
    {
        nominalVoiceLimit = effectiveVoiceLimit = 2;
        return;
    }

    nominalVoiceLimit = juce::jmin(requestedLimit, maxVoiceLimit);

    if (nominalVoiceLimit > 8)
    {
        // The multiplier reduces limits above 8, but not below 8: with a multiplier of 4, a limit
        // of 64 becomes 16, and 16 becomes 8 instead of 4. Other multipliers leave the limit as it
        // is.
        double factor = 1.0;

        switch (voiceAmountMultiplier.load())
        {
            case 2: factor = 0.5; break;
            case 4: factor = 0.25; break;
            case 8: factor = 0.125; break;
            default: break;
        }

        effectiveVoiceLimit = juce::jmax(8, (int) (nominalVoiceLimit.load() * factor));
    }
    else
        effectiveVoiceLimit = nominalVoiceLimit.load();
}

void ModulatorSynth::setKillFadeTime(double milliseconds)
{
    // NaN and infinity become 20 ms, the same value getDefaultValue returns.
    killFadeTimeMs = std::isfinite(milliseconds) ? juce::jlimit(0.0, 20000.0, milliseconds) : 20.0;
}

void ModulatorSynth::setBalance(float newBalance)
{
    const float b = std::isfinite(newBalance) ? juce::jlimit(-100.0f, 100.0f, newBalance) : 0.0f;
    balance = b;
    // Balance lowers the opposite side and does not raise the other: 50 gives left 0.5 and right
    // 1, and -100 gives left 1 and right 0.
    leftBalanceGain = b > 0.0f ? 1.0f - b / 100.0f : 1.0f;
    rightBalanceGain = b < 0.0f ? 1.0f + b / 100.0f : 1.0f;
}

// Timers --------------------------------------------------------------------------------------

int ModulatorSynth::getFreeTimerSlot() const noexcept
{
    // An interval of 0 marks a free slot; nextTime plays no part in this.
    for (int i = 0; i < numTimerSlots; ++i)
        if (timers[size_t(i)].interval.load() == 0.0)
            return i;

    return -1;
}

double ModulatorSynth::getTimerInterval(int index) const noexcept
{
    return juce::isPositiveAndBelow(index, numTimerSlots) ? timers[size_t(index)].interval.load() : 0.0;
}

void ModulatorSynth::startSynthTimer(int index, double intervalSeconds, int timestamp)
{
    if (! juce::isPositiveAndBelow(index, numTimerSlots))
        return;

    auto& slot = timers[size_t(index)];

    // Written as a negated comparison so that NaN is refused along with intervals under 4 ms. A
    // next time of 0 makes emitTimerEvents pass over the slot.
    if (! (intervalSeconds >= 0.004))
    {
        slot.nextTime.exchange(0.0);
        return;
    }

    // Until a timer has been started, emitTimerEvents returns at once on this flag.
    timersActive.store(true);
    slot.interval.exchange(intervalSeconds);

    const double sr = getSampleRate();
    const double offset = sr > 0.0 ? double(timestamp) / sr : 0.0;
    const double uptime = getMainController() != nullptr ? getMainController()->getUptime() : 0.0;
    // The first event is due one interval after the sample that started the timer: at an uptime of
    // 10 s, sample 441 at 44100 Hz and an interval of 0.1 s give 10.11 s.
    slot.nextTime.exchange(offset + uptime + intervalSeconds);
}

void ModulatorSynth::stopSynthTimer(int index)
{
    if (! juce::isPositiveAndBelow(index, numTimerSlots))
        return;

    // Clearing the next time stops the events, and clearing the interval hands the slot back to
    // getFreeTimerSlot.
    timers[size_t(index)].nextTime.exchange(0.0);
    timers[size_t(index)].interval.exchange(0.0);
}

void ModulatorSynth::emitTimerEvents(int numSamples)
{
    const double sr = getSampleRate();

    if (! timersActive.load() || sr <= 0.0 || getMainController() == nullptr)
        return;

    const double blockStart = getMainController()->getUptime();
    const double blockEnd = blockStart + double(numSamples) / sr;

    for (int i = 0; i < numTimerSlots; ++i)
    {
        auto& slot = timers[size_t(i)];
        const double interval = slot.interval.load();
        double next = slot.nextTime.load();

        if (interval <= 0.0 || next <= 0.0)
            continue;

        // A short interval can fire several times in a block: at 4 ms, a block of 1024 samples at
        // 44100 Hz, about 23 ms long, holds five or six events.
        while (next < blockEnd)
        {
            // The position is rounded down to a multiple of 8, so 333 becomes 328. A time before
            // the block start is placed at 0.
            const int offset = juce::jlimit(0, numSamples - 1, (int) ((next - blockStart) * sr)) & ~7;
            eventBuffer.addEvent(MivoEvent::createTimerEvent(uint8_t(i), offset));
            next += interval;
        }

        // Carries the next due time over to the following block, which keeps the interval steady
        // across block borders.
        slot.nextTime.exchange(next);
    }
}

void ModulatorSynth::emitClockEvents(int numSamples)
{
    const int speed = clockSpeed.load();
    auto* mc = getMainController();
    const double sr = getSampleRate();

    // Speed 4095 emits nothing, and neither does a stopped transport.
    if (speed == 4095 || mc == nullptr || sr <= 0.0 || ! mc->isPlaying())
        return;

    const double bpm = mc->getBpm() > 0.0 ? mc->getBpm() : 120.0;
    const double samplesPerQuarter = sr * 60.0 / bpm;
    // The speed is an exponent: 2 means 4 ticks per quarter note. At 120 bpm and 48000 Hz a
    // quarter lasts 24000 samples, so ticks are 6000 samples apart.
    const double ticksPerQuarter = std::pow(2.0, double(speed));
    const double blockStart = mc->getLastPpqPosition() * ticksPerQuarter;
    const double ticksPerBlock = double(numSamples) / samplesPerQuarter * ticksPerQuarter;

    // Every tick whose position falls inside this block, at the sample it falls on.
    for (double tick = std::ceil(blockStart); tick < blockStart + ticksPerBlock; tick += 1.0)
    {
        // Converts the distance from the block start back to samples. In that example, a block
        // starting at tick position 7.95 places tick 8 at 0.05 / 4 * 24000 = sample 300.
        const auto offset = (int) std::lround((tick - blockStart) / ticksPerQuarter * samplesPerQuarter);

        if (offset >= numSamples)
            break;

        MivoEvent e(MivoEvent::Type::SongPosition, 0, 0);
        e.setTimestamp(offset);
        // Marks the event as generated here rather than received from outside.
        e.setArtificialFlag();
        eventBuffer.addEvent(e);
    }
}
void ModulatorSynth::addDefaultProcessorsWhenEmpty()
{
    auto* gainChain = getGainChain();
    auto* handler = gainChain != nullptr ? gainChain->getHandler() : nullptr;

    if (handler == nullptr)
        return;

    // Any envelope already in the gain chain is enough, so calling this again, or after a chain
    // with an envelope was restored, adds nothing.
    for (int i = 0; i < handler->getNumProcessors(); ++i)
        if (dynamic_cast<const EnvelopeModulator*>(handler->getProcessor(i)) != nullptr)
            return;

    handler->add(new SimpleEnvelope(getMainController(), "DefaultEnvelope", getVoiceAmount(), Modulation::GainMode), nullptr);
}
} // namespace mivo
