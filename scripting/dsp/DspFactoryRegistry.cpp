#include "scripting/dsp/DspFactoryRegistry.h"

namespace mivo
{
namespace
{
struct SharedRegistry
{
    juce::SpinLock lock;
    int numHolders = 0;
    DspFactory::Handler* instance = nullptr;
};

SharedRegistry& getShared()
{
    static SharedRegistry shared;
    return shared;
}
} // namespace

DspFactoryRegistry::DspFactoryRegistry()
{
    auto& shared = getShared();
    const juce::SpinLock::ScopedLockType sl(shared.lock);

    if (shared.numHolders++ == 0)
        shared.instance = new DspFactory::Handler();

    handler = shared.instance;
}

DspFactoryRegistry::~DspFactoryRegistry()
{
    auto& shared = getShared();
    DspFactory::Handler* toDelete = nullptr;

    {
        const juce::SpinLock::ScopedLockType sl(shared.lock);

        if (--shared.numHolders == 0)
        {
            toDelete = shared.instance;
            shared.instance = nullptr;
        }
    }

    delete toDelete;
}

bool DspFactoryRegistry::exists()
{
    auto& shared = getShared();
    const juce::SpinLock::ScopedLockType sl(shared.lock);
    return shared.instance != nullptr;
}
} // namespace mivo
