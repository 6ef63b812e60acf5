#pragma once

#include "toolkit/ReadWriteSpinLock.h"
#include "toolkit/events/MivoEvent.h"
#include "toolkit/mixins/EngineMixins.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>

namespace mivo
{
/** One MIDI file inside a MIDI player: tracks of MIDI messages (ticks at 960 per quarter,
    whatever the file's resolution), a current track that playback reads, a time signature with
    a normalised loop range, and the index the audio thread walks the current track with.

    Shared by counted references between the player, undo actions, script objects and views.
    The lock guards the track list and the indices; the audio thread enters its read side with
    the try form and then calls the ...Unlocked functions, which never wait or allocate.
*/
class MivoMidiSequence : public juce::ReferenceCountedObject,
                         public RestorableObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MivoMidiSequence>;

    static constexpr int ticksPerQuarter = 960;

    /** Timestamp formats of exchanged event lists. */
    enum TimestampFormat
    {
        Samples = 0,
        Ticks = 1,
        OwnFormat = 2
    };

    /** Length, metre, tempo and a normalised loop range (0 = start, 1 = end of the sequence). */
    struct TimeSignature : public RestorableObject
    {
        juce::ValueTree exportAsValueTree() const override;
        void restoreFromValueTree(const juce::ValueTree& v) override;

        /** The exported properties as the properties of a script object. */
        juce::var toDynamicObject() const;

        double getNumQuarters() const noexcept;
        /** Rounds the length up to whole quarters first when asked; stores and answers the bars. */
        double calculateNumBars(double lengthInQuarters, bool roundUp);

        /** Keep the loop at least 1 / (denominator x bars) of the sequence long; without bars they
            only keep start <= end. */
        void setLoopStart(double x) noexcept;
        void setLoopEnd(double x) noexcept;

        /** Positive nominator and denominator and at least some bars. */
        bool isValid() const noexcept { return numBars > 0.0 && nominator > 0.0 && denominator > 0.0; }

        double numBars = 0.0;
        double nominator = 4.0;
        double denominator = 4.0;
        double bpm = 120.0;
        double loopStart = 0.0;
        double loopEnd = 1.0;

    private:
        double getMinimumLoopLength() const noexcept;
    };

    MivoMidiSequence();
    ~MivoMidiSequence() override;

    juce::Identifier getId() const;
    void setId(const juce::Identifier& newId);

    /** A deep copy through the stored form. */
    Ptr clone() const;

    // Time signature and length ------------------------------------------------------------

    /** Writers change the signature under the write side of the lock; the audio thread reads it
        inside its read scope. */
    TimeSignature getTimeSignature() const { return signature; }
    TimeSignature* getTimeSignaturePtr() noexcept { return &signature; }

    /** Copies the signature; the length follows it from now on (a signature without bars gives
        a sequence that keeps its own length). */
    void setTimeSignature(const TimeSignature& newSignature);
    void setLengthInQuarters(double quarters);
    double getLengthInQuarters() const;
    /** The length in ticks. */
    double getLength() const;

    void setTimestampEditFormat(int format) noexcept { timestampEditFormat = format; }
    int getTimestampEditFormat() const noexcept { return timestampEditFormat; }
    /** 2 resolves to the edit format; answers true for ticks. */
    bool usesTicks(int format) const noexcept;

    // Tracks -------------------------------------------------------------------------------

    int getNumTracks() const;
    int getNumEvents() const;
    int getCurrentTrackIndex() const noexcept { return currentTrackIndex; }
    /** A copy of the track (the current one for -1); empty when out of range. */
    juce::MidiMessageSequence getTrackCopy(int trackIndex = -1) const;
    /** The track itself; callers hold the lock. */
    const juce::MidiMessageSequence* getReadPointer(int trackIndex = -1) const;

    void setCurrentTrackIndex(int index);
    void createEmptyTrack();
    /** Takes ownership and puts the track at the current index (appended past the end). */
    void replaceCurrentTrack(juce::MidiMessageSequence* newTrack);
    void trimInactiveTracks();

    // Playback (audio thread: inside a read scope of getLock()) ----------------------------

    ReadWriteSpinLock& getLock() noexcept { return lock; }

    void resetPlayback() noexcept { lastPlayedIndex = -1; }
    void setPlaybackPosition(double normalisedPosition);
    void setPlaybackPositionUnlocked(double normalisedPosition) noexcept;
    void setCurrentTrackIndexUnlocked(int index) noexcept;

    /** The next event of the current track inside the half-open tick range, following the loop
        wrap; null when none. */
    juce::MidiMessageSequence::MidiEventHolder* getNextEventUnlocked(juce::Range<double> tickRange) noexcept
    {
        // Most calls of a block look at one event before the loop end: they stay inline.
        auto* t = currentTrackUnlocked();

        if (t == nullptr)
            return nullptr;

        const int next = lastPlayedIndex.load(std::memory_order_relaxed) + 1;
        const double loopEndTicks = signature.loopEnd * getLengthUnlocked();

        if (next >= t->getNumEvents() || (tickRange.getStart() <= loopEndTicks && loopEndTicks < tickRange.getEnd()))
            return getNextEventAcrossEndUnlocked(tickRange);

        auto* e = t->getEventPointer(next);

        if (! tickRange.contains(e->message.getTimeStamp()))
            return nullptr;

        lastPlayedIndex.store(next, std::memory_order_release);
        return e;
    }

    /** True when getNextEventUnlocked would find nothing in the range, for a range that ends
        before the loop end: the block then only moves the position. */
    bool isQuietUnlocked(double startTick, double endTick) const noexcept
    {
        auto* t = currentTrackUnlocked();

        if (t == nullptr)
            return true;

        // Past the last event the search starts over at the first: that is the general case.
        const int next = lastPlayedIndex.load(std::memory_order_relaxed) + 1;

        if (next >= t->getNumEvents())
            return false;

        const double ts = t->getEventPointer(next)->message.getTimeStamp();
        return ts < startTick || ts >= endTick;
    }

    juce::MidiMessageSequence::MidiEventHolder* getMatchingNoteOffForCurrentEventUnlocked() noexcept;

    double getLengthUnlocked() const noexcept
    {
        if (fixedLength >= 0.0)
            return fixedLength * ticksPerQuarter;

        return getComputedLengthUnlocked();
    }

    int getNumEventsUnlocked() const noexcept
    {
        auto* t = currentTrackUnlocked();
        return t != nullptr ? t->getNumEvents() : 0;
    }

    double getLengthInQuartersUnlocked() const noexcept;
    int getLastPlayedIndex() const noexcept { return lastPlayedIndex; }

    /** The tick of the last played event over the length in ticks; 0 without one or length. */
    double getLastPlayedNotePosition() const;

    // Conversion and editing ---------------------------------------------------------------

    /** Replaces tracks and time signature from a standard MIDI file. */
    void loadFrom(const juce::MidiFile& file);

    /** The current track's notes (paired), controllers and pitch bends, sorted by time. */
    juce::Array<MivoEvent> getEventList(double sampleRate, double bpm, int format) const;

    /** Builds a track from the events and puts it in place of the current one. */
    static void loadFromEventList(Ptr sequence, const juce::Array<MivoEvent>& events, double bpm, double sampleRate, int format);

    /** The current track's notes scaled into the bounds' size (its position is not applied). */
    juce::RectangleList<float> getNoteRectangles(juce::Rectangle<float> targetBounds) const;

    /** All tracks as a type-1 file at 960 per quarter; each ends after its last event. */
    juce::MidiFile createMidiFile() const;

    /** Writes all tracks into a new file of the temporary folder; an invalid file when the
        write failed. The name comes from the id, stripped to a plain file name. */
    juce::File writeToTempFile() const;

    // Conversion helpers -------------------------------------------------------------------

    /** Samples of one quarter at the rate and tempo (tempo 0 counts as 120; at least 1). */
    static int getSamplesPerQuarter(double sampleRate, double bpm) noexcept;
    static double samplesToTicks(double samples, double sampleRate, double bpm) noexcept;
    static double ticksToSamples(double ticks, double sampleRate, double bpm) noexcept;

    // State --------------------------------------------------------------------------------

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

    /** Most bytes a stored "Data" property may decode or expand to. */
    static constexpr size_t maxStoredDataSize = 16 * 1024 * 1024;

private:
    juce::MidiMessageSequence* currentTrackUnlocked() const noexcept { return tracks[currentTrackIndex.load(std::memory_order_relaxed)]; }
    /** The length without a fixed one: from the bars, else from the longest track. */
    double getComputedLengthUnlocked() const noexcept;
    /** The general case of getNextEventUnlocked: past the last event or across the loop end. */
    juce::MidiMessageSequence::MidiEventHolder* getNextEventAcrossEndUnlocked(juce::Range<double> tickRange) noexcept;
    int firstIndexAtOrAfter(const juce::MidiMessageSequence& track, double tick) const noexcept;

    int timestampEditFormat = Samples;
    TimeSignature signature;
    mutable ReadWriteSpinLock lock;
    juce::String idText;
    juce::SpinLock idLock;
    juce::OwnedArray<juce::MidiMessageSequence> tracks;
    // Written by the audio thread and by editors inside read scopes.
    std::atomic<int> currentTrackIndex { 0 };
    std::atomic<int> lastPlayedIndex { -1 };
    double fixedLength = -1.0;

    JUCE_DECLARE_WEAK_REFERENCEABLE(MivoMidiSequence)
    JUCE_DECLARE_NON_COPYABLE(MivoMidiSequence)
};
} // namespace mivo
