#include "scripting/graphics/DrawActions.h"

#include "markdown/parser/MarkdownParser.h"
#include "toolkit/graphics/ImageEffects.h"

#include <cmath>

namespace mivo::DrawActions
{
namespace
{
/** The layout without an interface: nothing to measure or draw with. */
class ParsedOnlyLayout : public MarkdownAction::Layout
{
public:
    MarkdownParser& getParser() override { return parser; }
    float getHeightForWidth(float) override { return 0.0f; }
    void draw(juce::Graphics&, juce::Rectangle<float>) override {}

private:
    MarkdownParser parser { {} };
};
} // namespace

MarkdownAction::LayoutCreator& MarkdownAction::getLayoutCreator()
{
    static LayoutCreator creator;
    return creator;
}

MarkdownAction::MarkdownAction()
{
    if (auto& create = getLayoutCreator())
        layout = create();

    if (layout == nullptr)
        layout = std::make_unique<ParsedOnlyLayout>();
}

MarkdownAction::~MarkdownAction() = default;

//==============================================================================
void ActionLayer::perform(juce::Graphics& g)
{
    performLayer(g);
}

void ActionLayer::performLayer(juce::Graphics& g)
{
    for (auto* action : actions)
        action->perform(g);

    if (postActions.isEmpty())
        return;

    LayerEffectContext context(&stackData, cachedImage, scaleFactor);

    int masks = 0;

    for (auto* post : postActions)
        masks += post->needsMaskBuffer() ? 1 : 0;

    context.ensureMaskBuffers(masks);

    for (auto* post : postActions)
        post->apply(context);
}

bool ActionLayer::wantsCachedImage() const
{
    if (!postActions.isEmpty())
        return true;

    for (auto* action : actions)
        if (action->wantsCachedImage())
            return true;

    return false;
}

void ActionLayer::setCachedImage(juce::Image& actionImage, juce::Image& mainImageToUse)
{
    ActionBase::setCachedImage(actionImage, mainImageToUse);

    // Nested actions draw into this layer's image.
    for (auto* action : actions)
        action->setCachedImage(actionImage, actionImage);
}

void ActionLayer::setScaleFactor(float newScaleFactor)
{
    ActionBase::setScaleFactor(newScaleFactor);

    for (auto* action : actions)
        action->setScaleFactor(newScaleFactor);
}

//==============================================================================
void BlendingLayer::perform(juce::Graphics&)
{
    auto destination = cachedImage;

    if (!destination.isValid())
        return;

    blendSource = juce::Image(juce::Image::ARGB, destination.getWidth(), destination.getHeight(), true);
    cachedImage = blendSource;
    mainImage = blendSource;

    for (auto* action : actions)
        action->setCachedImage(blendSource, blendSource);

    {
        juce::Graphics g(blendSource);
        g.addTransform(juce::AffineTransform::scale(scaleFactor));
        performLayer(g);
    }

    ImageEffects::blendImages(destination, blendSource, blendMode, alpha, {});
}

//==============================================================================
NoiseMapManager::NoiseMap::NoiseMap(juce::Rectangle<int> area, bool monochromeToUse)
    : width(std::max(1, area.getWidth())),
      height(std::max(1, area.getHeight())),
      image(juce::Image::ARGB, width, height, false),
      monochrome(monochromeToUse)
{
    // A fixed seed: every map of one size is the same, so drawn noise is reproducible.
    juce::Random random(1);

    juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            juce::Colour c;

            if (monochrome)
                c = juce::Colour::greyLevel(std::min(0.9999999f, random.nextFloat()));
            else
                c = juce::Colour(static_cast<juce::uint32>(random.nextInt()));

            data.setPixelColour(x, y, c);
        }
    }
}

NoiseMapManager::NoiseMap& NoiseMapManager::getNoiseMap(juce::Rectangle<int> area, bool monochrome)
{
    const juce::SpinLock::ScopedLockType sl(lock);

    for (auto* map : maps)
        if (map->width == area.getWidth() && map->height == area.getHeight() && map->monochrome == monochrome)
            return *map;

    return *maps.add(new NoiseMap(area, monochrome));
}

int NoiseMapManager::getNumNoiseMaps() const
{
    const juce::SpinLock::ScopedLockType sl(lock);
    return maps.size();
}

juce::uint8 NoiseMapManager::getNoiseAlpha(float alpha)
{
    if (!(alpha > 0.0f))
        return 0;

    if (alpha >= 1.0f)
        return 255;

    return static_cast<juce::uint8>(std::nearbyint(alpha * 255.0f));
}

void NoiseMapManager::drawNoiseMap(juce::Graphics& g, juce::Rectangle<int> area, float alpha, bool monochrome,
                                   float scale)
{
    const bool scaled = scale != 1.0f;
    const auto noiseArea = scaled ? area.transformedBy(juce::AffineTransform::scale(scale)) : area;

    if (noiseArea.isEmpty())
        return;

    if (noiseArea.getWidth() > maxMapSide || noiseArea.getHeight() > maxMapSide)
    {
        drawRepeatedNoiseMap(g, area, alpha, monochrome, scale, noiseArea);
        return;
    }

    auto& map = getNoiseMap(noiseArea, monochrome);
    g.setColour(juce::Colours::black.withAlpha(getNoiseAlpha(alpha)));

    if (!scaled)
    {
        if (map.image.isValid() && !g.getClipBounds().isEmpty())
            g.getInternalContext().drawImage(map.image, juce::AffineTransform::translation(
                                                            static_cast<float>(area.getX()), static_cast<float>(area.getY())));
    }
    else
    {
        g.drawImageWithin(map.image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                          juce::RectanglePlacement(juce::RectanglePlacement::stretchToFit));
    }
}

void NoiseMapManager::drawRepeatedNoiseMap(juce::Graphics& g, juce::Rectangle<int> area, float alpha, bool monochrome,
                                           float scale, juce::Rectangle<int> noiseArea)
{
    if (!(scale > 0.0f))
        return;

    const int tileW = std::min(noiseArea.getWidth(), maxMapSide);
    const int tileH = std::min(noiseArea.getHeight(), maxMapSide);
    auto& map = getNoiseMap({ 0, 0, tileW, tileH }, monochrome);

    // Only the tiles that the clip shows, anchored at the area's corner so that every repaint
    // draws the same noise.
    const auto visible = g.getClipBounds().getIntersection(area);

    if (visible.isEmpty() || !map.image.isValid())
        return;

    const float tileWidth = static_cast<float>(tileW) / scale;
    const float tileHeight = static_cast<float>(tileH) / scale;
    const auto firstColumn = static_cast<int>(std::floor(static_cast<float>(visible.getX() - area.getX()) / tileWidth));
    const auto lastColumn = static_cast<int>(std::floor(static_cast<float>(visible.getRight() - 1 - area.getX()) / tileWidth));
    const auto firstRow = static_cast<int>(std::floor(static_cast<float>(visible.getY() - area.getY()) / tileHeight));
    const auto lastRow = static_cast<int>(std::floor(static_cast<float>(visible.getBottom() - 1 - area.getY()) / tileHeight));

    juce::Graphics::ScopedSaveState ss(g);
    g.reduceClipRegion(area);
    g.setColour(juce::Colours::black.withAlpha(getNoiseAlpha(alpha)));

    for (int row = firstRow; row <= lastRow; ++row)
        for (int column = firstColumn; column <= lastColumn; ++column)
            g.drawImageTransformed(map.image, juce::AffineTransform::scale(1.0f / scale)
                                                  .translated(static_cast<float>(area.getX()) + static_cast<float>(column) * tileWidth,
                                                              static_cast<float>(area.getY()) + static_cast<float>(row) * tileHeight));
}

//==============================================================================
namespace
{
// One noise cache for every handler of the process; it goes with the last handler.
std::shared_ptr<NoiseMapManager> acquireSharedNoiseMaps()
{
    static juce::SpinLock lock;
    static std::weak_ptr<NoiseMapManager> shared;

    const juce::SpinLock::ScopedLockType sl(lock);
    auto manager = shared.lock();

    if (manager == nullptr)
    {
        manager = std::make_shared<NoiseMapManager>();
        shared = manager;
    }

    return manager;
}
} // namespace

Handler::Handler() : noiseMaps(acquireSharedNoiseMaps()) {}

Handler::~Handler()
{
    cancelPendingUpdate();
    masterReference.clear();
}

void Handler::addDrawAction(ActionBase* action)
{
    if (action == nullptr)
        return;

    if (auto* layer = getCurrentLayer())
        layer->addDrawAction(action);
    else
        nextActions.add(action);
}

void Handler::beginLayer(bool drawOnParent)
{
    ActionLayer::Ptr layer = new ActionLayer(drawOnParent);
    addDrawAction(layer.get());
    layerStack.add(layer);
}

bool Handler::beginBlendLayer(const juce::Identifier& modeName, float alpha)
{
    const int mode = ImageEffects::getBlendModeIndex(modeName.toString());

    if (mode < 0)
        return false;

    ActionLayer::Ptr layer = new BlendingLayer(mode, alpha);
    addDrawAction(layer.get());
    layerStack.add(layer);
    return true;
}

void Handler::endLayer()
{
    if (!layerStack.isEmpty())
        layerStack.removeLast();
}

ActionLayer* Handler::getCurrentLayer() const
{
    return layerStack.getLast().get();
}

void Handler::flush()
{
    {
        const juce::SpinLock::ScopedLockType sl(lock);
        currentActions.swapWith(nextActions);
    }

    // Released outside the lock: the old list may hold images and paths.
    nextActions.clear();
    layerStack.clear();
    triggerAsyncUpdate();
}

void Handler::clearPendingActions()
{
    nextActions.clear();
}

void Handler::addDrawActionListener(Listener* listener)
{
    for (auto& l : listeners)
        if (l.get() == listener)
            return;

    listeners.add(listener);
}

void Handler::removeDrawActionListener(Listener* listener)
{
    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference(i).get() == listener || listeners.getReference(i).get() == nullptr)
            listeners.remove(i);
}

void Handler::handleAsyncUpdate()
{
    const auto copy = listeners;

    for (auto& l : copy)
        if (auto* listener = l.get())
            listener->newPaintActionsAvailable();
}

void Handler::setRenderBounds(juce::Rectangle<int> global, juce::Rectangle<int> topLevel, float scale)
{
    globalBounds = global;
    topLevelBounds = topLevel;
    scaleFactor = scale;
}

juce::Rectangle<int> Handler::getFlippedArea(juce::Rectangle<int> r) const
{
    const auto s = r.transformedBy(juce::AffineTransform::scale(scaleFactor));
    return { globalBounds.getX() + s.getX(), topLevelBounds.getHeight() - globalBounds.getY() - s.getY() - s.getHeight(),
             s.getWidth(), s.getHeight() };
}

//==============================================================================
Handler::Iterator::Iterator(Handler* handlerToUse) : handler(handlerToUse)
{
    if (handlerToUse != nullptr)
    {
        const juce::SpinLock::ScopedLockType sl(handlerToUse->lock);
        actions.addArray(handlerToUse->currentActions);
    }
}

ActionBase* Handler::Iterator::getNextAction()
{
    if (position < actions.size())
        return actions.getUnchecked(position++).get();

    return nullptr;
}

void Handler::Iterator::render(juce::Graphics& g, const RenderTarget& target)
{
    auto* h = handler.get();

    if (h == nullptr || h->renderingParentSnapshot)
        return;

    const float o = g.getInternalContext().getPhysicalPixelScaleFactor();
    const float s = std::min(o, 4.0f);

    const auto physical = [o](juce::Rectangle<int> r) { return r.toFloat().transformedBy(juce::AffineTransform::scale(o)).toNearestInt(); };
    h->setRenderBounds(physical(target.getAreaInTopLevel()), physical(target.getTopLevelBounds()), o);

    bool anyCached = false;
    bool anyOnParent = false;

    for (auto* action : actions)
    {
        if (action->wantsCachedImage())
        {
            anyCached = true;
            anyOnParent |= action->wantsToDrawOnParent();
        }
    }

    if (!anyCached)
    {
        for (auto* action : actions)
            action->perform(g);

        return;
    }

    juce::Image mainImage;

    if (anyOnParent)
    {
        // The parent's snapshot paints this target again: that nested replay draws nothing.
        h->renderingParentSnapshot = true;
        mainImage = target.createParentSnapshot(o);
        h->renderingParentSnapshot = false;
    }

    const auto local = target.getLocalBounds();
    const int w = static_cast<int>(static_cast<float>(local.getWidth()) * o);
    const int ht = static_cast<int>(static_cast<float>(local.getHeight()) * o);

    if (!mainImage.isValid())
    {
        if (w <= 0 || ht <= 0)
            return;

        mainImage = juce::Image(juce::Image::ARGB, w, ht, true);
    }

    {
        juce::Graphics mainContext(mainImage);
        mainContext.addTransform(juce::AffineTransform::scale(s));

        for (auto* action : actions)
        {
            if (!action->wantsCachedImage())
            {
                action->perform(mainContext);
                continue;
            }

            const bool onParent = action->wantsToDrawOnParent();
            auto actionImage = onParent ? mainImage
                                        : juce::Image(mainImage.getFormat(), mainImage.getWidth(),
                                                      mainImage.getHeight(), true);

            {
                juce::Graphics actionContext(actionImage);
                action->setScaleFactor(o);
                action->setCachedImage(actionImage, mainImage);
                action->perform(actionContext);
            }

            // The action drew in logical units without a transform; the main context's
            // scale brings its image to physical pixels.
            if (!onParent && !mainContext.getClipBounds().isEmpty())
                mainContext.drawImageAt(actionImage, 0, 0);
        }
    }

    if (!g.getClipBounds().isEmpty())
        g.drawImageTransformed(mainImage, juce::AffineTransform::scale(1.0f / s));
}
} // namespace mivo::DrawActions
