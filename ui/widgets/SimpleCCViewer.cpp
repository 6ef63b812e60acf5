/*
 * Shows controller curves as lanes over a note view and lets the user switch lanes on and off from
 * a popup menu. A loaded sequence leads to rebuildCCValues, which resets the existing tables and
 * fills them from the controller events, adding a table for each new controller number. Lanes are
 * editors that point at those tables, and menu ids are table indices plus one, so tables are only
 * appended or reset. resized places the lanes, and paint reads their bounds to draw matching
 * labels.
 */
#include "ui/widgets/SimpleCCViewer.h"

#include "controller/MainController.h"
#include "toolkit/identifiers/IdentifierTable.h"
#include "ui/widgets/PopupLookAndFeel.h"

namespace mivo
{
namespace
{
const juce::Colour labelColour(0x66000000);
} // namespace

SimpleCCViewer::CCTable::CCTable(int number) : ccNumber(number), table(new SampleLookupTable())
{
    table->setTablePoint(1, 1.0f, 0.0f, 0.5f);
}

void SimpleCCViewer::CCTable::reset()
{
    table->resetToDefaultPoints();
    // The flat curve needs point 1 set again after the reset to the defaults.
    table->setTablePoint(1, 1.0f, 0.0f, 0.5f);
}

juce::Identifier SimpleCCViewer::getStaticId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("CC Viewer");
    return id;
}

SimpleCCViewer::SimpleCCViewer(MidiPlayer* p) : MidiPlayerBaseType(p), noteView(p)
{
    addAndMakeVisible(noteView);
    rebuildCCValues();
}

SimpleCCViewer::~SimpleCCViewer()
{
    // Listening ends first, so no sequence callback can reach a half-destroyed viewer.
    stopListening();
    laneEditors.clear();
}

SimpleCCViewer::CCTable* SimpleCCViewer::getTableForCC(int ccNumber)
{
    for (auto* t : tables)
        if (t->ccNumber == ccNumber)
            return t;

    return tables.add(new CCTable(ccNumber));
}

void SimpleCCViewer::rebuildCCValues()
{
    auto* p = getPlayer();
    auto s = p != nullptr ? p->getCurrentSequence() : nullptr;

    // Without a sequence the curves of the last one stay.
    if (s == nullptr)
        return;

    const auto events = s->getEventList(44100.0, 120.0, MivoMidiSequence::Ticks);
    const double quarters = s->getLengthInQuarters();

    // Tables are reset instead of deleted because open lanes still point at them; a controller
    // absent from the new sequence keeps a flat table.
    for (auto* t : tables)
        t->reset();

    for (const auto& e : events)
    {
        if (! e.isController())
            continue;

        auto* t = getTableForCC(e.getControllerNumber());
        // Ticks become quarters and then a fraction of the length: an event four quarters into a
        // sequence of 16 lands at x 0.25. A sequence of no length puts its events at 0.
        const double x = quarters > 0.0 ? (double) e.getTimestamp() / (double) MivoMidiSequence::ticksPerQuarter / quarters : 0.0;
        t->table->addTablePoint((float) x, (float) e.getControllerValue() / 127.0f, 0.5f);
    }

    repaint();
}

bool SimpleCCViewer::isLaneShown(const CCTable& t) const
{
    for (auto* editor : laneEditors)
        if (editor->getTable() == t.table.get())
            return true;

    return false;
}

int SimpleCCViewer::getCCNumberForEditor(const TableEditor* editor) const
{
    if (editor == nullptr)
        return -1;

    for (auto* t : tables)
        if (editor->getTable() == t->table.get())
            return t->ccNumber;

    return -1;
}

juce::PopupMenu SimpleCCViewer::createLaneMenu() const
{
    juce::PopupMenu m;
    m.addSectionHeader("Add MIDI CC lane");
    m.addSeparator();

    for (int i = 0; i < tables.size(); ++i)
        m.addItem(i + 1, "CC #" + juce::String(tables[i]->ccNumber), true, isLaneShown(*tables[i]));

    return m;
}

void SimpleCCViewer::toggleLane(int tableIndex)
{
    auto* t = tables[tableIndex].get();

    if (t == nullptr)
        return;

    for (auto* editor : laneEditors)
    {
        if (editor->getTable() == t->table.get())
        {
            // removeObject deletes the editor and changes the array being iterated, so the loop
            // must be left at once.
            laneEditors.removeObject(editor);
            resized();
            return;
        }
    }

    auto* p = getPlayer();
    auto* mc = p != nullptr ? p->getMainController() : nullptr;
    auto* editor = laneEditors.add(new TableEditor(mc != nullptr ? mc->getControlUndoManager() : nullptr, t->table.get()));
    addAndMakeVisible(editor);
    resized();
}

void SimpleCCViewer::mouseDown(const juce::MouseEvent&)
{
    juce::Component::SafePointer<SimpleCCViewer> safe(this);
    auto menu = createLaneMenu();

    // The choice may arrive after the viewer is gone, hence the safe pointer; a result of 0 means
    // the menu was dismissed.
    PopupLookAndFeel::showAtComponent(menu, this, false, [safe](int result) {
        if (auto* v = safe.getComponent(); v != nullptr && result > 0)
            v->toggleLane(result - 1);
    });
}

void SimpleCCViewer::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int m = juce::jmin(w, labelWidth);

    noteView.setBounds(m, 0, w - m, h);

    if (const int n = laneEditors.size(); n > 0)
    {
        // With a height of 200 and three lanes each gets 66 pixels, and the last two rows stay
        // without a lane.
        const int d = h / n;

        for (int i = 0; i < n; ++i)
            laneEditors[i]->setBounds(m, i * d, w - m, juce::jmin(h - i * d, d));
    }

    repaint();
}

void SimpleCCViewer::paint(juce::Graphics& g)
{
    const int b = juce::jmin(getWidth(), labelWidth);
    g.setColour(labelColour);

    if (laneEditors.isEmpty())
    {
        g.fillRect(juce::Rectangle<int>(0, 0, b, getHeight()).reduced(2));
        return;
    }

    g.setFont(juce::Font(14.0f));

    for (auto* editor : laneEditors)
    {
        const auto cell = juce::Rectangle<float>(0.0f, (float) editor->getY(), (float) b, (float) editor->getHeight()).reduced(1.0f);
        g.drawRect(cell, 1.0f);
        g.drawText("#" + juce::String(getCCNumberForEditor(editor)), cell, juce::Justification::centred, true);
    }
}
} // namespace mivo
