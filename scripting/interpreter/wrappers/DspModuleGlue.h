#pragma once

#include "scripting/interpreter/core/ScriptingObject.h"

namespace mivo
{
/** The loaded DSP module behind a script DSP instance. */
class DspBaseObject
{
public:
    virtual ~DspBaseObject() = default;

    virtual void prepareToPlay(double sampleRate, int blockSize) = 0;
    virtual int getNumConstants() const = 0;

    /** Data pointer and size of a constant that is a sample table; null data otherwise. */
    virtual void getConstantData(int index, float*& data, int& size) = 0;

    /** Processes the channels in place; called only after prepareToPlay, never with more
        samples than the prepared block size. */
    virtual void processBlock(float** channels, int numChannels, int numSamples) = 0;
};

/** Creates and destroys the modules of one library (static or loaded). */
class DspFactory : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<DspFactory>;

    virtual juce::Identifier getId() const = 0;
    virtual void destroyDspBaseObject(DspBaseObject* module) = 0;

    /** Finds factories by name for a library loader. */
    class Handler
    {
    public:
        virtual ~Handler() = default;

        /** A loaded factory of that name, else a static one, else the dynamic library loaded
            under that name; null when there is none. */
        virtual DspFactory* getFactory(const juce::String& name, const juce::String& args) = 0;

        virtual juce::StringArray getStaticLibraryNames() const = 0;
        virtual juce::StringArray getDynamicLibraryNames() const = 0;
    };

    /** The script object whose "load" and "list" methods reach the libraries. */
    class LibraryLoader : public juce::DynamicObject
    {
    public:
        /** The handler must outlive the loader; owner is whoever the loader was made for. */
        LibraryLoader(Handler& handler, ScriptEngineOwner* owner);

        /** "Available static libraries: \n", the static names, "\nAvailable dynamic libraries: "
            and the dynamic names, each name on its own line. */
        juce::String getListText() const;

    private:
        Handler& handler;
        juce::WeakReference<ScriptEngineOwner> owner;

        static juce::var load(const juce::var::NativeFunctionArgs& args);
        static juce::var list(const juce::var::NativeFunctionArgs& args);
    };

    /** The object whose loader created this factory last. */
    juce::WeakReference<ScriptEngineOwner> owner;
};

/** A factory over an external library in the product's "dll/" folder. Only plain names
    ([A-Za-z0-9_]+) are accepted and the resolved file must lie inside that folder, so a
    script cannot load code from anywhere else.
*/
class DynamicDspFactory : public DspFactory
{
public:
    static constexpr const char* librarySuffix = "_x64.so";

    DynamicDspFactory(const juce::File& dllFolder, const juce::String& libraryName);
    ~DynamicDspFactory() override;

    /** The library file for name inside dllFolder, or an empty file with the reason. */
    static juce::File resolveLibraryFile(const juce::File& dllFolder, const juce::String& name, juce::String& errorMessage);

    /** Opens the resolved library; ok only when it exports "initialise" and "getModuleList". */
    juce::Result open();

    juce::Identifier getId() const override { return id; }
    void destroyDspBaseObject(DspBaseObject* module) override { delete module; }

private:
    juce::File folder;
    juce::Identifier id;
    juce::DynamicLibrary library;
};

/** A DSP module as a script object: debug texts, preparation of its work buffer and of
    the buffers its constants hold, and unloading.
*/
class DspInstance : public ConstScriptingObject
{
public:
    static constexpr int numConstantSlots = 60;

    DspInstance(DspFactory* factory, const juce::String& moduleName, DspBaseObject* module);
    ~DspInstance() override;

    juce::Identifier getObjectName() const override { return "DspModule"; }
    juce::String getValueText() const override { return moduleName; }
    juce::String getNameText() const override { return "DSP object"; }

    /** Does nothing without a module, for a block size of 0 or less or a sample rate of 0 or less. */
    void prepareToPlay(double sampleRate, int blockSize);

    void unload();

    /** Runs the module in place over a float buffer (one channel) or an array of up to two
        float buffers of one size. Answers false, touching nothing, for any other value; throws
        when the instance is not prepared or the buffers do not fit. */
    bool processBlock(const juce::var& data);

    /** Interrupts the script with the text as its error. */
    [[noreturn]] static void throwError(const juce::String& message) { throw message; }

    bool isPrepared() const noexcept { return prepared; }
    int getBufferBytes() const noexcept { return bufferBytes; }
    int getNumChannels() const noexcept { return numChannels; }
    float** getChannelTable() const noexcept { return reinterpret_cast<float**>(workBuffer.getData()); }
    bool hasModule() const noexcept { return module != nullptr; }
    bool hasFactory() const noexcept { return factory != nullptr; }
    int getNumAllocations() const noexcept { return numAllocations; }

    const juce::String moduleName;

private:
    DspBaseObject* module = nullptr;
    DspFactory::Ptr factory;
    juce::SpinLock lock;
    juce::HeapBlock<char> workBuffer;
    int numChannels = 0;
    int lastBlockSize = 0;
    int bufferBytes = 0;
    int numAllocations = 0;
    bool prepared = false;
};
} // namespace mivo
