/*
 * Plays sampler zones through streaming voices. A note start stores the zone and either starts the
 * streaming voice at once or, when the zone's preload was emptied, leaves that to a job that loads
 * it first; until the job clears loadingFromPurge, blocks stay silent. Each later block turns the
 * pitch modulation into frame increments, renders, applies the zone's gains and resets the voice
 * last if its sound ran out. The multi-mic voice replaces the streaming steps with loops over its
 * positions and reuses the pitch and gain steps.
 */
#include "sampler/module/ModulatorSamplerVoice.h"

#include "controller/MainController.h"
#include "controller/samples/SampleManager.h"
#include "sampler/module/ModulatorSampler.h"
#include "sampler/sound/ModulatorSamplerSound.h"

namespace mivo
{
namespace
{
SampleThreadPool* getPool (ModulatorSynth* owner)
{
    auto* mc = owner != nullptr ? owner->getMainController() : nullptr;
    return mc != nullptr ? mc->getSampleManager().getGlobalSampleThreadPool() : nullptr;
}

// The rate and block size come with the voice's own prepareToPlay (the sampler's addVoice calls it).
void prepareStreamingVoice (StreamingSamplerVoice& v, ModulatorSampler& sampler)
{
    // The streaming voices of a sampler share these buffers by address, so they must be handed
    // down again whenever the sampler replaces them, which prepareToPlay does.
    v.setTemporaryVoiceBuffer (&sampler.getTemporaryVoiceBuffer(), &sampler.getStretchBuffer(), &sampler.getConversionScratch());
    v.setLoaderBufferSize ((int) sampler.getAttribute (ModulatorSampler::BufferSize) * sampler.getDiskFactor());
}

void setupStretch (StreamingSamplerVoice& v, const TimestretchOptions& options, bool passEngine, ModulatorSampler* sampler)
{
    if (sampler != nullptr)
        v.getTimestretcher().setEnginePool (sampler->getStretchEngines());

    v.setTimestretch (options.isEnabled(), passEngine ? options.preferredEngine : juce::Identifier());
    v.setSkipLatency (options.skipLatency);
    v.setTonality (juce::jlimit (0.0, 1.0, options.tonality));
}
} // namespace

// PlayFromPurger -------------------------------------------------------------------------------

ModulatorSamplerVoice::PlayFromPurger::PlayFromPurger (ModulatorSamplerVoice& v)
    : SampleThreadPool::Job ("Play from purge"), voice (v)
{
    if (auto* pool = getPool (v.owner))
        producer = std::make_unique<SampleThreadPool::ProducerToken> (*pool);
}

ModulatorSamplerVoice::PlayFromPurger::~PlayFromPurger()
{
    // Waits for a run of this job only, not for the pool's job lock (see SampleLoader's destructor).
    detachFromQueue();
}

// Stores the note and velocity before queueing, because runJob may read them on another thread.
// Raising loadingFromPurge before that keeps calculateBlock silent and tells runJob that the start
// is still wanted.
void ModulatorSamplerVoice::PlayFromPurger::start (int note, float vel)
{
    noteNumber = note;
    velocity = vel;
    voice.loadingFromPurge.store (true);

    // An offline render does not wait for the loading thread: loading here lets the note sound
    // from its first block instead of losing its beginning.
    if (voice.nonRealtime)
    {
        runJob();
        return;
    }

    auto* pool = getPool (voice.owner);

    if (pool == nullptr || producer == nullptr)
    {
        runJob();
        return;
    }

    // A job that was told to stop while it waited would keep asking to run again: it starts clean.
    if (! isQueued() && ! isRunning())
        resetJob();

    pool->addJob (this, *producer);
}

int ModulatorSamplerVoice::PlayFromPurger::runJob()
{
    auto* zone = voice.getCurrentlyPlayingSamplerSound();

    // resetVoice clears both the zone and the flag, so a job still queued for a voice that was
    // reset meanwhile ends here without starting anything.
    if (zone == nullptr || ! voice.loadingFromPurge.load())
        return jobHasFinished;

    // Lazy loading reads 0 from the sampler's refresh; the job loads the full preload.
    const int size = voice.sampler->getPreloadSizeWithDiskFactor();

    for (int i = 0; i < zone->getNumMultiMicSamples(); ++i)
    {
        if (shouldExit())
            return jobNeedsRunningAgain;

        if (auto* s = zone->getReferenceToSound (i); s != nullptr && ! s->isPurged())
        {
            try
            {
                // Above eight times the recorded speed the whole sample is loaded (-1): a top key
                // 37 semitones over the root gives 2^(37/12), about 8.48, while 36 semitones give
                // exactly 8 and keep the normal size.
                s->setPreloadSize (zone->getMaxPitchRatio() > 8.0 ? -1 : size, false);
            }
            catch (const StreamingSamplerSound::LoadingError&)
            {
                // The voice stays silent: its start below finds no preload and ends it.
            }
        }
    }

    voice.startVoiceInternal (noteNumber, velocity);
    voice.baseUptimeDelta = voice.uptimeDelta;

    // Memory count only: the shared buffers are sized when lazy loading is switched on, never
    // while other voices read them.
    voice.sampler->refreshStreamingBuffers (true);
    // Cleared after the start and the memory count: from here on the audio thread renders the
    // voice, so everything it reads must be set up.
    voice.loadingFromPurge.store (false);
    return jobHasFinished;
}

// ModulatorSamplerVoice --------------------------------------------------------------------------

ModulatorSamplerVoice::ModulatorSamplerVoice (ModulatorSynth* ownerSynth)
    : ModulatorSynthVoice (ownerSynth),
      sampler (static_cast<ModulatorSampler*> (ownerSynth)),
      wrappedVoice (getPool (ownerSynth))
{
    // The owner has to be a ModulatorSampler and not null: the cast above is unchecked and the
    // sampler is used right here, although getPool would accept null.
    prepareStreamingVoice (wrappedVoice, *sampler);
}

ModulatorSamplerVoice::~ModulatorSamplerVoice()
{
    // The job goes first, and its destructor waits for a running job. Left to the members'
    // destruction order, wrappedVoice, declared later than purgeJob, would be destroyed while the
    // job could still start it.
    purgeJob.reset();
}

void ModulatorSamplerVoice::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // With a rate of -1 the call just passes the shared buffers on again; the base and the
    // streaming voice keep the rate and block size they had.
    if (sampleRate != -1.0)
        ModulatorSynthVoice::prepareToPlay (sampleRate, samplesPerBlock);

    // The shared buffers may have been replaced: hand them down again.
    wrappedVoice.setTemporaryVoiceBuffer (&sampler->getTemporaryVoiceBuffer(), &sampler->getStretchBuffer(), &sampler->getConversionScratch());

    if (sampleRate != -1.0)
        wrappedVoice.prepareToPlay (sampleRate, samplesPerBlock);
}

void ModulatorSamplerVoice::setNonRealtime (bool shouldBeNonRealtime)
{
    nonRealtime = shouldBeNonRealtime;
    wrappedVoice.setNonRealtime (shouldBeNonRealtime);
}

void ModulatorSamplerVoice::setLoaderBufferSize (int numFrames) { wrappedVoice.setLoaderBufferSize (numFrames); }
double ModulatorSamplerVoice::getDiskUsage() { return wrappedVoice.getDiskUsage(); }

int ModulatorSamplerVoice::getStreamingBufferSize() const
{
    return const_cast<StreamingSamplerVoice&> (wrappedVoice).getLoader().getActualStreamingBufferSize();
}

void ModulatorSamplerVoice::setStreamingBufferDataType (bool useFloatingPoint)
{
    wrappedVoice.getLoader().setStreamingBufferDataType (useFloatingPoint);
}

void ModulatorSamplerVoice::allocateStreamBuffers()
{
    wrappedVoice.getLoader().allocateStreamBuffers();
}

void ModulatorSamplerVoice::setTimestretchOptions (const TimestretchOptions& options)
{
    setupStretch (wrappedVoice, options, true, sampler);
}

void ModulatorSamplerVoice::setTimestretchRatio (double ratio)
{
    // A limit alone would let NaN through, as comparisons with it are false, so a value that is
    // not finite becomes 1. Others are clamped: 5 becomes 2 and 0.01 becomes 0.0625.
    stretchRatio = std::isfinite (ratio) ? juce::jlimit (0.0625, 2.0, ratio) : 1.0;
    wrappedVoice.setStretchRatio (stretchRatio);
}

// Asking twice for a job keeps the existing one. Removing it runs its destructor, which waits for
// a run in progress, so this call can block.
void ModulatorSamplerVoice::setPurgeJobEnabled (bool shouldHaveJob)
{
    if (shouldHaveJob && purgeJob == nullptr)
        purgeJob = std::make_unique<PlayFromPurger> (*this);
    else if (! shouldHaveJob)
        purgeJob.reset();
}

int ModulatorSamplerVoice::calculateSampleStartOffset() const
{
    auto* zone = getCurrentlyPlayingSamplerSound();
    auto* s = zone != nullptr ? zone->getReferenceToSound (0) : nullptr;

    if (s == nullptr)
        return 0;

    const int m = s->getSampleStartModulation();

    const float v = getStartModValue();

    // With a start modulation of 1000 frames, 0.5 gives 500, and values above 1 stay at 1000.
    if (v >= 0.0f)
        return (int) ((float) m * juce::jlimit (0.0f, 1.0f, v));

    // A negative value is a frame count with its sign turned: -300 starts 300 frames in, and -5000
    // is cut to the 1000 frames the zone allows.
    const int n = (int) -v;
    return juce::jmax (0, juce::jmin (m, n));
}

void ModulatorSamplerVoice::startNote (int midiNoteNumber, float velocity, ModulatorSynthSound* s, int pitchWheel)
{
    ModulatorSynthVoice::startNote (midiNoteNumber, velocity, s, pitchWheel);

    auto* zone = static_cast<ModulatorSamplerSound*> (s);
    currentlyPlayingSamplerSound.store (zone, std::memory_order_relaxed);

    if (zone == nullptr)
    {
        resetVoice();
        return;
    }

    sampler->preStartSamplerVoice (*this, getCurrentEvent(), s);
    velocityXFadeValue = zone->getVelocityXFadeGain ((int) (velocity * 127.0f));

    // The note number handed in already carries the event's transpose amount.
    if (purgeJob != nullptr && zone->needsPreloadLoading())
        purgeJob->start (midiNoteNumber, velocity);
    else
        startVoiceInternal (midiNoteNumber, velocity);

    if (auto* f = sampler->getEnvelopeFilter();
        f != nullptr && zone->getEnvelope (SamplerEnvelopeTable::LowPass) != nullptr)
    {
        // The filter belongs to the sampler and is shared by its voices: the index selects this
        // voice for the reset, and -1 ends the selection. Without the reset the note would begin
        // with what the last one left in the filter.
        f->setVoiceIndex (getVoiceIndex());
        f->reset();
        f->setVoiceIndex (-1);
    }
}

void ModulatorSamplerVoice::startVoiceInternal (int noteNumber, float velocity)
{
    auto* zone = getCurrentlyPlayingSamplerSound();
    auto* s = zone != nullptr ? zone->getReferenceToSound (0) : nullptr;
    const int offset = calculateSampleStartOffset();
    // With pitch tracking the note is measured against the root, so note 72 on root 60 is 12
    // semitones up. Without it the note is its own reference and is not transposed.
    const int reference = sampler->isPitchTracking() && zone != nullptr ? zone->getRootNote() : noteNumber;

    wrappedVoice.setPitchFactor (noteNumber, reference, s, 1.0);
    wrappedVoice.setSampleStartModValue (offset);
    wrappedVoice.startNote (noteNumber, velocity, s, -1);

    voiceUptime = wrappedVoice.getVoiceUptime();
    uptimeDelta = wrappedVoice.getUptimeDelta();
    // The base increment keeps the unmodulated speed. preparePitch multiplies from it anew in each
    // block, while uptimeDelta takes the result; starting from the latter would pile up the
    // modulation block after block.
    baseUptimeDelta = uptimeDelta;
}

// Multiplies the note's base increment by the zone's pitch, its pitch envelope at the current
// uptime, the voice's pitch and the modulation. It must run once per block range, as it scales the
// modulation buffer in place; a second call would apply the factor twice.
double ModulatorSamplerVoice::preparePitch (StreamingSamplerVoice& v, double& blockDelta, int startSample, int numSamples)
{
    auto* zone = getCurrentlyPlayingSamplerSound();
    double pitch = zone != nullptr ? zone->getPropertyPitch() : 1.0;

    if (zone != nullptr)
        if (auto* env = zone->getEnvelope (SamplerEnvelopeTable::Pitch))
            pitch *= (double) env->getValue (voiceUptime);

    auto* pitchBuffer = owner->getPitchBuffer();
    float* values = nullptr;

    // Without per-sample values the modulation is taken as constant for this block; the streaming
    // voice then gets a null pointer and runs on the single increment.
    if (pitchBuffer != nullptr && pitchBuffer->getValuesFrom (startSample) != nullptr && pitchBuffer->getWritableVoiceValues() != nullptr)
        values = pitchBuffer->getWritableVoiceValues() + startSample;

    double delta = baseUptimeDelta * pitch * voicePitchValue;

    if (values != nullptr)
    {
        // The synth's values become this voice's frame increments, in place.
        juce::FloatVectorOperations::multiply (values, (float) delta, numSamples);
        double sum = 0.0;

        for (int i = 0; i < numSamples; ++i)
            sum += (double) values[i];

        blockDelta = sum;
    }
    else
    {
        // Constant case: a base of 0.5, a pitch of 2 and a modulation of 1.5 give 1.5 frames per
        // sample, so 512 samples move 768 frames.
        delta *= pitchBuffer != nullptr ? (double) pitchBuffer->getConstantValue() : 1.0;
        blockDelta = delta * (double) numSamples;
    }

    v.setPitchValues (values);
    v.setBlockUptimeDelta (blockDelta);
    v.setUptimeDelta (delta);
    return delta;
}

void ModulatorSamplerVoice::calculateBlock (int startSample, int numSamples)
{
    // The base cleared the range: a voice that waits for its zone stays silent.
    if (loadingFromPurge.load())
        return;

    if (sampler->getTimestretchOptions().mode == (int) TimestretchOptions::Mode::TempoSynced)
        if (auto* zone = getCurrentlyPlayingSamplerSound())
            if (auto* s = zone->getReferenceToSound (0))
                setTimestretchRatio (sampler->getTimestretchOptions().getTempoSyncedRatio (
                    sampler->hostTempo.load(), s->getSampleLength(), s->getKnownSampleRate(), zone->getNumQuarters()));

    double blockDelta = 0.0;
    uptimeDelta = preparePitch (wrappedVoice, blockDelta, startSample, numSamples);

    // Rendering moves voiceUptime on. The envelopes need both ends of the block: applyZoneGain
    // ramps from this value to the new one, and the low-pass reads this one.
    const double uptimeAtStart = voiceUptime;
    wrappedVoice.renderNextBlock (voiceBuffer, startSample, numSamples);
    voiceUptime = wrappedVoice.getVoiceUptime();

    // Remembered here but acted on at the end: resetVoice clears the zone that the gain, filter
    // and display steps still need, and the last rendered frames must get their gain too.
    const bool ended = ! wrappedVoice.isPlaying();

    applyZoneGain (startSample, numSamples, 1, uptimeAtStart);

    if (auto* zone = getCurrentlyPlayingSamplerSound())
        if (auto* env = zone->getEnvelope (SamplerEnvelopeTable::LowPass))
            if (auto* f = sampler->getEnvelopeFilter())
            {
                f->setVoiceIndex (getVoiceIndex());
                f->process ((double) env->getValue (uptimeAtStart), voiceBuffer, startSample, numSamples);
                f->setVoiceIndex (-1);
            }

    if (sampler->getLastStartedVoice() == this)
        updateDisplayPosition();

    if (ended)
        resetVoice();
}

void ModulatorSamplerVoice::applyZoneGain (int startSample, int numSamples, int numPairs, double uptimeAtStart)
{
    auto* zone = getCurrentlyPlayingSamplerSound();

    if (zone == nullptr)
        return;

    const int group = zone->getRRGroup() - 1;
    const float* crossfade = sampler->isCrossfadeGroups()
                                 ? sampler->calculateCrossfadeGain (getVoiceIndex(), startSample, numSamples, group)
                                 : nullptr;

    const int numChannels = juce::jmin (voiceBuffer.getNumChannels(), numPairs * 2);

    if (crossfade != nullptr)
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::multiply (voiceBuffer.getWritePointer (c, startSample), crossfade, numSamples);

    float envelopeFactor = 1.0f;

    if (auto* env = zone->getEnvelope (SamplerEnvelopeTable::Gain))
    {
        const float g1 = env->getValue (uptimeAtStart);
        const float g2 = env->getValue (voiceUptime);

        // A larger change, such as 0.5 to 0.8, is ramped over the block to avoid a step. Below
        // 0.001 the start value joins the single gain factor, which saves a pass over the samples.
        if (std::abs (g1 - g2) >= 0.001f)
        {
            for (int c = 0; c < numChannels; ++c)
                voiceBuffer.applyGainRamp (c, startSample, numSamples, g1, g2);
        }
        else
            envelopeFactor = g1;
    }

    const float gain = sampler->getGroupGain() * zone->getPropertyVolume() * zone->getNormalizationGain()
                       * velocityXFadeValue * envelopeFactor;

    for (int c = 0; c < numChannels; ++c)
    {
        const float channelGain = gain * zone->getBalanceGain (c % 2 == 1);

        if (channelGain != 1.0f)
            juce::FloatVectorOperations::multiply (voiceBuffer.getWritePointer (c, startSample), channelGain, numSamples);
    }
}

void ModulatorSamplerVoice::updateDisplayPosition()
{
    auto* zone = getCurrentlyPlayingSamplerSound();
    auto* s = zone != nullptr ? zone->getReferenceToSound (0) : nullptr;

    if (s == nullptr || s->getSampleLength() <= 0)
        return;

    // The uptime keeps growing through the loop, so it is folded back for the display. With sample
    // start 0, a loop from 1000 to 3000 and an uptime of 5500, the fold of 4500 by 2000 is 500 and
    // the position 1500.
    double u = voiceUptime;
    const double ls = s->getLoopStart(), le = s->getLoopEnd(), ss = s->getSampleStart(), se = s->getSampleEnd();

    if (s->isLoopEnabled() && le > ls)
    {
        const double length = le - ls;

        auto wrap = [length] (double x) {
            const double r = std::fmod (x, length);
            return r < 0.0 ? r + length : r;
        };

        // Reversed playback counts down from the sample end: with end 4000 and a loop from 1000 to
        // 3000, 3500 folds to 1500, which is frame 2500 inside the loop.
        if (! s->isReversed() && u + ss > le)
            u = ls + wrap (u + ss - ls) - ss;
        else if (s->isReversed() && u > se - ls)
            u = se + wrap (u + le - se) - le;
    }

    const double len = (double) s->getSampleLength();
    sampler->setDisplayPosition (s->isReversed() ? 1.0 - u / len : u / len);
}

void ModulatorSamplerVoice::resetSamplerBookkeeping()
{
    sampler->resetKeyDisplay (getCurrentlyPlayingNote());
}

void ModulatorSamplerVoice::resetVoice()
{
    // The bookkeeping reads the playing note, so it comes before the base class reset. Clearing
    // loadingFromPurge also calls off a purge job that has not begun.
    resetSamplerBookkeeping();
    loadingFromPurge.store (false);
    wrappedVoice.resetVoice();
    currentlyPlayingSamplerSound.store (nullptr, std::memory_order_relaxed);
    ModulatorSynthVoice::resetVoice();
}

// MultiMicModulatorSamplerVoice ---------------------------------------------------------------------

MultiMicModulatorSamplerVoice::MultiMicModulatorSamplerVoice (ModulatorSynth* ownerSynth, int numMicPositions)
    : ModulatorSamplerVoice (ownerSynth)
{
    for (int i = 0; i < juce::jmax (1, numMicPositions); ++i)
    {
        auto* v = wrappedVoices.add (new StreamingSamplerVoice (getPool (ownerSynth)));
        prepareStreamingVoice (*v, *sampler);
    }

    started.resize ((size_t) wrappedVoices.size(), 0);
}

MultiMicModulatorSamplerVoice::~MultiMicModulatorSamplerVoice()
{
    // Same order as in the base destructor, and needed here as well: a running job calls this
    // class's startVoiceInternal, which walks wrappedVoices and must not find them deleted.
    purgeJob.reset();
    wrappedVoices.clear();
}

void MultiMicModulatorSamplerVoice::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    ModulatorSamplerVoice::prepareToPlay (sampleRate, samplesPerBlock);

    const int channels = 2 * wrappedVoices.size();

    if (sampleRate != -1.0 && (voiceBuffer.getNumChannels() != channels || voiceBuffer.getNumSamples() != samplesPerBlock))
    {
        voiceBuffer.setSize (channels, samplesPerBlock, false, true, true);
        voiceBuffer.clear();
    }

    for (auto* v : wrappedVoices)
    {
        v->setTemporaryVoiceBuffer (&sampler->getTemporaryVoiceBuffer(), &sampler->getStretchBuffer(), &sampler->getConversionScratch());

        if (sampleRate != -1.0)
            v->prepareToPlay (sampleRate, samplesPerBlock);
    }
}

void MultiMicModulatorSamplerVoice::setNonRealtime (bool shouldBeNonRealtime)
{
    ModulatorSamplerVoice::setNonRealtime (shouldBeNonRealtime);

    for (auto* v : wrappedVoices)
        v->setNonRealtime (shouldBeNonRealtime);
}

void MultiMicModulatorSamplerVoice::setLoaderBufferSize (int numFrames)
{
    for (auto* v : wrappedVoices)
        v->setLoaderBufferSize (numFrames);
}

double MultiMicModulatorSamplerVoice::getDiskUsage()
{
    double sum = 0.0;

    for (auto* v : wrappedVoices)
        sum += v->getDiskUsage();

    return sum;
}

int MultiMicModulatorSamplerVoice::getStreamingBufferSize() const
{
    int sum = 0;

    for (auto* v : wrappedVoices)
        sum += v->getLoader().getActualStreamingBufferSize();

    return sum;
}

void MultiMicModulatorSamplerVoice::setStreamingBufferDataType (bool useFloatingPoint)
{
    for (auto* v : wrappedVoices)
        v->getLoader().setStreamingBufferDataType (useFloatingPoint);
}

void MultiMicModulatorSamplerVoice::allocateStreamBuffers()
{
    for (auto* v : wrappedVoices)
        v->getLoader().allocateStreamBuffers();
}

void MultiMicModulatorSamplerVoice::setTimestretchOptions (const TimestretchOptions& options)
{
    for (auto* v : wrappedVoices)
        setupStretch (*v, options, false, sampler);
}

void MultiMicModulatorSamplerVoice::setTimestretchRatio (double ratio)
{
    stretchRatio = std::isfinite (ratio) ? juce::jlimit (0.0625, 2.0, ratio) : 1.0;

    for (auto* v : wrappedVoices)
        v->setStretchRatio (stretchRatio);
}

void MultiMicModulatorSamplerVoice::startVoiceInternal (int noteNumber, float velocity)
{
    auto* zone = getCurrentlyPlayingSamplerSound();
    const int offset = calculateSampleStartOffset();
    const int reference = sampler->isPitchTracking() && zone != nullptr ? zone->getRootNote() : noteNumber;

    for (int i = 0; i < wrappedVoices.size(); ++i)
    {
        // Cleared before the position can be skipped: a flag left over from the last note would
        // make calculateBlock take a position that never started for one that has ended.
        started[(size_t) i] = 0;
        auto* s = zone != nullptr ? zone->getReferenceToSound (i) : nullptr;

        if (s == nullptr || s->isMissing() || s->isPurged())
            continue;

        auto* v = wrappedVoices.getUnchecked (i);
        v->setPitchFactor (noteNumber, reference, s, 1.0);
        v->setSampleStartModValue (offset);
        v->startNote (noteNumber, velocity, s, -1);
        started[(size_t) i] = v->isPlaying() ? 1 : 0;

        voiceUptime = v->getVoiceUptime();
        uptimeDelta = v->getUptimeDelta();
        baseUptimeDelta = uptimeDelta;
    }
}

void MultiMicModulatorSamplerVoice::calculateBlock (int startSample, int numSamples)
{
    if (loadingFromPurge.load())
        return;

    double blockDelta = 0.0;
    const double uptimeAtStart = voiceUptime;
    bool ended = false;

    // The increments are computed once and shared: every position plays at the same speed.
    uptimeDelta = preparePitch (wrappedVoices.getFirst() != nullptr ? *wrappedVoices.getFirst() : wrappedVoice, blockDelta,
                                startSample, numSamples);
    // preparePitch has already turned these values into increments, so they are read as they are
    // and handed to each position without another multiplication.
    auto* pitchBuffer = owner->getPitchBuffer();
    const float* values = pitchBuffer != nullptr && pitchBuffer->getValuesFrom (startSample) != nullptr
                              ? pitchBuffer->getWritableVoiceValues() + startSample
                              : nullptr;

    for (int i = 0; i < wrappedVoices.size(); ++i)
    {
        auto* v = wrappedVoices.getUnchecked (i);

        if (v->getLoadedSound() == nullptr || 2 * i + 1 >= voiceBuffer.getNumChannels())
            continue;

        v->setPitchValues (values);
        v->setBlockUptimeDelta (blockDelta);
        v->setUptimeDelta (uptimeDelta);

        // The two-channel view points at the start of the buffer, not at startSample, because
        // renderNextBlock is given the offset itself. It copies no audio.
        float* pair[2] = { voiceBuffer.getWritePointer (2 * i), voiceBuffer.getWritePointer (2 * i + 1) };
        juce::AudioBuffer<float> view (pair, 2, voiceBuffer.getNumSamples());
        v->renderNextBlock (view, startSample, numSamples);

        // Once a position has ended, those after it no longer move the uptime, so the gain
        // envelope ramps to the point where the ended one stopped.
        if (i == 0 || ! ended)
            voiceUptime = v->getVoiceUptime();

        // The first position ending ends the voice, whatever the others still have.
        if (! v->isPlaying() && started[(size_t) i] != 0)
            ended = true;

        const float level = sampler->getChannelData (i).level;

        if (level != 1.0f)
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::multiply (voiceBuffer.getWritePointer (2 * i + c, startSample), level, numSamples);
    }

    applyZoneGain (startSample, numSamples, wrappedVoices.size(), uptimeAtStart);

    if (sampler->getLastStartedVoice() == this && ! wrappedVoices.isEmpty())
        updateDisplayPosition();

    if (ended)
        resetVoice();
}

void MultiMicModulatorSamplerVoice::resetVoice()
{
    for (auto* v : wrappedVoices)
        v->resetVoice();

    std::fill (started.begin(), started.end(), (uint8_t) 0);
    ModulatorSamplerVoice::resetVoice();
}
} // namespace mivo
