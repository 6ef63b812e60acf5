#pragma once

#include "sampler/SamplePropertyIds.h"

#include <juce_data_structures/juce_data_structures.h>

namespace mivo
{
/** The rules of a zone's properties: defaults, allowed ranges, display texts and the positions that
    a change drags along. Kept apart from the zone so that editors, scripts and the fuzzer all
    apply the same rules to a "sample" element. Every change goes into the element; the zone
    follows it through the map's change notifier. */
class ZoneProperties
{
public:
    /** What the rules need to know of the zone beyond its element. */
    struct Source
    {
        virtual ~Source() = default;

        /** False for a zone without streaming sound: every range is (0, 0) and texts are empty. */
        virtual bool hasStreamingSound() const = 0;

        /** Length in frames of the first microphone's file. */
        virtual int getFileLength() const = 0;

        /** The first streaming sound's current sample end. */
        virtual int getCurrentSampleEnd() const = 0;

        /** Position of the element in its map, -1 without parent. */
        virtual int getSampleIndex() const = 0;

        virtual int getMaxRRGroup() const = 0;

        /** The derived crossfade widths the velocity ranges are computed from. */
        virtual int getLowerVelocityXFade() const = 0;
        virtual int getUpperVelocityXFade() const = 0;

        /** Display state of the first streaming sound. */
        virtual bool isLoopEnabledInSound() const { return false; }
        virtual bool isSoundPurged() const { return false; }
        virtual bool isSoundMissing() const { return false; }
        virtual juce::String getFullFileName() const { return {}; }

        /** The zone's linear gain, for the "Volume" text. */
        virtual float getGainFactor() const { return 1.0f; }
    };

    ZoneProperties (juce::ValueTree zoneElement, const Source& source);

    /** The value with the defaults of a missing property; note and velocity values limited to 0..127. */
    juce::var get (const juce::Identifier& id) const;

    /** Integer form: a missing "SampleEnd" is the file length, a missing "LoopEnd" the "SampleEnd", others 0. */
    int getWithDefault (const juce::Identifier& id) const;

    juce::var getDefaultValue (const juce::Identifier& id) const;

    /** Allowed (minimum, maximum); the maximum is never below the minimum. */
    juce::Range<int> getRange (const juce::Identifier& id) const;
    std::pair<int, int> getRangePair (const juce::Identifier& id) const;

    juce::String getAsString (const juce::Identifier& id) const;

    /** Writes the value: envelope texts as they are, everything else as a clamped integer, after
        the dependent positions were moved. */
    void set (const juce::Identifier& id, const juce::var& newValue, juce::UndoManager* undo);

    /** Limits the stored numbers of a zone element read from a file to the ranges that hold for every zone
        (gain, pan, pitch, notes, velocities, switches); positions are limited by the zone once its file is known.
        Returns true when a value was changed. */
    static bool limitLoadedValues (juce::ValueTree zoneElement);

    /** Sharps and octave number, note 60 being "C3"; empty outside 0..127. */
    static juce::String getNoteName (int note);

    /** Integer form of a stored value: a fraction is dropped, non-numbers read as 0. */
    static int toInt (const juce::var& v);

private:
    void adjustDependentPositions (const juce::Identifier& id, int v, juce::UndoManager* undo);

    juce::ValueTree data;
    const Source& source;
};
} // namespace mivo
