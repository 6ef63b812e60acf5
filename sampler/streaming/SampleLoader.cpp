#include "sampler/streaming/SampleLoader.h"

namespace mivo
{
namespace
{
// Every voice has a loader and an unmapper: the names are shared rather than made for each.
const juce::String& loaderJobName()
{
    static const juce::String name ("SampleLoader");
    return name;
}

const juce::String& unmapperJobName()
{
    static const juce::String name ("Unmapper");
    return name;
}
} // namespace

SampleLoader::Unmapper::Unmapper (SampleLoader& owner) : SampleThreadPool::Job (unmapperJobName()), loader (owner)
{
}

SampleLoader::SampleLoader (SampleThreadPool* pool)
    : SampleThreadPool::Job (loaderJobName()),
      backgroundPool (pool)
{
}

SampleLoader::~SampleLoader()
{
    // Waits only for a refill or unmapping of this loader that runs now, never for the pool's job lock: a voice
    // is deleted under engine locks that other jobs take while the pool holds it.
    detachFromQueue();
    unmapper.detachFromQueue();
    unmapper.sound = nullptr;

    if (auto* counted = countedSound.exchange (nullptr))
        counted->decreaseVoiceCount();
}

void SampleLoader::setBufferSize (int newBufferSize)
{
    const juce::ScopedLock sl (lock);
    bufferSize = newBufferSize;
    refreshBufferSizes();
}

void SampleLoader::setMinimumBufferSize (int newMinimumSize)
{
    const juce::ScopedLock sl (lock);
    minimumBufferSize = newMinimumSize;
    refreshBufferSizes();
}

void SampleLoader::allocateStreamBuffers()
{
    const juce::ScopedLock sl (lock);

    // The queue's producer too: only a loader that streams queues jobs, and a queue makes each producer a block.
    if (backgroundPool != nullptr && producer == nullptr)
        producer = std::make_unique<SampleThreadPool::ProducerToken> (*backgroundPool);

    if (backgroundPool != nullptr && streamingToken == nullptr)
        streamingToken = std::make_unique<SampleThreadPool::StreamingToken> (*backgroundPool);

    streamBuffersWanted = true;
    refreshBufferSizes();
}

void SampleLoader::refreshBufferSizes()
{
    // Until a sound may play, only the sizes are kept: two stereo buffers per voice add up for hundreds of voices.
    if (! streamBuffersWanted)
        return;

    const int n = juce::jmax (bufferSize, minimumBufferSize);

    if (streamBuffers == nullptr)
        streamBuffers = std::make_unique<StreamBuffers> (floatingPointStreams);

    if (streamBuffers->first.getNumSamples() >= n)
        return;

    for (auto* b : { &streamBuffers->first, &streamBuffers->second })
    {
        if (b->getNumSamples() < n)
        {
            b->setSize (2, n);
            b->clear();
        }
    }

    // 16-bit streams read monoliths, whose compressed frames a stream keeps: made here with the buffers, so a
    // streaming thread neither allocates nor faults in its pages at a chord's first refills.
    if (! floatingPointStreams && keptFrame.samples.getNumSamples() != mlac::MlacHeader::samplesPerFrame)
    {
        keptFrame.samples = SampleBuffer (false, 2, mlac::MlacHeader::samplesPerFrame);
        keptFrame.samples.clear();
        keptFrame.forget();
    }

    readBuffer.store (&streamBuffers->first);
    writeBuffer.store (&streamBuffers->second);
    reset();
}

void SampleLoader::setStreamingBufferDataType (bool shouldBeFloatingPoint)
{
    if (floatingPointStreams == shouldBeFloatingPoint)
        return;

    const juce::ScopedLock sl (lock);
    floatingPointStreams = shouldBeFloatingPoint;

    if (streamBuffers != nullptr)
    {
        streamBuffers->first = SampleBuffer (shouldBeFloatingPoint, 2, 0);
        streamBuffers->second = SampleBuffer (shouldBeFloatingPoint, 2, 0);
    }

    refreshBufferSizes();
}

void SampleLoader::enqueue (SampleThreadPool::Job* job)
{
    if (backgroundPool == nullptr)
        return;

    if (producer != nullptr)
        backgroundPool->addJob (job, *producer);
    else
        backgroundPool->addJob (job);
}

void SampleLoader::enqueueRefill (double samplesLeft)
{
    if (backgroundPool == nullptr)
        return;

    if (streamingToken == nullptr)
    {
        enqueue (this);
        return;
    }

    const auto now = juce::Time::getMillisecondCounterHiRes();
    const auto pace = samplesPerMs > 0.0 ? samplesPerMs : 48.0;
    backgroundPool->addStreamingJob (this, *streamingToken, now + juce::jmax (0.0, samplesLeft) / pace);
}

//==============================================================================
void SampleLoader::startNewStream (StreamingSamplerSound* s, int sampleStartModValue)
{
    diskUsage.store (0.0f);
    sourceChanged.store (false);
    firstRangeRequested.store (false);
    sound.store (s);
    readBuffer.store (&s->getPreloadBuffer());
    writeBuffer.store (streamBuffers != nullptr ? &streamBuffers->first : nullptr);
    lastSwapPosition = 0.0;
    lastSwapTimeMs = juce::Time::getMillisecondCounterHiRes();
    samplesPerMs = s->getKnownSampleRate() > 0.0 ? s->getKnownSampleRate() * 0.001 : 0.0;
    readIndexDouble = (double) sampleStartModValue;
    positionInSampleFile.store (s->getPreloadBuffer().getNumSamples());
    entireSampleLoaded = s->isEntireSampleLoaded();

    if (! entireSampleLoaded)
        requestNewData();
}

bool SampleLoader::waitForOwedRefill() const
{
    if (! nonRealtime || backgroundPool == nullptr)
        return true;

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + offlineRefillWaitMs;

    while (isQueued() || isRunning() || writeBufferBeingFilled.load())
    {
        if (! backgroundPool->isThreadRunning() || juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        juce::Thread::sleep (1);
    }

    return true;
}

bool SampleLoader::requestNewData()
{
    cancelled.store (false);

    if (nonRealtime)
    {
        // Filled here, after a refill still owed by the loading thread: two fills of one buffer never overlap.
        if (! waitForOwedRefill())
        {
            cancelled.store (true);
            return false;
        }

        runJob();
        return true;
    }

    if (! isQueued())
    {
        const auto* current = readBuffer.load();
        enqueueRefill (current != nullptr ? (double) current->getNumSamples() - readIndexDouble : 0.0);
        return true;
    }

    // The previous refill has not run yet: the disk is too slow for this voice.
    if (auto* w = writeBuffer.load(); w != nullptr && ! writeBufferBeingFilled.load())
        w->clear();

    cancelled.store (true);
    return false;
}

int SampleLoader::runJob()
{
    if (cancelled.load())
        return SampleThreadPool::Job::jobHasFinished;

    const auto t0 = juce::Time::getMillisecondCounterHiRes() * 0.001;

    if (writeBufferBeingFilled.exchange (true))
        return SampleThreadPool::Job::jobNeedsRunningAgain;

    auto* s = sound.load();

    // Raise the sound's voice count once per stream, so its file handles stay open while it streams. A reset
    // may run meanwhile on the audio thread: it clears the sound first and then takes the count back, so a
    // count raised for a stream that has ended is taken back here.
    if (s != nullptr && countedSound.load() == nullptr)
    {
        s->increaseVoiceCount();
        StreamingSamplerSound* expected = nullptr;

        if (! countedSound.compare_exchange_strong (expected, s))
            s->decreaseVoiceCount();
        else if (sound.load() != s && countedSound.exchange (nullptr) == s)
            s->decreaseVoiceCount();
    }

    if (auto* target = writeBuffer.load(); target != nullptr && s != nullptr)
    {
        const int n = target->getNumSamples();
        const int p = positionInSampleFile.load();
        const int length = s->getSampleLength();

        // Notes that start together queue their first refills in one burst, on a disk that may not hold the
        // data in memory: each first refill only asks for its range and goes behind the others, so the disk
        // reads all ranges at once (a monolith's zones lie side by side) instead of one after the other.
        if (! nonRealtime && ! firstRangeRequested.exchange (true))
        {
            s->hintReadAhead (juce::jmin (n, length - p), p);
            writeBufferBeingFilled.store (false);
            return SampleThreadPool::Job::jobNeedsRunningAgain;
        }

        if (! s->hasActiveLoop() && p + n >= length)
        {
            if (p >= length)
                target->clear();
            else
            {
                s->fillSampleBuffer (*target, length - p, p, &keptFrame);
                target->clear (length - p, n + p - length);
            }
        }
        else
            s->fillSampleBuffer (*target, n, p, &keptFrame);

        if (s->hasChangedOnDisk())
        {
            target->clear();
            sourceChanged.store (true);
        }
    }

    writeBufferBeingFilled.store (false);

    const auto t1 = juce::Time::getMillisecondCounterHiRes() * 0.001;

    if (t1 > lastCallToRequestData)
    {
        const auto ratio = (float) ((t1 - t0) / (t1 - lastCallToRequestData));
        auto current = diskUsage.load();

        while (ratio > current && ! diskUsage.compare_exchange_weak (current, ratio))
        {
        }
    }

    lastCallToRequestData = t0;
    return SampleThreadPool::Job::jobHasFinished;
}

bool SampleLoader::advanceReadIndex (double uptime)
{
    auto* current = readBuffer.load();
    readIndexDouble = uptime - lastSwapPosition;

    if (current == nullptr || readIndexDouble < (double) current->getNumSamples())
        return true;

    if (entireSampleLoaded)
    {
        if (auto* s = sound.load(); s != nullptr && s->isLoopEnabled() && s->getLoopLength() > 0)
        {
            lastSwapPosition += (double) s->getLoopLength();
            readIndexDouble = uptime - lastSwapPosition;
        }

        return true;
    }

    // The buffer swapped in may be the one a refill queued before an offline switch still fills.
    if (! waitForOwedRefill())
    {
        cancelled.store (true);
        return false;
    }

    if (streamBuffers == nullptr)
    {
        cancelled.store (true);
        return false;
    }

    auto& buffers = *streamBuffers;
    const int n = buffers.first.getNumSamples();

    // The pace since the last swap: pitch, stretching and the host's rate all show in it.
    const auto now = juce::Time::getMillisecondCounterHiRes();

    if (now > lastSwapTimeMs && uptime > lastSwapPosition)
        samplesPerMs = (uptime - lastSwapPosition) / (now - lastSwapTimeMs);

    lastSwapTimeMs = now;
    lastSwapPosition = (double) positionInSampleFile.load();
    positionInSampleFile.store (positionInSampleFile.load() + n);
    readIndexDouble = uptime - lastSwapPosition;

    if (current == &buffers.first)
    {
        readBuffer.store (&buffers.second);
        writeBuffer.store (&buffers.first);
    }
    else
    {
        readBuffer.store (&buffers.first);
        writeBuffer.store (&buffers.second);
    }

    cancelled.store (false);

    if (sourceChanged.load())
    {
        cancelled.store (true);
        return false;
    }

    return requestNewData();
}

bool SampleLoader::willAdvanceTo (double uptime) const
{
    // The same questions as advanceReadIndex asks, in its order, without swapping.
    const auto* current = readBuffer.load();

    if (current == nullptr || uptime - lastSwapPosition < (double) current->getNumSamples() || entireSampleLoaded)
        return true;

    if (! waitForOwedRefill() || streamBuffers == nullptr || sourceChanged.load())
        return false;

    return nonRealtime || ! isQueued();
}

SampleLoader::BufferAndIndex SampleLoader::getBuffer (SampleBuffer& temp, double numSamplesNeeded)
{
    const auto* current = readBuffer.load();

    if (current == nullptr)
        return {};

    const int i = (int) readIndexDouble;
    const int last = (int) (readIndexDouble + numSamplesNeeded) + 1;
    const int readLength = current->getNumSamples();

    if (last < readLength)
        return { current, i };

    const int i0 = juce::jmax (0, i);
    const int k = juce::jmax (0, readLength - i0);

    temp.setUseOneMap (current->isUsingOneMap());
    temp.removeRangeRegion (0, temp.getNumSamples());

    if (k > 0)
        temp.copyFrom (*current, 0, i0, k);

    const int m = (int) std::ceil (numSamplesNeeded - (double) k) + 1;
    auto* s = sound.load();

    if (! entireSampleLoaded)
    {
        auto* w = writeBuffer.load();
        const int writeLength = w != nullptr ? w->getNumSamples() : 0;

        if (k < writeLength && w != nullptr)
        {
            const int c = juce::jmin (writeLength - k, m);
            waitForOwedRefill();

            // A refill that has not finished would hand out stale samples: silence instead.
            if (writeBufferBeingFilled.load() || isQueued() || w->isFloatingPoint() != temp.isFloatingPoint())
                temp.clear (k, c);
            else
                temp.copyFrom (*w, k, 0, c);
        }
        else
            temp.clear();
    }
    else if (s != nullptr && s->isLoopEnabled() && s->getLoopLength() > 0)
    {
        const int loopSource = juce::jmax (0, readLength - s->getLoopLength());
        int written = k;
        int remaining = m;

        while (remaining > 0)
        {
            const int n = juce::jmin (remaining, readLength - loopSource);
            temp.copyFrom (*current, written, loopSource, n);
            written += n;
            remaining -= n;

            if (n <= 0)
                break;
        }
    }
    else
        temp.clear (k, m);

    return { &temp, 0 };
}

void SampleLoader::reset()
{
    sound.store (nullptr);

    if (auto* s = countedSound.exchange (nullptr))
    {
        // The unmapper takes over the sound only while it is idle: the audio thread must never drop the
        // last reference of an earlier sound. A busy unmapper leaves this sound's handles open for later.
        if (s->isMonolithic() || unmapper.isQueued())
            s->decreaseVoiceCount();
        else
        {
            unmapper.sound = s;

            if (nonRealtime)
                unmapper.runJob();
            else
                enqueue (&unmapper);
        }
    }

    diskUsage.store (0.0f);
    cancelled.store (true);
    resetJob();
}

int SampleLoader::Unmapper::runJob()
{
    // The refill runs on a streaming thread and may wait for the disk: look again a little later.
    if (loader.mayReadSound())
    {
        juce::Thread::sleep (1);
        return SampleThreadPool::Job::jobNeedsRunningAgain;
    }

    if (auto s = sound)
    {
        s->decreaseVoiceCount();
        s->closeFileHandles (true);
        sound = nullptr;
    }

    return SampleThreadPool::Job::jobHasFinished;
}
} // namespace mivo
