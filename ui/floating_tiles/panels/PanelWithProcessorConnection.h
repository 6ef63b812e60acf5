#pragma once

#include "controller/MainController.h"
#include "controller/ModuleHandlers.h"
#include "modules/core/Processor.h"
#include "modules/core/ProcessorHelpers.h"
#include "ui/floating_tiles/FloatingTileContent.h"
#include "ui/widgets/GlobalMivoLookAndFeel.h"
#include "ui/widgets/MivoShapeButton.h"
#include "toolkit/graphics/PathFactory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace mivo
{
/** A panel that shows one module of the module tree, chosen by id and, for modules with several
    data objects, by a sub-index. The connection is held weakly, so a deleted module reads as
    disconnected; the content is rebuilt on every connection change and fills the whole panel.

    The connection selectors stay hidden: layouts choose the module through "ProcessorId".
*/
class PanelWithProcessorConnection : public FloatingTileContent,
                                     public juce::Component,
                                     public juce::ComboBox::Listener,
                                     public Processor::DeleteListener,
                                     public MainController::ProcessorChangeHandler::Listener
{
public:
    enum SpecialPanelIds
    {
        ProcessorId = FloatingTileContent::numPropertyIds,
        Index,
        FollowWorkspace,
        numSpecialPanelIds
    };

    /** The one icon of the connection bar. */
    class Factory : public PathFactory
    {
    public:
        juce::Path createPath(const juce::String& id) const override;
    };

    /** One change of connection; the panel may be gone when it runs. */
    class ProcessorConnection : public juce::UndoableAction
    {
    public:
        ProcessorConnection(PanelWithProcessorConnection* panel, Processor* newProcessor, int newIndex,
                            const juce::var& payload);

        bool perform() override;
        bool undo() override;

    private:
        juce::Component::SafePointer<PanelWithProcessorConnection> panel;
        juce::WeakReference<Processor> oldProcessor, newProcessor;
        int oldIndex = -1;
        int newIndex = -1;
        juce::var payload;
    };

    explicit PanelWithProcessorConnection(FloatingTile* parent);
    ~PanelWithProcessorConnection() override;

    // Panel type slots ---------------------------------------------------------------------------

    virtual void comboBoxAboutToChange(juce::ComboBox*) {}
    virtual juce::Identifier getProcessorTypeId() const { return "unsupported"; }
    virtual juce::var createUndoPayload() const { return {}; }
    virtual void restoreUndoPayload(const juce::var&) {}

    /** A new content for the current processor and index, or null. */
    virtual juce::Component* createContent(int index) = 0;
    virtual void onContentChanged() {}
    virtual void listConnectableModules(juce::StringArray& moduleList) = 0;
    virtual void listIndexes(juce::StringArray&) {}
    virtual bool usesIndex() const { return false; }
    virtual bool acceptsWorkspaceProcessor(Processor*, const juce::Identifier& type) const;

    // Connection -------------------------------------------------------------------------------

    Processor* getProcessor() const { return currentProcessor.get(); }
    Processor* getConnectedProcessor() const { return connectedProcessor.get(); }
    int getCurrentIndex() const noexcept { return currentIndex; }
    juce::Component* getContent() const noexcept { return content.get(); }

    /** Connects to the processor (null disconnects); index -1 keeps the current index. */
    void connectTo(Processor* p, int index = -1);

    void refreshContent();
    void refreshTitle();
    void refreshIndexList();
    void refreshConnectionList();

    /** Hands the current processor to the other connected panels of the type under the same
        parent container's tile. */
    void updateSiblingPanels(const juce::Identifier& type);

    /** A workspace button was clicked for the processor: every connected panel in the tiles
        below root whose workspace button is on and that accepts the processor for this
        workspace type shows it, keeping its index. Returns the number of panels that switched. */
    static int showWorkspaceProcessor(FloatingTile& root, Processor* p, const juce::Identifier& workspaceType);

    juce::ComboBox& getConnectionSelector() noexcept { return *connectionSelector; }
    juce::ComboBox& getIndexSelector() noexcept { return *indexSelector; }
    MivoShapeButton& getWorkspaceButton() noexcept { return *workspaceButton; }
    bool followsWorkspace() const { return workspaceButton->getToggleState(); }

    // Listeners --------------------------------------------------------------------------------

    void comboBoxChanged(juce::ComboBox* box) override;
    void processorDeleted(Processor* deletedProcessor) override;
    void childListChanged(bool) override {}
    void moduleListChanged(Processor* changedProcessor, int eventType) override;

    // Properties -------------------------------------------------------------------------------

    juce::var exportProperties() const override;
    void importProperties(const juce::var& object) override;
    juce::var getDefaultValue(int index) const override;
    int getNumProperties() const override { return numSpecialPanelIds; }
    juce::Identifier getPropertyId(int index) const override;
    bool wantsTitleBar() const override { return true; }

    void paint(juce::Graphics&) override {}
    void resized() override;

protected:
    /** Appends the ids of the live modules of type T in the main chain's tree, depth first. */
    template <class T>
    void listModulesOfType(juce::StringArray& moduleList)
    {
        if (auto* root = getMainChainRoot())
        {
            ProcessorIterator<T> it(root);

            while (auto* p = it.getNextProcessor())
                moduleList.add(dynamic_cast<Processor*>(p)->getId());
        }
    }

    Processor* getMainChainRoot() const;

private:
    void setCurrentProcessor(Processor* p);
    void deleteContent();

    static void refreshSelector(juce::ComboBox& box, const juce::StringArray& names);

    /** The connected panels in the tiles below top, descending through nested containers. */
    static juce::Array<juce::Component::SafePointer<PanelWithProcessorConnection>> findConnectedPanels(FloatingTile* top);

    Factory factory;
    std::unique_ptr<MivoShapeButton> workspaceButton;
    GlobalMivoLookAndFeel selectorLookAndFeel;
    std::unique_ptr<juce::ComboBox> connectionSelector;
    std::unique_ptr<juce::ComboBox> indexSelector;
    int currentIndex = -1;
    juce::WeakReference<Processor> currentProcessor;
    juce::WeakReference<Processor> connectedProcessor;
    std::unique_ptr<juce::Component> content;
    MainController* listeningTo = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE(PanelWithProcessorConnection)
    JUCE_DECLARE_NON_COPYABLE(PanelWithProcessorConnection)
};
} // namespace mivo
