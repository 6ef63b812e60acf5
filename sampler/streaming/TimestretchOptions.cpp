/*
 * Converts the time-stretch settings between fields, a JSON object and a ValueTree, and computes
 * the speed ratio of a tempo-synced sample. Both storage forms share one path: the tree export
 * wraps the result of toJSON, and the restore turns a tree back into an object for fromJSON. The
 * mode is an int in memory but is stored by its name.
 */
#include "sampler/streaming/TimestretchOptions.h"

#include "toolkit/identifiers/IdentifierTable.h"
#include "toolkit/valuetree/ValueTreeConverters.h"

namespace mivo
{
namespace
{
const juce::Identifier tonalityId = IdentifierTable::get("Tonality");
const juce::Identifier skipLatencyId = IdentifierTable::get("SkipLatency");
const juce::Identifier modeId = IdentifierTable::get("Mode");
const juce::Identifier numQuartersId = IdentifierTable::get("NumQuarters");
const juce::Identifier preferredEngineId = IdentifierTable::get("PreferredEngine");
const juce::Identifier treeType = IdentifierTable::get("TimestretchOptions");
} // namespace

const juce::StringArray& TimestretchOptions::getModeNames()
{
    // The position of a name is its value in Mode, so the order must follow the enum. Stored
    // settings hold the name: after renaming an entry, the old text reads back as -1.
    static const juce::StringArray names { "Disabled", "VoiceStart", "TimeVariant", "TempoSynced" };
    return names;
}

juce::var TimestretchOptions::toJSON() const
{
    auto* obj = new juce::DynamicObject();
    obj->setProperty (tonalityId, tonality);
    obj->setProperty (skipLatencyId, skipLatency);
    obj->setProperty (modeId, juce::isPositiveAndBelow (mode, getModeNames().size()) ? getModeNames()[mode] : juce::String());
    obj->setProperty (numQuartersId, numQuarters);
    obj->setProperty (preferredEngineId, preferredEngine.toString());
    return juce::var (obj);
}

void TimestretchOptions::fromJSON (const juce::var& object)
{
    tonality = juce::jlimit (0.0, 1.0, (double) object.getProperty (tonalityId, 0.0));
    skipLatency = (bool) object.getProperty (skipLatencyId, false);

    // Exact, case-sensitive: an unknown name leaves a mode outside the four.
    mode = getModeNames().indexOf (object.getProperty (modeId, "Disabled").toString(), false);

    if (mode >= 0 && getModeNames()[mode] != object.getProperty (modeId, "Disabled").toString())
        mode = -1;

    numQuarters = (double) object.getProperty (numQuartersId, 0.0);

    const auto engine = object.getProperty (preferredEngineId, "").toString();
    // juce::Identifier asserts on an empty name, so empty text becomes the null Identifier, which
    // toJSON writes as empty text again.
    preferredEngine = engine.isNotEmpty() ? juce::Identifier (engine) : juce::Identifier();
}

juce::ValueTree TimestretchOptions::exportAsValueTree() const
{
    return ValueTreeConverters::varToValueTree (toJSON(), treeType, false);
}

void TimestretchOptions::restoreFromValueTree (const juce::ValueTree& state)
{
    // A tree of another type resets every field to its default instead of keeping the previous
    // settings.
    if (! state.hasType (treeType))
    {
        *this = TimestretchOptions();
        return;
    }

    fromJSON (ValueTreeConverters::valueTreeToVar (state));
}

double TimestretchOptions::getTempoSyncedRatio (double hostBpm, juce::int64 sampleLength, double sampleRate,
                                                double numQuartersOfSample) const
{
    // An empty or not yet measured sample has no tempo: a ratio computed from it would be NaN.
    if (sampleLength <= 0 || ! (sampleRate > 0.0) || ! (hostBpm > 0.0) || ! std::isfinite (hostBpm))
        return 1.0;

    const double seconds = (double) sampleLength / sampleRate;
    const double quarterSeconds = 60.0 / hostBpm;
    double quarters = numQuartersOfSample > 0.0 ? numQuartersOfSample : numQuarters;

    // With no length given, the sample is taken to span the nearest power of two in quarters: 1.8
    // seconds at 120 BPM are 3.6 quarters, rounded to 4, so the sample counts as 133.3 BPM and the
    // ratio is 0.9.
    if (! (quarters > 0.0))
        quarters = std::pow (2.0, std::round (std::log2 (seconds / quarterSeconds)));

    const double sampleBpm = 60.0 * quarters / seconds;
    const double ratio = juce::jmin (2.0, hostBpm / sampleBpm);
    return std::isfinite (ratio) && ratio > 0.0 ? juce::jmax (0.0625, ratio) : 1.0;
}
} // namespace mivo
