#pragma once

#include "dsp_network/editor/nodes/NodeComponentFactory.h"
#include "dsp_network/network/NodeBase.h"
#include "ui/widgets/MivoShapeButton.h"

namespace scriptnode
{
class CloneNode;

/** The clone container's toolbar: set the number of clones, remove all but the first, and
    switch between showing all clones and a chosen range. */
class CloneOptionComponent : public juce::Component,
                             public juce::Button::Listener
{
public:
    /** The most clones the duplicate button makes. */
    static constexpr int maxClones = 128;

    explicit CloneOptionComponent (CloneNode* cloneContainer);

    void resized() override;
    void buttonClicked (juce::Button* b) override;

    /** Removes every clone but the first (undoable while the network has undo). */
    static void removeAllButFirst (CloneNode& c);
    /** Leaves the container with min(n, 128) clones, or one for n <= 0. */
    static void setNumClones (CloneNode& c, int n);
    /** The clone count an answer of the duplicate box stands for (0 for text that is no number). */
    static int parseCloneCount (const juce::String& answer);

    NodeComponentFactory factory;
    mivo::MivoShapeButton hideButton, duplicateButton, deleteButton;

private:
    NodeBase::WeakPtr node;
};
} // namespace scriptnode
