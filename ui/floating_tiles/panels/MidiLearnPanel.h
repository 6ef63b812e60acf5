#pragma once

#include "controller/automation/MidiControllerAutomationHandler.h"
#include "ui/floating_tiles/panels/TableFloatingTileBase.h"

namespace mivo
{
/** "MidiLearnPanel": every MIDI-controller assignment, in controller order, with its range and
    inversion. Edits go through the automation handler, which swaps a whole range or flag under
    the lock the audio thread reads the assignment under. */
class MidiLearnPanel : public TableFloatingTileBase,
                       public SafeChangeListener
{
public:
    explicit MidiLearnPanel(FloatingTile* parent);
    ~MidiLearnPanel() override;

    juce::Identifier getPanelTypeId() const override { return "MidiLearnPanel"; }

    int getNumRows() override;
    void removeRow(int row) override;
    bool setRange(int row, juce::NormalisableRange<double> range) override;
    juce::NormalisableRange<double> getRange(int row) const override;
    bool isValidRow(int row) const override;
    bool isInverted(int row) const override;
    juce::NormalisableRange<double> getFullRange(int row) const override;
    void setInverted(int row, bool shouldBeInverted) override;
    juce::String getIndexColumnName() const override { return "CC #"; }
    juce::String getCellText(int row, int columnId) const override;

    void changeListenerCallback(SafeChangeBroadcaster*) override { refreshTable(); }

    /** The name a parameter is shown by: a script control's host parameter name when it has
        one, else the module's identifier of the parameter; empty without a module. */
    static juce::String getParameterName(const Processor* p, int parameterIndex);

private:
    MidiControllerAutomationHandler::AutomationData getRow(int row) const;

    MidiControllerAutomationHandler* handler = nullptr;
};
} // namespace mivo
