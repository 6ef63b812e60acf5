/*
 * Keeps a note in a text editor and moves it in and out of the layout. The editor's text is the
 * single copy: importProperties() sets it and exportProperties() reads it.
 */
#include "ui/floating_tiles/panels/Note.h"

#include "toolkit/identifiers/StaticIdentifier.h"

namespace mivo
{
Note::Note(FloatingTile* parent) : FloatingTileContent(parent)
{
    editor.setLookAndFeel(&plaf);
    editor.setFont(juce::Font(14.0f));
    editor.setMultiLine(true, true);
    editor.setReturnKeyStartsNewLine(true);
    editor.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor.setColour(juce::TextEditor::textColourId, juce::Colours::white.withAlpha(0.8f));
    editor.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colour(0x80ffffff));
    editor.setColour(juce::TextEditor::highlightColourId, juce::Colour(0xff90ffb1));
    editor.setColour(juce::CaretComponent::caretColourId, juce::Colours::white);
    editor.addListener(this);
    addAndMakeVisible(editor);
}

Note::~Note()
{
    // The listener and the look-and-feel are detached while the editor and plaf both still exist.
    editor.removeListener(this);
    editor.setLookAndFeel(nullptr);
}

const juce::Identifier& Note::getPanelId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("Note");
    return id;
}

juce::Identifier Note::getPropertyId(int index) const
{
    return index == Text ? MIVO_STATIC_ID("Text") : FloatingTileContent::getPropertyId(index);
}

juce::var Note::getDefaultValue(int index) const
{
    return index == Text ? juce::var(juce::String()) : FloatingTileContent::getDefaultValue(index);
}

juce::var Note::exportProperties() const
{
    auto object = FloatingTileContent::exportProperties();
    writeProperty(object, Text, editor.getText(), {});
    return object;
}

void Note::importProperties(const juce::var& object)
{
    FloatingTileContent::importProperties(object);
    // Set without notification, so loading a layout isn't reported to the listeners as typing.
    editor.setText(readProperty(object, Text).toString(), juce::dontSendNotification);
}

void Note::resized()
{
    // The strip at the top stays free. A panel 10 high would leave -6, so the height stops at 0.
    editor.setBounds(0, topStrip, getWidth(), juce::jmax(getHeight() - topStrip, 0));
}
} // namespace mivo
