#pragma once

#include "modules/core/Processor.h"

#include <atomic>
#include <memory>

namespace mivo
{
class FactoryType;

/** A module that holds an ordered list of child modules of one family, reached through its handler. */
class Chain
{
public:
    class Handler
    {
    public:
        class Listener
        {
        public:
            enum EventType
            {
                ProcessorAdded = 0,
                ProcessorRemoved,
                ProcessorsReordered,
                ChainCleared
            };

            virtual ~Listener() { masterReference.clear(); }
            virtual void chainChanged(EventType event, Processor* processor) = 0;

        private:
            JUCE_DECLARE_WEAK_REFERENCEABLE(Listener)
        };

        virtual ~Handler() = default;

        /** Inserts before the sibling (of the same kind), else appends. */
        virtual void add(Processor* newProcessor, Processor* siblingToInsertBefore) = 0;
        virtual void remove(Processor* processor, bool deleteProcessor = true) = 0;
        virtual Processor* getProcessor(int index) = 0;
        virtual const Processor* getProcessor(int index) const = 0;
        virtual void moveProcessor(Processor* /*processor*/, int /*delta*/) {}
        virtual int getNumProcessors() const = 0;
        virtual void clear() = 0;

        /** Removes every held module and hands each to the controller's deferred deletion; with a
            parent, the parent's subtree goes off air first. */
        void clearAndDeleteDeferred(Processor* parent);

        bool addListener(Listener* l) { return primary.get().add(l); }
        void removeListener(Listener* l) { primary.remove(l); }
        void notifyListeners(Listener::EventType e, Processor* p) { primary.notify(e, p); }

        bool addPostEventListener(Listener* l) { return secondary.get().add(l); }
        void removePostEventListener(Listener* l) { secondary.remove(l); }
        void notifyPostEventListeners(Listener::EventType e, Processor* p) { secondary.notify(e, p); }

        int getNumListeners() const { return primary.size(); }

    private:
        struct ListenerList
        {
            bool add(Listener* l);
            void remove(Listener* l);
            void notify(Listener::EventType e, Processor* p);
            int size() const;

            juce::CriticalSection lock;
            juce::Array<juce::WeakReference<Listener>> listeners;
        };

        /** A list made by its first listener: most chains of a module tree never get one. */
        struct LazyListenerList
        {
            LazyListenerList() = default;
            ~LazyListenerList() { delete made.load(); }

            ListenerList& get();

            void remove(Listener* l)
            {
                if (auto* list = made.load(std::memory_order_acquire))
                    list->remove(l);
            }

            void notify(Listener::EventType e, Processor* p)
            {
                if (auto* list = made.load(std::memory_order_acquire))
                    list->notify(e, p);
            }

            int size() const
            {
                auto* list = made.load(std::memory_order_acquire);
                return list != nullptr ? list->size() : 0;
            }

            std::atomic<ListenerList*> made { nullptr };

            JUCE_DECLARE_NON_COPYABLE(LazyListenerList)
        };

        LazyListenerList primary, secondary;
    };

    virtual ~Chain();

    virtual Processor* getParentProcessor() = 0;
    virtual const Processor* getParentProcessor() const = 0;
    virtual Handler* getHandler() = 0;
    virtual const Handler* getHandler() const = 0;

    /** Takes ownership; a different new type deletes the current one. */
    void setFactoryType(FactoryType* newType);
    FactoryType* getFactoryType() const noexcept { return factoryType.get(); }

    /** The chain seen as a module (every chain is one). */
    Processor* asProcessor() { return dynamic_cast<Processor*>(this); }

private:
    std::unique_ptr<FactoryType> factoryType;
};
} // namespace mivo
