/*
 * Answers one-line text requests about the open plug-in editor: it reads widgets, values and
 * layout, writes pictures, and sends mouse and key events through the windows as a user's would
 * come. handle brings a request to the message thread and waits for the reply;
 * handleOnMessageThread splits it into words and tries one command after another. The order of
 * those tests matters: the first ones need just the editor and its interface, later ones a script
 * component, and the last ones that component's widget on screen. Failures come back as text that
 * starts with "error: ". Script errors go to one process-wide record, which fills from the
 * "watch-errors" request on.
 */
#include "frontend/editor/EditorProbe.h"

#include "controller/files/GlobalSettingManager.h"
#include "controller/LockFreeDispatcher.h"
#include "controller/ScopedTryEngineLock.h"
#include "controller/presets/UserPresetHandler.h"
#include "frontend/FrontendProcessor.h"
#include "frontend/editor/FrontendProcessorEditor.h"
#include "modules/core/Processor.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "pools/expansion/ExpansionHandler.h"
#include "presets/UserPresetIO.h"
#include "sampler/module/ModulatorSampler.h"
#include "scripting/components/ScriptComponent.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "scripting/content/ScriptContent.h"
#include "scripting/graphics/DrawInspection.h"
#include "scripting/graphics/ScriptShader.h"
#include "scripting/interpreter/core/ScriptingObject.h"
#include "scripting/processor/JavascriptProcessor.h"
#include "scripting/view/ScriptContentComponent.h"
#include "ui/dialogs/DeactiveOverlay.h"
#include "ui/dialogs/settings/CustomSettingsWindow.h"
#include "ui/preset_browser/PresetBrowser.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <mutex>

namespace mivo
{
namespace
{
using ScriptComponent = ScriptingApi::Content::ScriptComponent;

/** The reports of every thread, kept for the whole process once asked for. */
struct ErrorRecord : ScriptErrorSink
{
    void scriptErrorReported(const juce::String& message) override
    {
        // Reports may come from other threads while the message thread copies the list in get.
        const std::lock_guard<std::mutex> lock(mutex);

        // Bounded: a report in a timer must not grow without end.
        if (messages.size() < 1000)
            messages.add(message);
    }

    // Returns a copy made under the lock, so the compile message that "errors" adds to it stays
    // out of the record and reporting threads are not held up while the reply is built.
    juce::StringArray get()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return messages;
    }

    std::mutex mutex;
    juce::StringArray messages;
};

// "watch-errors" hands out the record's address as the sink, so the record must outlive the
// request. A function static does, and it is built on first use.
ErrorRecord& errorRecord()
{
    static ErrorRecord record;
    return record;
}

// The prefix is what tells a failure from a normal reply, since both are plain text.
juce::String fail(const juce::String& what) { return "error: " + what; }

// Looks depth first and tests a component before its children, so of two nested matches the outer
// one is returned. Visibility plays no part: a caller that needs the component on screen must test
// isShowing itself.
template <typename T>
T* findInside(juce::Component& c)
{
    if (auto* t = dynamic_cast<T*>(&c))
        return t;

    for (auto* child : c.getChildren())
        if (auto* t = findInside<T>(*child))
            return t;

    return nullptr;
}

// Null if the editor has no root tile, the tile no content, or the content no such view inside;
// handleOnMessageThread answers all three with one error.
ScriptContentComponent* contentViewOf(FrontendProcessorEditor& editor)
{
    auto* tile = editor.getRootFloatingTile();
    auto* panel = tile != nullptr ? tile->getCurrentContent() : nullptr;
    return panel != nullptr ? findInside<ScriptContentComponent>(*panel) : nullptr;
}

/** Mouse events through the peer of the widget's window, with event times far enough apart that
    two clicks never make a double-click. */
struct PeerMouse
{
    // Holds references, so the widget and its window must outlive this object. The top-level
    // component is used because it is the one that can own a peer.
    explicit PeerMouse(juce::Component& widget) : target(widget), window(*widget.getTopLevelComponent()) {}

    // Must be true before the first send, which uses the peer without a test of its own.
    bool valid() const { return window.getPeer() != nullptr; }

    // Turns a fraction of the widget's size into a point in the window, with any scale between the
    // two applied. For a widget of 100 by 40, { 0.5, 0.5 } is its local point 50, 20. Fractions
    // outside 0 to 1 are not clamped and land beside the widget.
    juce::Point<float> at(juce::Point<float> fraction) const
    {
        const auto b = target.getLocalBounds().toFloat();
        const auto local = juce::Point<float>(b.getWidth() * fraction.x, b.getHeight() * fraction.y);
        return window.getLocalPoint(&target, local);
    }

    void send(juce::Point<float> position, juce::ModifierKeys mods)
    {
        static juce::int64 time = juce::Time::currentTimeMillis();
        time += 40;
        // JUCE reads the modifiers of mouse events from here (the window system's events set it).
        juce::ModifierKeys::currentModifiers = mods;
        window.getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                           juce::MouseInputSource::defaultPressure,
                                           juce::MouseInputSource::defaultOrientation, time);
    }

    void click(juce::Point<float> position)
    {
        const auto down = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
        // A move without buttons comes first, so the widget has the pointer over it before the
        // press. The last send, again without buttons, is the release.
        send(position, {});
        send(position, down);
        send(position, {});
        separate();
    }

    // Both points are in the window's coordinates, so the distance is not scaled with the widget.
    // Ten moves with the button held make a path: for 50, 0 they lie 5, 10 and so on up to 50 from
    // the start.
    void drag(juce::Point<float> from, juce::Point<float> by)
    {
        const auto down = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
        send(from, {});
        send(from, down);

        for (int step = 1; step <= 10; ++step)
            send(from + by * ((float) step / 10.0f), down);

        // The release is at the point of the last move, so it adds no movement of its own.
        send(from + by, {});
        separate();
    }

    static void separate()
    {
        juce::ModifierKeys::currentModifiers = {};
    }

    juce::Component& target;
    juce::Component& window;
};

/** The first component that matches, in the newest window that has one; the children last-added first. */
juce::Component* findInWindows(const std::function<bool(juce::Component&)>& matches, bool showingOnly)
{
    // A std::function instead of auto, because the lambda calls itself through this variable.
    std::function<juce::Component*(juce::Component&)> search = [&](juce::Component& c) -> juce::Component* {
        // A component counts as showing just when its parents do too, so nothing below a hidden
        // one could match and the branch is dropped.
        if (showingOnly && !c.isShowing())
            return nullptr;

        if (matches(c))
            return &c;

        // Later children are drawn over earlier ones, so going backwards gives the match a user
        // sees in front.
        for (int i = c.getNumChildComponents(); --i >= 0;)
            if (auto* found = search(*c.getChildComponent(i)))
                return found;

        return nullptr;
    };

    auto& desktop = juce::Desktop::getInstance();

    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent(i))
            if (auto* found = search(*c))
                return found;

    return nullptr;
}

/** The open popup menu's item with that text. */
juce::Component* findMenuItem(const juce::String& text)
{
    return findInWindows([&](juce::Component& c) {
        // JUCE's menu item component is not a public class, so an item is recognised by its
        // accessibility role and title. The title must equal the text exactly, case included. A
        // component can be without a handler, hence the null test.
        auto* h = c.getAccessibilityHandler();
        return h != nullptr && h->getRole() == juce::AccessibilityRole::menuItem && h->getTitle() == text;
    }, false);
}

/** The showing button with that text in the newest window that has one. */
juce::Button* findButtonWithText(const juce::String& text)
{
    // The predicate has already made sure that a match is a button, so the cast gives null just
    // when nothing was found.
    return dynamic_cast<juce::Button*>(findInWindows([&](juce::Component& c) {
        auto* b = dynamic_cast<juce::Button*>(&c);
        return b != nullptr && b->getButtonText() == text;
    }, true));
}

/** One control of a layout check: where it is in the editor, its text and the room for it. */
struct LaidOutControl
{
    juce::String name;
    juce::Rectangle<float> bounds;
    // Null for a label that a settings form paints itself. Such an entry has no parent or child
    // relation, so checkLayout compares it with the other controls without exception.
    juce::Component* component = nullptr;
    juce::String text;
    // The width and the room are in the control's own units, while bounds is in the editor's. Both
    // stay 0, with an empty text, for controls whose text is not measured, and the test for cut
    // texts passes over those.
    float textWidth = 0.0f;
    int room = 0;
};

// Prefers a button's text, then the component's name, then the C++ class name. Spaces become
// underscores because replies join names with spaces: "Save As" is listed as Save_As.
juce::String nameOf(const juce::Component& c)
{
    auto name = c.getName();

    if (auto* b = dynamic_cast<const juce::Button*>(&c); b != nullptr && b->getButtonText().isNotEmpty())
        name = b->getButtonText();

    return (name.isEmpty() ? juce::String(typeid(c).name()) : name).replaceCharacter(' ', '_');
}

/** The controls below the widget: buttons, selectors, labels, text fields and sliders, and the
    row labels a settings form paints; what a user reads or clicks. */
void collectControls(juce::Component& c, juce::Component& editor, juce::Array<LaidOutControl>& out)
{
    // Returning here also leaves out everything below a hidden or empty component.
    if (!c.isVisible() || c.getWidth() <= 0 || c.getHeight() <= 0)
        return;

    // Float: under a scale, neighbours that touch must not round into each other.
    auto inEditor = [&](juce::Component& of, juce::Rectangle<int> area) { return editor.getLocalArea(&of, area.toFloat()); };

    // The form's row labels are painted and not components, so the walk over the children would
    // miss them; the form is asked for their areas. Rows with an empty area are left out.
    if (auto* form = dynamic_cast<CustomSettingsWindow*>(&c))
        for (int row = 0; row < CustomSettingsWindow::numRows; ++row)
            if (auto area = form->getRowLabelBounds(row); !area.isEmpty())
            {
                const auto text = CustomSettingsWindow::getRowLabel(row);
                out.add({ "label_" + text.replaceCharacter(' ', '_'), inEditor(c, area), nullptr, text,
                          form->getFont().getStringWidthFloat(text), area.getWidth() });
            }

    // True just when the checked widget is a combo box or lies in one, since a combo box met on
    // the way down returns before its children. The label in it shows the combo box's own text and
    // is no control of its own.
    const bool insideComboBox = c.findParentComponentOfClass<juce::ComboBox>() != nullptr;
    LaidOutControl control { nameOf(c), inEditor(c, c.getLocalBounds()), &c, {}, 0.0f, 0 };

    if (auto* label = dynamic_cast<juce::Label*>(&c); label != nullptr && ! insideComboBox)
    {
        control.text = label->getText();
        const auto font = label->getLookAndFeel().getLabelFont(*label);
        control.textWidth = font.getStringWidthFloat(control.text);
        control.room = label->getBorderSize().subtractedFrom(label->getLocalBounds()).getWidth();
        out.add(control);
    }
    else if (auto* button = dynamic_cast<juce::TextButton*>(&c))
    {
        // TextButton is tested before the general Button branch, which would take it without
        // measuring its text.
        control.text = button->getButtonText();
        const auto font = button->getLookAndFeel().getTextButtonFont(*button, button->getHeight());
        control.textWidth = font.getStringWidthFloat(control.text);
        control.room = button->getWidth() - 4;
        out.add(control);
    }
    else if (auto* combo = dynamic_cast<juce::ComboBox*>(&c))
    {
        control.text = combo->getText();
        const auto font = combo->getLookAndFeel().getComboBoxFont(*combo);
        control.textWidth = font.getStringWidthFloat(control.text);
        // A square of the box's height is kept out of the text's room: a box of 120 by 24 leaves
        // 96.
        control.room = combo->getWidth() - combo->getHeight();
        out.add(control);
        // The parts inside belong to this one control, so they are not visited.
        return;
    }
    else if (dynamic_cast<juce::Button*>(&c) != nullptr || dynamic_cast<juce::Slider*>(&c) != nullptr
             || (dynamic_cast<juce::TextEditor*>(&c) != nullptr && ! insideComboBox))
    {
        out.add(control);
        return;
    }

    // Labels and text buttons come here too, so a label that is being edited also yields the text
    // field inside it. checkLayout does not count such a parent and child as an overlap.
    for (auto* child : c.getChildren())
        collectControls(*child, editor, out);
}

/** "ok <n>" when no two controls overlap, none leaves the widget and every text fits its room;
    else "problems: " and each one. */
juce::String checkLayout(juce::Component& widget, juce::Component& editor)
{
    juce::Array<LaidOutControl> controls;

    // Starts with the children, so the widget is the frame of the check and not a control in it.
    for (auto* child : widget.getChildren())
        collectControls(*child, editor, controls);

    // Half a unit of margin, so that rounding under a scale does not put a control at the very
    // edge outside.
    const auto area = editor.getLocalArea(&widget, widget.getLocalBounds().toFloat()).expanded(0.5f);
    juce::StringArray problems;

    // Overlaps count from half a pixel: touching edges are no overlap.
    auto overlap = [](juce::Rectangle<float> a, juce::Rectangle<float> b) {
        const auto common = a.getIntersection(b);
        // Both directions must exceed the limit: controls that share a strip 0.3 wide and 20 high
        // do not overlap, however long the shared edge is.
        return common.getWidth() > 0.5f && common.getHeight() > 0.5f;
    };

    for (int i = 0; i < controls.size(); ++i)
    {
        const auto& a = controls.getReference(i);

        if (!area.contains(a.bounds))
            problems.add("outside " + a.name + " " + a.bounds.toString());

        // Neither side is scaled, so the editor's zoom does not change the answer. A text of 80.4
        // in a room of 80 counts as cut.
        if (a.text.isNotEmpty() && a.textWidth > (float) a.room)
            problems.add("cut " + a.name + " \"" + a.text + "\" needs " + juce::String(a.textWidth, 1) + " has "
                         + juce::String(a.room));

        // Starts after i, so each pair is tested once and no control is compared with itself.
        for (int j = i + 1; j < controls.size(); ++j)
        {
            const auto& b = controls.getReference(j);
            const bool nested = a.component != nullptr && b.component != nullptr
                                && (a.component->isParentOf(b.component) || b.component->isParentOf(a.component));

            if (!nested && overlap(a.bounds, b.bounds))
                problems.add("overlap " + a.name + " " + a.bounds.toString() + " / " + b.name + " " + b.bounds.toString());
        }
    }

    if (!problems.isEmpty())
        return "problems: " + problems.joinIntoString(" | ");

    juce::StringArray names;

    for (const auto& c : controls)
        names.add(c.name);

    return "ok " + juce::String(controls.size()) + ": " + names.joinIntoString(" ");
}

juce::var rectangleVar(juce::Rectangle<float> r)
{
    return juce::Array<juce::var> { r.getX(), r.getY(), r.getWidth(), r.getHeight() };
}

/** Collects what one widget's own paint draws: each text with the room it needs, each image, in
    the content view's coordinates. */
struct PaintRecord : DrawInspection::Observer
{
    // "area" is the room the text was given, "placed" the box it fills after justification. A text
    // of 40 by 14 centred in 100 by 20 is placed at 30, 3. One 120 wide would start at -10, so a
    // text that does not fit shows as a box reaching out of its area.
    void textDrawn(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Justification justification) override
    {
        const auto font = g.getCurrentFont();
        const auto needed = juce::Rectangle<float>(font.getStringWidthFloat(text), font.getHeight());
        auto* o = new juce::DynamicObject();
        o->setProperty("owner", owner);
        o->setProperty("text", text);
        o->setProperty("area", rectangleVar(area + origin));
        o->setProperty("placed", rectangleVar(justification.appliedToRectangle(needed, area) + origin));
        texts.add(juce::var(o));
    }

    void imageDrawn(juce::Graphics&, juce::Rectangle<float> area) override
    {
        auto* o = new juce::DynamicObject();
        o->setProperty("owner", owner);
        o->setProperty("area", rectangleVar(area + origin));
        images.add(juce::var(o));
    }

    // Draw calls know neither their widget nor its position, so inspectWidgets sets the owner and
    // the origin before each paint.
    juce::String owner;
    juce::Point<float> origin;
    juce::Array<juce::var> texts, images;
};

/** The shown widgets of the interface with their bounds, and the texts and images each one's own
    paint draws (its children apart), all in the content view's unscaled coordinates. */
juce::var inspectWidgets(ScriptingApi::Content& content, ScriptContentComponent& view)
{
    juce::Array<juce::var> widgets;
    PaintRecord record;
    // Set for the whole loop. The record lives on this function's stack, so the observer must be
    // taken away again before the return.
    DrawInspection::setObserver(&record);

    for (int i = 0; i < content.getNumComponents(); ++i)
    {
        auto* sc = content.getComponent(i);
        auto* widget = sc != nullptr ? view.getWidgetForScriptComponent(sc) : nullptr;

        // Besides hidden widgets this leaves out those without a size, for which no image could be
        // made.
        if (widget == nullptr || ! widget->isShowing() || widget->getWidth() <= 0 || widget->getHeight() <= 0)
            continue;

        const auto bounds = view.getLocalArea(widget, widget->getLocalBounds()).toFloat();
        auto* parent = sc->getParentScriptComponent();
        auto* o = new juce::DynamicObject();
        o->setProperty("id", sc->getName().toString());
        o->setProperty("type", sc->getObjectName().toString());
        o->setProperty("parent", parent != nullptr ? parent->getName().toString() : juce::String());
        o->setProperty("bounds", rectangleVar(bounds));
        widgets.add(juce::var(o));

        record.owner = sc->getName().toString();
        record.origin = bounds.getPosition();
        // The picture itself is thrown away; painting into it just makes the draw calls run, so
        // that they report to the observer.
        juce::Image image(juce::Image::ARGB, widget->getWidth(), widget->getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g(image);
        // Calls the widget's own paint and not a snapshot, which would draw the children as well
        // and credit their texts to this widget. A child with a script component of its own gets
        // its turn in the loop.
        widget->paint(g);
    }

    DrawInspection::setObserver(nullptr);

    auto* result = new juce::DynamicObject();
    result->setProperty("widgets", widgets);
    result->setProperty("texts", record.texts);
    result->setProperty("images", record.images);
    return juce::var(result);
}

juce::String describe(const juce::var& v)
{
    // The flag asks for JSON on a single line, to keep the reply to one line as below.
    if (v.isObject() || v.isArray())
        return juce::JSON::toString(v, true);

    // A reply is one line.
    return v.toString().replace("\n", "\\n");
}

/** "Title: entry, *selected entry | Add Rename Delete" for each column the browser shows: what
    a user reads of its lists, the highlighted rows and the buttons under them. */
juce::String describeBrowser(PresetBrowser& browser)
{
    juce::StringArray columns;

    // The expansion column comes as a pointer and may be null; the other three are references and
    // are there whenever the browser is.
    for (auto* column : { browser.getExpansionColumn(), &browser.getBankColumn(), &browser.getCategoryColumn(), &browser.getPresetColumn() })
    {
        if (column == nullptr || ! column->isShowing())
            continue;

        auto& model = column->getModel();
        auto& list = column->getListBox();
        juce::StringArray rows, buttons;

        for (int row = 0; row < model.getNumRows(); ++row)
            rows.add((list.isRowSelected(row) ? "*" : "") + UserPresetIO::getNameOfEntry(model.getFileForIndex(row)));

        for (auto* b : { &column->getAddButton(), &column->getRenameButton(), &column->getDeleteButton() })
            if (b->isShowing())
                buttons.add(b->getButtonText());

        columns.add(column->getTitle() + ": " + rows.joinIntoString(", ") + " | " + buttons.joinIntoString(" "));
    }

    return columns.joinIntoString("; ");
}

/** The area of the component, with everything its children draw over it, as a PNG file; the
    file's path, or the error. Shaders draw their last frame, as in the interface's own shots. */
juce::String writeSnapshot(juce::Component& c, juce::Rectangle<int> area, float scale, const juce::File& file)
{
    // Clips the area to the component; one that lies wholly outside becomes empty and ends in the
    // error below.
    area = area.getIntersection(c.getLocalBounds());

    if (area.isEmpty())
        return fail("the screenshot's area is empty");

    // The flag is shared by all shaders, so it is set for just this one snapshot and cleared right
    // after, before any file work can fail and return.
    ScriptingObjects::ScriptShader::screenshotRenderingActive.store(true);
    const auto image = c.createComponentSnapshot(area, true, scale);
    ScriptingObjects::ScriptShader::screenshotRenderingActive.store(false);

    // The picture is written to a temporary file that replaces the target at the end, so a failed
    // write leaves an earlier picture as it was.
    juce::TemporaryFile temp(file);
    bool written = false;

    {
        // The inner block closes the stream before the file is moved over the target; some systems
        // refuse to move a file that is still open.
        juce::FileOutputStream out(temp.getFile());
        written = out.openedOk() && juce::PNGImageFormat().writeImageToStream(image, out);
        // The stream buffers its data, so a write error may not show until the flush; the status
        // is read after it.
        out.flush();
        written = written && out.getStatus().wasOk();
    }

    if (! written || ! temp.overwriteTargetFileWithTemporary())
        return fail("cannot write " + file.getFullPathName());

    return file.getFullPathName();
}
} // namespace

FrontendProcessorEditor* EditorProbe::findNewestEditor()
{
    auto& desktop = juce::Desktop::getInstance();

    // The editor may sit inside a wrapper or host window, so each desktop window is searched
    // through, starting with the last one.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent(i))
            if (auto* e = findInside<FrontendProcessorEditor>(*c))
                return e;

    return nullptr;
}

juce::String EditorProbe::handle(const juce::String& request, int timeoutMilliseconds)
{
    // Answered on the calling thread, before the message thread or an editor is asked for, so
    // recording can begin before any editor is open.
    if (request.trim().upToFirstOccurrenceOf(" ", false, false) == "watch-errors")
    {
        setScriptErrorSink(&errorRecord());
        return "ok";
    }

    // Creating a message manager here would make the calling thread its message thread, so an
    // existing one is looked up instead.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr)
        return fail("the plug-in has no message thread");

    // Waiting for a posted call on this thread would block the very thread that has to run it.
    if (mm->isThisTheMessageThread())
        return handleOnMessageThread(request);

    // Shared with the posted call, which may still run after a wait that gave up.
    struct Pending
    {
        juce::WaitableEvent answered;
        juce::String reply;
    };

    auto pending = std::make_shared<Pending>();
    // The request is captured by copy, because the caller's string may be gone when the call runs.
    // A time-out does not cancel the call: it still carries out the request, and its reply is
    // dropped.
    const bool posted = juce::MessageManager::callAsync([pending, request] {
        pending->reply = handleOnMessageThread(request);
        // Signalled after the reply is stored, since the waiting thread reads the reply as soon as
        // it wakes.
        pending->answered.signal();
    });

    if (! posted)
        return fail("the plug-in's message thread takes no requests");

    if (! pending->answered.wait(timeoutMilliseconds))
        return fail("the plug-in's message thread gave no reply within " + juce::String(timeoutMilliseconds) + " ms");

    return pending->reply;
}

juce::String EditorProbe::handleOnMessageThread(const juce::String& request)
{
    // Quotes have no meaning here, so each space splits. Commands whose argument may hold spaces
    // join the words again or read the request itself.
    auto words = juce::StringArray::fromTokens(request.trim(), " ", "");
    words.removeEmptyStrings();
    // JUCE returns an empty string for an index out of range, so a blank request gives an empty
    // command and ends as an unknown request.
    const auto command = words[0];

    auto* editor = findNewestEditor();

    if (editor == nullptr)
        return fail("no editor is open");

    auto* processor = dynamic_cast<FrontendProcessor*>(editor->getAudioProcessor());
    auto* ui = processor != nullptr ? processor->getInterfaceContentProcessor() : nullptr;
    auto* content = ui != nullptr ? ui->getScriptingContent() : nullptr;
    auto* view = contentViewOf(*editor);

    // A non-null content proves that the processor and its interface processor were found too; the
    // commands below use both without further tests.
    if (content == nullptr || view == nullptr)
        return fail("the editor shows no interface");

    auto componentNamed = [&](const juce::String& id) { return content->getComponentWithName(juce::Identifier(id)); };
    // A missing word, or one that is not a number, reads as 0.
    auto number = [&](int index) { return words[index].getFloatValue(); };

    if (command == "errors")
    {
        auto messages = errorRecord().get();

        // The last compile error is asked from the processor, so it is reported even if errors
        // were not being watched. The reply is the count and then the messages, "0" alone when
        // there are none.
        if (auto* jp = dynamic_cast<JavascriptProcessor*>(ui); jp != nullptr && ! jp->wasLastCompileOk())
            messages.add("compile: " + jp->getLastErrorMessage());

        return juce::String(messages.size()) + (messages.isEmpty() ? "" : " " + messages.joinIntoString(" | "));
    }

    if (command == "size")
        return juce::String(editor->getWidth()) + " " + juce::String(editor->getHeight());

    // The interface's area as the window shows it: drawn from the editor, so the overlays above
    // the interface (a missing map's message, dialogs) are in it as a user sees them.
    if (command == "screenshot" && words.size() == 2)
    {
        // A relative path is taken from the process's working directory and an absolute one as it
        // stands. A path with a space gives more than two words and does not reach this command.
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(words[1]);
        const auto area = editor->getLocalArea(view, view->getLocalBounds());
        // Drawn at the editor's scale on screen: at 1.5, an area of 600 by 400 gives a picture of
        // 900 by 600.
        return writeSnapshot(*editor, area, juce::Component::getApproximateScaleFactorForComponent(editor), file);
    }

    // The whole editor as the window shows it, its overlays included.
    if (command == "editor-screenshot" && words.size() == 2)
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(words[1]);
        // Scale 1 gives one pixel for each unit of the editor's own size, whatever the zoom.
        return writeSnapshot(*editor, editor->getLocalBounds(), 1.0f, file);
    }

    if (command == "inspect")
        return juce::JSON::toString(inspectWidgets(*content, *view), true);

    if (command == "zoom" && words.size() == 2)
    {
        auto* settings = processor->getGlobalSettingManager();

        // Written as a negation so that NaN is refused along with values up to 0.2. A word that is
        // no number reads as 0 and fails here too.
        if (settings == nullptr || ! (number(1) > 0.2f))
            return fail("cannot zoom to " + words[1]);

        settings->setGlobalScaleFactor(number(1), juce::sendNotificationSync);
        return "ok";
    }

    if (command == "menu" && words.size() >= 2)
    {
        // Taken from the request and not from the words, so that double spaces inside the item's
        // text survive.
        const auto text = request.trim().fromFirstOccurrenceOf("menu ", false, false);
        auto* item = findMenuItem(text);
        auto* h = item != nullptr ? item->getAccessibilityHandler() : nullptr;

        if (h == nullptr)
            return fail("no open menu has the item \"" + text + "\"");

        // The menu's own press: it highlights the item and triggers it as a click would.
        return h->getActions().invoke(juce::AccessibilityActionType::press) ? "ok" : fail("the item cannot be chosen");
    }

    if (command == "menu-shot" && words.size() == 2)
    {
        // The newest open menu window as it is drawn: menus are windows of their own, outside
        // the interface's screenshot.
        juce::Component* menu = nullptr;
        auto& desktop = juce::Desktop::getInstance();

        // The loop stops at the first match, which is the window added last.
        for (int i = desktop.getNumComponents(); --i >= 0 && menu == nullptr;)
            if (auto* c = desktop.getComponent(i); c != nullptr && c->isShowing())
                if (auto* h = c->getAccessibilityHandler(); h != nullptr && h->getRole() == juce::AccessibilityRole::popupMenu)
                    menu = c;

        if (menu == nullptr)
            return fail("no menu is open");

        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(words[1]);
        juce::PNGImageFormat png;
        // A JUCE file stream appends to an existing file, so an old picture has to go first.
        file.deleteFile();
        juce::FileOutputStream out(file);

        if (out.failedToOpen() || ! png.writeImageToStream(menu->createComponentSnapshot(menu->getLocalBounds(), true, 1.0f), out))
            return fail("cannot write " + file.getFullPathName());

        return juce::String(menu->getWidth()) + " " + juce::String(menu->getHeight());
    }

    if (command == "effect" && words.size() == 2)
    {
        // "effect 2" looks for the id "HardcodedMasterFX2". A missing module and one of another
        // type both end as null, and so as the same error.
        auto* slot = dynamic_cast<HardcodedMasterFX*>(
            Processor::findProcessorWithId(processor->getMainSynthChain(), "HardcodedMasterFX" + words[1]));
        return slot != nullptr ? slot->getCurrentEffectId() : fail("no slot " + words[1]);
    }

    // In "attribute Master Gain 0" the two middle words form the id and the last word is the
    // attribute's index. With fewer than three words there is no id to join.
    if (command == "attribute" && words.size() >= 3)
    {
        // Module ids may hold spaces ("Master Gain"): every word between the command and the index.
        const auto id = words.joinIntoString(" ", 1, words.size() - 2);
        auto* module = Processor::findProcessorWithId(processor->getMainSynthChain(), id);
        return module != nullptr ? juce::String(module->getAttribute(words[words.size() - 1].getIntValue()), 6) : fail("no module " + id);
    }

    if (command == "map")
    {
        auto* sampler = dynamic_cast<ModulatorSampler*>(Processor::findProcessorWithId(processor->getMainSynthChain(), "Sampler"));

        if (sampler == nullptr)
            return fail("no sampler");

        auto* map = sampler->getSampleMap();
        const auto reference = map != nullptr ? map->getReference().getReferenceString() : juce::String();
        const auto error = map != nullptr ? map->getLastError() : juce::String();
        // Gives the map's reference, or "-" without one, then the number of sounds and, if there
        // is one, the last error in brackets: "- 0" for a sampler with nothing loaded.
        return (reference.isEmpty() ? "-" : reference) + " " + juce::String(sampler->getNumSounds())
               + (error.isEmpty() ? juce::String() : " (" + error + ")");
    }

    if (command == "console")
    {
        // Must come before the lines are read, so that messages still in the queue are among them.
        processor->getConsoleHandler().drainQueue();
        const auto& lines = processor->getConsoleHandler().getConsoleLines();
        juce::StringArray last;

        // Keeps the last 20 lines: of 35 it starts at index 15, and with fewer than 20 jmax holds
        // the start at 0.
        for (int i = juce::jmax(0, lines.size() - 20); i < lines.size(); ++i)
            last.add(lines[i]);

        return last.joinIntoString(" | ");
    }

    if (command == "overlay")
    {
        auto* overlay = editor->getDeactiveOverlay();
        return overlay != nullptr && overlay->isVisible() ? overlay->getState().getLabelText().replace("\n", "\\n") : "-";
    }

    if (command == "expansion")
    {
        auto* e = processor->getExpansionHandler().getCurrentExpansion();
        return e != nullptr ? e->getName() : "-";
    }

    if (command == "type" && words.size() >= 2)
    {
        // Characters to the focused component, as the window system's key events bring them.
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        // The peer of the focused component's own window, which may be a dialog and not the
        // editor's.
        auto* peer = focused != nullptr ? focused->getPeer() : nullptr;

        if (peer == nullptr)
            return fail("nothing has the keyboard focus");

        // Keys that reach another component before a question's field has the focus would be
        // lost, and the question would take its default text.
        if (dynamic_cast<juce::TextEditor*>(focused) == nullptr)
            return fail("no text field has the keyboard focus");

        // Inner spaces are kept as sent; those at the end are lost to the trim.
        const auto text = request.trim().fromFirstOccurrenceOf("type ", false, false);

        // One key press for each character, with the character as its key code. What the field
        // makes of them is not looked at, so "ok" means that they were sent.
        for (auto ch : text)
            peer->handleKeyPress(juce::KeyPress((int) ch, {}, ch));

        return "ok";
    }

    if (command == "key" && words.size() == 2)
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        auto* peer = focused != nullptr ? focused->getPeer() : nullptr;
        const auto code = words[1] == "return" ? juce::KeyPress::returnKey
                          : words[1] == "escape" ? juce::KeyPress::escapeKey
                                                 : 0;

        // Code 0 stands for a word that is neither of the two known keys. Missing focus is
        // reported first if both apply.
        if (peer == nullptr || code == 0)
            return fail(peer == nullptr ? "nothing has the keyboard focus" : "unknown key " + words[1]);

        // Here the result counts: a key that nothing takes is an error.
        return peer->handleKeyPress(juce::KeyPress(code)) ? "ok" : fail("the key was not used");
    }

    if (command == "press" && words.size() >= 2)
    {
        const auto text = request.trim().fromFirstOccurrenceOf("press ", false, false);
        auto* button = findButtonWithText(text);

        if (button == nullptr)
            return fail("no showing button \"" + text + "\"");

        // The click goes through the window instead of triggering the button directly, so a
        // component that covers the button receives it, as with a real mouse.
        PeerMouse mouse(*button);

        if (! mouse.valid())
            return fail("the button has no window");

        mouse.click(mouse.at({ 0.5f, 0.5f }));
        return "ok";
    }

    if (command == "browser")
    {
        // findInside also returns a hidden browser, so showing is tested before its lists are
        // read.
        auto* browser = findInside<PresetBrowser>(*editor);
        return browser != nullptr && browser->isShowing() ? describeBrowser(*browser) : fail("no preset browser is on screen");
    }

    if (command == "preset")
    {
        const auto f = processor->getUserPresetHandler().getCurrentPresetFile();
        // A default File means that there is no current preset.
        return f == juce::File() ? "-" : f.getFileNameWithoutExtension();
    }

    // From here on the second word is a component's id. Commands above that were sent with the
    // wrong number of words come here as well: "key" alone is an unknown request, while "zoom 1 2"
    // goes on to look for a component named 1.
    if (words.size() < 2)
        return fail("unknown request \"" + request + "\"");

    auto* component = componentNamed(words[1]);

    if (component == nullptr)
        return fail("no component " + words[1]);

    // These read the script component and not its widget, so they come before the widget lookup
    // and also answer for components that are not on screen.
    if (command == "value" || (command == "get" && words.size() == 3))
    {
        // The script and a preset load on the loading thread change the properties under the
        // script lock: they are read under it, and a script that keeps it answers busy.
        ScopedTryEngineLockIfAny scriptLock(processor, LockHelpers::ScriptLock, 50);

        if (scriptLock.wasRefused())
            return fail("the script is busy");

        // The lock is held to the end of this block, so arrays and objects are turned into text
        // before another thread can change them.
        return describe(command == "value" ? component->getValue() : component->get(words[2]));
    }

    auto* widget = view->getWidgetForScriptComponent(component);

    // The commands below measure or operate what a user sees, so a widget that is not showing is
    // refused for all of them.
    if (widget == nullptr || ! widget->isShowing())
        return fail(words[1] + " is not on screen");

    // Comes before the mouse is set up because it needs no window peer.
    if (command == "layout")
        return checkLayout(*widget, *editor);

    PeerMouse mouse(*widget);

    if (! mouse.valid())
        return fail("the editor has no window");

    if (command == "proportion")
    {
        auto* slider = dynamic_cast<juce::Slider*>(widget);
        // The place along the slider's travel, with its skew applied: 2.5 on an even range from 0
        // to 10 gives "0.250000".
        return slider != nullptr ? juce::String(slider->valueToProportionOfLength(slider->getValue()), 6) : fail(words[1] + " is no slider");
    }

    // The value as the slider writes it, which a knob draws while it is held and its popup shows.
    if (command == "value-text")
    {
        auto* slider = dynamic_cast<juce::Slider*>(widget);
        return slider != nullptr ? slider->getTextFromValue(slider->getValue()) : fail(words[1] + " is no slider");
    }

    if (command == "click")
    {
        // Four words give the point as fractions of the widget's size: "click Knob 0.25 0.5" hits
        // a quarter of the way across, at half height. With any other number of words the click
        // goes to the centre.
        const juce::Point<float> fraction = words.size() == 4 ? juce::Point<float>(number(2), number(3)) : juce::Point<float>(0.5f, 0.5f);
        mouse.click(mouse.at(fraction));
        return "ok";
    }

    if (command == "drag" && words.size() == 4)
    {
        // The start is the widget's centre, but the two numbers are a distance in the window's
        // units and no fractions: "drag Knob 0 -50" moves up by 50.
        mouse.drag(mouse.at({ 0.5f, 0.5f }), { number(2), number(3) });
        return "ok";
    }

    // Reached with a component that is on screen, either by an unknown command or by a known one
    // with the wrong number of words, such as "drag" without its distance.
    return fail("unknown request \"" + request + "\"");
}
} // namespace mivo
