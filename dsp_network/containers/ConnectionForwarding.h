#pragma once

#include "dsp_network/core/DynamicParameter.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <vector>

namespace scriptnode
{
class NodeBase;

namespace parameter
{
/** Forwards one value to several targets. The scaled form maps the value from its own range
    through the normalised position into each target's range, except for targets flagged as
    taking raw values; the unscaled form passes the value unchanged. */
template <bool Scaled>
class dynamic_chain : public dynamic_base
{
public:
    void call (double v) override
    {
        lastValue.store (v, std::memory_order_relaxed);

        if constexpr (Scaled)
        {
            const double n = range.convertTo0to1 (v, true);

            for (size_t i = 0; i < targets.size(); ++i)
            {
                auto* t = targets[i].get();
                t->call (unnormalised[i] ? v : t->getRange().convertFrom0to1 (n, true));
            }
        }
        else
        {
            for (auto& t : targets)
                t->call (v);
        }
    }

    void addTarget (dynamic_base::Ptr t, bool takesRawValue)
    {
        targets.push_back (std::move (t));
        unnormalised.push_back (takesRawValue ? 1 : 0);
    }

    int getNumTargets() const noexcept { return (int) targets.size(); }
    dynamic_base::Ptr getTarget (int index) const { return targets[(size_t) index]; }
    bool isUnnormalised (int index) const { return unnormalised[(size_t) index] != 0; }

private:
    std::vector<dynamic_base::Ptr> targets;
    std::vector<uint8_t> unnormalised;
};
} // namespace parameter

/** Turns a source's list of "Connection" entries into the one callback object the source calls.

    The list's parent tree holds the source range. A missing target node or parameter gives no
    callback at all (the source forwards nothing until the next rebuild); a "Bypassed" entry is
    only allowed on a soft-bypass container.
*/
namespace ConnectionForwarding
{
parameter::dynamic_base::Ptr buildTargetCallback (NodeBase* sourceNode, const juce::ValueTree& listTree, bool scaled);

/** Range equality of the single-target shortcut (within 0.001, inversion must agree). */
bool rangesAreEqual (const ParameterRange& source, const ParameterRange& target);
} // namespace ConnectionForwarding

/** Watches a connection list and the range of its parent tree and calls back on every change. */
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
