#pragma once

#include "scripting/dsp/DspFactory.h"

#include <functional>

namespace mivo
{
/** A library compiled into the engine: module names and the functions that create them, in
    registration order. */
class StaticDspFactory : public DspFactory
{
public:
    using CreateFunction = std::function<DspBaseObject*()>;

    DspBaseObject* createDspBaseObject(const juce::String& name) override;
    void destroyDspBaseObject(DspBaseObject* object) override { delete object; }
    juce::var getModuleList() override;

    /** Fills the tables; the subclass's constructor calls it once. */
    virtual void registerModules() = 0;

protected:
    void registerModule(const juce::Identifier& name, CreateFunction create);

    template <class ModuleType>
    void registerModule(const juce::Identifier& name)
    {
        registerModule(name, [] { return static_cast<DspBaseObject*>(new ModuleType()); });
    }

private:
    juce::Array<juce::Identifier> names;
    std::vector<CreateFunction> creators;
};
} // namespace mivo
