#include "ui/floating_tiles/panels/RLottieFloatingTile.h"

#include "controller/MainController.h"
#include "toolkit/identifiers/IdentifierTable.h"
#include "ui/widgets/RLottieDevComponent.h"

namespace mivo
{
RLottieFloatingTile::RLottieFloatingTile(FloatingTile* parent) : FloatingTileContent(parent)
{
    // Without a controller there is no manager: the preview shows why instead of its controls.
    auto* mc = getController();
    preview = std::make_unique<RLottieDevComponent>(mc != nullptr ? mc->getRLottieManager().get() : nullptr);
    addAndMakeVisible(*preview);
}

RLottieFloatingTile::~RLottieFloatingTile()
{
    preview.reset();
}

const juce::Identifier& RLottieFloatingTile::getPanelId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("RLottieDevPanel");
    return id;
}

void RLottieFloatingTile::resized()
{
    preview->setBounds(getLocalBounds());
}
} // namespace mivo
