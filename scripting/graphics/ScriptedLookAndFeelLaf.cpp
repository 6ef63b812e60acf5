/*
 * Routes look-and-feel requests to a script object. Drawing, hook queries and fonts go through
 * getLookAndFeelObject(), which is asked again on each request, so a newly installed global object
 * takes effect at the next call. Without an object, draw() returns false and fonts fall back to a
 * fixed one. LocalLaf builds on the same base but is tied to a single object.
 */
#include "scripting/graphics/ScriptedLookAndFeelLaf.h"

#include "scripting/graphics/PathObject.h"

namespace mivo::ScriptingObjects
{
using Laf = ScriptedLookAndFeel::Laf;

Laf::Laf(MainController* mc) : ControlledObject(mc)
{
}

Laf::~Laf()
{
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

// The Identifier is built after the null test, so without a script object the name costs nothing.
bool Laf::isHookRegistered(const char* hookName)
{
    auto* l = getLookAndFeelObject();
    return l != nullptr && l->isFunctionRegistered(juce::Identifier(hookName));
}

bool Laf::draw(juce::Graphics& g, const juce::Identifier& hookName, juce::DynamicObject* obj, juce::Component* widget)
{
    // Held for the call: the function may drop the script's last reference to the object.
    ScriptedLookAndFeel::Ptr l = getLookAndFeelObject();
    return l != nullptr && l->drawWithScriptFunction(g, hookName, juce::var(obj), widget);
}

// The script gets its own copy of the path. The returned var keeps the new object alive once the
// local pointer is gone.
juce::var Laf::makePathObject(const juce::Path& p)
{
    auto* l = getLookAndFeelObject();
    PathObject::Ptr po = new PathObject(l != nullptr ? l->getScriptProcessor() : nullptr);
    po->path = p;
    return juce::var(po.get());
}

namespace
{
// Returns the font by value, so the caller's copy outlives the script object.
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

ScriptedLookAndFeel::LocalLaf::LocalLaf(ScriptedLookAndFeel& object) : Laf(object.getMainController()), scriptLaf(&object)
{
}

ScriptedLookAndFeel::LocalLaf::~LocalLaf()
{
    scriptLaf = nullptr;
}
} // namespace mivo::ScriptingObjects
