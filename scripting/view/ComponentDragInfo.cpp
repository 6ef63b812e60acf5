/*
 * Runs a script-started drag from the first drawing to the final report. The constructor
 * subscribes to the draw handler and the desktop's mouse events; callPaintRoutine then lets the
 * script draw, and the finished drawing comes back through newPaintActionsAvailable, which starts
 * the drag or replaces its image. During the drag, updateTarget finds the component under the
 * mouse and checkValid asks the script about it. Their results are kept as the target name and
 * validity, which both the next drawing and finish pass to the script.
 */
#include "scripting/view/ComponentDragInfo.h"

#include "controller/EngineLocks.h"
#include "controller/MainController.h"
#include "controller/ScopedTryEngineLock.h"
#include "scripting/graphics/GraphicsObject.h"
#include "scripting/view/ComponentRenderTarget.h"
#include "scripting/view/ScriptCreatedComponentWrapper.h"

namespace mivo
{
using DragInfo = ScriptContentComponent::ComponentDragInfo;
using juce::var;

namespace
{
ScriptingObjects::GraphicsObject* graphicsOf(const var& v)
{
    return dynamic_cast<ScriptingObjects::GraphicsObject*>(v.getObject());
}

var areaVar(juce::Rectangle<int> r)
{
    return juce::Array<var>{ r.getX(), r.getY(), r.getWidth(), r.getHeight() };
}

// Posts the repaint to the message loop. The weak reference covers a component that is deleted
// before the message runs.
void repaintLater(ScriptingApi::Content::ScriptComponent* c)
{
    juce::WeakReference<ScriptingApi::Content::ScriptComponent> weak(c);

    juce::MessageManager::callAsync([weak]() {
        if (auto* t = weak.get())
            t->sendRepaintMessage();
    });
}
} // namespace

// The source component must not be null, since the initialisers already use it. If either function
// is missing, the graphics object is never created, so isActive() stays false, isStale() is true
// and no listener is registered.
DragInfo::ComponentDragInfo(ScriptContentComponent& p, ScriptComponent* sourceComponent, const var& data)
    : ControlledObject(sourceComponent->getController()),
      parent(p),
      source(var(sourceComponent)),
      dragData(data),
      paintRoutine(sourceComponent->getScriptProcessor(), sourceComponent, data["paintRoutine"], 2),
      dragCallback(sourceComponent->getScriptProcessor(), sourceComponent, data["dragCallback"], 1)
{
    if (! paintRoutine.canBeCalled() || ! dragCallback.canBeCalled())
        return;

    auto* g = new ScriptingObjects::GraphicsObject(sourceComponent->getScriptProcessor(),
                                                   dynamic_cast<ScriptingObjects::GraphicsParent*>(sourceComponent));
    // The var shares ownership of the reference-counted object; the raw pointer is valid only as
    // long as it does.
    graphics = var(g);

    for (auto* h : { &paintRoutine, &dragCallback })
    {
        h->keepCallableAlive();
        h->setThisObject(sourceComponent);
    }

    g->getDrawHandler().addDrawActionListener(this);
    // A desktop-wide listener also hears drags that belong to other components, which is how
    // mouseDrag learns the screen position.
    juce::Desktop::getInstance().addGlobalMouseListener(this);
}

// The listeners go first, while the graphics object still exists, so that neither can call into a
// half-destroyed drag. This also works for an inactive drag, where there is nothing to remove.
DragInfo::~ComponentDragInfo()
{
    juce::Desktop::getInstance().removeGlobalMouseListener(this);

    if (auto* g = graphicsOf(graphics))
        g->getDrawHandler().removeDrawActionListener(this);

    paintRoutine.clear();
    dragCallback.clear();
    dragData = var();
    graphics = var();
    dragImage = {};
    dragArea.reset();
}

juce::Rectangle<int> DragInfo::getGivenArea() const
{
    const auto a = dragData["area"];

    if (! a.isArray() || a.size() != 4)
        return {};

    // The position is cut to whole numbers and the size is rounded: [10.7, 5, 99.6, 20.2] gives x
    // 10, y 5, width 100 and height 20. A width of 0.4 rounds to 0 and counts as no area.
    const juce::Rectangle<int> r((int) a[0], (int) a[1], juce::roundToInt((double) a[2]), juce::roundToInt((double) a[3]));
    return r.getWidth() > 0 && r.getHeight() > 0 ? r : juce::Rectangle<int>();
}

juce::Rectangle<int> DragInfo::getPaintedArea() const
{
    const auto given = getGivenArea();

    // The image starts at its own top left corner, so only the size of the given area matters
    // here; its position is used when the drag area is placed on the widget.
    if (! given.isEmpty())
        return given.withZeroOrigin();

    auto* c = dynamic_cast<ScriptComponent*>(source.getObject());
    const auto b = c != nullptr ? c->getLocalBounds(0.0f) : var();
    return b.isArray() && b.size() == 4 ? juce::Rectangle<int>((int) b[0], (int) b[1], (int) b[2], (int) b[3]) : juce::Rectangle<int>();
}

// Hands the script the stored target and validity, so updateTarget and checkValid have to run
// before it for the drawing to show the current state. The flush comes after the routine has
// returned, when the drawing is complete.
void DragInfo::callPaintRoutine()
{
    auto* g = graphicsOf(graphics);

    if (g == nullptr || ! paintRoutine.canBeCalled())
        return;

    auto* state = new juce::DynamicObject();
    var stateVar(state);
    auto* c = dynamic_cast<ScriptComponent*>(source.getObject());
    state->setProperty("area", areaVar(getPaintedArea()));
    state->setProperty("source", c != nullptr ? c->getName().toString() : juce::String());
    state->setProperty("target", targetName);
    state->setProperty("valid", valid);

    var args[2] = { graphics, stateVar };
    paintRoutine.callSync(args, 2);
    g->getDrawHandler().flush();
}

void DragInfo::newPaintActionsAvailable()
{
    if (parent.isDragAndDropActive())
    {
        parent.setCurrentDragImage(renderImage());
        return;
    }

    auto* widget = sourceWidget.getComponent();

    // The owner must set sourceWidget before the first drawing arrives. The finished test keeps a
    // late drawing from starting a second drag.
    if (widget == nullptr || finished)
        return;

    // The offset is passed only when the script gave two numbers; otherwise the pointer stays null
    // and JUCE places the image itself.
    juce::Point<int> offset;
    const juce::Point<int>* offsetPtr = nullptr;
    const auto o = dragData["offset"];

    if (o.isArray() && o.size() == 2)
    {
        offset = { (int) (double) o[0], (int) (double) o[1] };
        offsetPtr = &offset;
    }

    juce::Component* dragSource = widget;
    const auto given = getGivenArea();

    if (! given.isEmpty())
    {
        // A child laid over the given part of the widget acts as the drag source, so the drag
        // starts from that part and not from the whole widget. It is owned here and removed in
        // finish or the destructor.
        dragArea = std::make_unique<juce::Component>();
        widget->addAndMakeVisible(*dragArea);
        dragArea->setBounds(given);
        dragSource = dragArea.get();
    }

    // Records the attempt whether or not a drag results. JUCE starts none when no mouse drag is
    // under way, and isStale() can then tell that from a drag still waiting for its first drawing.
    startAttempted = true;
    parent.startDragging(dragData, dragSource, renderImage(), false, offsetPtr);
}

bool DragInfo::isStale() const
{
    return ! isActive() || finished || (startAttempted && ! parent.isDragAndDropActive());
}

// Draws at the widget's real pixel density: an area of 100 by 50 at scale 1.5 gives an image of
// 150 by 75 pixels. The transform keeps the script's coordinates at 100 by 50, and the returned
// scale lets JUCE show the image at that size. An empty area gives an empty image.
juce::ScaledImage DragInfo::renderImage()
{
    auto* g = graphicsOf(graphics);
    const auto area = getPaintedArea();
    auto* widget = sourceWidget.getComponent();
    const float scale = widget != nullptr ? juce::Component::getApproximateScaleFactorForComponent(widget) : 1.0f;
    const int w = (int) ((float) area.getWidth() * scale);
    const int h = (int) ((float) area.getHeight() * scale);

    if (g == nullptr || w <= 0 || h <= 0)
        return {};

    juce::Image image(juce::Image::ARGB, w, h, true);
    {
        juce::Graphics ig(image);
        ig.addTransform(juce::AffineTransform::scale(scale));
        DrawActions::Handler::Iterator it(&g->getDrawHandler());

        if (widget != nullptr)
            it.render(ig, DrawActions::ComponentRenderTarget(*widget));
    }

    dragImage = image;
    dragImageScale = (double) scale;
    return { dragImage, dragImageScale };
}

bool DragInfo::updateTarget(bool force, var& targetNameOut)
{
    if (! parent.isDragAndDropActive())
        return false;

    // An unforced call answers from the stored name without looking at the mouse, so it can lag
    // behind until the next forced one.
    if (! force && targetName.isNotEmpty())
    {
        targetNameOut = targetName;
        return true;
    }

    // The pointer itself only before a mouse event of the drag arrived: a mouse source's
    // position may carry an offset of unbounded movement.
    auto& desktop = juce::Desktop::getInstance();
    auto screen = hasScreenPosition ? lastScreenPosition : juce::Desktop::getMousePosition().toFloat();

    // With a global scale factor of 2, a position of (600, 400) becomes (300, 200) before it is
    // converted to the container's coordinates.
    if (desktop.getGlobalScaleFactor() != 1.0f)
        screen /= desktop.getGlobalScaleFactor();

    const auto point = parent.getLocalPoint(nullptr, screen).roundToInt();
    targetName.clear();

    // Walks from the last wrapper to the first, so where widgets 3 and 7 both contain the point, 7
    // is the target.
    for (int i = parent.getNumWrappers(); --i >= 0;)
    {
        auto* w = parent.getWrapper(i);
        auto* widget = w != nullptr ? w->getComponent() : nullptr;

        if (widget == nullptr || ! widget->isVisible() || ! widget->isShowing())
            continue;

        if (! parent.getLocalArea(widget, widget->getLocalBounds()).contains(point))
            continue;

        auto* target = w->getScriptComponent();

        // Both the old and the new target are repainted, but only on a change, so moving within
        // one component costs no repaints.
        if (target != currentTarget.get())
        {
            if (auto* old = currentTarget.get())
                old->sendRepaintMessage();

            if (target != nullptr)
                target->sendRepaintMessage();

            currentTarget = target;
        }

        targetName = target != nullptr ? target->getName().toString() : juce::String();
        targetNameOut = targetName;
        return true;
    }

    // With nothing under the mouse the target is forgotten and the drop becomes invalid. The out
    // value is left untouched, so callers must look at the return value first.
    if (auto* old = currentTarget.get())
        old->sendRepaintMessage();

    currentTarget = nullptr;
    valid = false;
    return false;
}

// Besides comparing, this stores the new target. Validity is not asked again for it, which takes a
// forced checkValid.
bool DragInfo::targetChanged()
{
    auto* before = currentTarget.get();
    var unused;
    updateTarget(true, unused);
    return currentTarget.get() != before;
}

bool DragInfo::checkValid(bool force)
{
    if (! force && ! validityPending)
        return valid;

    bool answer = true;
    const auto isValid = dragData["isValid"];
    auto* c = dynamic_cast<ScriptComponent*>(source.getObject());

    if (WeakCallbackHolder::isCallable(isValid) && c != nullptr && getMainController() != nullptr)
    {
        // The drag runs on the message thread, which never waits for the script lock: a script
        // holding it may be waiting for the message thread. The next move of the drag asks again.
        ScopedTryEngineLock sl(*getMainController(), LockHelpers::ScriptLock);
        // If the lock is busy, the previous answer stands and the question remains open: the next
        // call asks again even when it is not forced. Once the lock is obtained, unforced calls
        // return the stored answer.
        validityPending = ! sl.ok();

        if (validityPending)
            return valid;

        WeakCallbackHolder check(c->getScriptProcessor(), c, isValid, 1);
        check.setThisObject(c);
        check.keepCallableAlive();

        if (check.canBeCalled())
        {
            var arg(targetName), result;
            check.callSync(&arg, 1, &result);
            answer = (bool) result;
        }
    }

    if (auto* t = currentTarget.get())
        t->sendRepaintMessage();

    valid = answer;
    return valid;
}

// Reports the stored result before the target name is cleared, as the callback needs it. Each call
// reports to the script, so a caller must look at isFinished() first.
void DragInfo::finish()
{
    dragArea.reset();

    if (dragCallback.canBeCalled())
    {
        var args[2] = { valid, targetName };
        dragCallback.call(args, 2);
    }

    targetName.clear();

    // The repaint is posted, so the target is drawn after this method has returned, with the name
    // cleared and the drag marked as finished.
    if (auto* t = currentTarget.get())
        repaintLater(t);

    finished = true;
}
} // namespace mivo
