/*
 * Draws a sequence's notes as rectangles with a one-pixel position line, and lets the mouse move
 * playback. The rectangles are computed for the current size, so they are rebuilt on resizing as
 * well as on sequence changes, while a timer repaints to move the line. dragPosition overrides the
 * player's position from press to release, and wasPlaying carries the play state across the same
 * span.
 */
#include "ui/widgets/SimpleMidiViewer.h"

#include "toolkit/identifiers/IdentifierTable.h"
#include "ui/widgets/GlobalMivoLookAndFeel.h"

#include <cmath>

namespace mivo
{
juce::Identifier SimpleMidiViewer::getStaticId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("Midi Viewer");
    return id;
}

SimpleMidiViewer::SimpleMidiViewer(MidiPlayer* p) : MidiPlayerBaseType(p)
{
    setColour(ComponentColourIds::componentBackgroundColourId, juce::Colour(0x1A000000));
    setColour(ComponentColourIds::componentFillTopColourId, juce::Colour(0x99000000));
    setColour(ComponentColourIds::componentOutlineColourId, juce::Colour(0x80000000));
    setColour(ComponentColourIds::componentFillBottomColourId, juce::Colours::white);
    // A repaint about 20 times a second keeps the line moving.
    startTimer(50);
}

SimpleMidiViewer::~SimpleMidiViewer()
{
    stopListening();
    stopTimer();
}

void SimpleMidiViewer::rebuildRectangles()
{
    auto* p = getPlayer();
    auto s = p != nullptr ? p->getCurrentSequence() : nullptr;

    if (s != nullptr)
        noteRectangles = s->getNoteRectangles(getLocalBounds().toFloat());
    else
        noteRectangles.clear();

    repaint();
}

int SimpleMidiViewer::getPositionLineX() const
{
    double position = dragPosition;

    if (position == -1.0)
    {
        auto* p = getPlayer();
        const double current = p != nullptr ? p->getPlaybackPosition() : 0.0;
        // Only the fraction counts: 2.25 in a view 400 wide gives 0.25 and x 100. NaN is drawn at
        // the left edge.
        position = std::isnan(current) ? 0.0 : std::fmod(current, 1.0);
    }

    return juce::roundToInt((double) getWidth() * position);
}

void SimpleMidiViewer::paint(juce::Graphics& g)
{
    g.setColour(findColour(ComponentColourIds::componentBackgroundColourId));
    g.fillRect(g.getClipBounds());

    for (const auto& r : noteRectangles)
    {
        g.setColour(findColour(ComponentColourIds::componentFillTopColourId));
        g.fillRect(r);
        g.setColour(findColour(ComponentColourIds::componentOutlineColourId));
        g.drawRect(r, 1.0f);
    }

    if (getHeight() > 0)
    {
        g.setColour(findColour(ComponentColourIds::componentFillBottomColourId));
        g.fillRect(juce::Rectangle<float>((float) getPositionLineX(), 0.0f, 1.0f, (float) getHeight()));
    }
}

void SimpleMidiViewer::setDragPosition(const juce::MouseEvent& e)
{
    dragPosition = getWidth() > 0 ? (double) e.position.x / (double) getWidth() : 0.0;
    repaint();
}

void SimpleMidiViewer::mouseDown(const juce::MouseEvent& e)
{
    if (auto* p = getPlayer())
    {
        // The state must be read before the stop, or the release could not tell whether to resume.
        wasPlaying = p->getPlayState() == MidiPlayer::Play;
        p->stopWithClockSync(0);
    }

    setDragPosition(e);
}

void SimpleMidiViewer::mouseDrag(const juce::MouseEvent& e)
{
    setDragPosition(e);
}

void SimpleMidiViewer::mouseUp(const juce::MouseEvent& e)
{
    setDragPosition(e);

    // A player that was not playing before the press stays stopped, and its position is not set.
    if (auto* p = getPlayer(); p != nullptr && wasPlaying)
    {
        p->playWithClockSync(0);
        p->setInternalAttribute(MidiPlayer::CurrentPosition, (float) dragPosition);
        p->sendChangeMessage();
    }

    wasPlaying = false;
    // -1 hands the line back to the player's position, so it is set only after dragPosition has
    // been passed on.
    dragPosition = -1.0;
}
} // namespace mivo
