/*
 * Makes the script objects that give access to a module's sampler or its complex data; the
 * returned variant owns each new object by reference count.
 */
#include "scripting/objects/ScriptObjectFactories.h"

#include "sampler/module/ModulatorSampler.h"
#include "scripting/api/ScriptingApiSampler.h"
#include "scripting/objects/ComplexDataReferences.h"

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
    using DT = snex::ExternalDataHolder::DataType;
    auto* h = dynamic_cast<snex::ExternalDataHolder*>(holder);

    // h is null for a module that is no ExternalDataHolder, and the reference object is still made
    // with it; only a type outside the four cases answers void.
    switch ((DT) dataType)
    {
        case DT::Table: return juce::var(new ScriptTableData(owner, index, h));
        case DT::SliderPack: return juce::var(new ScriptSliderPackData(owner, index, h));
        case DT::AudioFile: return juce::var(new ScriptAudioFile(owner, index, h));
        case DT::DisplayBuffer: return juce::var(new ScriptRingBuffer(owner, index, h));
        default: return {};
    }
}
} // namespace mivo::ScriptingObjects
