#pragma once

#include "controller/services/OverlayMessages.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace mivo
{
class MainController;

/** Owner of the animation library's state. The library is linked with the product, so
    initialising only clears the error text. */
class RLottieManager
{
public:
    RLottieManager() = default;
    virtual ~RLottieManager() { masterReference.clear(); }

    /** The folder the library would be loaded from. */
    virtual juce::File getLibraryFolder() const = 0;

    void init()
    {
        errorText = {};
        initialised = true;
    }

    bool isInitialised() const noexcept { return initialised; }
    const juce::String& getErrorText() const noexcept { return errorText; }

protected:
    juce::String errorText { "This Manager is not initialised. Call init() before using it" };
    bool initialised = false;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(RLottieManager)
};

class MivoRLottieManager : public RLottieManager
{
public:
    explicit MivoRLottieManager(MainController* mc) : controller(mc) {}

    /** Nothing is loaded from a folder on this platform. */
    juce::File getLibraryFolder() const override { return {}; }

    MainController* getMainController() const noexcept { return controller; }

private:
    MainController* controller;
};

/** The controller's lazily created Lottie manager: made and initialised on the first request;
    an initialisation error is shown as an error overlay unless a critical message is up. */
class LottieManagerHolder
{
public:
    LottieManagerHolder(MainController* mc, OverlayMessageBroadcaster& overlays) : controller(mc), overlay(overlays) {}

    juce::WeakReference<RLottieManager> getRLottieManager()
    {
        if (manager == nullptr)
        {
            manager = std::make_unique<MivoRLottieManager>(controller);
            manager->init();
        }

        const auto& error = manager->getErrorText();

        if (error.isNotEmpty() && overlay.getCurrentOverlayState() != OverlayMessageBroadcaster::criticalState)
            overlay.sendOverlayMessage(DeactiveOverlayState::ErrorMessage, error);

        return manager.get();
    }

private:
    MainController* controller;
    OverlayMessageBroadcaster& overlay;
    std::unique_ptr<MivoRLottieManager> manager;
};
} // namespace mivo
