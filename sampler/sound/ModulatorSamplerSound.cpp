/*
 * Keeps one zone of a sample map. Its properties live in a value tree; a changed property becomes
 * a ready-to-use member, such as a note range, a linear gain or an envelope table, or is passed to
 * the streaming sounds, one per mic position. After construction, streaming changes go through the
 * sample-loading thread. Threads other than the audio thread read the sound list under the owner's
 * read lock. When the range moves while voices may play, sibling sounds are prepared and swapped
 * in through preparedSounds and rangeHandOver, and the replaced ones are kept until no voice
 * streams them.
 */
#include "sampler/sound/ModulatorSamplerSound.h"

#include "controller/KillStateHandler.h"
#include "pools/PoolReference.h"
#include "sampler/maps/SampleMap.h"
#include "sampler/maps/SampleMapOwner.h"
#include "sampler/sound/ModulatorSamplerSoundPool.h"
#include "toolkit/identifiers/IdentifierTable.h"
#include "toolkit/text/RegexHelpers.h"

#include <optional>
#include <unordered_set>

namespace mivo
{
namespace ids = SamplePropertyIds;

const juce::Identifier ModulatorSamplerSound::duplicateId = IdentifierTable::get("Duplicate");

namespace
{
/** A run of set bits from lo to hi (both limited to 0..127). */
juce::BigInteger makeRun (int lo, int hi)
{
    juce::BigInteger b;
    lo = juce::jlimit (0, 127, lo);
    hi = juce::jlimit (0, 127, hi);

    // Both ends count: 60 to 62 sets three bits. A run whose upper end lies below the lower one is
    // left empty.
    if (hi >= lo)
        b.setRange (lo, hi - lo + 1, true);

    return b;
}

int lowestBit (const juce::BigInteger& b, int fallback)
{
    const int i = b.findNextSetBit (0);
    return i >= 0 ? i : fallback;
}

int highestBit (const juce::BigInteger& b, int fallback)
{
    const int i = b.getHighestBit();
    return i >= 0 ? i : fallback;
}

float sanitisePeak (const juce::var& v)
{
    const float f = (float) (double) v;
    // A stored value that is infinite, NaN or subnormal becomes 0, which mutes a normalised zone
    // rather than sending such a number into the audio.
    return (std::isfinite (f) && std::fpclassify (f) != FP_SUBNORMAL) ? f : 0.0f;
}
} // namespace

ModulatorSamplerSound::ModulatorSamplerSound (SampleMap* map, const juce::ValueTree& d, MlacMonolithInfo* monolith)
    : sampleMap (map), data (d)
{
    if (map != nullptr)
    {
        if (auto* mc = map->getMainController())
            undoManager = mc->getControlUndoManager();

        maxRRGroup = juce::jmax (1, map->getOwner().getRRGroupAmount());
    }

    // Full ranges first, because LoKey, HiKey, LoVel and HiVel each change one end and take the
    // other from the range that is there.
    velocityRange = makeRun (0, 127);
    midiNoteRange = makeRun (0, 127);

    isMultiMicSound = data.getNumChildren() > 0;

    if (isMultiMicSound)
    {
        for (const auto& mic : data)
            loadSampleFromValueTree (mic, monolith);
    }
    else
    {
        loadSampleFromValueTree (data, monolith);
    }

    firstSound = soundArray.getFirst().get();
    numMicPositions = soundArray.size();

    // Runs the stored properties through the same path as later changes. The sounds must exist by
    // now, as start, end and loop values go straight to them; the file name was used when they
    // were made.
    for (const auto& id : ids::getAll())
        if (data.hasProperty (id) && id != ids::ID && id != ids::FileName)
            updateInternalData (id, data.getProperty (id));

    // From here on streaming properties go to the loading thread and the pitch range rule takes
    // effect. During construction they are applied in place, so the sounds have their positions
    // when the constructor returns.
    enableAsyncPropertyChange = true;
}

ModulatorSamplerSound::~ModulatorSamplerSound()
{
    // The tables were built with a reference to this zone, so they go while the rest of it is
    // still whole.
    for (auto& e : envelopeTables)
        e.reset();

    firstSound = nullptr;

    if (auto* pool = getPool())
    {
        pool->releaseSounds (soundArray);
        pool->requestCleanup();
    }

    soundArray.clear();
    masterReference.clear();
}

ModulatorSamplerSoundPool* ModulatorSamplerSound::getPool() const
{
    auto* map = sampleMap.get();
    return map != nullptr ? map->getSoundPool() : nullptr;
}

int ModulatorSamplerSound::getSampleIndex() const
{
    const auto parent = data.getParent();
    return parent.isValid() ? parent.indexOf (data) : -1;
}

void ModulatorSamplerSound::loadSampleFromValueTree (const juce::ValueTree& micElement, MlacMonolithInfo* monolith)
{
    auto fileName = micElement[ids::FileName].toString();

    // isAbsolutePath judges by the running system, so a leading slash and a drive letter are
    // tested separately. With a monolith, both /a/b/kick.wav and C:\b\kick.wav become the project
    // folder wildcard plus kick.wav.
    if (monolith != nullptr && ! fileName.startsWith ("{")
        && (fileName.startsWith ("/") || fileName.substring (1, 3) == ":\\" || juce::File::isAbsolutePath (fileName)))
    {
        fileName = juce::String (PoolReference::projectFolderWildcard)
                   + fileName.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
    }

    auto* pool = getPool();
    const PoolReference ref = pool != nullptr ? pool->createReference (fileName, SubDirectoryType::Samples) : PoolReference();
    const int channelIndex = micElement == data ? 0 : juce::jmax (0, micElement.getParent().indexOf (micElement));

    auto create = [&]() -> StreamingSamplerSound*
    {
        if (monolith != nullptr)
            return new StreamingSamplerSound (MlacMonolithInfo::Ptr (monolith), channelIndex, getSampleIndex(), pool);

        const auto path = ref.getFile() != juce::File() ? ref.getFile().getFullPathName() : fileName;
        return new StreamingSamplerSound (path, pool);
    };

    bool shared = false;
    StreamingSamplerSound::Ptr sound;

    if (pool != nullptr)
        sound = pool->getOrCreateSound (ref, monolith != nullptr, create, shared);
    else
        sound = create();

    // Written without an undo step, as it describes how the sound was obtained and is no edit.
    // With several mic positions the value of the last one stays.
    data.setProperty (duplicateId, shared, nullptr);

    if (sound != nullptr)
        soundArray.add (sound.get());
}

ModulatorSamplerSound::SoundListRead::SoundListRead (const ModulatorSamplerSound& zone)
{
    // The audio thread reads the list without the lock so that it does not wait here; other
    // threads hold the owner's read lock for the lifetime of this object. Without a sample map no
    // lock is taken.
    if (auto* map = zone.sampleMap.get())
        if (auto* mc = map->getMainController(); mc == nullptr || ! mc->getKillStateHandler().isAudioThread())
            lock.emplace (map->getOwner().getSoundLock());
}

StreamingSamplerSound::Ptr ModulatorSamplerSound::holdSound (int micIndex) const
{
    // The returned pointer counts a reference, so the sound outlives the lock even if a range
    // change replaces it right after.
    const SoundListRead sl (*this);
    return soundArray[micIndex];
}

juce::AudioFormatReader* ModulatorSamplerSound::createAudioReader (int micIndex)
{
    if (numMicPositions == 0)
        return nullptr;

    auto s = holdSound (juce::jlimit (0, numMicPositions - 1, micIndex));
    return s != nullptr ? s->createReaderForPreview() : nullptr;
}

// Property access ------------------------------------------------------------------------

juce::var ModulatorSamplerSound::getSampleProperty (const juce::Identifier& id) const { return properties().get (id); }

void ModulatorSamplerSound::setSampleProperty (const juce::Identifier& id, const juce::var& newValue, bool useUndo)
{
    properties().set (id, newValue, useUndo ? undoManager : nullptr);
}

std::pair<int, int> ModulatorSamplerSound::getPropertyRange (const juce::Identifier& id) const { return properties().getRangePair (id); }
juce::String ModulatorSamplerSound::getPropertyAsString (const juce::Identifier& id) const { return properties().getAsString (id); }
int ModulatorSamplerSound::getPropertyValueWithDefault (const juce::Identifier& id) const { return properties().getWithDefault (id); }
juce::var ModulatorSamplerSound::getDefaultValue (const juce::Identifier& id) const { return properties().getDefaultValue (id); }

// Selects zones by file name. A plain pattern replaces the selection, add: keeps it and sub: takes
// the matches out; kick&soft finds the zones that match both parts.
template <typename Set>
void ModulatorSamplerSound::selectSoundsByPattern (const juce::String& pattern, SampleMapOwner& owner, Set& selection)
{
    using Item = typename std::remove_reference_t<decltype (selection.getSelectedItem (0))>;

    if (pattern.contains ("&"))
    {
        if (! pattern.startsWith ("sub:") && ! pattern.startsWith ("add:"))
            selection.deselectAll();

        std::vector<std::unique_ptr<Set>> parts;

        for (const auto& part : juce::StringArray::fromTokens (pattern, "&", ""))
        {
            parts.push_back (std::make_unique<Set>());
            selectSoundsByPattern (part, owner, *parts.back());
        }

        Set* smallest = nullptr;

        for (auto& s : parts)
            if (smallest == nullptr || s->getNumSelected() < smallest->getNumSelected())
                smallest = s.get();

        if (smallest == nullptr)
            return;

        // A zone found by all parts is also in the smallest set, so walking that one is enough:
        // with 500 and 20 matches it tests 20 candidates.
        for (auto& candidate : *smallest)
        {
            bool inAll = true;

            for (auto& s : parts)
                inAll = inAll && s->isSelected (candidate);

            if (inAll && ! selection.isSelected (candidate))
                selection.addToSelection (candidate);
        }

        return;
    }

    bool subtract = false;
    auto p = pattern;

    if (p.startsWith ("sub:"))
    {
        subtract = true;
        p = p.substring (4);
    }
    else if (p.startsWith ("add:"))
    {
        p = p.substring (4);
    }
    else
    {
        selection.deselectAll();
    }

    // What the selection held before, looked up at once: a walk over thousands of zones stays
    // linear. Each zone is visited once, so the zones added here need no entry.
    std::unordered_set<const ModulatorSamplerSound*> present;

    if (! subtract)
        for (const auto& item : selection)
            present.insert (item.get());

    forEachMatchingZone (p, owner, [&] (ModulatorSamplerSound& zone) {
        Item item (&zone);

        if (subtract)
            selection.deselect (item);
        else if (present.empty() || present.count (&zone) == 0)
            selection.addToSelection (item);
    });
}

void ModulatorSamplerSound::forEachMatchingZone (const juce::String& pattern, SampleMapOwner& owner,
                                                 const std::function<void (ModulatorSamplerSound&)>& f)
{
    RegexMatcher matcher (pattern);

    if (! matcher.isValid())
        return;

    // The callback runs with the owner's read lock held, so it must not ask for the write side.
    ReadWriteSpinLock::ScopedReadLock sl (owner.getSoundLock());

    for (int i = 0; i < owner.getNumZones(); ++i)
    {
        auto* zone = owner.getZone (i);

        if (zone != nullptr && (matcher.matchesEverything() || matcher.matches (zone->getPropertyAsString (ids::FileName))))
            f (*zone);
    }
}

template void ModulatorSamplerSound::selectSoundsByPattern (const juce::String&, SampleMapOwner&, SelectionSet&);
template void ModulatorSamplerSound::selectSoundsByPattern (const juce::String&, SampleMapOwner&, StrongSelectionSet&);
template void ModulatorSamplerSound::selectSoundsByPattern (const juce::String&, SampleMapOwner&, SoundList&);

// Derived values --------------------------------------------------------------------------

void ModulatorSamplerSound::updateInternalData (const juce::Identifier& id, const juce::var& newValue)
{
    // Once construction is over, streaming values are passed to the sounds on the loading thread,
    // so the change may take effect after this call has returned. They leave by the return below
    // and do not reach the pitch range rule.
    if (ids::isStreamingProperty (id))
    {
        if (enableAsyncPropertyChange)
            runOnLoadingThread ([id, newValue] (ModulatorSamplerSound& s) { s.updateStreamingProperty (id, newValue); });
        else
            updateStreamingProperty (id, newValue);

        return;
    }

    // Units differ by property: volume is in decibels, so -6 gives about 0.501 and -100 or less
    // gives silence; pitch is in cents, so 1200 gives 2 and 100 about 1.0595.
    const int v = ZoneProperties::toInt (newValue);

    if (id == ids::Root)
        rootNote = juce::jlimit (0, 127, v);
    else if (id == ids::HiVel)
    {
        // The moved end wins: with a velocity range of 64 to 127, a new upper end of 40 pulls the
        // lower one down and leaves 40 to 40. The range therefore stays filled, whatever order the
        // limits arrive in.
        const int hi = juce::jlimit (0, 127, v);
        velocityRange = makeRun (juce::jmin (lowestBit (velocityRange, 0), hi), hi);
    }
    else if (id == ids::LoVel)
    {
        const int lo = juce::jlimit (0, 127, v);
        velocityRange = makeRun (lo, juce::jmax (highestBit (velocityRange, 127), lo));
    }
    else if (id == ids::HiKey)
    {
        const int hi = juce::jlimit (0, 127, v);
        midiNoteRange = makeRun (juce::jmin (lowestBit (midiNoteRange, 0), hi), hi);
    }
    else if (id == ids::LoKey)
    {
        const int lo = juce::jlimit (0, 127, v);
        midiNoteRange = makeRun (lo, juce::jmax (highestBit (midiNoteRange, 127), lo));
    }
    else if (id == ids::NumQuarters)
        numQuarters = juce::jlimit (0, 128, v);
    else if (id == ids::Normalized)
    {
        isNormalized = v != 0;

        // A stored value is used as it is, which spares reading the audio; the property is named
        // after a peak but holds the gain that calculateNormalizationGain wrote.
        if (! isNormalized)
            normalizedGain = 1.0f;
        else if (data.hasProperty (ids::NormalizedPeak))
            normalizedGain = sanitisePeak (data[ids::NormalizedPeak]);
        else
            calculateNormalizationGain();
    }
    else if (id == ids::RRGroup)
    {
        // Groups count from 1: a zero or negative group from a file would index before the group arrays.
        rrGroup = juce::jlimit (1, juce::jmax (1, maxRRGroup), v);
    }
    else if (id == ids::Volume)
        gain.store (v > -100 ? std::pow (10.0f, (float) v * 0.05f) : 0.0f);
    else if (id == ids::Pan)
    {
        if (v == 0)
        {
            leftBalanceGain = rightBalanceGain = 1.0f;
        }
        else
        {
            // Equal-power balance, scaled so that the centre comes out at 1: 100 gives an angle of
            // pi/2, so left falls to about 0 and right rises to 1.414; -100 does the reverse.
            const float x = (juce::jlimit (-1.0f, 1.0f, (float) v / 100.0f) + 1.0f) * juce::MathConstants<float>::pi * 0.25f;
            leftBalanceGain = std::cos (x) * juce::MathConstants<float>::sqrt2;
            rightBalanceGain = std::sin (x) * juce::MathConstants<float>::sqrt2;
        }
    }
    else if (id == ids::Pitch)
        pitchFactor.store (std::pow (2.0, (double) v / 1200.0));
    else if (id == ids::LowerVelocityXFade)
        lowerVeloXFade = juce::jlimit (0, 127, v);
    else if (id == ids::UpperVelocityXFade)
        upperVeloXFade = juce::jlimit (0, 127, v);
    else if (id == ids::GainTable || id == ids::PitchTable || id == ids::LowPassTable)
    {
        const auto type = id == ids::GainTable ? EnvelopeTable::Gain : id == ids::PitchTable ? EnvelopeTable::Pitch : EnvelopeTable::LowPass;
        auto& slot = envelopeTables[(size_t) type];
        const auto text = newValue.toString();

        // Empty text removes the envelope. The first text builds the table, and for a low-pass
        // table the owner is also told that the envelope filter is needed.
        if (text.isEmpty())
            slot.reset();
        else if (slot == nullptr)
        {
            slot = std::make_unique<EnvelopeTable> (*this, type, text);

            if (type == EnvelopeTable::LowPass)
                if (auto* map = sampleMap.get())
                    map->getOwner().envelopeFilterNeeded();
        }
    }

    // Checked after each of these changes, because moving either the root or the upper key can
    // push the ratio past the limit.
    applyPitchRangeRule();
}

void ModulatorSamplerSound::applyPitchRangeRule()
{
    // Streaming voices read at most 8 times the recorded speed unless the whole sample is in memory.
    if (! enableAsyncPropertyChange || getMaxPitchRatio() <= 8.0)
        return;

    // -1 asks for the whole sample. Key 97 on root 60 gives 2^(37/12), about 8.48, and needs it;
    // key 96 gives 8 and does not.
    runOnLoadingThread ([] (ModulatorSamplerSound& s)
    {
        const SoundListRead sl (s);

        for (auto* sound : s.soundArray)
            sound->setPreloadSize (-1, false);
    });
}

void ModulatorSamplerSound::runOnLoadingThread (std::function<void (ModulatorSamplerSound&)> f)
{
    auto* map = sampleMap.get();

    // Without a sample map there is no loading thread to reach, so the work is done before
    // returning; otherwise the caller must not count on its result yet.
    if (map == nullptr)
    {
        f (*this);
        return;
    }

    // The zone may be deleted before the call comes up, so it is reached through a weak reference
    // and the work is dropped if it is gone.
    juce::WeakReference<ModulatorSamplerSound> weak (this);
    map->callOnLoadingThread ([weak, f]()
    {
        if (auto* s = weak.get())
            f (*s);
    });
}

void ModulatorSamplerSound::updateStreamingProperty (const juce::Identifier& id, const juce::var& newValue)
{
    int v = ZoneProperties::toInt (newValue);

    // Positions come from files: keep them inside the sample, so no preload is sized from a stray value.
    if (id != ids::SampleState && id != ids::Reversed && id != ids::LoopEnabled)
    {
        // With a length of 48000, 60000 becomes 48000 and -5 becomes 0. An unknown length, given
        // as 0, leaves the upper side open, as a limit of 0 would shrink the zone to nothing.
        const int length = getFileLength();
        v = juce::jmax (0, length > 0 ? juce::jmin (v, length) : v);
    }

    if (id == ids::SampleState)
    {
        setPurged (v == 1);
        return;
    }

    if (id == ids::Reversed)
    {
        setReversed (v == 1);
        return;
    }

    const SoundListRead sl (*this);

    for (auto* s : soundArray)
    {
        if (id == ids::SampleStart)          s->setSampleStart (v);
        else if (id == ids::SampleEnd)       s->setSampleEnd (v);
        else if (id == ids::SampleStartMod)  s->setSampleStartModulation (v);
        else if (id == ids::LoopEnabled)     s->setLoopEnabled (v == 1);
        else if (id == ids::LoopStart)       s->setLoopStart (v);
        else if (id == ids::LoopEnd)         s->setLoopEnd (v);
        else if (id == ids::LoopXFade)       s->setLoopCrossfade (v);
    }
}

ZonePositions ModulatorSamplerSound::getStreamingPositions() const
{
    ZonePositions p;
    p.start = getPropertyValueWithDefault (ids::SampleStart);
    p.end = getPropertyValueWithDefault (ids::SampleEnd);
    p.startModulation = getPropertyValueWithDefault (ids::SampleStartMod);
    p.loopStart = getPropertyValueWithDefault (ids::LoopStart);
    p.loopEnd = getPropertyValueWithDefault (ids::LoopEnd);
    p.loopCrossfade = getPropertyValueWithDefault (ids::LoopXFade);
    p.loopEnabled = getPropertyValueWithDefault (ids::LoopEnabled) == 1;
    return p;
}

namespace
{
void applyPositions (StreamingSamplerSound& s, const ZonePositions& positions, int length)
{
    const auto position = [length] (int v)
    {
        return juce::jmax (0, length > 0 ? juce::jmin (v, length) : v);
    };

    const int start = position (positions.start), end = position (positions.end);
    const int loopStart = position (positions.loopStart), loopEnd = position (positions.loopEnd);

    // One position at a time, each is checked against the others as they are: a start beyond the
    // old end is cut there, one past the loop start is refused while the loop is on. With the loop
    // off and each pair set from the side it moves away from, every position is taken.
    s.setLoopEnabled (false);

    // The end first where the new start lies beyond the old end.
    const auto setPair = [] (bool endFirst, auto&& setFirst, auto&& setSecond)
    {
        if (endFirst)
        {
            setSecond();
            setFirst();
        }
        else
        {
            setFirst();
            setSecond();
        }
    };

    // Moving 0..1000 to 2000..3000, the start 2000 lies beyond the old end 1000, so the end goes
    // to 3000 first. Moving back, the start goes to 0 first and the end follows. In both cases the
    // start stays below the end between the two calls.
    setPair (start > s.getSampleEnd(), [&] { s.setSampleStart (start); }, [&] { s.setSampleEnd (end); });
    s.setSampleStartModulation (position (positions.startModulation));
    setPair (loopStart > s.getLoopEnd(), [&] { s.setLoopStart (loopStart); }, [&] { s.setLoopEnd (loopEnd); });

    s.setLoopCrossfade (position (positions.loopCrossfade));
    s.setLoopEnabled (positions.loopEnabled);
}
} // namespace

void ModulatorSamplerSound::updateStreamingPositions (const ZonePositions& positions)
{
    const SoundListRead sl (*this);
    const int length = getFileLength();

    for (auto* s : soundArray)
        applyPositions (*s, positions, length);
}

// Gives the zone new positions while voices may be streaming it. Sounds that may be playing are
// not altered: siblings with the new positions are prepared and swapped in, and the old sounds are
// kept until no voice streams them. When nothing can play, the positions are changed in place
// instead.
void ModulatorSamplerSound::moveRange (const ZonePositions& positions, bool voicesMayPlay)
{
    const juce::ScopedLock rl (rangeChangeLock);
    auto* map = sampleMap.get();
    auto* owner = map != nullptr ? &map->getOwner() : nullptr;

    // What an earlier change prepared: not taken over yet, nobody played it; taken over, it holds the
    // sounds that change replaced.
    juce::ReferenceCountedArray<StreamingSamplerSound> previous;
    int previousState = NothingPrepared;

    {
        std::optional<ReadWriteSpinLock::ScopedWriteLock> sl;

        if (owner != nullptr)
            sl.emplace (owner->getSoundLock());

        // State and list are taken together under the write lock; the state then tells what the
        // list holds, new sounds nobody has played or old ones that a voice may still stream.
        previousState = rangeHandOver.load (std::memory_order_acquire);
        previous.swapWith (preparedSounds);
        rangeHandOver.store (NothingPrepared, std::memory_order_release);
    }

    if (previousState == RangeTakenOver)
        replacedSounds.addArray (previous);

    // Sounds that were prepared but never played are let go here, after the write lock is
    // released, so that deleting them does not hold up threads waiting for it.
    previous.clear();
    releaseReplacedSounds();

    auto* mc = owner != nullptr ? owner->getOwnerController() : nullptr;

    // Without an audio thread nothing plays.
    if (! voicesMayPlay || mc == nullptr || ! mc->getKillStateHandler().test())
    {
        // In place, under the write side: the other threads read these sounds' positions under the read side.
        std::optional<ReadWriteSpinLock::ScopedWriteLock> sl;

        if (owner != nullptr)
            sl.emplace (owner->getSoundLock());

        updateStreamingPositions (positions);
        return;
    }

    const int length = getFileLength();
    juce::ReferenceCountedArray<StreamingSamplerSound> fresh;
    bool anyNew = false;

    try
    {
        for (auto* s : soundArray)
        {
            if (! s->isNormal())
            {
                // Missing or purged: no voice plays it.
                applyPositions (*s, positions, length);
                fresh.add (s);
            }
            else if (auto sibling = s->createSibling())
            {
                // A sibling is not in soundArray yet, so it can be set up without the sound lock
                // and without disturbing what plays.
                applyPositions (*sibling, positions, length);
                sibling->setDelayPreloadInitialisation (false);
                // As after a preload: a voice that streams opens the file again.
                sibling->closeFileHandles (true);
                fresh.add (sibling);
                anyNew = true;
            }
            else
            {
                // Its file went away since it was loaded: it keeps what it plays until it is found missing.
                fresh.add (s);
            }
        }
    }
    catch (const StreamingSamplerSound::LoadingError& e)
    {
        // The old range plays on rather than a half-made one.
        DBG ("The sample range could not be moved: " << e.fileName << ": " << e.errorDescription);
        juce::ignoreUnused (e);
        return;
    }

    if (! anyNew)
        return;

    // Between two offline blocks, or while no blocks come, no voice renders: the next block plays
    // the new sounds. Otherwise the audio thread takes them over before its next block.
    const bool takeOverHere = mc->getKillStateHandler().isAudioThread() || ! owner->takesOverPreparedRanges();

    {
        // The list has to be in place before the state is published: takeOverPreparedRange tests
        // the state with acquire and must then see the complete list.
        ReadWriteSpinLock::ScopedWriteLock sl (owner->getSoundLock());
        preparedSounds.swapWith (fresh);
        rangeHandOver.store (RangePrepared, std::memory_order_release);

        if (takeOverHere)
            takeOverPreparedRange();
    }

    if (! takeOverHere)
        owner->zoneRangePrepared();

    owner->replacedSoundsWaitForRelease();
}

bool ModulatorSamplerSound::takeOverPreparedRange() noexcept
{
    if (rangeHandOver.load (std::memory_order_acquire) != RangePrepared)
        return false;

    // Swapping the lists moves pointers and neither allocates nor frees, which suits the audio
    // thread. The old sounds end up in preparedSounds, and the state says so until
    // releaseReplacedSounds or the next moveRange collects them.
    soundArray.swapWith (preparedSounds);
    rangeHandOver.store (RangeTakenOver, std::memory_order_release);
    return true;
}

// Returns true as long as replaced sounds are still being streamed, so the caller has to try again
// later. moveRange calls it with rangeChangeLock already held, which works because a JUCE critical
// section can be entered again by the same thread.
bool ModulatorSamplerSound::releaseReplacedSounds()
{
    const juce::ScopedLock rl (rangeChangeLock);
    auto* map = sampleMap.get();

    // The sounds the audio thread's take-over left behind join the replaced ones.
    if (map != nullptr && rangeHandOver.load (std::memory_order_acquire) == RangeTakenOver)
    {
        juce::ReferenceCountedArray<StreamingSamplerSound> previous;

        {
            ReadWriteSpinLock::ScopedWriteLock sl (map->getOwner().getSoundLock());

            if (rangeHandOver.load (std::memory_order_acquire) == RangeTakenOver)
            {
                previous.swapWith (preparedSounds);
                rangeHandOver.store (NothingPrepared, std::memory_order_release);
            }
        }

        replacedSounds.addArray (previous);
    }

    // A voice holds its sound without a reference: the replaced ones go once none streams them.
    for (int i = replacedSounds.size(); --i >= 0;)
        if (map == nullptr || ! map->getOwner().isSoundStreamed (replacedSounds.getObjectPointerUnchecked (i)))
            replacedSounds.remove (i);

    return ! replacedSounds.isEmpty();
}

// Audio thread ----------------------------------------------------------------------------

bool ModulatorSamplerSound::appliesToNote (int note)
{
    // One missing file keeps the whole zone from playing, since checkFileReference sets
    // allFilesExist just when the file of each mic position is there.
    if (purged || ! allFilesExist)
        return false;

    return midiNoteRange[note];
}

float ModulatorSamplerSound::getVelocityXFadeGain (int velocity) const noexcept
{
    const int up = upperVeloXFade, down = lowerVeloXFade;

    if (up == 0 && down == 0)
        return 1.0f;

    const int lo = lowestBit (velocityRange, 0), hi = highestBit (velocityRange, 127);

    // Fades out towards the upper end: with an upper end of 100 and a fade of 20, velocity 90 lies
    // 10 into the fade and gives 0.5.
    if (up > 0 && hi - up <= velocity && velocity < hi)
        return 1.0f - (float) (velocity - (hi - up)) / (float) up;

    // Fades in from the lower end: with 40 and a fade of 20, velocity 45 gives 0.25. Where the two
    // fades overlap, the upper one has been returned already.
    if (down > 0 && lo <= velocity && velocity < lo + down)
        return (float) (velocity - lo) / (float) down;

    return 1.0f;
}

float ModulatorSamplerSound::getNormalizationGain() const noexcept
{
    return (isNormalized && normalizedGain != -1.0f) ? normalizedGain : 1.0f;
}

juce::Range<int> ModulatorSamplerSound::getNoteRange() const
{
    // juce::Range excludes its end, so the upper key is raised by one: keys 60 to 62 become 60..63
    // with a length of 3. Crossed limits give an empty range.
    const int lo = (int) getSampleProperty (ids::LoKey), hi = (int) getSampleProperty (ids::HiKey) + 1;
    return { lo, juce::jmax (lo, hi) };
}

juce::Range<int> ModulatorSamplerSound::getVelocityRange() const
{
    const int lo = (int) getSampleProperty (ids::LoVel), hi = (int) getSampleProperty (ids::HiVel) + 1;
    return { lo, juce::jmax (lo, hi) };
}

// One incomplete position is enough to make startNote use the purge job; positions purged on their
// own are ignored, as they are not meant to play.
bool ModulatorSamplerSound::needsPreloadLoading() const
{
    const SoundListRead sl (*this);
    // Complete, not merely sized: another note's job may be reading this preload right now.
    for (int i = 0; i < soundArray.size(); ++i)
        if (auto* s = soundArray.getObjectPointerUnchecked(i); s != nullptr && ! purgedChannels[i] && ! s->hasCompletePreload())
            return true;

    return false;
}

// Not the opposite of needsPreloadLoading: with one position loaded and another empty, both answer
// true.
bool ModulatorSamplerSound::hasLoadedPreload() const
{
    const SoundListRead sl (*this);
    for (int i = 0; i < soundArray.size(); ++i)
        if (auto* s = soundArray.getObjectPointerUnchecked(i); s != nullptr && ! purgedChannels[i] && s->hasCompletePreload())
            return true;

    return false;
}

// State -------------------------------------------------------------------------------------

void ModulatorSamplerSound::setPurged (bool shouldBePurged)
{
    if (purged == shouldBePurged)
        return;

    purged = shouldBePurged;
    const SoundListRead sl (*this);

    for (auto* s : soundArray)
        s->setPurged (shouldBePurged);
}

void ModulatorSamplerSound::setChannelPurged (int micIndex, bool shouldBePurged)
{
    const SoundListRead sl (*this);
    if (purged || ! juce::isPositiveAndBelow (micIndex, soundArray.size()))
        return;

    purgedChannels.setBit (micIndex, shouldBePurged);
    soundArray[micIndex]->setPurged (shouldBePurged);
}

void ModulatorSamplerSound::setReversed (bool shouldBeReversed)
{
    if (reversed == shouldBeReversed)
        return;

    reversed = shouldBeReversed;
    const SoundListRead sl (*this);

    for (auto* s : soundArray)
        s->setReversed (shouldBeReversed);
}

void ModulatorSamplerSound::checkFileReference()
{
    const SoundListRead sl (*this);
    bool allThere = true;

    for (auto* s : soundArray)
    {
        s->checkFileReference();
        allThere = allThere && ! s->isMissing();
    }

    allFilesExist = allThere;
}

void ModulatorSamplerSound::setMaxRRGroupIndex (int maxGroup)
{
    maxRRGroup = juce::jmax (1, maxGroup);
    // Limited from the stored value, not from the current group: a zone stored in group 5 plays in
    // 3 while the maximum is 3 and returns to 5 when the maximum grows to 8.
    rrGroup = juce::jlimit (1, maxRRGroup, ZoneProperties::toInt (data.getProperty (ids::RRGroup, 1)));
}

void ModulatorSamplerSound::initPreloadBuffers (int preloadSize)
{
    checkFileReference();
    const int size = getMaxPitchRatio() > 8.0 ? -1 : preloadSize;
    const SoundListRead sl (*this);

    for (auto* s : soundArray)
        s->setPreloadSize (size, true);
}

double ModulatorSamplerSound::getMaxPitchRatio() const
{
    if (numMicPositions == 0)
        return 1.0;

    const int hiKey = (int) getSampleProperty (ids::HiKey), root = (int) getSampleProperty (ids::Root);
    return std::pow (2.0, (double) (hiKey - root) / 12.0);
}

void ModulatorSamplerSound::calculateNormalizationGain()
{
    const SoundListRead sl (*this);
    float peak = 0.0f;

    for (auto* s : soundArray)
        peak = juce::jmax (peak, s->calculatePeakValue());

    // The loudest position sets one gain for the whole zone, which keeps the balance between
    // positions. A peak of 0.5 gives 2, a peak above 1 is not turned down, and a silent sample
    // gives 0 instead of a division by zero.
    const float g = peak != 0.0f ? juce::jlimit (1.0f, 1024.0f, 1.0f / peak) : 0.0f;
    normalizedGain = g;

    if (! data.hasProperty (ids::NormalizedPeak) || (float) (double) data[ids::NormalizedPeak] != g)
        data.setProperty (ids::NormalizedPeak, g, nullptr);
}

// Sources -------------------------------------------------------------------------------------

int ModulatorSamplerSound::getFileLength() const
{
    const SoundListRead sl (*this);
    auto* s = getFirstSound();

    if (s == nullptr)
        return 0;

    auto length = s->getFileReader().getSampleLength();

    // When the reader knows no length, the sound's own end stands in, unless that is still the
    // marker for an unknown length.
    if (length <= 0 && s->getSampleEnd() != StreamingSamplerSound::unknownLength)
        length = s->getSampleEnd();

    return (int) juce::jlimit ((juce::int64) 0, (juce::int64) std::numeric_limits<int>::max(), length);
}

int ModulatorSamplerSound::getCurrentSampleEnd() const
{
    const SoundListRead sl (*this);
    auto* s = getFirstSound();

    if (s == nullptr)
        return 0;

    // The marker for an unknown end must not reach callers as a position, so the file length
    // replaces it.
    return s->getSampleEnd() == StreamingSamplerSound::unknownLength ? getFileLength() : s->getSampleEnd();
}

bool ModulatorSamplerSound::isLoopEnabledInSound() const
{
    const SoundListRead sl (*this);
    auto* s = getFirstSound();
    return s != nullptr && s->isLoopEnabled();
}

bool ModulatorSamplerSound::isSoundPurged() const
{
    const SoundListRead sl (*this);
    auto* s = getFirstSound();
    return s != nullptr && s->isPurged();
}

bool ModulatorSamplerSound::isSoundMissing() const
{
    const SoundListRead sl (*this);
    auto* s = getFirstSound();
    return s != nullptr && s->isMissing();
}

juce::String ModulatorSamplerSound::getFullFileName() const
{
    const SoundListRead sl (*this);
    auto* s = getFirstSound();
    return s != nullptr ? s->getFileName (true) : juce::String();
}

juce::Range<int> ModulatorSamplerSound::getEnvelopeSampleRange() const
{
    return { getPropertyValueWithDefault (ids::SampleStart), getPropertyValueWithDefault (ids::SampleEnd) };
}

juce::Range<int> ModulatorSamplerSound::getEnvelopeLoopRange() const
{
    const SoundListRead sl (*this);
    auto* s = getFirstSound();

    if (s == nullptr || ! s->isLoopEnabled())
        return {};

    return { s->getLoopStart(), juce::jmax (s->getLoopStart(), s->getLoopEnd()) };
}

double ModulatorSamplerSound::getEnvelopeSampleRate() const
{
    auto* map = sampleMap.get();
    auto* mc = map != nullptr ? map->getMainController() : nullptr;
    const double rate = mc != nullptr ? mc->getProcessingSampleRate() : 0.0;
    // Callers can divide by the result: without a controller, or before it has a rate above 0,
    // 44100 stands in.
    return rate > 0.0 ? rate : 44100.0;
}

void ModulatorSamplerSound::storeEnvelopeText (EnvelopeTable::Type type, const juce::String& text)
{
    setSampleProperty (EnvelopeTable::getPropertyId (type), text, true);
}
} // namespace mivo
