#pragma once

#include "dsp_network/editor/graph/DspNetworkGraph.h"
#include "dsp_network/editor/graph/DspNetworkPathFactory.h"
#include "ui/floating_tiles/ActionButtonBase.h"
#include "ui/widgets/ZoomableViewport.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace scriptnode
{
/** One command of the graph's tool bar: a 24 x 24 icon whose state, enabled flag and action are
    functions of the graph. It repaints when the network's selection changes and when the bar's
    refresh finds that its state or enabled flag changed. */
class GraphActionButton : public mivo::WrapperWithMenuBarBase::ActionButtonBase<DspNetworkGraph, DspNetworkPathFactory>,
                          public DspNetwork::SelectionListener
{
public:
    using Base = mivo::WrapperWithMenuBarBase::ActionButtonBase<DspNetworkGraph, DspNetworkPathFactory>;


    GraphActionButton (DspNetworkGraph& g, const juce::String& id);
    ~GraphActionButton() override;

    void selectionChanged (const juce::Array<NodeBase::WeakPtr>&) override { repaint(); }

private:
    /** No glyph set is part of the engine: the first letter of the command stands for it. */
    void paintWithoutIcon (juce::Graphics& g, juce::Rectangle<float> area) override;

    DspNetwork::Ptr network;
};

/** The frame of a network's graph: a 24-pixel bar of command buttons and the bookmark box above
    a zoomable viewport that holds the graph. The bar's buttons are checked every 100 ms. */
class GraphToolbar : public juce::Component,
                     public juce::Timer,
                     private juce::ComboBox::Listener,
                     private juce::ValueTree::Listener
{
public:
    static constexpr int barHeight = 24;
    static constexpr int refreshIntervalMs = 100;
    static constexpr int bookmarkBoxWidth = 100;
    static constexpr int spacerWidth = 10;
    static constexpr int gap = 3;

    /** Takes the graph over (the viewport owns it). */
    explicit GraphToolbar (DspNetworkGraph* graphToShow);
    ~GraphToolbar() override;

    /** Fills the bar again for the graph's network. */
    void rebuild();

    /** A button for the id with the functions, tooltip and colour of its command. */
    static void setupButton (GraphActionButton& b);

    int getNumBarItems() const noexcept { return items.size(); }
    juce::Component* getBarItem (int index) const { return items[index]; }
    GraphActionButton* getButton (const juce::String& id) const;
    juce::ComboBox* getBookmarkBox() const noexcept { return bookmarkBox; }
    mivo::ZoomableViewport& getCanvas() noexcept { return canvas; }
    DspNetworkGraph* getGraph() const { return canvas.getContent<DspNetworkGraph>(); }
    /** How many buttons the refresh repainted so far. */
    int getNumRefreshRepaints() const noexcept { return numRefreshRepaints; }

    void resized() override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override;

private:
    void comboBoxChanged (juce::ComboBox*) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { refreshBookmarkList(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { refreshBookmarkList(); }
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { refreshBookmarkList(); }
    void refreshBookmarkList();
    void addButton (const juce::String& id);
    void addSpacer();

    mivo::ZoomableViewport canvas;
    DspNetwork::Ptr network;
    juce::OwnedArray<juce::Component> items;
    juce::ComboBox* bookmarkBox = nullptr;
    juce::ValueTree bookmarks;
    int numRefreshRepaints = 0;

    JUCE_DECLARE_NON_COPYABLE (GraphToolbar)
};
} // namespace scriptnode
