/*
 * Lists the display names of the assigned MPE modulators and dims them while MPE mode is off.
 * Notifications from the MPE data only trigger an async update, which leads to rebuild on the
 * message thread. There the names and the mode are copied into rowNames and modeShown, and
 * painting reads those copies without going back to the data.
 */
#include "ui/floating_tiles/panels/MPEPanel.h"

#include "controller/MainController.h"
#include "controller/automation/MPEData.h"
#include "controller/automation/MidiControllerAutomationHandler.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo
{
MPEPanel::MPEPanel(FloatingTile* parent) : FloatingTileContent(parent), list("MPE Modulators", this)
{
    setPanelColour(bgColour, juce::Colour(0xff262626));
    setPanelColour(textColour, juce::Colours::white);
    setPanelColour(itemColour1, juce::Colour(0xff90ffb1));
    setPanelColour(itemColour2, juce::Colour(0x22ffffff));

    list.setRowHeight(rowHeight);
    list.setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setOutlineThickness(0);
    addAndMakeVisible(list);

    if (auto* data = getData())
        data->addListener(this);

    // Notifications cover later changes only, so the present state is read here once.
    rebuild();
}

MPEPanel::~MPEPanel()
{
    // Unregistering comes first: a notification arriving after the cancel below could otherwise
    // queue another update for a panel that is going away.
    if (auto* data = getData())
        data->removeListener(this);

    cancelPendingUpdate();
}

const juce::Identifier& MPEPanel::getPanelId()
{
    static const juce::Identifier id = IdentifierTable::get("MPEPanel");
    return id;
}

// Null without a controller or without its automation handler; callers then show an empty list
// with the mode off.
MPEData* MPEPanel::getData() const
{
    auto* mc = getController();
    return mc != nullptr && mc->hasMidiControllerAutomationHandler() ? &mc->getMidiControllerAutomationHandler().getMPEData() : nullptr;
}

void MPEPanel::rebuild()
{
    juce::StringArray names;
    bool on = false;

    if (auto* data = getData())
    {
        on = data->isEnabled();

        // Entries of deleted modulators stay in the data until it prunes them: they get no row.
        for (int i = 0; i < data->getNumAssigned(); ++i)
            if (auto* p = data->getAssignedModulator(i))
                names.add(MPEData::makeDisplayName(p->getId()));
    }

    // Nothing is redrawn if the visible result is the same, for example when the data prunes a
    // deleted modulator that had no row already.
    if (names == rowNames && on == modeShown)
        return;

    // The copies are replaced before updateContent, because the list box asks getNumRows for the
    // new count.
    rowNames = names;
    modeShown = on;
    list.updateContent();
    list.repaint();
    // The panel itself draws the notice for an empty list, so repainting the list box alone is not
    // enough.
    repaint();
}

void MPEPanel::paint(juce::Graphics& g)
{
    g.fillAll(getPanelColour(bgColour));

    if (rowNames.isEmpty())
    {
        g.setColour(getPanelColour(textColour).withAlpha(0.5f));
        g.setFont(getFont());
        g.drawText("No MPE modulators", getLocalBounds(), juce::Justification::centred);
    }
}

void MPEPanel::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool)
{
    // A list box may ask for a row beyond the current count.
    if (! juce::isPositiveAndBelow(row, rowNames.size()))
        return;

    // A row of 200 by 24 gives a bar of 196 by 22 at (2, 1); the mark takes its first 4 pixels and
    // the text starts at x = 12.
    const auto area = juce::Rectangle<int>(0, 0, width, height).reduced(2, 1);
    g.setColour(getPanelColour(itemColour2));
    g.fillRect(area);

    // The mark shows whether the modulator takes part now: only while MPE mode is on.
    const auto mark = area.withWidth(4);
    g.setColour(modeShown ? getPanelColour(itemColour1) : getPanelColour(textColour).withAlpha(0.2f));
    g.fillRect(mark);

    g.setColour(getPanelColour(textColour).withAlpha(modeShown ? 1.0f : 0.4f));
    g.setFont(getFont());
    g.drawText(rowNames[row], area.withTrimmedLeft(10), juce::Justification::centredLeft);
}

void MPEPanel::resized()
{
    list.setBounds(getLocalBounds());
}
} // namespace mivo
