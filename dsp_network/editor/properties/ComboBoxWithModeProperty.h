#pragma once

#include "dsp_network/network/NodeProperty.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace scriptnode
{
/** A combo box that shows one String property of a node ("Mode", or "BlockSize" for the
    fixed-block container) as a choice of modes and writes the choice back with undo. Changes of
    the property from elsewhere (undo, scripts, presets) reach the box later on the message
    thread, so a change in the middle of a listener chain never re-enters the widget. */
class ComboBoxWithModeProperty : public juce::ComboBox, private juce::ComboBox::Listener
{
public:
    ComboBoxWithModeProperty (const juce::String& defaultText, const juce::Identifier& propertyId);
    ~ComboBoxWithModeProperty() override;

    /** Runs once: fills the items (ids from 1), binds the property and shows its stored value. */
    void initModes (const juce::StringArray& modes, NodeBase* node);

    bool isInitialised() const noexcept { return initialised; }
    const NodePropertyT<juce::String>& getProperty() const noexcept { return property; }

private:
    void comboBoxChanged (juce::ComboBox*) override;

    bool initialised = false;
    juce::UndoManager* undoManager = nullptr;
    NodePropertyT<juce::String> property;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ComboBoxWithModeProperty)
};
} // namespace scriptnode
