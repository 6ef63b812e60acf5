#pragma once

#include "scripting/objects/ScriptFFT.h"
#include "toolkit/debug/DebugInformation.h"
#include "toolkit/notifications/PooledUIUpdater.h"
#include "ui/script_debug/ComponentForDebugInformation.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo::ScriptingObjects
{
/** Shows the FFT object's spectrogram of its input (and of its output below it, when it has
    one) or "Spectrum is disabled". It holds the object weakly and repaints on every tick. */
class ScriptFFT::FFTDebugComponent : public juce::Component,
                                     public ComponentForDebugInformation,
                                     public PooledUIUpdater::SimpleTimer
{
public:
    static constexpr int defaultSize = 500;
    static constexpr int resizerSize = 15;
    static constexpr const char* disabledText = "Spectrum is disabled";

    FFTDebugComponent(ScriptFFT* fft, PooledUIUpdater* updater);
    ~FFTDebugComponent() override;

    void timerCallback() override { repaint(); }
    void resized() override;
    void paint(juce::Graphics& g) override;

    juce::ResizableCornerComponent& getResizer() noexcept { return resizer; }

private:
    juce::ResizableCornerComponent resizer { this, nullptr };
};
} // namespace mivo::ScriptingObjects
