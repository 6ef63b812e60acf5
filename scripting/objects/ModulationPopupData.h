#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace mivo
{
/** What the owner of a widget tells the widget's modulation menu: the target's id, the sources
    it may offer, and the functions that query and change connections. A modulation matrix fills
    one per knob; the widget only reads it. The value setter carries the knob's own value to the
    owner instead of the script's control callback. Every function may be empty; the helpers
    then answer false or do nothing. The widgets know it as MacroControlledObject::ModulationPopupData.

    Message thread, except setValue, which runs on the thread of the control path. */
class ModulationPopupData : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ModulationPopupData>;

    /** (source index, connected): with false whether the source can be connected, with true
        whether it is connected. */
    using ConnectionQuery = std::function<bool(int sourceIndex, bool connected)>;
    /** (source index, add): connects or disconnects the source. */
    using ConnectionToggle = std::function<void(int sourceIndex, bool add)>;
    /** Opens an editor of the connections of the given modulation id. */
    using ConnectionEditor = std::function<void(const juce::String& modulationId)>;
    /** Takes the knob's value (in the knob's own range). */
    using ValueSetter = std::function<void(double value)>;

    /** Shown after "Modulation for " in the menu's header, and passed to the editor. */
    juce::String targetId;
    /** The sources offered; the position in this list is the index the functions get. */
    juce::StringArray sourceNames;
    ConnectionQuery connectionQuery;
    ConnectionToggle connectionToggle;
    ConnectionEditor connectionEditor;
    ValueSetter valueSetter;

    /** "Modulation for " and the target id. */
    juce::String getHeaderText() const;

    bool canConnect(int sourceIndex) const;
    bool isConnected(int sourceIndex) const;
    /** Does nothing for an index outside the source list. */
    void toggleConnection(int sourceIndex, bool add) const;

    bool hasConnectionEditor() const noexcept { return connectionEditor != nullptr; }
    void openConnectionEditor() const;

    bool hasValueSetter() const noexcept { return valueSetter != nullptr; }
    /** Hands the knob's value to the owner; false when there is no value setter. */
    bool setValue(double value) const;

private:
    bool isValidSource(int sourceIndex) const noexcept;
    bool query(int sourceIndex, bool connected) const;
};
} // namespace mivo
