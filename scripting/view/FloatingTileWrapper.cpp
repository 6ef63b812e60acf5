/*
 * Shows an engine tile for a script floating tile and keeps its content and look in step with the
 * component. The constructor builds the content once; a later change of a colour or content
 * property, or a value update where the component asks for it, builds it again. Each build is
 * followed by laying the scripted look over the tile's component tree. The wrapper owns that look
 * while the components hold plain pointers to it, so it has to be taken off them before it is
 * replaced or destroyed.
 */
#include "scripting/view/FloatingTileWrapper.h"

#include "scripting/components/ScriptFloatingTileComponent.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "scripting/view/ScriptedLookAndFeelLaf.h"
#include "scripting/view/ScriptComponentWrapperFactory.h"
#include "scripting/view/ScriptContentComponent.h"
// Up into the interface layer: the wrapper shows an engine tile.
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/PanelTypeRegistry.h"

#include <functional>

namespace mivo::ScriptCreatedComponentWrappers
{
namespace
{
using ScriptFloatingTile = ScriptingApi::Content::ScriptFloatingTile;

// A tile offers the panel types of the front interface, which this layer defines.
[[maybe_unused]] const bool contentTypeListerSet = [] {
    ScriptFloatingTile::getContentTypeLister() = [] { return PanelTypeRegistry::getFrontendTypeIds(); };
    return true;
}();

const ScriptComponentWrapperFactory::Registration<FloatingTileWrapper> floatingTileRegistration {
    ScriptFloatingTile::getStaticObjectName()
};

/** Every component below c draws with laf: c is given it, and below it each component that still
    draws with another look (one of its own). The others take it from c. Giving it to every
    component would tell each one as often as it has parents: each setting tells the whole branch. */
void setLookAndFeelDepthFirst(juce::Component& c, juce::LookAndFeel* laf, bool top = true)
{
    // getLookAndFeel also reports an inherited look. The parent is set before its children are
    // asked, so a child that inherits already reports laf and is skipped.
    if (top || &c.getLookAndFeel() != laf)
        c.setLookAndFeel(laf);

    for (auto* child : c.getChildren())
        setLookAndFeelDepthFirst(*child, laf, false);
}

// Undoes the above for one look: components that draw with another one are left alone. Going from
// the top down, children that only inherited laf stop reporting it once their parent is cleared.
void clearLookAndFeelIfUsed(juce::Component& c, juce::LookAndFeel* laf)
{
    if (&c.getLookAndFeel() == laf)
        c.setLookAndFeel(nullptr);

    for (auto* child : c.getChildren())
        clearLookAndFeelIfUsed(*child, laf);
}
} // namespace

FloatingTileWrapper::FloatingTileWrapper(ScriptContentComponent& content, int index) : ScriptCreatedComponentWrapper(content, index)
{
    auto* sp = content.getScriptProcessor();
    auto tile = std::make_unique<FloatingTile>(sp != nullptr ? sp->getContentController() : nullptr, nullptr);
    tile->setOpaque(false);

    if (auto* sc = getScriptComponent())
        tile->setName(sc->getName().toString());

    setWidget(std::move(tile));
    applyInitialState();
    // updateComponent leaves early during the initial pass, so this call makes the first and only
    // build of the construction.
    rebuildContent();
}

FloatingTileWrapper::~FloatingTileWrapper()
{
    // The look is a member and dies before the base class is destroyed, so the components have to
    // let go of it here.
    if (auto* tile = getTile(); tile != nullptr && scriptedLookAndFeel != nullptr)
        clearLookAndFeelIfUsed(*tile, scriptedLookAndFeel.get());
}

FloatingTile* FloatingTileWrapper::getTile() const
{
    return dynamic_cast<FloatingTile*>(getComponent());
}

void FloatingTileWrapper::rebuildContent()
{
    auto* tile = getTile();
    auto* sc = dynamic_cast<ScriptFloatingTile*>(getScriptComponent());

    if (tile == nullptr || sc == nullptr)
        return;

    tile->setContent(sc->getContentData());
    ++numContentBuilds;
    // Comes after setContent so that the walk also reaches the components the content brought
    // along.
    applyScriptedLookAndFeel();
}

void FloatingTileWrapper::applyScriptedLookAndFeel()
{
    auto* tile = getTile();
    auto* sc = getScriptComponent();

    if (tile == nullptr || sc == nullptr)
        return;

    std::unique_ptr<juce::LookAndFeel> chosen = ScriptingObjects::ScriptedLookAndFeel::LocalLaf::createFor(sc->getLocalLookAndFeelObject());

    if (chosen == nullptr)
    {
        auto* mc = tile->getController();

        if (mc != nullptr && ScriptingObjects::ScriptedLookAndFeel::getGlobal(mc) != nullptr)
            chosen = std::make_unique<ScriptingObjects::ScriptedLookAndFeel::Laf>(mc);
    }

    // With neither a local nor a global look, one installed earlier stays in place.
    if (chosen == nullptr)
        return;

    // The assignment below destroys the old look, so no component may still point to it by then.
    if (scriptedLookAndFeel != nullptr)
        clearLookAndFeelIfUsed(*tile, scriptedLookAndFeel.get());

    scriptedLookAndFeel = std::move(chosen);
    setLookAndFeelDepthFirst(*tile, scriptedLookAndFeel.get());
}

void FloatingTileWrapper::updateComponent(int propertyIndex, const juce::var& newValue)
{
    ScriptCreatedComponentWrapper::updateComponent(propertyIndex, newValue);

    if (isApplyingInitialState() || getTile() == nullptr || getTile()->getCurrentContent() == nullptr)
        return;

    // Both tests rely on the order of the property enums: an id inserted between the two ends
    // would cause a rebuild as well.
    const bool colour = propertyIndex >= ScriptComponent::bgColour && propertyIndex <= ScriptComponent::textColour;
    const bool content = propertyIndex >= ScriptFloatingTile::ContentType && propertyIndex <= ScriptFloatingTile::Data;

    if (colour || content)
        rebuildContent();
}

void FloatingTileWrapper::updateValue(const juce::var&)
{
    // The value itself is not used; its arrival is only the signal to rebuild.
    if (auto* sc = getScriptComponent(); sc != nullptr && (bool) sc->getScriptObjectProperty(ScriptFloatingTile::updateAfterInit))
        rebuildContent();
}
} // namespace mivo::ScriptCreatedComponentWrappers
