/*
 * Holds audio or a list of multi-sample items, chosen by a reference text, and tells its users
 * when the content changes. fromBase64String sends a text either to a provider made from the
 * shared factory registry or to the data provider; loadBuffer takes audio straight from memory.
 * Loading and copying happen before dataLock is taken for writing, and the events go out after it
 * is released. rangeBuffer is only a view into wholeBuffer, so it has to be rebuilt whenever the
 * audio or the range changes. The registry is shared by the buffers of the process and lives as
 * long as one of them holds it.
 */
#include "toolkit/complex_data/MultiChannelAudioBuffer.h"

#include "toolkit/buffers/VariantBuffer.h"

namespace mivo
{
namespace
{
// Guards the creation, the deletion and the count of holds of the shared registry.
juce::SpinLock registryLock;
// Weak, so that only the buffers' holds keep the registry alive. The type is void because
// FactoryRegistry is private to the class; acquireRegistry casts it back.
std::weak_ptr<void> currentRegistry;
int numRegistryHolds = 0;

/** The loop clamped into the range; one beyond it ends up empty at the range's end. */
juce::Range<int> loopInside(juce::Range<int> loop, juce::Range<int> range) noexcept
{
    // In the range 0 to 100, a loop of 50 to 200 becomes 50 to 100, and one of 150 to 200 becomes
    // the empty 100 to 100.
    int start = juce::jmax(range.getStart(), loop.getStart());
    const int end = juce::jmin(juce::jmax(loop.getEnd(), start), range.getEnd());
    start = juce::jmin(start, end);
    return { start, end };
}
} // namespace

MultiChannelAudioBuffer::SampleReference::SampleReference(bool ok, const juce::String& referenceText)
    : reference(referenceText)
{
    if (! ok)
        r = juce::Result::fail(referenceText + " not found");
}

std::shared_ptr<MultiChannelAudioBuffer::FactoryRegistry> MultiChannelAudioBuffer::acquireRegistry()
{
    // Lookup, creation and count share one lock, so two buffers made at the same time cannot each
    // create a registry.
    const juce::SpinLock::ScopedLockType sl(registryLock);

    auto existing = std::static_pointer_cast<FactoryRegistry>(currentRegistry.lock());

    if (existing == nullptr)
    {
        existing = std::make_shared<FactoryRegistry>();
        currentRegistry = existing;
    }

    ++numRegistryHolds;
    return existing;
}

void MultiChannelAudioBuffer::releaseRegistry(std::shared_ptr<FactoryRegistry>& hold)
{
    std::shared_ptr<FactoryRegistry> last;

    {
        const juce::SpinLock::ScopedLockType sl(registryLock);
        --numRegistryHolds;
        last = std::move(hold);

        // At zero the weak pointer is cleared while last still owns the registry, so a buffer made
        // from now on gets a new one instead of reviving this one. Otherwise another hold remains
        // and dropping this one deletes nothing.
        if (numRegistryHolds == 0)
            currentRegistry.reset();
        else
            last.reset();
    }

    // The last hold deletes the registry and its factories outside the spin lock.
}

int MultiChannelAudioBuffer::getNumRegistryHolds()
{
    const juce::SpinLock::ScopedLockType sl(registryLock);
    return numRegistryHolds;
}

MultiChannelAudioBuffer::MultiChannelAudioBuffer() : registry(acquireRegistry()) {}

MultiChannelAudioBuffer::~MultiChannelAudioBuffer()
{
    // Weak references must read null before any member goes. The view in rangeBuffer is dropped
    // before the memory of wholeBuffer that it points to.
    masterReference.clear();
    xyzProvider = nullptr;
    xyzItems.clear();
    dataProvider = nullptr;
    rangeBuffer.setSize(0, 0);
    wholeBuffer.setSize(0, 0);
    referenceText = {};
    releaseRegistry(registry);
    deactivatedProviders.clear();
}

juce::Identifier MultiChannelAudioBuffer::parseXYZProviderId(const juce::String& reference)
{
    if (! reference.startsWith("{XYZ::"))
        return {};

    // "{XYZ::abc}file" is cut to "{XYZ::abc" and then to "abc"; with more colons inside the braces
    // only the part after the last one counts.
    auto id = reference.upToFirstOccurrenceOf("}", false, false).fromLastOccurrenceOf(":", false, false);

    if (id.isEmpty() || ! juce::Identifier::isValidIdentifier(id))
        return {};

    return juce::Identifier(id);
}

bool MultiChannelAudioBuffer::fromBase64String(const juce::String& text)
{
    // A reference that failed to load is stored as well, so passing the same text again does not
    // retry it.
    if (text == referenceText)
        return false;

    lastError = {};

    // Clearing the text while a multi-sample provider is set removes the items but keeps the
    // provider.
    if (text.isEmpty() && xyzProvider != nullptr)
    {
        {
            const ReadWriteSpinLock::ScopedWriteLock sl(dataLock);
            referenceText = text;
            xyzItems.clear();
        }

        notifyRedirect();
        return true;
    }

    if (auto id = parseXYZProviderId(text); id.isValid())
    {
        {
            const ReadWriteSpinLock::ScopedWriteLock sl(dataLock);
            referenceText = text;
        }

        // Keeps the present provider when it already has this id, else makes a new one; the result
        // is null for a deactivated or unregistered id.
        setXYZProvider(id);

        if (xyzProvider == nullptr)
        {
            lastError = "No multi-sample provider " + id.toString();
            return false;
        }

        // Parsed outside the lock: the provider loads samples.
        XYZItemList parsed;
        bool ok = false;

        try
        {
            ok = xyzProvider->parseReference(text, parsed);
        }
        catch (const juce::String& e)
        {
            // Providers report a failed sample by throwing its error text, as loadCachedSample
            // does. The old items go, since referenceText already names the new reference.
            const ReadWriteSpinLock::ScopedWriteLock sl(dataLock);
            xyzItems.clear();
            lastError = e;
            return false;
        }

        {
            const ReadWriteSpinLock::ScopedWriteLock sl(dataLock);
            xyzItems = std::move(parsed);
        }

        notifyRedirect();
        return ok;
    }

    xyzProvider = nullptr;

    if (text.isNotEmpty() && dataProvider == nullptr)
    {
        const ReadWriteSpinLock::ScopedWriteLock sl(dataLock);
        referenceText = text;
        lastError = "No data provider for " + text;
        return false;
    }

    // Loaded outside the lock: the provider may read files.
    SampleReference::Ptr loaded;

    if (text.isNotEmpty())
        loaded = dataProvider->loadReference(text);

    // A record that loaded without error but has no samples counts as a failure too.
    const bool ok = loaded != nullptr && loaded->isOk() && loaded->buffer.getNumSamples() > 0;

    if (text.isNotEmpty() && ! ok)
        lastError = loaded == nullptr ? text + " not found"
                    : ! loaded->isOk() ? loaded->r.getErrorMessage()
                                       : text + " holds no samples";

    {
        const ReadWriteSpinLock::ScopedWriteLock sl(dataLock);
        // The loader's own form of the reference is the one stored: restoring what was saved
        // then finds it unchanged instead of loading the file again.
        referenceText = ok && loaded->reference.isNotEmpty() ? loaded->reference : text;

        if (ok)
        {
            wholeBuffer.makeCopyOf(loaded->buffer);
            sampleRate = loaded->sampleRate;
            // The range has to be set before the loop, which is clamped into it.
            currentRange = { 0, wholeBuffer.getNumSamples() };
            loopRange = loopInside(loaded->loopRange, currentRange);
        }
        else
        {
            wholeBuffer.setSize(0, 0);
            sampleRate = 0.0;
            currentRange = {};
            loopRange = {};
        }

        // Needed in both cases: the old view still points at the memory wholeBuffer had before.
        updateRangeBuffer();
    }

    notifyRedirect();
    // An empty text ends here as well: the buffer is cleared and the answer is false, but
    // lastError stays empty.
    return ok;
}

juce::Range<int> MultiChannelAudioBuffer::getLoopRange(bool relativeToRangeStart) const noexcept
{
    auto r = currentRange;

    // With a range of 100 to 500, a loop of 50 to 300 gives 100 to 300, or 0 to 200 relative to
    // the range start. Without a loop, or with one starting at or after 500, the range itself is
    // the answer.
    if (! loopRange.isEmpty() && loopRange.getStart() < currentRange.getEnd())
    {
        const int start = juce::jmax(loopRange.getStart(), currentRange.getStart());
        r = { start, juce::jmax(juce::jmin(currentRange.getEnd(), loopRange.getEnd()), start) };
    }

    if (relativeToRangeStart)
        r = { r.getStart() - currentRange.getStart(), juce::jmax(r.getStart(), r.getEnd()) - currentRange.getStart() };

    return r;
}

juce::AudioSampleBuffer MultiChannelAudioBuffer::copyRange(juce::Range<int> r) const
{
    const ReadWriteSpinLock::ScopedReadLock sl(dataLock);
    // A request partly outside the file is cut, not padded: -10 to 50 of a 30-sample file returns
    // 30 samples.
    r = r.getIntersectionWith(getTotalRange());

    if (r.isEmpty() || wholeBuffer.getNumChannels() == 0)
        return {};

    juce::AudioSampleBuffer copy(wholeBuffer.getNumChannels(), r.getLength());

    for (int c = 0; c < copy.getNumChannels(); ++c)
        copy.copyFrom(c, 0, wholeBuffer, c, r.getStart(), r.getLength());

    return copy;
}

juce::var MultiChannelAudioBuffer::getChannelData(int channelIndex, bool wholeFile) const
{
    const ReadWriteSpinLock::ScopedReadLock sl(dataLock);
    const auto& source = wholeFile ? wholeBuffer : rangeBuffer;

    // An empty range leaves rangeBuffer without channels, so every index is then undefined.
    if (channelIndex < 0 || channelIndex >= source.getNumChannels())
        return juce::var::undefined();

    juce::VariantBuffer::Ptr b = new juce::VariantBuffer(source.getNumSamples());

    if (source.getNumSamples() > 0)
        juce::FloatVectorOperations::copy(b->getWritePointer(), source.getReadPointer(channelIndex), source.getNumSamples());

    return juce::var(b.get());
}

MultiChannelAudioBuffer::SampleReference::Ptr MultiChannelAudioBuffer::XYZPool::loadReference(const juce::String& referenceText)
{
    if (auto r = find(referenceText))
        return r;

    // The pool itself reads no files, and the failed record is not stored, so a later add can
    // still supply this reference.
    return new SampleReference(false, referenceText);
}

MultiChannelAudioBuffer::SampleReference::Ptr MultiChannelAudioBuffer::XYZPool::find(const juce::String& referenceText) const
{
    const juce::ScopedLock sl(lock);

    for (auto* r : pool)
        if (r->reference == referenceText)
            return r;

    return nullptr;
}

void MultiChannelAudioBuffer::XYZPool::add(SampleReference::Ptr r)
{
    if (r == nullptr)
        return;

    // The search and the insertion share one lock, so a reference is stored once. Holders of a
    // replaced record keep it alive through their own reference.
    const juce::ScopedLock sl(lock);

    for (int i = 0; i < pool.size(); ++i)
    {
        if (pool[i]->reference == r->reference)
        {
            pool.set(i, r);
            return;
        }
    }

    pool.add(r);
}

void MultiChannelAudioBuffer::XYZPool::remove(SampleReference* r)
{
    const juce::ScopedLock sl(lock);
    // Matches the object and not its text, so a newer record stored under the same reference
    // stays.
    pool.removeObject(r);
}

void MultiChannelAudioBuffer::XYZPool::clear()
{
    const juce::ScopedLock sl(lock);
    pool.clear();
}

int MultiChannelAudioBuffer::XYZPool::size() const
{
    const juce::ScopedLock sl(lock);
    return pool.size();
}

//==============================================================================
MultiChannelAudioBuffer::XYZProviderBase::XYZProviderBase(XYZPool::Ptr p)
    : samplePool(p != nullptr ? std::move(p) : XYZPool::Ptr(new XYZPool()))
{
}

MultiChannelAudioBuffer::SampleReference::Ptr MultiChannelAudioBuffer::XYZProviderBase::loadCachedSample(const juce::String& referenceText)
{
    if (auto pooled = samplePool->find(referenceText); pooled != nullptr && pooled->isOk())
        return pooled;

    // The pool's lock is not held while loading. Two threads may therefore load the same reference
    // at once, and the record added last is the one that stays pooled.
    auto loader = getSampleLoader();
    SampleReference::Ptr loaded = loader != nullptr ? loader->loadReference(referenceText) : nullptr;

    if (loaded == nullptr)
        loaded = new SampleReference(false, referenceText);

    // Thrown before the pool is touched, so failed records never enter it from here;
    // fromBase64String catches the text.
    if (! loaded->isOk())
        throw loaded->r.getErrorMessage();

    samplePool->add(loaded);
    return loaded;
}

void MultiChannelAudioBuffer::XYZProviderBase::removeFromPool(SampleReference::Ptr& record)
{
    if (record != nullptr)
        samplePool->remove(record.get());

    record = nullptr;
}

void MultiChannelAudioBuffer::loadBuffer(const juce::AudioSampleBuffer& b, double newSampleRate, const juce::String& reference)
{
    // Copied before locking, so readers wait only for the move and not for the allocation.
    juce::AudioSampleBuffer copy;
    copy.makeCopyOf(b);

    {
        const ReadWriteSpinLock::ScopedWriteLock sl(dataLock);
        referenceText = reference;
        wholeBuffer = std::move(copy);
        sampleRate = newSampleRate;
        currentRange = { 0, wholeBuffer.getNumSamples() };
        loopRange = {};
        updateRangeBuffer();
    }

    notifyRedirect();
}

void MultiChannelAudioBuffer::setRange(juce::Range<int> r)
{
    const int length = wholeBuffer.getNumSamples();
    const int start = juce::jlimit(0, length, r.getStart());
    // For 1000 samples, -50 to 2000 becomes 0 to 1000, and 1200 to 1300 becomes the empty 1000 to
    // 1000.
    const juce::Range<int> clamped(start, juce::jlimit(start, length, r.getEnd()));

    if (clamped == currentRange)
        return;

    {
        const ReadWriteSpinLock::ScopedWriteLock sl(dataLock);
        // The loop stays as it was set: a range that shrinks and widens again gets it back.
        currentRange = clamped;
        updateRangeBuffer();
    }

    sendUpdateEvent(EventType::ContentChange, -1, juce::sendNotificationSync, true);
}

// Callers hold the write lock and have already set wholeBuffer and currentRange, because the view
// is built from both.
void MultiChannelAudioBuffer::updateRangeBuffer()
{
    // A view into the whole buffer: no copy of the audio.
    if (currentRange.isEmpty() || wholeBuffer.getNumChannels() == 0)
    {
        rangeBuffer.setSize(0, 0);
        return;
    }

    rangeBuffer.setDataToReferTo(wholeBuffer.getArrayOfWritePointers(), wholeBuffer.getNumChannels(),
                                 currentRange.getStart(), currentRange.getLength());
}

void MultiChannelAudioBuffer::setLoopRange(juce::Range<int> r)
{
    // A loop that lies before the range ends up empty at the range's start: 0 to 50 in 100 to 500
    // becomes 100 to 100.
    const auto clamped = loopInside(r, currentRange);

    if (clamped == loopRange)
        return;

    const ReadWriteSpinLock::ScopedWriteLock sl(dataLock);
    loopRange = clamped;
}

void MultiChannelAudioBuffer::addXYZProviderFactory(const juce::Identifier& id, ProviderFactory f)
{
    const juce::SpinLock::ScopedLockType sl(registryLock);

    // The registry is shared, so a name registered through one buffer is already there when
    // another buffer registers it.
    for (const auto& e : registry->entries)
        if (e.first == id)
            return;

    registry->entries.emplace_back(id, std::move(f));
}

juce::Array<juce::Identifier> MultiChannelAudioBuffer::getAvailableXYZProviders() const
{
    juce::Array<juce::Identifier> ids;
    const juce::SpinLock::ScopedLockType sl(registryLock);

    // Deactivation belongs to this buffer alone; other buffers still list the name.
    for (const auto& e : registry->entries)
        if (! deactivatedProviders.contains(e.first))
            ids.add(e.first);

    return ids;
}

void MultiChannelAudioBuffer::setXYZProvider(const juce::Identifier& id)
{
    if (xyzProvider != nullptr && id.isValid() && xyzProvider->getProviderId() == id
        && ! deactivatedProviders.contains(id))
        return;

    ProviderFactory factory;

    if (id.isValid() && id != juce::Identifier("Single Sample") && ! deactivatedProviders.contains(id))
    {
        const juce::SpinLock::ScopedLockType sl(registryLock);

        // The factory is copied here and called after the lock is released: the spin lock is not
        // re-entrant, so a factory that used the registry under it would hang.
        for (const auto& e : registry->entries)
            if (e.first == id)
                factory = e.second;
    }

    xyzProvider = factory ? factory() : nullptr;

    // Runs after xyzProvider is set, so a provider that asks the buffer for its provider here
    // finds itself.
    if (xyzProvider != nullptr)
        xyzProvider->attachToBuffer(*this);
}
} // namespace mivo
