/*
 * Connects the drawing methods to the script's look and feel object: it finds that object, tests
 * for registered functions and runs them, and wraps paths for scripts. It also supplies the fonts
 * and the colour and parent type properties. The object may be missing, so lookups check for null
 * and fall back.
 */
#include "scripting/view/ScriptedLookAndFeelLaf.h"

#include "scripting/graphics/PathObject.h"
#include "scripting/view/ComponentRenderTarget.h"
#include "ui/floating_tiles/FloatingTile.h"

namespace mivo::ScriptingObjects
{
using Laf = ScriptedLookAndFeel::Laf;

Laf::Laf(MainController* mc) : ControlledObject(mc)
{
}

Laf::~Laf()
{
    // Clears the weak references first, so that their holders see null from here on.
    masterReference.clear();
}

ScriptedLookAndFeel* Laf::getLookAndFeelObject()
{
    return ScriptedLookAndFeel::getGlobal(getMainController());
}

bool Laf::isHookRegistered(const juce::Identifier& hookName)
{
    auto* l = getLookAndFeelObject();
    return l != nullptr && l->isFunctionRegistered(hookName);
}

// The Identifier is built only once an object is known to exist, which spares the string pool
// lookup otherwise.
bool Laf::isHookRegistered(const char* hookName)
{
    auto* l = getLookAndFeelObject();
    return l != nullptr && l->isFunctionRegistered(juce::Identifier(hookName));
}

bool Laf::draw(juce::Graphics& g, const juce::Identifier& hookName, juce::DynamicObject* obj, juce::Component* widget)
{
    // Held for the call: the function may drop the script's last reference to the object.
    ScriptedLookAndFeel::Ptr l = getLookAndFeelObject();

    if (l == nullptr)
        return false;

    if (widget == nullptr)
        return l->drawWithScriptFunction(g, hookName, juce::var(obj), nullptr);

    // The target lives on the stack, so the pointer passed on is valid only during this call.
    const DrawActions::ComponentRenderTarget target(*widget);
    return l->drawWithScriptFunction(g, hookName, juce::var(obj), &target);
}

// The path is copied, and the returned var keeps the new object alive after po goes out of scope.
juce::var Laf::makePathObject(const juce::Path& p)
{
    auto* l = getLookAndFeelObject();
    PathObject::Ptr po = new PathObject(l != nullptr ? l->getScriptProcessor() : nullptr);
    po->path = p;
    return juce::var(po.get());
}

namespace
{
juce::Font globalFontOf(ScriptedLookAndFeel* l)
{
    if (l != nullptr)
        return l->getGlobalFont();

    // Asked for by every layout of every combo box: copies of one font share its data.
    static const juce::Font fallback(14.0f);
    return fallback;
}
} // namespace

juce::Font Laf::getTextButtonFont(juce::TextButton&, int)
{
    return globalFontOf(getLookAndFeelObject());
}

juce::Font Laf::getComboBoxFont(juce::ComboBox&)
{
    return globalFontOf(getLookAndFeelObject());
}

juce::Font Laf::getPopupMenuFont()
{
    return globalFontOf(getLookAndFeelObject());
}

juce::Font Laf::getAlertWindowTitleFont()
{
    return globalFontOf(getLookAndFeelObject());
}

juce::Font Laf::getAlertWindowMessageFont()
{
    return globalFontOf(getLookAndFeelObject());
}

juce::Font Laf::getAlertWindowFont()
{
    return globalFontOf(getLookAndFeelObject());
}

// Colours not set on the component itself become 0, which is transparent black. The cast to int64
// keeps large values positive: opaque white is 4294967295, too big for a signed 32-bit int.
void Laf::addColourProperty(juce::DynamicObject* obj, const juce::Identifier& key,
                                            const juce::Component* widget, int colourId)
{
    if (obj == nullptr)
        return;

    if (widget != nullptr && widget->isColourSpecified(colourId))
        obj->setProperty(key, (juce::int64) widget->findColour(colourId).getARGB());
    else
        obj->setProperty(key, 0);
}

juce::String Laf::getParentTileType(const juce::Component* widget)
{
    if (widget == nullptr)
        return {};

    if (auto* tile = widget->findParentComponentOfClass<FloatingTile>())
        return tile->getCurrentContentType().toString();

    return {};
}

// Outside a floating tile the key is left unset instead of being set to an empty string.
void Laf::addParentTileType(const juce::Component* widget, juce::DynamicObject* obj)
{
    const auto type = getParentTileType(widget);

    if (obj != nullptr && type.isNotEmpty())
        obj->setProperty("parentType", type);
}

std::unique_ptr<juce::LookAndFeel> ScriptedLookAndFeel::LocalLaf::createFor(ScriptedLookAndFeel* object)
{
    if (object == nullptr)
        return nullptr;

    return std::make_unique<LocalLaf>(*object);
}

ScriptedLookAndFeel::LocalLaf::LocalLaf(ScriptedLookAndFeel& object) : Laf(object.getMainController()), scriptLaf(&object)
{
}

ScriptedLookAndFeel::LocalLaf::~LocalLaf()
{
    // Runs before the base destructor, so the script object is let go before the weak references
    // are cleared.
    scriptLaf = nullptr;
}
} // namespace mivo::ScriptingObjects
