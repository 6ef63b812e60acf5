#pragma once

#include "controller/presets/UserPresetHandler.h"
#include "modules/core/Processor.h"

namespace mivo
{
class MainController;
class InterfaceContentSeam;

/** The controller's part of the user-preset handler's engine access: presets are applied on the
    sample loading thread once the voices are silent, and messages go to the console. The
    instrument adds the user-preset folder and its interface. */
class ControllerPresetAccess : public UserPresetHandler::EngineAccess
{
public:
    explicit ControllerPresetAccess(MainController& controller) : mc(controller) {}

    /** The product's "User Presets" folder, followed through its link file. */
    juce::File getUserPresetRoot() const override;

    void killVoicesAndCall(std::function<void()> f) override;
    void callWithTreeHeld(const std::function<void()>& f) override;
    void logMessage(const juce::String& text) override;

    // The macros of the controller's macro chain, while the product keeps them in presets.
    bool hasFrontendMacros() const override;
    bool areMacrosInUserPresets() const override;
    juce::ValueTree exportMacroControls() override;
    void loadMacrosFromPreset(const juce::ValueTree& preset) override;
    void loadMacroValuesFromPreset(const juce::ValueTree& preset) override;
    /** The product's default preset name ("Choose A Preset"). */
    juce::String getDefaultUserPresetName() const override;

    // The interface: the front interface processor of the module tree, if there is one.
    bool hasInterfaceProcessor() const override;
    juce::String getInterfaceProcessorId() const override;
    juce::ValueTree exportInterfaceContent() override;
    void restoreInterfaceContent(const juce::ValueTree& content) override;
    juce::String getInterfaceControlName(int controlIndex) const override;

    /** The questions of the file layer (overwriting a preset) go to the user. */
    void askOkCancel(const juce::String& title, const juce::String& text, int boxType,
                     std::function<void(bool)> onAnswer) override;

    /** Undoable preset loads go through the controller's undo manager. */
    juce::UndoManager* getUndoManager() override;

    /** Preloads wait until the preset is applied. */
    void setShouldSkipPreloading(bool shouldSkip) override;
    void preloadEverything() override;

protected:
    InterfaceContentSeam* findInterface() const;

    MainController& mc;

private:
    // The interface the last walk found: a load asks for it several times, and a walk lists every
    // module of the tree under the iterator lock.
    mutable juce::SpinLock cacheLock;
    mutable juce::WeakReference<Processor> cachedModule;
    mutable InterfaceContentSeam* cachedInterface = nullptr;
};
} // namespace mivo
