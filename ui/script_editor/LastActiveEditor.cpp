/*
 * Remembers editors in one static list of weak pairs; set and get both drop the pairs whose
 * controller is gone before they search it.
 */
#include "ui/script_editor/LastActiveEditor.h"

#include "controller/MainController.h"

#include <vector>

namespace mivo
{
namespace
{
struct Entry
{
    juce::WeakReference<MainController> controller;
    juce::Component::SafePointer<juce::Component> editor;
};

// One entry per live controller; the message thread is the only reader and writer.
std::vector<Entry>& entries()
{
    static std::vector<Entry> list;
    return list;
}

// Only a dead controller removes an entry. A closed editor leaves its entry in place with a null
// pointer, which get hands out as none.
void dropDeadEntries()
{
    auto& list = entries();
    list.erase(std::remove_if(list.begin(), list.end(), [](const Entry& e) { return e.controller.get() == nullptr; }), list.end());
}
} // namespace

void LastActiveEditor::set(MainController& mc, juce::Component* editor)
{
    JUCE_ASSERT_MESSAGE_THREAD
    dropDeadEntries();

    for (auto& e : entries())
        if (e.controller.get() == &mc)
        {
            // Overwriting in place keeps controllers unique in the list, so get can stop at the
            // first match.
            e.editor = editor;
            return;
        }

    entries().push_back({ &mc, editor });
}

juce::Component* LastActiveEditor::get(MainController& mc)
{
    JUCE_ASSERT_MESSAGE_THREAD
    dropDeadEntries();

    for (auto& e : entries())
        if (e.controller.get() == &mc)
            return e.editor.getComponent();

    return nullptr;
}
} // namespace mivo
