// The debug bodies that broadcaster sources offer for the values they list. Defined beside the
// views so that the sources themselves need nothing of the ui layer.
#include "controller/MainController.h"
#include "modules/core/Processor.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "scripting/broadcaster/BroadcasterHelpers.h"
#include "scripting/broadcaster/sources/ComponentPropertyListener.h"
#include "scripting/broadcaster/sources/ComponentValueListener.h"
#include "scripting/broadcaster/sources/ComponentVisibilityListener.h"
#include "scripting/broadcaster/sources/DebugableObjectListener.h"
#include "scripting/broadcaster/sources/ModuleParameterListener.h"
#include "scripting/broadcaster/sources/ProcessingSpecSource.h"
#include "scripting/broadcaster/sources/RadioGroupListener.h"
#include "scripting/broadcaster/sources/ScriptCallListener.h"
#include "scripting/broadcaster/sources/SourceHelpers.h"
#include "scripting/interpreter/MivoJavascriptEngine.h"
#include "scripting/interpreter/debug/ScriptDebugInformation.h"
#include "scripting/components/ScriptComponent.h"
#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/script_debug/ComponentPropertyMapItem.h"
#include "ui/script_debug/ComponentValueDisplay.h"
#include "ui/script_debug/MapItemWithScriptComponentConnection.h"
#include "ui/widgets/MivoShapeButton.h"
#include "ui/widgets/ComponentWithPreferredSize.h"

#include <cmath>

namespace mivo::ScriptingObjects
{
namespace
{
/** The one icon of the source bodies: an arrow into a box, "go to the place". */
struct GotoIcon : public PathFactory
{
    // Ignores the id, as there is one shape for all. Even-odd filling turns the 6 by 6 rectangle
    // into a hole and leaves a box outline one unit thick.
    juce::Path createPath(const juce::String&) const override
    {
        juce::Path p;
        p.addRectangle(0.0f, 2.0f, 8.0f, 8.0f);
        p.addRectangle(1.0f, 3.0f, 6.0f, 6.0f);
        p.addTriangle(5.0f, 0.0f, 10.0f, 0.0f, 10.0f, 5.0f);
        p.setUsingNonZeroWinding(false);
        return p;
    }
};

juce::Font sourceFont()
{
    return PlatformFonts::getCodeFont(14.0f);
}

// Rounds up, so a text of 80.2 pixels asks for 81 and is not cut short. It has to measure with the
// font the items paint with, or their preferred widths no longer fit.
int textWidth(const juce::String& text)
{
    return (int) std::ceil(sourceFont().getStringWidthFloat(text));
}

/** A place where a script uses the broadcaster's messages. */
class CallItem : public juce::Component,
                 public PooledUIUpdater::SimpleTimer,
                 public ComponentWithPreferredSize,
                 public GotoIcon
{
public:
    // The item must not be null: updaterOf and the width both read it. setSize triggers the first
    // resized, which places the button.
    explicit CallItem(ScriptBroadcaster::ScriptCallListener::ScriptCallItem* i)
        : SimpleTimer(updaterOf(i), true), item(i), gotoButton("goto", nullptr, *this)
    {
        addAndMakeVisible(gotoButton);
        setSize(getPreferredWidth(), getPreferredHeight());
    }

    // Stops the timer while the members still exist, so no tick reaches a half-destroyed item.
    ~CallItem() override { stop(); }

    // Static and fed with the argument, because it runs for the base class initialiser, before the
    // item member is set.
    static PooledUIUpdater* updaterOf(ScriptBroadcaster::ScriptCallListener::ScriptCallItem* i)
    {
        auto* mc = i->processor != nullptr ? i->processor->getMainController() : nullptr;
        return mc != nullptr ? mc->getPooledUIUpdater() : nullptr;
    }

    // A recorded place never changes: nothing to refresh.
    void timerCallback() override {}

    // Text 80 wide asks for 130. At height 24 paint starts the text at 6 + 24 = 30, which leaves
    // 20 spare on the right.
    int getPreferredWidth() const override { return textWidth(item->functionName) + 50; }
    int getPreferredHeight() const override { return 24; }

    void resized() override
    {
        const int s = juce::jmin(getWidth(), getHeight());
        gotoButton.setBounds(5, 5, juce::jmax(0, s - 10), juce::jmax(0, getHeight() - 10));
    }

    void paint(juce::Graphics& g) override
    {
        const int w = getWidth(), h = getHeight();
        const int m = juce::jmin(w, 6);
        const int d = juce::jmin(w - m, h);
        g.setFont(sourceFont());
        g.setColour(juce::Colours::white.withAlpha(0.2f));
        g.drawRect(m + 8, 8, juce::jmax(0, d - 16), juce::jmax(0, h - 16), 1);
        g.drawText(item->functionName, m + d, 0, juce::jmax(0, w - m - d), h, juce::Justification::centredLeft, true);
    }

    // Holds on to the recorded call while the row shows it, since functionName is read at every
    // paint.
    ScriptBroadcaster::ScriptCallListener::ScriptCallItem::Ptr item;
    MivoShapeButton gotoButton;
};

/** A script object that calls the broadcaster, named as the script's debug list names it. */
class DebugableObjectItem : public juce::Component,
                            public ComponentWithPreferredSize,
                            public GotoIcon
{
public:
    // Keeps no pointer to the object, only the name and location copied from the debug list. The
    // search must run before setSize, which measures the name. Without an engine or a matching
    // entry the name stays empty and the row is 54 wide.
    DebugableObjectItem(ScriptEngineOwner* owner, DebugableObjectBase* object) : gotoButton("goto", nullptr, *this)
    {
        if (auto* engine = owner != nullptr ? owner->getScriptEngine() : nullptr)
            findEntry(*engine, object);

        addAndMakeVisible(gotoButton);
        setSize(getPreferredWidth(), getPreferredHeight());
    }

    // A name 80 wide asks for 134; paint starts it at 28, right of the icon's column.
    int getPreferredWidth() const override { return textWidth(name) + 54; }
    int getPreferredHeight() const override { return 28; }

    void resized() override
    {
        const int s = juce::jmin(getWidth(), getHeight());
        gotoButton.setBounds(6, 6, juce::jmax(0, s - 12), juce::jmax(0, getHeight() - 12));
    }

    void paint(juce::Graphics& g) override
    {
        const int x = juce::jmin(getWidth(), 28);
        g.setFont(sourceFont());
        g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x80));
        g.drawText(name, x, 0, getWidth() - x, getHeight(), juce::Justification::centredLeft, true);
    }

    juce::String name;
    DebugableObjectBase::SourceLocation location;
    MivoShapeButton gotoButton;

private:
    /** The top-level entries in order, each with its children; the first match wins. */
    void findEntry(MivoJavascriptEngine& engine, DebugableObjectBase* object)
    {
        // Looks two levels deep: an entry, its direct children, then the next entry. An object
        // nested deeper is not found and leaves the name empty.
        for (int i = 0; i < engine.getNumDebugEntries(); ++i)
        {
            auto entry = engine.getDebugEntry(i);

            if (entry == nullptr)
                continue;

            if (take(*entry, object))
                return;

            for (int c = 0; c < entry->getNumChildren(); ++c)
                if (auto child = entry->getChild(c); child != nullptr && take(*child, object))
                    return;
        }
    }

    // Copies the entry's name and location if it stands for the object, and tells the search to
    // end. The object must not be null, because an entry without an object would then compare
    // equal and win; the creator that makes this item turns null away.
    bool take(DebugInformationBase& entry, DebugableObjectBase* object)
    {
        // Script objects in variables show as their value, not as an object of the entry.
        auto* withValue = dynamic_cast<DebugInformation*>(&entry);
        const bool holdsObject = withValue != nullptr && dynamic_cast<DebugableObjectBase*>(withValue->getValueCopy().getObject()) == object;

        if (entry.getObject() != object && ! holdsObject)
            return false;

        name = entry.getNameText();
        location = entry.getLocation();
        return true;
    }
};

/** One watched parameter of a module: its value, flashing on every change. */
class ParameterConnection : public juce::Component,
                            public ComponentWithPreferredSize,
                            public PooledUIUpdater::SimpleTimer
{
public:
    // The module must be alive and have a main controller, as both are used unchecked here.
    // lastValue starts at the present value, so the row does not flash on opening.
    ParameterConnection(Processor* p, int parameterIndex)
        : SimpleTimer(p->getMainController()->getPooledUIUpdater(), true), module(p), index(parameterIndex),
          lastValue(p->getAttribute(parameterIndex))
    {
        setSize(getPreferredWidth(), getPreferredHeight());
    }

    ~ParameterConnection() override { stop(); }

    juce::String getText() const
    {
        auto* p = module.get();

        if (p == nullptr)
            return {};

        return p->getId() + "." + p->getIdentifierForParameterIndex(index).toString() + ": " + juce::String(p->getAttribute(index), 1);
    }

    int getPreferredWidth() const override { return textWidth(getText()) + 30; }
    int getPreferredHeight() const override { return 24; }

    void timerCallback() override
    {
        if (auto* p = module.get())
        {
            const float v = p->getAttribute(index);

            // Compares the full value, not the displayed one: a step from 0.51 to 0.52 flashes
            // although the text stays at 0.5.
            if (v != lastValue)
            {
                lastValue = v;
                flash = 1.0f;
            }
        }

        // Read after the reset to 1, not at the top of the tick. With a value that changes on
        // every tick, flash goes from 1 to 0.95 each time; compared with the 0.95 left by the tick
        // before, it would look unchanged and the new value would not be painted.
        const float before = flash;
        // Fades from 1 to 0 in about 20 ticks, after which the repaints stop.
        flash = juce::jmax(0.0f, flash - 0.05f);

        if (flash != before)
            repaint();
    }

    void paint(juce::Graphics& g) override
    {
        g.setFont(sourceFont());
        // Opacity runs from 0.3 at rest to 1 at full flash; a flash of 0.5 gives 0.65.
        g.setColour(juce::Colours::white.withAlpha(juce::jlimit(0.0f, 1.0f, 0.3f + 0.7f * flash)));
        g.drawText(getText(), getLocalBounds().reduced(4).reduced(5), juce::Justification::centredLeft, true);
    }

    float getFlash() const noexcept { return flash; }

private:
    // Weak, since the module may be deleted while the row is still shown; the text is then empty.
    juce::WeakReference<Processor> module;
    const int index;
    float lastValue = 0.0f;
    float flash = 0.0f;
};

/** The watched parameters of one module, stacked. */
class ModuleConnectionViewer : public juce::Component,
                               public ComponentWithPreferredSize
{
public:
    static constexpr int topMargin = 10;

    // Makes one row per index, in the given order. The module must not be null, as each row reads
    // it at once.
    ModuleConnectionViewer(Processor* p, const juce::Array<int>& indexes)
    {
        for (auto i : indexes)
        {
            auto* row = new ParameterConnection(p, i);
            addAndMakeVisible(row);
            // addAndMakeVisible does not take ownership, so the row is handed to children, which
            // the size and layout methods below walk.
            children.add(row);
        }

        setSize(getPreferredWidth(), getPreferredHeight());
    }

    ~ModuleConnectionViewer() override { children.clear(); }

    int getPreferredWidth() const override
    {
        int w = 0;

        for (auto* c : children)
            w = juce::jmax(w, c->getPreferredWidth());

        return w;
    }

    int getPreferredHeight() const override
    {
        // Three rows of 24 give 10 + 72 = 82; no rows give just the margin of 10.
        int h = topMargin;

        for (auto* c : children)
            h += c->getPreferredHeight();

        return h;
    }

    void resized() override
    {
        // Has to use the same margin and row heights as getPreferredHeight, or the last row no
        // longer fits.
        int y = topMargin;

        for (auto* c : children)
        {
            // The list holds the sizing interface, so a cast leads across to the component. It is
            // not checked: whatever goes into children must be both, as ParameterConnection is.
            dynamic_cast<juce::Component*>(c)->setBounds(0, y, getWidth(), c->getPreferredHeight());
            y += c->getPreferredHeight();
        }
    }
};

/** The settings a processing-spec source sent last; it shows nothing of its own. */
class SpecViewer : public juce::Component,
                   public ComponentWithPreferredSize
{
public:
    explicit SpecViewer(const juce::var& v) : value(v) { setSize(128, 50); }

    int getPreferredWidth() const override { return 128; }
    int getPreferredHeight() const override { return 50; }

    const juce::var value;
};

/** A button of a radio group: its text and whether it is the selected one. */
class RadioButtonItem : public MapItemWithScriptComponentConnection
{
public:
    // The component must not be null, since its text is read right here. That text is copied once;
    // the timer follows only the selected state.
    explicit RadioButtonItem(ScriptingApi::Content::ScriptComponent* c)
        : MapItemWithScriptComponentConnection(c, 100, 28), text(c->getScriptObjectProperty(ScriptingApi::Content::ScriptComponent::text).toString())
    {
    }

    ~RadioButtonItem() override { stop(); }

    void timerCallback() override
    {
        if (auto* c = getScriptComponent())
        {
            // The value is polled. As the state starts at false, a button that is already selected
            // lights up with the first tick.
            const bool now = (bool) c->getValue();

            if (now != on)
            {
                on = now;
                repaint();
            }
        }
    }

    void paint(juce::Graphics& g) override
    {
        // In a row 28 high and at least as wide, the circle of 8 sits at 10, 10, the middle of a
        // square column; the dot inside is 4 wide and the text starts at 28.
        const float s = (float) juce::jmin(getWidth(), getHeight());
        const juce::Rectangle<float> circle((s - 8.0f) * 0.5f, ((float) getHeight() - 8.0f) * 0.5f, 8.0f, 8.0f);

        g.setFont(juce::Font(14.0f));
        g.setColour(juce::Colours::white.withAlpha(on ? 0.8f : 0.4f));
        g.drawEllipse(circle, 1.0f);

        if (on)
            g.fillEllipse(circle.reduced(2.0f));

        g.drawText(text, (int) s, 0, juce::jmax(0, getWidth() - (int) s), getHeight(), juce::Justification::centredLeft, true);
    }

    bool isOn() const noexcept { return on; }

private:
    const juce::String text;
    bool on = false;
};

// A value that holds no object gives a null pointer, the cast passes it on, and the result is
// null: no body for this value.
ComponentWithPreferredSize* componentValueBody(juce::Component*, const juce::var& v)
{
    if (auto* c = dynamic_cast<ScriptingApi::Content::ScriptComponent*>(v.getObject()))
        return new ComponentValueDisplay(c);

    return nullptr;
}

ComponentWithPreferredSize* componentPropertyBody(juce::Component*, const juce::var& v)
{
    // Reading a key from a value that is no object yields a void var, so the component is simply
    // null then and this line may come before the check.
    auto* c = dynamic_cast<ScriptingApi::Content::ScriptComponent*>(v["component"].getObject());

    if (v.getDynamicObject() == nullptr || c == nullptr || ! v.hasProperty("properties"))
        return nullptr;

    return new ComponentPropertyMapItem(c, BroadcasterHelpers::toPropertyIdList(v["properties"]));
}
} // namespace

// Adds a creator to the factory. The creators in this group share one contract: look at the value
// and return a new body, or null if it is not of their kind. The body leaves as a raw pointer, so
// the caller has to take it over.
static void registerScriptCallListenerBodies(ScriptBroadcaster::ItemBase&, ComponentWithPreferredSize::BodyFactory& factory)
{
    factory.registerFunction([](juce::Component*, const juce::var& v) -> ComponentWithPreferredSize* {
        if (auto* item = dynamic_cast<ScriptBroadcaster::ScriptCallListener::ScriptCallItem*>(v.getObject()))
            return new CallItem(item);

        return nullptr;
    });
}

static void registerDebugableObjectListenerBodies(ScriptBroadcaster::ItemBase&, ComponentWithPreferredSize::BodyFactory& factory)
{
    factory.registerFunction([](juce::Component*, const juce::var& v) -> ComponentWithPreferredSize* {
        auto* object = dynamic_cast<ScriptingObject*>(v.getObject());
        auto* debugable = dynamic_cast<DebugableObjectBase*>(v.getObject());

        // Both sides are needed: the ScriptingObject leads to the script processor whose debug
        // list is searched, and the DebugableObjectBase is what the entries are compared with.
        if (object == nullptr || debugable == nullptr)
            return nullptr;

        return new DebugableObjectItem(object->getScriptProcessor(), debugable);
    });
}

// The static_cast below holds only because this function is registered for ModuleParameterListener
// and nothing else; for another item type it would be undefined behaviour.
static void registerModuleParameterListenerBodies(ScriptBroadcaster::ItemBase& item, ComponentWithPreferredSize::BodyFactory& factory)
{
    // The module is looked up by its id again: the body may be made long after the source.
    const juce::WeakReference<ScriptBroadcaster> weak(static_cast<ScriptBroadcaster::ModuleParameterListener&>(item).getBroadcaster());

    factory.registerFunction([weak](juce::Component*, const juce::var& v) -> ComponentWithPreferredSize* {
        auto* b = weak.get();
        // The lambda holds its own weak reference and may outlive the item and the broadcaster.
        // With the broadcaster gone there is no lookup, and the null module ends in no body.
        auto* p = b != nullptr ? SourceHelpers::findModule(*b, v["processorId"].toString()) : nullptr;
        auto* ids = v["parameterIds"].getArray();

        if (p == nullptr || ids == nullptr)
            return nullptr;

        juce::Array<int> indexes;

        // Names only: index numbers among the ids name no identifier and are left out.
        for (const auto& id : *ids)
        {
            const auto text = id.toString();

            // Of the ids "Volume", 2 and a name the module does not know, only the first can add
            // an index: 2 is an integer, and a negative index counts as not found. Empty text is
            // kept out because a juce::Identifier must not be empty.
            if (text.isNotEmpty() && ! id.isInt() && ! id.isInt64())
                if (const int index = p->getParameterIndexForIdentifier(juce::Identifier(text)); index >= 0)
                    indexes.add(index);
        }

        // Made even if no id matched; the viewer is then 0 wide and 10 high.
        return new ModuleConnectionViewer(p, indexes);
    });
}

static void registerProcessingSpecSourceBodies(ScriptBroadcaster::ItemBase&, ComponentWithPreferredSize::BodyFactory& factory)
{
    // The one creator here that does not inspect the value: it returns a viewer for whatever it is
    // given.
    factory.registerFunction([](juce::Component*, const juce::var& v) -> ComponentWithPreferredSize* { return new SpecViewer(v); });
}
//==============================================================================

static void registerComponentValueListenerBodies(ScriptBroadcaster::ItemBase&, ComponentWithPreferredSize::BodyFactory& factory)
{
    factory.registerFunction(componentValueBody);
}

static void registerComponentPropertyListenerBodies(ScriptBroadcaster::ItemBase&, ComponentWithPreferredSize::BodyFactory& factory)
{
    factory.registerFunction(componentPropertyBody);
}

static void registerComponentVisibilityListenerBodies(ScriptBroadcaster::ItemBase&, ComponentWithPreferredSize::BodyFactory& factory)
{
    // The property source's creator: it takes only {component, properties} values.
    factory.registerFunction(componentPropertyBody);
}

static void registerRadioGroupListenerBodies(ScriptBroadcaster::ItemBase&, ComponentWithPreferredSize::BodyFactory& factory)
{
    factory.registerFunction([](juce::Component*, const juce::var& v) -> ComponentWithPreferredSize* {
        // The cast also serves as the null check that RadioButtonItem relies on.
        if (auto* c = dynamic_cast<ScriptingApi::Content::ScriptComponent*>(v.getObject()))
            return new RadioButtonItem(c);

        return nullptr;
    });
}

// The interface's debug bodies, made for the broadcaster items that list them.
const bool sourceBodiesRegistered = []
{
    // These calls run during static initialisation. Each maker is keyed by the typeid of the
    // source class it was written for, and the pairs must match, above all for
    // ModuleParameterListener, whose maker casts its item. A new source that wants a body from
    // here needs its own line.
    ScriptBroadcaster::ItemBase::setBodyMaker(typeid(ScriptBroadcaster::ScriptCallListener), registerScriptCallListenerBodies);
    ScriptBroadcaster::ItemBase::setBodyMaker(typeid(ScriptBroadcaster::DebugableObjectListener), registerDebugableObjectListenerBodies);
    ScriptBroadcaster::ItemBase::setBodyMaker(typeid(ScriptBroadcaster::ModuleParameterListener), registerModuleParameterListenerBodies);
    ScriptBroadcaster::ItemBase::setBodyMaker(typeid(ScriptBroadcaster::ProcessingSpecSource), registerProcessingSpecSourceBodies);
    ScriptBroadcaster::ItemBase::setBodyMaker(typeid(ScriptBroadcaster::ComponentValueListener), registerComponentValueListenerBodies);
    ScriptBroadcaster::ItemBase::setBodyMaker(typeid(ScriptBroadcaster::ComponentPropertyListener), registerComponentPropertyListenerBodies);
    ScriptBroadcaster::ItemBase::setBodyMaker(typeid(ScriptBroadcaster::ComponentVisibilityListener), registerComponentVisibilityListenerBodies);
    ScriptBroadcaster::ItemBase::setBodyMaker(typeid(ScriptBroadcaster::RadioGroupListener), registerRadioGroupListenerBodies);
    return true;
}();
} // namespace mivo::ScriptingObjects
