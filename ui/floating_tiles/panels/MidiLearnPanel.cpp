/*
 * Fills the table of MIDI-controller assignments straight from the automation handler, with no
 * list of its own. Row numbers are the handler's assignment indexes, and getRow() fetches an
 * assignment by value when a query needs one. Edits check the row first and then go to the
 * handler, whose change message makes the table refresh. Without a handler the table is empty and
 * the queries return defaults.
 */
#include "ui/floating_tiles/panels/MidiLearnPanel.h"

#include "controller/MainController.h"
#include "modules/core/Processor.h"
#include "scripting/components/ScriptComponent.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "scripting/content/ScriptContent.h"

namespace mivo
{
MidiLearnPanel::MidiLearnPanel(FloatingTile* parent) : TableFloatingTileBase(parent)
{
    if (auto* mc = getController(); mc != nullptr && mc->hasMidiControllerAutomationHandler())
    {
        handler = &mc->getMidiControllerAutomationHandler();
        handler->addChangeListener(this);
    }

    setName("MIDI Control List");
    initTable();
}

MidiLearnPanel::~MidiLearnPanel()
{
    if (handler != nullptr)
        handler->removeChangeListener(this);
}

MidiControllerAutomationHandler::AutomationData MidiLearnPanel::getRow(int row) const
{
    return handler != nullptr ? handler->getAssignment(row) : MidiControllerAutomationHandler::AutomationData();
}

int MidiLearnPanel::getNumRows()
{
    return handler != nullptr ? handler->getNumAssignments() : 0;
}

bool MidiLearnPanel::isValidRow(int row) const
{
    // The count is checked before getRow(), and an entry in range must also be active.
    return row >= 0 && handler != nullptr && row < handler->getNumAssignments() && getRow(row).active;
}

void MidiLearnPanel::removeRow(int row)
{
    if (! isValidRow(row))
        return;

    // A copy, so the module and attribute stay at hand while the handler changes its list; removal
    // goes by these two, not by the row.
    const auto a = getRow(row);
    handler->removeAssignments(a.processor.get(), a.attribute, juce::sendNotification);
}

bool MidiLearnPanel::setRange(int row, juce::NormalisableRange<double> range)
{
    // The handler replaces the range as a whole under the audio lock: never edited in place.
    return isValidRow(row) && handler->setAssignmentRange(row, range);
}

juce::NormalisableRange<double> MidiLearnPanel::getRange(int row) const
{
    // A row that is not valid gives 0 to 1, a usable range for a caller that still asks.
    return isValidRow(row) ? getRow(row).range : juce::NormalisableRange<double>(0.0, 1.0);
}

juce::NormalisableRange<double> MidiLearnPanel::getFullRange(int row) const
{
    return isValidRow(row) ? getRow(row).fullRange : juce::NormalisableRange<double>(0.0, 1.0);
}

bool MidiLearnPanel::isInverted(int row) const
{
    return isValidRow(row) && getRow(row).inverted;
}

void MidiLearnPanel::setInverted(int row, bool shouldBeInverted)
{
    if (isValidRow(row))
        handler->setAssignmentInverted(row, shouldBeInverted);
}

juce::String MidiLearnPanel::getCellText(int row, int columnId) const
{
    if (handler == nullptr || ! juce::isPositiveAndBelow(row, handler->getNumAssignments()))
        return {};

    const auto a = getRow(row);

    switch (columnId)
    {
        case IndexColumn: return juce::String(a.controller);
        case ParameterColumn: return getParameterName(a.processor.get(), a.attribute);
        default: return {};
    }
}

juce::String MidiLearnPanel::getParameterName(const Processor* p, int parameterIndex)
{
    if (p == nullptr)
        return {};

    // A script module's parameter index is also the index of its component. Missing content, a
    // missing component or an empty name falls through to the module's own identifier.
    if (auto* sp = dynamic_cast<const ProcessorWithScriptingContent*>(p))
        if (auto* content = sp->getScriptingContent())
            if (auto* c = content->getComponent(parameterIndex))
            {
                const auto name = c->getScriptObjectProperty(ScriptingApi::Content::ScriptComponent::Properties::pluginParameterName).toString();

                if (name.isNotEmpty())
                    return name;
            }

    return p->getIdentifierForParameterIndex(parameterIndex).toString();
}
} // namespace mivo
