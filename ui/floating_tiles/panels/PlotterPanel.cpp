#include "ui/floating_tiles/panels/PlotterPanel.h"

#include "modules/modulators/Modulators.h"
#include "ui/widgets/Plotter.h"

namespace mivo
{
void PlotterPanel::listConnectableModules(juce::StringArray& moduleList)
{
    // Modulators whose values change over time: the time-variant and the envelope kinds.
    if (auto* root = getMainChainRoot())
    {
        ProcessorIterator<Modulator> it(root);

        while (auto* m = it.getNextProcessor())
            if (dynamic_cast<TimeVariantModulator*>(m) != nullptr || dynamic_cast<EnvelopeModulator*>(m) != nullptr)
                moduleList.add(m->getId());
    }
}

Plotter* PlotterPanel::getPlotter() const
{
    return dynamic_cast<Plotter*>(getContent());
}

juce::Component* PlotterPanel::createContent(int)
{
    auto* plotter = new Plotter();

    if (auto* m = dynamic_cast<Modulation*>(getProcessor()))
        plotter->setMode(m->getMode() == Modulation::PitchMode ? Plotter::pitch
                         : m->isBipolar()                       ? Plotter::bipolar
                                                                : Plotter::unipolar);

    return plotter;
}
} // namespace mivo
