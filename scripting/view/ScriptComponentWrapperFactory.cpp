/*
 * Keeps one process-wide table from component type names to creators, and turns an index in a
 * content into a wrapper. Static registrations fill the table; creation looks the component's type
 * up, copies its creator out and runs it once the lock is released. If nothing usable comes back,
 * the plain wrapper takes its place, so the result is never null.
 */
#include "scripting/view/ScriptComponentWrapperFactory.h"

#include "scripting/view/PlainComponentWrapper.h"
#include "scripting/view/ScriptContentComponent.h"

#include <mutex>
#include <utility>
#include <vector>

namespace mivo
{
namespace
{
// find takes no lock itself. Its pointer into the vector holds only while the caller keeps the
// mutex, since a later registration may move the entries.
struct CreatorTable
{
    using Entry = std::pair<juce::Identifier, ScriptComponentWrapperFactory::Creator>;

    // A dozen types, found by their pooled names: a pointer comparison each.
    Entry* find(const juce::Identifier& type)
    {
        for (auto& e : creators)
            if (e.first == type)
                return &e;

        return nullptr;
    }

    std::mutex lock;
    std::vector<Entry> creators;
};

// Filled by static registrations of the wrapper sources, so it is built on first use.
CreatorTable& table()
{
    static CreatorTable t;
    return t;
}
} // namespace

void ScriptComponentWrapperFactory::registerWrapperType(const juce::Identifier& componentType, Creator creator)
{
    auto& t = table();
    std::lock_guard<std::mutex> sl(t.lock);

    if (auto* e = t.find(componentType))
        e->second = std::move(creator);
    else
        t.creators.emplace_back(componentType, std::move(creator));
}

bool ScriptComponentWrapperFactory::isRegistered(const juce::Identifier& componentType)
{
    auto& t = table();
    std::lock_guard<std::mutex> sl(t.lock);
    return t.find(componentType) != nullptr;
}

std::unique_ptr<ScriptCreatedComponentWrapper> ScriptComponentWrapperFactory::createWrapper(ScriptContentComponent& content, int index)
{
    // A copy, so that the creator runs unlocked: wrapper construction that came back to this table
    // would otherwise lock a non-recursive mutex twice. It stays empty for a missing content or
    // component and for an unknown type.
    Creator creator;

    if (auto* c = content.getContent())
    {
        if (auto* sc = c->getComponentAtIndex(index))
        {
            auto& t = table();
            std::lock_guard<std::mutex> sl(t.lock);

            if (auto* e = t.find(sc->getObjectName()))
                creator = e->second;
        }
    }

    std::unique_ptr<ScriptCreatedComponentWrapper> wrapper;

    if (creator)
        wrapper = creator(content, index);

    if (wrapper == nullptr || wrapper->getComponent() == nullptr)
        wrapper = std::make_unique<ScriptCreatedComponentWrappers::PlainComponentWrapper>(content, index);

    return wrapper;
}
} // namespace mivo
