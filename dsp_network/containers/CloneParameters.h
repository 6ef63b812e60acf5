#pragma once

#include "dsp_network/containers/CloneContainer.h"
#include "dsp_network/core/DynamicParameter.h"

#include <array>
#include <atomic>

namespace scriptnode
{
namespace duplilogic
{
/** The run-time selectable rule that gives clone i of n its value from an input and a gamma. */
struct dynamic
{
    /** The graph of the clone values in the clone value node's box. */
    class editor;

    enum Mode
    {
        Spread = 0,
        Scale,
        Harmonics,
        Random,
        Triangle,
        Fixed,
        Nyquist,
        Ducker,
        numModes
    };

    static juce::StringArray getModeNames();
    /** Selects the mode by name; an unknown name keeps the current one. */
    void setMode (const juce::String& name);
    double getValue (int index, int numClones, double input, double gamma) const;

    int mode = Spread;
};
} // namespace duplilogic

namespace parameter
{
/** The output of a control node that sends every clone its own value: connected to a parameter
    in the first clone, it finds the same parameter in every clone.

    The per-clone values live in storage sized once for the clone limit, so sending never
    allocates and value i always belongs to clone i.
*/
class clone_holder : public dynamic_base_holder
{
public:
    clone_holder();
    ~clone_holder() override;

    /** Connects (both given) or disconnects (both null) the output. */
    void setParameter (NodeBase* targetNode, dynamic_base::Ptr target);
    using dynamic_base_holder::setParameter;

    /** Recomputes the targets in every clone and sends them the stored values again. */
    void rebuildCloneTargets();

    /** Sends clone i the value v (0..1), mapped into the range of clone i's target. */
    void setCloneValue (int index, double v);

    /** The same parameter in every clone, in clone order (an error on the clone container when
        the parameter does not sit in the first clone). */
    static juce::ReferenceCountedArray<dynamic_base> getCloneTargets (Parameter* p);
    /** The parameter below the clone container whose target is the given one. */
    static Parameter* findParameterByTarget (NodeBase* cloneNode, dynamic_base* target);

    int getNumCloneTargets() const noexcept { return cloneTargets.size(); }
    CloneNode* getCloneNode() const { return dynamic_cast<CloneNode*> (cloneNodeRef.get()); }
    double getStoredCloneValue (int index) const { return juce::isPositiveAndBelow (index, CloneNode::maxClones) ? cloneValues[(size_t) index].load() : 0.0; }

    /** Told about clone count changes of the attached container (the owning node). */
    juce::WeakReference<CloneNode::CloneCountListener> cloneCountListener;

private:
    struct Receiver
    {
        clone_holder* owner = nullptr;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Receiver)
    };

    void detach();

    juce::ReferenceCountedArray<dynamic_base> cloneTargets;
    std::array<std::atomic<double>, CloneNode::maxClones> cloneValues {};
    std::atomic<int> numStoredValues { 0 };
    juce::WeakReference<NodeBase> cloneNodeRef;
    Receiver receiver;
};
} // namespace parameter
} // namespace scriptnode
