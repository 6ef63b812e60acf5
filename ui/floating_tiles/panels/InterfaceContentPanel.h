#pragma once

#include "controller/LockFreeDispatcher.h"
#include "ui/lookandfeel/LookAndFeels.h"
#include "ui/floating_tiles/FloatingTileContent.h"

#include <memory>

namespace mivo
{
class Processor;
class ScriptContentComponent;

/** The interface script's content inside a tile (the editor's whole interface). It finds the
    interface script processor itself and builds a fresh content after every preset load. */
class InterfaceContentPanel : public FloatingTileContent,
                              public juce::Component,
                              public juce::Button::Listener,
                              public MainController::LockFreeDispatcher::PresetLoadListener
{
public:
    explicit InterfaceContentPanel(FloatingTile* parent);
    ~InterfaceContentPanel() override;

    static const juce::Identifier& getPanelId();
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }

    ScriptContentComponent* getContent() const noexcept { return content.get(); }
    juce::TextButton* getRefreshButton() const noexcept { return refreshButton.get(); }

    void buttonClicked(juce::Button* b) override;
    void onModuleTreeLoaded() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    bool updateContent();

    BlackTextButtonLookAndFeel lookAndFeel;
    std::unique_ptr<juce::TextButton> refreshButton;
    juce::WeakReference<Processor> processor;
    std::unique_ptr<ScriptContentComponent> content;
    bool registering = false;
};
} // namespace mivo
