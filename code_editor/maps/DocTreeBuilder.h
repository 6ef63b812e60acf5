#pragma once

#include "code_editor/document/CoallescatedCodeDocumentListener.h"

namespace mcl
{
/** Turns a code document's text into an outline tree after every change and tells its listeners
    about each new tree. What becomes an item is up to the language-specific subclass. */
class DocTreeBuilder : public CoallescatedCodeDocumentListener
{
public:
    struct Item : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<Item>;

        explicit Item(const juce::String& n, int line = -1) : name(n), lineNumber(line) {}

        /** Adds a child and makes this its parent. */
        void addChild(Ptr child);
        /** The names from the topmost ancestor down to this item, joined with "::". */
        juce::String getPath() const;

        juce::String name;
        juce::ReferenceCountedArray<Item> children;
        juce::WeakReference<Item> parent;
        /** The line the item starts on; -1 when it names no line. */
        int lineNumber = -1;

        JUCE_DECLARE_WEAK_REFERENCEABLE(Item)
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void treeWasRebuilt(Item::Ptr newRoot) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(Listener)
    };

    using CoallescatedCodeDocumentListener::CoallescatedCodeDocumentListener;
    ~DocTreeBuilder() override;

    void codeChanged(bool wasInserted, int startIndex, int endIndex) override;
    /** A new tree built from the document's current text. */
    virtual Item::Ptr createRootItem() = 0;

    /** Builds a new tree now and hands it to the listeners; what every change does. */
    void rebuild();

    void addListener(Listener* l);
    void removeListener(Listener* l);
    Item::Ptr getRoot() const { return root; }

private:
    juce::Array<juce::WeakReference<Listener>> listeners;
    Item::Ptr root;
};
} // namespace mcl
