#pragma once

#include "controller/MainController.h"
#include "controller/logging/DebugLogger.h"
#include "controller/samples/SampleManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** The editor's small status display of the engine: it follows the sample preloading and the
    debug logger, and repaints when either changes. Registers with both on construction and
    leaves them when it goes. */
class VoiceCpuBpmComponent : public juce::Component,
                             public MainController::SampleManager::PreloadListener,
                             public DebugLogger::Listener
{
public:
    explicit VoiceCpuBpmComponent(MainController& mc);
    ~VoiceCpuBpmComponent() override;

    void preloadStateChanged(bool isPreloading) override;
    void loggingStarted() override;
    void loggingStopped() override;

    bool isShowingPreload() const noexcept { return preloading; }
    bool isShowingLogging() const noexcept { return logging; }

private:
    juce::WeakReference<DebugLogger> logger;
    bool preloading = false, logging = false;

    JUCE_DECLARE_NON_COPYABLE(VoiceCpuBpmComponent)
};
} // namespace mivo
