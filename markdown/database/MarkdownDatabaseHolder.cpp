#include "MarkdownDatabaseHolder.h"

#include "ContentFooter.h"
#include "DocumentationCacheFile.h"
#include "MarkdownContentProcessor.h"

namespace mivo
{
MarkdownDatabaseHolder::MarkdownDatabaseHolder()
{
    MarkdownParser::ContentFooter::install();
}

MarkdownDatabaseHolder::~MarkdownDatabaseHolder()
{
    masterReference.clear();
}

bool MarkdownDatabaseHolder::shouldUseCachedData() const
{
    return forceCachedDataUse || ! getDatabaseRootDirectory().isDirectory();
}

bool MarkdownDatabaseHolder::shouldAbort()
{
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
        return false;

    return juce::Thread::currentThreadShouldExit();
}

bool MarkdownDatabaseHolder::callOnMessageThread(std::function<void()> f)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr || mm->isThisTheMessageThread())
    {
        f();
        return true;
    }

    // 0 waiting, 1 taken by the message thread, 2 given up by the worker.
    struct Call
    {
        std::atomic<int> state { 0 };
        juce::WaitableEvent done;
        std::function<void()> function;
    };

    auto call = std::make_shared<Call>();
    call->function = std::move(f);

    if (! juce::MessageManager::callAsync([call]
        {
            int expected = 0;

            if (call->state.compare_exchange_strong(expected, 1))
            {
                call->function();
                call->done.signal();
            }
        }))
        return false;

    while (! call->done.wait(10))
    {
        if (shouldAbort())
        {
            int expected = 0;

            if (call->state.compare_exchange_strong(expected, 2))
                return false;

            // The message thread is running it already: it ends soon.
            call->done.wait(-1);
            return true;
        }
    }

    return true;
}

void MarkdownDatabaseHolder::setForceCachedDataUse(bool shouldForce)
{
    if (shouldForce == forceCachedDataUse)
        return;

    forceCachedDataUse = shouldForce;
    rebuildDatabase();
}

void MarkdownDatabaseHolder::setProgressCounter(std::atomic<double>* p) noexcept
{
    progress = p;
    database.setProgressCounter(p);
}

void MarkdownDatabaseHolder::addContentProcessor(MarkdownContentProcessor* processor)
{
    {
        const juce::ScopedLock sl(listLock);
        contentProcessors.add(processor);
    }

    processor->clearResolvers();
    registerContentProcessor(processor);
}

void MarkdownDatabaseHolder::removeContentProcessor(MarkdownContentProcessor* processor)
{
    const juce::ScopedLock sl(listLock);
    contentProcessors.removeAllInstancesOf(processor);
}

void MarkdownDatabaseHolder::addDatabaseListener(DatabaseListener* listener)
{
    const juce::ScopedLock sl(listLock);
    databaseListeners.addIfNotAlreadyThere(listener);
}

void MarkdownDatabaseHolder::removeDatabaseListener(DatabaseListener* listener)
{
    const juce::ScopedLock sl(listLock);
    databaseListeners.removeAllInstancesOf(listener);
}

void MarkdownDatabaseHolder::rebuildDatabase()
{
    nothingInside = false;

    if (progress != nullptr)
        progress->store(0.0);

    // Built aside and handed over on the message thread, which reads the database meanwhile.
    auto built = std::make_shared<MarkdownDataBase>();
    const bool useCache = shouldUseCachedData();
    const auto rootFolder = useCache ? getCachedDocFolder() : getDatabaseRootDirectory();
    built->setRoot(rootFolder);

    if (shouldAbort())
        return;

    building = built.get();
    registerItemGenerators();
    building = nullptr;

    if (shouldAbort())
        return;

    // A download's checked tree was offered to the database in use; the one built here takes it.
    database.passCacheOfferTo(*built);
    built->setProgressCounter(progress);
    built->buildDataBase(useCache);

    if (shouldAbort())
        return;

    if (progress != nullptr)
        progress->store(0.5);

    juce::WeakReference<MarkdownDatabaseHolder> self(this);

    if (! callOnMessageThread([self, built]
        {
            if (auto* h = self.get())
            {
                h->database.adoptBuiltContent(std::move(*built));
                h->updateProcessors();
            }
        }))
        return;

    if (shouldUseCachedData() && ! rootFolder.getChildFile(DocumentationCacheFile::contentFileName).existsAsFile())
        nothingInside = true;

    callOnMessageThread([self]
    {
        if (auto* h = self.get())
            h->tellListeners();
    });
}

void MarkdownDatabaseHolder::updateProcessors()
{
    juce::Array<juce::WeakReference<MarkdownContentProcessor>> processors;

    {
        const juce::ScopedLock sl(listLock);
        processors = contentProcessors;
    }

    const auto n = processors.size();

    for (auto& ref : processors)
    {
        if (auto* p = ref.get())
        {
            if (shouldAbort())
                return;

            p->clearResolvers();

            if (progress != nullptr)
                progress->store(progress->load() + 0.5 / (double) n);

            registerContentProcessor(p);
            p->resolversUpdated();
        }
    }
}

void MarkdownDatabaseHolder::tellListeners()
{
    juce::Array<juce::WeakReference<DatabaseListener>> listeners;

    {
        const juce::ScopedLock sl(listLock);
        listeners = databaseListeners;
    }

    for (auto& ref : listeners)
    {
        if (shouldAbort())
            return;

        if (auto* l = ref.get())
            l->databaseWasRebuilt();
    }
}
} // namespace mivo
