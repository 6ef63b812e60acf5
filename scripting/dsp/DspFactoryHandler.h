#pragma once

#include "scripting/dsp/DspFactory.h"

#include <functional>

namespace mivo
{
/** The registry of DSP libraries: the product's static libraries, and every dynamic library
    that a script opened, kept (with its error code) until the registry goes. Reached through
    DspFactoryRegistry; its lists are used by one thread at a time (scripts load libraries while
    they compile).
*/
class DspFactory::Handler
{
public:
    Handler();
    ~Handler();

    /** Appends the product's static libraries to a list. */
    using StaticFactoryLister = std::function<void(juce::ReferenceCountedArray<DspFactory>& list)>;

    /** The product registers its list of static libraries (before the first registry is made);
        without one a registry has the engine's built-in "core" library alone. */
    static void setStaticFactoryLister(StaticFactoryLister lister);

    /** The folder dynamic libraries are loaded from: "dll" in the product's application-data folder. */
    static juce::File getLibraryFolder();

    /** The static library with that name, else the dynamic one opened before, else a new dynamic
        library loaded now (it keeps its error code when the file is missing or broken). */
    DspFactory* getFactory(const juce::String& name, const juce::String& args);

    juce::StringArray getStaticLibraryNames() const;
    juce::StringArray getDynamicLibraryNames() const;

private:
    static StaticFactoryLister& staticFactoryLister();

    juce::ReferenceCountedArray<DspFactory> staticFactories;
    juce::ReferenceCountedArray<DspFactory> dynamicFactories;

    JUCE_DECLARE_NON_COPYABLE(Handler)
};
} // namespace mivo
