/*
 * Keeps a window's shortcuts as commands of a JUCE command manager and answers key look-ups for
 * the components inside it. The static functions find the window from a component, fetch its
 * mapping set, which registers the shortcuts on first use, and only then turn the identifier into
 * a command id.
 */
#include "ui/lookandfeel/KeyMappingWindow.h"

namespace mivo
{
TopLevelWindowWithKeyMappings::TopLevelWindowWithKeyMappings() : keyMappings(commandManager) {}

TopLevelWindowWithKeyMappings::~TopLevelWindowWithKeyMappings() = default;

void TopLevelWindowWithKeyMappings::ensureInitialised()
{
    if (! initialised)
    {
        // Set before the virtual call, so an override that asks for the mapping set does not start
        // the registration again.
        initialised = true;
        initialiseAllKeyPresses();
    }
}

void TopLevelWindowWithKeyMappings::addShortcut(const juce::String& category, const juce::Identifier& id,
                                                const juce::String& description, const juce::KeyPress& defaultKeyPress)
{
    // An identifier already known keeps its first category and description; only the key press is
    // added.
    auto commandId = getCommandId(id);

    if (commandId == 0)
    {
        shortcutIds.add(id);
        commandId = shortcutIds.size();

        juce::ApplicationCommandInfo info(commandId);
        info.setInfo(id.toString(), description, category, 0);
        info.addDefaultKeypress(defaultKeyPress.getKeyCode(), defaultKeyPress.getModifiers());
        commandManager.registerCommand(info);
    }

    // The command must be registered by now, as the mapping set looks it up by its id. Registering
    // alone stores the key as a default without mapping it.
    if (defaultKeyPress.isValid())
        keyMappings.addKeyPress(commandId, defaultKeyPress);
}

juce::CommandID TopLevelWindowWithKeyMappings::getCommandId(const juce::Identifier& id) const
{
    // The first shortcut has index 0 and id 1; an unknown one has index -1 and so id 0. Ids stay
    // stable because shortcuts are only ever appended.
    return shortcutIds.indexOf(id) + 1;
}

juce::KeyPressMappingSet& TopLevelWindowWithKeyMappings::getKeyPressMappingSet()
{
    ensureInitialised();
    return keyMappings;
}

TopLevelWindowWithKeyMappings* TopLevelWindowWithKeyMappings::findKeyMappingsWindow(juce::Component* c)
{
    if (auto* w = dynamic_cast<TopLevelWindowWithKeyMappings*>(c))
        return w;

    return c != nullptr ? c->findParentComponentOfClass<TopLevelWindowWithKeyMappings>() : nullptr;
}

bool TopLevelWindowWithKeyMappings::matchesKeyCommand(juce::Component* c, const juce::KeyPress& k,
                                                      const juce::Identifier& id)
{
    if (auto* w = findKeyMappingsWindow(c))
    {
        // Fetched before getCommandId(), which does not trigger the registration itself: the other
        // way round, the first look-up would find no shortcut.
        auto& mappings = w->getKeyPressMappingSet();

        if (auto commandId = w->getCommandId(id))
            return mappings.getKeyPressesAssignedToCommand(commandId).contains(k);
    }

    return false;
}

juce::KeyPress TopLevelWindowWithKeyMappings::firstKeyPressFor(juce::Component* c, const juce::Identifier& id)
{
    if (auto* w = findKeyMappingsWindow(c))
    {
        // Comes first for the same reason as in matchesKeyCommand().
        auto& mappings = w->getKeyPressMappingSet();

        if (auto commandId = w->getCommandId(id))
        {
            auto keys = mappings.getKeyPressesAssignedToCommand(commandId);

            if (! keys.isEmpty())
                return keys.getFirst();
        }
    }

    return {};
}

juce::KeyPress TopLevelWindowWithKeyMappings::getKeyPressFromText(juce::Component* c, const juce::String& text)
{
    if (text.isEmpty())
        return {};

    if (text.startsWithChar('$'))
    {
        const auto name = text.substring(1);
        // An identifier cannot be empty: "$" alone names nothing.
        return name.isEmpty() ? juce::KeyPress() : firstKeyPressFor(c, juce::Identifier(name));
    }

    return juce::KeyPress::createFromDescription(text);
}
} // namespace mivo
