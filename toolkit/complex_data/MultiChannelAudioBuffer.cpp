#include "toolkit/complex_data/MultiChannelAudioBuffer.h"

namespace mivo
{
namespace
{
// Guards the creation, the deletion and the count of holds of the shared registry.
juce::SpinLock registryLock;
std::weak_ptr<void> currentRegistry;
int numRegistryHolds = 0;
} // namespace

MultiChannelAudioBuffer::SampleReference::SampleReference(bool ok, const juce::String& referenceText)
    : reference(referenceText)
{
    if (! ok)
        r = juce::Result::fail(referenceText + " not found");
}

std::shared_ptr<MultiChannelAudioBuffer::FactoryRegistry> MultiChannelAudioBuffer::acquireRegistry()
{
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

bool MultiChannelAudioBuffer::fromBase64String(const juce::String& text)
{
    if (text == referenceText)
        return true;

    // Loaded outside the lock: the provider may read files.
    SampleReference::Ptr loaded;

    if (text.isNotEmpty() && dataProvider != nullptr)
        loaded = dataProvider->loadReference(text);

    const bool ok = loaded != nullptr && loaded->isOk() && loaded->buffer.getNumSamples() > 0;

    {
        const ReadWriteSpinLock::ScopedWriteLock sl(dataLock);
        referenceText = text;

        if (ok)
        {
            wholeBuffer.makeCopyOf(loaded->buffer);
            sampleRate = loaded->sampleRate;
            currentRange = { 0, wholeBuffer.getNumSamples() };
            loopRange = loaded->loopRange.getIntersectionWith(currentRange);
        }
        else
        {
            wholeBuffer.setSize(0, 0);
            sampleRate = 0.0;
            currentRange = {};
            loopRange = {};
        }

        updateRangeBuffer();
    }

    notifyRedirect();
    return true;
}

void MultiChannelAudioBuffer::loadBuffer(const juce::AudioSampleBuffer& b, double newSampleRate, const juce::String& reference)
{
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
    const juce::Range<int> clamped(start, juce::jlimit(start, length, r.getEnd()));

    if (clamped == currentRange)
        return;

    {
        const ReadWriteSpinLock::ScopedWriteLock sl(dataLock);
        currentRange = clamped;
        loopRange = loopRange.getIntersectionWith(currentRange);
        updateRangeBuffer();
    }

    sendUpdateEvent(EventType::ContentChange, -1, juce::sendNotificationSync, true);
}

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

void MultiChannelAudioBuffer::setLoopRange(juce::Range<int> r, juce::NotificationType n)
{
    loopRange = r.getIntersectionWith(currentRange);
    sendUpdateEvent(EventType::ContentChange, -1, n, true);
}

void MultiChannelAudioBuffer::addXYZProviderFactory(const juce::Identifier& id, ProviderFactory f)
{
    const juce::SpinLock::ScopedLockType sl(registryLock);

    for (const auto& e : registry->entries)
        if (e.first == id)
            return;

    registry->entries.emplace_back(id, std::move(f));
}

juce::Array<juce::Identifier> MultiChannelAudioBuffer::getAvailableXYZProviders() const
{
    juce::Array<juce::Identifier> ids;
    const juce::SpinLock::ScopedLockType sl(registryLock);

    for (const auto& e : registry->entries)
        if (! deactivatedProviders.contains(e.first))
            ids.add(e.first);

    return ids;
}

void MultiChannelAudioBuffer::setXYZProvider(const juce::Identifier& id)
{
    ProviderFactory factory;

    if (id.isValid() && id != juce::Identifier("Single Sample") && ! deactivatedProviders.contains(id))
    {
        const juce::SpinLock::ScopedLockType sl(registryLock);

        for (const auto& e : registry->entries)
            if (e.first == id)
                factory = e.second;
    }

    xyzProvider = factory ? factory() : nullptr;
}
} // namespace mivo
