#include "ui/script_debug/FFTDebugComponent.h"

#include "controller/MainController.h"
#include "modules/core/Processor.h"
#include "scripting/interpreter/debug/DebugPopupMaker.h"

namespace mivo::ScriptingObjects
{
namespace
{
// The FFT object's popup is this view, made here so that the object needs nothing of the ui layer.
const bool fftPopupRegistered = [] {
    DebugPopupMaker<ScriptFFT, PooledUIUpdater*>::set([](ScriptFFT& fft, PooledUIUpdater* updater) -> juce::Component* {
        return new ScriptFFT::FFTDebugComponent(&fft, updater);
    });
    return true;
}();
} // namespace

ScriptFFT::FFTDebugComponent::FFTDebugComponent(ScriptFFT* fft, PooledUIUpdater* updater)
    : ComponentForDebugInformation(fft),
      SimpleTimer(updater, true)
{
    setName("FFT Display");
    addAndMakeVisible(resizer);
    setSize(defaultSize, defaultSize);
}

ScriptFFT::FFTDebugComponent::~FFTDebugComponent()
{
    // The tick repaints this component: no tick may reach it while it goes.
    stop();
}

void ScriptFFT::FFTDebugComponent::resized()
{
    const int w = juce::jmin(resizerSize, getWidth());
    const int h = juce::jmin(resizerSize, getHeight());
    resizer.setBounds(getWidth() - w, getHeight() - h, w, h);
}

void ScriptFFT::FFTDebugComponent::paint(juce::Graphics& g)
{
    const juce::ScopedReadLock sl(lock);

    // The link is weak: a recompiled script's object is simply gone.
    auto* fft = dynamic_cast<ScriptFFT*>(getObject());

    if (fft == nullptr)
        return;

    const auto area = getLocalBounds().toFloat();

    if (fft->isSpectrumEnabled())
    {
        const auto input = fft->getInputImage();
        const auto output = fft->getOutputImage();

        if (input.isValid() && output.isValid())
        {
            auto top = area;
            const auto bottom = top.removeFromBottom(area.getHeight() - (float) (getHeight() / 2));
            g.drawImage(input, top, juce::RectanglePlacement::stretchToFit);
            g.drawImage(output, bottom, juce::RectanglePlacement::stretchToFit);
        }
        else if (input.isValid())
        {
            g.drawImage(input, area, juce::RectanglePlacement::stretchToFit);
        }

        return;
    }

    g.setColour(juce::Colours::white.withAlpha(juce::uint8(178)));
    g.setFont(juce::Font(14.0f));
    g.drawText(disabledText, getLocalBounds(), juce::Justification::centred, true);
}
} // namespace mivo::ScriptingObjects
