// The debug bodies that broadcaster targets offer for the values they list. Defined beside the
// views so that the targets themselves need nothing of the ui layer.
#include "controller/MainController.h"
#include "modules/core/Processor.h"
#include "scripting/broadcaster/BroadcasterHelpers.h"
#include "scripting/broadcaster/targets/ComponentPropertyItem.h"
#include "scripting/broadcaster/targets/ComponentRefreshItem.h"
#include "scripting/broadcaster/targets/ComponentValueItem.h"
#include "scripting/broadcaster/targets/ScriptTarget.h"
#include "scripting/view/ValueViewers.h"
#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/script_debug/ComponentPropertyMapItem.h"
#include "ui/script_debug/ComponentValueDisplay.h"
#include "ui/script_debug/PrimitiveArrayDisplay.h"
#include "ui/widgets/ComponentWithPreferredSize.h"

namespace mivo::ScriptingObjects
{
namespace
{
using ScriptComponent = ScriptingApi::Content::ScriptComponent;

/** A square that lights whenever its component was refreshed and fades within 20 ticks. */
class RefreshBlinkComponent : public MapItemWithScriptComponentConnection
{
public:
    // The stamp is read once here, so a refresh that happened before the body was made causes no
    // flash. This relies on refreshTime being declared before lastSeenTime, because members are
    // initialised in declaration order and the moved-from parameter is no longer usable.
    RefreshBlinkComponent(ScriptComponent* c, ScriptBroadcaster::ComponentRefreshItem::RefCountedTime::Ptr time, const juce::String& mode)
        : MapItemWithScriptComponentConnection(c, widthFor(mode), 32), modeText(mode), refreshTime(std::move(time)),
          lastSeenTime(refreshTime != nullptr ? refreshTime->lastTime.load() : 0)
    {
    }

    static int widthFor(const juce::String& mode)
    {
        // The ceiling keeps a fractional text width from being cut off. The font must match the
        // one set in paint, or the reserved width no longer fits the drawn text.
        return (int) std::ceil(PlatformFonts::getCodeFont(14.0f).getStringWidthFloat(mode)) + 50;
    }

    void timerCallback() override
    {
        // The stamp is loaded into a local so that the comparison and the stored value agree even
        // if another refresh changes it in between. Without a time object the value stays 0, equal
        // to lastSeenTime, and the square never lights.
        const int now = refreshTime != nullptr ? refreshTime->lastTime.load() : 0;

        // Only a difference counts, so several refreshes between two ticks give a single flash.
        if (now != lastSeenTime)
        {
            lastSeenTime = now;
            flash = 1.0f;
        }

        if (fade(flash))
            repaint();
    }

    void paint(juce::Graphics& g) override
    {
        // The smaller side sets the square, and the text takes the remaining width. At the initial
        // height of 32, e is 22, so the outline is 12 pixels wide, the text starts at 27 and the
        // fill is 6 pixels wide. The clamps to 0 keep sizes from going negative in a tiny
        // component.
        const int d = juce::jmax(getWidth() - 10, 0), e = juce::jmax(getHeight() - 10, 0), s = juce::jmin(d, e);
        g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0xcc));
        g.drawRect(10, 10, juce::jmax(s - 10, 0), juce::jmax(e - 10, 0), 1);
        g.setFont(PlatformFonts::getCodeFont(14.0f));
        g.drawText(modeText, s + 5, 5, d - s, e, juce::Justification::centredLeft, true);
        g.setColour(juce::Colours::white.withAlpha(flash));
        g.fillRect(13, 13, juce::jmax(s - 16, 0), juce::jmax(e - 16, 0));
    }

    float getFlash() const noexcept { return flash; }

private:
    const juce::String modeText;
    const ScriptBroadcaster::ComponentRefreshItem::RefCountedTime::Ptr refreshTime;
    int lastSeenTime = 0;
    float flash = 0.0f;
};

PooledUIUpdater* updaterOf(ScriptEngineOwner* owner)
{
    // Each step may yield null, and the result is then a null updater.
    auto* p = owner != nullptr ? owner->getOwnerAsProcessor() : nullptr;
    return p != nullptr && p->getMainController() != nullptr ? p->getMainController()->getPooledUIUpdater() : nullptr;
}
} // namespace

static void registerScriptTargetBodies(ScriptBroadcaster::ItemBase& item, ComponentWithPreferredSize::BodyFactory& factory)
{
    // The cast is unchecked and holds because this function is registered under ScriptTarget's own
    // type. The factory function keeps the owner weakly, since it may run after the owner is gone;
    // updaterOf then receives null.
    juce::WeakReference<ScriptEngineOwner> owner(static_cast<ScriptBroadcaster::ScriptTarget&>(item).getCallbackOwner());

    factory.registerFunction([owner](juce::Component*, const juce::var& v) -> ComponentWithPreferredSize* {
        return PrimitiveArrayDisplay::createIfPrimitiveArray(updaterOf(owner.get()), v);
    });
}

static void registerComponentValueItemBodies(ScriptBroadcaster::ItemBase&, ComponentWithPreferredSize::BodyFactory& factory)
{
    factory.registerFunction([](juce::Component*, const juce::var& v) -> ComponentWithPreferredSize* {
        // A value that holds no object gives a null pointer here, which the cast passes on, so
        // numbers and strings end in the nullptr below.
        if (auto* c = dynamic_cast<ScriptComponent*>(v.getObject()))
            return new ComponentValueDisplay(c);

        return nullptr;
    });
}

static void registerComponentPropertyItemBodies(ScriptBroadcaster::ItemBase&, ComponentWithPreferredSize::BodyFactory& factory)
{
    factory.registerFunction([](juce::Component*, const juce::var& v) -> ComponentWithPreferredSize* {
        // Looking up a name in a value that is no dynamic object yields a void value, so this line
        // may come before the type check.
        auto* c = dynamic_cast<ScriptComponent*>(v["component"].getObject());

        if (v.getDynamicObject() == nullptr || c == nullptr || ! v.hasProperty("properties"))
            return nullptr;

        return new ComponentPropertyMapItem(c, BroadcasterHelpers::toPropertyIdList(v["properties"]));
    });
}

static void registerComponentRefreshItemBodies(ScriptBroadcaster::ItemBase&, ComponentWithPreferredSize::BodyFactory& factory)
{
    factory.registerFunction([](juce::Component*, const juce::var& v) -> ComponentWithPreferredSize* {
        // The value is read by position: component, time object, mode text. The array check must
        // come first, as indexing needs an array. A second element of another type becomes a null
        // time, which the body accepts.
        auto* c = v.isArray() ? dynamic_cast<ScriptComponent*>(v[0].getObject()) : nullptr;

        if (c == nullptr)
            return nullptr;

        return new RefreshBlinkComponent(c, dynamic_cast<ScriptBroadcaster::ComponentRefreshItem::RefCountedTime*>(v[1].getObject()), v[2].toString());
    });
}

// The interface's debug bodies, made for the broadcaster items that list them.
const bool targetBodiesRegistered = []
{
    // These calls run during static initialisation. Each type must stay paired with its own
    // function, since the functions receive only an ItemBase reference.
    ScriptBroadcaster::ItemBase::setBodyMaker(typeid(ScriptBroadcaster::ScriptTarget), registerScriptTargetBodies);
    ScriptBroadcaster::ItemBase::setBodyMaker(typeid(ScriptBroadcaster::ComponentValueItem), registerComponentValueItemBodies);
    ScriptBroadcaster::ItemBase::setBodyMaker(typeid(ScriptBroadcaster::ComponentPropertyItem), registerComponentPropertyItemBodies);
    ScriptBroadcaster::ItemBase::setBodyMaker(typeid(ScriptBroadcaster::ComponentRefreshItem), registerComponentRefreshItemBodies);
    return true;
}();
} // namespace mivo::ScriptingObjects
