#pragma once

#include "dsp_network/routing/GlobalRoutingManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace scriptnode::routing
{
/** "Global Routing Viewer": the cables and signal slots of one routing manager, each with its
    targets and, for a cable, its last value. The slot lists follow the manager's slot
    broadcaster; the values are read again on every repaint. */
class GlobalRoutingManager::DebugComponent : public juce::Component,
                                             private juce::Timer,
                                             private juce::AsyncUpdater
{
public:
    explicit DebugComponent (mivo::MainController* mc);
    explicit DebugComponent (GlobalRoutingManager::Ptr manager);
    ~DebugComponent() override;

    /** One line per slot, cables first: "Cable c: 0.50 -> target, target" or "Signal s -> target". */
    juce::StringArray getItemTexts() const;

    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override { repaint(); }
    void handleAsyncUpdate() override;

    static constexpr int rowHeight = 22;

    GlobalRoutingManager::Ptr manager;

    // The broadcaster sends on the thread that changed the slots: it writes the pending lists
    // under the lock, the message thread copies them into the shown ones.
    juce::CriticalSection pendingLock;
    juce::StringArray pendingCableIds, pendingSignalIds;
    juce::StringArray cableIds, signalIds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DebugComponent)
};
} // namespace scriptnode::routing
