#pragma once

#include "ui/floating_tiles/FloatingTileContent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
class Processor;

/** List columns side by side over a tree of entries ("Name", "ID"): choosing a row shows its
    children in the next column and hands its "ID" to the interface script's component that the
    tile is the widget of. The tile stores "SamplerId" and "SampleList" and builds no columns
    itself. */
class SampleMapBrowser : public juce::Component,
                         public FloatingTileContent
{
public:
    enum BrowserPropertyId
    {
        SamplerId = FloatingTileContent::numPropertyIds,
        SampleList,
        numBrowserPropertyIds
    };

    class Column;

    /** The rows of one column: the children of its tree. */
    class ColumnModel : public juce::ListBoxModel
    {
    public:
        ColumnModel(SampleMapBrowser& browser, int index);

        void setData(const juce::ValueTree& tree) { data = tree; }
        const juce::ValueTree& getData() const noexcept { return data; }

        int getNumRows() override;
        void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
        void selectedRowsChanged(int lastRowSelected) override;

        juce::Colour highlightColour { 0xff90ffb1 };
        juce::Font font;

    private:
        SampleMapBrowser& browser;
        const int index;
        juce::ValueTree data;
    };

    class Column : public juce::Component
    {
    public:
        Column(SampleMapBrowser& browser, int index);
        ~Column() override;

        void setData(const juce::ValueTree& tree);
        juce::ListBox& getList() noexcept { return list; }
        ColumnModel& getModel() noexcept { return model; }

        void resized() override { list.setBounds(getLocalBounds()); }

    private:
        ColumnModel model;
        juce::ListBox list;
    };

    explicit SampleMapBrowser(FloatingTile* parent);
    ~SampleMapBrowser() override;

    static const juce::Identifier& getPanelId();
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }

    juce::var exportProperties() const override;

    /** A stored layout changes nothing here. */
    void importProperties(const juce::var&) override {}
    juce::var getDefaultValue(int index) const override;
    int getNumProperties() const override { return numBrowserPropertyIds; }
    juce::Identifier getPropertyId(int index) const override;

    /** Appends a column (the browser owns it). */
    Column& addColumn();
    int getNumColumns() const noexcept { return columns.size(); }
    Column* getColumn(int index) const { return columns[index]; }

    /** What choosing row r of column p does (the list calls it). */
    void rowChosen(int columnIndex, int row);

    Processor* getScriptProcessor() const { return scriptProcessor.get(); }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;

private:
    void rememberScriptProcessor(juce::Component* from);

    juce::String samplerId;
    juce::var sampleList;
    juce::WeakReference<Processor> scriptProcessor;
    juce::OwnedArray<Column> columns;

    JUCE_DECLARE_NON_COPYABLE(SampleMapBrowser)
};
} // namespace mivo
