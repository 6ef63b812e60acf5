/*
 * Shows a text in a code editor and, on Apply or F5, parses it and passes the value on. With a
 * callback set the value goes there, parsed by compileFunction; otherwise it is imported into the
 * panel whose export filled the editor. A failed parse shows a message and leaves the target
 * unchanged, and the text stays for correction. The constructors share setup, which has to run
 * before anything that touches the editor component.
 */
#include "ui/floating_tiles/JSONEditor.h"

#include "code_editor/script_editor/JavascriptTokeniser.h"
#include "toolkit/fonts/BuiltInTypefaces.h"
#include "toolkit/text/CheckedText.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTileContent.h"
#include "ui/floating_tiles/FloatingTilePopup.h"

#include <cmath>

namespace mivo
{
namespace
{
// JUCE writes doubles at full precision whatever it is asked for: round a copy first.
juce::var roundedTo8Places(const juce::var& v)
{
    if (v.isDouble())
    {
        const double d = (double) v;
        // 0.30000000000000004 becomes 0.3. From 1e10 on, the scaled number is far beyond the 53
        // bits of a double, so rounding to 8 places would gain nothing; NaN and infinity pass
        // unchanged too.
        return std::isfinite(d) && std::abs(d) < 1.0e10 ? std::round(d * 1.0e8) / 1.0e8 : d;
    }

    if (auto* a = v.getArray())
    {
        // Arrays and objects are rebuilt, not rounded in place, because a var shares them: a
        // panel's export contains the tile's live layout object, which showing it as text must not
        // change.
        juce::Array<juce::var> copy;

        for (const auto& e : *a)
            copy.add(roundedTo8Places(e));

        return copy;
    }

    if (auto* o = v.getDynamicObject())
    {
        auto* copy = new juce::DynamicObject();

        for (const auto& p : o->getProperties())
            copy->setProperty(p.name, roundedTo8Places(p.value));

        return juce::var(copy);
    }

    // Integers, texts, booleans and void need no rounding.
    return v;
}
} // namespace

juce::String JSONEditor::toJSONText(const juce::var& data)
{
    return juce::JSON::toString(roundedTo8Places(data), false, 8);
}

// Takes the text as it is and knows no panel, so applying has an effect only once a callback is
// set.
JSONEditor::JSONEditor(const juce::String& text, std::unique_ptr<juce::CodeTokeniser> t)
    : createdAt(juce::Time::getMillisecondCounter()), tokeniser(std::move(t))
{
    setName("External Script Preview");
    setup(text);
}

JSONEditor::JSONEditor(const juce::var& data)
    : createdAt(juce::Time::getMillisecondCounter()), tokeniser(std::make_unique<JavascriptTokeniser>())
{
    setup(toJSONText(data));
}

JSONEditor::JSONEditor(FloatingTileContent& panel)
    : createdAt(juce::Time::getMillisecondCounter()), tokeniser(std::make_unique<JavascriptTokeniser>())
{
    setName("JSON Editor");
    setup(toJSONText(panel.exportProperties()));
    // Must follow setup, which creates the editor component.
    hideLineNumbers();
    editedPanel = panel.asComponent();
    editedContent = &panel;
}

JSONEditor::~JSONEditor()
{
    document.removeListener(this);
}

void JSONEditor::setup(const juce::String& text)
{
    compileFunction = [](const juce::String& t, juce::var& result) { return CheckedText::parseJson(t, result); };

    // The text goes in before the listener is added, so filling the document does not count as an
    // edit. Clearing the history stops an undo from going back to the empty document.
    document.replaceAllContent(text);
    document.clearUndoHistory();
    document.addListener(this);

    // The component only refers to the document and the tokeniser, so both have to outlive it.
    editor = std::make_unique<juce::CodeEditorComponent>(document, tokeniser.get());
    editor->setColour(juce::CodeEditorComponent::backgroundColourId, juce::Colour(0xff262626));
    editor->setColour(juce::CodeEditorComponent::defaultTextColourId, juce::Colour(0xffcccccc));
    editor->setColour(juce::CodeEditorComponent::lineNumberTextId, juce::Colour(0xffcccccc));
    editor->setColour(juce::CodeEditorComponent::lineNumberBackgroundId, juce::Colour(0xff363636));
    editor->setColour(juce::CodeEditorComponent::highlightColourId, juce::Colour(0xff666666));
    editor->setColour(juce::CaretComponent::caretColourId, juce::Colour(0xffdddddd));
    editor->setColour(juce::ScrollBar::thumbColourId, juce::Colour(0x3dffffff));
    editor->setFont(PlatformFonts::getCodeFont(17.0f));
    editor->setLineNumbersShown(true);
    addAndMakeVisible(*editor);

    hint.setColour(juce::Label::backgroundColourId, juce::Colour(0xff363636));
    hint.setColour(juce::Label::textColourId, juce::Colours::white);
    hint.setFont(BuiltInTypefaces::sansBold.withHeight(14.0f));
    hint.setEditable(false);
    addAndMakeVisible(hint);

    applyButton.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    applyButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xa2616161));
    applyButton.addListener(this);
    addAndMakeVisible(applyButton);

    // These limits hold for dragging the corner. Another caller can still set a smaller size,
    // which resized has to cope with.
    constrainer.setMinimumSize(200, 300);
    resizer = std::make_unique<juce::ResizableCornerComponent>(this, &constrainer);
    // Added last so that it lies above the Apply button, whose bottom right corner it covers by 12
    // by 12 pixels.
    addAndMakeVisible(*resizer);
}

void JSONEditor::hideLineNumbers()
{
    editor->setLineNumbersShown(false);
}

void JSONEditor::resized()
{
    const int w = getWidth(), h = getHeight();
    // The limits keep the button row inside a very small editor: at a height of 10 the row takes
    // all 10 and the text area gets 0, not a negative height.
    const int b = juce::jmin(h, 24);
    const int a = juce::jmin(w, 50);

    applyButton.setBounds(w - a, h - b, a, b);
    hint.setBounds(0, h - b, w - a, b);
    editor->setBounds(0, 0, w, h - b);
    resizer->setBounds(w - 12, h - 12, 12, 12);
}

bool JSONEditor::apply()
{
    if (callback)
    {
        juce::var value;
        // With no compile function the text is not parsed, and the callback gets a void value.
        const auto result = compileFunction ? compileFunction(document.getAllContent(), value) : juce::Result::ok();

        if (result.failed())
        {
            showMessageBox("JSON Parser Error", result.getErrorMessage(), 3);
            return false;
        }

        callback(value);

        if (closeAfterApply)
        {
            juce::Component::SafePointer<JSONEditor> safe(this);
            // The editor may be deleted within the 200 ms, hence the SafePointer. The popup is
            // looked up only then, and passing its own close button makes it close just as a click
            // would; outside a popup nothing happens.
            juce::Timer::callAfterDelay(200, [safe] {
                if (safe != nullptr)
                    if (auto* popup = safe->findParentComponentOfClass<FloatingTilePopup>())
                        popup->buttonClicked(&popup->getCloseButton());
            });
        }

        return true;
    }

    return applyToPanel();
}

bool JSONEditor::applyToPanel()
{
    // Also the way out for an editor that was given neither a panel nor a callback.
    if (editedPanel == nullptr || editedContent == nullptr)
        return false;

    juce::var value;
    // Uses the JSON parser directly; compileFunction applies to the callback path alone.
    const auto result = CheckedText::parseJson(document.getAllContent(), value);

    if (result.failed())
    {
        showMessageBox("JSON Parser Error", result.getErrorMessage(), 3);
        return false;
    }

    editedContent->importProperties(value);

    // The tile is refreshed after the import, so that it works with the new values. A panel
    // without a tile is only repainted.
    if (auto* tile = editedContent->getParentTile())
        tile->refreshAfterPanelEdit();

    editedPanel->repaint();
    return true;
}

bool JSONEditor::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // Only F5 without modifiers. The key counts as used even if the parse fails; with nothing to
    // apply to it is passed on.
    if (key.getKeyCode() == juce::KeyPress::F5Key && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        if (callback || editedPanel != nullptr)
        {
            apply();
            return true;
        }
    }

    return false;
}

void JSONEditor::buttonClicked(juce::Button* b)
{
    if (b == &applyButton)
        apply();
}

void JSONEditor::textChanged()
{
    // Edits within hintDelayMs of construction leave the hint alone. The unsigned subtraction
    // stays right when the millisecond counter wraps round to 0.
    if (juce::Time::getMillisecondCounter() - createdAt >= (juce::uint32) hintDelayMs)
    {
        hint.setColour(juce::Label::backgroundColourId, juce::Colour(0x22ff0000));
        hint.setText("Press F5 or Apply to apply the changes", juce::dontSendNotification);
    }
}

void JSONEditor::codeDocumentTextInserted(const juce::String&, int)
{
    textChanged();
}

void JSONEditor::codeDocumentTextDeleted(int, int)
{
    textChanged();
}
} // namespace mivo
