#include "controller/MainController.h"

#include "controller/KillStateHandler.h"
#include "modules/synths/ModulatorSynthChain.h"

namespace mivo
{
MainController::MainController() : killStateHandler(std::make_unique<KillStateHandler>(*this))
{
}

MainController::~MainController()
{
    killStateHandler.reset();
    masterReference.clear();
}

juce::CriticalSection& MainController::getLockForType(LockHelpers::Type t) noexcept
{
    switch (t)
    {
        case LockHelpers::ScriptLock: return scriptLock;
        case LockHelpers::SampleLock: return sampleLock;
        case LockHelpers::IteratorLock: return iteratorLock;
        case LockHelpers::AudioLock: return processingLock;
        default:
        {
            static juce::CriticalSection placeholder;
            return placeholder;
        }
    }
}

bool MainController::isSafeToChangeModules() const
{
    auto& ksh = getKillStateHandler();

    if (isBeingDeleted() || ! ksh.isActive())
        return true;

    if (! LockHelpers::noMessageLockFromOtherThread())
        return false;

    return ksh.getCurrentThreadType() != KillStateHandler::MessageThread && ! ksh.voicesNotYetSilent();
}
} // namespace mivo
