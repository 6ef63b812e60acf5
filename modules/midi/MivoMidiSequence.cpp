/*
 * Turns MIDI files, event lists and stored trees into tracks at 960 ticks per quarter, steps
 * playback through the current track and converts the tracks back again. The loading functions
 * build sorted, paired tracks aside and swap them in under the write lock, so a reader sees the
 * old or the new ones. Playback hangs on one index, lastPlayedIndex: the position setter puts it
 * just before the wanted event, the search moves it on, and track changes reset it when it may no
 * longer fit. The length comes from a fixed value, the bars or the events, in that order, and the
 * loop points, event clamping and note drawing scale with it.
 */
#include "modules/midi/MivoMidiSequence.h"

#include "toolkit/compression/ZCompressor.h"
#include "toolkit/complex_data/SafeBase64.h"
#include "toolkit/events/CheckedMidiFile.h"

#include <cmath>

namespace mivo
{
static_assert(MivoMidiSequence::ticksPerQuarter == CheckedMidiFile::engineTicksPerQuarter, "loaded files are checked at this resolution");

namespace
{
using Holder = juce::MidiMessageSequence::MidiEventHolder;

// The true argument makes a note-on with velocity 0 count as a note-off too, as many files write
// it.
bool isNoteOffMessage(const juce::MidiMessage& m)
{
    return m.isNoteOff(true);
}

/** The format, with 2 resolved to the sequence's edit format, as "ticks". */
bool resolveTicks(int format, int editFormat)
{
    // Whatever is not Samples counts as ticks, so an edit format that is itself 2 resolves to
    // ticks and does not recurse.
    if (format == MivoMidiSequence::OwnFormat)
        return editFormat != MivoMidiSequence::Samples;

    return format != MivoMidiSequence::Samples;
}

// Looks at the last event alone, so the track has to be sorted by time. An empty track gives 0.
double lastTimestamp(const juce::MidiMessageSequence& track)
{
    return track.getNumEvents() > 0 ? track.getEndTime() : 0.0;
}

/** The raw bytes of an FF 58 event as (nominator, denominator), with the nonsense values a file
    may carry mapped to something playable: no beats count as 4, a note value past 1/64 as 1/64. */
std::pair<double, double> readTimeSignature(const juce::MidiMessage& m)
{
    // The second byte is a power of two: the bytes 6 and 3 give 6/8. An event too short to hold a
    // byte falls back to that half of 4/4.
    const auto* d = m.getMetaEventData();
    const int size = m.getMetaEventLength();
    const int numerator = size > 0 ? d[0] : 4;
    const int exponent = size > 1 ? juce::jmin(6, (int) d[1]) : 2;
    return { numerator < 1 ? 4.0 : (double) numerator, (double) (1 << exponent) };
}

juce::String makeTempFilePrefix(const juce::String& id)
{
    // Separators and leading dots are taken out so that the id cannot form a path or a hidden
    // name. An id with nothing left becomes "temp".
    auto name = juce::File::createLegalFileName(id).removeCharacters("/\\").trimCharactersAtStart(".").substring(0, 64);
    return name.isEmpty() ? juce::String("temp") : name;
}

} // namespace

// TimeSignature -----------------------------------------------------------------------------

juce::ValueTree MivoMidiSequence::TimeSignature::exportAsValueTree() const
{
    juce::ValueTree v("TimeSignature");
    v.setProperty("NumBars", numBars, nullptr);
    v.setProperty("Nominator", nominator, nullptr);
    v.setProperty("Denominator", denominator, nullptr);
    v.setProperty("LoopStart", loopStart, nullptr);
    v.setProperty("LoopEnd", loopEnd, nullptr);
    v.setProperty("Tempo", bpm, nullptr);
    return v;
}

void MivoMidiSequence::TimeSignature::restoreFromValueTree(const juce::ValueTree& v)
{
    numBars = (double) v.getProperty("NumBars", 0.0);
    nominator = (double) v.getProperty("Nominator", 4.0);
    denominator = (double) v.getProperty("Denominator", 4.0);
    bpm = (double) v.getProperty("Tempo", 120.0);

    // Range style without a minimum length: each end pushes the other.
    loopStart = (double) v.getProperty("LoopStart", 0.0);
    if (loopStart > loopEnd)
        loopEnd = loopStart;

    // The end is read last and wins over the start: a stored start of 0.8 with an end of 0.3 gives
    // 0.3 for both.
    loopEnd = (double) v.getProperty("LoopEnd", 1.0);
    if (loopEnd < loopStart)
        loopStart = loopEnd;
}

juce::var MivoMidiSequence::TimeSignature::toDynamicObject() const
{
    auto* o = new juce::DynamicObject();
    // Going through the tree keeps the script property names equal to the stored ones.
    const auto v = exportAsValueTree();

    for (int i = 0; i < v.getNumProperties(); ++i)
        o->setProperty(v.getPropertyName(i), v.getProperty(v.getPropertyName(i)));

    return juce::var(o);
}

// A bar holds nominator / denominator whole notes of 4 quarters: 4 bars of 6/8 give 4 / 8 * 4 * 6
// = 12 quarters. A denominator of 0 or less gives 0 instead of a division by zero.
double MivoMidiSequence::TimeSignature::getNumQuarters() const noexcept
{
    return denominator > 0.0 ? numBars / denominator * 4.0 * nominator : 0.0;
}

// The inverse of getNumQuarters: 12 quarters in 6/8 give 12 * 8 * 0.25 / 6 = 4 bars. Nominator and
// denominator must be set before the call, because the stored bars are not recalculated when they
// change later.
double MivoMidiSequence::TimeSignature::calculateNumBars(double lengthInQuarters, bool roundUp)
{
    if (roundUp)
        lengthInQuarters = std::ceil(lengthInQuarters);

    numBars = nominator > 0.0 ? lengthInQuarters * denominator * 0.25 / nominator : 0.0;
    return numBars;
}

double MivoMidiSequence::TimeSignature::getMinimumLoopLength() const noexcept
{
    // One denominator unit of one whole note per bar, as a share of the sequence: 4 bars with
    // denominator 4 give 1 / 16 = 0.0625.
    const double units = denominator * numBars;
    return units > 0.0 ? 1.0 / units : 0.0;
}

void MivoMidiSequence::TimeSignature::setLoopStart(double x) noexcept
{
    // The moved end gives way, not the other one: with a minimum of 0.0625 and the end at 0.5,
    // asking for 0.49 stores 0.4375.
    loopStart = juce::jmin(x, loopEnd - getMinimumLoopLength());
    if (loopStart > loopEnd)
        loopEnd = loopStart;
}

void MivoMidiSequence::TimeSignature::setLoopEnd(double x) noexcept
{
    loopEnd = juce::jmax(x, loopStart + getMinimumLoopLength());
    if (loopStart > loopEnd)
        loopStart = loopEnd;
}

// Construction and identity -------------------------------------------------------------------

MivoMidiSequence::MivoMidiSequence()
{
    // The player that makes it current reads it on every block; edits are rare by comparison.
    lock.enableSoleReader();
}

MivoMidiSequence::~MivoMidiSequence()
{
    // Weak references turn null first, before the tracks behind them are freed.
    masterReference.clear();
    tracks.clear();
}

juce::Identifier MivoMidiSequence::getId() const
{
    const juce::SpinLock::ScopedLockType sl(const_cast<juce::SpinLock&>(idLock));
    // An Identifier must not be built from empty text, so an unset id is answered with the null
    // Identifier.
    return idText.isEmpty() ? juce::Identifier() : juce::Identifier(idText);
}

void MivoMidiSequence::setId(const juce::Identifier& newId)
{
    // The text is declared before the lock, so it is destroyed after it: the former id, swapped
    // into it, is released once the spin lock is free again.
    auto text = newId.toString();
    const juce::SpinLock::ScopedLockType sl(idLock);
    std::swap(idText, text);
}

// What the stored form leaves out is not cloned: the current track index, the playback index and
// the edit format start at their defaults. Sysex, meta events and tracks without other events are
// dropped by loadFrom on the way.
MivoMidiSequence::Ptr MivoMidiSequence::clone() const
{
    Ptr copy = new MivoMidiSequence();
    copy->restoreFromValueTree(exportAsValueTree());
    return copy;
}

// Time signature and length -------------------------------------------------------------------

void MivoMidiSequence::setTimeSignature(const TimeSignature& newSignature)
{
    // Held across the whole copy so that a reader inside its scope does not meet a half-changed
    // signature. setLengthInQuarters enters the write side again from here, which relies on the
    // lock letting its writer re-enter.
    ReadWriteSpinLock::ScopedWriteLock sl(lock);
    signature.numBars = newSignature.numBars;
    signature.nominator = newSignature.nominator;
    signature.denominator = newSignature.denominator;
    signature.bpm = newSignature.bpm;
    signature.loopStart = newSignature.loopStart;
    signature.loopEnd = newSignature.loopEnd;

    // A signature without bars would fix the length at 0 and silence the sequence.
    if (signature.getNumQuarters() > 0.0)
        setLengthInQuarters(signature.getNumQuarters());
    else
        fixedLength = -1.0;
}

// From here on the fixed length overrides bars and events. The bars are recalculated so that both
// tell the same length: 10 quarters in 4/4 become 2.5 bars.
void MivoMidiSequence::setLengthInQuarters(double quarters)
{
    ReadWriteSpinLock::ScopedWriteLock sl(lock);
    fixedLength = quarters;
    signature.calculateNumBars(quarters, false);
}

double MivoMidiSequence::getLengthInQuarters() const
{
    ReadWriteSpinLock::ScopedReadLock sl(lock);
    return getLengthInQuartersUnlocked();
}

double MivoMidiSequence::getLengthInQuartersUnlocked() const noexcept
{
    // A negative fixedLength means that none is set; 0 is a real length and stops the search here.
    if (fixedLength >= 0.0)
        return fixedLength;

    if (signature.numBars != 0.0)
        return signature.getNumQuarters();

    if (auto* first = tracks.getFirst())
        return lastTimestamp(*first) / (double) ticksPerQuarter;

    return 0.0;
}

double MivoMidiSequence::getLength() const
{
    ReadWriteSpinLock::ScopedReadLock sl(lock);
    return getLengthUnlocked();
}

// The fallback of getLengthUnlocked when no length is fixed. Two bars of 3/4 give 6 quarters, so
// 5760 ticks; without bars the latest event of the tracks decides.
double MivoMidiSequence::getComputedLengthUnlocked() const noexcept
{
    if (signature.numBars != 0.0)
        return signature.getNumQuarters() * ticksPerQuarter;

    double longest = 0.0;

    for (auto* t : tracks)
        longest = juce::jmax(longest, lastTimestamp(*t));

    return longest;
}

bool MivoMidiSequence::usesTicks(int format) const noexcept
{
    return resolveTicks(format, timestampEditFormat);
}

// Tracks --------------------------------------------------------------------------------------

int MivoMidiSequence::getNumTracks() const
{
    ReadWriteSpinLock::ScopedReadLock sl(lock);
    return tracks.size();
}

int MivoMidiSequence::getNumEvents() const
{
    ReadWriteSpinLock::ScopedReadLock sl(lock);
    return getNumEventsUnlocked();
}

juce::MidiMessageSequence MivoMidiSequence::getTrackCopy(int trackIndex) const
{
    // Held until the copy is complete, as a writer could otherwise free the track in the middle of
    // it.
    ReadWriteSpinLock::ScopedReadLock sl(lock);

    if (auto* t = getReadPointer(trackIndex))
        return *t;

    return {};
}

const juce::MidiMessageSequence* MivoMidiSequence::getReadPointer(int trackIndex) const
{
    // The array answers null for an index out of range, so callers test the pointer and not the
    // index.
    return trackIndex == -1 ? currentTrackUnlocked() : tracks[trackIndex];
}

// Walks from the front and stops at the first hit, which is right only for a track sorted by time.
// When no event is late enough it returns the number of events, one past the last valid index.
int MivoMidiSequence::firstIndexAtOrAfter(const juce::MidiMessageSequence& track, double tick) const noexcept
{
    const int n = track.getNumEvents();

    for (int i = 0; i < n; ++i)
        if (track.getEventPointer(i)->message.getTimeStamp() >= tick)
            return i;

    return n;
}

void MivoMidiSequence::setCurrentTrackIndex(int index)
{
    // The read side is enough although an index changes: the indices are atomic, and the lock is
    // here to keep the track list in place.
    ReadWriteSpinLock::ScopedReadLock sl(lock);
    setCurrentTrackIndexUnlocked(index);
}

void MivoMidiSequence::setCurrentTrackIndexUnlocked(int index) noexcept
{
    // An index out of range is ignored, and choosing the current track again leaves the playback
    // index alone.
    if (! juce::isPositiveAndBelow(index, tracks.size()) || index == currentTrackIndex)
        return;

    // An index into one track means nothing in another, so the time of the last played event is
    // noted before the switch and looked up in the new track. It stays at -1 when nothing has been
    // played, and the playback index is then left as it is.
    double lastTime = -1.0;
    const int last = lastPlayedIndex.load();

    if (last != -1)
        if (auto* t = currentTrackUnlocked(); t != nullptr && juce::isPositiveAndBelow(last, t->getNumEvents()))
            lastTime = t->getEventPointer(last)->message.getTimeStamp();

    currentTrackIndex = juce::jlimit(0, tracks.size() - 1, index);

    if (lastTime >= 0.0)
        lastPlayedIndex = firstIndexAtOrAfter(*tracks[currentTrackIndex], lastTime);
}

void MivoMidiSequence::createEmptyTrack()
{
    // Allocated before the lock is taken, to keep the write scope short.
    auto* t = new juce::MidiMessageSequence();
    ReadWriteSpinLock::ScopedWriteLock sl(lock);
    tracks.add(t);
    currentTrackIndex = tracks.size() - 1;
    // The new track is empty, so no index into it can be valid.
    lastPlayedIndex = -1;
}

// The new track must not be null, and it should be sorted and paired already: playback reads it as
// soon as the lock is released.
void MivoMidiSequence::replaceCurrentTrack(juce::MidiMessageSequence* newTrack)
{
    // Declared outside the locked block so that the former track is deleted after the lock is
    // released, and readers do not wait for the memory to be freed.
    std::unique_ptr<juce::MidiMessageSequence> previous;

    {
        ReadWriteSpinLock::ScopedWriteLock sl(lock);

        if (juce::isPositiveAndBelow(currentTrackIndex.load(), tracks.size()))
        {
            if (tracks[currentTrackIndex] != newTrack)
                previous.reset(tracks.removeAndReturn(currentTrackIndex));

            tracks.insert(currentTrackIndex, newTrack);
        }
        else
            tracks.add(newTrack);

        // The index may point past the new track's events.
        if (lastPlayedIndex >= newTrack->getNumEvents())
            lastPlayedIndex = -1;
    }
}

void MivoMidiSequence::trimInactiveTracks()
{
    // Collects the tracks to delete and outlives the locked block, so they are freed after readers
    // can enter again.
    juce::OwnedArray<juce::MidiMessageSequence> removed;

    {
        ReadWriteSpinLock::ScopedWriteLock sl(lock);
        std::unique_ptr<juce::MidiMessageSequence> current;

        // The current track is taken out first, so the loop below can empty the list without
        // asking which one to keep.
        if (juce::isPositiveAndBelow(currentTrackIndex.load(), tracks.size()))
            current.reset(tracks.removeAndReturn(currentTrackIndex));

        while (! tracks.isEmpty())
            removed.add(tracks.removeAndReturn(tracks.size() - 1));

        if (current != nullptr)
            tracks.add(current.release());

        // The kept track is now the first one, whatever its index was, and playback starts over at
        // its first event.
        currentTrackIndex = 0;
        lastPlayedIndex = -1;
    }
}

// Playback ------------------------------------------------------------------------------------

void MivoMidiSequence::setPlaybackPosition(double normalisedPosition)
{
    ReadWriteSpinLock::ScopedReadLock sl(lock);
    setPlaybackPositionUnlocked(normalisedPosition);
}

void MivoMidiSequence::setPlaybackPositionUnlocked(double normalisedPosition) noexcept
{
    // One less than the event found, because the search begins at lastPlayedIndex + 1. With 3840
    // ticks, position 0.5 and events at 0, 960 and 1920, the lookup gives 2 and the index becomes
    // 1, so the event at 1920 is next.
    if (auto* t = currentTrackUnlocked())
        lastPlayedIndex = firstIndexAtOrAfter(*t, getLengthUnlocked() * normalisedPosition) - 1;
}

Holder* MivoMidiSequence::getNextEventAcrossEndUnlocked(juce::Range<double> range) noexcept
{
    auto* t = currentTrackUnlocked();

    if (t == nullptr)
        return nullptr;

    const int numEvents = t->getNumEvents();
    int next = lastPlayedIndex + 1;

    // After the last event the search starts over at the first. The index is reset even if that
    // event turns out to lie outside the range.
    if (next >= numEvents)
    {
        lastPlayedIndex = -1;
        next = 0;
    }

    const double length = getLengthUnlocked();
    const double loopEndTicks = signature.loopEnd * length;
    const auto take = [&](int index) -> Holder* {
        lastPlayedIndex = index;
        return t->getEventPointer(index);
    };

    // The range covers the loop end, so it stands for two pieces: the tail up to the loop end and
    // the head that follows from the loop start.
    if (range.getStart() <= loopEndTicks && loopEndTicks < range.getEnd())
    {
        const double loopStartTicks = signature.loopStart * length;
        // The part past the loop end, moved to the loop start: for the range 3800 to 3900 with the
        // loop from 0 to 3840, the head ends at 60.
        const double wrappedEnd = juce::jmax(range.getEnd() - loopEndTicks + loopStartTicks, loopStartTicks);

        if (next < numEvents)
        {
            const double ts = t->getEventPointer(next)->message.getTimeStamp();

            // The next event in line may lie in either piece. The head is tested as well because
            // earlier calls with the same range may have wrapped already.
            if ((ts >= range.getStart() && ts < loopEndTicks) || (ts >= loopStartTicks && ts < wrappedEnd))
                return take(next);

            // An event before the loop end that is in neither piece is not due yet, and jumping to
            // the loop start would skip it.
            if (ts < loopEndTicks)
                return nullptr;
        }

        // The next event lies at or past the loop end and is outside the loop, so the search goes
        // on from the loop start.
        for (int i = firstIndexAtOrAfter(*t, loopStartTicks); i < numEvents; ++i)
        {
            const auto& m = t->getEventPointer(i)->message;

            // Note-offs right at the loop start are passed over, as they would end notes that
            // began before it.
            if (isNoteOffMessage(m))
                continue;

            if (m.getTimeStamp() >= loopStartTicks && m.getTimeStamp() < wrappedEnd)
                return take(i);

            // Events are in time order: if the first candidate is too late, the later ones are
            // too.
            return nullptr;
        }

        return nullptr;
    }

    if (next < numEvents && range.contains(t->getEventPointer(next)->message.getTimeStamp()))
        return take(next);

    return nullptr;
}

Holder* MivoMidiSequence::getMatchingNoteOffForCurrentEventUnlocked() noexcept
{
    const int last = lastPlayedIndex.load();

    // The link is the one updateMatchedPairs made. The result is null before the first event and
    // for an event without a partner, such as a controller.
    if (auto* t = currentTrackUnlocked(); t != nullptr && juce::isPositiveAndBelow(last, t->getNumEvents()))
        return t->getEventPointer(last)->noteOffObject;

    return nullptr;
}

double MivoMidiSequence::getLastPlayedNotePosition() const
{
    ReadWriteSpinLock::ScopedReadLock sl(lock);
    auto* t = currentTrackUnlocked();
    const double length = getLengthInQuartersUnlocked() * ticksPerQuarter;

    // A sequence without length has no position inside it.
    const int last = lastPlayedIndex.load();

    if (t == nullptr || length <= 0.0 || ! juce::isPositiveAndBelow(last, t->getNumEvents()))
        return 0.0;

    return t->getEventPointer(last)->message.getTimeStamp() / length;
}

// Conversion ----------------------------------------------------------------------------------

int MivoMidiSequence::getSamplesPerQuarter(double sampleRate, double bpm) noexcept
{
    if (bpm == 0.0 || ! std::isfinite(bpm))
        bpm = 120.0;

    // The fraction is dropped in the end: 48000 Hz at 130 BPM is 22153.8 and gives 22153. Both
    // conversions below use this whole number, so they agree with each other.
    const float spq = float(sampleRate) * (60.0f / float(bpm)) * 1.0f;

    // A rate of 0 or a negative tempo ends here, which keeps samplesToTicks from dividing by zero.
    if (! std::isfinite(spq) || spq < 1.0f)
        return 1;

    // The cap keeps the cast inside the range of an int.
    return spq > 1.0e9f ? 1000000000 : (int) spq;
}

double MivoMidiSequence::samplesToTicks(double samples, double sampleRate, double bpm) noexcept
{
    return samples / (double) getSamplesPerQuarter(sampleRate, bpm) * ticksPerQuarter;
}

// Cuts to whole samples: at 44100 Hz and 120 BPM a quarter has 22050 samples, so 100 ticks are
// 2296.875 and become 2296. Converting back can therefore land slightly before the starting tick.
double MivoMidiSequence::ticksToSamples(double ticks, double sampleRate, double bpm) noexcept
{
    return (double) (juce::int64) (ticks * getSamplesPerQuarter(sampleRate, bpm) / ticksPerQuarter);
}

void MivoMidiSequence::loadFrom(const juce::MidiFile& file)
{
    juce::MidiMessageSequence tempos, signatures;
    file.findAllTempoEvents(tempos);
    file.findAllTimeSigEvents(signatures);
    // Sorted because the loops below let the last event win, so the latest tempo and metre in the
    // file are used.
    tempos.sort();
    signatures.sort();

    // Starting from the present signature keeps the loop range, and the tempo when the file has
    // none. The metre below goes back to 4/4 instead.
    auto newSignature = signature;

    // Files keep whole microseconds per quarter: rounded to 1/1000 BPM, 90 BPM reads back as 90.
    for (auto* e : tempos)
        newSignature.bpm = juce::jlimit(1.0, 1000.0, std::round(60000.0 / juce::jmax(e->message.getTempoSecondsPerQuarterNote(), 0.0001)) / 1000.0);

    newSignature.nominator = 4.0;
    newSignature.denominator = 4.0;

    for (auto* e : signatures)
        std::tie(newSignature.nominator, newSignature.denominator) = readTimeSignature(e->message);

    const short division = file.getTimeFormat();
    // A file with 480 ticks per quarter gets the factor 2, which moves an event from 240 to 480. A
    // division that is not positive, as in the stored form, leaves the timestamps as they are.
    const double factor = division > 0 ? (double) ticksPerQuarter / (double) division : 1.0;

    juce::OwnedArray<juce::MidiMessageSequence> newTracks;
    double endOfTrack = -1.0;

    for (int i = 0; i < file.getNumTracks(); ++i)
    {
        auto copy = std::make_unique<juce::MidiMessageSequence>();

        for (auto* e : *file.getTrack(i))
        {
            const auto& m = e->message;

            if (m.isSysEx())
                continue;

            if (m.isMetaEvent())
            {
                // The longest track decides: a short track's end would cut the others.
                if (m.isEndOfTrackMetaEvent())
                    endOfTrack = juce::jmax(endOfTrack, factor * m.getTimeStamp());

                continue;
            }

            copy->addEvent(m.withTimeStamp(m.getTimeStamp() * factor));
        }

        // A track with nothing but meta events or sysex is dropped, so track numbers can differ
        // from those in the file.
        if (copy->getNumEvents() > 0)
        {
            // Sorting comes first, because a note-on is paired with a note-off further down the
            // list.
            copy->sort();
            copy->updateMatchedPairs();
            newTracks.add(copy.release());
        }
    }

    // Rounded up to whole quarters: an end at 3500 ticks is 3.65 quarters and becomes 4, one bar
    // of 4/4. The metre has to be known by now, as the bars are counted in it.
    if (endOfTrack >= 0.0)
        newSignature.calculateNumBars(std::ceil(endOfTrack / ticksPerQuarter), false);

    // Still no bars, for instance because the end markers lie at 0: the last event of the longest
    // track sets the length.
    if (newSignature.numBars == 0.0)
    {
        double longest = 0.0;

        for (auto* t : newTracks)
            longest = juce::jmax(longest, lastTimestamp(*t));

        newSignature.calculateNumBars(std::ceil(longest / ticksPerQuarter), false);
    }

    juce::OwnedArray<juce::MidiMessageSequence> previous;

    {
        ReadWriteSpinLock::ScopedWriteLock sl(lock);
        // After the swap newTracks holds the former tracks, which are freed when the function
        // ends, outside the lock.
        tracks.swapWith(newTracks);
        signature = newSignature;

        // The playback index survives when it still fits the new track. The current track index is
        // not changed, so with fewer tracks it can point to none.
        if (auto* t = currentTrackUnlocked(); t == nullptr || lastPlayedIndex.load() >= t->getNumEvents())
            lastPlayedIndex = -1;
    }

    previous.swapWith(newTracks);
}

juce::Array<MivoEvent> MivoMidiSequence::getEventList(double sampleRate, double bpm, int format) const
{
    juce::Array<MivoEvent> list;
    ReadWriteSpinLock::ScopedReadLock sl(lock);
    auto* t = currentTrackUnlocked();

    if (t == nullptr)
        return list;

    const double length = getLengthUnlocked();
    const bool ticks = usesTicks(format);
    // Events at or past the end are pulled back to one tick before it, inside the sequence.
    const double maxTick = juce::jmax(0.0, length - 1.0);
    const auto convert = [&](double tick) -> int64_t {
        const double value = ticks ? tick : ticksToSamples(tick, sampleRate, bpm);
        return juce::jlimit<int64_t>(0, MivoEvent::timestampWriteMask, (int64_t) value);
    };

    // Gives both halves of a note the same id. After 65535 it starts again at 0, so ids repeat in
    // very long lists.
    uint16_t counter = 0;

    for (auto* e : *t)
    {
        const auto& m = e->message;

        if (m.isNoteOn() && e->noteOffObject != nullptr)
        {
            const double on = juce::jmin(m.getTimeStamp(), maxTick);
            const double off = juce::jmin(e->noteOffObject->message.getTimeStamp(), maxTick);

            MivoEvent a(m), b(e->noteOffObject->message);
            a.setEventId(counter);
            b.setEventId(counter);
            ++counter;

            // A note without length after the clamp is left out. With 3840 ticks, a note from 3900
            // to 4000 has both ends at 3839 and is dropped, while one from 3800 to 3900 stays as
            // 3800 to 3839.
            if (on != off)
            {
                a.setTimestamp(convert(on));
                b.setTimestamp(convert(off));
                list.add(a);
                list.add(b);
            }
        }
        else if (m.isController() || m.isPitchWheel())
        {
            MivoEvent c(m);
            c.setEventId(0);
            c.setTimestamp(convert(juce::jmin(m.getTimeStamp(), maxTick)));
            list.add(c);
        }
    }

    // Stable, because two ends can fall on the same sample: the note-on was added first and must
    // stay before its note-off.
    std::stable_sort(list.begin(), list.end(), [](const MivoEvent& a, const MivoEvent& b) { return a.getTimestamp() < b.getTimestamp(); });
    return list;
}

void MivoMidiSequence::loadFromEventList(Ptr sequence, const juce::Array<MivoEvent>& events, double bpm, double sampleRate, int format)
{
    if (sequence == nullptr)
        return;

    const double length = sequence->getLength();
    const bool ticks = sequence->usesTicks(format);
    auto track = std::make_unique<juce::MidiMessageSequence>();
    // The loop changes channels and transposition, which must not reach the caller's list.
    auto copy = events;

    for (int i = 0; i < copy.size(); ++i)
    {
        auto& e = copy.getReference(i);

        if (e.isEmpty())
            continue;

        double t = (double) e.getTimestamp();

        if (! ticks)
            t = samplesToTicks(t, sampleRate, bpm);

        // A sequence without length sets no limit; otherwise late events move to its end.
        if (length != 0.0)
            t = juce::jmin(t, length);

        if (e.getChannel() == 0)
            e.setChannel(1);

        // The note-off has to get the same transposition: a note 60 raised by 12 sounds as 72, and
        // an off for 60 would not be paired with it. The partner is the first later note-off with
        // the same event id, so the list has to hold it after the note-on.
        if (e.isNoteOn() && e.getTransposeAmount() != 0)
        {
            for (int j = i + 1; j < copy.size(); ++j)
            {
                auto& off = copy.getReference(j);

                if (off.isNoteOff() && off.getEventId() == e.getEventId())
                {
                    off.setTransposeAmount(e.getTransposeAmount());
                    break;
                }
            }
        }

        auto m = e.toMidiMessage();

        // Notes are built anew with the transposition added to the number and held within 0 to
        // 127.
        if (e.isNoteOnOrOff())
        {
            const int note = juce::jlimit(0, 127, e.getNoteNumber() + e.getTransposeAmount());
            m = e.isNoteOn() ? juce::MidiMessage::noteOn(juce::jlimit(1, 16, e.getChannel()), note, (juce::uint8) e.getVelocity())
                             : juce::MidiMessage::noteOff(juce::jlimit(1, 16, e.getChannel()), note, (juce::uint8) e.getVelocity());
        }

        m.setTimeStamp(t);
        track->addEvent(m);
    }

    track->sort();
    track->updateMatchedPairs();
    sequence->replaceCurrentTrack(track.release());
}

juce::RectangleList<float> MivoMidiSequence::getNoteRectangles(juce::Rectangle<float> targetBounds) const
{
    juce::RectangleList<float> list;
    ReadWriteSpinLock::ScopedReadLock sl(lock);
    const double length = getLengthUnlocked();
    auto* t = currentTrackUnlocked();

    if (length <= 0.0 || t == nullptr)
        return list;

    for (auto* e : *t)
    {
        const auto& m = e->message;

        if (! m.isNoteOn() || e->noteOffObject == nullptr)
            continue;

        const float x = float(m.getTimeStamp() / length);

        // Notes come in order of their start, so the rest begin past the end as well.
        if (x >= 1.0f)
            break;

        const float w = float(e->noteOffObject->message.getTimeStamp() / length) - x;

        if (w <= 0.0f)
            continue;

        // High notes are at the top: note 127 gets y = 0 and note 60 gets 67 / 128, each one 128th
        // high.
        const float y = float(127 - m.getNoteNumber()) / 128.0f;
        list.add({ x, y, w, 1.0f / 128.0f });
    }

    // Bounds without an area skip the scaling, and the rectangles stay in units of the sequence
    // length and the 128 notes.
    if (targetBounds.getWidth() > 0.0f && targetBounds.getHeight() > 0.0f)
    {
        juce::RectangleList<float> scaled;

        for (const auto& r : list)
            scaled.addWithoutMerging(r.transformedBy(juce::AffineTransform::scale(targetBounds.getWidth(), targetBounds.getHeight())));

        return scaled;
    }

    return list;
}

juce::MidiFile MivoMidiSequence::createMidiFile() const
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote(ticksPerQuarter);
    // This is a tick count: 4 bars of 4/4 give 15360.
    const double quarters = signature.getNumQuarters() * ticksPerQuarter;

    ReadWriteSpinLock::ScopedReadLock sl(lock);

    for (auto* t : tracks)
    {
        juce::MidiMessageSequence copy(*t);
        // The end never lies before the last event: readers would cut the notes off. A stored
        // length past what a file holds ends the track as late as a file can: one delta after the
        // last event, within the ticks of an int.
        const double last = lastTimestamp(copy);
        // With the last event at 3000 and a length of 3840 the track ends at 3840; with the last
        // event at 4000 it ends there. The end marker is how loadFrom gets the length back.
        double end = last;

        if (quarters > last)
            end = juce::jmax(last, juce::jmin(quarters, last + CheckedMidiFile::maxDeltaTicks,
                                              (double) CheckedMidiFile::getMaxTrackTicks(ticksPerQuarter)));

        copy.addEvent(juce::MidiMessage::endOfTrack().withTimeStamp(end));
        copy.updateMatchedPairs();
        file.addTrack(copy);
    }

    return file;
}

juce::File MivoMidiSequence::writeToTempFile() const
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory);
    // Picks a name that is not taken, so an earlier export is not overwritten.
    const auto target = folder.getNonexistentChildFile(makeTempFilePrefix(getId().toString()), ".mid", true);

    if (! target.isAChildOf(folder) || ! folder.createDirectory())
        return {};

    const auto file = createMidiFile();
    bool ok = false;

    {
        // The inner block closes the stream before the file is deleted or its path is handed out.
        juce::FileOutputStream out(target, 16384);
        ok = out.openedOk() && file.writeTo(out, 1);
        out.flush();
        // Checked after the flush, since buffered data may fail to reach the disk only then.
        ok = ok && out.getStatus().wasOk();
    }

    if (! ok)
    {
        // A partly written file is not left behind.
        target.deleteFile();
        return {};
    }

    return target;
}

// State ---------------------------------------------------------------------------------------

juce::ValueTree MivoMidiSequence::exportAsValueTree() const
{
    juce::ValueTree v("MidiFile");
    v.setProperty("ID", getId().toString(), nullptr);
    v.addChild(signature.exportAsValueTree(), -1, nullptr);

    // The stored form keeps the writer's default division: its ticks are ours already.
    juce::MidiFile file;

    {
        ReadWriteSpinLock::ScopedReadLock sl(lock);

        for (auto* t : tracks)
            file.addTrack(*t);
    }

    // Writing and compressing work on the copied tracks, after the lock has been released.
    juce::MemoryOutputStream out(256);
    file.writeTo(out, 1);
    auto block = out.getMemoryBlock();

    zstd::ZCompressor<> compressor;

    // If the compression fails the tree has no "Data", but the id and the time signature are still
    // stored.
    if (compressor.compressInplace(block).wasOk())
        v.setProperty("Data", block.toBase64Encoding(), nullptr);

    return v;
}

void MivoMidiSequence::restoreFromValueTree(const juce::ValueTree& v)
{
    // A tree without an id leaves the present one in place.
    if (const auto id = v.getProperty("ID").toString(); id.isNotEmpty())
        setId(juce::Identifier(id));

    juce::MemoryBlock block;

    // When decoding fails the function ends here, with tracks and signature unchanged; the id may
    // already be the new one.
    if (! SafeBase64::decode(v.getProperty("Data").toString(), maxStoredDataSize, block))
        return;

    juce::MidiFile file;
    bool expanded = false;

    try
    {
        // The size named in the frame is compared before anything is expanded, so a short text
        // cannot ask for more than the limit. If the size cannot be read, the exception leaves
        // expanded at false.
        expanded = zstd::getFrameContentSize(block) <= maxStoredDataSize;
    }
    catch (const juce::String&)
    {
    }

    zstd::ZCompressor<> compressor;

    if (expanded && compressor.expandInplace(block).wasOk())
    {
        // A broken file gives no tracks.
        CheckedMidiFile::read(block.getData(), block.getSize(), file);
    }

    // Also runs with an empty file when the data could not be expanded: the sequence then has no
    // tracks instead of keeping the former ones.
    loadFrom(file);

    // Comes after loadFrom, which derives metre, tempo and bars from the file: the stored
    // signature has the last word and brings the loop range and the fixed length with it.
    if (auto ts = v.getChildWithName("TimeSignature"); ts.isValid())
    {
        TimeSignature restored;
        restored.restoreFromValueTree(ts);
        setTimeSignature(restored);
    }
}
} // namespace mivo
