#include "scripting/view/AudioWaveformWrapper.h"

#include "scripting/components/ComplexDataComponents.h"
#include "scripting/content/ContentHelpers.h"
#include "scripting/view/ScriptComponentWrapperFactory.h"
// Up into the interface layer: the wrapper shows the engine's audio buffer editor.
#include "ui/widgets/MultiChannelAudioBufferDisplay.h"

namespace mivo::ScriptCreatedComponentWrappers
{
namespace
{
using ScriptAudioWaveform = ScriptingApi::Content::ScriptAudioWaveform;
using ScriptComponent = ScriptingApi::Content::ScriptComponent;

const ScriptComponentWrapperFactory::Registration<AudioWaveformWrapper> waveformRegistration { ScriptAudioWaveform::getStaticObjectName() };
} // namespace

AudioWaveformWrapper::AudioWaveformWrapper(ScriptContentComponent& content, int index)
    : ScriptCreatedComponentWrapper(content, index)
{
    auto display = std::make_unique<MultiChannelAudioBufferDisplay>();

    if (auto* sc = getScriptComponent())
        display->setName(sc->getName().toString());

    setWidget(std::move(display));

    applyInitialState();
    updateComplexDataConnection();

    // The editor takes the local look when it draws thumbnails, else keeps its own.
    if (auto* d = getDisplay())
        if (dynamic_cast<MivoAudioThumbnail::LookAndFeelMethods*>(&getComponent()->getLookAndFeel()) != nullptr
            && &getComponent()->getLookAndFeel() != &juce::LookAndFeel::getDefaultLookAndFeel())
            d->setSpecialLookAndFeel(&getComponent()->getLookAndFeel(), false);
}

AudioWaveformWrapper::~AudioWaveformWrapper() = default;

MultiChannelAudioBufferDisplay* AudioWaveformWrapper::getDisplay() const
{
    return dynamic_cast<MultiChannelAudioBufferDisplay*>(getComponent());
}

void AudioWaveformWrapper::updateComponent(int propertyIndex, const juce::var& newValue)
{
    ScriptCreatedComponentWrapper::updateComponent(propertyIndex, newValue);
    auto* d = getDisplay();

    if (d == nullptr)
        return;

    switch (propertyIndex)
    {
        case ScriptComponent::enabled: setRangeEnabled((bool) newValue); break;
        case ScriptComponent::bgColour:
        case ScriptComponent::itemColour:
        case ScriptComponent::itemColour2:
        case ScriptComponent::textColour:
        case ScriptAudioWaveform::itemColour3: updateColours(); break;
        case ScriptComponent::processorId:
        case ScriptAudioWaveform::sampleIndex: updateComplexDataConnection(); break;
        case ScriptAudioWaveform::opaque: d->setOpaque((bool) newValue); break;
        case ScriptAudioWaveform::showLines: d->getThumbnail()->setDrawHorizontalLines((bool) newValue); break;
        case ScriptAudioWaveform::showFileName: d->setShowFileName((bool) newValue); break;
        case ScriptAudioWaveform::enableRange: setRangeEnabled((bool) newValue); break;
        default: break;
    }
}

void AudioWaveformWrapper::setRangeEnabled(bool shouldBeEnabled)
{
    if (auto* d = getDisplay())
        if (auto* a = d->getArea(0))
            a->setEditable(shouldBeEnabled);
}

void AudioWaveformWrapper::updateColours()
{
    auto* d = getDisplay();
    auto* sc = getScriptComponent();

    if (d == nullptr || sc == nullptr)
        return;

    auto colour = [&](int index) { return juce::Colour(ContentHelpers::colourFromVar(sc->getScriptObjectProperty(index))); };
    d->setColour(0, colour(ScriptComponent::bgColour));
    d->getThumbnail()->setColour(MivoAudioThumbnail::outlineColour, colour(ScriptComponent::itemColour));
    d->getThumbnail()->setColour(MivoAudioThumbnail::fillColour, colour(ScriptComponent::itemColour2));
    d->getThumbnail()->setColour(3, colour(ScriptComponent::textColour));
    d->repaint();
    d->getThumbnail()->repaint();
}
} // namespace mivo::ScriptCreatedComponentWrappers
