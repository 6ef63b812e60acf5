#pragma once

#include "controller/automation/MacroControlBroadcaster.h"
#include "toolkit/ReadWriteSpinLock.h"
#include "ui/floating_tiles/panels/TableFloatingTileBase.h"

#include <vector>

namespace mivo
{
/** "FrontendMacroPanel": every parameter connected to one of the eight macro controls, macro by
    macro, with its range and inversion; empty while the interface has not named its macros. */
class FrontendMacroPanel : public TableFloatingTileBase,
                           public MacroControlBroadcaster::MacroConnectionListener
{
public:
    explicit FrontendMacroPanel(FloatingTile* parent);
    ~FrontendMacroPanel() override;

    juce::Identifier getPanelTypeId() const override { return "FrontendMacroPanel"; }

    /** Rebuilds the row list from the macros (none while front-interface macros are off). */
    int getNumRows() override;
    void removeRow(int row) override;
    bool setRange(int row, juce::NormalisableRange<double> range) override;
    juce::NormalisableRange<double> getRange(int row) const override;
    bool isValidRow(int row) const override;
    bool isInverted(int row) const override;
    juce::NormalisableRange<double> getFullRange(int row) const override;
    void setInverted(int row, bool shouldBeInverted) override;
    juce::String getIndexColumnName() const override { return "Source"; }
    juce::String getCellText(int row, int columnId) const override;

    void onMacroConnectionChanged(int, Processor*, int, bool) override { refreshTable(); }
    void paint(juce::Graphics& g) override;

    bool macrosEnabled() const;

private:
    /** A row names its connection by macro, module and parameter: the connection itself may go
        at any time, and a row whose connection went reads as empty. */
    struct Row
    {
        int macroIndex = -1;
        juce::WeakReference<Processor> processor;
        int parameterIndex = -1;
    };

    /** The row's live connection (called under the list's read lock), or null. */
    MacroControlBroadcaster::MacroControlledParameterData* findConnection(const Row& r) const;
    MacroControlBroadcaster::MacroControlledParameterData* getConnection(int row, int* macroIndex = nullptr) const;

    MacroControlBroadcaster* broadcaster = nullptr;
    std::vector<Row> rows;
    mutable ReadWriteSpinLock rowLock;
};
} // namespace mivo
