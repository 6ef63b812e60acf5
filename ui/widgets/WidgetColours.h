#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace mivo
{
/** Sets a group of a widget's colours as setColour does, with one colour notification for the
    group: sliders and combo boxes build their text box again on every notification, and each
    setColour asks the string pool for the colour's property name (an interface of a hundred
    widgets sets thousands). The names are made once per colour id. Message thread only. */
struct WidgetColours
{
    using Entry = std::pair<int, juce::Colour>;

    /** The property name the widget keeps a colour under: "jcclr_" and the id in lower-case hex. */
    static const juce::Identifier& propertyIdFor(int colourId)
    {
        // A small cache per thread in front of the shared table: a widget's colours come in
        // groups of the same few ids, and the table's lock and hash cost more than the lookup.
        struct Recent
        {
            int id = 0;
            const juce::Identifier* name = nullptr;
        };

        thread_local Recent recent[32];
        auto& slot = recent[((juce::uint32) colourId * 2654435761u) >> 27];

        if (slot.name != nullptr && slot.id == colourId)
            return *slot.name;

        slot = { colourId, &lookUpPropertyId(colourId) };
        return *slot.name;
    }

private:
    static const juce::Identifier& lookUpPropertyId(int colourId)
    {
        static std::mutex lock;
        static std::unordered_map<int, juce::Identifier> names;
        const std::lock_guard<std::mutex> sl(lock);
        auto& name = names[colourId];

        if (name.isNull())
        {
            juce::String hex;

            for (auto v = (juce::uint32) colourId;;)
            {
                hex = juce::String::charToString("0123456789abcdef"[v & 15]) + hex;
                v >>= 4;

                if (v == 0)
                    break;
            }

            name = juce::Identifier("jcclr_" + hex);
        }

        return name;
    }

public:
    /** What widget.findColour(colourId) answers (the widget's own colour, else its
        look-and-feel's), without asking the string pool for the name. */
    static juce::Colour find(const juce::Component& widget, int colourId)
    {
        if (const auto* v = widget.getProperties().getVarPointer(propertyIdFor(colourId)))
            return juce::Colour((juce::uint32) static_cast<int>(*v));

        return widget.getLookAndFeel().findColour(colourId);
    }

    static void set(juce::Component& widget, std::initializer_list<Entry> colours)
    {
        auto& properties = widget.getProperties();
        bool changed = false;

        for (const auto& e : colours)
            changed = properties.set(propertyIdFor(e.first), (int) e.second.getARGB()) || changed;

        // What setColour does after a change, once for the group.
        if (changed)
            (widget.*(&Notifier::colourChanged))();
    }

private:
    /** Reaches the widget's colour notification, as setColour does. */
    struct Notifier : public juce::Component
    {
        using juce::Component::colourChanged;
    };
};
} // namespace mivo
