#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
class MainController;

/** The component of the code editor that was active last in an instance: a double click on a
    pool table inserts the entry's reference at its caret. Kept per controller as weak references,
    so a closed editor or a deleted controller reads as none. An editor sets itself when it gains
    the focus. Message thread. */
struct LastActiveEditor
{
    static void set(MainController& mc, juce::Component* editor);
    static juce::Component* get(MainController& mc);
};
} // namespace mivo
