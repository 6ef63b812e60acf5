#pragma once

#include "toolkit/mixins/EngineMixins.h"

#include <juce_data_structures/juce_data_structures.h>

namespace mivo
{
/** The sampler's time-stretch settings as scripts and the sampler state read and write them. */
struct TimestretchOptions : public RestorableObject
{
    enum class Mode
    {
        Disabled = 0,
        VoiceStart,
        TimeVariant,
        TempoSynced,
        numModes
    };

    static const juce::StringArray& getModeNames();

    juce::var toJSON() const;
    void fromJSON (const juce::var& object);

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& state) override;

    bool isEnabled() const noexcept { return mode != (int) Mode::Disabled; }

    /** The stretch ratio of a tempo-synced sample (source speed, 1 = unchanged), kept at 1 while the sample's
        length or rate is not known; numQuartersOfSample 0 takes the options' default length. */
    double getTempoSyncedRatio (double hostBpm, juce::int64 sampleLength, double sampleRate, double numQuartersOfSample) const;

    int mode = 0;
    double tonality = 0.0;
    bool skipLatency = false;
    double numQuarters = 0.0;
    juce::Identifier preferredEngine;
};
} // namespace mivo
