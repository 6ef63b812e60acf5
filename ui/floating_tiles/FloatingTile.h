#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace mivo
{
class MainController;
class FloatingTile;
class FloatingTilePopup;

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

    /** The registered panel type ids, "Empty" first, the others sorted. */
    static juce::StringArray getPanelTypeIds();

    /** The type of a tile that shows nothing. */
    static const juce::Identifier& getEmptyPanelType();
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
    bool setContent(const char* panelType) { return setContent(juce::Identifier(panelType)); }

    /** Builds the content from a JSON description ({"Type": panel type id, panel settings...}):
        a missing or unknown type gives the empty panel. The panel reads its settings through
        getContentData(). */
    void setContent(const juce::var& contentData);

    /** The JSON description the content was last built from. */
    const juce::var& getContentData() const noexcept { return contentData; }

    /** A tile placed by an interface script inside its interface. */
    void setIsEmbeddedInScriptInterface(bool shouldBeEmbedded) noexcept { embedded = shouldBeEmbedded; }
    bool isEmbeddedInScriptInterface() const noexcept { return embedded; }

    juce::Identifier getCurrentContentType() const { return contentType; }
    juce::Component* getCurrentContent() const noexcept { return content.get(); }

    MainController* getMainController() const noexcept { return mc; }
    FloatingTile* getParentTile() const noexcept { return parentTile; }
    bool isRootTile() const noexcept { return parentTile == nullptr; }
    const juce::var& getLayoutData() const noexcept { return layoutData; }

    void resized() override;

    /** The outermost tile this one lies in (itself when it lies in none). */
    FloatingTile* getRootFloatingTile();

    /** Shows content over the root tile, at a position relative to attachedTo, replacing the popup
        shown there; null content just closes the current popup (and answers null). */
    FloatingTilePopup* showComponentInRootPopup(std::unique_ptr<juce::Component> content, juce::Component* attachedTo,
                                                juce::Point<int> position);

    /** The popup the root tile shows now, or null. */
    FloatingTilePopup* getCurrentPopup();

private:
    MainController* mc;
    FloatingTile* parentTile;
    juce::var layoutData;
    juce::var contentData;
    bool embedded = false;
    juce::Identifier contentType;
    std::unique_ptr<juce::Component> content;
    std::unique_ptr<FloatingTilePopup> currentPopup;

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
