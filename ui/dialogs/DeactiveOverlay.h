#pragma once

#include "controller/services/OverlayMessages.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace mivo
{
/** Covers the interface with a darkened, blurred copy of it, the text of the lowest active
    overlay state and the buttons that resolve it. Hides itself when no state is left. */
class DeactiveOverlay : public juce::Component,
                        public juce::Button::Listener,
                        private juce::Timer,
                        private juce::AsyncUpdater,
                        public OverlayMessageBroadcaster::Listener
{
public:
    /** What the overlay needs from the sample service and the editor; an empty hook does nothing. */
    struct Hooks
    {
        std::function<juce::File()> getSampleLocation;
        std::function<void(const juce::File&)> setSampleLocation;
        /** Checks every sample reference; answers whether all samples were found. */
        std::function<bool()> checkAllSampleReferences;
        std::function<void()> acceptMissingSamples;
        std::function<void(juce::Component& overlay)> showSampleInstaller;
        std::function<void(const juce::String& title, const juce::String& text)> showMessageBox;
        /** Asks an OK/Cancel question and answers later (true for OK). */
        std::function<void(const juce::String& title, const juce::String& text, std::function<void(bool)> onAnswer)> askOkCancel;
    };

    static constexpr int fadeSteps = 10;
    static constexpr int fadeIntervalMs = 30;

    DeactiveOverlay(OverlayMessageBroadcaster& broadcaster, Hooks hooks);
    ~DeactiveOverlay() override;

    void overlayMessageSent(int state, const juce::String& message) override;
    void setState(int state, bool shouldBeActive);

    const DeactiveOverlayState& getState() const noexcept { return state; }
    int getFadeCounter() const noexcept { return fadeCounter; }
    const juce::Label& getDescriptionLabel() const noexcept { return descriptionLabel; }
    juce::TextButton& getInstallSamplesButton() noexcept { return installSamplesButton; }
    juce::TextButton& getChooseSampleFolderButton() noexcept { return chooseSampleFolderButton; }
    juce::TextButton& getIgnoreButton() noexcept { return ignoreButton; }

    /** Takes the copy of what lies under the overlay again: that changed since the overlay showed. */
    void refreshBackground();

    /** Applies the result of the folder choice (the chooser's callback ends here). */
    void sampleFolderChosen(const juce::File& folder);

    void buttonClicked(juce::Button* b) override;
    void resized() override;
    void paint(juce::Graphics& g) override;

private:
    void timerCallback() override;
    void handleAsyncUpdate() override;
    void refreshLabel();
    void chooseSampleFolder();

    OverlayMessageBroadcaster& broadcaster;
    Hooks hooks;
    DeactiveOverlayState state;
    DeactiveOverlayState::Layout layout;
    int fadeCounter = 0;
    juce::Image originalImage, processedImage;

    juce::Label descriptionLabel;
    juce::TextButton installSamplesButton { "Install Samples" };
    juce::TextButton chooseSampleFolderButton { "Choose Sample Folder" };
    juce::TextButton ignoreButton { "Ignore" };
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_WEAK_REFERENCEABLE(DeactiveOverlay)
    JUCE_DECLARE_NON_COPYABLE(DeactiveOverlay)
};
} // namespace mivo
