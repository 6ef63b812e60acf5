/*
 * Shows a script's waveform component as a sample editor when it is connected to a sampler, and
 * otherwise as a plain audio buffer display. The constructor chooses the widget, and the accessors
 * return null for the kind not in use, which the other methods test to tell the modes apart. In
 * sampler mode SamplerListener chooses the zone to show, either by a fixed index or by following
 * the last played one, and writes dragged area edges to the zone's properties. Script property
 * changes arrive in updateComponent and are passed on to the display, its thumbnail or the
 * listener.
 */
#include "scripting/view/AudioWaveformWrapper.h"

#include "scripting/components/ComplexDataComponents.h"
#include "scripting/content/ContentHelpers.h"
#include "scripting/view/ScriptComponentWrapperFactory.h"
#include "sampler/SamplePropertyIds.h"
#include "sampler/module/ModulatorSampler.h"
#include "sampler/module/ModulatorSamplerVoice.h"
// Up into the interface layer: the wrapper shows the engine's audio buffer editor.
#include "ui/widgets/MultiChannelAudioBufferDisplay.h"
#include "ui/widgets/SamplerSoundWaveform.h"

namespace mivo::ScriptCreatedComponentWrappers
{
namespace
{
using ScriptAudioWaveform = ScriptingApi::Content::ScriptAudioWaveform;
using ScriptComponent = ScriptingApi::Content::ScriptComponent;

const ScriptComponentWrapperFactory::Registration<AudioWaveformWrapper> waveformRegistration { ScriptAudioWaveform::getStaticObjectName() };
namespace ids = ::SamplePropertyIds;
} // namespace

//==============================================================================
class AudioWaveformWrapper::SamplerListener : public SampleMap::Listener,
                                              public AudioDisplayComponent::Listener,
                                              private juce::Timer
{
public:
    SamplerListener(ModulatorSampler* s, SamplerSoundWaveform* w) : sampler(s), waveform(w)
    {
        // Without a map sampleMap stays null, and the destructor then has no map to leave.
        if (auto* map = s->getSampleMap())
        {
            map->addListener(this);
            sampleMap = map;
        }

        w->addAreaListener(this);
    }

    ~SamplerListener() override
    {
        stopTimer();

        if (auto* map = sampleMap.get(); map != nullptr && sampler != nullptr)
            map->removeListener(this);

        if (auto* w = waveform.get())
            w->removeAreaListener(this);
    }

    /** index -1 follows the zone the sampler played last. */
    void setSampleIndex(int index, bool followCurrent)
    {
        sampleIndex = index;
        following = followCurrent;

        // Following works by polling: every 30 ms refresh asks the sampler for its last played
        // zone. A fixed index needs no timer, since map changes call refresh themselves.
        if (following)
            startTimer(30);
        else
            stopTimer();

        refresh();
    }

    /** Shows the zone it should show when that is not shown yet. */
    void refresh()
    {
        auto* w = dynamic_cast<SamplerSoundWaveform*>(waveform.get());
        auto* s = dynamic_cast<ModulatorSampler*>(sampler.get());

        // Both are weak references, so a timer tick or map change after either one is deleted does
        // nothing.
        if (w == nullptr || s == nullptr)
            return;

        // Held as a Ptr because zoneAt and lastPlayedZone release the sampler's lock before the
        // zone is used here.
        ModulatorSamplerSound::Ptr target;

        // When following, the last played zone comes first. If no voice names one, the shown zone
        // stays as long as the sampler still has it, so the display does not jump back when a note
        // ends. Only then is zone 0 taken.
        if (! following)
            target = zoneAt(*s, sampleIndex);
        else if (auto played = lastPlayedZone(*s))
            target = played;
        else if (w->getCurrentSound() != nullptr && indexOfZone(*s, w->getCurrentSound()) != -1)
            target = w->getCurrentSound();
        else
            target = zoneAt(*s, 0);

        // An index that names no zone shows nothing new.
        if (target != nullptr && target.get() != w->getCurrentSound())
            w->setSoundToDisplay(target.get());
    }

    void sampleMapWasChanged(PoolReference) override { reshow(); }
    void sampleAmountChanged() override { reshow(); }
    void sampleMapCleared() override { reshow(); }

    void samplePropertyWasChanged(ModulatorSamplerSound* sound, const juce::Identifier& id, const juce::var&) override
    {
        auto* w = dynamic_cast<SamplerSoundWaveform*>(waveform.get());

        // Changes to zones that are not on display need no redraw.
        if (w == nullptr || sound != w->getCurrentSound())
            return;

        // Volume and normalisation affect only the drawn gain. Reversing or another file changes
        // the audio itself, so the sound is set again directly; refresh would skip it as already
        // shown. Other properties can only move the areas.
        if (id == ids::Volume || id == ids::Normalized)
            w->updateDisplayGain();
        else if (id == ids::Reversed || id == ids::FileName)
            w->setSoundToDisplay(sound);
        else
            w->pullRanges(nullptr);
    }

    /** A dragged edge becomes the zone's property (one undo step per edge). */
    void areaRangeChanged(AudioDisplayComponent* display, int areaIndex) override
    {
        auto* w = dynamic_cast<SamplerSoundWaveform*>(display);
        auto* sound = w != nullptr ? w->getCurrentSound() : nullptr;
        auto* a = w != nullptr ? w->getArea(areaIndex) : nullptr;

        if (sound == nullptr || a == nullptr)
            return;

        // Taken as a copy before anything is written: setting SampleStart may come back through
        // samplePropertyWasChanged and pull the areas anew before SampleEnd is set.
        const auto r = a->getSampleRange();
        const int start = (int) sound->getSampleProperty(ids::SampleStart);

        switch (areaIndex)
        {
            case SamplerSoundWaveform::PlayArea:
                sound->setSampleProperty(ids::SampleStart, r.getStart());
                sound->setSampleProperty(ids::SampleEnd, r.getEnd());
                break;
            case SamplerSoundWaveform::SampleStartArea:
                // The property is a length counted from the sample start, not a position. With
                // SampleStart at 1000 and an area from 800 to 1500, the left edge is raised to
                // 1000 and 500 is stored.
                sound->setSampleProperty(ids::SampleStartMod, r.getEnd() - juce::jmax(start, r.getStart()));
                break;
            case SamplerSoundWaveform::LoopArea:
                sound->setSampleProperty(ids::LoopStart, r.getStart());
                sound->setSampleProperty(ids::LoopEnd, r.getEnd());
                break;
            // Only the length of the crossfade is stored, not where the area was dragged to.
            case SamplerSoundWaveform::LoopCrossfadeArea: sound->setSampleProperty(ids::LoopXFade, r.getLength()); break;
            default: break;
        }

        // Brings the areas back in line with the stored properties, including areas that depend on
        // the edge just moved.
        w->pullRanges(nullptr);
    }

private:
    void timerCallback() override { refresh(); }

    /** A new map or zone list: the shown zone may be gone. */
    void reshow()
    {
        // The display is emptied here because refresh leaves it alone when it finds no target:
        // after the map is cleared, the old waveform would otherwise stay visible.
        if (auto* w = dynamic_cast<SamplerSoundWaveform*>(waveform.get()))
            if (auto* s = dynamic_cast<ModulatorSampler*>(sampler.get()))
                if (w->getCurrentSound() != nullptr && indexOfZone(*s, w->getCurrentSound()) == -1)
                    w->setSoundToDisplay(nullptr);

        refresh();
    }

    static ModulatorSamplerSound::Ptr zoneAt(ModulatorSampler& s, int index)
    {
        // The lock covers both the range check and the access, so the list cannot shrink in
        // between. A negative or too large index gives null.
        const juce::ScopedLock sl(s.getSynthLock());
        return juce::isPositiveAndBelow(index, s.getNumZones()) ? s.getZone(index) : nullptr;
    }

    static int indexOfZone(ModulatorSampler& s, ModulatorSamplerSound* z)
    {
        // Compares by identity and returns -1 for a zone that is not in the sampler, which callers
        // take as "gone".
        const juce::ScopedLock sl(s.getSynthLock());

        for (int i = 0; i < s.getNumZones(); ++i)
            if (s.getZone(i) == z)
                return i;

        return -1;
    }

    /** Taken under the sampler's lock: the zone list may change on the loading thread. */
    static ModulatorSamplerSound::Ptr lastPlayedZone(ModulatorSampler& s)
    {
        auto* v = dynamic_cast<ModulatorSamplerVoice*>(s.getLastStartedVoice());
        auto* z = v != nullptr ? v->getCurrentlyPlayingSamplerSound() : nullptr;

        if (z == nullptr)
            return nullptr;

        const juce::ScopedLock sl(s.getSynthLock());

        // The voice's zone counts only while it is in the sampler's list; otherwise null sends
        // refresh on to its next choice.
        for (int i = 0; i < s.getNumZones(); ++i)
            if (s.getZone(i) == z)
                return z;

        return nullptr;
    }

    juce::WeakReference<Processor> sampler;
    juce::WeakReference<AudioDisplayComponent> waveform;
    // The map joined in the constructor is remembered, so the destructor leaves that same one.
    juce::WeakReference<SampleMap> sampleMap;
    int sampleIndex = 0;
    bool following = false;
};

//==============================================================================
AudioWaveformWrapper::AudioWaveformWrapper(ScriptContentComponent& content, int index)
    : ScriptCreatedComponentWrapper(content, index)
{
    auto* sc = getScriptComponent();
    const auto name = sc != nullptr ? sc->getName().toString() : juce::String();

    // A missing component, no connected processor or one that is not a sampler all lead to the
    // buffer display.
    if (auto* sampler = sc != nullptr ? dynamic_cast<ModulatorSampler*>(sc->getConnectedProcessor()) : nullptr)
    {
        auto waveform = std::make_unique<SamplerSoundWaveform>(sampler);
        waveform->setName(name);
        waveform->getArea(SamplerSoundWaveform::PlayArea)->setEditable(true);
        // The listener must be created before setWidget, because the move leaves the local pointer
        // empty.
        samplerListener = std::make_unique<SamplerListener>(sampler, waveform.get());
        setWidget(std::move(waveform));
    }
    else
    {
        auto display = std::make_unique<MultiChannelAudioBufferDisplay>();
        display->setName(name);
        setWidget(std::move(display));
    }

    applyInitialState();
    // Runs once the widget and the listener exist; without them the call would take the base
    // class's route even for a sampler.
    updateComplexDataConnection();

    // The buffer display takes the look through the shared helper, while the sampler waveform
    // needs it set on its thumbnail and only when one is found.
    if (auto* d = getDisplay())
        applyDataEditorLookAndFeel<MivoAudioThumbnail::LookAndFeelMethods>(*d);
    else if (auto* w = getSamplerWaveform())
        if (auto* l = findDataEditorLookAndFeel<MivoAudioThumbnail::LookAndFeelMethods>())
            w->setThumbnailLookAndFeel(l);
}

AudioWaveformWrapper::~AudioWaveformWrapper()
{
    // The look belongs to the wrapper base and goes before the waveform.
    if (auto* w = getSamplerWaveform())
        w->setThumbnailLookAndFeel(nullptr);

    // Released while the widget still exists, so the listener can remove itself from the waveform.
    samplerListener.reset();
}

MultiChannelAudioBufferDisplay* AudioWaveformWrapper::getDisplay() const
{
    return dynamic_cast<MultiChannelAudioBufferDisplay*>(getComponent());
}

SamplerSoundWaveform* AudioWaveformWrapper::getSamplerWaveform() const
{
    return dynamic_cast<SamplerSoundWaveform*>(getComponent());
}

AudioDisplayComponent* AudioWaveformWrapper::getAudioDisplay() const
{
    // Reaches the base shared by both widgets, for settings that apply in either mode.
    return dynamic_cast<AudioDisplayComponent*>(getComponent());
}

void AudioWaveformWrapper::updateComplexDataConnection()
{
    auto* sc = getScriptComponent();

    // A buffer display has no listener and leaves its data connection to the base class.
    if (samplerListener == nullptr || sc == nullptr || getSamplerWaveform() == nullptr)
    {
        ScriptCreatedComponentWrapper::updateComplexDataConnection();
        return;
    }

    const int index = (int) sc->getScriptObjectProperty(ScriptAudioWaveform::sampleIndex);
    samplerListener->setSampleIndex(index, index == -1);

    // Remembers the last fixed index only: setting 3 and then -1 starts following but leaves 3
    // here.
    if (index != -1 && index != lastSampleIndex)
        lastSampleIndex = index;
}

void AudioWaveformWrapper::updateComponent(int propertyIndex, const juce::var& newValue)
{
    ScriptCreatedComponentWrapper::updateComponent(propertyIndex, newValue);
    auto* d = getAudioDisplay();

    if (d == nullptr)
        return;

    switch (propertyIndex)
    {
        // This and enableRange set the same flag, so whichever changed last decides.
        case ScriptComponent::enabled: setRangeEnabled((bool) newValue); break;
        case ScriptComponent::bgColour:
        case ScriptComponent::itemColour:
        case ScriptComponent::itemColour2:
        case ScriptComponent::textColour:
        case ScriptAudioWaveform::itemColour3: updateColours(); break;
        // A new processor or index makes the zone choice run again.
        case ScriptComponent::processorId:
        case ScriptAudioWaveform::sampleIndex: updateComplexDataConnection(); break;
        case ScriptAudioWaveform::opaque: d->setOpaque((bool) newValue); break;
        case ScriptAudioWaveform::showLines: d->getThumbnail()->setDrawHorizontalLines((bool) newValue); break;
        // Only the buffer display has this option; the sampler waveform ignores it.
        case ScriptAudioWaveform::showFileName:
            if (auto* bufferDisplay = getDisplay())
                bufferDisplay->setShowFileName((bool) newValue);
            break;
        case ScriptAudioWaveform::enableRange: setRangeEnabled((bool) newValue); break;
        default: break;
    }
}

void AudioWaveformWrapper::setRangeEnabled(bool shouldBeEnabled)
{
    if (auto* d = getAudioDisplay())
        if (auto* a = d->getArea(0))
            a->setEditable(shouldBeEnabled);
}

void AudioWaveformWrapper::updateColours()
{
    auto* d = getAudioDisplay();
    auto* sc = getScriptComponent();

    if (d == nullptr || sc == nullptr)
        return;

    auto colour = [&](int index) { return juce::Colour(ContentHelpers::colourFromVar(sc->getScriptObjectProperty(index))); };
    d->setColour(0, colour(ScriptComponent::bgColour));
    d->getThumbnail()->setColour(MivoAudioThumbnail::outlineColour, colour(ScriptComponent::itemColour));
    d->getThumbnail()->setColour(MivoAudioThumbnail::fillColour, colour(ScriptComponent::itemColour2));
    d->getThumbnail()->setColour(3, colour(ScriptComponent::textColour));
    // The background belongs to the display and the other colours to its thumbnail, so both are
    // repainted.
    d->repaint();
    d->getThumbnail()->repaint();
}
} // namespace mivo::ScriptCreatedComponentWrappers
