#pragma once

#include "scripting/dsp/DspFactoryHandler.h"

namespace mivo
{
/** Shared access to the one registry of DSP libraries of the process. The first holder creates
    it (with the product's static libraries), the last one to go deletes it with every library
    in it; holders may come and go on any thread.
*/
class DspFactoryRegistry
{
public:
    DspFactoryRegistry();
    ~DspFactoryRegistry();

    DspFactory::Handler& get() const noexcept { return *handler; }
    DspFactory::Handler* operator->() const noexcept { return handler; }

    /** Whether any holder keeps a registry now. */
    static bool exists();

private:
    DspFactory::Handler* handler = nullptr;

    JUCE_DECLARE_NON_COPYABLE(DspFactoryRegistry)
};
} // namespace mivo
