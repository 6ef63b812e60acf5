/*
 * Declares the toggle bar and its icon buttons. The bar owns the Icon objects, while each Icon
 * refers weakly to the tile it switches. Alignment and the list of ids are stored as tile
 * properties, numbered after the inherited ones.
 */
#pragma once

#include "ui/floating_tiles/FloatingTileContent.h"

namespace mivo
{
class FloatingTileContainer;

/** A thin bar of icon buttons that show and hide other tiles: by default the other tiles of its
    own container, or the tiles named by layout id in "IconIds". */
class VisibilityToggleBar : public FloatingTileContent,
                            public juce::Component
{
public:
    // Continues the base class's numbering, so one index covers inherited and own properties.
    // numBarPropertyIds is therefore the total that getNumProperties returns, and new ids belong
    // before it.
    enum BarPropertyId
    {
        Alignment = FloatingTileContent::numPropertyIds,
        IconIds,
        numBarPropertyIds
    };

    static constexpr int maxIconSize = 40;
    static constexpr int iconGap = 5;

    /** One controlled tile's button. */
    class Icon : public juce::Button::Listener,
                 public juce::Component
    {
    public:
        explicit Icon(FloatingTile* tile);

        void refresh();
        bool isShown() const noexcept { return shown; }
        FloatingTile* getTarget() const;
        juce::ShapeButton& getButton() noexcept { return button; }

        void buttonClicked(juce::Button*) override;
        void resized() override;

    private:
        // These colours must stay declared above the button: members are initialised in
        // declaration order, and the button's constructor is passed the three hidden ones.
        const juce::Colour hiddenNormal { juce::Colours::white.withAlpha((juce::uint8) 0x66) };
        const juce::Colour hiddenOver { juce::Colours::white.withAlpha((juce::uint8) 0x80) };
        const juce::Colour hiddenDown { juce::Colours::white.withAlpha((juce::uint8) 0x99) };
        const juce::Colour shownColour { juce::Colours::white };
        // The visibility last read or set by this icon; it does not follow changes made elsewhere
        // until the next click or rebuild.
        bool shown = true;
        juce::ShapeButton button;
        juce::Component::SafePointer<juce::Component> target;
        juce::DropShadowEffect shadow;
    };

    explicit VisibilityToggleBar(FloatingTile* parent);
    ~VisibilityToggleBar() override;

    static const juce::Identifier& getPanelId();
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }
    bool wantsTitleBar() const override { return false; }

    juce::var exportProperties() const override;
    void importProperties(const juce::var& object) override;
    juce::var getDefaultValue(int index) const override;
    int getNumProperties() const override { return numBarPropertyIds; }
    juce::Identifier getPropertyId(int index) const override;

    void siblingsChanged() override;

    int getNumIcons() const noexcept { return icons.size(); }
    // Null when the index is out of range.
    Icon* getIcon(int index) const { return icons[index]; }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    FloatingTileContainer* getContainer() const;
    void rebuildIcons();
    void addIcon(FloatingTile* tile);

    // Ids imported but not yet resolved; while this is not empty, no icons are shown.
    juce::StringArray pendingIds;
    int alignment = juce::Justification::centred;
    juce::Component::SafePointer<juce::Component> container;
    // The tiles resolved from ids; empty means the container's own children are used.
    juce::Array<juce::Component::SafePointer<juce::Component>> controlled;
    juce::OwnedArray<Icon> icons;
};
} // namespace mivo
