#pragma once

#include "ui/floating_tiles/FloatingTileContainer.h"

#include <memory>
#include <vector>

namespace mivo
{
/** A container that lays its tiles along one axis: absolute sizes in pixels, relative weights
    sharing the rest, folded tiles as thin bars, with drag bars between neighbours. */
class ResizableFloatingTileContainer : public FloatingTileContainer,
                                       public juce::Component,
                                       public juce::Button::Listener
{
public:
    static constexpr int resizerThickness = 4;
    static constexpr int minimumExtent = 16;

    /** The children that take part in drags (neither folded nor of absolute size), with their
        child index, as they were at the last refresh; shared by that refresh's resizers. */
    using DragGroups = std::vector<std::pair<int, juce::Component::SafePointer<FloatingTile>>>;

    /** The drag bar between child index and index + 1. */
    class InternalResizer : public juce::Component
    {
    public:
        InternalResizer(ResizableFloatingTileContainer& container, int index, std::shared_ptr<const DragGroups> members);

        bool isActive() const;
        int getIndex() const noexcept { return index; }

        void mouseDown(const juce::MouseEvent& e) override;
        void mouseDrag(const juce::MouseEvent& e) override;
        void mouseUp(const juce::MouseEvent& e) override;
        void paint(juce::Graphics& g) override;

    private:
        ResizableFloatingTileContainer& container;
        int index;
        std::shared_ptr<const DragGroups> members;
        juce::Array<juce::Component::SafePointer<FloatingTile>> before, after;
        juce::Array<double> beforeSizes, afterSizes;
        double beforeShare = 0.0, afterShare = 0.0;
        int downPosition = 0;
        bool dragging = false;
    };

    ResizableFloatingTileContainer(FloatingTile* parent, bool isVertical);
    ~ResizableFloatingTileContainer() override;

    juce::String getDefaultTitle() const override { return getPanelTitle(); }

    juce::Rectangle<int> getContainerBounds() const override;
    void refreshLayout() override;
    void componentAdded(FloatingTile* tile) override;
    void componentRemoved(FloatingTile* tile) override;

    /** True stacks the tiles top to bottom, false places them left to right. */
    virtual bool isVertical() const { return vertical; }

    /** Set before a refresh to animate the tiles to their new places. */
    void setAnimateNextLayout() noexcept { animateNextLayout = true; }

    int getNumResizers() const noexcept { return resizers.size(); }
    InternalResizer* getResizer(int index) const { return resizers[index]; }
    juce::Button& getAddButton() noexcept { return addButton; }

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* b) override;

private:
    void place(juce::Component& c, int position, int extent, juce::Rectangle<int> area);
    void performLayout(juce::Rectangle<int> area);

    /** A child's layout values as one pass reads them. */
    struct Slot
    {
        double size;
        int minSize;
        bool visible, folded;
    };

    const bool vertical;
    bool animateNextLayout = false;
    juce::Array<Slot> slots; // kept between passes: a pass allocates nothing
    juce::OwnedArray<InternalResizer> resizers;
    juce::ShapeButton addButton;
};
} // namespace mivo
