#pragma once

#include "code_editor/editor/TextEditor.h"

namespace mcl
{
class FullEditor;
}

namespace mivo
{
/** Lets popups and panels that live inside, around or next to a full code editor reach it
    without knowing the layout: the component itself, its nearest ancestor, then its direct
    children (grandchildren are not searched). The editor type only needs a public
    mcl::TextEditor member named editor; the default is the composite editor. */
template <typename FullEditorType = mcl::FullEditor>
FullEditorType* findFullEditor(juce::Component* component)
{
    if (component == nullptr)
        return nullptr;

    if (auto* e = dynamic_cast<FullEditorType*>(component))
        return e;

    if (auto* e = component->findParentComponentOfClass<FullEditorType>())
        return e;

    for (auto* child : component->getChildren())
        if (auto* e = dynamic_cast<FullEditorType*>(child))
            return e;

    return nullptr;
}

/** Inserts the text at every selection of the found editor; false without an editor. */
template <typename FullEditorType = mcl::FullEditor>
bool insertTextInFullEditor(juce::Component* component, const juce::String& text)
{
    if (auto* e = findFullEditor<FullEditorType>(component))
        return e->editor.insert(text);

    return false;
}

/** The text of the found editor's first selection; empty without an editor. */
template <typename FullEditorType = mcl::FullEditor>
juce::String getSelectedTextInFullEditor(juce::Component* component)
{
    if (auto* e = findFullEditor<FullEditorType>(component))
    {
        auto& doc = e->editor.getTextDocument();
        return doc.getSelectionContent(doc.getSelection(0));
    }

    return {};
}
} // namespace mivo
