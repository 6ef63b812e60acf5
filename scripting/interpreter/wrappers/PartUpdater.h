#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace mivo
{
/** Calls a function every 200 ms on the message thread while a long archive entry is
    written, so that progress keeps being reported.

    May be destroyed on any thread: the lock and the function live in a shared state that a
    running callback keeps alive, a callback that waited for the lock sees that the updater
    is gone and does nothing, and the timer itself is deleted on the message thread.
*/
class PartUpdater
{
public:
    static constexpr int intervalMs = 200;

    explicit PartUpdater(std::function<void()> function);
    ~PartUpdater();

private:
    struct State
    {
        juce::CriticalSection lock;
        std::function<void()> function;
        bool alive = true;
    };

    struct Ticker : public juce::Timer
    {
        explicit Ticker(std::shared_ptr<State> s) : state(std::move(s)) {}
        void timerCallback() override;

        std::shared_ptr<State> state;
    };

    std::shared_ptr<State> state;
    std::unique_ptr<Ticker> ticker;

    JUCE_DECLARE_NON_COPYABLE(PartUpdater)
};
} // namespace mivo
