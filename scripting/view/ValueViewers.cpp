/*
 * Holds the state behind the value views of the debugger, apart from the components that paint it.
 * A base state keeps one value with its text; one subclass polls a function for a single property
 * and fades a highlight after a change, another compares a live array with its stored rows. Both
 * work in timer callbacks and tell their component through std::function members, which may be
 * empty. The last class looks up a popup's object again through a weakly held holder.
 */
#include "scripting/view/ValueViewers.h"

#include "scripting/broadcaster/ScriptBroadcaster.h"
#include "scripting/interpreter/data/ScriptValueHelpers.h"
#include "scripting/interpreter/debug/ScriptDebugInformation.h"
#include "toolkit/fonts/BuiltInTypefaces.h"

namespace mivo
{
namespace
{
// Measuring and row drawing share this font, so computed widths match the drawn text.
juce::Font codeFont()
{
    return PlatformFonts::getCodeFont(14.0f);
}

int textWidth(const juce::String& s)
{
    return (int) std::ceil(codeFont().getStringWidthFloat(s));
}
} // namespace

VarBodyState::VarBodyState(const juce::var& v) : value(v), text(textOf(v)) {}

juce::String VarBodyState::textOf(const juce::var& v)
{
    // getObject() is null for a plain value, and the cast of null is null, so numbers and strings
    // fall through to the general conversion.
    if (auto* d = dynamic_cast<DebugableObjectBase*>(v.getObject()))
        return d->getNameText();

    return ScriptValueHelpers::toText(v);
}

std::optional<VarBodyState::ViewerRequest> VarBodyState::getClickViewer(int bodyWidth, int bodyHeight) const
{
    if (value.getDynamicObject() == nullptr && ! value.isArray())
        return std::nullopt;

    // The clone is a deep copy: editing or browsing it leaves the shown value alone. A 128 x 32
    // body gives the target (64, 32).
    return ViewerRequest { value.clone(), "JSON Viewer", 600, 400, { bodyWidth / 2, bodyHeight } };
}

//==============================================================================
LiveUpdateVarState::LiveUpdateVarState(PooledUIUpdater* updater, const juce::Identifier& propertyId, ValueFunction f)
    : VarBodyState(f()), SimpleTimer(updater, true), id(propertyId), valueFunction(std::move(f))
{
    const auto name = id.toString();

    // This test ignores case and runs first, so "itemColour" matches; the exact names below are
    // case-sensitive, and "Visible" stays text.
    if (name.containsIgnoreCase("colour"))
        displayMode = DisplayMode::Colour;
    else if (name == "visible" || name == "enabled" || name == "on")
        displayMode = DisplayMode::CheckBox;

    // The first value's own text ("1" for true) would leave a check box empty until a change.
    updateText();
}

void LiveUpdateVarState::updateText()
{
    switch (displayMode)
    {
        case DisplayMode::Colour: text = "colour"; break;
        case DisplayMode::CheckBox: text = (bool) value ? "true" : ""; break;
        case DisplayMode::Text: text = textOf(value); break;
    }
}

juce::String LiveUpdateVarState::getDisplayText() const
{
    juce::String s;

    // A null id gives the text alone, without a label.
    if (! id.isNull())
        s << id.toString() << ": ";

    // The other two modes show the value in a box, so only the label is written.
    if (displayMode == DisplayMode::Text)
        s << text;

    return s;
}

int LiveUpdateVarState::getPreferredWidth() const
{
    return textWidth(getDisplayText()) + 35;
}

juce::Colour LiveUpdateVarState::getSwatchColour() const
{
    // Reads the value itself, because the text is the constant "colour" in that mode.
    return colourFromScriptValue(value);
}

LiveUpdateVarState::Layout LiveUpdateVarState::getLayout(int w, int h) const
{
    Layout l;
    // Example for 128 x 32: the background is (6, 8, 116, 16) with corner size 8, and the text
    // area (18, 12, 92, 8). The limits at 0 keep a tiny body from giving negative sizes.
    const float rw = (float) juce::jmax(w - 12, 0);
    const float rh = (float) juce::jmax(h - 16, 0);

    // Opacity rests at 0.5 and rises to 1 with a full highlight.
    l.alpha = juce::jlimit(0.0f, 1.0f, highlight * 0.5f + 0.5f);
    l.background = { 6.0f, 8.0f, rw, rh };
    l.cornerSize = rh * 0.5f;
    l.textArea = { 18.0f, 12.0f, (float) juce::jmax(w - 36, 0), (float) juce::jmax(h - 24, 0) };

    if (displayMode != DisplayMode::Text)
    {
        // The box is a square at the right end. For 128 x 32, s is 16 and x is 107, so the box is
        // (107, 9, 14, 14); the inner box is (109, 11, 10, 10) for a check box and (108, 10, 12,
        // 12) for a colour.
        const float s = juce::jmin(rw, rh);
        const float x = rw + 6.0f - s + 1.0f;
        l.box = { x, 9.0f, juce::jmax(s - 2.0f, 0.0f), juce::jmax(rh - 2.0f, 0.0f) };

        if (displayMode == DisplayMode::CheckBox)
            l.innerBox = { x + 2.0f, 11.0f, juce::jmax(s - 6.0f, 0.0f), juce::jmax(rh - 6.0f, 0.0f) };
        else
            l.innerBox = { x + 1.0f, 10.0f, juce::jmax(s - 4.0f, 0.0f), juce::jmax(rh - 4.0f, 0.0f) };
    }

    return l;
}

void LiveUpdateVarState::timerCallback()
{
    const auto newValue = valueFunction();

    if (newValue != value)
    {
        // The fade below runs in the same tick, so the first repaint after a change sees 0.95, and
        // onValueChanged comes before onRepaint.
        highlight = 1.0f;
        value = newValue;

        updateText();

        if (onValueChanged)
            onValueChanged();
    }

    auto faded = juce::jmax(highlight - 0.05f, 0.0f);

    // Twenty steps of 0.05 do not sum to exactly 1 in floats.
    if (faded < 1.0e-4f)
        faded = 0.0f;

    // At rest both are 0 and no repaint is asked for.
    if (faded != highlight)
    {
        highlight = faded;

        if (onRepaint)
            onRepaint();
    }
}

//==============================================================================
bool PrimitiveArrayState::isPrimitiveArray(const juce::var& value)
{
    // One rule for the viewer and the broadcaster's value check.
    return ScriptingObjects::ScriptBroadcaster::isPrimitiveArray(value);
}

std::unique_ptr<PrimitiveArrayState> PrimitiveArrayState::createIfPrimitiveArray(PooledUIUpdater* updater, const juce::var& value)
{
    if (! isPrimitiveArray(value))
        return nullptr;

    return std::make_unique<PrimitiveArrayState>(updater, value);
}

PrimitiveArrayState::PrimitiveArrayState(PooledUIUpdater* updater, const juce::var& v) : VarBodyState(v), SimpleTimer(updater, true)
{
    // The elements are copied, while the base's value still refers to the script's array; the
    // timer finds changes by comparing the two.
    if (auto* a = v.getArray())
        elements = *a;

    // Three elements give 3 * 14 + 16 = 58. Both sizes are set here once and do not follow later
    // ticks.
    preferredHeight = elements.size() * 14 + 16;

    int widest = 0;

    for (const auto& e : elements)
        widest = juce::jmax(widest, textWidth(ScriptValueHelpers::toText(e)));

    preferredWidth = widest + textWidth(name) + 80;
}

juce::AttributedString PrimitiveArrayState::createText() const
{
    juce::AttributedString s;
    const auto f = codeFont();

    for (int i = 0; i < elements.size(); ++i)
    {
        s.append(name + "[" + juce::String(i) + "] = ", f, juce::Colour(0x66FFFFFF));
        s.append(ScriptValueHelpers::toText(elements.getReference(i)) + "\n", f, juce::Colour(0xCCFFFFFF));
    }

    return s;
}

void PrimitiveArrayState::timerCallback()
{
    auto* live = value.getArray();

    if (live == nullptr)
        return;

    bool changed = false;

    // Stored [1, 2] against live [1, 5, void]: index 1 differs and sets changed, while the void is
    // appended without counting as a change.
    for (int i = 0; i < live->size(); ++i)
    {
        const auto& v = live->getReference(i);

        if (i < elements.size())
        {
            if (elements.getReference(i) != v)
            {
                changed = true;
                elements.set(i, v);
            }
        }
        else
        {
            // A missing stored element counts as void.
            changed = changed || ! v.isVoid();
            elements.add(v);
        }
    }

    // One repaint after the whole pass, however many rows changed.
    if (changed && onRepaint)
        onRepaint();
}

//==============================================================================
DebugPopupWithHolder::DebugPopupWithHolder(DebugableObjectBase* object, ApiProviderBase::Holder* h)
    : ComponentForDebugInformation(object), holder(h)
{
}

void DebugPopupWithHolder::search()
{
    if (getObject() != nullptr)
        return;

    // The holder is a weak reference and may be gone; the popup then stays without an object.
    if (auto* h = holder.get())
        if (auto* found = h->findObjectByInsertText(getExpression()))
            setObject(found);
}

juce::ReadWriteLock& DebugPopupWithHolder::getReadLock()
{
    // Chosen anew on each call: once the holder is gone, callers still get a lock to hold.
    if (auto* h = holder.get())
        return h->getDebugLock();

    return lock;
}
} // namespace mivo
