#pragma once

#include "controller/LockFreeDispatcher.h"
#include "ui/floating_tiles/panels/PanelWithProcessorConnection.h"

namespace mivo
{
/** A thin bar that connects itself to the first module of the type after every preset load and
    hands it on to the connected panels beside it, so a layout follows whatever preset is loaded. */
template <class ProcessorType>
class GlobalConnectorPanel : public PanelWithProcessorConnection,
                             public MainController::LockFreeDispatcher::PresetLoadListener
{
public:
    explicit GlobalConnectorPanel(FloatingTile* parent) : PanelWithProcessorConnection(parent) {}

    ~GlobalConnectorPanel() override
    {
        if (registeredWith != nullptr)
            registeredWith->getLockFreeDispatcher().removePresetLoadListener(this);
    }

    /** Registering tells the panel at once, so it connects when it is created. */
    void registerAtController()
    {
        if (auto* mc = getController(); mc != nullptr && registeredWith == nullptr)
        {
            registeredWith = mc;
            mc->getLockFreeDispatcher().addPresetLoadListener(this);
        }
    }

    juce::Identifier getPanelTypeId() const override
    {
        return juce::Identifier("GlobalConnector" + ProcessorType::getTypeName().toString());
    }

    // No other connector ever connects this one.
    juce::Identifier getProcessorTypeId() const override { return "Skip"; }
    int getFixedHeightHint() const override { return 18; }

    juce::Component* createContent(int) override { return new juce::Component(); }
    void onContentChanged() override { updateSiblingPanels(ProcessorType::getTypeName()); }
    void listConnectableModules(juce::StringArray& moduleList) override { listModulesOfType<ProcessorType>(moduleList); }

    bool acceptsWorkspaceProcessor(Processor* p, const juce::Identifier&) const override
    {
        return followsWorkspace() && dynamic_cast<ProcessorType*>(p) != nullptr;
    }

    void onModuleTreeLoaded() override
    {
        if (auto* first = ProcessorHelpers::getFirstProcessorWithType<ProcessorType>(getMainChainRoot()))
            connectTo(first, getCurrentIndex());
    }

private:
    MainController* registeredWith = nullptr;
};
} // namespace mivo
