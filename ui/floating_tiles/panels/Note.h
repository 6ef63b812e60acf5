/*
 * Declares a tile panel made of one text editor whose text is a layout property.
 */
#pragma once

#include "ui/floating_tiles/FloatingTileContent.h"
#include "ui/widgets/PopupLookAndFeel.h"

namespace mivo
{
/** A free text the user types into the layout, stored with it. */
class Note : public juce::Component,
             public FloatingTileContent,
             public juce::TextEditor::Listener
{
public:
    enum NotePropertyId
    {
        // Follows the base class's ids, so those keep their numbers.
        Text = FloatingTileContent::numPropertyIds,
        numNotePropertyIds
    };

    // Pixels above the editor that resized() leaves free.
    static constexpr int topStrip = 16;

    explicit Note(FloatingTile* parent);
    ~Note() override;

    static const juce::Identifier& getPanelId();
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }
    int getFixedHeightHint() const override { return 150; }

    juce::var exportProperties() const override;
    void importProperties(const juce::var& object) override;
    juce::var getDefaultValue(int index) const override;
    int getNumProperties() const override { return numNotePropertyIds; }
    juce::Identifier getPropertyId(int index) const override;

    juce::TextEditor& getEditor() noexcept { return editor; }

    void resized() override;

private:
    // Declared before the editor that uses it: members are destroyed in reverse order, so the
    // look-and-feel outlives the editor.
    PopupLookAndFeel plaf;
    juce::TextEditor editor;
};
} // namespace mivo
