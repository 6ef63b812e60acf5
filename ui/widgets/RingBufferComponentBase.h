#pragma once

#include "toolkit/complex_data/SimpleRingBuffer.h"
#include "ui/widgets/GlobalMivoLookAndFeel.h"
#include "ui/widgets/ComplexDataEditorBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** The base of every display that draws a ring buffer (modulation plotter, envelope graph,
    analysers): it keeps the displayed buffer, listens to its events and draws through the
    drawing interface below. The display is the component itself, so that its drawing hooks
    see its bounds and colours.

    Events refresh the display on the message thread; from any other thread the refresh is
    posted with a weak reference and skipped when the display is gone.
*/
class RingBufferComponentBase : public juce::Component,
                                public ComplexDataUIBase::EditorBase,
                                public ComplexDataUIUpdaterBase::EventListener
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

        virtual void drawAnalyserBackground(juce::Graphics& g, RingBufferComponentBase& display,
                                            juce::Rectangle<float> area);
        virtual void drawAnalyserPath(juce::Graphics& g, RingBufferComponentBase& display, const juce::Path& path);

        /** Rectangles of a line index 0 (opaque) to 5 (alpha 0.05) in the fill colour. */
        virtual void drawGridLines(juce::Graphics& g, RingBufferComponentBase& display,
                                   const juce::RectangleList<float>& rectangles, int lineIndex);
        virtual void drawAnalyserGrid(juce::Graphics& g, RingBufferComponentBase& display, const juce::Path& grid);
    };

    class DefaultLookAndFeel : public GlobalMivoLookAndFeel,
                               public LookAndFeelMethods
    {
    };

    RingBufferComponentBase();
    ~RingBufferComponentBase() override;

    /** Keeps the object when it is a ring buffer (drawing from none otherwise) and refreshes. */
    void bindDataObject(ComplexDataUIBase* data) override;

    /** Rebuilds what is drawn from the buffer's read copy. */
    virtual void refresh() = 0;

    /** The colour of an id when the component has none of its own: transparent background,
        white fill at alpha 0x0d, white lines at alpha 0xe6. */
    virtual juce::Colour getDefaultColour(int colourId) const;

    /** The component's own colour for the id, else its default one. */
    virtual juce::Colour getColourForAnalyserBase(int colourId) const;

    /** Hands the event to handleComplexDataEvent() on the message thread. */
    void onComplexDataEvent(ComplexDataUIUpdaterBase::EventType type, juce::var value) override;

    /** Message thread: refreshes for every event unless a display needs more. */
    virtual void handleComplexDataEvent(ComplexDataUIUpdaterBase::EventType, const juce::var&) { refresh(); }

    SimpleRingBuffer* getRingBuffer() const noexcept { return rb.get(); }

    /** The drawing interface of the component's look-and-feel, else of the special one, else the
        defaults. */
    LookAndFeelMethods& getDrawingMethods();

    /** The alpha of a line index; indices outside 0 to 5 are clamped. */
    static float getAlphaForAge(int index);

protected:
    SimpleRingBuffer::Ptr rb;

private:
    LookAndFeelMethods fallbackMethods;

    JUCE_DECLARE_WEAK_REFERENCEABLE(RingBufferComponentBase)
};
} // namespace mivo
