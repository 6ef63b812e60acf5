/*
 * Answers the development tools' questions about an entry by passing them to the object that
 * getObject() returns, and gives a fixed fallback when there is none. The object is looked up anew
 * on each call, so an entry can outlive what it describes. The rest completes insert texts and
 * lists the members of a script object literal.
 */
#include "toolkit/debug/DebugInformation.h"

namespace mivo
{
void DebugInformationBase::handleDoubleClick(const juce::MouseEvent& e, juce::Component* c)
{
    if (auto* o = getObject())
        o->handleDoubleClick(e, c);
}

juce::Component* DebugInformationBase::createPopupComponent(const juce::MouseEvent& e, juce::Component* parent)
{
    if (auto* o = getObject())
    {
        // Stored before the call so that the object can read, while making its popup, which entry
        // it was reached through.
        o->currentExpression = getInsertText();
        return o->createPopupComponent(e, parent);
    }

    return nullptr;
}

int DebugInformationBase::getTypeNumber() const
{
    if (auto* o = getObject())
        return o->getTypeNumber();

    return 0;
}

int DebugInformationBase::getNumChildren() const
{
    // Objects answer -1 by default; callers of the entry get 0 instead and can use the result as a
    // loop bound.
    if (auto* o = getObject())
        return juce::jmax(0, o->getNumChildren());

    return 0;
}

DebugInformationBase::Ptr DebugInformationBase::getChild(int index)
{
    // The object returns a raw pointer; wrapping it in a Ptr makes the caller share in the
    // reference count.
    if (auto* o = getObject())
        return Ptr(o->getChild(index));

    return nullptr;
}

juce::String DebugInformationBase::getNameText() const
{
    if (auto* o = getObject())
        return o->getNameText();

    return "undefined";
}

juce::String DebugInformationBase::getCategory() const
{
    if (auto* o = getObject())
        return o->getCategory();

    return {};
}

DebugableObjectBase::SourceLocation DebugInformationBase::getLocation() const
{
    if (auto* o = getObject())
        return o->getLocation();

    return {};
}

juce::String DebugInformationBase::getTypeText() const
{
    if (auto* o = getObject())
        return o->getDataTypeText();

    return "undefined";
}

juce::String DebugInformationBase::getValueText() const
{
    if (auto* o = getObject())
        return o->getValueText();

    return "empty";
}

bool DebugInformationBase::isShownInWatchTable() const
{
    if (auto* o = getObject())
        return o->isShownInWatchTable();

    return true;
}

bool DebugInformationBase::isOfferedForAutocomplete() const
{
    if (auto* o = getObject())
        return o->isOfferedForAutocomplete();

    return true;
}

juce::AttributedString DebugInformationBase::getDescription() const
{
    if (auto* o = getObject())
        return o->getDescription();

    return {};
}

juce::String DebugInformationBase::completeInsertText(const juce::String& insertText, const juce::String& parentName)
{
    static const juce::String placeholder("%PARENT%");

    if (! insertText.contains(placeholder))
        return insertText;

    // The result is the parent's name and what follows the first placeholder: "%PARENT%.gain" with
    // parent "Synth" gives "Synth.gain".
    return parentName + insertText.fromFirstOccurrenceOf(placeholder, false, false);
}

int ObjectDebugInformation::getTypeNumber() const
{
    // An override of 0 or more wins, even once the object is gone; a negative one defers to the
    // object.
    if (typeOverride >= 0)
        return typeOverride;

    if (auto* o = obj.get())
        return o->getTypeNumber();

    return 0;
}

juce::String ObjectDebugInformation::getInsertText() const
{
    if (auto* o = getObject())
        return o->getInstanceName().toString();

    return {};
}

// Names are appended, so what the array already holds stays. Properties holding a method are
// listed here, the others by collectPropertyNames().
void DynamicDebugableObjectWrapper::collectFunctionNames(juce::Array<juce::Identifier>& names) const
{
    if (object != nullptr)
        for (const auto& p : object->getProperties())
            if (p.value.isMethod())
                names.add(p.name);
}

void DynamicDebugableObjectWrapper::collectPropertyNames(juce::Array<juce::Identifier>& names) const
{
    if (object != nullptr)
        for (const auto& p : object->getProperties())
            if (! p.value.isMethod())
                names.add(p.name);
}

juce::var DynamicDebugableObjectWrapper::getPropertyValue(int index) const
{
    // A negative or too large index, like a missing object, gives a void var.
    if (object != nullptr && juce::isPositiveAndBelow(index, object->getProperties().size()))
        return object->getProperties().getValueAt(index);

    return {};
}
} // namespace mivo
