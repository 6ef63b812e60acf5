/*
 * Links a combo box to one stored node property in both directions: initModes binds it to a node,
 * comboBoxChanged writes the user's choice with the node's undo manager, and the property's
 * callback posts stored values back to the box without a notification, so that they are not
 * written again.
 */
#include "dsp_network/editor/properties/ComboBoxWithModeProperty.h"

#include "dsp_network/network/NodeBase.h"

namespace scriptnode
{
ComboBoxWithModeProperty::ComboBoxWithModeProperty (const juce::String& defaultText, const juce::Identifier& propertyId)
    : juce::ComboBox (""), property (propertyId, defaultText)
{
    addListener (this);
    setColour (juce::ComboBox::textColourId, juce::Colour (0xffaaaaaa));
}

ComboBoxWithModeProperty::~ComboBoxWithModeProperty()
{
    removeListener (this);
    property.changeCallback = nullptr;
    masterReference.clear();
}

void ComboBoxWithModeProperty::initModes (const juce::StringArray& modes, NodeBase* node)
{
    if (initialised || node == nullptr)
        return;

    clear (juce::dontSendNotification);
    addItemList (modes, 1);

    undoManager = node->getUndoManager();
    property.initialise (node);

    juce::WeakReference<ComboBoxWithModeProperty> safe (this);

    property.changeCallback = [safe] (juce::Identifier, juce::var value)
    {
        juce::MessageManager::callAsync ([safe, value]
        {
            if (auto* box = safe.get())
                box->setText (value.toString(), juce::dontSendNotification);
        });
    };

    property.changeCallback (property.getId(), property.getValue());
    // Set last, because comboBoxChanged stores nothing before this, and a call with a null node
    // can be repeated later.
    initialised = true;
}

void ComboBoxWithModeProperty::comboBoxChanged (juce::ComboBox*)
{
    if (initialised)
        property.storeValue (getText(), undoManager);
}
} // namespace scriptnode
