/*
 * Feeds the clones of a container with one value each, through a clone_output shared in design by
 * two control nodes. The output looks up its container from the source node's first stored
 * connection, so bindOutput must run before a target is set. Both nodes change their clone count
 * through setNumClonesInternal, on a parameter change or a call from the count listener, and then
 * send again. clone_cable computes its values, while clone_pack reads them from a slider pack and
 * sends nothing when the pack's lock is taken.
 */
#include "dsp_network/nodes/control_logic/CloneValueNodes.h"

#include "dsp_network/connections/ConnectionSource.h"
#include "dsp_network/data/ExternalData.h"
#include "dsp_network/network/DspNetwork.h"
#include "dsp_network/nodes/fx/ParameterHelpers.h"

namespace scriptnode::control
{
namespace
{
bool isMessageThreadOrNone()
{
    // Without a message manager there is no message thread to keep apart from, so the answer is
    // true and resizePack may still resize.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->isThisTheMessageThread();
}
} // namespace

void clone_output::setSourceNode(NodeBase* n)
{
    sourceNode = n;
}

NodeBase* clone_output::findTargetNode() const
{
    auto* source = sourceNode.get();

    if (source == nullptr)
        return nullptr;

    auto* network = source->getRootNetwork();
    // A missing branch yields an invalid tree whose first child is invalid too, so the one isValid
    // test below covers both an absent and an empty connection list.
    const auto first = source->getValueTree().getChildWithName(ConnectionIds::ModulationTargets).getChild(0);

    if (network == nullptr || ! first.isValid())
        return nullptr;

    return network->getNodeWithId(first[ConnectionIds::NodeId].toString());
}

void clone_output::setParameter(parameter::dynamic_base::Ptr newTarget)
{
    auto* targetNode = newTarget != nullptr ? findTargetNode() : nullptr;

    // A target is passed on only with its container node; if the lookup fails, the base gets two
    // nulls instead of a parameter without a node.
    if (targetNode == nullptr)
        newTarget = nullptr;

    clone_holder::setParameter(targetNode, newTarget);
}

//==============================================================================
namespace pimpl
{
clone_node_base::clone_node_base()
{
    // All three pointers must name the same object, since getCloneOutput() sends through the raw
    // one.
    cloneOutput = new clone_output();
    holder = cloneOutput;
    output = cloneOutput;
    cloneOutput->cloneCountListener = this;
}

clone_node_base::~clone_node_base()
{
    // The two-argument overload goes straight to the base and skips the node lookup. Clearing the
    // listener next keeps an output that is still referenced elsewhere from holding a pointer to
    // this node.
    cloneOutput->setParameter(nullptr, nullptr);
    cloneOutput->cloneCountListener = nullptr;
}

bool clone_node_base::setNumClonesInternal(int newNumClones) noexcept
{
    // Clamping comes before the comparison, so a request for 0 while the count is 1 reports no
    // change.
    newNumClones = juce::jlimit(1, MaxClones, newNumClones);

    if (newNumClones == numClones)
        return false;

    numClones = newNumClones;
    return true;
}

void clone_node_base::bindOutput(NodeBase* n)
{
    cloneOutput->setSourceNode(n);
}
} // namespace pimpl

//==============================================================================
clone_cable::clone_cable() : templated_mode(getStaticId(), "duplilogic")
{
    NodeFlagRegistry::addNodeId(getStaticId(), NodeFlagRegistry::Flags::IsControlNode);
    NodeFlagRegistry::addNodeId(getStaticId(), NodeFlagRegistry::Flags::IsCloneCableNode);
    NodeFlagRegistry::addNodeId(getStaticId(), NodeFlagRegistry::Flags::IsProcessingMivoEvent);
}

clone_cable::~clone_cable()
{
    masterReference.clear();
    // The callback captures this, so it is dropped before the members go.
    mode.changeCallback = nullptr;
}

void clone_cable::initialise(NodeBase* n)
{
    bindOutput(n);
    // Installed before the property is initialised, so that a mode reported during that call is
    // not missed.
    mode.changeCallback = [this](juce::Identifier, juce::var v) { logic.setMode(v.toString()); };
    mode.initialise(n);
}

void clone_cable::createParameters(ParameterDataList& list)
{
    parameter::add<clone_cable, 0>(list, this, parameter::make("NumClones", 1.0, 16.0, 1.0, 1.0));
    parameter::add<clone_cable, 1>(list, this, parameter::make("Value", 0.0, 1.0, 0.0, 0.0));
    parameter::add<clone_cable, 2>(list, this, parameter::make("Gamma", 0.0, 1.0, 0.0, 0.0));
}

void clone_cable::updateAllClones()
{
    for (int i = 0; i < numClones; ++i)
        getCloneOutput().setCloneValue(i, logic.getValue(i, numClones, value, gamma));
}

void clone_cable::numClonesChanged(int newNumClones)
{
    if (setNumClonesInternal(newNumClones))
        updateAllClones();
}

void clone_cable::handleMivoEvent(mivo::MivoEvent& e)
{
    if (! e.isNoteOn())
        return;

    switch (logic.mode)
    {
        case duplilogic::dynamic::Harmonics:
        case duplilogic::dynamic::Fixed:
        case duplilogic::dynamic::Nyquist:
            // Replaces whatever the Value parameter set last: a 440 Hz note gives 440 / 20000 =
            // 0.022, kept until the next such note or parameter change.
            value = e.getFrequency() / 20000.0;
            updateAllClones();
            break;
        case duplilogic::dynamic::Random:
            // The input stays as it is; sending again makes the logic evaluate each clone anew per
            // note.
            updateAllClones();
            break;
        default:
            break;
    }
}

//==============================================================================
clone_pack::clone_pack()
{
    NodeFlagRegistry::addNodeId(getStaticId(), NodeFlagRegistry::Flags::IsControlNode);
    NodeFlagRegistry::addNodeId(getStaticId(), NodeFlagRegistry::Flags::IsCloneCableNode);
}

clone_pack::~clone_pack()
{
    if (pack != nullptr)
        pack->removeEventListener(this);
}

void clone_pack::createParameters(ParameterDataList& list)
{
    parameter::add<clone_pack, 0>(list, this, parameter::make("NumClones", 1.0, 16.0, 1.0, 1.0));
    parameter::add<clone_pack, 1>(list, this, parameter::make("Value", 0.0, 1.0, 0.0, 1.0));
}

void clone_pack::setExternalData(const snex::ExternalData& d, int)
{
    // An empty slot or an object of another type gives null, which below detaches the old pack and
    // sends nothing.
    auto* newPack = dynamic_cast<mivo::SliderPackData*>(d.obj);

    // The slot binds again after every change of the pack; only a new pack needs the work below.
    if (newPack == pack.get())
        return;

    if (pack != nullptr)
        pack->removeEventListener(this);

    pack = newPack;

    if (pack == nullptr)
        return;

    pack->addEventListener(this);
    // Resizing first gives new clones a slider before the values go out.
    resizePack();
    sendAllClones();
}

void clone_pack::resizePack()
{
    if (pack != nullptr && isMessageThreadOrNone() && pack->getNumSliders() != numClones)
        pack->setNumSliders(numClones);
}

void clone_pack::applyNumClones(int n)
{
    if (! setNumClonesInternal(n))
        return;

    resizePack();
    sendAllClones();
}

void clone_pack::numClonesChanged(int newNumClones)
{
    applyNumClones(newNumClones);
}

void clone_pack::sendAllClones()
{
    if (pack == nullptr)
        return;

    // A resize reallocates the values under the write side: skip rather than read freed memory.
    mivo::ReadWriteSpinLock::ScopedTryRead sl(&pack->getDataLock());

    if (! sl)
        return;

    // The counts can differ because resizePack does nothing off the message thread: with 4 clones
    // and 2 sliders, clones 2 and 3 are sent nothing.
    const auto n = juce::jmin(numClones, pack->getNumSliders());

    for (int i = 0; i < n; ++i)
        getCloneOutput().setCloneValue(i, (double) pack->getValue(i) * value);
}

void clone_pack::sendClone(int index)
{
    if (pack == nullptr || ! juce::isPositiveAndBelow(index, numClones))
        return;

    mivo::ReadWriteSpinLock::ScopedTryRead sl(&pack->getDataLock());

    // The slider count is tested only while the lock is held, as a resize could change it before
    // that.
    if (sl && index < pack->getNumSliders())
        getCloneOutput().setCloneValue(index, (double) pack->getValue(index) * value);
}

void clone_pack::onComplexDataEvent(mivo::ComplexDataUIUpdaterBase::EventType t, juce::var index)
{
    // Only a content change that names a slider by an integer index is forwarded, to that one
    // clone.
    if (t == mivo::ComplexDataUIUpdaterBase::EventType::ContentChange && index.isInt())
        sendClone((int) index);
}
} // namespace scriptnode::control
