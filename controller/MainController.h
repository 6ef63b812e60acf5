#pragma once

#include "controller/EngineLocks.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>

namespace mivo
{
class ModulatorSynthChain;

/** The central object of one plug-in instance: it owns the engine's locks, its thread
    identity and kill state, the audio block entry and the handlers every module reaches
    through ControlledObject.

    The plug-in's processor derives from it and owns the root synth chain.
*/
class MainController
{
public:
    class KillStateHandler;

    MainController();
    virtual ~MainController();

    virtual ModulatorSynthChain* getMainSynthChain() = 0;
    virtual const ModulatorSynthChain* getMainSynthChain() const = 0;

    KillStateHandler& getKillStateHandler() noexcept { return *killStateHandler; }
    const KillStateHandler& getKillStateHandler() const noexcept { return *killStateHandler; }

    /** The critical section of a lock type (the placeholder section for the message lock). */
    juce::CriticalSection& getLockForType(LockHelpers::Type t) noexcept;

    /** The processing lock, the one the audio callback try-enters for every block. */
    juce::CriticalSection& getLock() noexcept { return processingLock; }
    juce::CriticalSection& getIteratorLock() noexcept { return iteratorLock; }

    /** Set by the plug-in's destructor: from then on deferred work runs synchronously. */
    void setIsBeingDeleted() noexcept { beingDeleted.store(true); }
    bool isBeingDeleted() const noexcept { return beingDeleted.load(); }

    /** A diagnostic: may the calling thread change the module tree right now? */
    bool isSafeToChangeModules() const;

private:
    std::atomic<bool> beingDeleted { false };

    juce::CriticalSection processingLock, iteratorLock;

    // Held here until the scripting pool and the sample manager bring their own sections.
    juce::CriticalSection scriptLock, sampleLock;

    std::unique_ptr<KillStateHandler> killStateHandler;

    JUCE_DECLARE_WEAK_REFERENCEABLE(MainController)
    JUCE_DECLARE_NON_COPYABLE(MainController)
};
} // namespace mivo
