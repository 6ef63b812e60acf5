#pragma once

#include "dsp_network/containers/CloneParameters.h"
#include "dsp_network/core/NodeBases.h"
#include "dsp_network/nodes/control_logic/ControlPolicies.h"
#include "dsp_network/network/NodeProperty.h"
#include "toolkit/complex_data/SliderPackData.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace scriptnode::control
{
/** The output of the clone value nodes: a clone holder that finds the clone container from the
    node its source is connected to (the first entry of the source's "ModulationTargets"). */
class clone_output : public parameter::clone_holder
{
public:
    void setParameter(parameter::dynamic_base::Ptr newTarget) override;
    using clone_holder::setParameter;

    /** The node whose connections this output follows. */
    void setSourceNode(NodeBase* n);

private:
    NodeBase* findTargetNode() const;

    juce::WeakReference<NodeBase> sourceNode;
};

namespace pimpl
{
/** A control node base whose output is a clone_output; the node follows its container's clone
    count. */
class clone_node_base : public parameter_node_base, public CloneNode::CloneCountListener
{
public:
    static constexpr int MaxClones = CloneNode::maxClones;

    clone_node_base();
    ~clone_node_base() override;

    clone_output& getCloneOutput() noexcept { return *cloneOutput; }
    int getNumClones() const noexcept { return numClones; }

protected:
    /** True when the count changed (it is kept within 1..128). */
    bool setNumClonesInternal(int newNumClones) noexcept;
    void bindOutput(NodeBase* n);

    int numClones = 1;

private:
    clone_output* cloneOutput = nullptr;
};
} // namespace pimpl

/** Sends every clone of the enclosing clone container its own value, derived from one input by the
    distribution of its "Mode" property ("Spread", "Scale", "Harmonics", ...). */
class clone_cable : public pimpl::no_processing, public pimpl::clone_node_base, public mothernode, public pimpl::templated_mode
{
public:
    static juce::Identifier getStaticId() { static const juce::Identifier id = mivo::IdentifierTable::get("clone_cable"); return id; }
    static juce::String getDescription() { return "Send different values to cloned nodes"; }
    static constexpr bool isNormalisedModulation() { return true; }
    static constexpr bool isProcessingMivoEvent() { return true; }

    clone_cable();
    ~clone_cable() override;

    void initialise(NodeBase* n) override;
    void handleMivoEvent(mivo::MivoEvent& e);
    void numClonesChanged(int newNumClones) override;

    template <int P>
    static void setParameterStatic(void* obj, double v)
    {
        auto& self = *static_cast<clone_cable*>(obj);

        if constexpr (P == 0)
        {
            if ((int) v != self.numClones)
            {
                self.setNumClonesInternal((int) v);
                self.updateAllClones();
            }
        }
        else if constexpr (P == 1)
        {
            self.value = v;
            self.updateAllClones();
        }
        else
        {
            self.gamma = juce::jlimit(0.0, 1.0, v);
            self.updateAllClones();
        }
    }

    void createParameters(ParameterDataList& list);

    /** Sends clone i the distribution's value for i, for every clone in order. */
    void updateAllClones();

    double value = 0.0;
    double gamma = 0.0;
    duplilogic::dynamic logic;

private:
    NodePropertyT<juce::String> mode { "Mode", "Spread" };

    // The node's editor holds it weakly: it may outlive the node.
    JUCE_DECLARE_WEAK_REFERENCEABLE(clone_cable)
};

/** Sends every clone its slider of a slider pack (one slider per clone) scaled by its input; a
    moved slider updates its clone only. Slider values are read only under the pack's read slot. */
class clone_pack : public data::base,
                   public pimpl::no_processing,
                   public pimpl::clone_node_base,
                   public mivo::ComplexDataUIUpdaterBase::EventListener
{
public:
    static constexpr int NumSliderPacks = 1;

    static juce::Identifier getStaticId() { static const juce::Identifier id = mivo::IdentifierTable::get("clone_pack"); return id; }
    static juce::String getDescription() { return "control cloned parameters with a slider pack"; }
    static constexpr bool isNormalisedModulation() { return true; }

    clone_pack();
    ~clone_pack() override;

    void initialise(NodeBase* n) override { bindOutput(n); }
    void setExternalData(const snex::ExternalData& d, int index) override;
    void numClonesChanged(int newNumClones) override;
    void onComplexDataEvent(mivo::ComplexDataUIUpdaterBase::EventType t, juce::var index) override;

    template <int P>
    static void setParameterStatic(void* obj, double v)
    {
        auto& self = *static_cast<clone_pack*>(obj);

        if constexpr (P == 0)
        {
            if ((int) v != self.numClones)
                self.applyNumClones((int) v);
        }
        else
        {
            self.value = v;
            self.sendAllClones();
        }
    }

    void createParameters(ParameterDataList& list);

    /** Sends clone i slider i times the value, for every clone that has a slider. */
    void sendAllClones();

    mivo::SliderPackData* getSliderPack() const noexcept { return pack.get(); }

    double value = 0.0;

private:
    void applyNumClones(int n);
    void sendClone(int index);
    /** Gives the pack one slider per clone (message thread only: a resize allocates). */
    void resizePack();

    mivo::SliderPackData::Ptr pack;
};
} // namespace scriptnode::control
