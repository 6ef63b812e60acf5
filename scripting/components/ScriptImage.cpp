/*
 * Loads pictures for interface components and keeps the one a script image shows. PoolImages
 * decides by the reference text whether an expansion or the product's pool delivers the picture,
 * and can return the reference's hash along with it. ScriptImage holds the pool handle and, for a
 * blend mode other than index 0, a blended copy that is rebuilt when the file or the mode changes.
 * Both changes arrive through applyPropertyChange(), and getImage() picks between the two
 * pictures.
 */
#include "scripting/components/ScriptImage.h"
#include "scripting/components/DefaultComponentSize.h"

#include "toolkit/identifiers/StaticIdentifier.h"
#include "controller/MainController.h"
#include "pools/PoolCollection.h"
#include "pools/expansion/ExpansionHandler.h"
#include "scripting/components/ScriptPanel.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "toolkit/graphics/ImageEffects.h"

#include <cstring>

namespace mivo::ScriptingApi
{
using juce::Identifier;
using juce::var;

namespace
{
/** The expansion handler when the text could name an expansion: only a "{EXP::" text does. */
ExpansionHandler* expansionHandlerFor(MainController* mc, const juce::String& reference)
{
    const auto* start = PoolReference::expansionWildcardStart;

    // Comparing the leading bytes first spares ordinary references the expansion lookup. The
    // result is also null when no expansion handler has been created, and the callers then go on
    // to the product's pool.
    if (std::strncmp(reference.toRawUTF8(), start, std::strlen(start)) != 0)
        return nullptr;

    return mc->getExpansionHandlerIfCreated();
}
} // namespace

ImagePool::EntryPtr PoolImages::load(MainController* mc, const juce::String& reference)
{
    if (mc == nullptr || reference.isEmpty())
        return {};

    // A text with the expansion prefix whose expansion is not found does not fail here: it falls
    // through to the product's pool like a plain reference.
    if (auto* handler = expansionHandlerFor(mc, reference); handler != nullptr && handler->getExpansionForWildcardReference(reference) != nullptr)
        return handler->loadImageReference(reference, CacheWeak);

    auto* pools = mc->getProductPoolCollection();
    auto* imagePool = pools != nullptr ? pools->getImagePool() : nullptr;

    if (imagePool == nullptr)
        return {};

    return imagePool->loadFromText(reference, SubDirectoryType::Images, CacheWeak);
}

juce::int64 PoolImages::getReferenceHash(MainController* mc, const juce::String& reference)
{
    auto* pools = mc != nullptr ? mc->getProductPoolCollection() : nullptr;
    auto* imagePool = pools != nullptr ? pools->getImagePool() : nullptr;

    if (imagePool == nullptr || reference.isEmpty())
        return 0;

    return imagePool->createReference(reference, SubDirectoryType::Images).getHashCode();
}

ImagePool::EntryPtr PoolImages::load(MainController* mc, const juce::String& reference, juce::int64& referenceHash)
{
    // Set first so that the paths without a pool or a text report 0 instead of the caller's old
    // value.
    referenceHash = 0;

    auto* pools = mc != nullptr ? mc->getProductPoolCollection() : nullptr;
    auto* imagePool = pools != nullptr ? pools->getImagePool() : nullptr;

    // Without a product pool there is no hash, but the plain load() can still get the picture from
    // an expansion. For an empty text it returns the empty handle.
    if (imagePool == nullptr || reference.isEmpty())
        return load(mc, reference);

    if (auto* handler = expansionHandlerFor(mc, reference); handler != nullptr && handler->getExpansionForWildcardReference(reference) != nullptr)
    {
        // This is the same computation as in getReferenceHash(), so a hash kept from this call
        // equals one asked for later with the same text. ScriptPanel::loadImage() relies on that
        // to notice an unchanged reference.
        referenceHash = imagePool->createReference(reference, SubDirectoryType::Images).getHashCode();
        return handler->loadImageReference(reference, CacheWeak);
    }

    return imagePool->loadFromText(reference, SubDirectoryType::Images, CacheWeak, &referenceHash);
}

juce::StringArray PoolImages::getReferenceStrings(MainController* mc)
{
    auto* pools = mc != nullptr ? mc->getProductPoolCollection() : nullptr;
    auto* imagePool = pools != nullptr ? pools->getImagePool() : nullptr;
    return imagePool != nullptr ? imagePool->getLoadedReferenceStrings() : juce::StringArray();
}

//==============================================================================
Content::ScriptImage::ScriptImage(ProcessorWithScriptingContent* p, Content* c, const Identifier& name, int x, int y)
    : ScriptComponent(p, c, name, 0, &sharedTablesOf<ScriptImage>(), &typeDefaultsOf<ScriptImage>())
{
    if (! usesTypeDefaults())
    {
        addPropertyIds(MIVO_STATIC_ID_LIST("alpha", "fileName", "offset", "scale", "blendMode", "allowCallbacks", "popupMenuItems",
                         "popupOnRightClick"));

        addPriorityProperty(MIVO_STATIC_ID("fileName"));

        setDefaultValue(ScriptComponent::saveInPreset, false);
        setDefaultValue(BlendMode, "Normal");
        setDefaultValue(Alpha, 1.0);
        setDefaultValue(FileName, "");
        setDefaultValue(Offset, 0);
        setDefaultValue(Scale, 1.0);
        setDefaultValue(AllowCallbacks, false);
        setDefaultValue(PopupMenuItems, "");
        setDefaultValue(PopupOnRightClick, true);

        deactivateTypeProperties();
        publishTypeDefaults(typeDefaultsOf<ScriptImage>());
    }

    setDefaultPosition(x, y, DefaultComponentSize<ScriptImage>::width, DefaultComponentSize<ScriptImage>::height);
    writePositionIntoTree();
    loadInitialProperty(FileName);

    addFunction2("setImageFile", [](ApiClass* a, var n, var) -> var {
        static_cast<ScriptImage*>(a)->setImageFile(n.toString());
        return var::undefined();
    });
    // The value passes through float, so a script's 0.1 is stored as about 0.100000001.
    addFunction1("setAlpha", [](ApiClass* a, var v) -> var {
        static_cast<ScriptImage*>(a)->applyPropertyChange("alpha", (double) (float) (double) v, true);
        return var::undefined();
    });

    publishTables(sharedTablesOf<ScriptImage>());
}

Content::ScriptImage::~ScriptImage()
{
    image.clear();
    blendedImage = {};
}

void Content::ScriptImage::deactivateTypeProperties()
{
    ScriptComponent::deactivateTypeProperties();

    // These come on top of the ids that the base class already deactivates.
    for (const auto& id : MIVO_STATIC_ID_LIST("bgColour", "itemColour", "itemColour2", "max", "min", "defaultValue", "textColour", "macroControl",
                     "automationID", "linkedTo"))
        deactivate(id);
}

void Content::ScriptImage::setImageFile(const juce::String& imageName)
{
    // The old handle goes first, so an empty name simply leaves the component without a picture.
    image.clear();

    if (imageName.isNotEmpty())
    {
        image = PoolImages::load(getController(), imageName);
        updateBlendedImage();
    }

    // The property takes the name even when nothing could be loaded, so it shows what was asked
    // for; hasImage() tells whether a handle is held.
    setScriptObjectProperty(FileName, imageName, true);
}

juce::Image Content::ScriptImage::getPoolImage() const
{
    // A juce::Image is a counted reference to its pixels, so returning it by value does not copy
    // the picture.
    if (auto* picture = image.getData())
        return *picture;

    return {};
}

juce::Image Content::ScriptImage::getImage() const
{
    // Index 0 needs no blending, so the pool's picture is used directly and no second copy is
    // made.
    return blendMode != 0 ? blendedImage : getPoolImage();
}

void Content::ScriptImage::updateBlendedImage()
{
    auto* picture = image.getData();

    // An earlier blend stays while there is nothing new to blend.
    if (blendMode == 0 || picture == nullptr || ! picture->isValid())
        return;

    // The target starts fully transparent and has the picture's size, so the blend works on
    // matching pixels and leaves the pool's shared picture untouched.
    blendedImage = juce::Image(juce::Image::ARGB, picture->getWidth(), picture->getHeight(), true);
    ImageEffects::blendImages(blendedImage, *picture, blendMode, 1.0f, {});
}

void Content::ScriptImage::applyPropertyChange(const Identifier& id, const var& newValue, bool notify)
{
    // The file and the blend mode may arrive in either order. A mode set first finds no picture
    // and is just remembered; setImageFile() then blends with it. A mode set later blends the
    // picture already held.
    if (id == getIdFor(FileName))
        setImageFile(newValue.toString());
    else if (id == getIdFor(BlendMode))
    {
        blendMode = ImageEffects::getBlendModeIndex(newValue.toString());
        updateBlendedImage();
    }

    ScriptComponent::applyPropertyChange(id, newValue, notify);
}

juce::StringArray Content::ScriptImage::getOptionsFor(const Identifier& id)
{
    if (id == getIdFor(FileName))
    {
        // The fixed entry comes first, followed by the references in the pool's order.
        juce::StringArray sa { "Load new File" };
        sa.addArray(PoolImages::getReferenceStrings(getController()));
        return sa;
    }

    if (id == getIdFor(AllowCallbacks))
        return ScriptPanel::getCallbackLevelNames();

    if (id == getIdFor(BlendMode))
        return ImageEffects::getBlendModeNames();

    return ScriptComponent::getOptionsFor(id);
}

juce::StringArray Content::ScriptImage::getPopupMenuItemList() const
{
    return ScriptPanel::splitMenuItems(getScriptObjectProperty(PopupMenuItems).toString());
}
} // namespace mivo::ScriptingApi
