/*
 * Connects menu items to node actions by number. Both menu builders use the item numbers of
 * NodeMenuActions::Ids, so an id means the same action in either menu even where its label
 * differs. showNodeMenu opens one of the menu bar's menus without blocking and hands the chosen id
 * to handlePopupMenuResult, which passes it to NodeMenuActions::perform.
 */
#include "dsp_network/editor/nodes/NodeComponent.h"
#include "dsp_network/editor/nodes/NodeMenuActions.h"
#include "ui/widgets/PopupLookAndFeel.h"
#include "ui/widgets/ZoomableViewport.h"

// The node menus: the box's context menu, the three menus of the node menu bar and the hook
// every choice ends in.

namespace scriptnode
{
// The numbers are written out here, so they must be kept in step with NodeMenuActions::Ids by
// hand. Ids 9 to 18 are passed on as container wraps.
void NodeComponent::fillContextMenu (juce::PopupMenu& m)
{
    m.addItem (3, "Export as snippet");
    m.addItem (5, "Edit Properties");
    m.addSectionHeader ("Wrap into container");
    m.addItem (9, "Chain");
    m.addItem (10, "Split");
    m.addItem (11, "Multi");
    m.addItem (12, "Frame");
    m.addItem (18, "Oversample(4x)");
    m.addSectionHeader ("Surround with nodes");
    m.addItem (19, "send / receive");
    m.addItem (20, "ms_encode / ms_decode");
}

void NodeComponent::handlePopupMenuResult (int id)
{
    NodeMenuActions::perform (*this, id);
}

// The kind comes from NodeMenuBar::getMenuKind. Any value but 0, 1 or 2 gives an empty menu.
juce::PopupMenu NodeComponent::createNodeMenu (int kind)
{
    juce::PopupMenu m;

    if (kind == 0)
    {
        m.addSectionHeader ("Export Node");
        m.addItem (1, "Export as custom CPP class");
        m.addItem (2, "Export as project CPP class");
        m.addItem (3, "Export as Base64 snippet");
        m.addItem (4, "Create screenshot");
    }
    else if (kind == 1)
    {
        m.addSectionHeader ("Move into container");
        m.addItem (9, "Wrap into chain");
        m.addItem (10, "Wrap into split");
        m.addItem (11, "Wrap into multi");
        m.addItem (12, "Wrap into frame");
        m.addItem (13, "Wrap into fix32");
        m.addItem (14, "Wrap into midichain");
        m.addItem (16, "Wrap into clone");
        // The id decides the action, not the place in the menu, so 16 may stand before 15.
        m.addItem (15, "Wrap into nomidi");
        m.addItem (17, "Wrap into soft bypass");
        m.addItem (18, "Wrap into oversample4");
    }
    else if (kind == 2)
    {
        m.addSectionHeader ("Surround with Node pair");
        m.addItem (19, "Surround with feedback");
        m.addItem (20, "Surround with M/S");
    }

    return m;
}

void NodeComponent::showNodeMenu (NodeComponent* box, int kind, mivo::ZoomableViewport* viewport, juce::Component::SafePointer<juce::Button> button)
{
    if (box == nullptr)
        return;

    // The menu does not own its look and feel. This function returns while the menu is still open,
    // so the callback holds a shared pointer to keep the object alive until the choice is made.
    auto lf = std::make_shared<mivo::PopupLookAndFeel>();
    auto m = createNodeMenu (kind);
    m.setLookAndFeel (lf.get());

    juce::Component::SafePointer<NodeComponent> safeBox (box);
    juce::Component::SafePointer<mivo::ZoomableViewport> safeViewport (viewport);
    // The button may have been deleted since the click, as the menu bar opens the menu through a
    // posted message. The box then serves as the anchor.
    juce::Component* target = button != nullptr ? static_cast<juce::Component*> (button.getComponent()) : box;

    // Asynchronous here: the choice is handled only when the box still exists afterwards.
    mivo::PopupLookAndFeel::showAtComponent (m, target, true, [safeBox, safeViewport, lf] (int id)
                                             {
                                                 // JUCE reports 0 when the menu is dismissed without
                                                 // a choice.
                                                 if (id == 0 || safeBox == nullptr)
                                                     return;

                                                 // Closed first, so that a popup the choice opens stays open.
                                                 if (safeViewport != nullptr)
                                                     safeViewport->showPopup (nullptr, {});

                                                 safeBox->handlePopupMenuResult (id);
                                             });
}
} // namespace scriptnode
