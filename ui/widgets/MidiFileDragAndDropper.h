#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** The drop area for MIDI files of a MIDI player: what its drawing reads. The player's
    subsystem adds the sequence handling and the drag-and-drop. */
class MidiFileDragAndDropper : public juce::Component
{
public:
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        /** Fills the context in the area's background colour, outlines the area 3 pixels thick
            while hovered and draws the text centred. */
        virtual void drawMidiDropper(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text,
                                     MidiFileDragAndDropper& dropper);
    };

    static constexpr const char* emptyText = "Drop MIDI file here";
    static constexpr const char* loadedText = "Drop MIDI file or Drag to external target";

    /** A file or an item of the engine's drag-and-drop is over the area. */
    bool hover = false;

    /** The area holds a sequence (and offers it to drag out). */
    bool active = false;

    /** The sequence is being dragged to an outside target. */
    bool externalDrag = false;

    juce::Font font;

    juce::String getText() const { return active ? loadedText : emptyText; }
};
} // namespace mivo
