/*
 * Reads, limits and writes the properties of one zone in its ValueTree, taking file and sound
 * facts from the source. Values can be stored as any var type, so numbers pass through toInt
 * before they are compared or limited. A write through set first moves the positions that depend
 * on the new value, then limits the value to a range computed from the zone's other properties,
 * and stores it last. Values that come from a file are limited separately by limitLoadedValues,
 * which checks only ranges that need no other property.
 */
#include "sampler/sound/ZoneProperties.h"

#include <optional>

namespace mivo
{
namespace ids = SamplePropertyIds;

namespace
{
bool isNoteOrVelocity (const juce::Identifier& id)
{
    return id == ids::Root || id == ids::HiKey || id == ids::LoKey || id == ids::HiVel || id == ids::LoVel
        || id == ids::RRGroup || id == ids::LowerVelocityXFade || id == ids::UpperVelocityXFade;
}

/** Positions come from files and may be anything: sums and differences are taken wide and limited. */
int wide (juce::int64 v)
{
    // A sum of 2000000000 + 2000000000 would overflow an int; taken in 64 bits it is limited to
    // 2147483647 here.
    return (int) juce::jlimit<juce::int64> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), v);
}

bool isTextProperty (const juce::Identifier& id)
{
    return id == ids::GainTable || id == ids::PitchTable || id == ids::LowPassTable || id == ids::FileName;
}

/** The ranges that depend neither on the file nor on other properties. */
std::optional<std::pair<int, int>> getFixedRange (const juce::Identifier& id)
{
    if (id == ids::Root)                                      return std::pair<int, int> { 0, 127 };
    if (id == ids::Volume)                                    return std::pair<int, int> { -100, 18 };
    if (id == ids::Pan || id == ids::Pitch)                   return std::pair<int, int> { -100, 100 };
    if (id == ids::Normalized || id == ids::LoopEnabled)      return std::pair<int, int> { 0, 1 };
    if (id == ids::SampleState)                               return std::pair<int, int> { 0, 2 };
    if (id == ids::NumQuarters)                               return std::pair<int, int> { 0, 128 };
    return std::nullopt;
}

/** What a loaded value is limited to: the fixed range, the note and velocity scale, or groups from 1. */
std::optional<std::pair<int, int>> getLoadRange (const juce::Identifier& id)
{
    if (auto r = getFixedRange (id))
        return r;

    // This test must stay ahead of the next one: isNoteOrVelocity is also true for RRGroup and
    // would limit groups to 0..127.
    if (id == ids::RRGroup)
        return std::pair<int, int> { 1, std::numeric_limits<int>::max() };

    if (isNoteOrVelocity (id))
        return std::pair<int, int> { 0, 127 };

    // Sample and loop positions end up here: their limits depend on the file and on each other, so
    // they are not checked on loading.
    return std::nullopt;
}
} // namespace

ZoneProperties::ZoneProperties (juce::ValueTree zoneElement, const Source& s) : data (std::move (zoneElement)), source (s)
{
}

// Converts any var to an int without overflow. Fractions are cut towards zero, so -2.7 gives -2,
// and text is parsed as a number first, so "60.9" gives 60. Infinity, NaN and types that hold no
// number give 0. The limit is applied before the cast because casting a double outside the int
// range is undefined.
int ZoneProperties::toInt (const juce::var& v)
{
    if (v.isDouble())
    {
        const double d = (double) v;

        if (! std::isfinite (d))
            return 0;

        return (int) juce::jlimit (-2147483648.0, 2147483647.0, std::trunc (d));
    }

    if (v.isInt() || v.isInt64() || v.isBool())
        return (int) juce::jlimit<juce::int64> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), (juce::int64) v);

    if (v.isString())
        return toInt (juce::var (v.toString().getDoubleValue()));

    return 0;
}

// Changes the caller's tree, since a ValueTree copy refers to the same data, and bypasses undo.
// The result tells whether anything was replaced. A stored Root of 200 becomes 127, while a value
// within its range keeps the type it was stored with.
bool ZoneProperties::limitLoadedValues (juce::ValueTree zone)
{
    bool changed = false;

    for (int i = 0; i < zone.getNumProperties(); ++i)
    {
        const auto id = zone.getPropertyName (i);
        const auto range = getLoadRange (id);

        if (! range)
            continue;

        const auto& stored = zone.getProperty (id);
        const int v = toInt (stored);
        const int limited = juce::jlimit (range->first, range->second, v);
        // NaN and infinity convert to 0, which often lies within the range, so comparing the
        // numbers alone would leave them in the tree. This flag forces them to be replaced.
        const bool finiteNumber = ! stored.isDouble() || std::isfinite ((double) stored);

        if (limited != v || ! finiteNumber)
        {
            zone.setProperty (id, limited, nullptr);
            changed = true;
        }
    }

    return changed;
}

juce::String ZoneProperties::getNoteName (int note)
{
    static const char* names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    if (! juce::isPositiveAndBelow (note, 128))
        return {};

    // Octaves count from -2: note 60 gives 60 / 12 - 2 = 3, so "C3", and note 127 gives "G8".
    return juce::String (names[note % 12]) + juce::String (note / 12 - 2);
}

juce::var ZoneProperties::getDefaultValue (const juce::Identifier& id) const
{
    if (id == ids::HiVel || id == ids::HiKey)
        return 127;

    if (id == ids::Normalized || id == ids::LoopEnabled || id == ids::SampleState)
        return false;

    // Without a stored end this reports the end the sound currently uses, whereas getWithDefault
    // falls back to the length of the file.
    if (id == ids::SampleEnd || id == ids::LoopEnd)
        return source.hasStreamingSound() ? source.getCurrentSampleEnd() : 0;

    return 0;
}

juce::var ZoneProperties::get (const juce::Identifier& id) const
{
    if (id == ids::ID)
        return source.getSampleIndex();

    if (id == ids::FileName && data.getNumChildren() > 0)
        return data.getChild (0).getProperty (ids::FileName);

    // Notes, velocities and their fades are limited on reading too, so callers get 0..127 whatever
    // the tree holds. Other values are returned as stored, with their own type.
    auto v = data.hasProperty (id) ? data.getProperty (id) : getDefaultValue (id);

    if (isNoteOrVelocity (id))
        return juce::jlimit (0, 127, toInt (v));

    return v;
}

// The fallbacks differ from those of get: apart from the two ends, a property that isn't stored
// gives 0, so a missing HiKey is 0 here but 127 there. A missing LoopEnd follows SampleEnd, which
// in turn follows the file length.
int ZoneProperties::getWithDefault (const juce::Identifier& id) const
{
    if (! data.hasProperty (id))
    {
        if (id == ids::SampleEnd)
            return source.hasStreamingSound() ? source.getFileLength() : 0;

        if (id == ids::LoopEnd)
            return getWithDefault (ids::SampleEnd);

        return 0;
    }

    return toInt (data.getProperty (id));
}

juce::Range<int> ZoneProperties::getRange (const juce::Identifier& id) const
{
    auto r = getRangePair (id);
    return { r.first, r.second };
}

// Computes the range a property may take given the current values of its neighbours. Without a
// streaming sound it is 0..0.
std::pair<int, int> ZoneProperties::getRangePair (const juce::Identifier& id) const
{
    if (! source.hasStreamingSound())
        return { 0, 0 };

    // g reads through get, with its defaults and the 0..127 limit; d reads positions widened to 64
    // bits, so that their sums and differences can't overflow before wide limits them.
    auto g = [this] (const juce::Identifier& i) { return toInt (get (i)); };
    auto d = [this] (const juce::Identifier& i) { return (juce::int64) getWithDefault (i); };

    // The velocity limits leave room for both crossfades: with HiVel at 100 and fades of 10 and
    // 20, LoVel may go up to 70.
    int lo = 0, hi = 0;

    if (auto fixed = getFixedRange (id))    { lo = fixed->first; hi = fixed->second; }
    else if (id == ids::ID)                 { lo = 0; hi = std::numeric_limits<int>::max(); }
    else if (id == ids::HiKey)              { lo = g (ids::LoKey); hi = 127; }
    else if (id == ids::LoKey)              { lo = 0; hi = juce::jmax (0, g (ids::HiKey)); }
    else if (id == ids::LoVel)              { lo = 0; hi = juce::jmax (0, g (ids::HiVel) - g (ids::LowerVelocityXFade) - g (ids::UpperVelocityXFade)); }
    else if (id == ids::HiVel)              { lo = g (ids::LoVel) + g (ids::LowerVelocityXFade) + g (ids::UpperVelocityXFade); hi = 127; }
    else if (id == ids::UpperVelocityXFade) { lo = 0; hi = juce::jmax (0, g (ids::HiVel) - source.getLowerVelocityXFade() - g (ids::LoVel)); }
    else if (id == ids::LowerVelocityXFade) { lo = 0; hi = juce::jmax (0, g (ids::HiVel) - source.getUpperVelocityXFade() - g (ids::LoVel)); }
    else if (id == ids::RRGroup)            { lo = 1; hi = juce::jmax (1, source.getMaxRRGroup()); }
    else if (id == ids::SampleStart)        { lo = 0; hi = wide (d (ids::SampleEnd)); }
    else if (id == ids::SampleEnd)          { lo = wide (d (ids::SampleStart)); hi = source.getFileLength(); }
    else if (id == ids::SampleStartMod)     { lo = 0; hi = wide (d (ids::SampleEnd) - d (ids::SampleStart)); }
    else if (id == ids::LoopStart)          { lo = wide (d (ids::SampleStart) + d (ids::LoopXFade)); hi = wide (d (ids::LoopEnd) - d (ids::LoopXFade)); }
    else if (id == ids::LoopEnd)            { lo = wide (d (ids::LoopStart) + d (ids::LoopXFade)); hi = wide (d (ids::SampleEnd)); }
    else if (id == ids::LoopXFade)
    {
        // The crossfade must fit both between the sample start and the loop start and inside the
        // loop. With a sample start of 1000 and a loop from 3000 to 4000, the limit is min(2000,
        // 1000) = 1000.
        lo = 0;
        hi = wide (juce::jmin (d (ids::LoopStart) - d (ids::SampleStart), d (ids::LoopEnd) - d (ids::LoopStart)));
    }

    // Neighbours can contradict each other and give an upper limit below the lower one. Raising it
    // leaves a single permitted value, 600..500 becoming 600..600, and keeps the bounds in the
    // order jlimit requires.
    return { lo, juce::jmax (lo, hi) };
}

// Volume, the loop switch and the sample state are shown as the sound reports them, not as the
// tree stores them. The text is empty while there is no streaming sound.
juce::String ZoneProperties::getAsString (const juce::Identifier& id) const
{
    if (! source.hasStreamingSound())
        return {};

    if (id == ids::FileName)
        return source.getFullFileName();

    const auto v = get (id);

    if (id == ids::Root || id == ids::HiKey || id == ids::LoKey)
        return getNoteName (toInt (v));

    if (id == ids::Volume)
    {
        const float gain = source.getGainFactor();
        // The logarithm needs a gain above 0, so silence is shown as the floor of -100 dB. A gain
        // of 0.5 gives "-6.0 dB".
        const double db = gain > 0.0f ? juce::jmax (-100.0, 20.0 * std::log10 ((double) gain)) : -100.0;
        return juce::String (db, 1) + " dB";
    }

    if (id == ids::Pan)
    {
        const int p = toInt (v);
        return p == 0 ? juce::String ("C") : juce::String (std::abs (p)) + (p > 0 ? " R" : " L");
    }

    if (id == ids::Normalized)
        return (bool) v ? "Enabled" : "Disabled";

    if (id == ids::Pitch)
        return v.toString() + " ct";

    if (id == ids::LoopEnabled)
        return source.isLoopEnabledInSound() ? "Enabled" : "Disabled";

    if (id == ids::SampleState)
    {
        const bool missing = source.isSoundMissing(), purged = source.isSoundPurged();

        if (missing && purged) return "Purged+Missing";
        if (missing)           return "Missing";
        if (purged)            return "Purged";
        return "Normal";
    }

    return v.toString();
}

void ZoneProperties::set (const juce::Identifier& id, const juce::var& newValue, juce::UndoManager* undo)
{
    // "ID" is computed from the element's position and never stored.
    if (id == ids::ID || ! data.isValid())
        return;

    // Text has no range, so it is stored directly; toInt would reduce it to a number.
    if (isTextProperty (id))
    {
        data.setProperty (id, newValue.toString(), undo);
        return;
    }

    const int v = toInt (newValue);
    // Until the last line the tree still holds the old value of id, so the ranges of the positions
    // moved here are computed against the old one. All these writes use the same undo manager.
    adjustDependentPositions (id, v, undo);
    const auto r = getRangePair (id);
    data.setProperty (id, juce::jlimit (r.first, r.second, v), undo);
}

// Reacts only to the two sample positions, and sets only other properties, so the calls back into
// set go one level deep and end there.
void ZoneProperties::adjustDependentPositions (const juce::Identifier& id, int newValue, juce::UndoManager* undo)
{
    const auto v = (juce::int64) newValue;

    if (id == ids::SampleStart)
    {
        // All positions are read before the first write, so the tests below compare the old values
        // even after an earlier step has changed the tree.
        const juce::int64 loopStart = getWithDefault (ids::LoopStart);
        const juce::int64 loopEnd = getWithDefault (ids::LoopEnd);
        const juce::int64 xfade = getWithDefault (ids::LoopXFade);
        const juce::int64 sampleEnd = getWithDefault (ids::SampleEnd);
        const juce::int64 startMod = getWithDefault (ids::SampleStartMod);

        // A loop start of 1000 with a crossfade of 400 reaches back to 600; a new sample start of
        // 800 cuts the fade to 200. This comes before the loop moves because the crossfade narrows
        // the ranges of both loop positions.
        if (loopStart - xfade < v)
            set (ids::LoopXFade, wide (juce::jmax ((juce::int64) 0, loopStart - v)), undo);

        // The loop end moves before the loop start: the start's range ends at the old loop end.
        if (loopEnd < v)
            set (ids::LoopEnd, newValue, undo);

        if (loopStart < v)
            set (ids::LoopStart, newValue, undo);

        // The start modulation can't reach past the sample end: with an end of 8000 and a new
        // start of 7000, a modulation of 3000 is cut to 1000.
        if (sampleEnd - v < startMod)
            set (ids::SampleStartMod, wide (sampleEnd - v), undo);

        if (loopEnd - xfade < v)
            set (ids::LoopXFade, loopEnd - v < 1 ? 0 : wide (loopEnd - v), undo);
    }
    else if (id == ids::SampleEnd)
    {
        // With a loop from 3000 to 6000, no crossfade and a new end of 2500, the loop start goes
        // to 2500 and the loop end follows it there, leaving an empty loop. A new end at or behind
        // the loop end changes neither.
        const int loopStart = getWithDefault (ids::LoopStart);
        const int loopEnd = getWithDefault (ids::LoopEnd);

        // The loop start moves before the loop end: the end's range starts at the old loop start.
        if (newValue < loopStart)
            set (ids::LoopStart, newValue, undo);

        if (newValue < loopEnd)
            set (ids::LoopEnd, newValue, undo);
    }
}
} // namespace mivo
