#pragma once

#include "dsp_network/connections/ConnectionSource.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace scriptnode
{
/** Watches a connection list and the range of its parent tree and calls back on every change
    (the owner then rebuilds with ConnectionSourceManager::buildTargetCallback). */
class ConnectionListWatcher : private juce::ValueTree::Listener
{
public:
    ConnectionListWatcher (juce::ValueTree parentTree, juce::Identifier listType, std::function<void()> onChange);
    ~ConnectionListWatcher() override;

private:
    void valueTreeChildAdded (juce::ValueTree& p, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree& p, juce::ValueTree&, int) override;
    void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id) override;

    juce::ValueTree parent;
    juce::Identifier listType;
    std::function<void()> callback;
};
} // namespace scriptnode
