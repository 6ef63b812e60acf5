/*
 * Holds one sample's playback bounds, loop and preloaded head, and fills stream buffers for the
 * voices that play it. Each setter that changes a bound or a loop value ends in lengthChanged or
 * loopChanged, which clamp the values and rebuild the preload, the small loop buffer and the
 * crossfade buffer from disk. Refills enter through fillSampleBuffer, which folds the position
 * into the loop and leaves each straight piece to fillInternal, where the crossfade, the preload
 * or the file supplies the samples. Setters take lock before fillLock in write mode, refills take
 * fillLock in read mode, so a refill sees bounds and buffers that belong together.
 */
#include "sampler/streaming/StreamingSamplerSound.h"

#include "sampler/streaming/StreamingSamplerSoundPool.h"

namespace mivo
{
StreamingSamplerSound::StreamingSamplerSound (const juce::String& fileNameOrReference, StreamingSamplerSoundPool* pool)
    : fileReader (*this, pool)
{
    fileReader.setFile (fileNameOrReference);
    setPreloadSize (0, false);
}

StreamingSamplerSound::StreamingSamplerSound (MlacMonolithInfo::Ptr monolithInfo, int channelIndex, int sampleIndex,
                                              StreamingSamplerSoundPool* pool)
    : fileReader (*this, pool)
{
    fileReader.setMonolithicInfo (std::move (monolithInfo), channelIndex, sampleIndex);
    preloadBuffer = SampleBuffer (false, 1, 0);
    setPreloadSize (0, false);
}

StreamingSamplerSound::~StreamingSamplerSound()
{
    // Weak references read null from here on, before the file handles and the loop buffers go.
    masterReference.clear();
    fileReader.closeFileHandles (true);
    crossfadeBuffer.reset();
    smallLoopBuffer.reset();
}

juce::String StreamingSamplerSound::getPurgeStateName() const
{
    if (purged && isMissing())
        return "Purged+Missing";

    if (purged)
        return "Purged";

    return isMissing() ? "Missing" : "Normal";
}

// Positions of a reversed sound count back from sampleEnd, so the loop is mirrored and its two
// ends change places. With sampleEnd 1000 and a loop of 200 to 600, the reversed loop runs from
// 400 to 800: the length stays 400.
int StreamingSamplerSound::getLoopStart (bool inReverse) const noexcept
{
    return inReverse ? sampleEnd - loopEnd : loopStart;
}

int StreamingSamplerSound::getLoopEnd (bool inReverse) const noexcept
{
    return inReverse ? sampleEnd - loopStart : loopEnd;
}

// An active loop never runs out of samples, so the length matters only without one.
bool StreamingSamplerSound::hasEnoughSamplesForBlock (int maxSampleIndex) const noexcept
{
    return hasActiveLoop() || maxSampleIndex < sampleLength;
}

// Counts bytes, not samples: a monolith's samples take two bytes, others four. A stereo preload of
// 8192 samples from a plain file gives 8192 * 2 * 4 = 65536, before the crossfade buffer is added.
size_t StreamingSamplerSound::getActualPreloadSize() const
{
    const juce::ScopedLock sl (lock);

    if (! isNormal())
        return 0;

    const size_t bytesPerSample = isMonolithic() ? 2 : 4;
    size_t samples = (size_t) internalPreloadSize * (size_t) preloadBuffer.getNumChannels();

    if (crossfadeBuffer != nullptr)
        samples += (size_t) crossfadeBuffer->getNumSamples() * (size_t) crossfadeBuffer->getNumChannels();

    return samples * bytesPerSample;
}

// The rate is -1.0 until a reader has reported a positive one. A failed attempt leaves it at -1.0,
// so the next call tries again.
double StreamingSamplerSound::getSampleRate()
{
    if (sampleRate == -1.0)
    {
        if (auto* reader = fileReader.getReader())
            sampleRate = reader->sampleRate > 0.0 ? reader->sampleRate : -1.0;
    }

    return sampleRate;
}

//==============================================================================
void StreamingSamplerSound::resetPreloadBuffer (int numSamples)
{
    const int numChannels = isStereo() ? 2 : 1;
    preloadBuffer = SampleBuffer (! isMonolithic(), numChannels, 0);

    if (numSamples > 0)
        preloadBuffer.setSize (numChannels, numSamples);
}

// Loads the head of the sample; -1 asks for the whole sample and 0 empties the preload. Callers
// whose bounds changed pass forceReload, since the size alone would look unchanged and nothing
// would be read. Throws LoadingError when the memory cannot be had.
void StreamingSamplerSound::setPreloadSize (int newPreloadSize, bool forceReload)
{
    if (delayPreloadInitialisation)
    {
        // Just recorded: setDelayPreloadInitialisation (false) loads with this size later.
        preloadSize = newPreloadSize;
        return;
    }

    if (! forceReload && (newPreloadSize == preloadSize || (newPreloadSize == -1 && entireSampleLoaded)))
        return;

    const juce::ScopedLock sl (lock);
    const juce::ScopedWriteLock fl (fillLock);
    // Stays false on each early return below and when loading throws; it turns true once the
    // samples and the crossfade are in place.
    preloadComplete.store (false, std::memory_order_release);

    if (isMissing() || purged || newPreloadSize == 0)
    {
        preloadSize = 0;
        internalPreloadSize = 0;
        entireSampleLoaded = false;
        resetPreloadBuffer (0);
        return;
    }

    preloadSize = newPreloadSize;
    fileReader.openFileHandles();

    if (sampleLength == unknownLength)
    {
        // The 64-bit file length is capped at unknownLength before the cast, so it fits an int.
        sampleLength = (int) juce::jmin ((juce::int64) unknownLength, fileReader.getSampleLength());
        loopEnd = juce::jmin (loopEnd, sampleLength);
    }

    // The rate and the real end are known once a reader exists.
    if (sampleRate <= 0.0)
    {
        if (auto* reader = fileReader.getReader())
        {
            sampleRate = reader->sampleRate > 0.0 ? reader->sampleRate : -1.0;
            // sampleEnd may still lie beyond the file here. It is cut to the file's length first,
            // because the playable length and the loop end both follow from it.
            sampleEnd = (int) juce::jmin ((juce::int64) sampleEnd, fileReader.getSampleLength());
            sampleLength = juce::jmax (0, sampleEnd - sampleStart);
            loopEnd = juce::jmin (loopEnd, sampleEnd);
        }
    }

    int wanted;

    // The modulation range is loaded on top of the preload, so a voice that starts late in the
    // sample still finds a full preload ahead of it. With a preload of 8192 and a modulation of
    // 1000, a sample of 9000 is below 9192 and is loaded whole; one of 20000 gets a head of 9192.
    if (newPreloadSize == -1 || sampleLength < preloadSize + sampleStartModulation)
    {
        entireSampleLoaded = true;
        wanted = sampleLength;
    }
    else
    {
        entireSampleLoaded = false;
        wanted = preloadSize + sampleStartModulation;
    }

    // Can exceed the sample's length, for a short sample or a preloadSize of -1. What the reads
    // below don't cover stays silent, as the buffer is cleared first, or holds repeats of the
    // loop.
    internalPreloadSize = juce::jmax (minimumInternalPreloadSize, preloadSize, wanted);

    // Reversed positions start at 0, which is the sample's end; forward ones are positions in the
    // file, so they start at sampleStart.
    const int firstPosition = isReversed() ? 0 : sampleStart;

    try
    {
        resetPreloadBuffer (internalPreloadSize);
    }
    catch (const std::bad_alloc&)
    {
        // Leaves an empty buffer behind, so fillInternal finds no range inside the head and turns
        // to the file.
        resetPreloadBuffer (0);
        throw LoadingError { getFileName (false), "Preload error (max memory exceeded)." };
    }

    if (preloadBuffer.getNumSamples() == 0)
        return;

    preloadBuffer.clear();
    preloadBuffer.prepareNormalisationMaps (firstPosition);

    const int loopEndInRead = getLoopEnd (isReversed());
    const int loopStartInRead = getLoopStart (isReversed());
    const int loopLength = loopEnd - loopStart;

    // Example for a forward sound with sampleStart 0, a loop of 1000 to 3000 and 8192 samples to
    // fill: 3000 are read from disk, then the loop is copied to 3000 and 5000 in full and to 7000
    // with the last 1192. The source range ends where the first copy begins, so the two never
    // overlap.
    if (loopEnabled && loopLength > 0 && loopEndInRead - (isReversed() ? 0 : sampleStart) < internalPreloadSize)
    {
        // The loop lies in the head: read up to its end once, then repeat it from the buffer itself.
        const int base = isReversed() ? 0 : sampleStart;
        const int headLength = loopEndInRead - base;
        fileReader.readFromDisk (preloadBuffer, 0, headLength, firstPosition);

        const int loopStartInBuffer = loopStartInRead - base;
        int written = headLength;

        while (written < internalPreloadSize)
        {
            const int n = juce::jmin (loopLength, internalPreloadSize - written);
            preloadBuffer.copyFrom (preloadBuffer, written, loopStartInBuffer, n);
            written += n;
        }
    }
    else
    {
        const int n = juce::jmin (internalPreloadSize, sampleLength);

        if (n > 0)
            fileReader.readFromDisk (preloadBuffer, 0, n, firstPosition);
    }

    // Both calls need the filled preload: the second overwrites the end of each loop pass in it
    // with the crossfade.
    rebuildCrossfadeBuffer();
    applyCrossfadeToPreloadBuffer();
    preloadComplete.store (true, std::memory_order_release);
}

// Makes a second sound on the same sample with the same settings but buffers of its own. Returns
// null when this sound, or the new one, isn't in its normal state. Nothing is loaded yet: the
// caller finishes with setDelayPreloadInitialisation (false).
StreamingSamplerSound::Ptr StreamingSamplerSound::createSibling() const
{
    const juce::ScopedLock sl (lock);

    if (! isNormal())
        return nullptr;

    Ptr s;

    if (auto* info = fileReader.getMonolithInfo())
        s = new StreamingSamplerSound (MlacMonolithInfo::Ptr (info), fileReader.getMonolithChannelIndex(),
                                       fileReader.getMonolithSampleIndex(), fileReader.getPool());
    else if (fileReader.getLoadedFile() != juce::File())
    {
        s = new StreamingSamplerSound (fileReader.getLoadedFile().getFullPathName(), fileReader.getPool());
        // A plain file counts as missing until it is looked for.
        s->checkFileReference();
    }
    else
        return nullptr;

    if (! s->isNormal())
        return nullptr;

    // Set before the fields are copied, so that a setter called on the sibling records its value
    // without reading the disk for each change.
    s->delayPreloadInitialisation = true;
    s->fileReader.reversed = fileReader.reversed;
    s->sampleRate = sampleRate;
    s->preloadSize = preloadSize;
    s->sampleStart = sampleStart;
    s->sampleEnd = sampleEnd;
    s->sampleLength = sampleLength;
    s->sampleStartModulation = sampleStartModulation;
    s->loopEnabled = loopEnabled;
    s->loopStart = loopStart;
    s->loopEnd = loopEnd;
    s->crossfadeLength = crossfadeLength;
    s->crossfadeGamma = crossfadeGamma;
    s->midiNotes = midiNotes;
    return s;
}

void StreamingSamplerSound::setDelayPreloadInitialisation (bool shouldDelay)
{
    if (delayPreloadInitialisation == shouldDelay)
        return;

    // Must be cleared before the two calls below, as both do no loading while it is set.
    delayPreloadInitialisation = shouldDelay;

    if (! shouldDelay)
    {
        loopChanged();
        setPreloadSize (preloadSize, true);
    }
}

namespace
{
// Refills read a sound's bounds under its fill lock: the bounds change under it, together with
// what follows from them (lengths, preload, loop buffers).
struct BoundsChange
{
    // Takes lock first and fillLock second, the order used throughout, since members are built in
    // the order they are declared. The setters keep this object alive while they call loopChanged
    // or lengthChanged, which take both locks again; that works because JUCE lets the owning
    // thread re-enter them.
    BoundsChange (juce::CriticalSection& lock, juce::ReadWriteLock& fillLock) : sl (lock), fl (fillLock) {}

    const juce::ScopedLock sl;
    const juce::ScopedWriteLock fl;
};
} // namespace

void StreamingSamplerSound::setReversed (bool shouldBeReversed)
{
    if (fileReader.reversed == shouldBeReversed)
        return;

    {
        // Waits for running refills to end, so that none changes direction halfway through.
        const juce::ScopedLock sl (lock);
        const juce::ScopedWriteLock fl (fillLock);
        fileReader.reversed = shouldBeReversed;
    }

    setPreloadSize (preloadSize, true);
    loopChanged();
}

void StreamingSamplerSound::setPurged (bool shouldBePurged)
{
    purged = shouldBePurged;
    setPreloadSize (shouldBePurged ? 0 : preloadSize, true);
}

// Recomputes the length from the bounds and forces a reload, because the preload starts at
// sampleStart. While the end is unknown it does nothing: the first load finds the length.
void StreamingSamplerSound::lengthChanged()
{
    const juce::ScopedLock sl (lock);
    const juce::ScopedWriteLock fl (fillLock);

    if (sampleEnd != unknownLength)
    {
        sampleLength = juce::jmax (0, sampleEnd - sampleStart);
        setPreloadSize (preloadSize, true);
    }
}

void StreamingSamplerSound::setSampleStart (int newSampleStart)
{
    // With the loop on, a start at or behind the loop start is ignored rather than clamped.
    if (newSampleStart == sampleStart || (loopEnabled && newSampleStart >= loopStart))
        return;

    const BoundsChange change (lock, fillLock);

    sampleStart = juce::jmax (0, newSampleStart);
    lengthChanged();

    // A loop that begins inside the preload depends on where the preload starts, so its buffers
    // are made anew.
    if (loopStart >= sampleStart && loopStart < sampleStart + preloadBuffer.getNumSamples())
        loopChanged();
}

void StreamingSamplerSound::setSampleEnd (int newSampleEnd)
{
    // With the loop on, the end has to stay behind the loop end; a request that breaks this is
    // ignored.
    if (newSampleEnd == sampleEnd || (loopEnabled && loopEnd >= newSampleEnd))
        return;

    const BoundsChange change (lock, fillLock);

    // An end beyond the file would read past it.
    const auto fileLength = fileReader.getSampleLength();
    sampleEnd = fileLength > 0 ? (int) juce::jmin ((juce::int64) newSampleEnd, fileLength) : newSampleEnd;
    lengthChanged();

    if (loopEnabled)
        loopChanged();
}

void StreamingSamplerSound::setSampleStartModulation (int newModulation)
{
    if (newModulation == sampleStartModulation)
        return;

    const juce::ScopedLock sl (lock);
    const juce::ScopedWriteLock fl (fillLock);
    sampleStartModulation = juce::jmax (0, newModulation);
    lengthChanged();
}

void StreamingSamplerSound::setLoopEnabled (bool shouldBeEnabled)
{
    if (loopEnabled == shouldBeEnabled)
        return;

    const BoundsChange change (lock, fillLock);

    loopEnabled = shouldBeEnabled;

    if (shouldBeEnabled)
    {
        if (loopStart < sampleStart)
            loopStart = sampleStart;
        else if (loopEnd > sampleEnd)
            loopEnd = sampleEnd;
    }

    loopChanged();
}

void StreamingSamplerSound::setLoopStart (int newLoopStart)
{
    if (newLoopStart == loopStart)
        return;

    const BoundsChange change (lock, fillLock);

    // A start behind loopEnd is accepted here; loopChanged then lifts loopEnd to it, which leaves
    // an empty loop.
    loopStart = juce::jmax (newLoopStart, sampleStart);
    loopChanged();
}

void StreamingSamplerSound::setLoopEnd (int newLoopEnd)
{
    if (newLoopEnd == loopEnd)
        return;

    const BoundsChange change (lock, fillLock);

    loopEnd = juce::jmin (newLoopEnd, sampleEnd);
    loopChanged();
}

void StreamingSamplerSound::setLoopCrossfade (int newCrossfadeLength)
{
    newCrossfadeLength = juce::jmax (0, newCrossfadeLength);

    if (newCrossfadeLength == crossfadeLength)
        return;

    const BoundsChange change (lock, fillLock);

    crossfadeLength = newCrossfadeLength;
    loopChanged();
}

void StreamingSamplerSound::setCrossfadeGamma (float newGamma)
{
    if (newGamma == crossfadeGamma)
        return;

    const BoundsChange change (lock, fillLock);

    crossfadeGamma = newGamma;

    if (crossfadeLength > 0)
        loopChanged();
}

//==============================================================================
void StreamingSamplerSound::fillSampleBuffer (SampleBuffer& target, int samplesToCopy, int uptime, mlac::MlacDecodedFrame* kept)
{
    // Shared with other refills, but it holds off setters until the whole target is filled.
    const juce::ScopedReadLock sl (fillLock);

    samplesToCopy = juce::jmin (samplesToCopy, target.getNumSamples());

    if (samplesToCopy <= 0)
        return;

    if (samplesToCopy == target.getNumSamples())
        target.removeRangeRegion (0, target.getNumSamples());

    // Without a counted voice the file handles may already be released, so no samples are written.
    if (fileReader.getVoiceCount() == 0)
        return;

    const bool reversed = isReversed();
    // Turns the voice's uptime into the same coordinates as S and E: file positions going forward,
    // distance from sampleEnd when reversed.
    const int p = uptime + (reversed ? 0 : sampleStart);
    const int S = getLoopStart (reversed);
    const int E = getLoopEnd (reversed);
    const int L = E - S;

    // A request that ends at or before the loop end needs no wrapping. With E at 3000, 400 samples
    // from 2500 end at 2900 and are fetched in one piece.
    if (! (loopEnabled && L > 0 && E < p + samplesToCopy))
    {
        fillInternal (target, samplesToCopy, p, 0, kept);
        return;
    }

    // Uptime keeps growing while the loop repeats, so it is folded back: for a loop of 1000 to
    // 3000, position 7500 gives 6500 % 2000 = 500. Before the loop the remainder is negative, or 0
    // at a whole loop length's distance, which is why p < S is tested as well.
    const int o = (p - S) % L;

    if (smallLoopBuffer != nullptr)
    {
        int written;

        if (o < 0 || p < S)
        {
            // The part before the loop isn't in the small loop buffer and comes from the preload
            // or the file. For a loop of 300 starting at 1000, a request of 1000 samples from 900
            // takes 100 this way, then three passes of 300 from memory.
            written = juce::jmin (S - p, samplesToCopy);
            fillInternal (target, written, p, 0, kept);
        }
        else
        {
            written = juce::jmin (L - o, samplesToCopy);
            target.copyFrom (*smallLoopBuffer, 0, o, written);
        }

        int remaining = samplesToCopy - written;
        int offset = written;

        while (L < remaining)
        {
            target.copyFrom (*smallLoopBuffer, offset, 0, L);
            remaining -= L;
            offset += L;
        }

        if (remaining > 0)
            target.copyFrom (*smallLoopBuffer, offset, 0, remaining);

        return;
    }

    const bool beforeLoop = p < S;
    const int source = beforeLoop ? p : S + o;
    const int untilLoopEnd = beforeLoop ? E - p : L - o;

    if (L < samplesToCopy)
    {
        // The request is longer than the loop: first the rest of the current pass, then whole
        // passes, then a remainder. For the loop of 1000 to 3000, 5000 samples from position 7500
        // become 1500, 2000 and 1500.
        int offset = juce::jmin (untilLoopEnd, samplesToCopy);
        fillInternal (target, offset, source, 0, kept);

        while (L < samplesToCopy - offset)
        {
            fillInternal (target, L, S, offset, kept);
            offset += L;
        }

        if (samplesToCopy - offset > 0)
            fillInternal (target, samplesToCopy - offset, S, offset, kept);
    }
    else if (untilLoopEnd <= samplesToCopy)
    {
        fillInternal (target, untilLoopEnd, source, 0, kept);
        fillInternal (target, samplesToCopy - untilLoopEnd, S, untilLoopEnd, kept);
    }
    else
    {
        // Here p is never before the loop: such a request would end before E and has taken the
        // straight path above. So o is not negative and S + o is the position.
        fillInternal (target, samplesToCopy, S + o, 0, kept);
    }
}

void StreamingSamplerSound::hintReadAhead (int samplesToCopy, int uptime)
{
    const int p = uptime + (isReversed() ? 0 : sampleStart);
    const int end = isReversed() ? sampleLength : sampleEnd;
    fileReader.hintReadAhead (p, juce::jmin (samplesToCopy, end - p));
}

// Fills one straight piece of the target at offset; position is already folded into the loop. The
// crossfade is checked before the preload and the file, since those may hold the plain samples of
// that range.
void StreamingSamplerSound::fillInternal (SampleBuffer& target, int count, int position, int offset, mlac::MlacDecodedFrame* kept)
{
    if (count <= 0)
        return;

    if (loopEnabled && ! crossfadeArea.isEmpty() && crossfadeArea.intersects ({ position, position + count }))
    {
        // The piece ahead of the area is fetched by a call of its own, which cannot meet the area
        // again. For an area of 2800 to 3000, a request of 300 from 2700 fetches 100 samples
        // plainly and copies 200 from the crossfade buffer; one of 100 from 2900 starts at index
        // 100 of that buffer.
        const int before = crossfadeArea.getStart() - position;

        if (before > 0)
            fillInternal (target, before, position, offset, kept);

        const int firstInArea = juce::jmax (0, before);

        if (crossfadeBuffer != nullptr)
        {
            const int sourceStart = juce::jmax (0, position - crossfadeArea.getStart());
            const int n = juce::jmin (crossfadeArea.getLength(), count - firstInArea,
                                      crossfadeBuffer->getNumSamples() - sourceStart);
            target.copyFrom (*crossfadeBuffer, offset + firstInArea, sourceStart, n);

            // A request never runs past the loop end, which is the area's end; if it does, read the rest.
            const int after = count - firstInArea - juce::jmax (0, n);

            if (after > 0)
                fillInternal (target, after, position + firstInArea + juce::jmax (0, n), offset + firstInArea + juce::jmax (0, n), kept);
        }

        return;
    }

    const int relative = position - (isReversed() ? 0 : sampleStart);

    // From the head only when the whole range lies in it; otherwise read it, and touch nothing else of the target.
    if (relative >= 0 && relative + count <= preloadBuffer.getNumSamples()
        && relative + count <= internalPreloadSize && ! purged)
    {
        target.copyFrom (preloadBuffer, offset, relative, count);
        return;
    }

    fileReader.readFromDisk (target, offset, count, position, kept);
}

//==============================================================================
void applyCrossfadeCurve (float gamma, SampleBuffer& buffer, bool fadeIn, int numSamples)
{
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());

    if (numSamples <= 0)
        return;

    // The lower limit keeps the exponent above 0, where the power would be 1 for each sample and
    // no fade would be left.
    gamma = juce::jlimit (1.0f / 32.0f, 32.0f, gamma);

    if (gamma == 1.0f)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.applyGainRamp (c, numSamples, fadeIn ? 0.0f : 1.0f, fadeIn ? 1.0f : 0.0f);

        return;
    }

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // x stays below 1. With four samples and a gamma of 2, the fade-in gains are 0,
            // 0.0625, 0.25 and 0.5625, and the fade-out gains 1, 0.5625, 0.25 and 0.0625.
            const float x = (float) i / (float) numSamples;
            const float gain = std::pow (fadeIn ? x : 1.0f - x, gamma);

            if (buffer.isFloatingPoint())
                buffer.getFloatBuffer().getWritePointer (c)[i] *= gain;
            else
            {
                auto* words = static_cast<juce::int16*> (buffer.getWritePointer (c, 0));
                // The gain lies between 0 and 1, so the product fits 16 bits; the cast drops the
                // fraction.
                words[i] = (juce::int16) ((float) words[i] * gain);
            }
        }
    }
}

// Brings the loop bounds into range and rebuilds what depends on them. A loop that ends inside the
// preload is repeated there by setPreloadSize; otherwise a short loop gets a buffer of its own,
// and a longer one is streamed.
void StreamingSamplerSound::loopChanged()
{
    if (delayPreloadInitialisation)
        return;

    const juce::ScopedLock sl (lock);
    const juce::ScopedWriteLock fl (fillLock);

    if (sampleEnd == unknownLength && loopEnabled)
    {
        // The loop end is clamped to sampleEnd below, so the real end has to be fetched first.
        fileReader.openFileHandles();
        const auto length = fileReader.getSampleLength();

        if (length > 0)
            sampleEnd = (int) juce::jmin ((juce::int64) unknownLength, length);
    }

    loopStart = juce::jmax (loopStart, sampleStart);
    // An end before the start collapses the loop to length 0, which fillSampleBuffer plays as no
    // loop.
    loopEnd = loopEnd < loopStart ? loopStart : juce::jmin (loopEnd, sampleEnd);

    calculateCrossfadeArea();

    if (! loopEnabled)
    {
        smallLoopBuffer.reset();
        crossfadeBuffer.reset();

        if (sampleEnd - loopStart < internalPreloadSize)
            setPreloadSize (preloadSize, true);

        return;
    }

    const bool reversed = isReversed();
    const int preloadLength = preloadBuffer.getNumSamples();
    const bool inPreload = reversed ? sampleEnd - loopStart < preloadLength
                                    : loopEnd - sampleStart < preloadLength;

    if (inPreload && preloadLength > 0)
    {
        // Dropped before the reload: otherwise fillSampleBuffer would go on playing the old loop
        // from it, and the new crossfade would be written into it.
        smallLoopBuffer.reset();
        setPreloadSize (preloadSize, true);
        return; // the preload refresh rebuilt the crossfade
    }

    const int loopLength = loopEnd - loopStart;

    // Loops below the limit are kept in memory whole, as one refill may need many passes of them
    // and each would be a read of its own.
    if (loopLength > 0 && loopLength < smallLoopLimit && isNormal())
    {
        fileReader.openFileHandles();
        smallLoopBuffer = std::make_unique<SampleBuffer> (! isMonolithic(), isStereo() ? 2 : 1, loopLength);
        smallLoopBuffer->clear();
        smallLoopBuffer->prepareNormalisationMaps (getLoopStart (reversed));
        fileReader.readFromDisk (*smallLoopBuffer, 0, loopLength, getLoopStart (reversed));
        fileReader.closeFileHandles (true);
    }
    else
        smallLoopBuffer.reset();

    // Comes after the small loop buffer is made, because the crossfade is also written over that
    // buffer's end.
    if (crossfadeLength != 0)
    {
        rebuildCrossfadeBuffer();
        applyCrossfadeToPreloadBuffer();
    }
    else
        crossfadeBuffer.reset();
}

void StreamingSamplerSound::calculateCrossfadeArea()
{
    const bool reversed = isReversed();
    const int E = getLoopEnd (reversed);
    const int S = getLoopStart (reversed);

    // The fade covers the last crossfadeLength samples of the loop. With a loop of 300 to 3000 and
    // a fade of 500, only 300 samples precede the loop, so the area shrinks to 2700 to 3000.
    crossfadeArea = juce::Range<int> (E - crossfadeLength, juce::jmax (E - crossfadeLength, E));

    // Not enough material before the loop start to fade in from: shorten the fade.
    if (S < crossfadeArea.getLength())
        crossfadeArea = juce::Range<int> (E - S, juce::jmax (crossfadeArea.getEnd(), E - S));
}

// Mixes the samples that lead up to the loop start, fading in, with those that lead up to the loop
// end, fading out. The mix ends on the sample just before S, so the jump back to S continues it.
// For a loop of 1000 to 3000 and a fade of 200, it joins 800 to 1000 with 2800 to 3000.
void StreamingSamplerSound::rebuildCrossfadeBuffer()
{
    calculateCrossfadeArea();

    const bool reversed = isReversed();
    const int X = crossfadeArea.getLength();
    const int S = getLoopStart (reversed);
    const int E = getLoopEnd (reversed);
    const int F = S - X;

    if (! loopEnabled || F < 0 || X <= 0 || ! isNormal())
    {
        crossfadeBuffer.reset();
        return;
    }

    const bool floatingPoint = ! isMonolithic();
    crossfadeBuffer = std::make_unique<SampleBuffer> (floatingPoint, 2, X);
    crossfadeBuffer->clear();
    SampleBuffer fadeOut (floatingPoint, 2, X);
    fadeOut.clear();

    fileReader.openFileHandles();

    crossfadeBuffer->prepareNormalisationMaps (F);
    // Read straight from the file, since going forward F may lie before sampleStart, where the
    // preload has nothing.
    fileReader.readFromDisk (*crossfadeBuffer, 0, X, F);
    // Each part has normalisation maps for its own range, so they are applied before the two are
    // faded and added.
    crossfadeBuffer->applyNormalisation();
    applyCrossfadeCurve (crossfadeGamma, *crossfadeBuffer, true, X);

    fadeOut.prepareNormalisationMaps (E - X);
    fileReader.readFromDisk (fadeOut, 0, X, E - X);
    fadeOut.applyNormalisation();
    applyCrossfadeCurve (crossfadeGamma, fadeOut, false, X);

    crossfadeBuffer->addFrom (fadeOut, X);

    fileReader.closeFileHandles (true);
}

void StreamingSamplerSound::applyCrossfadeToPreloadBuffer()
{
    if (crossfadeArea.isEmpty() || crossfadeBuffer == nullptr || ! loopEnabled)
        return;

    const int loopLength = loopEnd - loopStart;
    int P = crossfadeArea.getStart() - (isReversed() ? 0 : sampleStart);

    if (juce::isPositiveAndBelow (P, preloadBuffer.getNumSamples()))
    {
        // The crossfade samples have their normalisation applied already, so the preload's must be
        // too before they are mixed in one buffer.
        preloadBuffer.applyNormalisation();

        // Each loop pass in the preload gets the crossfade. With a loop length of 2000 and P at
        // 2800, a preload of 8192 is written at 2800, 4800 and 6800.
        while (juce::isPositiveAndBelow (P, preloadBuffer.getNumSamples()))
        {
            const int n = juce::jmin (crossfadeArea.getLength(), preloadBuffer.getNumSamples() - P,
                                      crossfadeBuffer->getNumSamples());
            preloadBuffer.copyFrom (*crossfadeBuffer, P, 0, n);

            if (loopLength <= 0)
                break;

            P += loopLength;
        }
    }

    if (smallLoopBuffer != nullptr)
    {
        // Both buffers end at the loop end, so they are aligned there. A loop of 150 with a fade
        // buffer of 200 takes that buffer's samples from 50 on.
        const int n = juce::jmin (crossfadeBuffer->getNumSamples(), smallLoopBuffer->getNumSamples());
        smallLoopBuffer->applyNormalisation();
        smallLoopBuffer->copyFrom (*crossfadeBuffer, smallLoopBuffer->getNumSamples() - n,
                                   crossfadeBuffer->getNumSamples() - n, n);
    }
}
} // namespace mivo
