/*
 * Mirrors two engine states, preloading and logging, into flags and repaints on each callback; the
 * logger is held weakly, so the destructor unregisters from it only while it still exists.
 */
#include "ui/widgets/VoiceCpuBpmComponent.h"

namespace mivo
{
VoiceCpuBpmComponent::VoiceCpuBpmComponent(MainController& mc)
    : PreloadListener(mc.getSampleManager()), logger(&mc.getDebugLogger())
{
    mc.getDebugLogger().addListener(this);
}

VoiceCpuBpmComponent::~VoiceCpuBpmComponent()
{
    if (auto* l = logger.get())
        l->removeListener(this);
}

void VoiceCpuBpmComponent::preloadStateChanged(bool isPreloading)
{
    preloading = isPreloading;
    repaint();
}

void VoiceCpuBpmComponent::loggingStarted()
{
    logging = true;
    repaint();
}

void VoiceCpuBpmComponent::loggingStopped()
{
    logging = false;
    repaint();
}
} // namespace mivo
