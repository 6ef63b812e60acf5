#pragma once

#include "dsp_network/editor/nodes/NodeComponentFactory.h"
#include "dsp_network/editor/properties/PropertyEditor.h"
#include "dsp_network/network/NodeParameter.h"
#include "toolkit/notifications/ValueTreeListeners.h"
#include "ui/widgets/MivoShapeButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace scriptnode
{
/** The popup that edits a parameter (or a modulation source, or a container's macro) together
    with its connections: its own properties on top, then one row per connection with the
    connection's properties, a search over the rows, and for parameters a menu that connects a
    macro or a modulation source of the enclosing containers. */
class MacroPropertyEditor : public juce::Component,
                            public juce::TextEditor::Listener,
                            public juce::Button::Listener
{
public:
    static constexpr int macroMenuOffset = 9000;
    static constexpr int modulationMenuOffset = 12000;

    /** One connection: its title, a delete and a go-to button and its property rows. */
    class ConnectionEditor : public juce::Component,
                             public juce::Button::Listener
    {
    public:
        ConnectionEditor (NodeBase* node, juce::ValueTree connection, bool showSource);

        void paint (juce::Graphics& g) override;
        void resized() override;
        void buttonClicked (juce::Button* b) override;

        juce::uint32 getTargetColour() const noexcept { return targetColour; }
        const juce::ValueTree& getData() const noexcept { return data; }

        NodeComponentFactory factory;
        mivo::MivoShapeButton deleteButton, gotoButton;
        PropertyEditor propertyEditor;

    private:
        juce::uint32 targetColour = 0;
        NodeBase::WeakPtr node;
        juce::ValueTree data;
        bool showSource = false;
    };

    /** A source the "Add connection" menu offers: a container and its macro or modulation child. */
    struct MenuEntry
    {
        juce::String containerId, sourceId;
        bool isModulation = false;
    };

    MacroPropertyEditor (NodeBase* node, juce::ValueTree tree, const juce::Identifier& childId);
    ~MacroPropertyEditor() override;

    /** "source node.source parameter" for a connection seen from its target, else "NodeId.ParameterId". */
    static juce::String getConnectionTitle (bool showSource, const juce::ValueTree& connection);
    /** The height of the connection list for n connections. */
    static int getListHeight (int numConnections) { return numConnections == 0 ? 10 : juce::jmin (numConnections * 110 + 100, 700); }

    void rebuildConnectionList();
    void resized() override;
    void textEditorTextChanged (juce::TextEditor& e) override;
    void buttonClicked (juce::Button* b) override;

    /** The menu of the "Add connection" button and the sources behind its item ids. */
    juce::PopupMenu createAddConnectionMenu (juce::Array<MenuEntry>& entries) const;
    /** Connects the source of a chosen menu item; other ids do nothing. */
    void applyMenuResult (int result, const juce::Array<MenuEntry>& entries);

    int getNumConnectionEditors() const noexcept { return editors.size(); }
    ConnectionEditor* getConnectionEditor (int index) const { return editors[index]; }
    juce::TextEditor& getSearchBox() noexcept { return content.searchBox; }
    bool isInContainerMode() const noexcept { return isContainerMode; }

    juce::TextButton addButton { "Add connection" };

private:
    struct Content : public juce::Component
    {
        explicit Content (MacroPropertyEditor& p);
        void resized() override;
        void paint (juce::Graphics& g) override;

        juce::TextEditor searchBox { "Search" };
    };

    juce::String searchTerm;
    bool isContainerMode = false;
    Parameter* parameter = nullptr;
    NodeBase::WeakPtr node;
    juce::ValueTree connectionTree;
    juce::Array<juce::ValueTree> connections;
    mivo::valuetree::ChildListener childListener;
    PropertyEditor propertyEditor;
    juce::OwnedArray<ConnectionEditor> editors;
    juce::Viewport viewport;
    Content content { *this };
    juce::ComponentBoundsConstrainer constrainer;
    juce::ResizableCornerComponent resizer { this, &constrainer };

    JUCE_DECLARE_WEAK_REFERENCEABLE (MacroPropertyEditor)
};
} // namespace scriptnode
