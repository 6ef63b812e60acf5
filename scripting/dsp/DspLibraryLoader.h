#pragma once

#include "scripting/dsp/DspFactoryRegistry.h"

#include <memory>
#include <mutex>

namespace mivo
{
/** The script object "Libraries": "load" opens a library by name and "list" names the libraries
    of the registry. Made without a processor it offers no methods. */
class DspFactory::LibraryLoader : public juce::DynamicObject
{
public:
    explicit LibraryLoader(Processor* processor);
    ~LibraryLoader() override;

    /** The library with that name, loaded with args when it is a new dynamic library; the loader's
        processor becomes the library's. */
    juce::var load(const juce::String& name, const juce::String& args);

    /** "Available static libraries: \n", the static names, "\nAvailable dynamic libraries: \n" and
        the dynamic names, one per line. */
    juce::String list() const;

private:
    /** The process's registry, held from the first load or list on: most scripts never ask for a
        library, and the first holder builds the registry with its static libraries. */
    DspFactoryRegistry& getRegistry() const;

    mutable std::once_flag registryTaken;
    mutable std::unique_ptr<DspFactoryRegistry> registry;
    juce::WeakReference<Processor> processor;
};
} // namespace mivo
