#include "scripting/objects/ScriptObjectFactories.h"

#include "sampler/module/ModulatorSampler.h"
#include "scripting/api/ScriptingApiSampler.h"

namespace mivo::ScriptingObjects
{
bool isSamplerModule(Processor* p)
{
    return dynamic_cast<ModulatorSampler*>(p) != nullptr;
}

juce::var createSamplerObject(ScriptEngineOwner* owner, Processor* sampler)
{
    return juce::var(new ScriptingApi::Sampler(owner, dynamic_cast<ModulatorSampler*>(sampler)));
}

juce::var createDataReference(ScriptEngineOwner* owner, Processor* holder, int dataType, int index)
{
    // The data references are not part of the engine yet: nothing to hand out.
    juce::ignoreUnused(owner, holder, dataType, index);
    return {};
}
} // namespace mivo::ScriptingObjects
