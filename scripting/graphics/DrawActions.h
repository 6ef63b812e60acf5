#pragma once

#include "scripting/graphics/image_effects/LayerEffectContext.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>
#include <optional>

namespace mivo
{
class MarkdownParser;
} // namespace mivo

namespace mivo::DrawActions
{
/** One recorded drawing step. Recorded on the thread that runs a paint routine, shared
    by reference count and replayed on the message thread; records do not change after
    they are published. */
class ActionBase : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ActionBase>;
    using List = juce::ReferenceCountedArray<ActionBase>;

    ~ActionBase() override = default;

    virtual void perform(juce::Graphics& g) = 0;

    /** True for steps that must be replayed into an image of their own. */
    virtual bool wantsCachedImage() const { return false; }
    virtual bool wantsToDrawOnParent() const { return false; }

    virtual void setCachedImage(juce::Image& actionImage, juce::Image& mainImageToUse)
    {
        cachedImage = actionImage;
        mainImage = mainImageToUse;
    }

    virtual void setScaleFactor(float newScaleFactor) { scaleFactor = newScaleFactor; }

    juce::Image cachedImage;
    juce::Image mainImage;
    float scaleFactor = 1.0f;

    JUCE_DECLARE_WEAK_REFERENCEABLE(ActionBase)
};

/** A group of actions with optional post effects that run over the layer's image. */
class ActionLayer : public ActionBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ActionLayer>;

    explicit ActionLayer(bool drawOnParentToUse) : drawOnParent(drawOnParentToUse) {}

    void perform(juce::Graphics& g) override;
    bool wantsCachedImage() const override;
    bool wantsToDrawOnParent() const override { return drawOnParent; }
    void setCachedImage(juce::Image& actionImage, juce::Image& mainImageToUse) override;
    void setScaleFactor(float newScaleFactor) override;

    void addDrawAction(ActionBase* action) { actions.add(action); }
    void addPostAction(PostActionBase* action) { postActions.add(action); }

    const ActionBase::List& getActions() const noexcept { return actions; }
    int getNumPostActions() const noexcept { return postActions.size(); }
    PostActionBase* getPostAction(int index) const { return postActions[index].get(); }

protected:
    /** Draws the children into g, then runs the post effects over cachedImage. */
    void performLayer(juce::Graphics& g);

    const bool drawOnParent;
    ActionBase::List actions;
    juce::ReferenceCountedArray<PostActionBase> postActions;
    MaskBufferPool stackData;
};

/** A layer drawn into an image of its own and composited with one of the blend modes
    onto the image it is handed. */
class BlendingLayer : public ActionLayer
{
public:
    BlendingLayer(int blendModeToUse, float alphaToUse)
        : ActionLayer(true), blendMode(blendModeToUse), alpha(alphaToUse)
    {
    }

    void perform(juce::Graphics& g) override;
    bool wantsCachedImage() const override { return true; }

    int getBlendMode() const noexcept { return blendMode; }
    float getAlpha() const noexcept { return alpha; }

private:
    const int blendMode;
    const float alpha;
    juce::Image blendSource;
};

/** Markdown text laid out and drawn into its bounds. Script objects change it after it was
    recorded, so every access takes its lock. */
class MarkdownAction : public ActionBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MarkdownAction>;

    /** Parses, measures and draws the text: the interface library registers one made of its
        markdown renderer. */
    class Layout
    {
    public:
        virtual ~Layout() = default;

        virtual MarkdownParser& getParser() = 0;
        virtual float getHeightForWidth(float width) = 0;
        virtual void draw(juce::Graphics& g, juce::Rectangle<float> area) = 0;
    };

    using LayoutCreator = std::function<std::unique_ptr<Layout>()>;

    /** Unset (the engine alone) the text is parsed, measures 0 and draws nothing. */
    static LayoutCreator& getLayoutCreator();

    MarkdownAction();
    ~MarkdownAction() override;

    void perform(juce::Graphics& g) override
    {
        const juce::ScopedLock sl(lock);
        layout->draw(g, area);
    }

    MarkdownParser& getParser() { return layout->getParser(); }
    float getHeightForWidth(float width) { return layout->getHeightForWidth(width); }

    juce::CriticalSection lock;
    juce::Rectangle<float> area;

private:
    std::unique_ptr<Layout> layout;
};

/** The process-wide cache of noise images, one per size and flag, never pruned. */
class NoiseMapManager
{
public:
    struct NoiseMap
    {
        NoiseMap(juce::Rectangle<int> area, bool monochrome);

        const int width;
        const int height;
        juce::Image image;
        const bool monochrome;
    };

    /** The widest and highest map made: larger areas repeat it, so no paint call can ask for
        an image of gigabytes. */
    static constexpr int maxMapSide = 2048;

    /** The cached map of that size and flag, created when missing. */
    NoiseMap& getNoiseMap(juce::Rectangle<int> area, bool monochrome);

    /** Draws the map of the area (scaled by scale when that is not 1) with the opacity
        alpha, stretched into the unscaled area when scaled; beyond maxMapSide the map repeats. */
    void drawNoiseMap(juce::Graphics& g, juce::Rectangle<int> area, float alpha, bool monochrome, float scale);

    /** The alpha byte noise is drawn with: 0 up to 0, 255 from 1, else rounded. */
    static juce::uint8 getNoiseAlpha(float alpha);

    int getNumNoiseMaps() const;

private:
    void drawRepeatedNoiseMap(juce::Graphics& g, juce::Rectangle<int> area, float alpha, bool monochrome, float scale,
                              juce::Rectangle<int> noiseArea);

    mutable juce::SpinLock lock;
    juce::OwnedArray<NoiseMap> maps;
};

using NoiseMapCache = NoiseMapManager;

/** What a replay needs of the component it paints: its areas, the pixels of its parent behind
    it and its name and properties for the hooks that hand them to a script. The interface
    wraps its components in one (ComponentRenderTarget). */
class RenderTarget
{
public:
    virtual ~RenderTarget() = default;

    /** Tells one widget from another across paints; compared, never dereferenced. */
    virtual const void* getIdentity() const = 0;

    virtual juce::Rectangle<int> getLocalBounds() const = 0;

    /** The local bounds in the coordinates of the top-level component (the local bounds when
        there is none). */
    virtual juce::Rectangle<int> getAreaInTopLevel() const = 0;

    /** The top-level component's local bounds (the local bounds when there is none). */
    virtual juce::Rectangle<int> getTopLevelBounds() const = 0;

    /** The parent's pixels behind a transparent target at the pixel scale; an invalid image
        for an opaque target, one without a parent or an empty overlap. */
    virtual juce::Image createParentSnapshot(float scale) const = 0;

    /** The parent's name; nothing without a parent. */
    virtual std::optional<juce::String> getParentName() const = 0;

    /** The component's own properties, null when it has none to give. */
    virtual const juce::NamedValueSet* getProperties() const = 0;
};

/** Owns the list being recorded, the published list that paints replay, the stack of open
    layers and the listeners told when a new list is published. */
class Handler : private juce::AsyncUpdater
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void newPaintActionsAvailable() = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE(Listener)
    };

    Handler();
    ~Handler() override;

    //==============================================================================
    // Recording side: the thread that runs the paint routine.

    /** Appends to the innermost open layer, or to the list being recorded. */
    void addDrawAction(ActionBase* action);

    void beginLayer(bool drawOnParent);

    /** Opens a blend layer for an exact mode name; an unknown name records nothing and
        returns false. */
    bool beginBlendLayer(const juce::Identifier& modeName, float alpha);

    void endLayer();

    ActionLayer* getCurrentLayer() const;

    /** Publishes what was recorded since the last flush, closes open layers and tells the
        listeners asynchronously. */
    void flush();

    void clearPendingActions();

    //==============================================================================
    // Paint side: the message thread.

    void addDrawActionListener(Listener* listener);
    void removeDrawActionListener(Listener* listener);

    NoiseMapManager& getNoiseMapManager() { return *noiseMaps; }

    /** The shared cache itself, for records that may outlive this handler. */
    std::shared_ptr<NoiseMapManager> getSharedNoiseMapManager() const { return noiseMaps; }

    float getScaleFactor() const noexcept { return scaleFactor; }

    /** The painted component's area within its top-level component, in physical pixels. */
    juce::Rectangle<int> getGlobalBounds() const noexcept { return globalBounds; }

    /** The top-level component's local area, in physical pixels. */
    juce::Rectangle<int> getTopLevelBounds() const noexcept { return topLevelBounds; }

    /** Both areas in physical pixels, written by the painting. */
    void setRenderBounds(juce::Rectangle<int> global, juce::Rectangle<int> topLevel, float scale);

    /** r (component coordinates) at render scale, in the bottom-up pixel rows of the
        top-level component's frame buffer. */
    juce::Rectangle<int> getFlippedArea(juce::Rectangle<int> r) const;

    /** A copy of the published list under the lock. */
    class Iterator
    {
    public:
        explicit Iterator(Handler* handler);

        ActionBase* getNextAction();

        /** Replays the list into g for the target. */
        void render(juce::Graphics& g, const RenderTarget& target);

    private:
        juce::WeakReference<Handler> handler;
        ActionBase::List actions;
        int position = 0;
    };

private:
    void handleAsyncUpdate() override;

    ActionBase::List nextActions;
    ActionBase::List currentActions;
    juce::ReferenceCountedArray<ActionLayer> layerStack;
    juce::SpinLock lock;
    juce::Array<juce::WeakReference<Listener>> listeners;
    bool renderingParentSnapshot = false;
    std::shared_ptr<NoiseMapManager> noiseMaps;
    juce::Rectangle<int> globalBounds;
    juce::Rectangle<int> topLevelBounds;
    float scaleFactor = 1.0f;

    JUCE_DECLARE_WEAK_REFERENCEABLE(Handler)
};
} // namespace mivo::DrawActions
