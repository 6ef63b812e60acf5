/*
 * Keeps waveform displays in step with the tables of a broadcaster. A data event only raises an
 * atomic flag; the Updater's timer picks it up and calls updateWaveforms, which passes each table
 * to the displays registered for its index and has them rebuild their paths. A display can also
 * take its values from a ring buffer through refresh. It stores just a pointer to the values, so
 * that memory must stay valid until the next setTableValues. Displays and broadcasters check their
 * references to each other for null, as either may go first.
 */
#include "ui/widgets/WaveformComponent.h"

#include "modules/core/Processor.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace mivo
{
using Broadcaster = WaveformComponent::Broadcaster;

//==============================================================================
bool Broadcaster::BroadcasterPropertyObject::validateInt(const juce::Identifier& id, int& value) const
{
    // The length and channel count are fixed: 2 channels are corrected to 1 and reported as
    // changed, while 1 returns false. Other properties keep their value and return true.
    const int wanted = id == MIVO_STATIC_ID("BufferLength") ? tableLength : id == MIVO_STATIC_ID("NumChannels") ? 1 : value;
    const bool changed = wanted != value;
    value = wanted;
    return id == MIVO_STATIC_ID("BufferLength") || id == MIVO_STATIC_ID("NumChannels") ? changed : true;
}

void Broadcaster::BroadcasterPropertyObject::postProcessReadBuffer(juce::AudioSampleBuffer& b)
{
    // Replaces the first channel of the copy with the broadcaster's waveform 0; once the
    // broadcaster is gone the copy stays as it is.
    auto* owner = broadcaster.get();

    if (owner == nullptr || b.getNumChannels() == 0)
        return;

    const float* table = nullptr;
    int numValues = 0;
    float normalize = 1.0f;
    owner->getWaveformTable(0, &table, numValues, normalize);

    // Another length leaves the copy as it was read.
    if (table != nullptr && numValues == tableLength && b.getNumSamples() >= tableLength)
        juce::FloatVectorOperations::copy(b.getWritePointer(0), table, tableLength);
}

juce::Path Broadcaster::BroadcasterPropertyObject::createPath(juce::Range<int>, juce::Range<float>,
                                                              juce::Rectangle<float> targetBounds, double startValue) const
{
    juce::Path path;
    auto* owner = broadcaster.get();

    if (owner == nullptr)
        return path;

    const float* table = nullptr;
    int numValues = 0;
    float normalize = 1.0f;
    owner->getWaveformTable(0, &table, numValues, normalize);

    path.startNewSubPath(0.0f, 0.0f);
    // These starts draw nothing but make the bounds reach from 0 to -1, so a waveform that uses
    // only part of that range is not stretched to the full height by the scaling below.
    path.startNewSubPath(0.0f, -1.0f);
    path.startNewSubPath(0.0f, (float) -startValue);

    // Values are negated because y grows downwards on screen.
    for (int i = 0; table != nullptr && i < numValues; ++i)
        path.lineTo((float) i, -table[i]);

    // Scaling divides by the size of the path, so one without width, such as that of a single
    // value, is returned unscaled.
    if (const auto b = path.getBounds(); targetBounds.getWidth() > 0.0f && targetBounds.getHeight() > 0.0f
                                         && b.getWidth() > 0.0f && b.getHeight() > 0.0f)
        path.scaleToFit(targetBounds.getX(), targetBounds.getY(), targetBounds.getWidth(), targetBounds.getHeight(), false);

    return path;
}

//==============================================================================
Broadcaster::Updater::Updater(Broadcaster& owner) : parent(owner)
{
    startTimer(intervalMs);
}

Broadcaster::Updater::~Updater()
{
    closeTimer();
}

void Broadcaster::Updater::onComplexDataEvent(ComplexDataUIUpdaterBase::EventType type, juce::var)
{
    // A burst of events between two ticks costs just one rebuild. A moving display position is
    // ignored, since it leaves the waveform itself unchanged.
    if (type != ComplexDataUIUpdaterBase::EventType::DisplayPosition)
        changed.store(true);
}

void Broadcaster::Updater::timerCallback()
{
    // The flag is read and cleared in one step, before the update, so an event that arrives during
    // the update is kept for the next tick.
    if (changed.exchange(false))
        parent.updateWaveforms();
}

//==============================================================================
Broadcaster::Broadcaster() = default;

Broadcaster::~Broadcaster()
{
    // Turns the weak references to this object null before its members are destroyed.
    masterReference.clear();
}

void Broadcaster::setTimersSuspended(bool shouldBeSuspended)
{
    updater.setSuspended(shouldBeSuspended);
}

void Broadcaster::updateWaveforms()
{
    for (int i = 0; i < getNumWaveforms(); ++i)
    {
        const float* table = nullptr;
        int numValues = 0;
        float normalize = 1.0f;
        getWaveformTable(i, &table, numValues, normalize);

        for (auto& d : displays)
        {
            if (auto* c = d.get(); c != nullptr && c->getWaveformIndex() == i)
            {
                c->setTableValues(table, numValues, normalize);
                c->rebuildPath();
            }
        }
    }
}

void Broadcaster::connectToComplexData(ComplexDataUIBase* data, bool shouldConnect)
{
    if (data == nullptr)
        return;

    if (! shouldConnect)
    {
        // Only the listener is removed; a property object installed earlier is left in place and
        // checks its reference to the broadcaster before use.
        data->removeEventListener(&updater);
        return;
    }

    data->addEventListener(&updater);

    if (auto* rb = dynamic_cast<SimpleRingBuffer*>(data))
        rb->setPropertyObject(new BroadcasterPropertyObject(this));
}

void Broadcaster::addDisplay(WaveformComponent* c)
{
    if (c != nullptr && ! displays.contains(c))
        displays.add(c);
}

void Broadcaster::removeDisplay(WaveformComponent* c)
{
    displays.removeAllInstancesOf(c);
    // Entries whose display has been deleted are dropped on the same occasion.
    displays.removeAllInstancesOf(nullptr);
}

//==============================================================================
WaveformComponent::WaveformComponent(Processor* module, int waveformIndex) : index(waveformIndex), processor(module)
{
    setColour(RingBufferComponentBase::bgColour, juce::Colour(0x00000000));
    setColour(RingBufferComponentBase::fillColour, juce::Colours::white.withAlpha((juce::uint8) 0x80));
    setColour(RingBufferComponentBase::lineColour, juce::Colours::white);

    if (module != nullptr)
    {
        module->addChangeListener(this);

        // A module that is no broadcaster still reports its bypass state, but supplies no table.
        if (auto* b = dynamic_cast<Broadcaster*>(module))
        {
            broadcaster = b;
            b->addDisplay(this);

            const float* table = nullptr;
            int numValues = 0;
            float normalize = 1.0f;
            b->getWaveformTable(index, &table, numValues, normalize);
            setTableValues(table, numValues, normalize);
        }
    }

    // Painting is cached in an image, so a changed path shows only after a repaint, which
    // rebuildPath asks for.
    setBufferedToImage(true);
}

WaveformComponent::~WaveformComponent()
{
    if (auto* b = broadcaster.get())
        b->removeDisplay(this);

    if (auto* p = processor.get())
        p->removeChangeListener(this);

    masterReference.clear();
}

void WaveformComponent::setTableValues(const float* values, int numValues, float normalizeFactor)
{
    tableValues = values;
    // A null pointer forces the length to 0, so a length above 0 guarantees readable values;
    // rebuildPath relies on this and tests the length alone.
    tableLength = values != nullptr ? juce::jmax(0, numValues) : 0;
    normalizeValue = normalizeFactor;
}

void WaveformComponent::setBypassed(bool shouldBeBypassed)
{
    if (bypassed != shouldBeBypassed)
    {
        bypassed = shouldBeBypassed;
        rebuildPath();
    }
}

void WaveformComponent::changeListenerCallback(SafeChangeBroadcaster*)
{
    // The state is read from the processor rather than from the sender, and setBypassed ignores a
    // notification that did not change it.
    if (auto* p = processor.get())
        setBypassed(p->isBypassed());
}

void WaveformComponent::rebuildPath()
{
    path.clear();

    if (bypassed)
    {
        repaint();
        return;
    }

    auto* b = broadcaster.get();

    if (b == nullptr)
        return;

    if (tableLength == 0)
    {
        repaint();
        return;
    }

    const auto w = getWidth();
    const auto h = (float) getHeight();
    const auto half = h / 2.0f;
    path.startNewSubPath(0.0f, half);

    for (int x = 0; x < w; ++x)
    {
        // With 256 values on 200 pixels, x = 1 gives 1.28: value 1, plus 0.28 of the step to value
        // 2 when interpolating. As x stays below w, the index stays inside the table, and a width
        // of 0 never reaches the division.
        const auto position = (double) x * tableLength / w;
        const auto i = (int) position;
        auto v = tableValues[i];

        // The step after the last value leads back to the first.
        if (b->interpolate)
        {
            const auto next = tableValues[(i + 1) % tableLength];
            v = (float) (v + (next - v) * (position - i));
        }

        v = b->scaleFunction ? b->scaleFunction(v) : v;
        // One pixel is kept free at the top and bottom: at height 102 a scaled value of 1 lands on
        // 51 - 50 = 1 and -1 on 101.
        path.lineTo((float) x, half - v * normalizeValue * (h - 2.0f) / 2.0f);
    }

    // The path ends on the middle line where it began, so filling it covers the area between the
    // curve and that line.
    path.lineTo((float) w, half);
    repaint();
}

void WaveformComponent::refresh()
{
    if (rb == nullptr)
        return;

    {
        const juce::ScopedLock sl(rb->getReadBufferLock());
        const auto& read = rb->getReadBuffer();
        // A buffer without channels passes null, which ends in an empty path.
        setTableValues(read.getNumChannels() > 0 ? read.getReadPointer(0) : nullptr, read.getNumSamples(), 1.0f);
    }

    rebuildPath();
}

void WaveformComponent::paint(juce::Graphics& g)
{
    if (! useOwnColours)
    {
        auto& m = getDrawingMethods();
        m.drawAnalyserBackground(g, *this, getLocalBounds().toFloat());
        m.drawAnalyserPath(g, *this, path);
        return;
    }

    g.fillAll(findColour(RingBufferComponentBase::bgColour));
    g.setColour(findColour(RingBufferComponentBase::fillColour));
    g.fillPath(path);
    g.setColour(findColour(RingBufferComponentBase::lineColour));
    g.strokePath(path, juce::PathStrokeType(2.0f));
}
} // namespace mivo
