/*
 * Gives a developer a live view of a broadcaster and a way to send values through it. A maker
 * registered at start-up builds the popup. On each timer tick it looks the broadcaster up again,
 * rebuilds outdated rows, copies the last values into the input and fades the activity flash. In
 * the other direction, typed text is evaluated as script and sent as a message, with failures
 * ending in a message box. The broadcaster and its targets may vanish between two ticks, so code
 * here reaches them through a fresh lookup or a weak reference and checks for null.
 */
#include "ui/script_debug/BroadcasterDisplay.h"

#include "controller/MainController.h"
#include "modules/core/Processor.h"
#include "scripting/interpreter/debug/DebugPopupMaker.h"
#include "scripting/broadcaster/BroadcasterListenerBase.h"
#include "scripting/broadcaster/BroadcasterTargetBase.h"
#include "scripting/broadcaster/targets/DelayedItem.h"
#include "toolkit/fonts/BuiltInTypefaces.h"

namespace mivo::ScriptingObjects
{
namespace
{
const juce::Colour highlight(0xff90ffb1);

juce::Font codeFont()
{
    return PlatformFonts::getCodeFont(14.0f);
}

PooledUIUpdater* updaterOf(Processor* p)
{
    return p != nullptr && p->getMainController() != nullptr ? p->getMainController()->getPooledUIUpdater() : nullptr;
}

ApiProviderBase::Holder* holderOf(ScriptBroadcaster* b)
{
    return b != nullptr ? dynamic_cast<ApiProviderBase::Holder*>(b->getScriptProcessor()) : nullptr;
}
} // namespace

// The broadcaster's popup is this view, made here so that the broadcaster needs nothing of the ui layer.
const bool broadcasterPopupRegistered = [] {
    // Runs during static initialisation; the bool only gives the call a place. The new component
    // goes to the caller as a raw pointer, and nothing here keeps or deletes it.
    DebugPopupMaker<ScriptBroadcaster>::set([](ScriptBroadcaster& b) -> juce::Component* {
        return new ScriptBroadcaster::Display(&b, updaterOf(b.getOwningProcessor()));
    });
    return true;
}();

// The buttons take this half-built object as their path factory. That works because createPath
// reads its argument alone and no member.
ScriptBroadcaster::Display::Display(ScriptBroadcaster* b, PooledUIUpdater* updater)
    : DebugPopupWithHolder(b, holderOf(b)),
      SimpleTimer(updater, true),
      resetButton("reset", nullptr, *this),
      breakpointButton("breakpoint", nullptr, *this),
      processor(b != nullptr ? b->getOwningProcessor() : nullptr)
{
    setName(getTextForDebugInformation());

    addAndMakeVisible(valueInput);
    valueInput.setFont(codeFont());
    valueInput.setColour(juce::Label::backgroundColourId, juce::Colours::white.withAlpha((juce::uint8) 0x59));
    valueInput.setColour(juce::Label::textWhenEditingColourId, juce::Colours::black);
    valueInput.setColour(juce::Label::outlineWhenEditingColourId, highlight);
    valueInput.setColour(juce::TextEditor::textColourId, juce::Colours::black);
    valueInput.setColour(juce::TextEditor::outlineColourId, juce::Colours::black.withAlpha((juce::uint8) 0xcc));
    valueInput.setColour(juce::TextEditor::focusedOutlineColourId, highlight);
    valueInput.setColour(juce::TextEditor::highlightColourId, highlight);
    // A single click starts editing, and leaving the field commits the text, which runs
    // labelTextChanged if it changed.
    valueInput.setEditable(true, false, false);
    valueInput.addListener(this);

    addAndMakeVisible(resetButton);
    resetButton.setTooltip("Reset to initial value");
    // A click may come long after the popup was made, so the handler looks the broadcaster up
    // again instead of capturing b.
    resetButton.onClick = [this] {
        const juce::ScopedReadLock sl(getReadLock());

        if (auto* bc = getBroadcaster())
            bc->reset();
    };

    addAndMakeVisible(breakpointButton);
    breakpointButton.setTooltip("Set a breakpoint when a message is sent");
    breakpointButton.enableToggleMode();
    breakpointButton.onClick = [this] {
        const juce::ScopedReadLock sl(getReadLock());

        if (auto* bc = getBroadcaster())
            bc->breakpointFlag = breakpointButton.getToggleState();
    };

    rebuildRows();
}

ScriptBroadcaster::Display::~Display()
{
    // A tick repaints this component: none may reach it while it goes.
    stop();
}

// Looks the object up afresh; the result is null when there is none or it is no broadcaster, so
// callers must check it.
ScriptBroadcaster* ScriptBroadcaster::Display::getBroadcaster()
{
    search();
    return dynamic_cast<ScriptBroadcaster*>(getObject());
}

// Recreates the rows from the present targets, then notes their count and the broadcaster for
// timerCallback to compare on later ticks. Two targets give a height of 28 * 2 + 60 = 116; without
// a broadcaster no row remains and the height is 60.
void ScriptBroadcaster::Display::rebuildRows()
{
    rows.clear();
    auto* b = getBroadcaster();

    if (b != nullptr)
        for (const auto& t : b->getTargets())
            addAndMakeVisible(rows.add(new Row(t.get(), *this)));

    numRowsBuilt = rows.size();
    builtFor = b;
    setSize(displayWidth, rowHeight * rows.size() + fixedHeight);
    // setSize calls resized only when the size changes. After a rebuild with the same row count it
    // does not, and the new rows would keep empty bounds without this call.
    resized();
}

void ScriptBroadcaster::Display::timerCallback()
{
    auto* b = getBroadcaster();
    const juce::ScopedReadLock sl(getReadLock());

    if (b != nullptr)
    {
        // Two signs of outdated rows: the number of targets changed, or the broadcaster they were
        // built for was deleted and the lookup found another, as the weak reference then reads
        // null.
        if (b->getNumTargets() != numRowsBuilt || builtFor.get() == nullptr)
            rebuildRows();

        // Skipped while the user types, or a tick would overwrite the input. A notification would
        // enter labelTextChanged and send the displayed values again.
        if (! valueInput.isBeingEdited())
            valueInput.setText(valuesToText(b->getLastValues()), juce::dontSendNotification);

        const int counter = b->getMessageCounter();
        // A new message sets the flash to 1 and each quiet tick keeps four fifths of it: 1, 0.8,
        // 0.64, 0.512. Several messages between two ticks make one flash.
        flashLevel = counter != lastActivity ? 1.0f : flashLevel * 0.8f;
        lastActivity = counter;
    }

    repaint();
}

juce::String ScriptBroadcaster::Display::valuesToText(const juce::Array<juce::var>& values)
{
    const auto json = juce::JSON::toString(juce::var(values), true, 15);
    // Only the outermost brackets go: [[1, 2], 3] shows as [1, 2], 3, which evaluate can wrap and
    // read back.
    return json.fromFirstOccurrenceOf("[", false, false).upToLastOccurrenceOf("]", false, false);
}

juce::Result ScriptBroadcaster::Display::evaluate(const juce::String& text, juce::var& result)
{
    juce::JavascriptEngine engine;
    engine.maximumExecutionTime = juce::RelativeTime::milliseconds(evaluationLimitMs);

    auto r = juce::Result::ok();
    // With the brackets, the text 1, 2 becomes an array of two values and empty text an empty
    // array. A syntax error or an overrun of the time limit comes back in r, not as an exception.
    result = engine.evaluate("[" + text + "]", &r);
    return r;
}

void ScriptBroadcaster::Display::labelTextChanged(juce::Label*)
{
    juce::var values;
    auto r = evaluate(valueInput.getText(), values);

    // Nothing is sent unless the expression evaluated; a failure of either step ends in the one
    // message box below.
    if (r.wasOk())
    {
        auto* b = getBroadcaster();
        const juce::ScopedReadLock sl(getReadLock());

        if (b != nullptr)
        {
            // The send reports its own failures (a count mismatch) silently: they become the text.
            ScopedScriptErrorCollector errors;
            b->sendAsyncMessage(values);

            if (! errors.messages.isEmpty())
                r = juce::Result::fail(errors.messages.joinIntoString("\n"));
        }
    }

    if (r.failed())
        showError(r.getErrorMessage());
}

void ScriptBroadcaster::Display::showError(const juce::String& text)
{
    if (auto* p = processor.get(); p != nullptr && p->getMainController() != nullptr)
        p->getMainController()->showMessageBox(errorTitle, text, 3);
}

juce::String ScriptBroadcaster::Display::getSourceText() const
{
    // Being const, this takes the object as the last lookup left it and does not search.
    if (auto* b = dynamic_cast<ScriptBroadcaster*>(getObject()))
    {
        const auto sources = b->getSources();

        if (! sources.empty())
            return "Source: " + sources.front()->getItemId().toString();
    }

    return {};
}

void ScriptBroadcaster::Display::resized()
{
    // With two rows at 400 by 116, the buttons are 20 wide at x 4 and 32, the rows sit at y 28 and
    // 56, and after a gap of 5 the value line starts at 89 with the remaining 27. Sizes are
    // clamped to what is left, so a smaller window shrinks the lower parts to zero instead of
    // making them negative.
    const int w = getWidth(), h = getHeight();
    const int buttonW = juce::jmax(0, juce::jmin(w, 28) - 8);
    const int buttonH = juce::jmax(0, juce::jmin(h, 28) - 8);
    resetButton.setBounds(4, 4, buttonW, buttonH);
    breakpointButton.setBounds(juce::jmin(w, 28) + 4, 4, buttonW, buttonH);

    int y = juce::jmin(h, 28);

    for (auto* row : rows)
    {
        const int rh = juce::jmax(0, juce::jmin(rowHeight, h - y));
        row->setBounds(0, y, w, rh);
        y += rh;
    }

    y = juce::jmin(h, y + 5);
    const int rest = juce::jmax(0, h - y);
    valueLabelArea = { 0, y, juce::jmin(w, 95), rest };
    const int inputX = juce::jmin(w, valueLabelArea.getRight() + 5);
    valueInput.setBounds(inputX, y, juce::jmax(0, w - inputX), rest);
}

void ScriptBroadcaster::Display::paint(juce::Graphics& g)
{
    const auto topBar = juce::Rectangle<int>(0, 0, getWidth(), juce::jmin(getHeight(), 28));
    g.setColour(juce::Colours::white.withAlpha(0.3f * flashLevel));
    g.fillRect(topBar);

    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0xcc));
    g.setFont(juce::Font(14.0f));
    g.drawText("Current Value: ", valueLabelArea, juce::Justification::centredRight);

    if (const auto source = getSourceText(); source.isNotEmpty())
        g.drawText(source, topBar, juce::Justification::centred);
}

// An unknown id gives an empty path. Even-odd filling turns an inner shape into a hole, which
// makes the ring of "enable" and the frame of "workspace".
juce::Path ScriptBroadcaster::Display::createPath(const juce::String& id) const
{
    juce::Path p;

    if (id == "workspace")
    {
        p.addRectangle(0.0f, 0.0f, 10.0f, 8.0f);
        p.addRectangle(1.0f, 2.0f, 8.0f, 5.0f);
        p.setUsingNonZeroWinding(false);
    }
    else if (id == "reset")
    {
        p.addCentredArc(5.0f, 5.0f, 4.0f, 4.0f, 0.0f, 0.6f, 5.6f, true);
        p.addTriangle(4.0f, -1.0f, 8.0f, 1.5f, 4.0f, 3.0f);
    }
    else if (id == "breakpoint")
    {
        p.addEllipse(0.0f, 0.0f, 10.0f, 10.0f);
    }
    else if (id == "enable")
    {
        p.addEllipse(0.0f, 0.0f, 10.0f, 10.0f);
        p.addEllipse(2.0f, 2.0f, 6.0f, 6.0f);
        p.setUsingNonZeroWinding(false);
    }
    else if (id == "delay")
    {
        p.addEllipse(0.0f, 0.0f, 10.0f, 10.0f);
        p.addRectangle(4.5f, 1.5f, 1.0f, 4.0f);
        p.addRectangle(4.5f, 4.5f, 3.0f, 1.0f);
        p.setUsingNonZeroWinding(false);
    }

    return p;
}

//==============================================================================
ScriptBroadcaster::Display::Row::Row(TargetBase* t, const Display& parent)
    : target(t), workspaceButton("workspace", nullptr, parent), enableButton("enable", nullptr, parent)
{
    addAndMakeVisible(workspaceButton);
    addAndMakeVisible(enableButton);
    enableButton.enableToggleMode();
    enableButton.setToggleStateAndUpdateIcon(t != nullptr && t->enabled.load(), true);
    enableButton.onClick = [this] {
        if (auto* t = target.get())
            t->enabled = enableButton.getToggleState();
    };

    // Decided once, at construction; later code asks only whether the path is empty.
    if (dynamic_cast<DelayedItem*>(t) != nullptr)
        delayIcon = parent.createPath("delay");
}

juce::String ScriptBroadcaster::Display::Row::getText() const
{
    auto* t = target.get();

    if (t == nullptr)
        return "Dangling";

    auto value = t->obj;

    // A forward keeps its receiver out of the object: show what it lists.
    if (value.isVoid())
        if (const auto objects = t->getItemObjects(); objects.size() == 1)
            value = objects.getFirst();

    if (value.isString())
        return value.toString();

    // The typeid test lets only a plain DynamicObject through to JSON; an object of a derived
    // class falls on to the name lookup below.
    if (auto* o = value.getDynamicObject(); o != nullptr && typeid(*o) == typeid(juce::DynamicObject))
        return juce::JSON::toString(value, true, 15);

    if (auto* d = dynamic_cast<DebugableObjectBase*>(value.getObject()))
        return d->getNameText();

    return {};
}

void ScriptBroadcaster::Display::Row::resized()
{
    const int w = getWidth(), h = getHeight();
    enableButton.setBounds(3, 3, w < 28 ? juce::jmax(0, w - 6) : 22, juce::jmax(0, h - 6));
    const int side = juce::jmin(w, 28);
    workspaceButton.setBounds(w - side + 3, 3, juce::jmax(0, side - 6), juce::jmax(0, h - 6));
}

void ScriptBroadcaster::Display::Row::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto frame = juce::Rectangle<float>(1.0f, 1.0f, (float) juce::jmax(0, w - 2), (float) juce::jmax(0, h - 2));
    const auto fill = juce::Colours::white.withAlpha((juce::uint8) 0x1a);
    g.setColour(fill);
    g.fillRoundedRectangle(frame, 3.0f);
    g.drawRoundedRectangle(frame, 3.0f, 1.0f);

    g.setFont(codeFont());
    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0xb2));

    // At width 400 with a delay icon, x goes 29, 57, 67 and the text starts at 77; without the
    // icon it starts at 39.
    int x = juce::jmin(w - 2, 28) + 1;

    if (! delayIcon.isEmpty())
    {
        const int remaining = juce::jmax(0, w - x);
        const auto area = juce::Rectangle<float>((float) (x + 3), 4.0f, (float) juce::jmax(0, juce::jmin(remaining, 28) - 6), (float) juce::jmax(0, h - 8));
        // A copy is scaled, so the member keeps its own units for the next paint.
        auto icon = delayIcon;
        icon.applyTransform(icon.getTransformToScaleToFit(area, true));

        // Cast again at each paint, since the target may be gone by now; the icon is then dim.
        auto* delayed = dynamic_cast<DelayedItem*>(target.get());
        g.setColour(delayed != nullptr && delayed->isPending() ? highlight : juce::Colours::white.withAlpha((juce::uint8) 0x4c));
        g.fillPath(icon);
        g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0xb2));

        x += juce::jmin(remaining, 28);
        x += juce::jmin(10, juce::jmax(0, w - x));
    }

    g.drawText(getText(), x + 10, 1, juce::jmax(0, w - x - 20), juce::jmax(0, h - 2), juce::Justification::centredLeft, true);
}
} // namespace mivo::ScriptingObjects
