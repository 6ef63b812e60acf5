#pragma once

#include "pools/SharedPoolBase.h"
#include "toolkit/identifiers/IdentifierTable.h"
#include "scripting/components/ScriptComponent.h"

namespace mivo::ScriptingApi
{
/** How interface components reach the image pools: a reference that names an expansion loads
    from that expansion's pool, any other from the product's pool. */
struct PoolImages
{
    /** The empty handle for an empty text, without a pool or when nothing could be loaded. */
    static ImagePool::EntryPtr load(MainController* mc, const juce::String& reference);

    /** The hash code of the reference as the pool that would load it resolves it; 0 without one. */
    static juce::int64 getReferenceHash(MainController* mc, const juce::String& reference);

    /** load() and getReferenceHash() in one: the product's pool resolves the reference once for both. */
    static ImagePool::EntryPtr load(MainController* mc, const juce::String& reference, juce::int64& referenceHash);

    /** The references of the images the product's pool holds, in pool order. */
    static juce::StringArray getReferenceStrings(MainController* mc);
};

/** A picture from the image pool, with opacity, offset, scale, a blend mode and a context menu. */
class Content::ScriptImage : public Content::ScriptComponent
{
public:
    enum Properties
    {
        Alpha = ScriptComponent::numProperties,
        FileName,
        Offset,
        Scale,
        BlendMode,
        AllowCallbacks,
        PopupMenuItems,
        PopupOnRightClick,
        numImageProperties
    };

    static const juce::Identifier& getStaticObjectName()
    {
        static const juce::Identifier typeName = IdentifierTable::get("ScriptImage");
        return typeName;
    }

    ScriptImage(ProcessorWithScriptingContent* p, Content* c, const juce::Identifier& name, int x, int y);
    ~ScriptImage() override;

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }
    juce::StringArray getOptionsFor(const juce::Identifier& id) override;
    void applyPropertyChange(const juce::Identifier& id, const juce::var& newValue, bool notify) override;
    void deactivateTypeProperties() override;

    void setImageFile(const juce::String& imageName);

    /** The picture of the pool entry; empty when nothing is loaded. */
    juce::Image getPoolImage() const;

    /** What the widget paints: the blended copy for a blend mode other than "Normal", else the
        pool's picture; empty when there is none. */
    juce::Image getImage() const;
    bool hasImage() const { return (bool) image; }
    int getBlendModeIndex() const noexcept { return blendMode; }

    juce::StringArray getPopupMenuItemList() const;

private:
    void updateBlendedImage();

    juce::Image blendedImage;
    ImagePool::EntryPtr image;
    int blendMode = 0;
};
} // namespace mivo::ScriptingApi
