#include "dsp_network/nodes/data/SliderPackNodes.h"

namespace scriptnode::control
{
namespace
{
bool isMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->isThisTheMessageThread() || mm->currentThreadHasLockedMessageManager();
}
} // namespace

void pack_resizer::setExternalData(const snex::ExternalData& d, int)
{
    sliders.bind(d);

    // Kept while the updater stays: a resize from the timer rebinds the node from inside the tick.
    auto* u = sliders.pack != nullptr ? sliders.pack->getUpdater() : nullptr;

    if (u != timerUpdater)
    {
        pendingResize.reset();
        timerUpdater = u;

        if (u != nullptr)
            pendingResize = std::make_unique<PendingResize>(*this, u);
    }
}

void pack_resizer::setNumSliders(void* obj, double v)
{
    auto& r = *static_cast<pack_resizer*>(obj);
    const auto n = getSliderCount(v);

    if (isMessageThread())
    {
        r.pendingCount = 0;
        r.applyNumSliders(n);
    }
    else
    {
        // Resizing allocates: another thread (the audio thread) leaves it to the next tick.
        r.pendingCount = n;
    }
}

void pack_resizer::applyNumSliders(int n)
{
    sliders.resize(n);
}

void pack_resizer::PendingResize::timerCallback()
{
    if (const auto n = parent.pendingCount.exchange(0); n > 0)
        parent.applyNumSliders(n);
}

void pack_resizer::createParameters(ParameterDataList& list)
{
    parameter::description p("NumSliders", ParameterRange(0.0, (double) MaxSliders, 1.0));
    p.index = 0;
    p.setCallback(this, setNumSliders);
    list.add(p);
}
} // namespace scriptnode::control
