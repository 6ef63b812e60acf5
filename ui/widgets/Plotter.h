#pragma once

#include "modules/modulators/ModulationPlotSink.h"
#include "ui/widgets/PopupLookAndFeel.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace mivo
{
/** The scrolling plot of a modulator's output. The modulator hands over values from any one
    thread through a single-producer queue; a 30 ms timer moves them into the display buffer
    (one second at 5512 samples by default) and averages two-pixel buckets into the path. A left
    click holds the value cursor, a right click offers "Freeze" and the time spans. */
class Plotter : public juce::Component,
                public juce::SettableTooltipClient,
                public ModulationPlotSink,
                private juce::Timer
{
public:
    enum Mode
    {
        unipolar = 0,
        pitch,
        bipolar
    };

    enum MenuIds
    {
        oneSecond = 1,
        twoSeconds = 2,
        fourSeconds = 4,
        freeze = 1024
    };

    static constexpr int backgroundColourId = 256;
    static constexpr int samplesPerSecond = 5512;
    static constexpr int queueCapacity = 8192;
    static constexpr int refreshIntervalMs = 30;

    Plotter();
    ~Plotter() override;

    /** Any one thread: copies what fits into the queue (capacity minus one); the rest is dropped. */
    void addValues(const float* data, int startIndex, int numValues) override;

    /** Message thread: writes straight into the display buffer, wrapping at its end. */
    void addValuesToDisplay(const float* data, int numValues);

    void setMode(int newMode) { mode = newMode; }
    int getMode() const noexcept { return mode; }
    void setFont(juce::Font f) { font = std::move(f); }

    /** The block's average mapped by mode (pitch: octaves of a ratio, bipolar: -1..1 to 0..1) and
        clamped to 0..1; non-finite and denormal results give 0. */
    static float getAverage(const float* data, int numValues, int mode);

    /** The text of a value; by default the value times 100, rounded, followed by "%". */
    std::function<juce::String(float)> valueToText;

    /** Drains the queue into the display buffer and rebuilds the path (the timer's work). */
    void rebuildPath();

    /** What a choice of the right-click menu does. */
    void handleMenuResult(int result);
    juce::PopupMenu createMenu() const;

    bool isRunning() const noexcept { return running; }
    bool isHoldingCursor() const noexcept { return holdCursor; }
    juce::Point<int> getMousePosition() const noexcept { return mousePosition; }
    int getDisplayLength() const noexcept { return displayBuffer.getNumSamples(); }
    int getDisplayPosition() const noexcept { return displayPosition; }
    int getNumQueuedValues() const noexcept { return fifo.getNumReady(); }
    const juce::AudioSampleBuffer& getDisplayBuffer() const noexcept { return displayBuffer; }
    const juce::Path& getPath() const noexcept { return path; }

    void paint(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;

private:
    void timerCallback() override { rebuildPath(); }
    void writeToDisplay(const float* data, int numValues);

    PopupLookAndFeel menuLookAndFeel;
    juce::Font font;
    juce::Path path;
    juce::Point<int> mousePosition;
    bool holdCursor = false;
    int mode = unipolar;

    juce::AbstractFifo fifo { queueCapacity };
    juce::HeapBlock<float> fifoData { (size_t) queueCapacity, true };
    juce::HeapBlock<float> drained { (size_t) queueCapacity, true };

    bool running = true;
    juce::AudioSampleBuffer displayBuffer { 1, samplesPerSecond };
    int displayPosition = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE(Plotter)
};
} // namespace mivo
