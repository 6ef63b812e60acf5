#include "scripting/broadcaster/targets/ComponentValueItem.h"

#include "scripting/broadcaster/BroadcasterHelpers.h"
#include "scripting/components/ScriptComponent.h"

namespace mivo::ScriptingObjects
{
using namespace BroadcasterHelpers;

ScriptBroadcaster::ComponentValueItem::ComponentValueItem(ScriptBroadcaster* b, const juce::var& components, const juce::var& function,
                                                          const juce::var& metadataValue)
    : TargetBase(components, function, metadataValue)
{
    if (WeakCallbackHolder::isCallable(function))
    {
        callback = std::make_unique<WeakCallbackHolder>(b->getScriptProcessor(), b, function, b->getNumArguments() + 1);
        callback->highPriority = true;
        callback->keepCallableAlive();
        callback->setThisObjectRefCounted(obj);
    }
}

juce::Identifier ScriptBroadcaster::ComponentValueItem::getTypeId()
{
    static const juce::Identifier id("ComponentValue");
    return id;
}

juce::Result ScriptBroadcaster::ComponentValueItem::callSync(const juce::Array<juce::var>& args)
{
    if (callback == nullptr)
    {
        const auto value = args.isEmpty() ? juce::var() : args.getLast();

        callForEachObject(obj, [&value](const juce::var& v) {
            if (auto* c = dynamic_cast<ScriptComponent*>(v.getObject()))
                c->setValue(value);

            return true;
        });

        return juce::Result::ok();
    }

    // Slot 0 for the component's index, then every argument: any number of them.
    juce::Array<juce::var> callArgs;
    callArgs.add(-1);
    callArgs.addArray(args);

    auto result = juce::Result::ok();
    const auto* list = obj.getArray();

    callForEachObject(obj, [&](const juce::var& v) {
        callArgs.set(0, list != nullptr ? list->indexOf(v) : -1);

        juce::var returned;
        result = callback->callSync(callArgs.getRawDataPointer(), callArgs.size(), &returned);

        if (returned.isUndefined() || returned.isVoid())
            result = juce::Result::fail("You need to return a value");

        if (result.failed())
            return false;

        if (auto* c = dynamic_cast<ScriptComponent*>(v.getObject()))
            c->setValue(returned);

        return true;
    });

    return result;
}
} // namespace mivo::ScriptingObjects
