#pragma once

#include "toolkit/complex_data/Table.h"
#include "ui/widgets/SimpleMidiViewer.h"
#include "ui/widgets/TableEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** The notes of a MIDI player's current track with, on top, one editable curve lane per
    controller number the user picks from the menu of the label column. The curves are built
    from the track's controller events; editing a lane changes only its curve. */
class SimpleCCViewer : public juce::Component,
                       public MidiPlayerBaseType
{
public:
    /** The curve of one controller number. */
    struct CCTable : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<CCTable>;

        explicit CCTable(int number);

        /** Back to the flat curve at zero. */
        void reset();

        int ccNumber;
        SampleLookupTable::Ptr table;
    };

    static juce::Identifier getStaticId();
    static constexpr int preferredHeight = 200;
    static constexpr int labelWidth = 30;

    explicit SimpleCCViewer(MidiPlayer* player);
    ~SimpleCCViewer() override;

    int getPreferredHeight() const override { return preferredHeight; }

    void sequenceLoaded(MivoMidiSequence::Ptr) override { rebuildCCValues(); }
    void sequencesCleared() override { rebuildCCValues(); }

    /** The table of the controller, made (flat at zero) when there is none yet. */
    CCTable* getTableForCC(int ccNumber);
    void rebuildCCValues();

    bool isLaneShown(const CCTable& t) const;
    int getCCNumberForEditor(const TableEditor* editor) const;

    /** Shows or hides the lane of the table at the index (as choosing menu item index + 1 does). */
    void toggleLane(int tableIndex);

    /** The menu of the label column, for hosts and tests that need its items. */
    juce::PopupMenu createLaneMenu() const;

    int getNumTables() const noexcept { return tables.size(); }
    CCTable* getTable(int index) const { return tables[index].get(); }
    int getNumLanes() const noexcept { return laneEditors.size(); }
    TableEditor* getLane(int index) const { return laneEditors[index]; }
    SimpleMidiViewer& getNoteView() noexcept { return noteView; }

    void resized() override;
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;

private:
    SimpleMidiViewer noteView;
    juce::ReferenceCountedArray<CCTable> tables;
    juce::OwnedArray<TableEditor> laneEditors;
};
} // namespace mivo
