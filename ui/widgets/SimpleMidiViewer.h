#pragma once

#include "modules/midi/MidiPlayerBaseType.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** The notes of a MIDI player's current track as a piano-roll strip with the playback position;
    a click or drag while the player plays moves playback to the release point. */
class SimpleMidiViewer : public juce::Component,
                         public MidiPlayerBaseType,
                         public juce::Timer
{
public:
    static juce::Identifier getStaticId();
    static constexpr int preferredHeight = 80;

    explicit SimpleMidiViewer(MidiPlayer* player);
    ~SimpleMidiViewer() override;

    int getPreferredHeight() const override { return preferredHeight; }

    void sequenceLoaded(MivoMidiSequence::Ptr) override { rebuildRectangles(); }
    void sequencesCleared() override { rebuildRectangles(); }

    void rebuildRectangles();
    const juce::RectangleList<float>& getNoteRectangles() const noexcept { return noteRectangles; }

    /** The mouse position over the width while a button is down, else -1. */
    double getDragPosition() const noexcept { return dragPosition; }
    /** The x of the position line for the current size. */
    int getPositionLineX() const;

    void timerCallback() override { repaint(); }
    void resized() override { rebuildRectangles(); }
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

private:
    void setDragPosition(const juce::MouseEvent& e);

    double dragPosition = -1.0;
    bool wasPlaying = false;
    juce::RectangleList<float> noteRectangles;
};
} // namespace mivo
