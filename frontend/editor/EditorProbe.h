#pragma once

#include <juce_core/juce_core.h>

namespace mivo
{
class FrontendProcessorEditor;

/** The open editor seen from a test host that loads the plug-in module into its own process:
    the host has no other way to the interface the module's own copy of JUCE shows, so it sends
    one line of text per request and gets one line back. Gestures go through the window's peer
    as events from the window system would, so the widgets' own mouse handling runs.

    Requests (ids are script component ids, numbers are plain):
      watch-errors            collect the script error reports of this process from now on
      errors                  "<count>" and the reports so far, plus the interface's compile error
      console                 the console's last lines
      size                    the editor's width and height
      click <id> [fx fy]      a click at that fraction of the widget (default its centre)
      drag <id> <dx> <dy>     press at the centre, move by dx, dy, release
      menu <item text>        a click on the item of the open popup menu
      menu-shot <file>        the newest open popup menu as a PNG file; its width and height
      press <button text>     a click on the showing button with that text (dialogs, browsers)
      type <text>             the characters as key presses to the focused component
      key return|escape       that key to the focused component
      layout <id>             "ok <n>: <names>" when the controls inside the widget neither
                              overlap nor leave it and their texts fit, else "problems: " and each
      value <id>              the component's value
      get <id> <property>     one of its properties
      effect <slot>           the effect id in slot 1..9
      attribute <module> <i>  the module's attribute
      map                     the sampler's sample map and its number of sounds
      expansion               the current expansion's name
      preset                  the current user preset file's name
      browser                 the preset browser's columns: "Title: row, *highlighted row | buttons"
      screenshot <file>       the interface as a PNG file, at the editor's scale
      zoom <factor>           the product's zoom (its global scale factor), applied at once
      proportion <id>         a slider widget's position along its travel, 0 to 1
      value-text <id>         a slider widget's value as it writes it (drawn while it is held)
      inspect                 the shown widgets (id, type, parent, bounds) and the texts (area,
                              the room the text takes in its font, placed as justified) and images
                              each one's own paint draws, as JSON in the content's coordinates
    Every request runs on the plug-in's message thread (the host's once an editor is attached):
    one from another thread is posted there and waited for, so the probe never touches the
    components beside the thread that paints them. Replies that fail begin with "error: ". */
class EditorProbe
{
public:
    /** The reply to one request; "error: " when the message thread gave none within the time. */
    static juce::String handle(const juce::String& request, int timeoutMilliseconds = 20000);

private:
    static juce::String handleOnMessageThread(const juce::String& request);
    static FrontendProcessorEditor* findNewestEditor();
};
} // namespace mivo
