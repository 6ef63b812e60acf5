#pragma once

#include "modules/midi/MidiPlayerBaseType.h"
#include "ui/lookandfeel/LookAndFeels.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** A loop recorder on a MIDI player: a row to choose the loop length and to add, clear or undo
    loops, above the notes of the current sequence, the recorded take and the position. */
class MidiLooper : public juce::Component,
                   public MidiPlayerBaseType,
                   public juce::Timer,
                   public juce::ComboBox::Listener,
                   public juce::Button::Listener
{
public:
    static juce::Identifier getStaticId();
    static constexpr int preferredHeight = 92;
    static constexpr int rowHeight = 32;

    explicit MidiLooper(MidiPlayer* player);
    ~MidiLooper() override;

    int getPreferredHeight() const override { return preferredHeight; }

    void sequenceLoaded(MivoMidiSequence::Ptr) override { repaint(); }
    void sequencesCleared() override { repaint(); }

    void timerCallback() override;
    void comboBoxChanged(juce::ComboBox* box) override;
    void buttonClicked(juce::Button* b) override;

    void resized() override;
    void paint(juce::Graphics& g) override;

    /** The rectangles of the take that lie wholly under the notes (see paint). */
    static juce::RectangleList<float> getCoveredRectangles(const juce::RectangleList<float>& existing,
                                                           const juce::RectangleList<float>& take);

    /** The note area: everything below the row. */
    juce::Rectangle<float> getSequenceArea() const;
    juce::RectangleList<float> getExistingRectangles() const;
    juce::RectangleList<float> getTakeRectangles() const;
    float getPositionLineX() const;

    juce::ComboBox& getLengthSelector() noexcept { return lengthSelector; }
    juce::TextButton& getClearButton() noexcept { return clearButton; }
    juce::TextButton& getAddButton() noexcept { return addButton; }
    juce::TextButton& getUndoButton() noexcept { return undoButton; }

private:
    BlackTextButtonLookAndFeel buttonLookAndFeel;
    int loopCounter = 1;
    juce::ComboBox lengthSelector { "Loop Length" };
    juce::TextButton clearButton { "Clear" };
    juce::TextButton addButton { "Add" };
    juce::TextButton undoButton { "Undo" };
};
} // namespace mivo
