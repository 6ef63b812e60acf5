#pragma once

#include "dsp_network/core/CompiledNodeFactory.h"
#include "dsp_network/core/ProjectDllInterface.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace scriptnode::dll
{
/** A project library loaded at run time. Outside input: it is loaded only from the product's
    "dll" folder (through juce::DynamicLibrary), and only used when its interface version matches
    and it exports all eleven entry points; otherwise it stays unloaded with an error text. */
class ProjectDll : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ProjectDll>;

    static constexpr int interfaceVersion = 1;
    static constexpr int numEntryPoints = 11;
    static const char* const entryPointNames[numEntryPoints];

    /** Loads the library named (a plain file name, ".so" added when missing) from the folder. */
    ProjectDll (const juce::File& dllFolder, const juce::String& fileName);

    /** The product's "dll" folder in its application-data folder: the only one libraries load from. */
    static juce::File getProductLibraryFolder();
    /** The named library of the product's folder. */
    static Ptr loadFromProductFolder (const juce::String& fileName) { return new ProjectDll (getProductLibraryFolder(), fileName); }
    ~ProjectDll() override;

    /** Empty while the library is usable. */
    const juce::String& getErrorMessage() const noexcept { return errorMessage; }
    bool isUsable() const noexcept { return errorMessage.isEmpty() && library != nullptr; }
    const juce::File& getFile() const noexcept { return file; }

    struct EntryPoints
    {
        MivoGetDllVersion getDllVersion = nullptr;
        MivoGetNumNodes getNumNodes = nullptr;
        MivoGetNodeId getNodeId = nullptr;
        MivoInitNode initNode = nullptr;
        MivoGetNumDataObjects getNumDataObjects = nullptr;
        MivoGetNodeFlag getNodeFlag = nullptr;
        MivoGetNodeTag getNodeTag = nullptr;
        MivoGetError getError = nullptr;
        MivoClearError clearError = nullptr;
        MivoIsExternalNode isExternalNode = nullptr;
        MivoSetHook setHook = nullptr;
    };

    const EntryPoints& getEntryPoints() const noexcept { return entryPoints; }

private:
    juce::File file;
    juce::String errorMessage;
    EntryPoints entryPoints;
    std::unique_ptr<juce::DynamicLibrary> library;
};

/** The factory of a project library: forwards every call to it while it is usable, and answers
    with the defaults (0, empty, false, no error) otherwise, never touching the node then. */
class DynamicLibraryHostFactory : public FactoryBase
{
public:
    explicit DynamicLibraryHostFactory (ProjectDll::Ptr library);

    int getNumNodes() const override;
    juce::String getNodeId (int index) const override;
    bool initOpaqueNode (OpaqueNode* n, int index, bool polyphonicIfPossible) override;
    int getNumDataObjects (int index, int dataType) const override;
    bool isModulationNode (int index) const override;
    int getNodeTag (int index) const override;
    Error getError() const override;
    void clearError() override;
    bool isExternalNode (int index) const override;
    void setHook (int value);

    ProjectDll* getLibrary() const noexcept { return projectDll.get(); }

private:
    const ProjectDll::EntryPoints* usable() const { return projectDll != nullptr && projectDll->isUsable() ? &projectDll->getEntryPoints() : nullptr; }

    ProjectDll::Ptr projectDll;
};
} // namespace scriptnode::dll
