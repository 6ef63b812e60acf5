#include "scripting/interpreter/debug/DocumentedObjects.h"

namespace mivo
{
namespace
{
struct PropertyDoc
{
    const char* name;
    const char* type;
    const char* description;
};

const PropertyDoc eventProperties[] = {
    { "mouseDownX", "int", "The x - position of the mouse click" },
    { "mouseDownY", "int", "the y - position of the mouse click" },
    { "mouseUp", "bool", "true if the mouse was released" },
    { "x", "int", "the current mouse x - position" },
    { "y", "int", "the current mouse y - position" },
    { "clicked", "bool", "true if the mouse is currently clicked" },
    { "doubleClick", "bool", "true if the mouse is currently double clicked" },
    { "rightClick", "bool", "true if the mouse is currently right clicked" },
    { "drag", "bool", "true if the mouse is currently dragged or clicked" },
    { "isDragOnly", "bool", "true if the mouse is currently dragged only (false on clicked)" },
    { "dragX", "int", "the drag x - delta from the start" },
    { "dragY", "int", "the drag y - delta from the start" },
    { "insideDrag", "bool", "true if the mouse is being dragged inside the component" },
    { "hover", "bool", "true if the mouse is hovering the component" },
    { "result", "int", "the result of the popup menue" },
    { "itemText", "String", "the text of the popup menu" },
    { "shiftDown", "bool", "true if the shift modifier is pressed" },
    { "cmdDown", "bool", "true if the cmd modifier is pressed" },
    { "altDown", "bool", "true if the alt modifier is pressed" },
    { "ctrlDown", "bool", "true if the ctrl modifier is pressed" },
};
} // namespace

const juce::StringArray& ManualEventObject::getMouseEventPropertyNames()
{
    static const juce::StringArray names { "mouseDownX", "mouseDownY", "x", "y", "clicked", "doubleClick", "rightClick",
                                           "mouseUp", "drag", "isDragOnly", "dragX", "dragY", "insideDrag", "hover",
                                           "result", "itemText", "shiftDown", "cmdDown", "altDown", "ctrlDown" };
    return names;
}

int ManualEventObject::getNumChildren() const
{
    return getMouseEventPropertyNames().size();
}

DebugInformationBase* ManualEventObject::getChild(int index)
{
    return getChildByName(juce::Identifier(getMouseEventPropertyNames()[index]));
}

void ManualEventObject::collectPropertyNames(juce::Array<juce::Identifier>& names) const
{
    for (const auto& name : getMouseEventPropertyNames())
        names.add(juce::Identifier(name));
}

DebugInformationBase* ManualEventObject::getChildByName(const juce::Identifier& id)
{
    for (const auto& p : eventProperties)
        if (id.toString() == p.name)
            return createPropertyInfo(p.name, p.type, p.description);

    return nullptr;
}

DebugInformationBase* ManualEventObject::createPropertyInfo(const juce::String& name, const juce::String& valueType, const juce::String& description)
{
    auto* info = new SettableDebugInfo();
    info->typeNumber = 2;
    info->name = "event." + name;
    info->insertText = info->name;
    info->typeText = valueType;
    info->category = "Event Callback property";
    info->description.append("\n" + description, juce::Font(14.0f));
    info->shownInWatchTable = true;
    info->offeredForAutocomplete = true;
    return info;
}
} // namespace mivo
