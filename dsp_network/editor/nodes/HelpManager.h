#pragma once

#include "dsp_network/network/NodeBase.h"
#include "markdown/rendering/MarkdownRenderer.h"
#include "toolkit/notifications/ValueTreeListeners.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace scriptnode
{
/** The comment box of a node: follows "Comment" and "NodeColour", lays the comment out as
    markdown at most 300 pixels wide, and tells the containers that draw the node when the box
    changes size or look. Kept with the node, made when the graph first shows it. */
class HelpManager : public NodeBase::EditorState
{
public:
    static constexpr float maxWidth = 300.0f;

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void helpChanged (float newWidth, float newHeight) = 0;
        virtual void repaintHelp() = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    HelpManager (NodeBase& node, juce::ValueTree tree);
    ~HelpManager() override;

    /** The node's help manager, made when it has none. */
    static HelpManager& getFor (NodeBase& node);

    /** Adds the listener once and tells it the current size at once. */
    void addListener (Listener* l);
    void removeListener (Listener* l);

    /** (0, 0, width + 30 or 0 without a comment, height + 20). */
    juce::Rectangle<float> getHelpBounds() const;
    void paintHelp (juce::Graphics& g, juce::Rectangle<float> area) const;

    juce::String getText() const { return markdownText; }
    juce::Colour getHighlightColour() const noexcept { return highlightColour; }
    bool hasRenderer() const noexcept { return renderer != nullptr; }

private:
    void onNodePropertyChange (const juce::Identifier& id, const juce::var& value);
    void rebuild();

    NodeBase& node;
    juce::String markdownText;
    juce::Colour highlightColour { 0xff90ffb1 };
    float width = maxWidth;
    float height = 0.0f;
    juce::Array<juce::WeakReference<Listener>> listeners;
    std::unique_ptr<mivo::MarkdownRenderer> renderer;
    mivo::valuetree::PropertyListener propertyListener;
};
} // namespace scriptnode
