#include "scripting/dsp/DynamicDspFactory.h"

#include <cstring>

namespace mivo
{
namespace
{
/** Names longer than this in a library's module list are cut; lists longer are cut too. */
constexpr size_t maxModuleNameLength = 512;
constexpr int maxListedModules = 1024;
} // namespace

DynamicDspFactory::DynamicDspFactory(const juce::String& libraryName, const juce::String& arguments, const juce::File& dllFolder)
    : name(libraryName), args(arguments), folder(dllFolder), id(libraryName.isNotEmpty() ? juce::Identifier(libraryName) : juce::Identifier())
{
    setMethod("unloadToRecompile", [](const juce::var::NativeFunctionArgs& a) -> juce::var {
        if (auto* f = dynamic_cast<DynamicDspFactory*>(a.thisObject.getObject()))
            f->unloadToRecompile();

        return {};
    });

    setMethod("reloadAfterRecompile", [](const juce::var::NativeFunctionArgs& a) -> juce::var {
        if (auto* f = dynamic_cast<DynamicDspFactory*>(a.thisObject.getObject()))
            f->reloadAfterRecompile();

        return {};
    });

    setProperty("LoadingSuccessful", (int) LoadingSuccessful);
    setProperty("Uninitialised", (int) Uninitialised);
    setProperty("MissingLibrary", (int) MissingLibrary);
    setProperty("NoValidLibrary", (int) NoValidLibrary);
    setProperty("NoVersionMatch", (int) NoVersionMatch);

    loadLibrary();
}

DynamicDspFactory::~DynamicDspFactory()
{
    releaseLibrary();
}

bool DynamicDspFactory::isValidLibraryName(const juce::String& n)
{
    static const juce::String allowed("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-");
    return n.isNotEmpty() && n.containsOnly(allowed);
}

juce::File DynamicDspFactory::getLibraryFile(const juce::File& dllFolder, const juce::String& n)
{
    if (!isValidLibraryName(n) || dllFolder == juce::File())
        return {};

    const auto file = dllFolder.getChildFile(n + librarySuffix);

    // A link inside the folder may point anywhere: the target must lie in the folder as well.
    if (!file.getLinkedTarget().isAChildOf(dllFolder.getLinkedTarget()))
        return {};

    return file;
}

void DynamicDspFactory::loadLibrary()
{
    // A name that is no plain name never reaches the file system.
    const auto file = getLibraryFile(folder, name);

    if (file == juce::File() || !folder.isDirectory() || !file.existsAsFile())
    {
        errorCode = MissingLibrary;
        return;
    }

    releaseLibrary();
    loadAttempted = true;
    library = std::make_unique<juce::DynamicLibrary>();

    auto initialise = library->open(file.getFullPathName())
                          ? reinterpret_cast<DspLibraryEntryPoints::Initialise>(library->getFunction("initialise"))
                          : nullptr;

    if (initialise == nullptr)
    {
        errorCode = NoValidLibrary;
        return;
    }

    unloaded = false;

    try
    {
        errorCode = initialise(args.toRawUTF8());
    }
    catch (...)
    {
        errorCode = NoValidLibrary;
    }
}

void DynamicDspFactory::releaseLibrary()
{
    if (library != nullptr)
        library->close();

    library.reset();
}

void* DynamicDspFactory::getEntryPoint(const char* entryName) const
{
    return library != nullptr ? library->getFunction(entryName) : nullptr;
}

juce::var DynamicDspFactory::createModule(const juce::String& moduleName)
{
    if (unloaded)
        throw juce::String("Can't load modules for \"unloaded for recompile\" Libraries");

    return DspFactory::createModule(moduleName);
}

DspBaseObject* DynamicDspFactory::createDspBaseObject(const juce::String& moduleName)
{
    auto create = reinterpret_cast<DspLibraryEntryPoints::CreateDspObject>(getEntryPoint("createDspObject"));

    if (create == nullptr)
        return nullptr;

    try
    {
        return create(moduleName.toRawUTF8());
    }
    catch (...)
    {
        return nullptr;
    }
}

void DynamicDspFactory::destroyDspBaseObject(DspBaseObject* object)
{
    auto destroy = reinterpret_cast<DspLibraryEntryPoints::DestroyDspObject>(getEntryPoint("destroyDspObject"));

    if (destroy == nullptr || object == nullptr)
        return;

    try
    {
        destroy(object);
    }
    catch (...)
    {
    }
}

juce::var DynamicDspFactory::getModuleList()
{
    if (!loadAttempted)
        return {};

    auto list = reinterpret_cast<DspLibraryEntryPoints::GetModuleList>(getEntryPoint("getModuleList"));

    if (list == nullptr)
        throw juce::String("getModuleList not implemented in Dynamic Library " + name);

    juce::Array<juce::var> names;
    DspModuleNameList entries = nullptr;

    try
    {
        entries = list();
    }
    catch (...)
    {
        entries = nullptr;
    }

    for (int i = 0; entries != nullptr && entries[i] != nullptr && i < maxListedModules; ++i)
        names.add(readForeignText(entries[i], maxModuleNameLength));

    return names;
}

void DynamicDspFactory::unloadToRecompile()
{
    if (unloaded)
        return;

    if (const int live = getNumLiveModules(); live > 0)
        throw juce::String("Can't unload the library " + name + " while " + juce::String(live)
                           + (live == 1 ? " of its modules is" : " of its modules are") + " alive");

    releaseLibrary();
    unloaded = true;
}

void DynamicDspFactory::reloadAfterRecompile()
{
    if (!unloaded)
        return;

    unloaded = false;
    loadLibrary();
}
} // namespace mivo
