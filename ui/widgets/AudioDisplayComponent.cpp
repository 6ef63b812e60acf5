#include "ui/widgets/AudioDisplayComponent.h"

namespace mivo
{
namespace
{
MivoAudioThumbnail::LookAndFeelMethods* thumbnailMethods(MivoAudioThumbnail* t)
{
    auto& l = t != nullptr ? t->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();
    return dynamic_cast<MivoAudioThumbnail::LookAndFeelMethods*>(&l);
}
} // namespace

using SampleArea = AudioDisplayComponent::SampleArea;

AudioDisplayComponent::AudioDisplayComponent() : thumbnail(std::make_unique<MivoAudioThumbnail>())
{
    formatManager.registerBasicFormats();
    thumbnail->setLookAndFeel(&laf);
    addAndMakeVisible(*thumbnail);
}

AudioDisplayComponent::~AudioDisplayComponent()
{
    masterReference.clear();
    areas.clear();
    thumbnail->setLookAndFeel(nullptr);
    thumbnail = nullptr;
}

SampleArea* AudioDisplayComponent::addArea()
{
    auto* a = areas.add(new SampleArea(areas.size(), *this));
    addAndMakeVisible(a);
    return a;
}

int AudioDisplayComponent::getTotalSampleCount() const
{
    // Rounded: the length went through seconds and would truncate 50 samples to 49.
    return juce::roundToInt(getSampleRate() * thumbnail->getTotalLength());
}

void AudioDisplayComponent::addAreaListener(Listener* l)
{
    if (l != nullptr)
        areaListeners.addIfNotAlreadyThere(l);
}

void AudioDisplayComponent::notifyAreaChange()
{
    const int index = areas.indexOf(activeArea);

    for (int i = areaListeners.size(); --i >= 0;)
        areaListeners[i]->areaRangeChanged(this, index);

    repaint();
}

void AudioDisplayComponent::setPlayPosition(double p)
{
    if (playPosition.exchange(p) == p)
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
        repaint();
    else
        juce::MessageManager::callAsync([safe = juce::WeakReference<AudioDisplayComponent>(this)] {
            if (safe != nullptr)
                safe->repaint();
        });
}

void AudioDisplayComponent::layoutAreas(SampleArea* areaToSkip)
{
    for (auto* a : areas)
    {
        if (a == areaToSkip)
            continue;

        const int x1 = a->xForSample(a->sampleRange.getStart());
        const int x2 = a->xForSample(a->sampleRange.getEnd());
        a->leftEdge->setTooltip(juce::String(a->sampleRange.getStart()));
        a->rightEdge->setTooltip(juce::String(a->sampleRange.getEnd()));

        if (a->areaIndex == 0)
        {
            thumbnail->setDisabledMargins(x1, thumbnail->getWidth() - x2);
            thumbnail->repaint();
        }

        // Nested areas sit in their parent area's coordinates.
        const int offset = a->getOffsetInDisplay();
        a->setBounds(x1 - offset, 0, x2 - x1, getHeight());
    }

    repaint();
}

void AudioDisplayComponent::resized()
{
    thumbnail->setBounds(getLocalBounds());
    thumbnail->resized();
    layoutAreas(nullptr);
    pullRanges(nullptr);
}

void AudioDisplayComponent::mouseMove(const juce::MouseEvent& e)
{
    if (getWidth() > 0)
        hoverSample = (float) e.x / (float) getWidth() * (float) (int) (getSampleRate() * thumbnail->getTotalLength());
}

void AudioDisplayComponent::paintOverChildren(juce::Graphics& g)
{
    if (thumbnail->getTotalLength() == 0.0)
        return;

    const int total = getTotalSampleCount();

    if (total > 0 && getWidth() / total >= 10 && ! areas.isEmpty())
    {
        g.setColour(juce::Colour(0x0dffffff));

        for (int i = 0; i < total; ++i)
            g.fillRect(areas[0]->xForSample(i), 0, 1, getHeight());
    }

    drawPlayPosition(g);
}

void AudioDisplayComponent::drawPlayPosition(juce::Graphics& g)
{
    auto* a = getArea(0);

    if (playPosition.load() <= 0.0 || a == nullptr || a->getWidth() <= 0)
        return;

    const double p = juce::jlimit(0.0, 1.0, playPosition.load());
    playPosition = p;

    if (auto* l = thumbnailMethods(thumbnail.get()))
        l->drawThumbnailRuler(g, *thumbnail, (int) ((double) a->getX() + p * (double) a->getWidth()));
}

//==============================================================================
SampleArea::SampleArea(int index, AudioDisplayComponent& parent) : parentWaveform(parent), areaIndex(index)
{
    leftEdge = std::make_unique<AreaEdge>(this, juce::ResizableEdgeComponent::leftEdge);
    rightEdge = std::make_unique<AreaEdge>(this, juce::ResizableEdgeComponent::rightEdge);

    for (auto* e : { leftEdge.get(), rightEdge.get() })
    {
        addAndMakeVisible(e);
        e->setLookAndFeel(&edgeLaf);
        e->addMouseListener(this, false);
    }

    setInterceptsMouseClicks(false, true);
    setEditable(false);
}

SampleArea::~SampleArea()
{
    for (auto* e : { leftEdge.get(), rightEdge.get() })
    {
        e->removeMouseListener(this);
        e->setLookAndFeel(nullptr);
    }

    if (parentWaveform.activeArea == this)
        parentWaveform.activeArea = nullptr;
}

int SampleArea::sampleAtX(int x) const
{
    const int w = parentWaveform.getWidth();
    return w > 0 ? (int) ((double) parentWaveform.getTotalSampleCount() * x / w) : 0;
}

int SampleArea::xForSample(int sample) const
{
    // A one-sample file has no second position to divide by.
    const int total = parentWaveform.getTotalSampleCount();

    if (total <= 1)
        return 0;

    return juce::roundToInt(parentWaveform.getWidth() * juce::jmin((double) sample / (double) (total - 1), 1.0));
}

void SampleArea::setSampleRange(juce::Range<int> r)
{
    sampleRange = r;
    repaint();
}

void SampleArea::setEditable(bool enabled)
{
    editable = enabled;
    leftEdge->setInterceptsMouseClicks(enabled, false);
    rightEdge->setInterceptsMouseClicks(enabled, false);
    repaint();
}

void SampleArea::setLimits(juce::Range<int> startSamples, juce::Range<int> endSamples)
{
    if (startSamples.isEmpty() && endSamples.isEmpty())
    {
        hasLimits = false;
        return;
    }

    hasLimits = true;
    const int s = xForSample(startSamples.getStart());
    startLimits = { s, juce::jmax(s, xForSample(startSamples.getEnd())) };
    const int e = xForSample(endSamples.getStart());
    endLimits = { e, juce::jmax(e, xForSample(endSamples.getEnd())) };
}

void SampleArea::setCurveExponent(float e)
{
    curveExponent = juce::jlimit(0.125f, 16.0f, e);
    repaint();
}

void SampleArea::setFadeOut(bool shouldFadeOut)
{
    fadeOut = shouldFadeOut;
    repaint();
}

int SampleArea::getOffsetInDisplay() const
{
    auto* parentArea = dynamic_cast<SampleArea*>(getParentComponent());
    return parentArea != nullptr ? parentArea->getX() + parentArea->getOffsetInDisplay() : 0;
}

void SampleArea::applyLimits()
{
    // Worked out in the display's coordinates, also for an area nested in another one.
    const int offset = getOffsetInDisplay();
    const int x = getX() + offset, right = getRight() + offset, w = getWidth(), h = getHeight();
    const int displayWidth = parentWaveform.getWidth();

    auto setBounds = [this, offset](int nx, int ny, int nw, int nh) { juce::Component::setBounds(nx - offset, ny, nw, nh); };

    if (w < 16)
        setBounds(pressedLeftEdge ? right - 16 : x, 0, 16, h);

    if (x < 0)
        setBounds(0, 0, right, h);

    if (right > displayWidth)
        setBounds(x, 0, displayWidth - x, h);

    if (! hasLimits)
        return;

    if (x < startLimits.getStart())
        setBounds(startLimits.getStart(), 0, right - startLimits.getStart(), h);
    else if (x > startLimits.getEnd())
        setBounds(startLimits.getEnd(), 0, right - startLimits.getEnd(), h);
    else if (right < endLimits.getStart())
        setBounds(x, 0, endLimits.getStart() - x, h);
    else if (right > endLimits.getEnd())
        setBounds(x, 0, endLimits.getEnd() - x, h);
}

void SampleArea::mouseDown(const juce::MouseEvent& e)
{
    widthAtPress = getWidth();
    pressedLeftEdge = e.eventComponent == leftEdge.get();
    parentWaveform.setActiveArea(this);
}

void SampleArea::mouseDrag(const juce::MouseEvent&)
{
    applyLimits();
    parentWaveform.layoutAreas(this);
}

void SampleArea::mouseUp(const juce::MouseEvent& e)
{
    applyLimits();
    pressedLeftEdge = e.eventComponent == leftEdge.get();

    if (getWidth() == widthAtPress)
        return;

    const int offset = getOffsetInDisplay();

    if (pressedLeftEdge)
    {
        const int start = sampleAtX(getX() + offset);
        sampleRange = { start, juce::jmax(start, sampleRange.getEnd()) };
    }
    else
    {
        const int end = sampleAtX(getRight() + offset);
        sampleRange = { juce::jmin(sampleRange.getStart(), end), end };
    }

    parentWaveform.notifyAreaChange();
}

void SampleArea::resized()
{
    leftEdge->setBounds(0, 0, 8, getHeight());
    rightEdge->setBounds(getWidth() - 8, 0, 8, getHeight());
}

juce::Colour SampleArea::colourForIndex(int index)
{
    switch (index)
    {
        case 0: return juce::Colour(0xffffffff);
        case 1: return juce::Colour(0xff5e892f);
        case 2: return juce::Colour(0xff59a2b1);
        case 3: return juce::Colour(0xffcfc75c);
        default: return juce::Colour(0x00000000);
    }
}

void SampleArea::paint(juce::Graphics& g)
{
    const auto colour = colourForIndex(areaIndex);

    if (areaIndex != 3)
    {
        if (auto* l = thumbnailMethods(parentWaveform.getThumbnail()))
            l->drawThumbnailRange(g, *parentWaveform.getThumbnail(), getLocalBounds().toFloat(), areaIndex, colour, editable);

        return;
    }

    const float w = (float) getWidth(), h = (float) getHeight();
    juce::Path p;
    auto curveY = [&](float x) { return h - std::pow(x / w, curveExponent) * h; };

    if (! fadeOut)
    {
        p.startNewSubPath(0.0f, h);

        if (curveExponent == 1.0f)
            p.lineTo(w, 0.0f);
        else
            for (float x = 0.0f;; x += 3.0f)
            {
                p.lineTo(x, curveY(x));
                if (x + 3.0f >= w)
                    break;
            }

        p.lineTo(w, h);
    }
    else
    {
        if (curveExponent == 1.0f)
        {
            p.startNewSubPath(0.0f, 0.0f);
            p.lineTo(w, h);
        }
        else
        {
            p.startNewSubPath(w, h);
            for (float x = 0.0f;; x += 3.0f)
            {
                p.lineTo(w - x, curveY(x));
                if (x + 3.0f >= w)
                    break;
            }
        }

        p.lineTo(0.0f, h);
    }

    p.closeSubPath();
    g.setColour(colour.withAlpha(editable ? 0.1f : 0.05f));
    g.fillPath(p);
    g.setColour(colour.withAlpha((juce::uint8) 0x4c));
    g.strokePath(p, juce::PathStrokeType(1.0f));
}

void SampleArea::EdgeLookAndFeel::drawStretchableLayoutResizerBar(juce::Graphics& g, int w, int h, bool, bool isMouseOver,
                                                                  bool isMouseDragging)
{
    if (isMouseDragging)
    {
        g.fillAll(juce::Colour(0x4cffffff));
        g.setColour(juce::Colour(0xb2ffffff));
        g.fillRect(area.pressedLeftEdge ? 0 : w - 1, 0, 1, h);
        return;
    }

    g.fillAll(isMouseOver ? colourForIndex(area.areaIndex).withAlpha((juce::uint8) 0x33) : juce::Colours::transparentBlack);
}
} // namespace mivo
