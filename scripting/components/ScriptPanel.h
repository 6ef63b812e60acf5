#pragma once

#include "controller/samples/SampleManager.h"
#include "toolkit/identifiers/IdentifierTable.h"
#include "pools/SharedPoolBase.h"
#include "scripting/components/ScriptComponent.h"
#include "scripting/graphics/GraphicsObject.h"
#include "scripting/processor/JavascriptThreadPool.h"
#include "toolkit/notifications/LambdaBroadcaster.h"

namespace mivo
{
class RLottieAnimation;
}

namespace mivo::ScriptingApi
{
/** The free-form component: a rectangle drawn by a script paint routine (or showing a fixed
    image, an animation or the default box), with a script value of any kind, a "data" object
    for the script's own use, a timer, mouse, file-drop and loading callbacks, child panels made
    at run time, a popup state, its own images and a mouse cursor. The on-screen side replays
    what the paint routine recorded and reports the user's gestures back here.
*/
class Content::ScriptPanel : public Content::ScriptComponent,
                             public ScriptingObjects::GraphicsParent,
                             public JavascriptThreadPool::RepaintTarget
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptPanel>;

    /** A standard cursor, or a path icon with its colour and hot spot (relative to its size). */
    struct MouseCursorInfo
    {
        MouseCursorInfo() = default;
        explicit MouseCursorInfo(int standardCursorIndex) : standardCursor(standardCursorIndex) {}

        /** The arrow, JUCE's MouseCursor::NormalCursor (the view checks that they agree). */
        static constexpr int normalCursor = 2;

        int standardCursor = normalCursor;
        juce::Path path;
        juce::Colour colour = juce::Colours::white;
        juce::Point<float> hitPoint;
    };

    /** The on-screen panel: told when the animation or, after onInit, the paint routine changes. */
    class AnimationListener
    {
    public:
        virtual ~AnimationListener() { masterReference.clear(); }
        virtual void animationChanged() = 0;
        virtual void paintRoutineChanged() = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(AnimationListener)
    };

    enum Properties
    {
        borderSize = ScriptComponent::numProperties,
        borderRadius,
        opaque,
        allowDragging,
        allowCallbacks,
        popupMenuItems,
        popupOnRightClick,
        popupMenuAlign,
        selectedPopupIndex,
        stepSize,
        enableMidiLearn,
        holdIsRightClick,
        isPopupPanel,
        bufferToImage,
        numPanelProperties
    };

    static const juce::Identifier& getStaticObjectName()
    {
        static const juce::Identifier typeName = IdentifierTable::get("ScriptPanel");
        return typeName;
    }

    /** A panel of the content; its position is already in its node. */
    ScriptPanel(ProcessorWithScriptingContent* p, Content* c, const juce::Identifier& name);

    /** A child panel: no name, no node in the content's tree. */
    explicit ScriptPanel(ScriptPanel* parentPanel);

    ~ScriptPanel() override;

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }

    /** The debugger's entries: "data" and the child panels when there are some, the paint
        routine when set, then the four callbacks; built when first asked for. */
    int getNumChildren() const override;
    DebugInformationBase* getChild(int index) override;

    void applyPropertyChange(const juce::Identifier& id, const juce::var& value, bool notify) override;
    void sendRepaintMessage() override;

    juce::StringArray getOptionsFor(const juce::Identifier& id) override;
    void restoreDefaultValue() override;
    bool canBeHostParameter() const override { return true; }
    void deactivateTypeProperties() override;
    bool isEffectivelyVisible(bool checkParents) const override;
    void dropScriptLinks() override;
    void stopPendingWork() override { stopTimer(); }

    /** The mouse callback levels of "allowCallbacks", in order. */
    static juce::StringArray getCallbackLevelNames();

    /** The file-drop callback levels of setFileDropCallback, in order. */
    static juce::StringArray getFileCallbackLevelNames();

    // Painting -------------------------------------------------------------------------------

    /** Runs the paint routine as a low-priority script job; from audio and unknown threads the
        scripting thread is asked to repaint later. */
    void repaint();

    /** At once on the scripting thread, else as a low-priority job. */
    void repaintFromScriptingThread();

    void setPaintRoutine(const juce::var& paintFunction);
    bool hasPaintRoutine() const;

    /** Seconds a paint routine may run before it is stopped with the time-out error. */
    static constexpr double paintTimeLimitSeconds = 5.0;

    /** Calls the routine with the panel's Graphics object and publishes what it recorded;
        returns the script error, empty on success or when nothing ran. */
    juce::String runPaintRoutine(bool force);

    /** The recorded drawing is what the routine draws now: its last run went to its end at the
        present canvas size, and no paint was skipped or failed since. A new view shows that
        drawing without running the routine again. Any thread. */
    bool hasCurrentPaint() const;

    /** The recorded drawing the on-screen panel replays; made with the Graphics object when
        first asked for, by the view or the first paint. Any thread. */
    DrawActions::Handler& getDrawActionHandler() { return getGraphics().getDrawHandler(); }

    /** 2.0 for high-resolution panels, else 1.0, times the global scale factor, at most 2.0. */
    double canvasScale() const;
    juce::Rectangle<int> canvasBounds() const;

    void repaintOnScriptingThread() override { repaint(); }

    // GraphicsParent
    bool hasLoadedImages() const override { return true; }
    juce::Image getLoadedImage(const juce::String& prettyName) const override { return findPanelImage(prettyName); }
    juce::Point<int> getPaintedSize() const override;

    // Callbacks ------------------------------------------------------------------------------

    void setMouseCallback(const juce::var& function);
    void setLoadingCallback(const juce::var& function);
    void setFileDropCallback(const juce::String& level, const juce::String& pattern, const juce::var& function);
    const juce::String& getFileDropLevel() const noexcept { return fileDropMode; }
    const juce::String& getFileDropPattern() const noexcept { return fileDropPattern; }

    /** From the on-screen panel, on the message thread. */
    void deliverMouseEvent(const juce::var& eventObject);
    void deliverFileDrop(const juce::var& dropObject);

    /** Whether a preload listener is registered for the loading callback. */
    bool listensToPreloading() const noexcept { return preloadForwarder != nullptr; }

    // Images and cursor ------------------------------------------------------------------------

    void loadImage(const juce::String& reference, const juce::String& prettyName);
    void unloadAllImages();
    bool isImageLoaded(const juce::String& prettyName) const;
    int getNumPanelImages() const noexcept { return (int) panelImages.size(); }

    /** The image of the entry with that exact name; invalid when there is none. */
    juce::Image findPanelImage(const juce::String& prettyName) const;

    /** Shows a part of a loaded image in place of the paint routine, for good. */
    void setImage(const juce::String& prettyName, int xOffset, int yOffset);
    bool isShowingFixedImage() const noexcept { return fixedImageMode; }

    /** The clip of an image of that size that setImage shows on a panel of that size. */
    static juce::Rectangle<int> getFixedImageClip(juce::Rectangle<int> imageBounds, int panelWidth, int panelHeight,
                                                  int xOffset, int yOffset);

    void setMouseCursor(const juce::var& pathIcon, const juce::var& colour, const juce::var& hitPoint);
    MouseCursorInfo getCursorState() const;
    LambdaBroadcaster<MouseCursorInfo>& getCursorBroadcaster() { return getCursor().broadcaster; }

    /** The 20 names of juce::MouseCursor::StandardCursorType, in its order. */
    static const juce::StringArray& getCursorNames();

    // Animation, drag and undo -----------------------------------------------------------------

    void setAnimation(const juce::String& animationData);
    void setAnimationFrame(int frame);
    juce::var getAnimationData();
    juce::WeakReference<RLottieAnimation> getAnimation() const;
    bool isAnimationActive() const;

    void addAnimationListener(AnimationListener* l);
    void removeAnimationListener(AnimationListener* l);

    bool startExternalFileDrag(const juce::var& files, const juce::var& finishFunction);

    /** Starts the desktop's drag of files out of the interface, then calls the function: the
        interface library registers it. Unset (the engine alone) no drag starts. */
    using ExternalFileDragger = std::function<void(const juce::StringArray& paths, std::function<void()> whenDone)>;
    static ExternalFileDragger& getExternalFileDragger();

    bool startInternalDrag(const juce::var& dragData);

    void setValueWithUndo(const juce::var& oldValue, const juce::var& newValue, const juce::String& actionName);

    // Timer ---------------------------------------------------------------------------------

    void setTimerCallback(const juce::var& function);

    /** An interval of 0 or less stops the timer: JUCE would run it every millisecond, and -1
        is the stopped marker that resuming reads. */
    void startScriptTimer(int milliseconds);
    void timerCallback();

    /** The panel's timer is made at its first start: most panels never run one. Until then the
        panel answers as a stopped timer and only remembers whether timers are suspended. */
    void startTimer(int milliseconds);
    void stopTimer();
    void setSuspended(bool shouldBeSuspended);
    bool isSuspended() const noexcept { return timersSuspended.load(std::memory_order_acquire); }
    int getRequestedInterval() const noexcept;
    bool isTimerRunning() const noexcept;
    int getTimerInterval() const noexcept;

    // Popups ---------------------------------------------------------------------------------

    void showAsPopup(bool closeOtherPopups);
    void closeAsPopup();
    bool isShownAsPopup() const noexcept { return popupShown; }
    void setIsModalPopup(bool modal) noexcept { popupIsModal = modal; }
    bool isPopupModal() const noexcept { return popupIsModal; }

    /** Stores the data; throws the converter's text when the position is not [x, y, w, h]. */
    void setPopupData(const juce::var& data, const juce::var& position);
    const juce::var& getPopupDataValue() const noexcept { return popupDataValue; }
    juce::Rectangle<int> getPopupArea() const noexcept { return popupArea; }

    void setDraggingBounds(const juce::var& area) { dragArea = area; }
    juce::Rectangle<int> getDragArea() const;

    juce::StringArray splitPopupMenuItems() const;

    /** Menu items of a text: one per line, empty and blank lines left out. */
    static juce::StringArray splitMenuItems(const juce::String& text);

    // Child panels ---------------------------------------------------------------------------

    ScriptPanel* addChildPanel();
    bool removeFromParent();
    int getNumChildPanels() const noexcept { return childPanels.size(); }
    ScriptPanel* getChildPanel(int index) const { return childPanels[index].get(); }
    ScriptPanel* getParentPanel() const { return parentRef.get(); }

    /** The script's own "data" object; emptied before each recompile. */
    juce::DynamicObject* getDataObject() const { return dataObject.get(); }

private:
    struct PreloadForwarder;

    struct PanelImage
    {
        ImagePool::EntryPtr image;
        juce::String prettyName;
        juce::int64 referenceHash = 0;
    };

    void initPanel();
    void registerPanelFunctions();
    void schedulePaint();
    bool isListedOrAttached() const;
    std::unique_ptr<WeakCallbackHolder> makeHolder(const juce::var& function, int numArgs, bool highPriority);
    void refreshAnimationInfo();
    void flushDrawActions();
    void notifyAnimationListeners(bool paintRoutine);

    juce::var paintRoutine;

    // Made when first needed (a paint, a fixed image, a view): a host that creates the plug-in
    // shows and paints hardly any panel. The lock only orders the making.
    ScriptingObjects::GraphicsObject& getGraphics();
    ScriptingObjects::GraphicsObject::Ptr graphicsObject;
    std::atomic<ScriptingObjects::GraphicsObject*> graphics { nullptr };
    std::mutex graphicsLock;
    juce::WeakReference<JavascriptThreadPool::RepaintTarget> repaintTarget;

    juce::DynamicObject::Ptr dataObject { new juce::DynamicObject() };
    // The timer's callback runs on the message thread while the scripting thread sets or drops
    // the function: each side takes the pointer under the lock, and a call keeps its holder.
    std::shared_ptr<WeakCallbackHolder> timerFunction;
    mutable juce::SpinLock timerFunctionLock;
    std::shared_ptr<WeakCallbackHolder> getTimerFunction() const;
    struct PanelTimer;
    std::atomic<PanelTimer*> timer { nullptr };
    std::atomic<bool> timersSuspended { false };
    // The canvas of the last paint that went to its end (width above height), 0 after a paint
    // that was skipped or failed.
    std::atomic<juce::int64> currentPaintCanvas { 0 };
    std::unique_ptr<WeakCallbackHolder> mouseFunction, loadingFunction, fileDropFunction;
    std::unique_ptr<PreloadForwarder> preloadForwarder;
    juce::String fileDropMode, fileDropPattern;

    void buildDebugEntries() const;
    mutable juce::Array<DebugInformationBase::Ptr> debugEntries;

    std::vector<PanelImage> panelImages;
    bool fixedImageMode = false;
    // Made when the script sets a cursor or a widget listens: until then the default cursor.
    struct Cursor
    {
        MouseCursorInfo state;
        LambdaBroadcaster<MouseCursorInfo> broadcaster;
    };

    std::atomic<Cursor*> cursor { nullptr };
    Cursor& getCursor();

    std::unique_ptr<RLottieAnimation> currentAnimation;
    juce::var animationInfo;
    juce::Array<juce::WeakReference<AnimationListener>> animationWatchers;

    juce::ReferenceCountedArray<ScriptPanel> childPanels;
    juce::WeakReference<ScriptPanel> parentRef;
    bool attached = true;

    bool popupShown = false;
    bool popupIsModal = false;
    juce::var popupDataValue;
    juce::Rectangle<int> popupArea;
    juce::var dragArea;

    JUCE_DECLARE_WEAK_REFERENCEABLE(ScriptPanel)
};
} // namespace mivo::ScriptingApi
