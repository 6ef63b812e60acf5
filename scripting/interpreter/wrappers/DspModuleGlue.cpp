#include "scripting/interpreter/wrappers/DspModuleGlue.h"

#include "toolkit/buffers/VariantBuffer.h"

namespace mivo
{
DynamicDspFactory::DynamicDspFactory(const juce::File& dllFolder, const juce::String& libraryName)
    : folder(dllFolder), id(libraryName.isNotEmpty() ? juce::Identifier(libraryName) : juce::Identifier("unnamed"))
{
}

DynamicDspFactory::~DynamicDspFactory()
{
    library.close();
}

juce::File DynamicDspFactory::resolveLibraryFile(const juce::File& dllFolder, const juce::String& name, juce::String& errorMessage)
{
    static const juce::String allowed("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_");

    if (name.isEmpty() || ! name.containsOnly(allowed))
    {
        errorMessage = "Invalid library name: " + name;
        return {};
    }

    const auto file = dllFolder.getChildFile(name + librarySuffix);

    // A link inside the folder may point anywhere: compare the resolved paths.
    const auto resolvedFolder = dllFolder.getLinkedTarget();
    const auto resolvedFile = file.getLinkedTarget();

    if (! resolvedFile.isAChildOf(resolvedFolder) || ! file.isAChildOf(dllFolder))
    {
        errorMessage = "Library outside of the dll folder: " + name;
        return {};
    }

    if (! resolvedFile.existsAsFile())
    {
        errorMessage = "Library not found: " + name;
        return {};
    }

    return resolvedFile;
}

juce::Result DynamicDspFactory::open()
{
    juce::String error;
    const auto file = resolveLibraryFile(folder, id.toString(), error);

    if (file == juce::File())
        return juce::Result::fail(error);

    if (! library.open(file.getFullPathName()))
        return juce::Result::fail("Library could not be loaded: " + id.toString());

    if (library.getFunction("initialise") == nullptr || library.getFunction("getModuleList") == nullptr)
    {
        library.close();
        return juce::Result::fail("Library is no DSP library: " + id.toString());
    }

    return juce::Result::ok();
}

//==============================================================================
DspFactory::LibraryLoader::LibraryLoader(Handler& h, ScriptEngineOwner* o) : handler(h), owner(o)
{
    setMethod("load", load);
    setMethod("list", list);
}

juce::String DspFactory::LibraryLoader::getListText() const
{
    return "Available static libraries: \n" + handler.getStaticLibraryNames().joinIntoString("\n")
           + "\nAvailable dynamic libraries: " + handler.getDynamicLibraryNames().joinIntoString("\n");
}

juce::var DspFactory::LibraryLoader::load(const juce::var::NativeFunctionArgs& args)
{
    auto* loader = dynamic_cast<LibraryLoader*>(args.thisObject.getObject());

    if (loader == nullptr)
        return juce::var::undefined();

    const auto name = args.numArguments > 0 ? args.arguments[0].toString() : juce::String();
    const auto second = args.numArguments > 1 ? args.arguments[1].toString() : juce::String();

    auto* factory = loader->handler.getFactory(name, second);

    if (factory == nullptr)
        return juce::var();

    factory->owner = loader->owner.get();
    return juce::var(factory);
}

juce::var DspFactory::LibraryLoader::list(const juce::var::NativeFunctionArgs& args)
{
    if (auto* loader = dynamic_cast<LibraryLoader*>(args.thisObject.getObject()))
        return loader->getListText();

    return juce::var::undefined();
}

//==============================================================================
DspInstance::DspInstance(DspFactory* f, const juce::String& name, DspBaseObject* m)
    : ConstScriptingObject(nullptr, numConstantSlots), moduleName(name), module(m), factory(f)
{
}

DspInstance::~DspInstance()
{
    unload();
}

void DspInstance::prepareToPlay(double sampleRate, int blockSize)
{
    if (module == nullptr || blockSize <= 0 || sampleRate <= 0.0)
        return;

    const juce::SpinLock::ScopedLockType sl(lock);

    module->prepareToPlay(sampleRate, blockSize);

    if (blockSize != lastBlockSize || numChannels != 2)
    {
        const int n = (blockSize + 3) & ~3;
        bufferBytes = n * 8 + 64;
        workBuffer.calloc((size_t) bufferBytes);
        ++numAllocations;

        auto* base = workBuffer.getData();
        auto** table = reinterpret_cast<float**>(base);
        table[0] = reinterpret_cast<float*>(base + 32);
        table[1] = reinterpret_cast<float*>(base + 32 + n * 4);
        table[2] = nullptr;

        lastBlockSize = blockSize;
        numChannels = 2;
    }

    const int numModuleConstants = module->getNumConstants();

    for (int i = 0; i < numModuleConstants; ++i)
    {
        if (auto* b = VariantBufferHelpers::getBuffer(getConstantByIndex(i)))
        {
            float* data = nullptr;
            int size = 0;
            module->getConstantData(i, data, size);

            if (data != nullptr && size > 0)
                b->referToData(data, size);
        }
    }

    prepared = true;
}

bool DspInstance::processBlock(const juce::var& data)
{
    constexpr int maxChannels = 2;
    float* channels[maxChannels] = {};
    int numBuffers = 0;
    int numSamples = 0;

    const auto addChannel = [&](const juce::var& v) {
        auto* b = VariantBufferHelpers::getBuffer(v);

        if (b == nullptr)
            return false;

        if (numBuffers == maxChannels)
            throwError(moduleName + ": too many channels");

        if (numBuffers > 0 && b->getSize() != numSamples)
            throwError("Buffer size mismatch: " + juce::String(b->getSize()) + " vs. " + juce::String(numSamples));

        numSamples = b->getSize();
        channels[numBuffers++] = b->getWritePointer();
        return true;
    };

    if (auto* array = data.getArray())
    {
        if (array->isEmpty())
            return false;

        for (const auto& v : *array)
            if (! addChannel(v))
                return false;
    }
    else if (! addChannel(data))
    {
        return false;
    }

    const juce::SpinLock::ScopedLockType sl(lock);

    if (! prepared || module == nullptr)
        throwError(moduleName + ": prepareToPlay must be called before processing buffers.");

    // The module sized its own state for the prepared block.
    if (numSamples > lastBlockSize)
        throwError(moduleName + ": buffer larger than the prepared block size");

    if (numSamples > 0)
        module->processBlock(channels, numBuffers, numSamples);

    return true;
}

void DspInstance::unload()
{
    if (factory == nullptr)
        return;

    const juce::SpinLock::ScopedLockType sl(lock);
    factory->destroyDspBaseObject(module);
    module = nullptr;
    factory = nullptr;
}
} // namespace mivo
