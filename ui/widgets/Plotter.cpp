/*
 * Plots a stream of values that crosses from a producing thread to the message thread. addValues
 * touches nothing but the queue and its storage; the timer's rebuildPath drains that queue into a
 * circular display buffer and turns the buffer into a filled path, which paint draws. Position,
 * length and contents of the display buffer belong together, so a new time span resets all three.
 * The menu answers asynchronously, hence the weak reference to the plotter.
 */
#include "ui/widgets/Plotter.h"

#include <cmath>

namespace mivo
{
Plotter::Plotter() : font(juce::Font("Lato", 14.0f, juce::Font::bold))
{
    valueToText = [](float v) { return juce::String(juce::roundToInt(v * 100.0f)) + "%"; };

    setName("Plotter");
    setColour(backgroundColourId, juce::Colour(0x00000000));
    setColour(1, juce::Colour(0x88ffffff));
    setColour(2, juce::Colour(0x44ffffff));
    setColour(3, juce::Colours::white);
    displayBuffer.clear();
    setSize(380, 200);
    startTimer(refreshIntervalMs);
}

Plotter::~Plotter()
{
    // Empties the weak references first, so a menu that is still open finds a null plotter when it
    // reports its result.
    masterReference.clear();
}

void Plotter::addValues(const float* data, int startIndex, int numValues)
{
    if (data == nullptr || numValues <= 0)
        return;

    // The scope must outlive both copies: its destructor advances the write position, and that is
    // what makes the new values visible to the reader.
    const auto scope = fifo.write(juce::jmin(numValues, fifo.getFreeSpace()));

    if (scope.blockSize1 > 0)
        juce::FloatVectorOperations::copy(fifoData + scope.startIndex1, data + startIndex, scope.blockSize1);

    // Second part of a write that ran past the end of fifoData; it goes to the start of the
    // storage and continues in data after blockSize1 values.
    if (scope.blockSize2 > 0)
        juce::FloatVectorOperations::copy(fifoData + scope.startIndex2, data + startIndex + scope.blockSize1, scope.blockSize2);
}

void Plotter::addValuesToDisplay(const float* data, int numValues)
{
    if (data != nullptr && numValues > 0)
        writeToDisplay(data, numValues);
}

void Plotter::writeToDisplay(const float* data, int numValues)
{
    const int n = displayBuffer.getNumSamples();

    if (n == 0)
        return;

    auto* d = displayBuffer.getWritePointer(0);

    for (int i = 0; i < numValues; ++i)
    {
        d[displayPosition] = data[i];
        // After a write, displayPosition points at the oldest value. If more than n values arrive,
        // the later ones overwrite the earlier ones and the last n remain.
        displayPosition = (displayPosition + 1) % n;
    }
}

float Plotter::getAverage(const float* data, int numValues, int mode)
{
    if (data == nullptr || numValues <= 0)
        return 0.0f;

    double sum = 0.0;

    for (int i = 0; i < numValues; ++i)
        sum += data[i];

    auto v = (float) (sum / numValues);

    if (mode == pitch)
        v = (std::log2(v) + 1.0f) * 0.5f;
    else if (mode == bipolar)
        v = (v + 1.0f) * 0.5f;

    // log2 of silence or a negative ratio, and denormals, draw as the bottom line.
    if (! std::isfinite(v) || (v != 0.0f && ! std::isnormal(v)))
        return 0.0f;

    return juce::jlimit(0.0f, 1.0f, v);
}

void Plotter::rebuildPath()
{
    // Takes everything that is ready; drained is as large as the queue, so it fits. The slots
    // return to the producer when scope is destroyed at the end of the method.
    const auto scope = fifo.read(fifo.getNumReady());
    int numDrained = 0;

    for (auto [start, size] : { std::pair { scope.startIndex1, scope.blockSize1 }, std::pair { scope.startIndex2, scope.blockSize2 } })
    {
        if (size > 0)
        {
            juce::FloatVectorOperations::copy(drained + numDrained, fifoData + start, size);
            numDrained += size;
        }
    }

    writeToDisplay(drained, numDrained);

    const int n = displayBuffer.getNumSamples();
    const int w = getWidth();
    const auto h = (float) getHeight();

    path.clear();
    // Starting and ending on the bottom edge makes the curve a closed area that fillPath can fill;
    // without samples or width just the baseline remains.
    path.startNewSubPath(0.0f, h);

    if (n > 0 && w > 0)
    {
        const auto* d = displayBuffer.getReadPointer(0);
        // With 5512 samples on 380 pixels a bucket is round(29.01) = 29 samples for two pixels.
        const int bucket = juce::jmax(1, juce::roundToInt(2.0 * n / w));

        for (int x = 0; x < w; x += 2)
        {
            // Counting from displayPosition puts the oldest value at the left edge and the newest
            // at the right.
            const int start = (displayPosition + juce::roundToInt((double) x * n / w)) % n;
            // A bucket that would cross the end of the buffer is cut there, since getAverage reads
            // one contiguous block. The modulo keeps start below n, so at least one sample is
            // left.
            const int size = juce::jmin(bucket, n - start);
            path.lineTo((float) x, h - h * getAverage(d + start, size, mode));
        }
    }

    path.lineTo((float) w, h);
    path.closeSubPath();
    repaint();
}

juce::PopupMenu Plotter::createMenu() const
{
    juce::PopupMenu m;
    const int length = displayBuffer.getNumSamples();
    m.addItem(freeze, "Freeze", true, ! running);
    m.addItem(oneSecond, "1 Second", true, length == samplesPerSecond);
    m.addItem(twoSeconds, "2 Seconds", true, length == 2 * samplesPerSecond);
    m.addItem(fourSeconds, "4 Seconds", true, length == 4 * samplesPerSecond);
    return m;
}

void Plotter::handleMenuResult(int result)
{
    if (result == freeze)
    {
        running = ! running;

        if (running)
            startTimer(refreshIntervalMs);
        else
            stopTimer();

        return;
    }

    // These ids equal their number of seconds, so choosing 4 gives 4 * 5512 = 22048 samples. A
    // dismissed menu reports 0 and changes nothing.
    if (result == oneSecond || result == twoSeconds || result == fourSeconds)
    {
        displayBuffer.setSize(1, result * samplesPerSecond);
        displayBuffer.clear();
        // An old position could lie beyond the end of a shorter buffer.
        displayPosition = 0;
    }
}

void Plotter::paint(juce::Graphics& g)
{
    if (! findColour(backgroundColourId).isTransparent())
        g.fillAll(findColour(backgroundColourId));

    const auto bounds = getLocalBounds();
    g.setFont(font);
    g.setColour(findColour(3));
    g.drawText(valueToText(1.0f), bounds, juce::Justification::topRight);
    g.drawText(valueToText(mode == unipolar ? 0.0f : -1.0f), bounds, juce::Justification::bottomRight);

    if (mode != unipolar)
        g.fillRect(0, getHeight() / 2, getWidth(), 1);

    g.setGradientFill(juce::ColourGradient(findColour(1), 0.0f, 0.0f, findColour(2), 0.0f, (float) getHeight(), false));
    g.fillPath(path);

    // The origin doubles as "no cursor", the value mouseExit restores.
    if (mousePosition == juce::Point<int>())
        return;

    const auto f = (float) mousePosition.y / (float) juce::jmax(1, getHeight());
    // At y = 50 of 200, f is 0.25: unipolar reads 0.75, the other modes 0.5.
    const auto text = valueToText(mode == unipolar ? 1.0f - f : 1.0f - 2.0f * f);
    const auto boxWidth = font.getStringWidth(text) + 20;
    const auto boxHeight = juce::roundToInt(font.getHeight()) + 4;
    const auto box = juce::Rectangle<int>(boxWidth, boxHeight)
                         .withCentre({ mousePosition.x, mousePosition.y - 10 - boxHeight / 2 })
                         .constrainedWithin(bounds);

    g.setColour(findColour(1));
    g.fillRect(box);
    g.setColour(findColour(3));
    g.drawText(text, box, juce::Justification::centred);
}

void Plotter::mouseMove(const juce::MouseEvent& e)
{
    if (! holdCursor)
        mousePosition = e.getPosition();

    repaint();
}

void Plotter::mouseExit(const juce::MouseEvent&)
{
    if (! holdCursor)
        mousePosition = {};

    repaint();
}

void Plotter::mouseDown(const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        auto menu = createMenu();
        menu.setLookAndFeel(&menuLookAndFeel);
        juce::WeakReference<Plotter> safeThis(this);

        PopupLookAndFeel::showAtComponent(menu, this, false, [safeThis](int result) {
            if (auto* p = safeThis.get())
                p->handleMenuResult(result);
        });

        return;
    }

    holdCursor = ! holdCursor;
}
} // namespace mivo
