#pragma once

#include "controller/Dispatchable.h"

#include <atomic>

namespace mivo
{
class MainController;

/** The base of every module of the tree.

    To be completed: this is only the part the controller's core needs today (identity for
    deferred calls, the controller it belongs to, and the pending-deletion mark). Attributes,
    bypass, children, value-tree state and listeners join it with the module tree core.
*/
class Processor : public Dispatchable
{
public:
    Processor(MainController* mc, const juce::String& processorId) : mainController(mc), id(processorId) {}
    ~Processor() override = default;

    MainController* getMainController() const noexcept { return mainController; }
    const juce::String& getId() const noexcept { return id; }

    /** Set on a module (and its children) that is about to be removed: deferred calls
        addressed to it are skipped from then on. */
    void setIsWaitingForDeletion() noexcept { pendingDelete.store(true); }
    bool isWaitingForDeletion() const noexcept { return pendingDelete.load(); }

private:
    MainController* const mainController;
    const juce::String id;
    std::atomic<bool> pendingDelete { false };
};
} // namespace mivo
