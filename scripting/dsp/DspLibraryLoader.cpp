#include "scripting/dsp/DspLibraryLoader.h"

#include "modules/core/Processor.h"

namespace mivo
{
namespace
{
DspFactory::LibraryLoader* asLoader(const juce::var::NativeFunctionArgs& args)
{
    return dynamic_cast<DspFactory::LibraryLoader*>(args.thisObject.getObject());
}

juce::String argumentText(const juce::var::NativeFunctionArgs& args, int index)
{
    return index < args.numArguments ? args.arguments[index].toString() : juce::String();
}
} // namespace

DspFactory::LibraryLoader::LibraryLoader(Processor* p) : processor(p)
{
    if (p == nullptr)
        return;

    setMethod("load", [](const juce::var::NativeFunctionArgs& args) -> juce::var {
        if (auto* l = asLoader(args))
            return l->load(argumentText(args, 0), argumentText(args, 1));

        return {};
    });

    setMethod("list", [](const juce::var::NativeFunctionArgs& args) -> juce::var {
        if (auto* l = asLoader(args))
            return l->list();

        return {};
    });
}

DspFactory::LibraryLoader::~LibraryLoader() = default;

DspFactoryRegistry& DspFactory::LibraryLoader::getRegistry() const
{
    std::call_once(registryTaken, [this] { registry = std::make_unique<DspFactoryRegistry>(); });
    return *registry;
}

juce::var DspFactory::LibraryLoader::load(const juce::String& name, const juce::String& args)
{
    auto* factory = getRegistry()->getFactory(name, args);
    factory->setProcessor(processor.get());
    return juce::var(factory);
}

juce::String DspFactory::LibraryLoader::list() const
{
    auto& r = getRegistry();
    return "Available static libraries: \n" + r->getStaticLibraryNames().joinIntoString("\n")
           + "\nAvailable dynamic libraries: \n" + r->getDynamicLibraryNames().joinIntoString("\n");
}
} // namespace mivo
