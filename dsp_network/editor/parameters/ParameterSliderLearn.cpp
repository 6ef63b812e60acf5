/*
 * Offers a clicked knob to a script component that waits for a parameter. mouseDown calls
 * learnIfWaiting on each click without the right button; it fills in the parameter's name, range
 * and value and passes them to the controller's edit selection.
 */
#include "dsp_network/editor/parameters/ParameterSlider.h"

#include "dsp_network/core/ParameterRange.h"
#include "dsp_network/network/DspNetwork.h"
#include "modules/core/Processor.h"
#include "scripting/processor/ScriptComponentEditSelection.h"

// Learn mode: a script component waiting for a parameter takes the first root knob clicked.

namespace scriptnode
{
bool ParameterSlider::isLearnable() const
{
    // A missing node gives a null network and so false; learnIfWaiting relies on this and uses
    // node and network without testing them again.
    auto* n = node.get();
    auto* network = n != nullptr ? n->getRootNetwork() : nullptr;
    return network != nullptr && network->getRootNode() == n;
}

bool ParameterSlider::learnIfWaiting()
{
    if (! isLearnable())
        return false;

    auto* network = node->getRootNetwork();
    auto* mc = network->getMainController();

    if (mc == nullptr)
        return false;

    auto& selection = mivo::ScriptComponentEditSelection::of (*mc);

    if (selection.getLearnTarget() == nullptr)
        return false;

    // Read from the tree, since the slider gets range changes later, through a listener.
    const auto range = ParameterRange::fromValueTree (parameterTree);

    mivo::ScriptComponentEditSelection::LearnableParameter p;

    // A holder that is not a Processor leaves processorId at its default.
    if (auto* host = dynamic_cast<mivo::Processor*> (network->getParentHolder()))
        p.processorId = host->getId();

    p.parameterId = getName();
    p.displayName = getName();
    p.minimum = range.getStart();
    p.maximum = range.getEnd();
    p.step = range.getInterval();
    p.skew = range.getSkew();
    p.value = getValue();
    selection.learnFromParameter (p);
    return true;
}
} // namespace scriptnode
