#include "dsp_network/nodes/data/SliderPackNodes.h"

namespace scriptnode::control
{
void pack_resizer::setExternalData(const snex::ExternalData& d, int)
{
    sliders.bind(d);

    // Bindings come from the message thread: asking the message manager would take its lock.
    bindingThread = juce::Thread::getCurrentThreadId();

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

    // Without a UI timer there is no later: the change is applied where it comes from.
    if (r.pendingResize == nullptr || juce::Thread::getCurrentThreadId() == r.bindingThread)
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
