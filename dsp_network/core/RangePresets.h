#pragma once

#include "dsp_network/core/ParameterRange.h"
#include "toolkit/mixins/EngineMixins.h"

namespace scriptnode
{
/** The user-editable list of named parameter ranges that range editors offer, kept in the XML file
    "RangePresets.xml" of the engine's application-data folder. Without a readable file the list is
    the ten built-in ranges, and the file is written with them. */
class RangePresets
{
public:
    /** One named range; "ID" is the name, the range is stored as "MinValue", "MaxValue"... */
    struct Preset : public mivo::RestorableObject
    {
        Preset() = default;
        Preset(const Preset& other) = default;
        Preset(Preset&& other) noexcept;
        Preset& operator=(const Preset& other) = default;
        Preset& operator=(Preset&& other) noexcept;
        ~Preset() override = default;

        juce::ValueTree exportAsValueTree() const override;
        void restoreFromValueTree(const juce::ValueTree& v) override;

        ParameterRange range;
        juce::String id;
        /** The number in the list, from 1; 0 for the default preset. */
        int index = 0;
    };

    /** Reads the presets from the file (the engine's default location when none is given). */
    explicit RangePresets(const juce::File& fileToUse = getRangePresetFile());

    /** Appends a preset; a midpoint strictly inside the range sets the skew that puts it at 0.5. */
    void createPreset(const juce::String& name, ParameterRange range, double midpoint);

    /** A copy of the entry, or the default preset (0..1, empty name, index 0) outside the list. */
    Preset getPreset(int index) const;
    int getNumPresets() const noexcept { return presets.size(); }

    static juce::File getRangePresetFile();

    juce::File presetFile;
    juce::Array<Preset> presets;

private:
    void createBuiltInPresets();
    void writeFile() const;
};
} // namespace scriptnode
