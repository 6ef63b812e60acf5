#include "dsp_network/editor/graph/ParameterPopup.h"

#include "controller/MainController.h"

namespace scriptnode
{
namespace
{
mivo::PooledUIUpdater* updaterOf (DspNetwork* n)
{
    return n != nullptr && n->getMainController() != nullptr ? n->getMainController()->getPooledUIUpdater() : nullptr;
}
} // namespace

ParameterPopup::ParameterPopup (DspNetwork* n) : SimpleTimer (updaterOf (n)), network (n)
{
    if (n != nullptr)
        setName (n->getValueTree()[GraphIds::ID].toString() + " Parameters");

    rebuild ({}, false);

    if (n != nullptr && n->getRootNode() != nullptr)
        parameterListener.setCallback (n->getRootNode()->getParameterTree(), mivo::valuetree::AsyncMode::Asynchronous,
                                       [this] (juce::ValueTree t, bool added) { rebuild (t, added); });

    start();
}

ParameterPopup::~ParameterPopup()
{
    stop();
    sliders.clear();
}

void ParameterPopup::rebuild (juce::ValueTree, bool)
{
    sliders.clear();

    auto* n = network.get();

    if (n == nullptr || n->getRootNode() == nullptr)
        return;

    auto* root = n->getRootNode();

    for (int i = 0; i < root->getNumParameters(); ++i)
        addAndMakeVisible (sliders.add (new ParameterSlider (root, i)));

    setSize (juce::jmax (2, sliders.size()) * knobWidth, 96);
    resized();
}

void ParameterPopup::resized()
{
    auto b = getLocalBounds().reduced (0, 10);

    for (auto* s : sliders)
        s->setBounds (b.removeFromLeft (knobWidth));

    repaint();
}

void ParameterPopup::paint (juce::Graphics& g)
{
    if (! sliders.isEmpty())
        return;

    g.setFont (juce::Font (14.0f));
    g.setColour (juce::Colour (0x4CFFFFFF));
    g.drawText (getEmptyText(), getLocalBounds(), juce::Justification::centred, true);
}

void ParameterPopup::timerCallback()
{
    if (network != nullptr)
    {
        for (auto* s : sliders)
            s->repaint();

        return;
    }

    sliders.clear();
    stop();
    repaint();
}
} // namespace scriptnode
