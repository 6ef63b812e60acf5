#pragma once

#include "scripting/interpreter/core/ScriptingObject.h"


namespace mivo
{
class MainController;
class ModulatorSampler;
class ModulatorSamplerSound;

namespace ScriptingApi
{
/** The script object "Sampler": one sampler module's sample map, sounds, groups, mic positions,
    attributes and time-stretch settings.

    The sampler is held through a weak reference: the object never keeps it alive, and once the
    module is gone (or when none was given) every function that needs a sampler does nothing and
    answers its default. Work that changes the sound set is handed to the sampler's loading
    thread with the voices faded out, so most loaders return before the map changes.
*/
class Sampler : public ConstScriptingObject
{
public:
    /** Constants 1..23, named after the sample properties they index. */
    static constexpr int numPropertyIds = 24;

    Sampler(ScriptEngineOwner* owner, ModulatorSampler* sampler);
    ~Sampler() override;

    juce::Identifier getObjectName() const override { return "Sampler"; }
    bool objectDeleted() const override { return sampler.get() == nullptr; }
    bool objectExists() const override { return sampler.get() != nullptr; }

    /** The bound sampler, null when none was given or it is gone. */
    ModulatorSampler* getSampler() const;

    /** The sample-property identifier for a script property index (the empty one outside 0..23). */
    juce::Identifier getPropertyId(int index) const;

    using SoundPtr = juce::ReferenceCountedObjectPtr<ModulatorSamplerSound>;
    using Selection = juce::SelectedItemSet<SoundPtr>;

    const Selection& getScriptSelection() const noexcept { return scriptSelection; }

    // Sample maps
    juce::String getCurrentSampleMapId() const;
    juce::var getSampleMapList() const;


private:
    struct Wrapper;

    /** The sampler's controller, else the owning processor's (the map list needs no sampler). */
    MainController* getController() const;

    juce::WeakReference<Processor> sampler;
    Selection scriptSelection;
    juce::Array<juce::Identifier> propertyIds;
};
} // namespace ScriptingApi
} // namespace mivo
