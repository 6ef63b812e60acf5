#pragma once

#include "dsp_network/network/DspNetwork.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace scriptnode
{
/** The keyboard-driven browser from which a node is picked for a container: a search field, one
    tag per node factory and a filtered list of the clipboard's node, the network's unused nodes
    and every factory node type. Return, a double click or completion inserts the chosen entry at
    the popup's index, after the event that chose it has finished, and closes the popup. */
class KeyboardPopup : public juce::Component,
                      public juce::TextEditor::Listener,
                      public juce::KeyListener,
                      public juce::Button::Listener,
                      private juce::AsyncUpdater
{
public:
    static constexpr int rowHeight = 24;
    static constexpr int popupHeight = 324;
    /** Where the help pages of the node types live. */
    static constexpr const char* documentationBaseUrl = "https://docs.orvandel.audio";

    struct Entry
    {
        enum Type
        {
            Clipboard = 0,
            UnusedNode,
            FactoryNode
        };

        int type = FactoryNode;
        /** What is inserted: the clipboard text, the node id or the factory path. */
        juce::String id;
        juce::String displayName;
        /** The name's width in the list font plus 20, measured once. */
        int width = 0;
    };

    class PopupList;

    /** One tag per factory; choosing one filters the list by its name. */
    class TagList : public juce::Component
    {
    public:
        struct Tag : public juce::Component
        {
            Tag (TagList& l, const juce::String& text, int index, int numTags);
            void mouseDown (const juce::MouseEvent&) override { list.toggleTag (getName()); }
            void paint (juce::Graphics& g) override;

            TagList& list;
            juce::Colour colour;
            float emphasis = 0.5f;
            bool active = false;
        };

        TagList (KeyboardPopup& p, DspNetwork& network);
        void resized() override;
        void toggleTag (const juce::String& text);

        KeyboardPopup& popup;
        juce::String currentTag;
        int totalWidth = 0;
        juce::OwnedArray<Tag> tags;
    };

    class PopupList : public juce::Component
    {
    public:
        struct Item : public juce::Component,
                      public juce::Button::Listener
        {
            Item (PopupList& l, const Entry& e, bool isSelected);
            void paint (juce::Graphics& g) override;
            void resized() override;
            /** The delete button of an unused node: removes it from the network, then the list refills. */
            void buttonClicked (juce::Button*) override;
            void mouseDown (const juce::MouseEvent&) override;
            void mouseDoubleClick (const juce::MouseEvent& e) override;

            PopupList& list;
            Entry entry;
            bool selected = false;
            juce::TextButton deleteButton { "x" };
        };

        PopupList (KeyboardPopup& p, DspNetwork& network);

        void rebuildEntries();
        void rebuildItems (int width, bool force);
        void setSelected (Item* item, bool force);
        juce::String getSelectedId() const;
        Item* getItem (int index) const { return items[index]; }
        int getNumItems() const noexcept { return items.size(); }
        void resized() override;

        KeyboardPopup& popup;
        juce::Array<Entry> entries;
        juce::String searchText;
        juce::WeakReference<DspNetwork> network;
        int selectedIndex = 0;
        int listWidth = 0;
        juce::OwnedArray<Item> items;

        JUCE_DECLARE_WEAK_REFERENCEABLE (PopupList)
    };

    /** Builds the selected node's box for a picture: an existing node by id, or a temporary
        node of a factory path with random parameter values, made in a holder of its own so that
        the network neither lists it nor finds it in place of a real node of the same id. */
    class ImagePreviewCreator : public juce::Timer
    {
    public:
        static constexpr int delayMs = 60;

        ImagePreviewCreator (KeyboardPopup& p, const juce::String& name);
        ~ImagePreviewCreator() override;
        void timerCallback() override;

        NodeBase* getNode() const { return node.get(); }

    private:
        KeyboardPopup& popup;
        NodeBase::Holder holder;
        DspNetwork* network;
        juce::WeakReference<NodeBase> node;
        std::unique_ptr<juce::Component> nodeBox;
        juce::String name;
    };

    KeyboardPopup (NodeBase* target, int insertIndex);
    ~KeyboardPopup() override;

    /** Opens help pages (the default browser; tests replace it). */
    static std::function<void (const juce::URL&)>& getBrowserHook();
    /** The help page of a factory path "factory.node", each segment escaped. */
    static juce::URL getHelpUrl (const juce::String& factoryPath);

    void textEditorTextChanged (juce::TextEditor&) override;
    void setSearchText (const juce::String& text);
    bool keyPressed (const juce::KeyPress& k, juce::Component* originating) override;
    using juce::Component::keyPressed;
    void buttonClicked (juce::Button*) override;
    void scrollToShow (int y);

    /** Closes the popup; a non-empty id is inserted (or, starting with "ScriptNode", pasted)
        into the target first. Both run on the message loop, after the caller's event. */
    void addNodeAndClose (const juce::String& id);
    juce::Rectangle<int> getPreviewBounds() const;

    void resized() override;
    void paint (juce::Graphics& g) override;

    /** Builds the preview of the current selection now instead of on the message loop. */
    void updatePreviewNow() { handleUpdateNowIfNeeded(); }

    /** The text the preview area shows while nothing is selected. */
    juce::String getPreviewText() const;

    /** The picture of the selected node's box; null until one was taken. */
    const juce::Image& getPreviewImage() const noexcept { return previewImage; }
    ImagePreviewCreator* getPreviewCreator() const noexcept { return previewCreator.get(); }

    int getInsertIndex() const noexcept { return insertIndex; }
    NodeBase* getTargetNode() const { return targetNode.get(); }
    juce::TextEditor& getSearchField() noexcept { return searchField; }
    TagList& getTagList() noexcept { return tagList; }
    PopupList& getList() noexcept { return list; }
    juce::Viewport& getViewport() noexcept { return viewport; }

private:
    void moveSelection (int delta);
    // A burst of keystrokes builds one preview: the last selection's, once the loop runs.
    void handleAsyncUpdate() override;
    juce::String pendingPreview;

    int insertIndex;
    juce::WeakReference<NodeBase> targetNode;
    DspNetwork* network;
    juce::TextEditor searchField;
    TagList tagList;
    PopupList list;
    juce::Viewport viewport;
    juce::TextButton helpButton { "?" };
    juce::Label oneLiner;
    juce::Image previewImage;
    std::unique_ptr<ImagePreviewCreator> previewCreator;

    JUCE_DECLARE_NON_COPYABLE (KeyboardPopup)
};
} // namespace scriptnode
