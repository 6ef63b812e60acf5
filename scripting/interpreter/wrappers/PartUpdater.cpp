#include "scripting/interpreter/wrappers/PartUpdater.h"

namespace mivo
{
PartUpdater::PartUpdater(std::function<void()> function) : state(std::make_shared<State>())
{
    jassert(function);
    state->function = std::move(function);
    ticker = std::make_unique<Ticker>(state);
    ticker->startTimer(intervalMs);
}

PartUpdater::~PartUpdater()
{
    {
        const juce::ScopedLock sl(state->lock);
        state->alive = false;
        state->function = nullptr;
    }

    ticker->stopTimer();

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr || mm->isThisTheMessageThread())
        return;

    // A callback may be running on the message thread right now: delete the timer there.
    auto* t = ticker.release();

    if (! juce::MessageManager::callAsync([t] { delete t; }))
        delete t;
}

void PartUpdater::Ticker::timerCallback()
{
    const auto keepAlive = state;
    const juce::ScopedLock sl(keepAlive->lock);

    if (keepAlive->alive && keepAlive->function)
        keepAlive->function();
}
} // namespace mivo
