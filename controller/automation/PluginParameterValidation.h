#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace mivo
{
/** The checks over an interface's plug-in parameter definitions: unique ids, and controls that
    change other parameters must be marked as meta parameters. */
struct PluginParameterValidation
{
    enum class Kind
    {
        Slider,
        Button,
        ComboBox,
        Panel,
        Other
    };

    /** The interface controls as the checks see them. */
    struct Components
    {
        virtual ~Components() = default;
        virtual int getNumComponents() const = 0;
        virtual juce::String getName(int index) const = 0;
        virtual Kind getKind(int index) const = 0;

        /** "min", "max", "saveInPreset", "isPluginParameter", "pluginParameterName", "isMetaParameter". */
        virtual juce::var getProperty(int index, const juce::Identifier& id) const = 0;
        virtual float getValue(int index) const = 0;

        /** Sets the control through the interface's control-value entry (its callback runs). */
        virtual void setValue(int index, float value) = 0;
    };

    using Callback = std::function<bool(juce::DynamicObject& values, int componentIndex)>;

    /** Calls f for every component except skipIndex that is saved in presets and is a plug-in
        parameter; stops and answers false at the first false. */
    static bool forEachOtherPluginParameter(const Components& c, juce::DynamicObject& values, const Callback& f,
                                            int skipIndex);

    /** Passes (and appends the id to seenIds) when the id is defined and new. */
    static juce::Result checkPluginParameterId(const Components& c, juce::StringArray& seenIds, int index);

    /** Passes when the control is a meta parameter or changing it leaves every other plug-in
        parameter as it was. The tested control gets its own value back afterwards. Blocks for
        waitMilliseconds after the change; never call it on the audio thread. */
    static juce::Result checkMetaParameter(Components& c, int index, int waitMilliseconds = 300);
};
} // namespace mivo
