#pragma once

#include "ui/floating_tiles/FloatingTileContent.h"

#include <functional>
#include <memory>

namespace mivo
{
class RLottieManager;

/** The Lottie preview of the development tools in a tile. The preview lives in the development
    panels, which the plug-in never links: they install its creator, and without one the panel
    says so instead. */
class RLottieFloatingTile : public FloatingTileContent,
                            public juce::Component
{
public:
    using PreviewCreator = std::function<std::unique_ptr<juce::Component>(RLottieManager*)>;

    explicit RLottieFloatingTile(FloatingTile* parent);
    ~RLottieFloatingTile() override;

    static const juce::Identifier& getPanelId();
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }

    /** Message thread; replaces the creator (an empty one removes it). */
    static void setPreviewCreator(PreviewCreator creator);

    juce::Component* getPreview() const noexcept { return preview.get(); }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    std::unique_ptr<juce::Component> preview;
};
} // namespace mivo
