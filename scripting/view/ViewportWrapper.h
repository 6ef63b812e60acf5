#pragma once

#include "scripting/components/ScriptViewport.h"
#include "scripting/view/ScriptCreatedComponentWrapper.h"
#include "ui/widgets/ScriptTableListModel.h"

namespace mivo::ScriptCreatedComponentWrappers
{
/** The wrapper of a script viewport, in the form chosen when it is built: a table over the
    component's table model, a list of the "items" lines whose clicks set the value, or a
    scrolling area over a 4000 x 4000 placeholder that follows "viewPositionX/Y" both ways. */
class ViewportWrapper : public ScriptCreatedComponentWrapper,
                        public juce::ScrollBar::Listener
{
public:
    enum Mode
    {
        List = 0,
        Table,
        Viewport
    };

    /** The rows of list mode: the item texts, drawn in the component's colours and font. */
    class ColumnListBoxModel : public juce::ListBoxModel
    {
    public:
        explicit ColumnListBoxModel(ViewportWrapper& p) : parent(p) {}

        int getNumRows() override { return items.size(); }
        void paintListBoxItem(int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
        void listBoxItemClicked(int row, const juce::MouseEvent&) override;
        void returnKeyPressed(int lastRowSelected) override;

        juce::Justification justification { juce::Justification::centredLeft };
        juce::Colour bgColour, itemColour, itemColour2, textColour;
        juce::Font font { 14.0f };
        juce::StringArray items;

    private:
        ViewportWrapper& parent;
    };

    ViewportWrapper(ScriptContentComponent& content, int index);
    ~ViewportWrapper() override;

    void updateComponent(int propertyIndex, const juce::var& newValue) override;
    void updateComponent() override;
    void updateValue(const juce::var& newValue) override;

    void scrollBarMoved(juce::ScrollBar* bar, double newRangeStart) override;

    Mode getMode() const noexcept { return mode; }

private:
    using ScriptedViewport = ScriptingApi::Content::ScriptedViewport;

    ScriptedViewport* viewportComponent() const;
    juce::ListBox* listBox() const { return dynamic_cast<juce::ListBox*>(getComponent()); }

    /** The viewport whose scroll bars the wrapper follows: the widget's own or the list's. */
    juce::Viewport* scrollingViewport() const;

    void updateColours();
    void updateItems();
    void updateFont();
    void setScrollBarThickness(const juce::var& value);
    void selectRowFromValue(const juce::var& value);
    void setRowClicked(int row);

    Mode mode = Viewport;
    ScriptTableListModel::Ptr tableModel;
    juce::Component::SafePointer<juce::Viewport> viewport;
    std::unique_ptr<ColumnListBoxModel> listModel;
    /** The interface script's look of a plain viewport (its scroll bars), when the script made one. */
    std::unique_ptr<juce::LookAndFeel> scriptedLookAndFeel;

    JUCE_DECLARE_WEAK_REFERENCEABLE(ViewportWrapper)
};
} // namespace mivo::ScriptCreatedComponentWrappers
