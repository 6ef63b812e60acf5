#pragma once

#include "toolkit/debug/DebugInformation.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>

namespace juce
{
class Component;
class KeyPress;
class MouseEvent;
class PopupMenu;
} // namespace juce

namespace mivo
{
/** What a script engine offers the development views: its debug list, hover texts, a lookup
    of debuggable objects by name and a colour and letter per entry type.
*/
class ApiProviderBase
{
public:
    virtual ~ApiProviderBase() = default;

    virtual int getNumDebugEntries() const = 0;
    virtual DebugInformationBase::Ptr getDebugEntry(int index) const = 0;

    virtual void getColourAndLetter(int typeCode, juce::Colour& colour, char& letter) const
    {
        colour = juce::Colour(0xFFFFFFFF);
        letter = 'U';
    }

    /** "type name: value" of the object the token names; empty when it names none. */
    virtual juce::String getHoverText(const juce::String& token);

    /** The first listed object whose class or instance name is the token. */
    virtual DebugableObjectBase* findDebugObject(const juce::String& token) const;

    /** The badge of a type code: letter and base colour at brightness 0.8. */
    static void getDefaultColourAndLetter(int typeCode, char& letter, juce::Colour& colour);

    class ApiComponentBase;

    /** Owns a provider (the script processor): guards its debug list with a read-write lock
        and a rebuild flag and knows the views that work on it. The editor hooks only pass the
        editor's components on: the views are the interface's. */
    class Holder
    {
    public:
        virtual ~Holder();

        virtual ApiProviderBase* getProviderBase() = 0;
        virtual int getCodeFontSize() const { return 15; }

        /** Editor hook: a value the editor found at a character position of its document. */
        virtual void handleEditorValue(const juce::var&, int characterPosition) {}

        /** The editor the holder marks as current; the editor draws a mark when it is this one. */
        virtual juce::Component* getActiveEditor() { return nullptr; }

        /** The API documentation tree: one child per class, one per method below it. */
        virtual juce::ValueTree getApiTree() { return {}; }

        /** Editor hook: the edited text changed. */
        virtual void editorTextChanged() {}

        /** Tells every live registered view that the debug list was rebuilt. */
        virtual void notifyComponentsRebuilt();

        /** Lets the holder take an editor's key press first; true when it did. */
        virtual bool handleKeyPress(const juce::KeyPress&, juce::Component*) { return false; }

        /** Editor hook: an editor got the keyboard focus. */
        virtual void editorFocused(juce::Component*) {}

        /** Lets the holder take an editor command (its command id) first; true when it did. */
        virtual bool performCommand(int commandId, juce::Component*) { return false; }

        /** Editor hooks: an editor was opened or closed. */
        virtual void editorOpened(juce::Component*) {}
        virtual void editorClosed(juce::Component*) {}

        /** Script editor hooks: a click in the line-number gutter, the definition of a token
            (F12), extra context-menu items and their actions, and drawing over the editor.
            A true result means the holder took the event. */
        virtual void handleGutterClick(const juce::String& snippetId, juce::Component* editor, const juce::MouseEvent& e) {}
        virtual void jumpToDefinition(const juce::String& token, const juce::String& namespaceName) {}
        virtual void addPopupMenuItems(juce::PopupMenu& m, juce::Component* editor, const juce::MouseEvent& e) {}
        virtual bool performPopupMenuAction(int menuId, juce::Component* editor) { return false; }
        virtual void paintOverEditor(const juce::String& snippetId, juce::Graphics& g, juce::Component* editor) {}

        /** A view repainted on the message thread after repaintViews(). */
        class RepaintListener
        {
        public:
            virtual ~RepaintListener() { masterReference.clear(); }
            virtual void repaintForHolder() = 0;

        private:
            JUCE_DECLARE_WEAK_REFERENCEABLE(RepaintListener)
        };

        /** Listed once per call; removing takes every entry of the view (null: of views that died). */
        void addRepaintListener(RepaintListener* l);
        void removeRepaintListener(RepaintListener* l);
        void repaintViews() { repaintUpdater.triggerAsyncUpdate(); }
        int getNumRepaintListeners() const { return repaintUpdater.components.size(); }

        juce::ReadWriteLock& getDebugLock() noexcept { return debugLock; }
        bool isRebuildingDebugList() const noexcept { return rebuildingDebugList; }

        int getNumRegisteredComponents() const;

        /** Finds a popup's object again after a rebuild: the first entry, depth first, whose
            insert text is the expression. Holds the debug lock for reading and gives up while
            a rebuild is marked. */
        DebugableObjectBase* findObjectByInsertText(const juce::String& expression);

        /** Holds the debug lock for writing and marks a rebuild for its lifetime. Owners also
            destroy or replace their engine inside it, so no reader is inside the old one. */
        struct ScopedRebuildFlag
        {
            explicit ScopedRebuildFlag(Holder& h);
            ~ScopedRebuildFlag();

            Holder& holder;
            bool previous;
        };

    private:
        friend class ApiComponentBase;

        struct RepaintUpdater : public juce::AsyncUpdater
        {
            void handleAsyncUpdate() override;
            juce::Array<juce::WeakReference<RepaintListener>> components;
        };

        RepaintUpdater repaintUpdater;
        juce::ReadWriteLock debugLock;
        std::atomic<bool> rebuildingDebugList { false };
        juce::Array<juce::WeakReference<ApiComponentBase>> registeredComponents;

        JUCE_DECLARE_WEAK_REFERENCEABLE(Holder)
    };

    /** Base of every view over a holder; registers itself for the view's lifetime. */
    class ApiComponentBase
    {
    public:
        explicit ApiComponentBase(Holder* h);
        virtual ~ApiComponentBase();

        virtual void providerWasRebuilt() {}
        virtual void providerCleared() {}

        ApiProviderBase* getProviderBase() const;

        /** The holder the view works on; null once it is gone. */
        Holder* getHolder() const { return holder.get(); }

    private:
        juce::WeakReference<Holder> holder;
        JUCE_DECLARE_WEAK_REFERENCEABLE(ApiComponentBase)
    };
};
} // namespace mivo
