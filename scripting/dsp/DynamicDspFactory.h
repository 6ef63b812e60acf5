#pragma once

#include "scripting/dsp/DspFactory.h"

namespace mivo
{
/** A library of DSP modules loaded from a shared object in the product's "dll/" folder.

    Only plain names ([A-Za-z0-9_-]) are looked up, as "<name>.so" in that folder, so a script
    can never reach code elsewhere. The file is loaded at construction; what went wrong stays in
    the error code, and the library never retries until a script reloads it after recompiling.
*/
class DynamicDspFactory : public DspFactory
{
public:
    enum ErrorCode
    {
        LoadingSuccessful = 0,
        Uninitialised,
        MissingLibrary,
        NoValidLibrary,
        NoVersionMatch
    };

    static constexpr const char* librarySuffix = ".so";

    /** Loads name from dllFolder at once, passing args to the library's "initialise". */
    DynamicDspFactory(const juce::String& name, const juce::String& args, const juce::File& dllFolder);
    ~DynamicDspFactory() override;

    /** True for a non-empty name of letters, digits, '_' and '-'. */
    static bool isValidLibraryName(const juce::String& name);

    /** The file a valid name loads from; an empty file when the name is not valid or the file
        (followed through links) lies outside dllFolder. */
    static juce::File getLibraryFile(const juce::File& dllFolder, const juce::String& name);

    juce::Identifier getId() const override { return id; }

    /** Refused while the library is unloaded for recompiling. */
    juce::var createModule(const juce::String& name) override;

    DspBaseObject* createDspBaseObject(const juce::String& name) override;
    void destroyDspBaseObject(DspBaseObject* object) override;
    juce::var getModuleList() override;
    int getErrorCode() const override { return errorCode; }
    void releaseLibrary() override;

    /** Frees the file so that it can be rebuilt; throws while modules of the library are alive,
        as they would be left without their code. */
    void unloadToRecompile();

    /** Loads the file again (with the arguments of the first load) when it was unloaded. */
    void reloadAfterRecompile();

    bool isUnloaded() const noexcept { return unloaded; }

private:
    void loadLibrary();
    void* getEntryPoint(const char* name) const;

    const juce::String name;
    const juce::String args;
    const juce::File folder;
    const juce::Identifier id;
    std::unique_ptr<juce::DynamicLibrary> library;
    int errorCode = Uninitialised;
    bool loadAttempted = false;
    bool unloaded = false;
};
} // namespace mivo
