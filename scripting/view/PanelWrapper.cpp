/*
 * Shows a script panel in a BorderPanel widget and links the two in both directions. Construction
 * runs through initPanel: it makes the widget, registers the listeners, applies the properties in
 * a short initial pass and then one full update, and builds wrappers for the child panels, which
 * do the same for theirs. Later, property and value changes go from the script to the widget,
 * while mouse events, file drops and dragged positions go back to the panel. Panel and widget can
 * each disappear on their own, so methods fetch both anew and stop if one is missing.
 */
#include "scripting/view/PanelWrapper.h"

#include "scripting/content/ContentHelpers.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "scripting/view/ScriptComponentWrapperFactory.h"
#include "scripting/view/ScriptContentComponent.h"
#include "toolkit/notifications/LambdaBroadcaster.h"
// Up into the interface layer: the wrappers show the engine's own widgets.
#include "ui/widgets/BorderPanel.h"
#include "scripting/graphics/RLottieAnimation.h"
#include "ui/widgets/ComponentWeakPointer.h"

namespace mivo::ScriptCreatedComponentWrappers
{
namespace
{
using ScriptPanel = ScriptingApi::Content::ScriptPanel;
using ScriptComponent = ScriptingApi::Content::ScriptComponent;

// Serves the panels the factory creates; wrappers of child panels are made directly in
// addChildWrapper.
const ScriptComponentWrapperFactory::Registration<PanelWrapper> panelRegistration { ScriptPanel::getStaticObjectName() };

static_assert(ScriptPanel::MouseCursorInfo::normalCursor == juce::MouseCursor::NormalCursor,
              "a panel's default cursor is the arrow");

// A panel's file drag out of the interface is the desktop's, reached from here.
[[maybe_unused]] const bool externalFileDraggerSet = [] {
    ScriptPanel::getExternalFileDragger() = [](const juce::StringArray& paths, std::function<void()> whenDone) {
        // The false means the receiver may copy the files but not move them away.
        juce::DragAndDropContainer::performExternalDragDropOfFiles(paths, false, nullptr, std::move(whenDone));
    };
    return true;
}();

juce::Colour colourOf(const ScriptComponent& c, int index)
{
    return juce::Colour(ContentHelpers::colourFromVar(c.getScriptObjectProperty(index)));
}
} // namespace

PanelWrapper::PanelWrapper(ScriptContentComponent& content, int index) : ScriptCreatedComponentWrapper(content, index)
{
    initPanel();
}

PanelWrapper::PanelWrapper(ScriptContentComponent& content, ScriptPanel* childPanel)
    : ScriptCreatedComponentWrapper(content, childPanel)
{
    // A child panel is handed over by pointer, where the other constructor takes an index into the
    // content.
    initPanel();
}

PanelWrapper::~PanelWrapper()
{
    // The script panel can outlive this wrapper, as when a view is closed and opened again, so it
    // must not keep listeners that point here.
    if (auto* panel = getPanel())
    {
        panel->removeSubComponentListener(this);
        panel->removeAnimationListener(this);
        panel->getCursorBroadcaster().removeListener(*this);
    }

    if (auto* bp = getBorderPanel())
        bp->removeMouseCallbackListener(this);

    // Weak references to this wrapper turn null before the child wrappers are destroyed, so
    // nothing reaches a half-destroyed parent through them.
    masterReference.clear();
    childPanelWrappers.clear();
}

ScriptPanel* PanelWrapper::getPanel() const
{
    // The typed pointer is not reset when the script component goes, so the base class is asked
    // first whether it is still there. getBorderPanel does the same for the widget.
    return getScriptComponent() != nullptr ? panelComponent : nullptr;
}

BorderPanel* PanelWrapper::getBorderPanel() const
{
    return getComponent() != nullptr ? borderPanel : nullptr;
}

void PanelWrapper::initPanel()
{
    auto* panel = getPanel();

    if (panel == nullptr)
        return;

    // The widget gets the address of the panel's own draw action handler, not a handler of its
    // own.
    auto bp = std::make_unique<BorderPanel>(&panel->getDrawActionHandler());
    // Registered before the existing children are wrapped further down; a child reported twice is
    // caught in addChildWrapper.
    panel->addSubComponentListener(this);

    bp->setName(panel->getName().toString());
    bp->addMouseCallbackListener(this);
    bp->setDraggingEnabled((bool) panel->getScriptObjectProperty(ScriptPanel::allowDragging));

    // Registered also without bounds: a dragged panel's position is always written back.
    bp->setDragBounds(panel->getDragArea(), this);

    bp->setOpaque((bool) panel->getScriptObjectProperty(ScriptPanel::opaque));
    bp->isPopupPanel = (bool) panel->getScriptObjectProperty(ScriptPanel::isPopupPanel);
    bp->setPopupData(panel->getPopupDataValue(), panel->getPopupArea());
    bp->setFileCallbackLevel(panel->getFileDropLevel(), panel->getFileDropPattern());
    bp->setBufferedToImage((bool) panel->getScriptObjectProperty(ScriptPanel::bufferToImage));

    auto* owner = getContentComponent().getScriptProcessor();
    bp->bindToAttribute(owner != nullptr ? owner->getContentProcessor() : nullptr, getIndex(), panel->getName().toString());

    // The widget's close callback can run after the script panel is deleted, so it holds a weak
    // reference and then does nothing.
    juce::WeakReference<ScriptComponent> weakPanel(panel);
    bp->onClose = [weakPanel] {
        if (auto* p = dynamic_cast<ScriptPanel*>(weakPanel.get()))
            p->closeAsPopup();
    };

    // This pointer and setWidget must both precede the calls below: until then getBorderPanel
    // returns null and updateReplay, animationChanged and updateComponent would silently do
    // nothing.
    borderPanel = bp.get();
    setWidget(std::move(bp));
    updateReplay();

    panel->addAnimationListener(this);
    // Called once by hand, because an animation set before the listener was added is not reported.
    animationChanged();

    applyInitialState();
    // Sets what updateComponent(int, var) skipped during the initial pass; the two belong
    // together.
    updateComponent();

    // Covers the children that exist already. Those added later arrive through onSubComponentAdd.
    for (int i = 0; i < panel->getNumChildPanels(); ++i)
        addChildWrapper(panel->getChildPanel(i));

    // The first paint after onInit is asked for here; a panel whose recorded drawing is current
    // (a view opened again) shows it as it is.
    if (! panel->hasCurrentPaint())
        panel->repaint();

    // The broadcast only signals a change; the cursor itself is looked up again from the script
    // component.
    panel->getCursorBroadcaster().addListener(*this, [](PanelWrapper& w, const ScriptPanel::MouseCursorInfo&) {
        auto* b = w.getBorderPanel();
        juce::MouseCursor cursor;

        if (b != nullptr && findMouseCursor(w.getScriptComponent(), cursor) && cursor != b->getMouseCursor())
        {
            b->setMouseCursor(cursor);

            // With the mouse already over the panel or one of its children, the new cursor would
            // otherwise appear only at the next mouse move.
            if (b->isMouseOver(true))
                b->updateMouseCursor();
        }
    });
}

void PanelWrapper::addChildWrapper(ScriptPanel* child)
{
    auto* bp = getBorderPanel();

    if (child == nullptr || bp == nullptr)
        return;

    // A child can be announced while initPanel is also going through the list, so one that has a
    // wrapper is not wrapped again.
    for (auto* w : childPanelWrappers)
        if (w->getScriptComponent() == child)
            return;

    // The constructor runs initPanel for the child, which wraps the child's own children, so this
    // one call builds the whole branch.
    auto* w = childPanelWrappers.add(new PanelWrapper(getContentComponent(), child));

    if (auto* widget = w->getComponent())
    {
        bp->addAndMakeVisible(widget);
        // The widget is a child of this panel's widget, so the position counts from this panel's
        // corner.
        widget->setBounds(child->getPosition());
        // A later child lies above earlier ones; false keeps it from taking the keyboard focus.
        widget->toFront(false);
    }
}

void PanelWrapper::updateReplay()
{
    auto* panel = getPanel();
    auto* bp = getBorderPanel();

    // A fixed image counts as custom painting too, even without a paint routine.
    if (panel != nullptr && bp != nullptr)
        bp->isUsingCustomPaintRoutine = panel->hasPaintRoutine() || panel->isShowingFixedImage();
}

void PanelWrapper::updateLook()
{
    auto* panel = getPanel();
    auto* bp = getBorderPanel();

    if (panel == nullptr || bp == nullptr)
        return;

    bp->colour1 = colourOf(*panel, ScriptComponent::itemColour);
    bp->colour2 = colourOf(*panel, ScriptComponent::itemColour2);
    // The border is drawn in the text colour. The background colour is not read here, so changing
    // it only causes a repaint.
    bp->borderColour = colourOf(*panel, ScriptComponent::textColour);
    bp->borderRadius = (float) panel->getScriptObjectProperty(ScriptPanel::borderRadius);
    bp->borderSize = (float) panel->getScriptObjectProperty(ScriptPanel::borderSize);
    bp->repaint();
}

void PanelWrapper::updateRange()
{
    auto* panel = getPanel();
    auto* bp = getBorderPanel();

    if (panel == nullptr || bp == nullptr)
        return;

    const double min = panel->getScriptObjectProperty(ScriptComponent::min);
    const double max = panel->getScriptObjectProperty(ScriptComponent::max);

    // An empty or reversed range is skipped and the widget keeps its last one. Going from 0..1 to
    // 5..10 one property at a time passes through 5..1, which is ignored, and then sets 5..10.
    if (min < max)
        bp->setValueRange({ min, max, (double) panel->getScriptObjectProperty(ScriptPanel::stepSize), 1.0, false });
}

// Visibility, automation id and MIDI learn are not set by the full update, so without their entry
// here their starting values would not reach the widget. A new property handled only in the switch
// of updateComponent(int, var) needs an entry too.
bool PanelWrapper::isAppliedInInitialPass(int propertyIndex) const
{
    // The rest waits for the full update after the pass, or changes nothing there.
    switch (propertyIndex)
    {
        case ScriptComponent::visible:
        case ScriptComponent::enabled:
        case ScriptComponent::automationId:
        case ScriptPanel::allowDragging:
        case ScriptPanel::enableMidiLearn: return true;
        default: return false;
    }
}

void PanelWrapper::updateComponent(int propertyIndex, const juce::var& newValue)
{
    ScriptCreatedComponentWrapper::updateComponent(propertyIndex, newValue);

    auto* bp = getBorderPanel();
    auto* panel = getPanel();

    if (bp == nullptr || panel == nullptr)
        return;

    // The full update after the initial pass sets these, the look once instead of six times.
    if (isApplyingInitialState())
    {
        // Keep this list in step with updateComponent(): a property that returns here but is not
        // set there would lose its starting value.
        switch (propertyIndex)
        {
            case ScriptComponent::min:
            case ScriptComponent::max:
            case ScriptPanel::stepSize:
            case ScriptComponent::tooltip:
            case ScriptComponent::bgColour:
            case ScriptComponent::itemColour:
            case ScriptComponent::itemColour2:
            case ScriptComponent::textColour:
            case ScriptPanel::borderSize:
            case ScriptPanel::borderRadius:
            case ScriptPanel::opaque:
            case ScriptPanel::allowCallbacks:
            case ScriptPanel::popupMenuItems:
            case ScriptPanel::popupOnRightClick:
            case ScriptPanel::popupMenuAlign:
            case ScriptPanel::selectedPopupIndex:
            case ScriptPanel::holdIsRightClick: return;
            default: break;
        }
    }

    switch (propertyIndex)
    {
        case ScriptComponent::min:
        case ScriptComponent::max:
        case ScriptPanel::stepSize: updateRange(); break;
        case ScriptComponent::tooltip: bp->setTooltip(newValue.toString()); break;
        case ScriptComponent::bgColour:
        case ScriptComponent::itemColour:
        case ScriptComponent::itemColour2:
        case ScriptComponent::textColour:
        case ScriptPanel::borderSize:
        case ScriptPanel::borderRadius: updateLook(); break;
        case ScriptPanel::opaque: bp->setOpaque((bool) newValue); break;
        case ScriptPanel::allowCallbacks: bp->setCallbackLevel(newValue.toString()); break;
        case ScriptPanel::popupMenuItems: bp->setPopupMenuItems(panel->splitPopupMenuItems()); break;
        case ScriptPanel::popupOnRightClick: bp->setUseRightClickForPopup((bool) newValue); break;
        case ScriptPanel::popupMenuAlign: bp->setPopupMenuAlign((bool) newValue); break;
        case ScriptPanel::selectedPopupIndex: bp->setActivePopupItem((int) newValue); break;
        case ScriptPanel::enableMidiLearn: bp->setEnableMidiLearn((bool) newValue); break;
        case ScriptPanel::holdIsRightClick: bp->setTouchAndHoldIsRightClick((bool) newValue); break;
        case ScriptPanel::allowDragging: bp->setDraggingEnabled((bool) newValue); break;
        case ScriptComponent::automationId: bp->bindToAutomationSlot(newValue.toString()); break;
        case ScriptComponent::visible:
            // A popup panel shows only while it is open; a modal one only in the overlay.
            if (! panel->isPopupModal())
                bp->setVisible(panel->isEffectivelyVisible(false));
            break;
        case ScriptComponent::enabled:
        {
            // A disabled panel ignores clicks; its child panels still take them.
            const bool enabled = (bool) panel->getScriptObjectProperty(ScriptComponent::enabled);
            // Disabling a JUCE component disables everything below it, so the widget itself stays
            // enabled and only its own clicks are switched off. This also overrides an enabled
            // state set by the base class.
            bp->setEnabled(true);
            bp->setInterceptsMouseClicks(enabled, true);
            break;
        }
        default: break;
    }
}

void PanelWrapper::updateComponent()
{
    auto* bp = getBorderPanel();
    auto* panel = getPanel();

    if (bp == nullptr || panel == nullptr)
        return;

    updateLook();
    // From here on the values are read from the panel, not passed in, so this can run at any time
    // and brings the widget up to date in one go.
    bp->setPopupMenuItems(panel->splitPopupMenuItems());
    bp->setOpaque((bool) panel->getScriptObjectProperty(ScriptPanel::opaque));
    bp->setActivePopupItem((int) panel->getScriptObjectProperty(ScriptPanel::selectedPopupIndex));
    bp->setUseRightClickForPopup((bool) panel->getScriptObjectProperty(ScriptPanel::popupOnRightClick));
    bp->setPopupMenuAlign((bool) panel->getScriptObjectProperty(ScriptPanel::popupMenuAlign));
    bp->setTooltip(panel->getScriptObjectProperty(ScriptComponent::tooltip).toString());
    bp->setTouchAndHoldIsRightClick((bool) panel->getScriptObjectProperty(ScriptPanel::holdIsRightClick));
    bp->setPopupData(panel->getPopupDataValue(), panel->getPopupArea());
    updateRange();
    // The same rule as for a single change of the enabled property: the child panels must keep
    // taking clicks.
    bp->setEnabled(true);
    bp->setInterceptsMouseClicks((bool) panel->getScriptObjectProperty(ScriptComponent::enabled), true);
    bp->repaint();
    bp->setCallbackLevel(panel->getScriptObjectProperty(ScriptPanel::allowCallbacks).toString());
    getContentComponent().repaint();
}

void PanelWrapper::updateValue(const juce::var&)
{
    auto* panel = getPanel();
    auto* bp = getBorderPanel();

    if (panel == nullptr || bp == nullptr)
        return;

    // A modal popup is shown or hidden by the content component's overlay. The return keeps the
    // line below from also changing its visibility as an ordinary panel.
    if (panel->isPopupModal())
    {
        getContentComponent().setModalPopup(this, panel->isEffectivelyVisible(true));
        return;
    }

    // The passed value is not used: an update of the value is the moment to look again at whether
    // the panel should be visible.
    bp->setVisible(panel->isEffectivelyVisible(false));
    bp->repaint();
}

void PanelWrapper::mouseCallback(const juce::var& eventObject)
{
    // A gesture can still arrive after the script panel is gone; it is dropped then.
    if (auto* panel = getPanel())
        panel->deliverMouseEvent(eventObject);
}

void PanelWrapper::fileDropCallback(const juce::var& dropObject)
{
    if (auto* panel = getPanel())
        panel->deliverFileDrop(dropObject);
}

// The widget reports a drag here, through the registration made with setDragBounds. Only x and y
// are written back to the properties, since a drag moves the panel without resizing it.
void PanelWrapper::boundsChanged(juce::Rectangle<int>& newBounds)
{
    if (getPanel() != nullptr)
    {
        setPropertyFromWidget(ScriptComponent::x, newBounds.getX(), true);
        setPropertyFromWidget(ScriptComponent::y, newBounds.getY(), true);
    }
}

void PanelWrapper::onSubComponentAdd(ScriptComponent* c)
{
    auto* panel = getPanel();

    if (panel == nullptr)
        return;

    // The listener passes a general component, so it is looked up among the child panels to get it
    // as a panel. A component that is not a direct child is ignored.
    for (int i = 0; i < panel->getNumChildPanels(); ++i)
        if (panel->getChildPanel(i) == c)
            addChildWrapper(panel->getChildPanel(i));
}

void PanelWrapper::onSubComponentRemove(ScriptComponent* c)
{
    // Runs backwards because removal shifts the later entries down: taking out index 1 of three
    // moves the last one to 1, and that one has been looked at already.
    for (int i = childPanelWrappers.size(); --i >= 0;)
    {
        if (childPanelWrappers[i]->getScriptComponent() == c)
        {
            // The child's widget is detached while its wrapper still exists, since the wrapper is
            // needed to find it.
            if (auto* bp = getBorderPanel())
                bp->removeChildComponent(childPanelWrappers[i]->getComponent());

            childPanelWrappers.remove(i);
        }
    }
}

void PanelWrapper::animationChanged()
{
    auto* panel = getPanel();
    auto* bp = getBorderPanel();

    if (panel == nullptr || bp == nullptr)
        return;

    // Taken from the panel at each change, so the widget does not go on showing a replaced
    // animation.
    bp->animation = panel->getAnimation();
    bp->repaint();
}

void PanelWrapper::paintRoutineChanged()
{
    // A routine can be set after construction, so the choice between custom painting and the plain
    // look is made again before the repaint.
    updateReplay();

    // repaint belongs to the message thread, and this notification may come from another one, so
    // only the widget is handed over to be repainted there.
    if (auto* bp = getBorderPanel())
        callOnMessageThread(bp, [](BorderPanel& b) { b.repaint(); });
}

} // namespace mivo::ScriptCreatedComponentWrappers
