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
