/*
 * Shows one sampler zone as a waveform with areas that mirror the zone's properties, and follows
 * playback with a timer. setSoundToDisplay() is the entry point: it checks the zone, loads the
 * thumbnail and then calls pullRanges(), which reads the properties through updateRange() and lays
 * the areas out once. The timer polls the sampler and stores the start-modulation position that
 * paint() turns into a marker. A null sound means an empty display, and the property helpers
 * return neutral values for it. The sampler is held weakly, so it is fetched through getSampler()
 * and checked before use.
 */
#include "ui/widgets/SamplerSoundWaveform.h"

#include "sampler/SamplePropertyIds.h"
#include "sampler/module/ModulatorSampler.h"
#include "sampler/module/ModulatorSamplerVoice.h"

namespace mivo
{
namespace ids = SamplePropertyIds;

SamplerSoundWaveform::SamplerSoundWaveform(ModulatorSampler* s) : sampler(s)
{
    // Areas are looked up by their enum value, so they have to exist before the nesting loop below
    // asks for them.
    for (int i = 0; i < numAreas; ++i)
        addArea();

    setColour(0, juce::Colour(0xff383838));

    if (s != nullptr)
        s->addDeleteListener(this);

    // The start-modulation range, the loop and its crossfade live inside the play range.
    for (int i = SampleStartArea; i < numAreas; ++i)
        area(PlayArea)->addAndMakeVisible(area((AreaIndex) i));

    area(PlayArea)->setEditable(false);
    startTimer(30);
}

SamplerSoundWaveform::~SamplerSoundWaveform()
{
    stopTimer();

    if (auto* s = sampler.get())
        s->removeDeleteListener(this);

    sound = nullptr;
    sampler = nullptr;
    // Replaces the gamma callback with an empty one, which ends the watch on the sample map's
    // tree.
    gammaListener.setCallback({}, {}, valuetree::AsyncMode::Inactive, {});
}

ModulatorSampler* SamplerSoundWaveform::getSampler() const
{
    // The weak reference is typed to the processor base, hence the cast. The result is null once
    // the sampler has gone.
    return dynamic_cast<ModulatorSampler*>(sampler.get());
}

void SamplerSoundWaveform::processorDeleted(Processor*)
{
    if (samplerGone)
        return;

    samplerGone = true;
    stopTimer();
}

void SamplerSoundWaveform::setSoundToDisplay(ModulatorSamplerSound* s)
{
    if (getPlayPosition() != 0.0)
        setPlayPosition(0.0);

    // Cleared first, so an unusable zone or a failed reader leaves no stale length behind for the
    // time readout.
    timeFormat.numSamples = 0.0f;
    timeFormat.sampleRate = 0.0;
    sound = s;

    if (auto* sm = getSampler(); sm != nullptr && sm->getSampleMap() != nullptr)
    {
        // Bound again with each zone, to the map the sampler has now. The callback is
        // asynchronous, so it goes through a weak reference to the display.
        gammaListener.setCallback(sm->getSampleMap()->getValueTree(), { "CrossfadeGamma" }, valuetree::AsyncMode::Asynchronous,
                                  [safe = juce::WeakReference<AudioDisplayComponent>(this)](const juce::Identifier&,
                                                                                             const juce::var& v) {
                                      // A map without the property fades linearly.
                                      if (auto* w = dynamic_cast<SamplerSoundWaveform*>(safe.get()))
                                          w->area(LoopCrossfadeArea)->setCurveExponent(v.isVoid() ? 1.0f : juce::jlimit(0.125f, 16.0f, (float) v));
                                  });
    }

    // One missing microphone sample is enough to make the whole zone count as unusable.
    auto unusable = [](ModulatorSamplerSound* z) {
        if (z == nullptr || z->isPurged() || z->getNumMultiMicSamples() == 0)
            return true;

        for (int i = 0; i < z->getNumMultiMicSamples(); ++i)
            if (auto ss = z->holdSound(i); ss == nullptr || ss->isMissing())
                return true;

        return false;
    };

    if (unusable(s))
    {
        // With sound null, updateRange(), the timer and the mouse readout take their empty paths.
        sound = nullptr;

        for (auto* a : areas)
            a->setBounds({});

        getThumbnail()->clear();
        return;
    }

    // One edge is shown on each of the two areas, on opposite sides. Reversed playback swaps the
    // sides, matching the ranges that updateRange() sets.
    const bool reversed = isSoundReversed();
    area(SampleStartArea)->getEdge(true)->setVisible(reversed);
    area(LoopCrossfadeArea)->getEdge(false)->setVisible(reversed);
    area(SampleStartArea)->getEdge(false)->setVisible(! reversed);
    area(LoopCrossfadeArea)->getEdge(true)->setVisible(! reversed);

    std::unique_ptr<juce::AudioFormatReader> reader(s->createAudioReader(0));

    // A failed reader keeps what was shown before.
    if (reader == nullptr)
        return;

    sampleLength = (int) reader->lengthInSamples;
    updateDisplayGain();
    // Read before the move: reader is empty after it, and the order in which call arguments are
    // evaluated is not fixed.
    const auto length = reader->lengthInSamples;
    getThumbnail()->setReader(std::move(reader), length);

    // The display spans the whole file, so the pointer's time counts from the file's start.
    timeFormat.numSamples = (float) sampleLength;
    auto first = s->holdSound(0);
    timeFormat.sampleRate = first != nullptr ? first->getSampleRate() : 44100.0;
    pullRanges(nullptr);
}

bool SamplerSoundWaveform::isSoundReversed() const
{
    auto first = sound != nullptr ? sound->holdSound(0) : nullptr;
    return first != nullptr && first->isReversed();
}

int SamplerSoundWaveform::property(const juce::Identifier& id) const
{
    return sound != nullptr ? (int) sound->getSampleProperty(id) : 0;
}

juce::Range<int> SamplerSoundWaveform::allowed(const juce::Identifier& id) const
{
    if (sound == nullptr)
        return {};

    // A range whose end lies before its start collapses to an empty one at the start: 500 to 200
    // becomes 500 to 500.
    const auto r = sound->getPropertyRange(id);
    return { r.first, juce::jmax(r.first, r.second) };
}

void SamplerSoundWaveform::updateRange(AreaIndex index, bool relayout)
{
    auto* a = area(index);

    if (sound == nullptr || a == nullptr)
        return;

    auto ordered = [](int start, int end) { return juce::Range<int>(start, juce::jmax(start, end)); };
    const int start = property(ids::SampleStart), end = property(ids::SampleEnd);

    switch (index)
    {
        case PlayArea:
            a->setSampleRange(ordered(start, end));
            a->setLimits(allowed(ids::SampleStart), allowed(ids::SampleEnd));
            break;
        case SampleStartArea:
        {
            // With start 1000, end 9000 and a modulation of 500, the area covers 1000 to 1500, or
            // 8500 to 9000 when the sound is reversed.
            const int mod = property(ids::SampleStartMod);
            juce::Range<int> left, right;

            if (isSoundReversed())
            {
                a->setSampleRange(ordered(end - mod, end));
                left = end < 1 ? juce::Range<int>() : juce::Range<int>(0, end);
                right = allowed(ids::SampleEnd);
            }
            else
            {
                a->setSampleRange(ordered(start, start + mod));
                left = allowed(ids::SampleStart);
                // The property's limits count from the sample start, so they are shifted onto the
                // file's time line: 0 to 2000 with start 1000 becomes 1000 to 3000.
                right = allowed(ids::SampleStartMod) + start;
            }

            a->setLimits(left, right);
            break;
        }
        case LoopArea:
            a->setVisible((bool) sound->getSampleProperty(ids::LoopEnabled));
            a->setSampleRange(ordered(property(ids::LoopStart), property(ids::LoopEnd)));
            a->setLimits(allowed(ids::LoopStart), allowed(ids::LoopEnd));
            break;
        case LoopCrossfadeArea:
        {
            const bool reversed = isSoundReversed();
            // The fade sits in front of the loop start, or behind the loop end when reversed. With
            // 300 samples, a loop from 4000 to 8000 gives 3700 to 4000, or 8000 to 8300.
            const int xfade = property(ids::LoopXFade);
            a->setFadeOut(reversed);
            a->setSampleRange(reversed ? ordered(property(ids::LoopEnd), property(ids::LoopEnd) + xfade)
                                       : ordered(property(ids::LoopStart) - xfade, property(ids::LoopStart)));
            break;
        }
        default: break;
    }

    if (relayout)
        layoutAreas(nullptr);
}

void SamplerSoundWaveform::pullRanges(SampleArea* areaToSkip)
{
    if (sound == nullptr)
    {
        layoutAreas(areaToSkip);
        return;
    }

    // Layout is held back until the four ranges are read, so the areas are not placed from a mix
    // of old and new values.
    updateRange(PlayArea, false);
    updateRange(SampleStartArea, false);
    updateRange(LoopArea, false);
    updateRange(LoopCrossfadeArea, false);
    layoutAreas(areaToSkip);
}

double SamplerSoundWaveform::getSampleRate() const
{
    auto first = sound != nullptr ? sound->holdSound(0) : nullptr;
    return first != nullptr ? first->getSampleRate() : -1.0;
}

float SamplerSoundWaveform::getGainFactor() const
{
    return sound != nullptr ? sound->getNormalizationGain() : 1.0f;
}

void SamplerSoundWaveform::setOwnGain(float g)
{
    ownGain = g;
    updateDisplayGain();
}

void SamplerSoundWaveform::updateDisplayGain()
{
    float gain = ownGain;

    if (sound != nullptr)
    {
        const float db = (float) sound->getSampleProperty(ids::Volume);
        // The factors multiply: normalisation 2.0, a volume of -6 dB (about 0.5) and an own gain
        // of 1.0 give about 1.0. A volume of -100 dB or less gives silence.
        gain = sound->getNormalizationGain() * juce::Decibels::decibelsToGain(db, -100.0f) * ownGain;
    }

    auto* t = getThumbnail();

    if (gain != t->options.displayGain)
        t->setDisplayGain(gain);
}

void SamplerSoundWaveform::resized()
{
    getThumbnail()->setBounds(getLocalBounds());
    getThumbnail()->resized();
    layoutAreas(nullptr);
    pullRanges(nullptr);
}

void SamplerSoundWaveform::timerCallback()
{
    auto* s = getSampler();

    if (s == nullptr)
        return;

    const bool playing = s->getNumActiveVoices() > 0;

    if (playing != isPlaying)
    {
        isPlaying = playing;
        repaint();
    }

    auto* voice = dynamic_cast<ModulatorSamplerVoice*>(s->getLastStartedVoice());

    if (voice == nullptr && ! playing)
        return;

    // While voices sound, the last started one is followed whichever zone it plays. Afterwards it
    // counts just as long as it still refers to the displayed zone.
    if (sound != nullptr && voice != nullptr && (playing || voice->getCurrentlyPlayingSamplerSound() == sound.get()))
    {
        // Negative values are a frame offset into the modulation range rather than a fraction of it.
        const float v = voice->getStartModValue();
        const int modRange = property(ids::SampleStartMod);
        // With a range of 1200 frames, -300 gives 0.25 and -2400 is clamped to 1. An empty range
        // gives 0, which avoids dividing by zero.
        double p = v >= 0.0f ? (double) v : (modRange > 0 ? juce::jlimit(0.0, 1.0, -(double) v / modRange) : 0.0);
        // A reversed sound starts from the right end of the area, so the fraction is mirrored:
        // 0.25 becomes 0.75.
        p = isSoundReversed() ? 1.0 - p : p;

        if (p != startModPosition)
        {
            startModPosition = p;
            repaint();
        }

        const double position = s->getDisplayPosition();

        if (position != getPlayPosition())
            setPlayPosition(position);

        return;
    }

    if (getPlayPosition() != 0.0)
        setPlayPosition(0.0);
}

juce::Path SamplerSoundWaveform::createPreviewIcon()
{
    juce::Path p;
    p.addTriangle(0.0f, 0.0f, 0.0f, 10.0f, 8.66f, 5.0f);
    p.addEllipse(-3.0f, -3.0f, 16.0f, 16.0f);
    // Even-odd filling leaves the overlap of both shapes empty, so the triangle appears as a hole
    // in the disc.
    p.setUsingNonZeroWinding(false);
    return p;
}

void SamplerSoundWaveform::mouseMove(const juce::MouseEvent& e)
{
    AudioDisplayComponent::mouseMove(e);

    // Without a width, the division that turns the pointer position into a fraction would have no
    // meaning.
    if (sound == nullptr || getWidth() <= 0)
    {
        repaint();
        return;
    }

    const auto text = timeFormat.getText((double) e.x / (double) getWidth());
    previewMode = e.mods.isShiftDown() || e.mods.isCommandDown() || e.mods.isAltDown();

    if (previewMode)
    {
        setTooltip("Click to preview from " + text);

        juce::Image cursor(juce::Image::ARGB, 30, 30, true);
        {
            // The graphics context is confined to this block, so drawing has ended before the
            // image becomes a cursor.
            juce::Graphics g(cursor);
            auto icon = createPreviewIcon();
            icon.applyTransform(icon.getTransformToScaleToFit(juce::Rectangle<float>(3.0f, 3.0f, 24.0f, 24.0f), true));
            g.setColour(juce::Colours::white);
            g.fillPath(icon);
        }

        setMouseCursor(juce::MouseCursor(cursor, 15, 15));
        hoverX = e.x;
        repaint();
        return;
    }

    // A value of -1 means no preview line; paintOverChildren() tests for it.
    hoverX = -1;
    setTooltip(text);
    setMouseCursor(juce::MouseCursor::NormalCursor);
    repaint();
}

void SamplerSoundWaveform::mouseExit(const juce::MouseEvent&)
{
    hoverX = -1;
    repaint();
}

void SamplerSoundWaveform::paint(juce::Graphics& g)
{
    g.fillAll(findColour(0));

    auto* play = area(PlayArea);
    auto* startArea = area(SampleStartArea);

    // A startModPosition of -1 is the initial state, before the timer has seen a voice, so there
    // is no marker to draw yet.
    if (getTotalSampleCount() == 0 || startArea->getSampleRange().isEmpty() || startModPosition == -1.0)
        return;

    const juce::Colour green(0xff5e892f);
    // The start area is a child of the play area, so its x is relative to it. Play area at 20,
    // start area at 0 with width 80 and position 0.5 put the line at 60.
    const int x = play->getX() + startArea->getX() + (int) ((double) startArea->getWidth() * startModPosition);
    const int bottom = getY() + getHeight() - 1;

    g.setColour(green);

    if (bottom > 1)
        g.fillRect(x, 1, 1, bottom - 1);

    g.setColour(green.withAlpha((juce::uint8) 0x4c));
    // A translucent band 10 pixels wide around the line. Near the left border it starts at 0
    // instead of a negative x.
    g.fillRect(x < 6 ? 0 : x - 5, 1, 10, getHeight() - 2);
}

void SamplerSoundWaveform::paintOverChildren(juce::Graphics& g)
{
    // The base class draws first, so the preview line ends up on top.
    AudioDisplayComponent::paintOverChildren(g);

    if (hoverX == -1)
        return;

    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x33));
    g.fillRect(hoverX, 0, 1, getHeight());
}
} // namespace mivo
