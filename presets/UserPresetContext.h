#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace mivo
{
/** What the user-preset file layer needs from the instrument it saves and loads.

    The controller's user-preset handler implements it: it knows the interface script, the
    registered state managers, the expansions, the current preset file and the listeners.
    Everything here is asked for on the thread that calls the file layer.
*/
struct UserPresetContext
{
    virtual ~UserPresetContext() { masterReference.clear(); }

    // Composing a preset ------------------------------------------------------------

    /** False while there is no interface script processor: nothing can be saved then. */
    virtual bool hasInterfaceProcessor() const = 0;
    virtual juce::String getInterfaceProcessorId() const = 0;

    /** The interface's preset state: a "Content" tree with one "Control" per saved component. */
    virtual juce::ValueTree exportInterfaceContent() = 0;

    /** True while the interface script stores its own data model ("CustomJSON") instead of "Content". */
    virtual bool isUsingCustomDataModel() const = 0;

    /** Appends the exported tree of every registered state manager with this id (or, for
        "AdditionalStates", of every manager whose id is not a core one) to the preset. */
    virtual void exportStateManagers(juce::ValueTree& preset, const juce::Identifier& stateId) = 0;

    /** True while the interface declared frontend macros; only then "macro_controls" is stored. */
    virtual bool hasFrontendMacros() const = 0;
    virtual juce::ValueTree exportMacroControls() = 0;

    // Expansions ---------------------------------------------------------------------

    struct ExpansionInfo
    {
        juce::String name;
        int useCount = 0;
    };

    virtual bool areExpansionsEnabled() const = 0;

    /** The loaded expansions in list order (none while the expansion handler is disabled). */
    virtual juce::Array<ExpansionInfo> getLoadedExpansions() const = 0;

    // The user-preset handler -----------------------------------------------------------

    virtual juce::File getCurrentPresetFile() const = 0;
    virtual void setCurrentPresetFile(const juce::File& f) = 0;

    /** Tells the listeners that the preset list changed; they hear it on the message thread. */
    virtual void sendPresetListChanged() = 0;

    /** Tells the live listeners that a preset was saved, synchronously on the calling thread. */
    virtual void sendPresetSaved(const juce::File& presetFile) = 0;

    /** Hands a read preset tree to the handler's load (preprocessors, voice kill, load job). */
    virtual void loadPresetTree(const juce::ValueTree& preset, bool useUndo) = 0;

    virtual void logMessage(const juce::String& text) = 0;

    /** Asks an OK/Cancel question without blocking; the answer arrives on the message thread. */
    virtual void askOkCancel(const juce::String& title, const juce::String& text, int boxType,
                             std::function<void(bool)> onAnswer) = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE(UserPresetContext)
};
} // namespace mivo
