/*
 * Ties a tile panel to a module and shows the content a subclass builds for it. Menu choices,
 * imported layouts, workspace switches and sibling updates reach connectTo(), which performs a
 * ProcessorConnection: set the module, refill the index list, set the index, then let
 * refreshContent() replace the content through createContent(). Choosing the disconnect entry
 * skips that and refreshes directly. The module, the index and the two menus have to agree, so the
 * menus are written without notification and don't call back into comboBoxChanged(). When the
 * module is deleted, the delete listener disconnects the panel.
 */
#include "ui/floating_tiles/panels/PanelWithProcessorConnection.h"

#include "modules/synths/ModulatorSynthChain.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTileContainer.h"

#include <limits>

namespace mivo
{
namespace
{
/** The index menu's item id of an index (-1 is the first item): a stored index may be any
    number, so the id is worked out without overflow. */
int indexItemId(int index)
{
    // -1 gives 1, 0 gives 2 and the largest int stays the largest int; -2 and lower give 0, which
    // selects nothing in a JUCE combo box.
    return (int) juce::jlimit<juce::int64>(0, std::numeric_limits<int>::max(), (juce::int64) index + 2);
}
} // namespace

juce::Path PanelWithProcessorConnection::Factory::createPath(const juce::String& id) const
{
    juce::Path p;

    if (id != "workspace")
        return p;

    registerId(id);

    // A framed window with a title strip.
    p.addRectangle(0.0f, 0.0f, 10.0f, 8.0f);
    p.addRectangle(1.0f, 2.5f, 8.0f, 4.5f);
    // With even-odd filling the inner rectangle is a hole, leaving a frame 1 wide with a strip of
    // 2.5 at the top.
    p.setUsingNonZeroWinding(false);
    return p;
}

PanelWithProcessorConnection::ProcessorConnection::ProcessorConnection(PanelWithProcessorConnection* panel_,
                                                                        Processor* newProcessor_, int newIndex_,
                                                                        const juce::var& payload_)
    : panel(panel_), newProcessor(newProcessor_), newIndex(newIndex_), payload(payload_)
{
    // The state before the change is taken here, so the object has to be created before the panel
    // changes for undo() to return to it.
    if (panel_ != nullptr)
    {
        oldProcessor = panel_->currentProcessor.get();
        oldIndex = panel_->currentIndex;
    }
}

bool PanelWithProcessorConnection::ProcessorConnection::perform()
{
    auto* p = panel.getComponent();

    if (p == nullptr)
        return false;

    // The module comes before the index list, as a subclass may list the indexes of the module now
    // connected. A null module disconnects the panel.
    p->setCurrentProcessor(newProcessor.get());
    p->refreshIndexList();

    // Indices below zero from a layout mean "keep the index", never an out-of-range object.
    if (newIndex >= 0)
        p->currentIndex = newIndex;

    p->refreshContent();
    return true;
}

bool PanelWithProcessorConnection::ProcessorConnection::undo()
{
    auto* p = panel.getComponent();

    if (p == nullptr)
        return false;

    p->currentIndex = oldIndex;
    p->setCurrentProcessor(oldProcessor.get());
    p->refreshContent();
    // Last, once refreshContent() has built the content the payload may belong to.
    p->restoreUndoPayload(payload);
    return true;
}

PanelWithProcessorConnection::PanelWithProcessorConnection(FloatingTile* parent) : FloatingTileContent(parent)
{
    workspaceButton = std::make_unique<MivoShapeButton>("workspace", nullptr, factory);
    workspaceButton->enableToggleMode();
    workspaceButton->setWantsKeyboardFocus(false);
    workspaceButton->setTooltip("Enables updating the content when a workspace button is clicked in the patch browser");
    addChildComponent(*workspaceButton);

    auto setupSelector = [this](std::unique_ptr<juce::ComboBox>& box) {
        box = std::make_unique<juce::ComboBox>();
        GlobalMivoLookAndFeel::setDefaultColours(*box);

        for (int id : { 0xff123533, 0xff123534, 0xff123535 })
            box->setColour(id, juce::Colours::transparentBlack);

        box->setLookAndFeel(&selectorLookAndFeel);
        box->setWantsKeyboardFocus(false);
        box->setTextWhenNothingSelected("Disconnected");
        box->addListener(this);
        addChildComponent(*box);
    };

    setupSelector(connectionSelector);
    setupSelector(indexSelector);

    // Renames and removals elsewhere in the tree keep the module list current.
    if (auto* mc = getController())
    {
        listeningTo = mc;
        mc->getProcessorChangeHandler().addProcessorChangeListener(this);
    }
}

PanelWithProcessorConnection::~PanelWithProcessorConnection()
{
    // Both listeners are removed before the members go, so that no callback meets a half-destroyed
    // panel.
    if (listeningTo != nullptr)
        listeningTo->getProcessorChangeHandler().removeProcessorChangeListener(this);

    if (auto* p = currentProcessor.get())
        p->removeDeleteListener(this);

    content = nullptr;
    masterReference.clear();

    indexSelector->setLookAndFeel(nullptr);
    connectionSelector->setLookAndFeel(nullptr);
    indexSelector = nullptr;
    connectionSelector = nullptr;
    workspaceButton = nullptr;
}

bool PanelWithProcessorConnection::acceptsWorkspaceProcessor(Processor*, const juce::Identifier& type) const
{
    return workspaceButton->getToggleState() && type == getProcessorTypeId();
}

Processor* PanelWithProcessorConnection::getMainChainRoot() const
{
    if (auto* mc = getController())
        return mc->getMainSynthChain();

    return nullptr;
}

void PanelWithProcessorConnection::connectTo(Processor* p, int index)
{
    refreshIndexList();

    ProcessorConnection connection(this, p, index, createUndoPayload());
    connection.perform();

    if (index >= 0)
        indexSelector->setSelectedId(indexItemId(index), juce::dontSendNotification);
}

void PanelWithProcessorConnection::setCurrentProcessor(Processor* p)
{
    // The old module drops this listener here, but the new one gets it in refreshContent(), so a
    // change of module needs both calls.
    if (auto* old = currentProcessor.get())
        old->removeDeleteListener(this);

    currentProcessor = p;
    connectedProcessor = p;
}

void PanelWithProcessorConnection::deleteContent()
{
    content = nullptr;
}

void PanelWithProcessorConnection::refreshContent()
{
    if (auto* cp = connectedProcessor.get())
        connectionSelector->setText(cp->getId(), juce::dontSendNotification);
    else
        connectionSelector->setSelectedId(1, juce::dontSendNotification);

    indexSelector->setSelectedId(indexItemId(currentIndex), juce::dontSendNotification);

    auto* p = currentProcessor.get();

    // A panel that uses indexes needs a module and an index from 0 up; one that doesn't is built
    // from the module alone, even with the index at -1.
    if (p == nullptr || (usesIndex() && currentIndex < 0))
    {
        deleteContent();
    }
    else
    {
        p->addDeleteListener(this);
        // The old content is deleted first: reset() alone would build the new one while the old
        // still exists.
        deleteContent();
        content.reset(createContent(currentIndex));

        if (content != nullptr)
        {
            content->setVisible(true);
            addAndMakeVisible(*content);
        }
    }

    refreshTitle();
    onContentChanged();
}

void PanelWithProcessorConnection::refreshTitle()
{
    auto t = getPanelTitle();

    // A title set for the panel wins. Otherwise the module's id is added to the default title:
    // Table and Synth1 give Table: Synth1.
    if (t.isEmpty())
    {
        t = getDefaultTitle();

        if (currentProcessor.get() != nullptr)
            if (auto* cp = connectedProcessor.get())
                t << ": " << cp->getId();
    }

    setDisplayTitleOverride(t);
    resized();
    repaint();
}

void PanelWithProcessorConnection::refreshSelector(juce::ComboBox& box, const juce::StringArray& names)
{
    // Read before clear(), as the selection is found again by name and not by position. With A and
    // B listed and B selected as item 3, removing A makes B item 2; a name that is gone leaves
    // nothing selected.
    const auto previous = box.getText();
    box.clear(juce::dontSendNotification);
    box.addItem("Disconnect", 1);

    // Id 1 is the disconnect entry, and a combo box allows no id 0, so entry i has id i + 2.
    for (int i = 0; i < names.size(); ++i)
        box.addItem(names[i], i + 2);

    const auto found = names.indexOf(previous);

    if (found >= 0)
        box.setSelectedId(found + 2, juce::dontSendNotification);
}

void PanelWithProcessorConnection::refreshIndexList()
{
    juce::StringArray names;
    listIndexes(names);
    refreshSelector(*indexSelector, names);
}

void PanelWithProcessorConnection::refreshConnectionList()
{
    // Listing the modules runs subclass code, so the panel checks that it still exists before it
    // touches its members.
    juce::WeakReference<PanelWithProcessorConnection> safeThis(this);

    juce::StringArray names;
    listConnectableModules(names);

    if (safeThis.get() == nullptr)
        return;

    refreshSelector(*connectionSelector, names);
}

void PanelWithProcessorConnection::updateSiblingPanels(const juce::Identifier& type)
{
    auto* tile = getParentTile();
    auto* container = tile != nullptr ? tile->getParentContainer() : nullptr;
    auto* top = container != nullptr ? container->getParentTile() : nullptr;

    if (top == nullptr)
        return;

    for (auto& sp : findConnectedPanels(top))
    {
        auto* other = sp.getComponent();

        // A sibling without an index starts at 0, as -1 would show nothing in a panel that uses
        // indexes.
        if (other != nullptr && other != this && other->getProcessorTypeId() == type)
            other->connectTo(getProcessor(), juce::jmax(0, other->currentIndex));
    }
}

juce::Array<juce::Component::SafePointer<PanelWithProcessorConnection>> PanelWithProcessorConnection::findConnectedPanels(FloatingTile* top)
{
    juce::Array<juce::Component::SafePointer<PanelWithProcessorConnection>> found;

    // A std::function, since the lambda calls itself for nested containers. Tiles with other kinds
    // of panel are passed over.
    std::function<void(FloatingTile*)> collect = [&](FloatingTile* t) {
        if (t == nullptr)
            return;

        if (auto* c = dynamic_cast<FloatingTileContainer*>(t->getPanel()))
        {
            for (int i = 0; i < c->getNumComponents(); ++i)
                collect(c->getComponent(i));
        }
        else if (auto* pc = dynamic_cast<PanelWithProcessorConnection*>(t->getPanel()))
            found.add(pc);
    };

    collect(top);
    return found;
}

int PanelWithProcessorConnection::showWorkspaceProcessor(FloatingTile& root, Processor* p, const juce::Identifier& workspaceType)
{
    if (p == nullptr)
        return 0;

    juce::WeakReference<Processor> target(p);
    int switched = 0;

    // Safe pointers: a reconnection may rebuild sibling panels (the global connector does).
    for (auto& sp : findConnectedPanels(&root))
    {
        // The module is checked again for each panel, since a reconnection runs subclass code that
        // could delete it.
        auto* panel = sp.getComponent();

        if (panel == nullptr || target.get() == nullptr || ! panel->acceptsWorkspaceProcessor(p, workspaceType))
            continue;

        // A panel that already shows the module isn't rebuilt or counted.
        if (panel->getProcessor() != p)
        {
            panel->connectTo(p, panel->usesIndex() ? juce::jmax(0, panel->currentIndex) : -1);
            ++switched;
        }
    }

    return switched;
}

void PanelWithProcessorConnection::comboBoxChanged(juce::ComboBox* box)
{
    comboBoxAboutToChange(box);

    if (box == connectionSelector.get())
    {
        // An index belongs to the module it was chosen for, so it doesn't carry over to the next.
        indexSelector->clear(juce::dontSendNotification);
        currentIndex = -1;

        // Handled before the search by name, which would take the entry's text for a module id.
        if (connectionSelector->getSelectedId() == 1)
        {
            setCurrentProcessor(nullptr);
            refreshContent();
            return;
        }

        // A name that matches no module gives null, and connectTo() then disconnects.
        auto* found = Processor::findProcessorWithId(getMainChainRoot(), connectionSelector->getText());
        connectedProcessor = found;

        if (usesIndex())
        {
            refreshIndexList();
            connectTo(found, 0);
        }
        else
            connectTo(found, -1);
    }
    else if (box == indexSelector.get())
    {
        const auto id = indexSelector->getSelectedId();

        // The module stays connected and just the content goes. Otherwise the item id is turned
        // back into an index: 5 gives 3.
        if (id <= 1)
        {
            currentIndex = -1;
            refreshContent();
        }
        else
            connectTo(connectedProcessor.get(), id - 2);
    }
}

void PanelWithProcessorConnection::processorDeleted(Processor*)
{
    // -1 leaves the index as it was; the content goes because no module is left.
    connectTo(nullptr, -1);
}

void PanelWithProcessorConnection::moduleListChanged(Processor* changedProcessor, int eventType)
{
    using Handler = MainController::ProcessorChangeHandler;

    if (eventType == Handler::ModuleListRebuilt || eventType == Handler::BypassChanged)
        return;

    if (eventType == 2)
    {
        // A rename: only the connected module's (or, when none is, any) matters.
        auto* cp = connectedProcessor.get();

        if (cp != nullptr && cp != changedProcessor)
            return;

        // Kept by id: after a rename the old text matches no entry, while an unchanged order gives
        // the module the same id as before.
        const auto selected = connectionSelector->getSelectedId();
        refreshConnectionList();
        connectionSelector->setSelectedId(selected, juce::dontSendNotification);

        if (cp != nullptr)
        {
            connectionSelector->setText(cp->getId(), juce::dontSendNotification);
            refreshTitle();
        }

        return;
    }

    refreshConnectionList();
}

juce::var PanelWithProcessorConnection::exportProperties() const
{
    auto obj = FloatingTileContent::exportProperties();

    auto* cp = connectedProcessor.get();
    writeProperty(obj, ProcessorId, cp != nullptr ? cp->getId() : juce::String(), juce::var());
    writeProperty(obj, Index, currentIndex, juce::var());
    writeProperty(obj, FollowWorkspace, workspaceButton->getToggleState(), juce::var());
    return obj;
}

void PanelWithProcessorConnection::importProperties(const juce::var& object)
{
    FloatingTileContent::importProperties(object);

    const auto id = readProperty(object, ProcessorId).toString();
    auto index = toInt(readProperty(object, Index));

    if (index < 0)
        index = -1;

    // An empty or unknown id leaves the current connection, and with it the index, as it is.
    if (id.isNotEmpty())
        if (auto* found = Processor::findProcessorWithId(getMainChainRoot(), id))
            connectTo(found, index);

    const bool follow = (bool) readProperty(object, FollowWorkspace);

    if (follow != workspaceButton->getToggleState())
    {
        // Set silently, so the shape is refreshed by hand.
        workspaceButton->setToggleState(follow, juce::dontSendNotification);
        workspaceButton->refreshShape();
    }
}

juce::var PanelWithProcessorConnection::getDefaultValue(int index) const
{
    switch (index)
    {
        case ProcessorId: return juce::var("");
        case Index: return juce::var(-1);
        case FollowWorkspace: return juce::var(false);
        default: break;
    }

    // Ids past the base class's that aren't handled above give an empty value, so a subclass has
    // to answer for its own.
    if (index < numPropertyIds)
        return FloatingTileContent::getDefaultValue(index);

    return {};
}

juce::Identifier PanelWithProcessorConnection::getPropertyId(int index) const
{
    switch (index)
    {
        case ProcessorId: return "ProcessorId";
        case Index: return "Index";
        case FollowWorkspace: return "FollowWorkspace";
        default: break;
    }

    if (index < numPropertyIds)
        return FloatingTileContent::getPropertyId(index);

    return {};
}

void PanelWithProcessorConnection::resized()
{
    // The selectors are hidden but keep their selection, which the other methods still read and
    // write.
    connectionSelector->setVisible(false);
    indexSelector->setVisible(false);
    workspaceButton->setVisible(false);

    if (content != nullptr)
    {
        content->setVisible(true);
        content->setBounds(getLocalBounds());
    }
}
} // namespace mivo
