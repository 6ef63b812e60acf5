#include "ui/floating_tiles/FloatingTilePopup.h"

namespace mivo
{
FloatingTilePopup::FloatingTilePopup(std::unique_ptr<juce::Component> c, juce::Component* attached)
    : content(std::move(c)), attachedTo(attached)
{
    setOpaque(false);

    if (content != nullptr)
    {
        addAndMakeVisible(*content);
        setSize(content->getWidth(), content->getHeight());
    }
}

FloatingTilePopup::~FloatingTilePopup()
{
    content.reset();
}

void FloatingTilePopup::resized()
{
    if (content != nullptr)
        content->setBounds(getLocalBounds());
}
} // namespace mivo
