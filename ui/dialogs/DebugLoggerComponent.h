#pragma once

#include "controller/logging/DebugLogger.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** The bar the plug-in editor shows while the debug logger records: error count, warning
    level and the way to the log file. Hidden while the logger is off.
*/
class DebugLoggerComponent : public juce::Component, public DebugLogger::Listener, private juce::Timer
{
public:
    explicit DebugLoggerComponent(DebugLogger* logger);
    ~DebugLoggerComponent() override;

    void loggingStarted() override { setVisible(true); }
    void loggingStopped() override { setVisible(false); }
    void errorsLogged() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    bool isFlashing() const noexcept { return flashing; }

    juce::ComboBox warningLevel { "Warning Level" };
    juce::TextButton openFolderButton { "Open log folder" };
    juce::TextButton stopButton { "Stop & show file" };

private:
    void timerCallback() override;

    juce::WeakReference<DebugLogger> logger;
    bool flashing = false;
};
} // namespace mivo
