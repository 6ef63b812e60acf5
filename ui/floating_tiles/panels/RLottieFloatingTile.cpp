#include "ui/floating_tiles/panels/RLottieFloatingTile.h"

#include "controller/MainController.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo
{
namespace
{
RLottieFloatingTile::PreviewCreator& creatorSlot()
{
    static RLottieFloatingTile::PreviewCreator creator;
    return creator;
}
} // namespace

RLottieFloatingTile::RLottieFloatingTile(FloatingTile* parent) : FloatingTileContent(parent)
{
    auto* mc = getController();

    if (mc != nullptr && creatorSlot())
        if ((preview = creatorSlot()(mc->getRLottieManager().get())) != nullptr)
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

void RLottieFloatingTile::setPreviewCreator(PreviewCreator creator)
{
    creatorSlot() = std::move(creator);
}

void RLottieFloatingTile::paint(juce::Graphics& g)
{
    if (preview != nullptr)
        return;

    g.setColour(juce::Colours::white.withAlpha(0.5f));
    g.setFont(juce::Font(14.0f));
    g.drawText("The Lottie preview is not part of this build", getLocalBounds(), juce::Justification::centred, true);
}

void RLottieFloatingTile::resized()
{
    if (preview != nullptr)
        preview->setBounds(getLocalBounds());
}
} // namespace mivo
