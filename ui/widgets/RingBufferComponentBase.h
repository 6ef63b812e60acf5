#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** The base of the ring-buffer displays (analysers, oscilloscopes): what their drawing
    interface needs. The displays' subsystem adds the buffer and the path building. */
class RingBufferComponentBase : public juce::Component
{
public:
    enum ColourIds
    {
        bgColour = 12,
        fillColour = 13,
        lineColour = 14
    };

    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        virtual void drawOscilloscopeBackground(juce::Graphics& g, RingBufferComponentBase& display,
                                                juce::Rectangle<float> area);
        virtual void drawOscilloscopePath(juce::Graphics& g, RingBufferComponentBase& display, const juce::Path& path);

        /** Rectangles of an age index 0 (newest, opaque) to 5 (alpha 0.05) in the fill colour. */
        virtual void drawAnalyserRectList(juce::Graphics& g, RingBufferComponentBase& display,
                                          const juce::RectangleList<float>& rectangles, int index);
        virtual void drawGonioMeterDots(juce::Graphics& g, RingBufferComponentBase& display,
                                        const juce::RectangleList<float>& dots, int index)
        {
            drawAnalyserRectList(g, display, dots, index);
        }
        virtual void drawAnalyserGrid(juce::Graphics& g, RingBufferComponentBase& display, const juce::Path& grid);
    };

    /** The display's colour for one of its ids: its own when set, else its defaults. */
    virtual juce::Colour getColourForAnalyserBase(int colourId);

    /** The alpha of the rectangles of an age index; indices outside 0 to 5 are clamped. */
    static float getAlphaForAge(int index);
};
} // namespace mivo
