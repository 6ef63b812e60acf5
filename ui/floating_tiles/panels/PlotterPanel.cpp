#include "ui/floating_tiles/panels/PlotterPanel.h"

#include "controller/MainController.h"
#include "modules/modulators/Modulators.h"

namespace mivo
{
PlotterPanel::AttachedPlotter::AttachedPlotter(MainController* controller, Processor* m) : mc(controller), modulator(m)
{
    if (auto* mod = getModulation())
        setMode(mod->getMode() == Modulation::PitchMode ? Plotter::pitch
                : mod->isBipolar()                       ? Plotter::bipolar
                                                         : Plotter::unipolar);

    attach(true);
}

PlotterPanel::AttachedPlotter::~AttachedPlotter()
{
    attach(false);
}

Modulation* PlotterPanel::AttachedPlotter::getModulation() const
{
    return dynamic_cast<Modulation*>(modulator.get());
}

void PlotterPanel::AttachedPlotter::attach(bool shouldAttach)
{
    auto* mod = getModulation();

    if (mod == nullptr)
        return;

    // A later plot of the same modulation took over: leave it attached.
    if (! shouldAttach && mod->getPlotter() != this)
        return;

    std::unique_ptr<juce::ScopedLock> sl;

    if (mc != nullptr)
        sl = std::make_unique<juce::ScopedLock>(mc->getLock());

    mod->setPlotter(shouldAttach ? this : nullptr);
}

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
    // A processor that is no modulation gets a plot that receives nothing.
    return new AttachedPlotter(getController(), getProcessor());
}
} // namespace mivo
