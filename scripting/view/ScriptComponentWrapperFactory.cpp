#include "scripting/view/ScriptComponentWrapperFactory.h"

#include "scripting/view/PlainComponentWrapper.h"
#include "scripting/view/ScriptContentComponent.h"

#include <map>
#include <mutex>

namespace mivo
{
namespace
{
struct CreatorTable
{
    std::mutex lock;
    std::map<juce::String, ScriptComponentWrapperFactory::Creator> creators;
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
    t.creators[componentType.toString()] = std::move(creator);
}

bool ScriptComponentWrapperFactory::isRegistered(const juce::Identifier& componentType)
{
    auto& t = table();
    std::lock_guard<std::mutex> sl(t.lock);
    return t.creators.count(componentType.toString()) != 0;
}

std::unique_ptr<ScriptCreatedComponentWrapper> ScriptComponentWrapperFactory::createWrapper(ScriptContentComponent& content, int index)
{
    Creator creator;

    if (auto* c = content.getContent())
    {
        if (auto* sc = c->getComponentAtIndex(index))
        {
            auto& t = table();
            std::lock_guard<std::mutex> sl(t.lock);

            if (auto it = t.creators.find(sc->getObjectName().toString()); it != t.creators.end())
                creator = it->second;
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
