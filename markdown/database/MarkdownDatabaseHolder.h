#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

#include "MarkdownDataBase.h"

namespace juce
{
class Component;
}

namespace mivo
{
class MarkdownContentProcessor;

/** Owns one documentation database, rebuilds it from pages or from the cache files, equips every
    registered content processor with the resolvers that suit the source and tells listeners. */
class MarkdownDatabaseHolder
{
public:
    class DatabaseListener
    {
    public:
        virtual ~DatabaseListener() { masterReference.clear(); }
        virtual void databaseWasRebuilt() = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(DatabaseListener)
    };

    /** Pages shown from a database end with the content footer when it asks for one. */
    MarkdownDatabaseHolder();
    virtual ~MarkdownDatabaseHolder();

    virtual juce::Component* getTargetComponent() const { return nullptr; }
    virtual juce::URL getBaseURL() const { return juce::URL("https://docs.orvandel-audio.com/"); }
    virtual void registerContentProcessor(MarkdownContentProcessor* processor) = 0;
    virtual void registerItemGenerators() = 0;
    virtual juce::File getCachedDocFolder() const = 0;
    virtual juce::File getDatabaseRootDirectory() const = 0;
    virtual bool shouldUseCachedData() const;
    virtual bool databaseDirectoryInitialised() const { return getDatabaseRootDirectory().isDirectory(); }

    /** Off the message thread the processors and listeners are still called on the message
        thread; the rebuild stops when its worker is asked to exit meanwhile. */
    void rebuildDatabase();

    /** False on the message thread; on a worker thread true once it is asked to stop. */
    static bool shouldAbort();

    /** Runs the function on the message thread and waits for it; gives up (false) when the calling
        worker is asked to exit before the message thread took the call. */
    static bool callOnMessageThread(std::function<void()> f);

    void setForceCachedDataUse(bool shouldForce);
    bool nothingInHere() const noexcept { return nothingInside; }
    void setProgressCounter(std::atomic<double>* p) noexcept;

    void addContentProcessor(MarkdownContentProcessor* processor);
    void removeContentProcessor(MarkdownContentProcessor* processor);
    void addDatabaseListener(DatabaseListener* listener);
    void removeDatabaseListener(DatabaseListener* listener);
    /** Into the database being rebuilt while registerItemGenerators runs. */
    void addItemGenerator(MarkdownDataBase::ItemGeneratorBase* generator)
    {
        (building != nullptr ? building : &database)->addItemGenerator(generator);
    }

    MarkdownDataBase& getDatabase() noexcept { return database; }
    const MarkdownDataBase& getDatabase() const noexcept { return database; }

protected:
    MarkdownDataBase database;

private:
    void updateProcessors();
    void tellListeners();

    MarkdownDataBase* building = nullptr;
    std::atomic<bool> nothingInside { false };
    std::atomic<double>* progress = nullptr;
    // Switched by the documentation updater's thread while the interface asks.
    std::atomic<bool> forceCachedDataUse { true };

    juce::CriticalSection listLock;
    juce::Array<juce::WeakReference<MarkdownContentProcessor>> contentProcessors;
    juce::Array<juce::WeakReference<DatabaseListener>> databaseListeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE(MarkdownDatabaseHolder)
};
} // namespace mivo
