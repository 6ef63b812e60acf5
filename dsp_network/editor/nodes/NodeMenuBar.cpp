/*
 * Opens the node menus from three buttons or their keys. Both ways meet in buttonClicked, which
 * turns the button into a menu kind and posts a message that calls NodeComponent::showNodeMenu.
 * The bar refers to its box through a SafePointer, so the box may be deleted first. The nested
 * factory draws the three icons.
 */
#include "dsp_network/editor/nodes/NodeMenuBar.h"

#include "markdown/parser/MarkdownParser.h"
#include "markdown/parser/MarkdownLinkRecord.h"
#include "ui/widgets/ZoomableViewport.h"

namespace scriptnode
{
juce::String NodeMenuBar::Factory::normaliseId (const juce::String& id)
{
    if (id.startsWith ("http"))
        return id;

    return mivo::MarkdownParser::makeLinkAnchor (mivo::sanitizeLinkName (id));
}

juce::Path NodeMenuBar::Factory::createPath (const juce::String& id) const
{
    // The requested id and the known names go through the same conversion, so they match whatever
    // form the anchor takes. An unknown id falls through to an empty path.
    const auto url = normaliseId (id);
    juce::Path p;

    if (url == normaliseId ("export"))
        return NodeComponentFactory().createPath ("freeze");

    if (url == normaliseId ("wrap"))
    {
        // A box around a smaller box.
        p.addRectangle (0.0f, 0.0f, 1.0f, 0.12f);
        // The four bars overlap at the corners, which stay filled because the path keeps its
        // default non-zero winding.
        p.addRectangle (0.0f, 0.88f, 1.0f, 0.12f);
        p.addRectangle (0.0f, 0.0f, 0.12f, 1.0f);
        p.addRectangle (0.88f, 0.0f, 0.12f, 1.0f);
        p.addRectangle (0.3f, 0.3f, 0.4f, 0.4f);
    }
    else if (url == normaliseId ("surround"))
    {
        // A node between two brackets.
        p.addRectangle (0.0f, 0.1f, 0.12f, 0.8f);
        p.addRectangle (0.0f, 0.1f, 0.25f, 0.12f);
        p.addRectangle (0.0f, 0.78f, 0.25f, 0.12f);
        p.addRectangle (0.88f, 0.1f, 0.12f, 0.8f);
        p.addRectangle (0.75f, 0.1f, 0.25f, 0.12f);
        p.addRectangle (0.75f, 0.78f, 0.25f, 0.12f);
        p.addEllipse (0.35f, 0.35f, 0.3f, 0.3f);
    }

    return p;
}

// The factory is declared before the buttons in the class, so it is already constructed when they
// receive it.
NodeMenuBar::NodeMenuBar (NodeComponent* nodeBox)
    : node (nodeBox),
      exportButton ("export", this, factory),
      wrapButton ("wrap", this, factory),
      surroundButton ("surround", this, factory)
{
    // The order matters: the export button becomes child 0, which the Tab key focuses.
    for (auto* b : { &exportButton, &wrapButton, &surroundButton })
        addAndMakeVisible (b);

    setWantsKeyboardFocus (true);
    // Calls resized, so the buttons must exist by now. At 72 by 24 each button gets a 24 pixel
    // square, reduced by 3 on each side to 18 by 18.
    setSize (3 * 24, 24);
}

// A button that is neither surround nor wrap counts as export, and so does null.
int NodeMenuBar::getMenuKind (const juce::Button* b) const
{
    if (b == &surroundButton)
        return 2;

    return b == &wrapButton ? 1 : 0;
}

void NodeMenuBar::buttonClicked (juce::Button* b)
{
    const int kind = getMenuKind (b);
    juce::Component::SafePointer<NodeComponent> box (node);
    juce::Component::SafePointer<mivo::ZoomableViewport> viewport (findParentComponentOfClass<mivo::ZoomableViewport>());
    // The posted message captures these pointers and not the bar, which may be gone when it runs.
    // The viewport is looked up now for the same reason.
    juce::Component::SafePointer<juce::Button> button (b);

    // The click finishes before the menu opens, so the button does not stay pressed under it.
    juce::MessageManager::callAsync ([box, kind, viewport, button]
                                     {
                                         // Only the box is required; showNodeMenu copes with a
                                         // null viewport or button.
                                         if (box != nullptr)
                                             NodeComponent::showNodeMenu (box, kind, viewport, button);
                                     });
}

bool NodeMenuBar::keyPressed (const juce::KeyPress& k)
{
    const auto c = juce::CharacterFunctions::toLowerCase (k.getTextCharacter());

    if (c == 'e' || c == 'w' || c == 's')
    {
        // Calls the handler directly, without going through the button's own click.
        buttonClicked (c == 'e' ? &exportButton : (c == 'w' ? &wrapButton : &surroundButton));
        return true;
    }

    // Tab together with a modifier is not consumed here and returns false.
    if (k.getKeyCode() == juce::KeyPress::tabKey && ! k.getModifiers().isAnyModifierKeyDown())
    {
        if (auto* first = getChildComponent (0))
            first->grabKeyboardFocus();

        return true;
    }

    return false;
}

void NodeMenuBar::resized()
{
    auto area = getLocalBounds();

    for (auto* b : { &exportButton, &wrapButton, &surroundButton })
        b->setBounds (area.removeFromLeft (getHeight()).reduced (3));
}

void NodeMenuBar::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0x1e000000));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
}
} // namespace scriptnode
