#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace mivo
{
class MainController;
class FloatingTile;

/** What a tile shows: a component created by panel type name. */
class FloatingTileContent
{
public:
    using Creator = std::function<std::unique_ptr<juce::Component>(FloatingTile& parent)>;

    virtual ~FloatingTileContent() = default;

    /** Makes a panel type known to every tile; a later registration of the same name replaces it. */
    static void registerPanelType(const juce::Identifier& panelType, Creator creator);
    static bool isRegistered(const juce::Identifier& panelType);

    static std::unique_ptr<juce::Component> create(const juce::Identifier& panelType, FloatingTile& parent);
};

/** A rectangle of the interface that shows one panel. Tiles nest; a root tile has no parent. */
class FloatingTile : public juce::Component
{
public:
    FloatingTile(MainController* mc, FloatingTile* parent, const juce::var& layout = {});
    ~FloatingTile() override;

    /** Replaces the content by a panel of the type; an unknown type leaves the tile empty and
        answers false. */
    bool setContent(const juce::Identifier& panelType);

    juce::Identifier getCurrentContentType() const { return contentType; }
    juce::Component* getCurrentContent() const noexcept { return content.get(); }

    MainController* getMainController() const noexcept { return mc; }
    FloatingTile* getParentTile() const noexcept { return parentTile; }
    bool isRootTile() const noexcept { return parentTile == nullptr; }
    const juce::var& getLayoutData() const noexcept { return layoutData; }

    void resized() override;

private:
    MainController* mc;
    FloatingTile* parentTile;
    juce::var layoutData;
    juce::Identifier contentType;
    std::unique_ptr<juce::Component> content;

    JUCE_DECLARE_NON_COPYABLE(FloatingTile)
};

/** Components that reach the engine through the tile tree they show. */
class ComponentWithBackendConnection
{
public:
    virtual ~ComponentWithBackendConnection() = default;
    virtual FloatingTile* getRootFloatingTile() = 0;
};
} // namespace mivo
