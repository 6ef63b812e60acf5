#include "dsp_network/network/InterpretedNode.h"

#include "dsp_network/network/DspNetwork.h"
#include "dsp_network/network/NodeParameter.h"
#include "dsp_network/network/NodeProfiler.h"

namespace scriptnode
{
void WrapperNode::buildParameters (const juce::Array<parameter::description>& descriptions)
{
    auto pTree = getParameterTree();

    if (pTree.getNumChildren() > 0 && ! descriptions.isEmpty())
    {
        for (int i = 0; i < descriptions.size(); ++i)
        {
            if (pTree.getChild (i)[GraphIds::ID].toString() == descriptions[i].id)
                continue;

            juce::String m;
            m << "Error when loading " << getId() << ": Wrong parameter list in XML data:  \n" << "> ";

            for (const auto& c : pTree)
                m << "`" << c[GraphIds::ID].toString() << "`, ";

            m << "  \nExpected parameter list:  \n> ";

            for (const auto& d : descriptions)
                m << "`" << d.id << "`, ";

            if (auto* n = getRootNetwork())
                n->getExceptionHandler().addError (this, Error { 8, 0, 0 }, m);
        }
    }

    for (const auto& d : descriptions)
    {
        auto child = pTree.getChildWithProperty (GraphIds::ID, d.id);

        if (! child.isValid())
        {
            child = juce::ValueTree (GraphIds::Parameter);
            child.setProperty (GraphIds::ID, d.id, nullptr);
            d.range.store (child, nullptr);
            child.setProperty (GraphIds::Value, d.defaultValue, nullptr);
            pTree.addChild (child, -1, getUndoManager());
        }

        auto* p = new Parameter (this, child);
        addParameter (p);
        p->setDynamicParameter (new parameter::dynamic_base (d.object, d.callback));
    }
}

void InterpretedNode::prepare (PrepareSpecs ps)
{
    auto* network = getRootNetwork();

    if (network != nullptr)
        network->getExceptionHandler().removeError (this, NodeErrorHandler::allButCableKinds);

    try
    {
        if (obj.prepareFunc != nullptr)
        {
            obj.prepare (ps);
            obj.reset();
        }
    }
    catch (Error& e)
    {
        if (network != nullptr)
            network->getExceptionHandler().addError (this, e, {});
    }

    NodeBase::prepare (ps);
}

void InterpretedNode::process (ProcessDataDyn& data)
{
    NodeProfiler np (this, data.getNumSamples());

    if (! isBypassed())
        obj.process (data);
}

void InterpretedNode::processFrame (float* frame, int numChannels)
{
    if (isBypassed())
        return;

    if (numChannels == 1)
        obj.processFrame1 (frame);
    else if (numChannels == 2)
        obj.processFrame2 (frame);
}

void InterpretedNode::processMonoFrame (float* frame)
{
    if (! isBypassed())
        obj.processFrame1 (frame);
}

void InterpretedNode::processStereoFrame (float* frame)
{
    if (! isBypassed())
        obj.processFrame2 (frame);
}

void InterpretedNode::reset()
{
    if (! isBypassed())
        obj.reset();
}
} // namespace scriptnode
