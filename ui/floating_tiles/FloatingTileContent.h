#pragma once

#include "toolkit/mixins/ObjectWithDefaultProperties.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
class MainController;
class FloatingTile;

/** The base of every panel a floating tile can show: its type id, title, style data, five
    colours and font, and how they are stored in a layout's JSON. A panel class derives from this
    and from juce::Component; it numbers its own properties after the seven common ones.

    The panel is owned by its tile; the link back to the tile is weak.
*/
class FloatingTileContent : public ObjectWithDefaultProperties
{
public:
    enum PanelPropertyId
    {
        Type = 0,
        Title,
        StyleData,
        ColourData,
        LayoutData,
        Font,
        FontSize,
        numPropertyIds
    };

    enum ColourSlot
    {
        bgColour = 0,
        textColour,
        itemColour1,
        itemColour2,
        itemColour3,
        numColourIds
    };

    /** The five colours of a panel with their defaults; only changed ones are stored. */
    class ColourHolder : public ObjectWithDefaultProperties
    {
    public:
        ColourHolder();

        juce::var exportProperties() const override;
        void importProperties(const juce::var& object) override;
        juce::var getDefaultValue(int index) const override;
        int getNumProperties() const override { return numColourIds; }
        juce::Identifier getPropertyId(int index) const override;

        void setColourAt(int index, juce::Colour c);
        void setDefaultColourAt(int index, juce::Colour c);
        juce::Colour getColour(int index) const;
        juce::Colour getDefaultColour(int index) const;

        /** Lower-case hex without prefix; a text made only of decimal digits gets "0x" so that
            it reads back as the same colour. */
        static juce::String toHexText(juce::uint32 argb);

        /** Text with a hex letter or "x" is hex (other characters skipped), other text decimal;
            a 64-bit integer is taken as it is. Anything else gives false. */
        static bool parseColour(const juce::var& value, juce::uint32& result);

    private:
        juce::uint32 colours[numColourIds];
        juce::uint32 defaultColours[numColourIds];
    };

    explicit FloatingTileContent(FloatingTile* parent);
    ~FloatingTileContent() override;

    juce::var exportProperties() const override;
    void importProperties(const juce::var& object) override;
    juce::var getDefaultValue(int index) const override;
    int getNumProperties() const override { return numPropertyIds; }
    juce::Identifier getPropertyId(int index) const override;

    /** The panel type id as text; resizable containers their title, tabs nothing. */
    virtual juce::String getDefaultTitle() const { return getPanelTypeId().toString(); }
    virtual juce::Identifier getPanelTypeId() const = 0;
    virtual bool wantsTitleBar() const { return true; }
    virtual void siblingsChanged() {}
    virtual int getFixedWidthHint() const { return 0; }
    virtual int getFixedHeightHint() const { return 0; }

    FloatingTile* getParentTile() const;

    /** Moves the panel's link to another tile (a swap of panels between tiles). */
    void setParentTile(FloatingTile* newParent);
    MainController* getController() const;

    /** The named font at the font size; without a name the default typeface at height 14. */
    juce::Font getFont() const;

    juce::var getStyleValue(const juce::Identifier& id, const juce::var& defaultValue) const;

    void setPanelTitle(const juce::String& newTitle) { title = newTitle; }
    const juce::String& getPanelTitle() const noexcept { return title; }
    void setDisplayTitleOverride(const juce::String& newOverride);

    /** Override, title, default title, else the first child's title for a container. */
    juce::String getDisplayTitle() const;

    /** The fixed hint along the parent container's axis, 0 in any other parent. */
    int getFixedSizeAlongParent() const;

    void setPanelColour(int slot, juce::Colour c);
    juce::Colour getPanelColour(int slot) const { return colourData.getColour(slot); }

    const juce::String& getFontName() const noexcept { return fontName; }
    float getFontSize() const noexcept { return fontSize; }
    const juce::var& getStyleData() const noexcept { return styleData; }

    /** A stored number as int, clamped first: layouts come from outside and a double beyond
        the int range must not reach a plain conversion. */
    static int toInt(const juce::var& v);

    /** The content's component (every panel is one). */
    juce::Component* asComponent();

    ColourHolder colourData;

private:
    juce::String fontName;
    float fontSize = 14.0f;
    juce::var styleData;
    juce::Component::SafePointer<juce::Component> parentTile; // tells when the tile is gone
    FloatingTile* parentTilePointer;
    juce::String title;
    juce::String titleOverride;

    JUCE_DECLARE_NON_COPYABLE(FloatingTileContent)
};
} // namespace mivo
