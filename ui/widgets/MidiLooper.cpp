/*
 * Shows a player's loop with its recording and edits it through a small row of controls. The
 * player holds the sequences, the take and the undo history; this component reads them anew on
 * each paint and keeps little more than the chosen length and a counter for loop names. A timer
 * drives the repaints while the player runs, and sequence notifications cause the others. Existing
 * notes and take are turned into rectangles on the same scale, so they can be compared by area.
 */
#include "ui/widgets/MidiLooper.h"

#include "controller/MainController.h"
#include "scripting/view/ScriptedLookAndFeelLaf.h"
#include "toolkit/identifiers/IdentifierTable.h"
#include "ui/widgets/GlobalMivoLookAndFeel.h"

#include <cmath>

namespace mivo
{
juce::Identifier MidiLooper::getStaticId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("Looper");
    return id;
}

MidiLooper::MidiLooper(MidiPlayer* p) : MidiPlayerBaseType(p)
{
    setColour(ComponentColourIds::componentBackgroundColourId, juce::Colour(0x4C000000));
    setColour(ComponentColourIds::componentFillTopColourId, juce::Colours::white);
    setColour(ComponentColourIds::componentFillBottomColourId, juce::Colour(0xFFFF0000));
    setColour(ComponentColourIds::componentTextColourId, juce::Colours::white);

    if (auto* mc = p != nullptr ? p->getMainController() : nullptr)
    {
        auto& laf = mc->getOrCreateWidgetLookAndFeel(
            [mc] { return std::make_unique<ScriptingObjects::ScriptedLookAndFeel::Laf>(mc); });

        if (&lengthSelector.getLookAndFeel() != &laf)
            lengthSelector.setLookAndFeel(&laf);
    }

    GlobalMivoLookAndFeel::setDefaultColours(lengthSelector);
    addAndMakeVisible(lengthSelector);
    // The item ids are also the bar counts: the code multiplies the selected id by 4 to get
    // quarters, so a new item's id must equal its number of bars.
    lengthSelector.addItem("1 Bar", 1);
    lengthSelector.addItem("2 Bars", 2);
    lengthSelector.addItem("4 Bars", 4);
    lengthSelector.addListener(this);
    // Selected without a notification, because comboBoxChanged would otherwise set the length of a
    // sequence the player already holds to one bar.
    lengthSelector.setSelectedId(1, juce::dontSendNotification);

    for (auto* b : { &addButton, &clearButton, &undoButton })
    {
        addAndMakeVisible(b);
        b->addListener(this);
        b->setLookAndFeel(&buttonLookAndFeel);
    }

    startTimer(30);
}

MidiLooper::~MidiLooper()
{
    // Notifications and timer stop first, so that neither calls into a component being taken
    // apart.
    stopListening();
    stopTimer();

    for (auto* b : { &addButton, &clearButton, &undoButton })
        b->setLookAndFeel(nullptr);

    // The selector may use the look-and-feel fetched through the controller, so it lets go of it
    // here.
    lengthSelector.setLookAndFeel(nullptr);
}

void MidiLooper::timerCallback()
{
    auto* p = getPlayer();

    // The position line moves only while the player runs, so a stopped player costs no timed
    // repaints.
    if (p != nullptr && p->getPlayState() != MidiPlayer::Stop && p->getCurrentSequence() != nullptr)
        repaint();
}

void MidiLooper::comboBoxChanged(juce::ComboBox*)
{
    auto* p = getPlayer();

    // Changes the current sequence in place; "2 Bars" has id 2 and gives 8 quarters.
    if (auto s = p != nullptr ? p->getCurrentSequence() : nullptr)
        s->setLengthInQuarters(lengthSelector.getSelectedId() * 4.0);
}

void MidiLooper::buttonClicked(juce::Button* b)
{
    auto* p = getPlayer();

    if (p == nullptr)
        return;

    if (b == &clearButton)
    {
        // The take and the notes still held are dropped before the empty edit is passed on, so no
        // part of the recording remains beside the emptied loop.
        p->clearTake();
        p->clearHeldRecordedNotes();
        p->flushEdit({}, MivoMidiSequence::OwnFormat);
    }
    else if (b == &addButton)
    {
        MivoMidiSequence::Ptr s = new MivoMidiSequence();
        // The counter goes up with each added loop and is not set back by clearing or undoing, so
        // this component does not give the same name twice.
        s->setId(juce::Identifier("Loop " + juce::String(loopCounter++)));
        s->createEmptyTrack();
        s->setLengthInQuarters(lengthSelector.getSelectedId() * 4.0);
        p->addSequence(s, true);
    }
    else if (b == &undoButton)
    {
        if (auto* um = p->getUndoManager())
            um->undo();
    }
}

void MidiLooper::resized()
{
    const int w = getWidth();
    const int r = juce::jmin(getHeight(), rowHeight);
    // Each control takes at most what those to its left leave over, so no width goes negative. At
    // 300 pixels the widths are 128, 70, 70 and 32; at 100 the selector takes everything.
    const int c = juce::jmin(w, 128);
    const int a = juce::jmin(w - c, 70);
    const int b = juce::jmin(w - c - a, 70);

    lengthSelector.setBounds(0, 0, c, r);
    addButton.setBounds(c, 0, a, r);
    clearButton.setBounds(c + a, 0, b, r);
    undoButton.setBounds(c + a + b, 0, juce::jmin(w - c - a - b, 70), r);
}

juce::Rectangle<float> MidiLooper::getSequenceArea() const
{
    // At the preferred height of 92 the notes get the 60 pixels below the row. A component lower
    // than the row gets an area of height 0.
    const float top = (float) juce::jmin(getHeight(), rowHeight);
    return { 0.0f, top, (float) getWidth(), (float) getHeight() - top };
}

juce::RectangleList<float> MidiLooper::getExistingRectangles() const
{
    juce::RectangleList<float> list;
    auto* p = getPlayer();

    if (auto s = p != nullptr ? p->getCurrentSequence() : nullptr)
    {
        const auto area = getSequenceArea();
        list = s->getNoteRectangles(area);
        // The rectangles are moved by the area's position to lie below the row. The take's get the
        // same shift, which the comparison in getCoveredRectangles relies on.
        list.offsetAll(area.getPosition());
    }

    return list;
}

juce::RectangleList<float> MidiLooper::getTakeRectangles() const
{
    juce::RectangleList<float> list;
    auto* p = getPlayer();
    auto s = p != nullptr ? p->getCurrentSequence() : nullptr;

    if (s == nullptr)
        return list;

    const auto take = p->getTake();

    if (take.isEmpty())
        return list;

    // The take in a sequence of the same length, so both scale alike.
    MivoMidiSequence::Ptr t = new MivoMidiSequence();
    t->createEmptyTrack();
    t->setLengthInQuarters(s->getLengthInQuarters());

    auto* mc = p->getMainController();
    // Without a usable tempo or sample rate, fixed values stand in, so the conversion of the take
    // is not given a zero.
    const double bpm = mc != nullptr && mc->getBpm() > 0.0 ? mc->getBpm() : 120.0;
    const double rate = p->getSampleRate() > 0.0 ? p->getSampleRate() : 44100.0;
    MivoMidiSequence::loadFromEventList(t, take, bpm, rate, MivoMidiSequence::Ticks);

    const auto area = getSequenceArea();
    list = t->getNoteRectangles(area);
    list.offsetAll(area.getPosition());
    return list;
}

juce::RectangleList<float> MidiLooper::getCoveredRectangles(const juce::RectangleList<float>& existing,
                                                            const juce::RectangleList<float>& take)
{
    juce::RectangleList<float> covered;

    if (existing.isEmpty())
        return covered;

    for (const auto& r : take)
    {
        // With a single note a plain containment test is enough.
        if (existing.getNumRectangles() == 1)
        {
            if (existing.getRectangle(0).contains(r))
                covered.add(r);

            continue;
        }

        if (r.isEmpty())
        {
            covered.add(r);
            continue;
        }

        // Several notes can cover a take note together. With notes from 0 to 10 and 10 to 20 of
        // equal height, a take note from 5 to 15 lies wholly in neither, but subtracting both
        // leaves nothing, so it counts as covered.
        juce::RectangleList<float> rest(r);

        for (const auto& e : existing)
            rest.subtract(e);

        if (rest.isEmpty())
            covered.add(r);
    }

    return covered;
}

float MidiLooper::getPositionLineX() const
{
    auto* p = getPlayer();
    const double position = p != nullptr ? p->getPlaybackPosition() : 0.0;
    // The whole part counts finished passes and is dropped: position 2.25 at width 400 puts the
    // line at 100. NaN is caught first, as it would otherwise carry through to the drawing.
    const double fraction = std::isnan(position) ? 0.0 : std::fmod(position, 1.0);
    // A stopped player reports -1: the line rests at the start.
    return (float) getWidth() * (float) juce::jmax(0.0, fraction);
}

void MidiLooper::paint(juce::Graphics& g)
{
    g.fillAll(findColour(ComponentColourIds::componentBackgroundColourId));

    const auto existing = getExistingRectangles();
    // Take notes outside the existing ones are not drawn at all; the covered ones are painted
    // after the existing notes, or they would be hidden beneath them.
    const auto covered = getCoveredRectangles(existing, getTakeRectangles());

    g.setColour(findColour(ComponentColourIds::componentFillTopColourId));

    for (const auto& r : existing)
        g.fillRect(r);

    g.setColour(findColour(ComponentColourIds::componentFillBottomColourId));

    for (const auto& r : covered)
        g.fillRect(r);

    const float top = getSequenceArea().getY();
    const float x = getPositionLineX();
    g.setColour(findColour(ComponentColourIds::componentFillTopColourId));
    g.drawLine(x, top, x, (float) getHeight(), 2.0f);
}
} // namespace mivo
