/*
 * Holds a tree of named items for a document, replaces the whole tree when the code changes and
 * hands the new root to the registered listeners.
 */
#include "code_editor/maps/DocTreeBuilder.h"

namespace mcl
{
void DocTreeBuilder::Item::addChild(Ptr child)
{
    child->parent = this;
    children.add(child);
}

juce::String DocTreeBuilder::Item::getPath() const
{
    juce::StringArray names;
    names.add(name);
    // Parents are put in front while walking up, so c inside b inside a gives a::b::c.
    for (auto* p = parent.get(); p != nullptr; p = p->parent.get())
        names.insert(0, p->name);
    return names.joinIntoString("::");
}

DocTreeBuilder::~DocTreeBuilder()
{
    root = nullptr;
    listeners.clear();
}

void DocTreeBuilder::codeChanged(bool, int, int)
{
    rebuild();
}

void DocTreeBuilder::rebuild()
{
    root = createRootItem();
    for (auto& l : listeners)
        if (auto* listener = l.get())
            listener->treeWasRebuilt(root);
}

void DocTreeBuilder::addListener(Listener* l)
{
    listeners.add(l);
}

void DocTreeBuilder::removeListener(Listener* l)
{
    // Runs backwards, so a removal does not shift entries still to be checked.
    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference(i).get() == l)
            listeners.remove(i);
}
} // namespace mcl
