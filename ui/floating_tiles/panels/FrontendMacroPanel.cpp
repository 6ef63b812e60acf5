/*
 * Lists the links between macros and module parameters as table rows and edits them by row number.
 * getNumRows takes a new snapshot of all links whenever it is called; the row methods look up
 * their row there and then fetch the live connection from the macro chain. A link that has gone
 * since the snapshot gives null, which they answer with a neutral value or by doing nothing.
 * rowLock guards the snapshot, and the broadcaster's macro lock guards edits to a connection.
 */
#include "ui/floating_tiles/panels/FrontendMacroPanel.h"

#include "controller/MainController.h"
#include "modules/core/Processor.h"

namespace mivo
{
FrontendMacroPanel::FrontendMacroPanel(FloatingTile* parent) : TableFloatingTileBase(parent)
{
    if (auto* mc = getController())
        broadcaster = mc->getMacroChain();

    if (broadcaster != nullptr)
        broadcaster->addMacroConnectionListener(this);

    setName("Macro Edit Table");
    initTable();
}

FrontendMacroPanel::~FrontendMacroPanel()
{
    // Unregisters before the rows are cleared, so that no connection message reaches a panel that
    // is being taken apart.
    if (broadcaster != nullptr)
        broadcaster->removeMacroConnectionListener(this);

    const ReadWriteSpinLock::ScopedWriteLock sl(rowLock);
    rows.clear();
}

bool FrontendMacroPanel::macrosEnabled() const
{
    auto* mc = const_cast<FrontendMacroPanel*>(this)->getController();
    return mc != nullptr && mc->getMacroManager().macrosNamed.load();
}

int FrontendMacroPanel::getNumRows()
{
    std::vector<Row> newRows;

    if (macrosEnabled() && broadcaster != nullptr)
    {
        // Each connection becomes one row, in macro order. If macro 0 has two parameters and macro
        // 2 has one, rows 0, 1 and 2 get the macro indices 0, 0 and 2.
        for (int m = 0; m < MacroControlBroadcaster::numMacros; ++m)
        {
            if (auto* macro = broadcaster->getMacroControlData(m))
            {
                for (int i = 0; i < macro->getNumParameters(); ++i)
                    if (auto* c = macro->getParameter(i))
                        newRows.push_back({ m, c->getProcessor(), c->getParameterIndex() });
            }
        }
    }

    {
        // The list is built before the lock is taken, so readers wait only for the swap. The old
        // rows end up in newRows and are freed after the lock is released.
        const ReadWriteSpinLock::ScopedWriteLock sl(rowLock);
        rows.swap(newRows);
    }

    return (int) rows.size();
}

// Searches the macro again on each call instead of keeping a pointer in the row, because a
// connection can be removed while its row is still listed.
MacroControlBroadcaster::MacroControlledParameterData* FrontendMacroPanel::findConnection(const Row& r) const
{
    auto* p = r.processor.get();

    if (broadcaster == nullptr || p == nullptr)
        return nullptr;

    if (auto* macro = broadcaster->getMacroControlData(r.macroIndex))
        return macro->getParameterWithProcessorAndIndex(p, r.parameterIndex);

    return nullptr;
}

MacroControlBroadcaster::MacroControlledParameterData* FrontendMacroPanel::getConnection(int row, int* macroIndex) const
{
    const ReadWriteSpinLock::ScopedReadLock sl(rowLock);

    if (! juce::isPositiveAndBelow(row, (int) rows.size()))
        return nullptr;

    const auto& r = rows[(size_t) row];

    // Set for any row in range, even if the connection turns out to be gone, so callers have to
    // test the returned pointer first.
    if (macroIndex != nullptr)
        *macroIndex = r.macroIndex;

    return findConnection(r);
}

// Checks the snapshot only: a valid row can still have no connection.
bool FrontendMacroPanel::isValidRow(int row) const
{
    const ReadWriteSpinLock::ScopedReadLock sl(rowLock);
    return juce::isPositiveAndBelow(row, (int) rows.size());
}

void FrontendMacroPanel::removeRow(int row)
{
    int macroIndex = -1;

    if (auto* c = getConnection(row, &macroIndex))
    {
        // The name and processor are fetched first because removing the parameter may end the
        // connection that c points to.
        const auto name = c->getParameterName();
        auto* p = c->getProcessor();

        if (auto* macro = broadcaster->getMacroControlData(macroIndex))
            macro->removeParameter(name, p, juce::sendNotification);
    }
}

bool FrontendMacroPanel::setRange(int row, juce::NormalisableRange<double> range)
{
    if (auto* c = getConnection(row))
    {
        // The audio thread applies macro values under a read it does not wait for: it skips the
        // block rather than read a half-written range.
        const ReadWriteSpinLock::ScopedWriteLock sl(broadcaster->getMacroLock());
        c->setRangeStart(range.start);
        c->setRangeEnd(range.end);
        return true;
    }

    return false;
}

juce::NormalisableRange<double> FrontendMacroPanel::getRange(int row) const
{
    if (auto* c = getConnection(row))
        return c->getParameterRange();

    // A missing connection gives the range 0 to 1, so callers need no special case for it.
    return { 0.0, 1.0 };
}

juce::NormalisableRange<double> FrontendMacroPanel::getFullRange(int row) const
{
    if (auto* c = getConnection(row))
        return c->getTotalRange();

    return { 0.0, 1.0 };
}

bool FrontendMacroPanel::isInverted(int row) const
{
    auto* c = getConnection(row);
    return c != nullptr && c->isInverted();
}

void FrontendMacroPanel::setInverted(int row, bool shouldBeInverted)
{
    if (auto* c = getConnection(row))
    {
        // Takes the macro lock for the same reason as setRange.
        const ReadWriteSpinLock::ScopedWriteLock sl(broadcaster->getMacroLock());
        c->setInverted(shouldBeInverted);
    }
}

juce::String FrontendMacroPanel::getCellText(int row, int columnId) const
{
    auto* c = getConnection(row);

    if (c == nullptr)
        return {};

    if (columnId == ParameterColumn)
        return c->getParameterName();

    if (columnId == IndexColumn)
    {
        for (int m = 0; m < MacroControlBroadcaster::numMacros; ++m)
            if (auto* macro = broadcaster->getMacroControlData(m))
                if (macro->isConnected(c->getProcessor(), c->getParameterIndex()))
                    return macro->getMacroName();
    }

    return {};
}

void FrontendMacroPanel::paint(juce::Graphics& g)
{
    // getNumRows reports no rows in the disabled state, so the message has the panel to itself.
    if (macrosEnabled())
        return;

    g.setColour(juce::Colour(0xff682222));
    g.setFont(juce::Font(14.0f));
    g.drawText("Macros are not enabled on the Front Interface", getLocalBounds(), juce::Justification::centred, true);
}
} // namespace mivo
