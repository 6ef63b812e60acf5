/*
 * Turns a script's modal text request into a juce::TextEditor over a host component and passes the
 * result back through finish(). A creator function set during static initialisation builds the
 * request object, and show() builds, places and styles the editor. Return, Escape and a lost focus
 * all lead to finishInput(), which detaches the editor before it reports the text. The editor
 * pointer and the done flag together decide whether a call still has an effect, so a request
 * reports its end from here at most once.
 */
#include "scripting/view/TextInputData.h"

#include "controller/MainController.h"
#include "scripting/api/ScriptValueConverters.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "scripting/interpreter/debug/ScriptDebugInformation.h"
#include "toolkit/fonts/BuiltInTypefaces.h"

namespace mivo
{
namespace
{
// Only the side effect of the initialiser counts: the creator is in place before a script can ask
// for a text input.
const bool registered = [] {
    TextInputData::registerAsTextInput();
    return true;
}();
} // namespace

void TextInputData::registerAsTextInput()
{
    ScriptingApi::ContentServices::setTextInputCreator([](ScriptEngineOwner* owner, const juce::var& properties, const juce::var& callback) {
        MainController* mc = nullptr;

        // An owner of another kind leaves the controller null; show() then skips the custom
        // typeface lookup.
        if (auto* p = dynamic_cast<ProcessorWithScriptingContent*>(owner))
            mc = p->getContentController();

        return ScriptingApi::Content::TextInputDataBase::Ptr(new TextInputData(owner, mc, properties, callback));
    });
}

TextInputData::TextInputData(ScriptEngineOwner* owner, MainController* mc, const juce::var& p, const juce::var& f)
    : ScriptingApi::ContentServices::TextInputData(owner, p, f), controller(mc)
{
    juce::ignoreUnused(registered);

    if (p.hasProperty("alignment"))
    {
        // The converter reports a name it can't read through r, and the default flags then replace
        // whatever number it returned.
        auto r = juce::Result::ok();
        const int j = ScriptValueHelpers::getJustification(p["alignment"].toString(), &r);
        justification = r.wasOk() ? j : defaultJustification;
    }
}

TextInputData::~TextInputData()
{
    // An editor still held here means the input never ended. The listener goes first, so that a
    // focus loss during the editor's removal can't call back into a half-destroyed object.
    if (editor != nullptr)
    {
        editor->removeListener(this);
        disposeEditor(std::move(editor));
        done = true;
        properties = juce::var();
    }
}

void TextInputData::disposeEditor(std::unique_ptr<juce::TextEditor> e)
{
    if (e == nullptr)
        return;

    // Null when no message manager exists, which takes the posting branch below rather than
    // creating one on this thread.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm != nullptr && mm->isThisTheMessageThread())
    {
        e.reset();
        return;
    }

    // The scripting thread may hold the last reference while the message thread waits for a
    // script job: waiting for the message manager's lock here could deadlock.
    std::shared_ptr<juce::TextEditor> owned(e.release());
    // The callback is stored in a std::function, which must be copyable, so a shared_ptr is
    // captured where a unique_ptr could not be.
    juce::MessageManager::callAsync([owned]() mutable { owned.reset(); });
}

juce::Colour TextInputData::colourFromProperty(const juce::var& value, juce::uint32 fallback)
{
    // Only a missing value takes the fallback; a present one goes through the script colour rule,
    // even if that yields 0.
    if (value.isVoid() || value.isUndefined())
        return juce::Colour(fallback);

    return colourFromScriptValue(value);
}

void TextInputData::show(juce::Component* host)
{
    if (done || host == nullptr)
        return;

    // A second show() replaces the editor. Without this, the old one could lose its focus while
    // being deleted and end the new input as cancelled.
    if (editor != nullptr)
        editor->removeListener(this);

    editor = std::make_unique<juce::TextEditor>();
    host->addAndMakeVisible(*editor);
    editor->addListener(this);

    const int w = (int) properties.getProperty("width", 0);
    const int h = (int) properties.getProperty("height", 0);

    // Without a usable size, x and y are ignored and the editor is a full-width strip 20 high: a
    // 200 x 60 host gives (0, 20, 200, 20).
    if (w < 1 || h < 1)
        editor->setBounds(host->getLocalBounds().withSizeKeepingCentre(host->getWidth(), 20));
    else
        editor->setBounds((int) properties.getProperty("x", 0), (int) properties.getProperty("y", 0), w, h);

    const auto textColour = colourFromProperty(properties["textColour"], 0xaaffffff);
    editor->setColour(juce::TextEditor::backgroundColourId, colourFromProperty(properties["bgColour"], 0x88000000));
    editor->setColour(juce::TextEditor::textColourId, textColour);
    editor->setColour(juce::TextEditor::highlightedTextColourId, juce::Colour(0xff000000));
    editor->setColour(juce::TextEditor::highlightColourId, textColour.withAlpha((juce::uint8) 128));
    editor->setColour(juce::TextEditor::focusedOutlineColourId, juce::Colour(0x00000000));
    editor->setColour(juce::CaretComponent::caretColourId, textColour);

    const auto fontName = properties.getProperty("fontName", "").toString();
    const float fontSize = (float) (double) properties.getProperty("fontSize", 13.0);

    // A named font is looked up among the controller's custom typefaces first and only then by
    // name in the system.
    if (fontName.isEmpty())
        font = BuiltInTypefaces::sansBold.withHeight(14.0f);
    else if (auto tf = controller != nullptr ? controller->getCustomTypeface(fontName) : juce::Typeface::Ptr())
        font = juce::Font(tf).withHeight(fontSize);
    else
        font = juce::Font(fontName, properties.getProperty("fontStyle", "plain").toString(), fontSize);

    // The font is set before the text, because a TextEditor applies it to text inserted
    // afterwards.
    editor->setFont(font);
    editor->setBorder({ 0, 0, 0, 0 });

    if (editor->getJustificationType().getFlags() != justification)
        editor->setJustification(juce::Justification(justification));

    editor->setText(properties.getProperty("text", "").toString(), juce::dontSendNotification);
    editor->selectAll();
    editor->grabKeyboardFocus();
}

void TextInputData::finishInput(bool ok)
{
    if (done || editor == nullptr)
        return;

    const auto text = editor->getText();
    // Removing a focused child makes it lose the focus, which would re-enter this method with
    // false; the listener must be gone by then.
    editor->removeListener(this);

    if (auto* parent = editor->getParentComponent())
        parent->removeChildComponent(editor.get());

    // The editor is inside its own listener call: it goes after that call has returned.
    std::shared_ptr<juce::TextEditor> owned(editor.release());
    juce::MessageManager::callAsync([owned]() mutable { owned.reset(); });

    // The editor pointer is already null here, so another finishInput() during this call returns
    // at once.
    finish(ok, text);
    properties = juce::var();
}
} // namespace mivo
