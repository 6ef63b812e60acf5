#pragma once

#include "dsp_network/routing/LocalCables.h"
#include "toolkit/notifications/PooledUIUpdater.h"
#include "ui/widgets/VuMeter.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace scriptnode::cable
{
/** The capsule inside a send or receive box. Dragging a receive capsule onto a send capsule (or
    the reverse) connects the pair; a right click or a double click on a connected receive capsule
    disconnects it. The meter shows the level the cable carries. */
class dynamic::editor : public juce::Component,
                        public mivo::PooledUIUpdater::SimpleTimer,
                        public juce::DragAndDropTarget
{
public:
    using SendType = routing::send<dynamic>;

    editor (SendType* sendObject, mivo::PooledUIUpdater* updater);
    editor (ReceiveType* receiveObject, mivo::PooledUIUpdater* updater);
    ~editor() override;

    bool isSendEditor() const noexcept { return sendObject != nullptr; }
    /** The send side's own cable, or the cable a receive side reads (null while unconnected). */
    dynamic* getCable() const;
    ReceiveType* getReceive() const noexcept { return receiveObject; }
    /** A receive side has a source; a send side lists at least one receive node. */
    bool isConnected() const;
    /** True when this is a send editor whose cable feeds the receive editor. */
    bool feeds (const editor& receiveEditor) const;
    /** True when exactly one of the two belongs to a send node. */
    bool accepts (const editor& other) const { return other.isSendEditor() != isSendEditor(); }

    /** The first difference between the send side's specs and its receiver's (empty when they match). */
    juce::String getCompatibilityError() const { return compatibilityError; }
    bool isHighlighted() const noexcept { return highlighted; }

    void refreshConnection();
    void timerCallback() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    mivo::VuMeter meter { 0.0f, 0.0f, mivo::VuMeter::stereoHorizontal };

private:
    editor (SendType* s, ReceiveType* r, mivo::PooledUIUpdater* updater);

    /** The receive editor's node is alive (the raw object pointers are only valid then). */
    bool nodeExists() const;
    void disconnect();
    /** Every cable editor of the graph this one sits in. */
    juce::Array<editor*> getAllEditors() const;
    static juce::String checkSpecs (const dynamic& sendCable);

    SendType* sendObject = nullptr;
    ReceiveType* receiveObject = nullptr;
    juce::WeakReference<dynamic> sendCable;
    juce::WeakReference<NodeBase> node;
    juce::Path icon;
    juce::Rectangle<float> iconArea;
    juce::String compatibilityError;
    bool hovered = false;
    bool highlighted = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (editor)
};
} // namespace scriptnode::cable
