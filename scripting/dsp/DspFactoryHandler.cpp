#include "scripting/dsp/DspFactoryHandler.h"

#include "controller/files/FrontendHandler.h"
#include "scripting/dsp/DynamicDspFactory.h"
#include "scripting/dsp/MivoCoreDspFactory.h"

namespace mivo
{
namespace
{
juce::StringArray getIds(const juce::ReferenceCountedArray<DspFactory>& list)
{
    juce::StringArray ids;

    for (auto* f : list)
        ids.add(f->getId().toString());

    return ids;
}

DspFactory* findById(const juce::ReferenceCountedArray<DspFactory>& list, const juce::String& name)
{
    for (auto* f : list)
        if (f->getId().toString() == name)
            return f;

    return nullptr;
}
} // namespace

DspFactory::Handler::StaticFactoryLister& DspFactory::Handler::staticFactoryLister()
{
    static StaticFactoryLister lister;
    return lister;
}

void DspFactory::Handler::setStaticFactoryLister(StaticFactoryLister lister)
{
    staticFactoryLister() = std::move(lister);
}

DspFactory::Handler::Handler()
{
    if (auto& lister = staticFactoryLister())
        lister(staticFactories);
    else
        staticFactories.add(new MivoCoreDspFactory());
}

DspFactory::Handler::~Handler() = default;

juce::File DspFactory::Handler::getLibraryFolder()
{
    return FrontendHandler::getAppDataDirectory().getChildFile("dll");
}

DspFactory* DspFactory::Handler::getFactory(const juce::String& name, const juce::String& args)
{
    if (auto* f = findById(staticFactories, name))
        return f;

    if (auto* f = findById(dynamicFactories, name))
        return f;

    // A name that is no plain name gets no folder: it never reaches the file system.
    const auto folder = DynamicDspFactory::isValidLibraryName(name) ? getLibraryFolder() : juce::File();
    return dynamicFactories.add(new DynamicDspFactory(name, args, folder));
}

juce::StringArray DspFactory::Handler::getStaticLibraryNames() const
{
    return getIds(staticFactories);
}

juce::StringArray DspFactory::Handler::getDynamicLibraryNames() const
{
    return getIds(dynamicFactories);
}
} // namespace mivo
