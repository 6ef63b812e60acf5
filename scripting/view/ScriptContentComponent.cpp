/*
 * Builds one wrapper per component of a script's content, nests their widgets as the components
 * are nested, and keeps them in step afterwards. After a build, slot i means the same component in
 * the content, the wrapper list and the request listeners. Rebuild requests pass through a
 * notifier to the message thread and are tried again later when the script lock is taken. Property
 * changes arrive through one router, value changes through the change listener, and repaint, fade,
 * z-level and focus requests through the slot's listener. Modal panels, drags, text inputs and
 * screenshots work on top of these widgets.
 */
#include "scripting/view/ScriptContentComponent.h"

#include "controller/MainController.h"
#include "controller/ScopedTryEngineLock.h"
#include "controller/automation/MacroControlBroadcaster.h"
#include "scripting/components/ScriptPanel.h"
#include "scripting/components/ValueControls.h"
#include "scripting/content/ContentServices.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "scripting/graphics/ScriptShader.h"
#include "scripting/view/ComponentDragInfo.h"
#include "scripting/view/ScriptComponentWrapperFactory.h"
#include "toolkit/fonts/BuiltInTypefaces.h"
#include "scripting/processor/JavascriptProcessor.h"
#include "toolkit/notifications/LambdaBroadcaster.h"
#include "ui/widgets/ComponentWeakPointer.h"

#include <optional>
#include <vector>

namespace mivo
{
namespace
{
using Content = ScriptingApi::Content;
using ScriptComponent = Content::ScriptComponent;

Content* contentOf(ProcessorWithScriptingContent* p)
{
    return p != nullptr ? p->getScriptingContent() : nullptr;
}


/** Sets the flag shader drawing reads for as long as the screenshot paints. */
struct ScopedScreenshotRendering
{
    // The flag is shared by all shaders, so the destructor clears it: writeScreenshot has several
    // early returns, and each of them must leave it false.
    ScopedScreenshotRendering() { ScriptingObjects::ScriptShader::screenshotRenderingActive.store(true); }
    ~ScopedScreenshotRendering() { ScriptingObjects::ScriptShader::screenshotRenderingActive.store(false); }
};

/** The script lock for reading or letting go of the components' property trees, which scripts
    change under it. Only taken when free: a script holding it may be waiting for the message
    thread (a module's removal, a screen query), so waiting here could deadlock. */
struct ViewScriptLock : ScopedTryEngineLockIfAny
{
    explicit ViewScriptLock(MainController* mc, int attempts = 1) : ScopedTryEngineLockIfAny(mc, LockHelpers::ScriptLock, attempts) {}
};

// Letting go of the wrappers cannot wait for a later tick; a script that keeps the lock longer
// than this is let go of unlocked, as before.
constexpr int teardownLockAttempts = 50;
// A refused rebuild is tried again after this many milliseconds. A timer does this instead of a
// wait, so the message thread stays free for the script that holds the lock.
constexpr int rebuildRetryMs = 10;

/** The panel and every panel below it in the property tree. */
void repaintPanelAndChildren(Content& content, ScriptComponent* panel)
{
    if (panel == nullptr)
        return;

    const auto tree = panel->getPropertyValueTree();

    for (int i = 0; i < content.getNumComponents(); ++i)
    {
        auto* c = content.getComponentAtIndex(i);

        if (dynamic_cast<Content::ScriptPanel*>(c) == nullptr)
            continue;

        const auto t = c->getPropertyValueTree();

        // The tree test reaches any depth: if panel A holds B and B holds C, the tree of C lies
        // below that of A, so a call for A repaints all three.
        if (c == panel || (t.isValid() && t.isAChildOf(tree)))
            c->sendRepaintMessage();
    }
}
} // namespace

//==============================================================================
ScriptContentComponent::ModalOverlay::ModalOverlay(ScriptContentComponent& p) : parent(p)
{
    // While visible, the overlay covers the whole view and takes the clicks itself, which keeps
    // them from the widgets beneath it.
    setInterceptsMouseClicks(true, true);
    setVisible(false);
}

void ScriptContentComponent::ModalOverlay::show(ScriptCreatedComponentWrapper* wrapper)
{
    if (wrapper == nullptr || wrapper->getScriptComponent() == nullptr)
        return;

    auto* panel = dynamic_cast<Content::ScriptPanel*>(wrapper->getScriptComponent());

    // Showing the panel that is already current does nothing, so repeated calls neither repaint
    // nor reorder anything. A component that is not a panel is turned away here as well.
    if (panel == nullptr || panel == currentPopup.get())
        return;

    currentPopup = panel;
    panel->setIsModalPopup(true);

    if (auto* content = parent.getContent())
    {
        // Only one panel is modal at a time: the others close.
        const auto others = content->getOpenPopups();

        // The loop runs over a copy of the list, because removePanelPopup changes the content's
        // own list on the way.
        for (auto& o : others)
        {
            if (auto* otherPanel = dynamic_cast<Content::ScriptPanel*>(o.get()); otherPanel != nullptr && otherPanel != panel)
            {
                otherPanel->setIsModalPopup(false);
                content->removePanelPopup(otherPanel);
                repaintPanelAndChildren(*content, otherPanel);
            }
        }

        // The panel may already be in the list when the script opened it there. Adding it only to
        // an empty list keeps it from being listed twice.
        if (content->getOpenPopups().isEmpty())
            content->addPanelPopup(panel, false);

        repaintPanelAndChildren(*content, panel);
    }

    currentPopupWidget = wrapper->getComponent();

    setVisible(true);
    toFront(false);

    // The order matters: the overlay came to the front just before, so raising the popup's widget
    // now puts it above the overlay, where it still gets its clicks. Neither call takes the
    // keyboard focus.
    if (auto* w = currentPopupWidget.getComponent())
    {
        w->setVisible(true);
        w->toFront(false);
    }
}

void ScriptContentComponent::ModalOverlay::dismiss()
{
    // May be called with nothing shown, as clearWrappers does at each teardown: both references
    // are then null and only the overlay is hidden. Otherwise the panel is marked as closed before
    // its repaint is requested.
    if (auto* panel = dynamic_cast<Content::ScriptPanel*>(currentPopup.get()))
    {
        panel->setIsModalPopup(false);

        if (auto* content = parent.getContent())
        {
            content->removePanelPopup(panel);
            repaintPanelAndChildren(*content, panel);
        }
    }

    setVisible(false);

    if (auto* w = currentPopupWidget.getComponent())
        w->setVisible(false);

    // show returns early for the current panel, so without this reset a dismissed panel could not
    // be opened a second time.
    currentPopup = nullptr;
    currentPopupWidget = nullptr;
}

//==============================================================================
void ScriptContentComponent::ContentRebuildNotifier::notify(Content* content)
{
    // Stored before the thread test, since the asynchronous path reads it back later. On the
    // message thread the rebuild happens inside this call; from a script thread several
    // notifications may merge into one update, which then builds the content stored last.
    pendingContent = content;

    if (juce::MessageManager::existsAndIsCurrentThread())
        parent.rebuildWrappers(content);
    else
        triggerAsyncUpdate();
}

void ScriptContentComponent::ContentRebuildNotifier::handleAsyncUpdate()
{
    if (auto* c = pendingContent.get())
        parent.rebuildWrappers(c);
}

void ScriptContentComponent::ContentRebuildNotifier::retryLater(Content* content)
{
    // Replaces the content of an earlier retry, and starting a running timer just restarts it, so
    // at most one retry is waiting.
    pendingContent = content;
    startTimer(rebuildRetryMs);
}

void ScriptContentComponent::ContentRebuildNotifier::timerCallback()
{
    // Stopped before the update, not after it: a rebuild that is refused again starts this timer
    // anew, and a later stop would cancel that next attempt.
    stopTimer();
    handleAsyncUpdate();
}

juce::Component* ScriptContentComponent::SimpleTraverser::getDefaultComponent(juce::Component*)
{
    // The view offers itself as the default focus target instead of one of its widgets, and offers
    // nothing while it is disabled or does not want the keyboard.
    return parent.getWantsKeyboardFocus() && parent.isEnabled() ? &parent : nullptr;
}

//==============================================================================
ScriptContentComponent::PropertyRouter::PropertyRouter(ScriptContentComponent& v, Content& content)
    : AsyncValueTreePropertyListener(content.getContentProperties(), &content.getUpdateDispatcher()),
      view(v)
{
    deliverUnderScriptLock();
}

void ScriptContentComponent::PropertyRouter::handleAsyncPropertyChange(juce::ValueTree& tree, const juce::Identifier& property)
{
    view.routePropertyChange(tree, property);
}

//==============================================================================
void ScriptContentComponent::ComponentRequestListener::listenTo(ScriptComponent* c)
{
    // A slot that keeps its component over a rebuild stays registered as it is, so the listeners
    // are not added twice. Any other component is first exchanged for the new one through stop.
    if (c == component.get())
        return;

    stop();
    component = c;

    if (c == nullptr)
        return;

    // The listener object of the broadcasters is this base, whose weak master the z-level list
    // makes anyway.
    ZLevelListener& self = *this;
    c->addZLevelListener(this);

    c->repaintBroadcaster.addListener(self, [](ZLevelListener& l, bool) {
        if (auto* w = static_cast<ComponentRequestListener&>(l).getWrapper())
            w->repaintRequested();
    }, false);

    c->fadeBroadcaster.addListener(self, [](ZLevelListener& l, bool visible, int ms) {
        if (auto* w = static_cast<ComponentRequestListener&>(l).getWrapper())
            w->fadeRequested(visible, ms);
    }, false);
}

void ScriptContentComponent::ComponentRequestListener::stop()
{
    // A component that has been deleted took its listener lists with it, so there is nothing to
    // unregister and only the reference is reset.
    if (auto* c = component.get())
    {
        ZLevelListener& self = *this;
        c->removeZLevelListener(this);
        c->repaintBroadcaster.removeListener(self);
        c->fadeBroadcaster.removeListener(self);
    }

    component = nullptr;
}

ScriptCreatedComponentWrapper* ScriptContentComponent::ComponentRequestListener::getWrapper() const
{
    // Looked up at each request instead of being stored, because wrappers are deleted and remade
    // while this listener stays. Between a teardown and the next build the slot is out of range
    // and gives null; a slot that meanwhile shows another component is rejected by the comparison
    // below.
    auto* w = view.componentWrappers[slot];
    auto* c = component.get();
    return w != nullptr && c != nullptr && w->getScriptComponent() == c ? w : nullptr;
}

void ScriptContentComponent::ComponentRequestListener::withWrapperOnMessageThread(std::function<void(ScriptCreatedComponentWrapper&)> f)
{
    // On the message thread the request is carried out before this returns, so a script call made
    // there sees its effect at once.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        if (auto* w = getWrapper())
            f(*w);

        return;
    }

    // The wrappers are made and deleted on the message thread: a script thread does not touch them.
    juce::Component::SafePointer<ScriptContentComponent> v(&view);
    // By the time this runs, the view, the wrapper or the component may be gone. Hence the lambda
    // holds a safe pointer, the slot number and the component's reference, never a wrapper, and
    // repeats the whole lookup; a request that no longer fits is dropped.
    juce::MessageManager::callAsync([v, s = slot, c = component, f = std::move(f)] {
        auto* content = v.getComponent();
        auto* w = content != nullptr ? content->componentWrappers[s] : nullptr;

        if (w != nullptr && c.get() != nullptr && w->getScriptComponent() == c.get())
            f(*w);
    });
}

void ScriptContentComponent::ComponentRequestListener::onZLevelChange(int newLevel)
{
    withWrapperOnMessageThread([newLevel](ScriptCreatedComponentWrapper& w) { w.onZLevelChange(newLevel); });
}

void ScriptContentComponent::ComponentRequestListener::onFocusRelease()
{
    withWrapperOnMessageThread([](ScriptCreatedComponentWrapper& w) { w.onFocusRelease(); });
}

void ScriptContentComponent::ComponentRequestListener::onFocusRequest()
{
    withWrapperOnMessageThread([](ScriptCreatedComponentWrapper& w) { w.onFocusRequest(); });
}

// p may be null, which gives a view without content or listeners. The first build is made right
// here, unless the script lock is taken: then the view starts empty and the notifier's timer fills
// it later.
ScriptContentComponent::ScriptContentComponent(ProcessorWithScriptingContent* p)
    : processor(p),
      processorRef(p != nullptr ? p->getContentProcessor() : nullptr)
{
    setOpaque(false);

    if (auto* content = contentOf(p))
    {
        content->addRebuildListener(this);
        content->getServices().addScreenshotListener(this);
    }

    rebuildWrappers(contentOf(p));

    setInterceptsMouseClicks(true, true);
    setWantsKeyboardFocus(true);

    if (auto* proc = getProcessor())
    {
        proc->addDeleteListener(this);
        proc->addChangeListener(this);

        if (auto* mc = proc->getMainController())
            mc->addCompileListener(this, true);
    }

    // Added after the first build so that it lies above the widgets made there. Later builds add
    // widgets on top of it and have to raise it again.
    addChildComponent(modalOverlay);
}

ScriptContentComponent::~ScriptContentComponent()
{
    // Taken before anything else and held to the end of the destructor, because unregistering
    // walks the component list and the wrappers then let go of their property trees.
    ViewScriptLock sl(getControllerForLocks(), teardownLockAttempts);

    if (auto* content = contentData.get())
    {
        for (int i = 0; i < content->getNumComponents(); ++i)
            if (auto* c = content->getComponentAtIndex(i))
                c->removeChangeListener(this);

        content->removeRebuildListener(this);
        content->getServices().removeScreenshotListener(this);
        content->getServices().textInputBroadcaster.removeListener(*this);
    }

    if (auto* proc = getProcessor())
    {
        if (auto* mc = proc->getMainController())
            mc->removeCompileListener(this);

        proc->removeChangeListener(this);
        proc->removeDeleteListener(this);
    }

    // The router and the request listeners find wrappers by their slot, so they have to be gone
    // before the list they look into is cleared.
    propertyRouter.reset();
    requestListeners.clear();
    componentWrappers.clear();
    valuePopupProperties = nullptr;
    rebuildNotifier.cancelPendingUpdate();
    currentTextInput = nullptr;
}

//==============================================================================
MainController* ScriptContentComponent::getControllerForLocks() const
{
    auto* p = getScriptProcessor();
    return p != nullptr ? p->getContentController() : nullptr;
}

void ScriptContentComponent::rebuildWrappers(Content* content)
{
    if (content == nullptr)
        return;

    // Building reads every property and listens to the trees a running script may be changing.
    ViewScriptLock sl(getControllerForLocks());

    if (sl.wasRefused())
    {
        // Nothing has been changed up to here, so the present wrappers stay in use until the next
        // attempt gets the lock.
        rebuildNotifier.retryLater(content);
        return;
    }

    // A direct notification can get here while a retry is still waiting. This build makes that
    // retry superfluous.
    rebuildNotifier.stopTimer();

    currentTextInput = nullptr;

    // Another content takes over: the old one may live on, and its text inputs must no longer open
    // in this view.
    if (auto* previous = contentData.get(); previous != nullptr && previous != content)
        previous->getServices().textInputBroadcaster.removeListener(*this);

    contentData = content;
    clearWrappers();
    ++numRebuilds;
    watchContentProperties(*content);
    listenToComponentRequests(*content);

    auto& services = content->getServices();
    // When the same content is rebuilt, this view is already in the list. Removing it first keeps
    // one text input from being delivered twice.
    services.textInputBroadcaster.removeListener(*this);
    services.textInputBroadcaster.addListener(*this, [](ScriptContentComponent& v, Content::TextInputDataBase::Ptr input) {
        v.showTextInput(input);
    }, false);

    auto* mc = getProcessor() != nullptr ? getProcessor()->getMainController() : nullptr;
    valuePopupProperties = new ScriptCreatedComponentWrapper::ValuePopup::Properties(mc, content->getValuePopupData());

    const int numComponents = content->getNumComponents();
    componentWrappers.ensureStorageAllocated(numComponents);

    // The widgets that are not where a refresh puts them: below a viewport, or listed before
    // their parent. The others got visibility and bounds with their first state.
    std::vector<bool> needsPlacing((size_t) numComponents, false);

    for (int i = 0; i < numComponents; ++i)
    {
        auto* sc = content->getComponentAtIndex(i);
        sc->addChangeListener(this);

        // One wrapper is added per turn, even for a type without a widget, so the wrapper's
        // position in the list equals the component's index. Lookups by index throughout this
        // class depend on that.
        auto* wrapper = componentWrappers.add(ScriptComponentWrapperFactory::createWrapper(*this, i).release());
        auto* widget = wrapper->getComponent();

        if (widget == nullptr)
            continue;

        juce::Component* parentWidget = this;

        if (auto* parentComponent = sc->getParentScriptComponent())
        {
            const int parentIndex = content->getComponentIndex(parentComponent->getName());
            needsPlacing[(size_t) i] = true;

            // The current wrapper is already in the list, so size() - 1 equals i and only earlier
            // wrappers pass. For i = 3 the size is 4 and parents 0 to 2 are accepted; a parent at
            // 5 has no widget yet, so the child goes into the view for now and the second loop
            // moves it.
            if (juce::isPositiveAndBelow(parentIndex, componentWrappers.size() - 1))
            {
                if (auto* w = componentWrappers[parentIndex]->getComponent())
                {
                    parentWidget = w;
                    needsPlacing[(size_t) i] = false;
                }
            }
        }

        if (auto* viewport = parentWidget != this ? dynamic_cast<juce::Viewport*>(parentWidget) : nullptr)
        {
            // The false means that the viewport does not delete the widget when it lets go of it:
            // the widget belongs to its wrapper.
            viewport->setViewedComponent(widget, false);
            needsPlacing[(size_t) i] = true;
            continue;
        }

        parentWidget->addChildComponent(widget);
        // addChildComponent leaves the visibility as it is, so it is set here from the property;
        // widgets in the right place get no full refresh later.
        widget->setVisible((bool) sc->getScriptObjectProperty(ScriptComponent::visible));
    }

    checkMacroConnections();

    // A view without a width has not been laid out yet and keeps its size. Otherwise the width
    // stays and only the height follows the content.
    if (getWidth() != 0)
        setSize(getWidth(), content->getContentHeight());

    for (int i = 0; i < numComponents; ++i)
    {
        // Runs after all wrappers exist, so that a parent listed behind its child can now be
        // found. Widgets already in place only need their values, which saves the visibility,
        // parent and bounds steps.
        if (needsPlacing[(size_t) i])
            refreshComponent(i);
        else
            refreshValues(i);
    }

    // New widgets do not have the parent's mouse listener yet. During the build in the constructor
    // there is no parent, so this step is skipped there.
    if (getParentComponent() != nullptr)
        addParentMouseListenerToWidgets();

    modalOverlay.toFront(false);
    repaint();
}

void ScriptContentComponent::watchContentProperties(Content& content)
{
    // A rebuild of the same content usually keeps its property tree and dispatcher, and then the
    // router stays. If either differs, a router on the old one would miss the changes, so it is
    // replaced.
    if (propertyRouter != nullptr && propertyRouter->getWatchedTree() == content.getContentProperties()
        && propertyRouter->isWatching(content.getUpdateDispatcher()))
        return;

    propertyRouter = std::make_unique<PropertyRouter>(*this, content);
}

void ScriptContentComponent::listenToComponentRequests(Content& content)
{
    const int numComponents = content.getNumComponents();

    // A component that moved to another slot is let go first, then listened to in its new one.
    for (int i = 0; i < requestListeners.size(); ++i)
        if (i >= numComponents || requestListeners.getUnchecked(i)->getComponent() != content.getComponentAtIndex(i))
            requestListeners.getUnchecked(i)->stop();

    // The loop above has already stopped the listeners beyond the last component, so these can be
    // deleted.
    if (requestListeners.size() > numComponents)
        requestListeners.removeRange(numComponents, requestListeners.size() - numComponents);

    requestListeners.ensureStorageAllocated(numComponents);

    for (int i = 0; i < numComponents; ++i)
    {
        // Missing slots are filled one at a time, so i equals the size exactly when a slot is
        // missing. With 3 listeners and 5 components, slots 0 to 2 are reused and 3 and 4 are
        // added.
        if (i == requestListeners.size())
            requestListeners.add(new ComponentRequestListener(*this, i));

        requestListeners.getUnchecked(i)->listenTo(content.getComponentAtIndex(i));
    }
}

void ScriptContentComponent::routePropertyChange(juce::ValueTree& tree, const juce::Identifier& property)
{
    const int numWrappers = componentWrappers.size();

    if (numWrappers == 0)
        return;

    // Changes come in runs per component: start where the last one was found.
    for (int n = 0; n < numWrappers; ++n)
    {
        // The search wraps around: with 5 wrappers and the last hit at 3 it tries 3, 4, 0, 1, 2.
        // The modulo also brings an index left over from a longer list back into range. Trees are
        // compared by identity, and a change in a tree without a wrapper is ignored.
        const int i = (lastRoutedIndex + n) % numWrappers;
        auto* w = componentWrappers.getUnchecked(i);
        auto* sc = w != nullptr ? w->getScriptComponent() : nullptr;

        if (sc != nullptr && sc->getPropertyValueTree() == tree)
        {
            lastRoutedIndex = i;
            w->handleAsyncPropertyChange(tree, property);
            return;
        }
    }
}

void ScriptContentComponent::clearWrappers()
{
    ViewScriptLock sl(componentWrappers.isEmpty() ? nullptr : getControllerForLocks(), teardownLockAttempts);

    // The change listeners go while the wrappers can still name their components. After that the
    // overlay is dismissed, as it refers to a widget that is about to be deleted.
    for (auto* w : componentWrappers)
        if (auto* sc = w->getScriptComponent())
            sc->removeChangeListener(this);

    modalOverlay.dismiss();
    // The next build needs the same room: freeing it would make that build ask for a block
    // large enough to make the allocator sort all the just-freed small blocks first.
    componentWrappers.clearQuick(true);
}

void ScriptContentComponent::refreshComponent(int index)
{
    auto* w = componentWrappers[index];

    if (w == nullptr || w->getComponent() == nullptr)
        return;

    // The parent comes before the bounds, because a position is relative to the parent the widget
    // ends up in. Values come last, on a widget that is already in its place.
    updateWidgetVisibility(*w);
    updateWidgetParent(*w);
    updateWidgetBounds(*w);
    refreshValues(index);
}

void ScriptContentComponent::refreshValues(int index)
{
    auto* w = componentWrappers[index];

    if (w == nullptr || w->getComponent() == nullptr)
        return;

    w->refreshFromProcessorAttribute();

    // Only sliders show two values; the name test spares a cast per widget.
    if (auto* sc = w->getScriptComponent(); sc == nullptr || sc->getObjectName() != Content::ScriptSlider::getStaticObjectName())
        return;

    if (auto* slider = dynamic_cast<juce::Slider*>(w->getComponent()))
    {
        if (slider->getSliderStyle() == juce::Slider::TwoValueHorizontal)
        {
            if (auto* ss = dynamic_cast<Content::ScriptSlider*>(w->getScriptComponent()))
            {
                // Set without notification: the values come from the script component, and
                // reporting them would look like an edit by the user and send them back to it.
                slider->setMinValue(ss->getMinValue(), juce::dontSendNotification, false);
                slider->setMaxValue(ss->getMaxValue(), juce::dontSendNotification, false);
            }
        }
    }
}

void ScriptContentComponent::refreshAllComponents()
{
    if (auto* content = contentData.get())
        for (int i = 0; i < content->getNumComponents(); ++i)
            refreshComponent(i);
}

void ScriptContentComponent::updateWidgetVisibility(ScriptCreatedComponentWrapper& wrapper)
{
    auto* widget = wrapper.getComponent();
    auto* sc = wrapper.getScriptComponent();

    if (widget == nullptr || sc == nullptr)
        return;

    const bool shown = (bool) sc->getScriptObjectProperty(ScriptComponent::visible);
    widget->setVisible(shown);

    // A hidden widget keeps its old enablement. It catches up when it is shown, since this method
    // then runs past this point.
    if (! shown)
        return;

    const bool enabled = (bool) sc->getScriptObjectProperty(ScriptComponent::enabled);

    if (enabled != widget->isEnabled())
        widget->repaint();

    widget->setEnabled(enabled);
    // A disabled widget lets clicks fall through to what lies behind it, while the widgets inside
    // it still get theirs, because the second argument stays true.
    widget->setInterceptsMouseClicks(enabled, true);
}

void ScriptContentComponent::updateWidgetParent(ScriptCreatedComponentWrapper& wrapper)
{
    auto* widget = wrapper.getComponent();
    auto* sc = wrapper.getScriptComponent();

    // A widget without a parent has not been placed by rebuildWrappers yet, so there is nothing to
    // move it from.
    if (widget == nullptr || sc == nullptr || widget->getParentComponent() == nullptr)
        return;

    const auto position = sc->getPosition();
    const auto parentName = sc->getScriptObjectProperty(ScriptComponent::parentComponent).toString();
    auto* currentParent = widget->getParentComponent();

    // The view is left out of this test: if its own name happens to equal the wanted one, that
    // does not mean the widget is inside the right parent widget.
    if (parentName == currentParent->getName() && currentParent != this)
        return;

    if (parentName.isEmpty())
    {
        // An empty parent name means the top level. The widget returns to the view as its topmost
        // child, so the overlay has to be raised above it again.
        if (currentParent != this)
        {
            currentParent->removeChildComponent(widget);
            addChildComponent(widget);
            widget->setBounds(position);
            modalOverlay.toFront(false);
        }

        updateWidgetBounds(wrapper);
        return;
    }

    auto* newParent = findWidget(parentName);

    // Refuses moves that would make a loop in the widget tree: into itself, or into a widget
    // somewhere inside it. An unknown parent name gives null, and the widget then stays where it
    // is and only its bounds are updated.
    if (newParent != nullptr && newParent != currentParent && newParent != widget && ! widget->isParentOf(newParent))
    {
        currentParent->removeChildComponent(widget);
        newParent->addChildComponent(widget);
        widget->setBounds(position);
    }

    updateWidgetBounds(wrapper);
}

void ScriptContentComponent::updateWidgetBounds(ScriptCreatedComponentWrapper& wrapper)
{
    auto* widget = wrapper.getComponent();
    auto* sc = wrapper.getScriptComponent();

    if (widget == nullptr || sc == nullptr)
        return;

    const auto position = sc->getPosition();
    const auto current = widget->getBoundsInParent();

    if (current == position)
        return;

    if (dynamic_cast<juce::Viewport*>(widget->getParentComponent()) != nullptr && current.getWidth() == position.getWidth()
        && current.getHeight() == position.getHeight())
        return;

    widget->setBounds(position);
}

juce::Component* ScriptContentComponent::findWidget(const juce::String& componentName) const
{
    // Widgets carry their component's name.
    for (auto* w : componentWrappers)
        if (auto* c = w->getComponent(); c != nullptr && c->getName() == componentName)
            return c;

    return nullptr;
}

ScriptComponent* ScriptContentComponent::findScriptComponentForWidget(juce::Component* widget) const
{
    // Matches the wrappers' own widgets only. A component nested inside one of them, such as a
    // slider's text box, gives null, so a caller with such a component has to walk up to the
    // widget first.
    for (auto* w : componentWrappers)
        if (w->getComponent() == widget)
            return w->getScriptComponent();

    return nullptr;
}

juce::Component* ScriptContentComponent::getWidgetForScriptComponent(ScriptComponent* component) const
{
    auto* content = contentData.get();

    if (content == nullptr || component == nullptr)
        return nullptr;

    // Goes by the component's name to its slot. An index outside the wrapper list, as after a
    // teardown, gives null instead of a widget.
    const int index = content->getComponentIndex(component->getName());

    if (auto* w = componentWrappers[index])
        return w->getComponent();

    return nullptr;
}

void ScriptContentComponent::addParentMouseListenerToWidgets()
{
    // The true also covers the components inside each widget, so the parent hears of mouse events
    // on nested parts as well.
    if (auto* p = getParentComponent())
        for (auto* w : componentWrappers)
            if (auto* c = w->getComponent())
                c->addMouseListener(p, true);
}

void ScriptContentComponent::setModalPopup(ScriptCreatedComponentWrapper* panelWrapper, bool shouldShow)
{
    // Closing ignores the wrapper that was passed and dismisses whichever panel is modal at the
    // time.
    if (shouldShow)
        modalOverlay.show(panelWrapper);
    else
        modalOverlay.dismiss();
}

void ScriptContentComponent::checkMacroConnections()
{
    auto* proc = getProcessor();
    auto* content = contentData.get();
    auto* mc = proc != nullptr ? proc->getMainController() : nullptr;
    auto* macros = mc != nullptr ? mc->getMacroChain() : nullptr;

    if (macros == nullptr || content == nullptr)
        return;

    // Macro connections are stored by component index, which changes when a script adds or
    // reorders components. The stored name shows this: if a connection made for "Volume" at index
    // 2 now meets "Pan" there, the names differ and the connection is removed.
    for (int i = 0; i < componentWrappers.size(); ++i)
    {
        auto* data = macros->getMacroControlData(macros->getMacroIndexFor(proc, i));

        if (data == nullptr)
            continue;

        auto* connection = data->getParameterWithProcessorAndIndex(proc, i);
        auto* sc = content->getComponentAtIndex(i);

        if (connection == nullptr || sc == nullptr || connection->getParameterName() == sc->getName().toString())
            continue;

        // The component moved to another index: the connection no longer means it.
        const auto storedName = connection->getParameterName();

        for (int k = 0; k < data->getNumParameters(); ++k)
        {
            if (data->getParameter(k)->getParameterName() == storedName)
            {
                // Removing a parameter shifts the ones behind it, so the loop ends here instead of
                // going on with a stale index.
                data->removeParameter(k, juce::sendNotificationAsync);
                break;
            }
        }
    }
}

//==============================================================================
std::unique_ptr<juce::ComponentTraverser> ScriptContentComponent::createKeyboardFocusTraverser()
{
    return std::make_unique<SimpleTraverser>(*this);
}

void ScriptContentComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(backgroundColour));
}

void ScriptContentComponent::paintOverChildren(juce::Graphics& g)
{
    // Drawn above the widgets, and only between the two calls of contentRebuildStateChanged that
    // switch the state on and off.
    if (! rebuildNotifier.isRebuilding())
        return;

    g.fillAll(juce::Colour(rebuildDimColour));
    g.setColour(juce::Colours::white);
    g.setFont(BuiltInTypefaces::sansBold.withHeight(14.0f));
    g.drawText("Rebuilding...", getLocalBounds(), juce::Justification::centred, false);
}

void ScriptContentComponent::resized()
{
    modalOverlay.setBounds(getLocalBounds());

    auto* content = contentData.get();

    // After a change of content, the wrappers still belong to the old one until the next build.
    // Sizing them by index from the new list would mix up components, so this waits for the
    // rebuild.
    if (content == nullptr || contentOf(getScriptProcessor()) != content)
        return;

    for (int i = 0; i < componentWrappers.size() && i < content->getNumComponents(); ++i)
    {
        auto* widget = componentWrappers[i]->getComponent();
        const auto position = content->getComponentAtIndex(i)->getPosition();

        // Only the size is compared: a widget of the right size keeps its place, and one of
        // another size gets its full position. A widget of 100 x 20 is left alone if its component
        // asks for 100 x 20 at any place.
        if (widget != nullptr && widget->getLocalBounds() != position.withZeroOrigin())
            widget->setBounds(position);
    }
}

//==============================================================================
void ScriptContentComponent::changeListenerCallback(SafeChangeBroadcaster* b)
{
    auto* content = contentData.get();

    if (content == nullptr)
        return;

    // The processor is gone, so its values can no longer be read or changed: the view is greyed
    // out as a whole instead of being updated.
    if (getProcessor() == nullptr)
    {
        setEnabled(false);
        return;
    }

    // The processor's own change messages need no work here, as component values and properties
    // have their own ways in.
    if (b == static_cast<SafeChangeBroadcaster*>(getProcessor()))
        return;

    if (auto* sc = dynamic_cast<ScriptComponent*>(b))
    {
        const int index = content->getComponentIndex(sc->getName());

        // Only this one widget is updated. A message that arrives after a teardown finds an empty
        // list, gets a null wrapper and is dropped; the next build reads the current value anyway.
        if (auto* w = componentWrappers[index])
            w->updateValue(sc->getValue());

        return;
    }

    refreshAllComponents();
}

void ScriptContentComponent::scriptWasCompiled(JavascriptProcessor* p)
{
    // The compile message is sent for other script processors too. The cast goes across to the
    // content interface, so the pointer can be compared with the processor this view was made for.
    if (getProcessor() == nullptr || p == nullptr || dynamic_cast<ProcessorWithScriptingContent*>(p) != processor)
        return;

    rebuildNotifier.notify(contentOf(getScriptProcessor()));
}

void ScriptContentComponent::contentWasRebuilt()
{
    rebuildNotifier.notify(contentOf(getScriptProcessor()));
}

void ScriptContentComponent::contentRebuildStateChanged(bool rebuilding)
{
    // The wrappers go before the content replaces its components, so none of them is left pointing
    // at a component that is being removed. The end of the rebuild does not build anything here;
    // contentWasRebuilt does.
    if (rebuilding)
        clearWrappers();

    rebuildNotifier.setRebuilding(rebuilding);
    SafeAsyncCall::callWithDelay(this, [](ScriptContentComponent& c) { c.repaint(); }, 100);
    repaint();
}

bool ScriptContentComponent::performDragAction(int action, ScriptComponent* source, const juce::var& data)
{
    switch (action)
    {
        case Content::RebuildListener::StartDrag:
        {
            // A record that never got its drag going (no functions, no mouse button down) would
            // otherwise block every later drag.
            if (source == nullptr || (currentDragInfo != nullptr && ! currentDragInfo->isStale()))
                return false;

            // The image of an ended drag may still be fading out: its end would be taken for
            // the new drag's end.
            if (currentDragInfo == nullptr && isDragAndDropActive())
                return false;

            // Also replaces a stale record, which is deleted by this assignment.
            currentDragInfo = std::make_unique<ComponentDragInfo>(*this, source, data);

            // The source widget is set before the first paint call below, so the record is
            // complete when the script's paint routine runs. It stays unset if the source has no
            // wrapper in this view.
            for (auto* w : componentWrappers)
                if (w->getScriptComponent() == source)
                    currentDragInfo->sourceWidget = w->getComponent();

            currentDragInfo->callPaintRoutine();
            return true;
        }
        case Content::RebuildListener::RepaintDrag:
            // Without a drag there is no image to refresh.
            if (currentDragInfo == nullptr)
                return false;

            currentDragInfo->callPaintRoutine();
            return true;
        case Content::RebuildListener::QueryDragTarget:
        {
            if (currentDragInfo == nullptr)
                return false;

            // Written back even when no target is found, so the script's object does not keep the
            // name from an earlier query. If the script passed something other than an object,
            // only the returned flag tells the result.
            juce::var name;
            const bool found = currentDragInfo->updateTarget(false, name);

            // The answer goes into the object the script handed over.
            if (auto* obj = data.getDynamicObject())
                obj->setProperty("target", name);

            return found;
        }
        default: return false;
    }
}

bool ScriptContentComponent::isInterestedInDragSource(const SourceDetails&)
{
    if (! isDragAndDropActive() || currentDragInfo == nullptr)
        return false;

    return currentDragInfo->targetChanged() ? currentDragInfo->checkValid(true) : currentDragInfo->checkValid(false);
}

void ScriptContentComponent::itemDropped(const SourceDetails&)
{
    if (! isDragAndDropActive() || currentDragInfo == nullptr)
        return;

    // The record is finished and deleted here, so the dragOperationEnded that follows a drop finds
    // none and does not finish the drag a second time.
    currentDragInfo->finish();
    currentDragInfo.reset();
}

void ScriptContentComponent::dragOperationEnded(const juce::DragAndDropTarget::SourceDetails&)
{
    if (currentDragInfo == nullptr)
        return;

    // Reached with a live record when the drag ended without a drop on this view, for example when
    // the mouse was released outside it. The script still gets the end of its drag this way.
    if (! currentDragInfo->isFinished())
        currentDragInfo->finish();

    currentDragInfo.reset();
}

void ScriptContentComponent::processorDeleted(Processor*)
{
    // The content goes with its processor: the wrappers let go of its components first.
    clearWrappers();
}

//==============================================================================
void ScriptContentComponent::makeScreenshot(const juce::File& target, juce::Rectangle<float> area)
{
    // Target and area are captured by value, because the caller's arguments may be gone when the
    // message thread gets here.
    SafeAsyncCall::call(this, [target, area](ScriptContentComponent& c) {
        const auto r = c.writeScreenshot(target, area);

        // The script asked and cannot be answered: the console says why, the old file stays.
        if (r.failed())
            if (auto* p = c.getProcessor(); p != nullptr && p->getMainController() != nullptr)
                p->getMainController()->writeToConsole("Screenshot: " + r.getErrorMessage(), 1, p);
    });
}

juce::Result ScriptContentComponent::writeScreenshot(const juce::File& target, juce::Rectangle<float> area)
{
    ScopedScreenshotRendering rendering;

    const auto scale = juce::Component::getApproximateScaleFactorForComponent(this);
    repaint();

    // The area is in the view's own unscaled coordinates and is cut to what the view shows: 800 x
    // 600 asked of a 600 x 400 view gives 600 x 400. An area wholly outside is empty and fails.
    const auto r = area.toNearestInt().getIntersection(getLocalBounds());

    if (r.isEmpty())
        return juce::Result::fail("The screenshot area is empty");

    // The image has the display's pixel density: an area of 100 x 50 at a scale of 2 becomes 200 x
    // 100 pixels.
    const auto image = createComponentSnapshot(r, true, scale);

    // The picture goes into a temporary file first. On a failed return its destructor deletes it
    // and the target has not been touched, so a half-written image never replaces a good one.
    juce::TemporaryFile temp(target);

    {
        juce::FileOutputStream out(temp.getFile(), 16384);

        if (! out.openedOk())
            return juce::Result::fail("Can't write " + temp.getFile().getFullPathName());

        juce::PNGImageFormat png;

        if (! png.writeImageToStream(image, out))
            return juce::Result::fail("Can't encode the screenshot");

        // Buffered data is written out now, so that a full disk shows up in the status checked
        // next and not unnoticed in the stream's destructor.
        out.flush();

        if (out.getStatus().failed())
            return out.getStatus();
    }

    // Placed after the inner block on purpose: the stream has to be closed first, as some
    // platforms refuse to move a file that is still open.
    if (! temp.overwriteTargetFileWithTemporary())
        return juce::Result::fail("Can't replace " + target.getFullPathName());

    return juce::Result::ok();
}

void ScriptContentComponent::visualGuidesChanged()
{
    // The change may come from a script thread, while components may only be repainted on the
    // message thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
        repaint();
    else
        SafeAsyncCall::call(this, [](ScriptContentComponent& c) { c.repaint(); });
}

//==============================================================================
void ScriptContentComponent::showTextInput(Content::TextInputDataBase::Ptr input)
{
    // Assigned before the test, so a null input also lets go of the previous one.
    currentTextInput = input;

    if (input == nullptr || input->wasShown() || input->isDone())
        return;

    juce::Component* host = this;

    // A parent id that names no widget, or an empty one, leaves the view itself as the host.
    if (auto* named = input->getParentId().isNotEmpty() ? findWidget(input->getParentId()) : nullptr)
        host = named;

    // Marked before it is shown, so the same input coming in again while show runs is turned away
    // by the test above.
    input->markShown();
    input->show(host);
}
} // namespace mivo
