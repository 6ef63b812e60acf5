#include "scripting/api/ScriptingApiSampler.h"

#include "controller/MainController.h"
#include "pools/PoolCollection.h"
#include "sampler/SamplePropertyIds.h"
#include "sampler/module/ModulatorSampler.h"

namespace mivo::ScriptingApi
{
namespace
{
const juce::Array<juce::Identifier>& scriptPropertyIds()
{
    using namespace SamplePropertyIds;

    static const juce::Array<juce::Identifier> ids {
        ID, FileName, Root, HiKey, LoKey, LoVel, HiVel, RRGroup, Volume, Pan, Normalized, Pitch,
        SampleStart, SampleEnd, SampleStartMod, LoopStart, LoopEnd, LoopXFade, LoopEnabled,
        LowerVelocityXFade, UpperVelocityXFade, SampleState, Reversed, NumQuarters
    };

    jassert(ids.size() == Sampler::numPropertyIds);
    return ids;
}
} // namespace

struct Sampler::Wrapper
{
    static Sampler& self(ApiClass* o) { return *static_cast<Sampler*>(o); }

    static juce::var getCurrentSampleMapId(ApiClass* o) { return self(o).getCurrentSampleMapId(); }
    static juce::var getSampleMapList(ApiClass* o) { return self(o).getSampleMapList(); }
};

Sampler::Sampler(ScriptEngineOwner* owner, ModulatorSampler* s)
    : ConstScriptingObject(owner, 25),
      sampler(s),
      propertyIds(scriptPropertyIds())
{
    // Index 0 ("ID") has no constant: scripts never address the sound index as a property.
    for (int i = 1; i < numPropertyIds; ++i)
        addConstant(propertyIds[i].toString(), i);

    addFunction0("getCurrentSampleMapId", Wrapper::getCurrentSampleMapId);
    addFunction0("getSampleMapList", Wrapper::getSampleMapList);
}

Sampler::~Sampler()
{
    scriptSelection.deselectAll();
}

ModulatorSampler* Sampler::getSampler() const
{
    return dynamic_cast<ModulatorSampler*>(sampler.get());
}

juce::Identifier Sampler::getPropertyId(int index) const
{
    return juce::isPositiveAndBelow(index, propertyIds.size()) ? propertyIds.getReference(index) : juce::Identifier();
}

MainController* Sampler::getController() const
{
    if (auto* s = getSampler())
        return s->getMainController();

    if (ownerAsProcessor != nullptr && getScriptProcessor() != nullptr)
        return ownerAsProcessor->getMainController();

    return nullptr;
}

juce::String Sampler::getCurrentSampleMapId() const
{
    if (auto* s = getSampler())
        if (auto* map = s->getSampleMap())
            return map->getId().toString();

    return {};
}

juce::var Sampler::getSampleMapList() const
{
    juce::Array<juce::var> list;
    auto* mc = getController();
    auto* pools = mc != nullptr ? mc->getProductPoolCollection() : nullptr;

    if (auto* pool = pools != nullptr ? pools->getSampleMapPool() : nullptr)
    {
        juce::StringArray names;

        for (const auto& ref : pool->getAllReferences())
            names.add(ref.getReferenceString());

        // Character-code order: "B..." comes before "b...".
        names.sort(false);

        for (const auto& n : names)
            list.add(n);
    }

    return list;
}
} // namespace mivo::ScriptingApi
