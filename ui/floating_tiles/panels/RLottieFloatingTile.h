#pragma once

#include "ui/floating_tiles/FloatingTileContent.h"

#include <memory>

namespace mivo
{
class RLottieDevComponent;

/** The Lottie preview in a tile: loads, plays, scrubs and compresses an animation on the
    controller's Lottie manager. rlottie itself is loaded when the first preview is made, never
    with the plug-in. */
class RLottieFloatingTile : public FloatingTileContent,
                            public juce::Component
{
public:
    explicit RLottieFloatingTile(FloatingTile* parent);
    ~RLottieFloatingTile() override;

    static const juce::Identifier& getPanelId();
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }

    RLottieDevComponent* getPreview() const noexcept { return preview.get(); }

    void resized() override;

private:
    std::unique_ptr<RLottieDevComponent> preview;
};
} // namespace mivo
