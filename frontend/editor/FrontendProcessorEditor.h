#pragma once

#include "controller/files/GlobalSettingManager.h"
#include "ui/lookandfeel/DarkWindowLookAndFeel.h"
#include "ui/lookandfeel/GlContextHolder.h"
#include "ui/dialogs/ModalBaseWindow.h"
#include "ui/dialogs/ThreadWithQuasiModalProgressWindow.h"
#include "ui/floating_tiles/FloatingTile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace mivo
{
class FrontendProcessor;
class DeactiveOverlay;
class DebugLoggerComponent;

/** The plug-in window: the scripted interface in one root tile, the engine's overlays and the
    debug-log bar over it, scaled as a whole by the global scale factor. */
class FrontendProcessorEditor : public juce::AudioProcessorEditor,
                                private juce::Timer,
                                public ModalBaseWindow,
                                public ComponentWithBackendConnection,
                                public GlobalSettingManager::ScaleFactorListener,
                                public TopLevelWindowWithOptionalOpenGL
{
public:
    /** The parent of every other child; it carries the scale transform. */
    class FrontendEditorHolder : public juce::Component
    {
    };

    static constexpr int debugBarHeight = 90;

    explicit FrontendProcessorEditor(FrontendProcessor& p);
    ~FrontendProcessorEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    FloatingTile* getRootFloatingTile() override { return rootTile.get(); }

    void scaleFactorChanged(float newScaleFactor) override { setGlobalScaleFactor(newScaleFactor, false); }

    /** Scales of 0.2 and below are ignored; the current scale is re-applied only when forced. */
    void setGlobalScaleFactor(float newScale, bool forceUpdate);
    float getScaleFactor() const noexcept { return scaleFactor; }
    juce::Point<int> getBaseSize() const noexcept { return { baseWidth, baseHeight }; }

    /** The first scale: 0.85 on an unscaled display whose usable height leaves at most 39 pixels
        beside the interface (or is lower than it), else the setting. */
    static float chooseInitialScale(double displayScale, int usableHeight, int editorHeight, float settingScale);

    /** When the instrument has a sampler: "samples not installed" when the sample folder's link
        file was missing (for a product with sample maps of its own), "samples not found" when
        the last check missed a sample, and the sampler's missing map of an expansion (an error
        message). Sent when an editor opens. */
    static void sendSampleStateMessages(FrontendProcessor& p, bool linkMissing);

    /** No link file (or a folder in its place) names the sample folder yet. */
    static bool isSampleLinkMissing();

    FrontendEditorHolder& getHolder() noexcept { return holder; }
    DeactiveOverlay* getDeactiveOverlay() const noexcept { return deactiveOverlay.get(); }
    ThreadWithQuasiModalProgressWindow::Overlay& getProgressOverlay() noexcept { return *progressOverlay; }
    DebugLoggerComponent& getDebugLoggerComponent() noexcept { return *debugBar; }
    bool isUsingOpenGL() const noexcept { return useOpenGL; }

    /** The interface script has built its widgets in this window and every panel it shows has
        its drawing: what the window shows from then on is the finished interface. */
    bool isInterfaceFinished() const;

    /** The longest the window waits for the finished interface before it shows what there is. */
    static constexpr int interfaceWaitMilliseconds = 5000;

private:
    /** The editor's plain fill over the interface while the interface is built: a window that
        maps early shows it, not widgets without their panels. Clicks pass through to them. */
    class InterfaceCover : public juce::Component
    {
    public:
        InterfaceCover()
        {
            setOpaque(true);
            setInterceptsMouseClicks(false, false);
        }

        void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }
    };

    void timerCallback() override;

    FrontendProcessor& processor;
    DarkWindowLookAndFeel lookAndFeel;
    FrontendEditorHolder holder;
    std::unique_ptr<FloatingTile> rootTile;
    InterfaceCover interfaceCover;
    juce::uint32 openedAt = 0;
    std::unique_ptr<DeactiveOverlay> deactiveOverlay;
    std::unique_ptr<ThreadWithQuasiModalProgressWindow::Overlay> progressOverlay;
    std::unique_ptr<DebugLoggerComponent> debugBar;

    float scaleFactor = 1.0f;
    int baseWidth = 0;
    int baseHeight = 0;
    bool useOpenGL = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FrontendProcessorEditor)
};
} // namespace mivo
