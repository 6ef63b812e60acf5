#pragma once

#include "toolkit/debug/DebugInformation.h"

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
        and a rebuild flag and knows the views that work on it. */
    class Holder
    {
    public:
        virtual ~Holder();

        virtual ApiProviderBase* getProviderBase() = 0;
        virtual int getCodeFontSize() const { return 15; }
        virtual juce::Component* getActiveEditor() { return nullptr; }
        virtual juce::ValueTree getApiTree() { return {}; }
        virtual bool handleKeyPress(const juce::KeyPress&, juce::Component*) { return false; }

        /** Tells every live registered view that the debug list was rebuilt. */
        void notifyComponentsRebuilt();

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

    private:
        juce::WeakReference<Holder> holder;
        JUCE_DECLARE_WEAK_REFERENCEABLE(ApiComponentBase)
    };
};
} // namespace mivo
