#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** A top-level window mix-in that owns the keyboard shortcuts of everything inside it.

    Shortcuts are named by identifiers; the command id of an identifier is its position in the
    window's list plus 1. Components find their window with findKeyMappingsWindow().
*/
class TopLevelWindowWithKeyMappings
{
public:
    TopLevelWindowWithKeyMappings();
    virtual ~TopLevelWindowWithKeyMappings();

    /** Registers a shortcut with its default key press; registering an id again adds the key. */
    void addShortcut(const juce::String& category, const juce::Identifier& id, const juce::String& description,
                     const juce::KeyPress& defaultKeyPress);

    /** The command id of the identifier, or 0 when it names no shortcut. */
    juce::CommandID getCommandId(const juce::Identifier& id) const;

    juce::KeyPressMappingSet& getKeyPressMappingSet();
    juce::ApplicationCommandManager& getCommandManager() noexcept { return commandManager; }

    /** The component itself or its nearest parent that is such a window, or nullptr. */
    static TopLevelWindowWithKeyMappings* findKeyMappingsWindow(juce::Component* c);

    /** True when the key press is mapped to the identifier's command in the component's window. */
    static bool matchesKeyCommand(juce::Component* c, const juce::KeyPress& k, const juce::Identifier& id);
    static bool matchesKeyPress(juce::Component* c, const juce::KeyPress& k, const juce::Identifier& id)
    {
        return matchesKeyCommand(c, k, id);
    }

    /** The first key press mapped to the identifier, or an invalid key press. */
    static juce::KeyPress firstKeyPressFor(juce::Component* c, const juce::Identifier& id);

    /** "$name" gives the first key press of the shortcut "name"; any other text is parsed as a
        key-press description; an empty text gives an invalid key press. */
    static juce::KeyPress getKeyPressFromText(juce::Component* c, const juce::String& text);

protected:
    /** Called once, before the first look-up: windows register their shortcuts here. */
    virtual void initialiseAllKeyPresses() {}

private:
    void ensureInitialised();

    bool initialised = false;
    juce::Array<juce::Identifier> shortcutIds;
    juce::ApplicationCommandManager commandManager; // before the mapping set, which refers to it
    juce::KeyPressMappingSet keyMappings;

    JUCE_DECLARE_NON_COPYABLE(TopLevelWindowWithKeyMappings)
};
} // namespace mivo
