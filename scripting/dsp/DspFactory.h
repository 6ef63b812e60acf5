#pragma once

#include "scripting/dsp/DspBaseObject.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace mivo
{
class Processor;

/** A library of script DSP modules, as scripts see it: a dynamic object with the methods
    "createModule", "getModuleList" and "getErrorCode". Static libraries are compiled into the
    engine; dynamic ones come from files in the product's "dll/" folder.

    Every module a library creates holds a reference to it, so the library (and the code of a
    loaded file) outlives its modules.
*/
class DspFactory : public juce::DynamicObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<DspFactory>;

    class Handler;
    class LibraryLoader;

    DspFactory();
    ~DspFactory() override;

    virtual juce::Identifier getId() const = 0;

    /** A new script DSP instance of the named module; throws the instance's creation errors. */
    virtual juce::var createModule(const juce::String& name);

    virtual DspBaseObject* createDspBaseObject(const juce::String& name) = 0;
    virtual void destroyDspBaseObject(DspBaseObject* object) = 0;

    /** The module names as an array of texts. */
    virtual juce::var getModuleList() = 0;

    /** 0 when the library is usable. */
    virtual int getErrorCode() const { return 0; }

    /** Frees a loaded library file; nothing for static libraries. */
    virtual void releaseLibrary() {}

    /** The processor that loaded the library last (may be null or gone). */
    Processor* getProcessor() const;
    void setProcessor(Processor* p);

    /** Modules of this library that are alive; a loaded file must not be freed while any is. */
    int getNumLiveModules() const noexcept { return numLiveModules.load(); }
    void moduleCreated() noexcept { ++numLiveModules; }
    void moduleDestroyed() noexcept { --numLiveModules; }

private:
    struct ProcessorReference;
    std::unique_ptr<ProcessorReference> processor;
    std::atomic<int> numLiveModules { 0 };

    JUCE_DECLARE_NON_COPYABLE(DspFactory)
};

/** A text that code outside the engine wrote: at most length bytes, cut at the first 0, empty when
    the bytes are no valid UTF-8. */
juce::String readForeignText(const char* data, size_t length);
} // namespace mivo
