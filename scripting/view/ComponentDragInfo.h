#pragma once

#include "controller/ControlledObject.h"
#include "scripting/interpreter/holders/WeakCallbackHolder.h"
#include "scripting/view/ScriptContentComponent.h"
#include "scripting/graphics/DrawActions.h"

#include <memory>

namespace mivo
{
/** One script-started drag of a component over the others: paints the drag image with the
    script's "paintRoutine", starts the container's drag with it, follows the component under
    the mouse, asks "isValid" about it and tells "dragCallback" (valid, target) at the end.
    Owned by the content component while the drag lasts; message thread only. */
class ScriptContentComponent::ComponentDragInfo : public DrawActions::Handler::Listener,
                                                 public ControlledObject,
                                                 private juce::MouseListener
{
public:
    ComponentDragInfo(ScriptContentComponent& parent, ScriptComponent* source, const juce::var& dragData);
    ~ComponentDragInfo() override;

    /** Runs the paint routine into the graphics object (a drag with both functions only). */
    void callPaintRoutine();

    /** The first new drawing starts the drag; later ones replace its image. */
    void newPaintActionsAvailable() override;

    /** The image of the current drawing at the source widget's scale. */
    juce::ScaledImage renderImage();

    /** Whether a component is under the mouse (where the drag's last mouse event was, else the
        pointer); its name goes into the out value. Not forced, a known target is kept. */
    bool updateTarget(bool force, juce::var& targetNameOut);

    /** updateTarget forced: whether the target changed. */
    bool targetChanged();

    /** Forced, or after a forced ask that found the script lock busy: asks "isValid" (every target
        is valid without it). */
    bool checkValid(bool force);

    /** Reports (valid, target) to the drag callback, once. */
    void finish();

    bool isFinished() const noexcept { return finished; }

    /** Inert (a function missing), or its start is over without a drag in progress. */
    bool isStale() const;
    bool isActive() const noexcept { return graphics.isObject(); }
    const juce::String& getTargetName() const noexcept { return targetName; }
    ScriptComponent* getCurrentTarget() const { return currentTarget.get(); }
    juce::Component* getDragArea() const noexcept { return dragArea.get(); }

    juce::Component::SafePointer<juce::Component> sourceWidget;

private:
    /** The data's "area" when its width and height are above 0. */
    juce::Rectangle<int> getGivenArea() const;

    /** The painted size: the given area's, else the source component's. */
    juce::Rectangle<int> getPaintedArea() const;

    bool finished = false;
    bool startAttempted = false;

    // The position of the drag's mouse events, heard before the container's own drag handling.
    void mouseDrag(const juce::MouseEvent& e) override { lastScreenPosition = e.getScreenPosition().toFloat(); hasScreenPosition = true; }
    juce::Point<float> lastScreenPosition;
    bool hasScreenPosition = false;
    std::unique_ptr<juce::Component> dragArea;
    juce::var graphics;
    bool valid = false;
    bool validityPending = false; // the last forced ask found the script lock busy
    juce::String targetName;
    juce::WeakReference<ScriptComponent> currentTarget;
    ScriptContentComponent& parent;
    juce::Image dragImage;
    double dragImageScale = 1.0;
    juce::var source;
    juce::var dragData;
    WeakCallbackHolder paintRoutine;
    WeakCallbackHolder dragCallback;

    JUCE_DECLARE_NON_COPYABLE(ComponentDragInfo)
};
} // namespace mivo
