#pragma once

#include "scripting/api/ScriptValueConverters.h"
#include "scripting/view/ScriptedLookAndFeelLaf.h"

namespace mivo::ScriptingObjects
{
/** Builds the property object a hook hands its function, key by key in the hook's order. */
struct HookProperties
{
    HookProperties& set(const juce::Identifier& key, const juce::var& value)
    {
        obj->setProperty(key, value);
        return *this;
    }

    template <typename T>
    HookProperties& area(const juce::Identifier& key, juce::Rectangle<T> r)
    {
        return set(key, ScriptValueHelpers::rectangleToVar(r.toFloat()));
    }

    /** The widget's own colour for the id, else 0. */
    HookProperties& colour(const juce::Identifier& key, const juce::Component* widget, int colourId)
    {
        ScriptedLookAndFeel::Laf::addColourProperty(obj.get(), key, widget, colourId);
        return *this;
    }

    /** A colour the hook holds itself, zero-extended. */
    HookProperties& colour(const juce::Identifier& key, juce::Colour c)
    {
        return set(key, (juce::int64) c.getARGB());
    }

    HookProperties& parentType(const juce::Component* widget)
    {
        ScriptedLookAndFeel::Laf::addParentTileType(widget, obj.get());
        return *this;
    }

    juce::var toVar() const { return juce::var(obj.get()); }

    juce::DynamicObject::Ptr obj { new juce::DynamicObject() };
};
} // namespace mivo::ScriptingObjects
