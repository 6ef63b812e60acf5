#pragma once

#include "dsp_network/editor/nodes/NodeComponent.h"
#include "ui/widgets/MivoShapeButton.h"
#include "toolkit/graphics/PathFactory.h"

namespace scriptnode
{
/** A small bar of three buttons (export, wrap, surround) over a node box; each opens one node
    menu whose choice ends in the box's result hook. E, W and S press the buttons. */
class NodeMenuBar : public juce::Component,
                    public juce::Button::Listener
{
public:
    /** The bar's icons: "export" (the freeze shape), "wrap" and "surround". */
    class Factory : public mivo::PathFactory
    {
    public:
        juce::Path createPath (const juce::String& id) const override;
        /** An "http" id unchanged, any other as the link-safe anchor of its text. */
        static juce::String normaliseId (const juce::String& id);
    };

    explicit NodeMenuBar (NodeComponent* nodeBox);

    /** The menu kind of a button: 2 surround, 1 wrap, 0 export. */
    int getMenuKind (const juce::Button* b) const;

    void buttonClicked (juce::Button* b) override;
    bool keyPressed (const juce::KeyPress& k) override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    NodeComponent* getNodeComponent() const { return node.getComponent(); }

private:
    juce::Component::SafePointer<NodeComponent> node;
    Factory factory;

public:
    mivo::MivoShapeButton exportButton, wrapButton, surroundButton;

    JUCE_DECLARE_NON_COPYABLE (NodeMenuBar)
};
} // namespace scriptnode
