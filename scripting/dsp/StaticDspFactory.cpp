#include "scripting/dsp/StaticDspFactory.h"

namespace mivo
{
DspBaseObject* StaticDspFactory::createDspBaseObject(const juce::String& name)
{
    if (name.isEmpty())
        return nullptr;

    const int index = names.indexOf(juce::Identifier(name));
    return index >= 0 ? creators[(size_t) index]() : nullptr;
}

juce::var StaticDspFactory::getModuleList()
{
    juce::Array<juce::var> list;

    for (const auto& n : names)
        list.add(n.toString());

    return list;
}

void StaticDspFactory::registerModule(const juce::Identifier& name, CreateFunction create)
{
    names.add(name);
    creators.push_back(std::move(create));
}
} // namespace mivo
