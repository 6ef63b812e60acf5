#pragma once

#include "toolkit/identifiers/IdentifierTable.h"
#include "dsp_network/connections/TreePropertyWatcher.h"
#include "dsp_network/core/DynamicParameter.h"
#include "toolkit/notifications/ValueTreeListeners.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace scriptnode
{
class DspNetwork;
class NodeBase;
class Parameter;

/** The ids of connection lists. */
namespace ConnectionIds
{
inline const juce::Identifier Connection = ::mivo::IdentifierTable::get("Connection");
inline const juce::Identifier Connections = ::mivo::IdentifierTable::get("Connections");
inline const juce::Identifier ModulationTargets = ::mivo::IdentifierTable::get("ModulationTargets");
inline const juce::Identifier SwitchTargets = ::mivo::IdentifierTable::get("SwitchTargets");
inline const juce::Identifier SwitchTarget = ::mivo::IdentifierTable::get("SwitchTarget");
inline const juce::Identifier NodeId = ::mivo::IdentifierTable::get("NodeId");
inline const juce::Identifier ParameterId = ::mivo::IdentifierTable::get("ParameterId");
inline const juce::Identifier Automated = ::mivo::IdentifierTable::get("Automated");
inline const juce::Identifier Bypassed = ::mivo::IdentifierTable::get("Bypassed");
inline const juce::Identifier Enabled = ::mivo::IdentifierTable::get("Enabled");
} // namespace ConnectionIds

namespace parameter
{
/** Forwards one value to several targets. The scaled chain maps the value through its own range
    onto each target's range (unnormalised targets get the raw value); the unscaled chain passes
    it as it is. Built once on the message thread and never changed afterwards. */
template <bool ScaleInput>
class dynamic_chain : public dynamic_base
{
public:
    dynamic_chain() = default;

    void addTarget (dynamic_base::Ptr p, bool takesRawValue)
    {
        const auto r = p != nullptr ? p->getRange() : ParameterRange (0.0, 1.0);
        addTarget (std::move (p), takesRawValue, r);
    }

    /** The chain keeps the target's range: every change of a target's range builds a new chain,
        and the audio thread converts without copying a range per call. */
    void addTarget (dynamic_base::Ptr p, bool takesRawValue, const ParameterRange& targetRange)
    {
        targets.add (p);
        unnormalisedFlags.add ((uint8_t) (takesRawValue ? 1 : 0));
        targetRanges.push_back (targetRange);
    }

    void addParameter (dynamic_base::Ptr p, bool unnormalised) { addTarget (std::move (p), unnormalised); }

    void call (double v) override
    {
        lastValue.store (v, std::memory_order_relaxed);

        if constexpr (ScaleInput)
        {
            const auto normalised = range.convertTo0to1 (v, true);

            for (int i = 0; i < targets.size(); ++i)
            {
                auto* t = targets.getObjectPointerUnchecked (i);
                t->call (unnormalisedFlags.getUnchecked (i) != 0 ? v : targetRanges[(size_t) i].convertFrom0to1 (normalised, true));
            }
        }
        else
        {
            for (auto* t : targets)
                t->call (v);
        }
    }

    int getNumTargets() const noexcept { return targets.size(); }
    dynamic_base::Ptr getTarget (int i) const { return targets[i]; }
    bool isUnnormalised (int i) const { return unnormalisedFlags[i] != 0; }

private:
    juce::ReferenceCountedArray<dynamic_base> targets;
    juce::Array<uint8_t> unnormalisedFlags;
    std::vector<ParameterRange> targetRanges;
};
} // namespace parameter

/** The common base of everything that sends values through connections (modulation source nodes,
    macro parameters, output slots of nodes with several outputs).

    It owns the source's list of "Connection" entries, keeps one watcher per entry and asks the
    owner to rebuild its callback object whenever the list, a target's range or a target's
    existence changes. The watchers keep the targets' "Automated" flags and delete an entry when
    its target or source node leaves the network (a move is not a removal).
*/
class ConnectionSourceManager
{
public:
    /** Watches one entry: its target's range, and the removal of the target or the source node. */
    class CableRemoveListener
    {
    public:
        CableRemoveListener (ConnectionSourceManager& manager, juce::ValueTree entry, juce::ValueTree sourceNodeTree);
        ~CableRemoveListener();

        /** Finds the target, strips stale range properties from the entry and binds the listeners. */
        bool attach();
        juce::ValueTree findTargetNodeTree (juce::ValueTree start) const;
        void onNodeRemoved (juce::ValueTree removed);

        juce::ValueTree getEntry() const { return entry; }
        bool isAttached() const noexcept { return attached; }

    private:
        juce::ValueTree entry, sourceNodeTree, targetNodeTree, targetParameterTree;
        ConnectionSourceManager& manager;
        mivo::valuetree::RemoveListener targetRemoveListener, sourceRemoveListener;
        TreePropertyWatcher rangeListener;
        bool attached = false;

        JUCE_DECLARE_WEAK_REFERENCEABLE (CableRemoveListener)
    };

    ConnectionSourceManager (DspNetwork* network, juce::ValueTree listTree);
    virtual ~ConnectionSourceManager();

    /** Rebuilds and installs the owner's callback object. */
    virtual void updateTargetCallback() = 0;

    /** Watches the list; every existing entry gets its watcher at once. Owners call it last in
        their construction. */
    void startListening();

    /** Marks the target automated and finds or adds its entry (the list then rebuilds). */
    juce::ValueTree addTargetEntry (Parameter* target);
    /** addTargetEntry (remembered as the target's connectionTree), and the script object of the
        connection: true without a scripting layer, void when nothing was connected. */
    juce::var addTargetParameter (Parameter* target);

    bool isConnectedToParameter (Parameter* p) const;

    juce::ValueTree getConnectionTree() const { return connectionTree; }
    DspNetwork* getNetwork() const;
    int getNumWatchers() const { return watchers.size(); }

    /** The first entry of the list with these ids, or a new one appended with the undo manager. */
    static juce::ValueTree findOrAddConnection (juce::ValueTree list, const juce::String& nodeId,
                                                const juce::String& parameterId, juce::UndoManager* um);

    /** The callback object for the list: the single target itself when it needs no conversion, a
        bypass target, or a chain; null when the list is empty or names something missing (a
        bypass entry on anything but a soft-bypass container stores error kind 16). */
    static parameter::dynamic_base::Ptr buildTargetCallback (NodeBase* sourceNode, juce::ValueTree list, bool scaled);

    /** Whether the single-target shortcut may skip the chain (0.001 tolerance, inversion exact). */
    static bool rangesAreEqual (const ParameterRange& source, const ParameterRange& target);

    /** Makes the script object of a connection entry; set by the scripting layer. Without one,
        connecting returns true. */
    using ConnectionObjectCreator = juce::var (*) (DspNetwork*, juce::ValueTree);
    static void setConnectionObjectCreator (ConnectionObjectCreator c);
    /** The script object of the entry through the creator; true without one (void for no entry). */
    static juce::var createConnectionObject (DspNetwork* n, juce::ValueTree entry);

protected:
    void onConnectionTreeChange (juce::ValueTree entry, bool added);

    juce::WeakReference<DspNetwork> network;
    juce::ValueTree connectionTree;
    juce::OwnedArray<CableRemoveListener> watchers;
    mivo::valuetree::ChildListener childListener;
    bool listening = false;
};
} // namespace scriptnode
