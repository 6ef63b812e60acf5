/*
 * Keeps a ring-buffer display bound to its data and resolves the colours it is drawn in.
 * bindDataObject() swaps the buffer held in rb and refreshes. Later events arrive in
 * onComplexDataEvent(), which brings them to the message thread and ends in
 * handleComplexDataEvent(). The drawing hooks receive the display as an argument and ask it for
 * colours, so one look-and-feel can draw displays that differ in colour.
 */
#include "ui/widgets/RingBufferComponentBase.h"

namespace mivo
{
void RingBufferComponentBase::LookAndFeelMethods::drawAnalyserBackground(juce::Graphics& g,
                                                                        RingBufferComponentBase& display,
                                                                        juce::Rectangle<float> area)
{
    g.setColour(display.getColourForAnalyserBase(bgColour));
    g.fillRect(area);
}

void RingBufferComponentBase::LookAndFeelMethods::drawAnalyserPath(juce::Graphics& g,
                                                                  RingBufferComponentBase& display,
                                                                  const juce::Path& path)
{
    g.setColour(display.getColourForAnalyserBase(fillColour));
    g.fillPath(path);
}

void RingBufferComponentBase::LookAndFeelMethods::drawGridLines(juce::Graphics& g,
                                                               RingBufferComponentBase& display,
                                                               const juce::RectangleList<float>& rectangles,
                                                               int lineIndex)
{
    const auto alpha = getAlphaForAge(lineIndex);
    // Both ends are pinned before the cast to a byte, so it cannot wrap; an alpha of 0.2 gives 51.
    const auto byte = alpha <= 0.0f ? 0 : (alpha >= 1.0f ? 255 : juce::roundToInt(alpha * 255.0f));
    g.setColour(display.getColourForAnalyserBase(fillColour).withAlpha((juce::uint8) byte));
    g.fillRectList(rectangles);
}

void RingBufferComponentBase::LookAndFeelMethods::drawAnalyserGrid(juce::Graphics& g,
                                                                  RingBufferComponentBase& display,
                                                                  const juce::Path& grid)
{
    g.setColour(display.getColourForAnalyserBase(lineColour));
    g.strokePath(grid, juce::PathStrokeType(1.0f));
}

RingBufferComponentBase::RingBufferComponentBase()
{
    setSpecialLookAndFeel(new DefaultLookAndFeel(), true);
}

RingBufferComponentBase::~RingBufferComponentBase()
{
    if (rb != nullptr)
        rb->removeEventListener(this);

    // Turns the weak references held by posted events into null, so a call that is still queued
    // does nothing.
    masterReference.clear();
}

void RingBufferComponentBase::bindDataObject(ComplexDataUIBase* data)
{
    // The old buffer must be left before rb is overwritten. Binding the same buffer again removes
    // and re-adds the listener.
    if (rb != nullptr)
        rb->removeEventListener(this);

    // Null or another kind of data leaves rb null, and refresh() still runs, so its
    // implementations have to cope with having no buffer.
    rb = dynamic_cast<SimpleRingBuffer*>(data);

    if (rb != nullptr)
        rb->addEventListener(this);

    refresh();
}

juce::Colour RingBufferComponentBase::getDefaultColour(int colourId) const
{
    switch (colourId)
    {
        case fillColour: return juce::Colours::white.withAlpha((juce::uint8) 0x0d);
        case lineColour: return juce::Colours::white.withAlpha((juce::uint8) 0xe6);
        default: return juce::Colour(0x00000000);
    }
}

juce::Colour RingBufferComponentBase::getColourForAnalyserBase(int colourId) const
{
    // findColour() alone would fall through to the look-and-feel's colour and the display's own
    // default would not be reached.
    return isColourSpecified(colourId) ? findColour(colourId) : getDefaultColour(colourId);
}

void RingBufferComponentBase::onComplexDataEvent(ComplexDataUIUpdaterBase::EventType type, juce::var value)
{
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
    {
        handleComplexDataEvent(type, value);
        return;
    }

    // Type and value are copied into the posted call, since it runs after this method has
    // returned.
    juce::WeakReference<RingBufferComponentBase> safeThis(this);
    juce::MessageManager::callAsync([safeThis, type, value] {
        if (auto* d = safeThis.get())
            d->handleComplexDataEvent(type, value);
    });
}

RingBufferComponentBase::LookAndFeelMethods& RingBufferComponentBase::getDrawingMethods()
{
    // The special look-and-feel is the component's own unless something replaced it since.
    if (auto* m = dynamic_cast<LookAndFeelMethods*>(&getLookAndFeel()))
        return *m;

    if (auto* m = dynamic_cast<LookAndFeelMethods*>(getSpecialLookAndFeel()))
        return *m;

    return fallbackMethods;
}

float RingBufferComponentBase::getAlphaForAge(int index)
{
    static constexpr float alphas[] = { 1.0f, 0.5f, 0.3f, 0.2f, 0.1f, 0.05f };
    // Index -3 gives 1.0 and index 9 gives 0.05. The upper limit of 5 has to follow the length of
    // the table.
    return alphas[juce::jlimit(0, 5, index)];
}
} // namespace mivo
