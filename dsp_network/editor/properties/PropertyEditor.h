#pragma once

#include "dsp_network/network/NodeBase.h"
#include "ui/widgets/MvPropertyPanelLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace scriptnode
{
/** Rows in one column, or in two columns with an odd last row across the whole width. */
class MultiColumnPropertyPanel : public juce::Component
{
public:
    void addRow (juce::PropertyComponent* row);
    int getTotalContentHeight() const;
    void resized() override;

    int getNumRows() const noexcept { return rows.size(); }
    juce::PropertyComponent* getRow (int index) const { return rows[index]; }

    bool useTwoColumns = true;

private:
    int totalHeight = 0;
    juce::OwnedArray<juce::PropertyComponent> rows;
};

/** The properties of one tree of a network as rows that write every edit straight back into
    the tree (with the network's undo while it is on). 400 wide and as high as its rows. */
class PropertyEditor : public juce::Component
{
public:
    PropertyEditor (NodeBase* node, bool useTwoColumns, juce::ValueTree tree, juce::Array<juce::Identifier> hiddenIds);
    /** With node-property rows: one row per entry of the node's "Properties" (created when
        missing) after the tree's rows, in one column only. */
    PropertyEditor (NodeBase* node, bool useTwoColumns, juce::ValueTree tree, juce::Array<juce::Identifier> hiddenIds,
                    bool withNodeProperties);
    ~PropertyEditor() override;

    void resized() override { panel.setBounds (getLocalBounds()); }

    mivo::MvPropertyPanelLookAndFeel laf;
    MultiColumnPropertyPanel panel;
};
} // namespace scriptnode
