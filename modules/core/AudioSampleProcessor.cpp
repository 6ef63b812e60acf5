/*
 * Connects one audio-file slot with the module's stored state and with the audio pool. Saving and
 * restoring pass the file reference, range and loop between a value tree and the slot's buffer.
 * The constructor registers with the pool and the destructor leaves the same one, which is held
 * weakly through its collection; a reload reported by that pool reaches the buffer if the
 * references match.
 */
#include "modules/core/AudioSampleProcessor.h"

#include "modules/core/ModuleTreeHooks.h"
#include "pools/PoolCollection.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo
{
namespace
{
const juce::Identifier fileNameId = IdentifierTable::get("FileName");
const juce::Identifier minId = IdentifierTable::get("min");
const juce::Identifier maxId = IdentifierTable::get("max");
const juce::Identifier loopStartId = IdentifierTable::get("loopStart");
const juce::Identifier loopEndId = IdentifierTable::get("loopEnd");

/** Stored positions are ints; text or out-of-range numbers from a file must not wrap. */
int readPosition(const juce::ValueTree& v, const juce::Identifier& id)
{
    const auto value = v.getProperty(id, 0);
    const double d = value.isString() ? value.toString().getDoubleValue() : (double) value;

    // Infinity and NaN become 0. Finite values are clamped before the cast: -5 gives 0, 3e9 gives
    // 2147483647, and 12.7 is cut to 12.
    if (! std::isfinite(d))
        return 0;

    return (int) juce::jlimit(0.0, (double) std::numeric_limits<int>::max(), d);
}
} // namespace

AudioSampleProcessor::AudioSampleProcessor(MainController* mc)
    : ProcessorWithSingleStaticExternalData(mc, DataType::AudioFile, 1),
      currentPools(ModuleTreeHooks::get(mc).getCurrentPools())
{
    if (auto pool = getCurrentPool())
        pool->addListener(this);
}

AudioSampleProcessor::~AudioSampleProcessor()
{
    // Uses the collection remembered at construction, not the one current now. If it is already
    // gone there is nothing to leave.
    if (auto pool = getCurrentPool())
        pool->removeListener(this);
}

PoolBase* AudioSampleProcessor::getCurrentPool() const
{
    auto pools = currentPools.get();
    return pools != nullptr ? pools->getPool(SubDirectoryType::AudioFiles) : nullptr;
}

MultiChannelAudioBuffer& AudioSampleProcessor::getBuffer()
{
    // The slot always holds a buffer: it is made at construction and a link replaces it only
    // with another buffer.
    return *getAudioFile(0);
}

const MultiChannelAudioBuffer& AudioSampleProcessor::getBuffer() const
{
    return *const_cast<AudioSampleProcessor*>(this)->getAudioFile(0);
}

double AudioSampleProcessor::getSampleRate() const
{
    return getBuffer().getSampleRate();
}

void AudioSampleProcessor::saveToValueTree(juce::ValueTree& v) const
{
    const auto& b = getBuffer();
    const auto range = b.getCurrentRange();
    const auto loop = b.getLoopRange();

    v.setProperty(fileNameId, b.toBase64String(), nullptr);
    v.setProperty(minId, range.getStart(), nullptr);
    v.setProperty(maxId, range.getEnd(), nullptr);

    // An empty loop, or one starting at or after the range's end, is stored as the whole range.
    // With range 100 to 500, a loop of 50 to 600 is saved as 100 to 500, and one of 20 to 60 as
    // the empty 100 to 100.
    int loopStart = range.getStart(), loopEnd = range.getEnd();

    if (! loop.isEmpty() && loop.getStart() < range.getEnd())
    {
        loopStart = juce::jmax(loop.getStart(), range.getStart());
        loopEnd = juce::jmax(loopStart, juce::jmin(loop.getEnd(), range.getEnd()));
    }

    v.setProperty(loopStartId, loopStart, nullptr);
    v.setProperty(loopEndId, loopEnd, nullptr);
}

void AudioSampleProcessor::restoreFromValueTree(const juce::ValueTree& v)
{
    auto& b = getBuffer();
    b.fromBase64String(v.getProperty(fileNameId, juce::String()).toString());

    const int min = readPosition(v, minId);
    const int max = readPosition(v, maxId);
    // A stored end below the start yields an empty range: 300 and 100 become 300 to 300.
    b.setRange({ min, juce::jmax(min, max) });

    const int loopStart = readPosition(v, loopStartId);
    const int loopEnd = readPosition(v, loopEndId);
    b.setLoopRange({ loopStart, juce::jmax(loopStart, loopEnd) });
}

void AudioSampleProcessor::setLoadedFile(const juce::String& reference)
{
    getBuffer().fromBase64String(reference);
}

void AudioSampleProcessor::onEntryReloaded(PoolReference ref)
{
    auto& b = getBuffer();
    const auto text = b.toBase64String();

    // The pool reports reloads of other files too; only the one this buffer refers to matters.
    if (text.isEmpty() || text != ref.getReferenceString())
        return;

    // The range and loop belong to the module, not to the file: they survive the reload.
    const auto range = b.getCurrentRange();
    const auto loop = b.getLoopRange();

    // Setting an unchanged reference would not load the file again, so it is cleared first. The
    // range and loop go back in after the load.
    b.fromBase64String({});
    b.fromBase64String(text);
    b.setRange(range);
    b.setLoopRange(loop);
}
} // namespace mivo
