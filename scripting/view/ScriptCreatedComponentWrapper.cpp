#include "scripting/view/ScriptCreatedComponentWrapper.h"

#include "controller/MainController.h"
#include "controller/ScopedTryEngineLock.h"
#include "scripting/components/ComplexDataComponents.h"
#include "scripting/components/ScriptPanel.h"
#include "scripting/view/ScriptedLookAndFeelLaf.h"
#include "scripting/view/AdditionalMouseCallback.h"
#include "scripting/view/ScriptContentComponent.h"
#include "scripting/view/ValuePopup.h"
#include "toolkit/fonts/BuiltInTypefaces.h"
#include "toolkit/notifications/LambdaBroadcaster.h"
// Up into the interface layer: value popups live in the floating tile that hosts the view.
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/widgets/MacroControlledObject.h"

#include <algorithm>

namespace mivo
{
using ScriptComponent = ScriptingApi::Content::ScriptComponent;

namespace
{
ScriptComponent* componentAt(ScriptContentComponent& content, int index)
{
    auto* c = content.getContent();
    return c != nullptr ? c->getComponentAtIndex(index) : nullptr;
}

juce::ValueTree treeOf(ScriptComponent* c)
{
    return c != nullptr ? c->getPropertyValueTree() : juce::ValueTree();
}

UpdateDispatcher* dispatcherOf(ScriptContentComponent& content)
{
    auto* c = content.getContent();
    return c != nullptr ? &c->getUpdateDispatcher() : nullptr;
}

/** Fades the widget out through a proxy, so that hiding it at once does not cut the animation. */
void fadeOut(juce::Component& c, int milliseconds)
{
    juce::Desktop::getInstance().getAnimator().animateComponent(&c, c.getBounds(), 0.0f, milliseconds, true, 1.0, 1.0);
}
} // namespace

namespace
{
/** A bound widget's modulation menu reads what the component's modulation matrix target gives. */
void handOverModulationData(juce::Component* widget, const ScriptingApi::Content::ScriptComponent* sc)
{
    if (auto* bound = dynamic_cast<MacroControlledObject*>(widget); bound != nullptr && sc != nullptr)
    {
        auto data = sc->getModulationPopupData();

        if (bound->getModulationMenuData() != data.get())
            bound->setModulationMenuData(std::move(data));
    }
}
} // namespace

ScriptCreatedComponentWrapper::OwnPropertyListener::OwnPropertyListener(ScriptCreatedComponentWrapper& w, juce::ValueTree tree,
                                                                         UpdateDispatcher* d)
    // A component has a few dozen properties.
    : AsyncValueTreePropertyListener(tree, d, 64),
      owner(w)
{
    deliverUnderScriptLock();
}

void ScriptCreatedComponentWrapper::OwnPropertyListener::handleAsyncPropertyChange(juce::ValueTree& tree, const juce::Identifier& id)
{
    owner.handleAsyncPropertyChange(tree, id);
}

void ScriptCreatedComponentWrapper::OwnPropertyListener::valueTreeParentChanged(juce::ValueTree&)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        owner.contentComponent.updateWidgetParent(owner);
    else
        SafeAsyncCall::call(&owner, [](ScriptCreatedComponentWrapper& w) { w.contentComponent.updateWidgetParent(w); });
}

ScriptCreatedComponentWrapper::ScriptCreatedComponentWrapper(ScriptContentComponent& content, ScriptComponent* sc, int componentIndex)
    : contentComponent(content),
      scriptComponent(sc),
      index(componentIndex)
{
    jassert(sc != nullptr);

    if (sc == nullptr)
        return;

    // The content component routes the property changes and requests of the components in its
    // list, listening to each component once rather than once per build.
    if (index < 0)
    {
        ownPropertyListener = std::make_unique<OwnPropertyListener>(*this, treeOf(sc), dispatcherOf(content));
        listensToRequests = true;
        sc->addZLevelListener(this);
        sc->repaintBroadcaster.addListener(*this, [](ScriptCreatedComponentWrapper& w, bool) { w.repaintRequested(); }, false);
        sc->fadeBroadcaster.addListener(*this, [](ScriptCreatedComponentWrapper& w, bool visible, int ms) {
            w.fadeRequested(visible, ms);
        }, false);
    }

    if (auto* complex = dynamic_cast<ScriptingApi::Content::ComplexDataScriptComponent*>(sc))
        complex->getSourceBroadcaster().registerSourceListener(this);
}

ScriptCreatedComponentWrapper::ScriptCreatedComponentWrapper(ScriptContentComponent& content, ScriptComponent* sc)
    : ScriptCreatedComponentWrapper(content, sc, -1)
{
}

ScriptCreatedComponentWrapper::ScriptCreatedComponentWrapper(ScriptContentComponent& content, int componentIndex)
    : ScriptCreatedComponentWrapper(content, componentAt(content, componentIndex), componentIndex)
{
}

ScriptCreatedComponentWrapper::~ScriptCreatedComponentWrapper()
{
    ownPropertyListener.reset();
    additionalMouseCallbacks.clear();

    if (listensToFocus)
        juce::Desktop::getInstance().removeFocusChangeListener(this);

    if (component != nullptr)
    {
        if (localLookAndFeel != nullptr && &component->getLookAndFeel() == localLookAndFeel.get())
            component->setLookAndFeel(nullptr);

        component->removeKeyListener(this);
    }

    if (scriptComponent != nullptr)
    {
        if (listensToRequests)
        {
            scriptComponent->removeZLevelListener(this);
            scriptComponent->repaintBroadcaster.removeListener(*this);
            scriptComponent->fadeBroadcaster.removeListener(*this);
        }

        if (auto* complex = dynamic_cast<ScriptingApi::Content::ComplexDataScriptComponent*>(scriptComponent.get()))
            complex->getSourceBroadcaster().unregisterSourceListener(this);
    }

    valuePopup.reset();
    masterReference.clear();
    scriptComponent = nullptr;
    valuePopupHandler.stopTimer();
    component.reset(); // before the look-and-feel it may still point to
    localLookAndFeel.reset();
}

//==============================================================================
void ScriptCreatedComponentWrapper::setWidget(std::unique_ptr<juce::Component> widget)
{
    additionalMouseCallbacks.clear();
    component = std::move(widget);

    if (component != nullptr && scriptComponent != nullptr)
        for (const auto& entry : scriptComponent->getMouseListeners())
            additionalMouseCallbacks.add(new AdditionalMouseCallback(scriptComponent.get(), component.get(), entry));
}

void ScriptCreatedComponentWrapper::applyInitialState()
{
    jassert(component != nullptr); // every wrapper shows its component with a widget

    if (component == nullptr || scriptComponent == nullptr)
        return;

    const auto name = scriptComponent->getName().toString();
    component->setName(name);
    component->setComponentID(name);

    if (scriptComponent->hasKeyPressCallback())
    {
        component->addKeyListener(this);
        component->setWantsKeyboardFocus(true);

        if (! listensToFocus)
        {
            juce::Desktop::getInstance().addFocusChangeListener(this);
            listensToFocus = true;
        }
    }

    {
        const juce::ScopedValueSetter<bool> initialPass(applyingInitialState, true);

        juce::var storage;

        for (int i = 0, n = scriptComponent->getNumIds(); i < n; ++i)
            if (i != ScriptComponent::parentComponent && isAppliedInInitialPass(i))
                updateComponent(i, scriptComponent->readScriptObjectProperty(i, storage));
    }

    // Visibility and bounds once, not once per property of each.
    contentComponent.updateWidgetVisibility(*this);
    contentComponent.updateWidgetBounds(*this);

    if (juce::MouseCursor cursor; findMouseCursor(scriptComponent.get(), cursor))
        component->setMouseCursor(cursor);

    // A new widget has no modulation data yet: it needs the component's only when there is some.
    if (scriptComponent->getModulationPopupData() != nullptr)
        handOverModulationData(component.get(), scriptComponent.get());

    installLocalLookAndFeel();
}

namespace
{
bool hasDrawnSegment(const juce::Path& path)
{
    for (juce::Path::Iterator it(path); it.next();)
        if (it.elementType == juce::Path::Iterator::lineTo || it.elementType == juce::Path::Iterator::quadraticTo
            || it.elementType == juce::Path::Iterator::cubicTo)
            return true;

    return false;
}
} // namespace

bool ScriptCreatedComponentWrapper::findMouseCursor(const ScriptComponent* c, juce::MouseCursor& cursor)
{
    constexpr int iconSize = 80;
    constexpr int numStandardCursors = 20;

    for (; c != nullptr; c = c->getParentScriptComponent())
    {
        auto* panel = dynamic_cast<const ScriptingApi::Content::ScriptPanel*>(c);

        if (panel == nullptr)
            continue;

        const auto info = panel->getCursorState();

        if (hasDrawnSegment(info.path))
        {
            juce::Image icon(juce::Image::ARGB, iconSize, iconSize, true);
            juce::Graphics g(icon);
            auto p = info.path;
            p.scaleToFit(0.0f, 0.0f, (float) iconSize, (float) iconSize, true);
            g.setColour(info.colour);
            g.fillPath(p);
            cursor = juce::MouseCursor(icon, juce::roundToInt(info.hitPoint.x * (float) iconSize),
                                       juce::roundToInt(info.hitPoint.y * (float) iconSize));
            return true;
        }

        if (info.standardCursor >= 0 && info.standardCursor < numStandardCursors)
        {
            cursor = juce::MouseCursor((juce::MouseCursor::StandardCursorType) info.standardCursor);
            return true;
        }
    }

    return false;
}

void ScriptCreatedComponentWrapper::installLocalLookAndFeel()
{
    auto laf = ScriptingObjects::ScriptedLookAndFeel::LocalLaf::createFor(scriptComponent->getLocalLookAndFeelObject());

    if (laf == nullptr)
    {
        if (localLookAndFeel != nullptr)
        {
            if (&component->getLookAndFeel() == localLookAndFeel.get())
                component->setLookAndFeel(nullptr);

            localLookAndFeel.reset();
        }

        return;
    }

    if (localLookAndFeel != nullptr && &component->getLookAndFeel() == localLookAndFeel.get())
        component->setLookAndFeel(nullptr);

    localLookAndFeel = std::move(laf);
    component->setLookAndFeel(localLookAndFeel.get());
}

void ScriptCreatedComponentWrapper::applyDataEditorLookAndFeel(ComplexDataUIBase::EditorBase& editor,
                                                               const std::function<bool(juce::LookAndFeel*)>& drawsEditor)
{
    if (auto* l = findDataEditorLookAndFeel(drawsEditor))
        editor.setSpecialLookAndFeel(l, false);
}

juce::LookAndFeel* ScriptCreatedComponentWrapper::findDataEditorLookAndFeel(const std::function<bool(juce::LookAndFeel*)>& drawsEditor)
{
    if (localLookAndFeel != nullptr && drawsEditor(localLookAndFeel.get()))
        return localLookAndFeel.get();

    auto* mc = scriptComponent != nullptr ? scriptComponent->getController() : nullptr;

    if (mc == nullptr)
        return nullptr;

    // The same shared look the engine's other widgets of this controller draw with.
    auto& shared = mc->getOrCreateWidgetLookAndFeel(
        [mc] { return std::make_unique<ScriptingObjects::ScriptedLookAndFeel::Laf>(mc); });

    return drawsEditor(&shared) ? &shared : nullptr;
}

//==============================================================================
void ScriptCreatedComponentWrapper::updateComponent(int propertyIndex, const juce::var&)
{
    if (applyingInitialState)
        return;

    switch (propertyIndex)
    {
        case ScriptComponent::visible:
        case ScriptComponent::enabled:
            contentComponent.updateWidgetVisibility(*this);
            break;
        case ScriptComponent::x:
        case ScriptComponent::y:
        case ScriptComponent::width:
        case ScriptComponent::height:
            contentComponent.updateWidgetBounds(*this);
            break;
        case ScriptComponent::parentComponent:
            contentComponent.updateWidgetParent(*this);
            break;
        default:
            break;
    }
}

juce::Point<int> ScriptCreatedComponentWrapper::getValuePopupPosition(juce::Rectangle<int>) const
{
    return {};
}

void ScriptCreatedComponentWrapper::updateComplexDataConnection()
{
    auto* complex = dynamic_cast<ScriptingApi::Content::ComplexDataScriptComponent*>(scriptComponent.get());
    auto* editor = dynamic_cast<ComplexDataUIBase::EditorBase*>(component.get());

    if (complex != nullptr && editor != nullptr)
        editor->bindDataObject(complex->getCurrentDataObject());
}

void ScriptCreatedComponentWrapper::handleAsyncPropertyChange(juce::ValueTree& tree, const juce::Identifier& id)
{
    if (scriptComponent == nullptr || tree != scriptComponent->getPropertyValueTree())
        return;

    ++numAsyncPropertyUpdates;

    const int propertyIndex = scriptComponent->getIndexForProperty(id);
    const auto value = propertyIndex >= 0 ? tree.getProperty(id, scriptComponent->getScriptObjectProperty(propertyIndex))
                                          : tree.getProperty(id);
    updateComponent(propertyIndex, value);
}

namespace
{
constexpr int widgetWriteRetryMs = 10;
} // namespace

void ScriptCreatedComponentWrapper::setPropertyFromWidget(int propertyIndex, const juce::var& value, bool notify)
{
    auto it = std::find_if(pendingWidgetWrites.begin(), pendingWidgetWrites.end(),
                           [propertyIndex](const PendingWrite& w) { return w.index == propertyIndex; });

    if (it != pendingWidgetWrites.end())
        *it = { propertyIndex, value, notify };
    else
        pendingWidgetWrites.push_back({ propertyIndex, value, notify });

    writePendingWidgetProperties();
}

void ScriptCreatedComponentWrapper::writePendingWidgetProperties()
{
    if (scriptComponent == nullptr || pendingWidgetWrites.empty())
    {
        pendingWidgetWrites.clear();
        return;
    }

    // The message thread never waits for a script: one holding the lock may wait for it.
    const ScopedTryEngineLockIfAny sl(scriptComponent->getController(), LockHelpers::ScriptLock);

    if (sl.wasRefused())
    {
        if (! writeRetry.isTimerRunning())
            writeRetry.startTimer(widgetWriteRetryMs);

        return;
    }

    auto writes = std::move(pendingWidgetWrites);
    pendingWidgetWrites.clear();

    for (const auto& w : writes)
        scriptComponent->setScriptObjectProperty(w.index, w.value, w.notify);
}

juce::Font ScriptCreatedComponentWrapper::chooseFont(MainController* mc, const juce::String& name, const juce::String& style,
                                                     float size)
{
    if (name == "Oxygen" || name == "Default")
    {
        const auto global = (mc != nullptr ? mc->getGlobalFont() : BuiltInTypefaces::sansRegular.withHeight(size)).withHeight(size);
        return style == "Bold" ? getBuiltInBoldFont(global) : getBuiltInPlainFont(global);
    }

    if (name == "Source Code Pro")
        return PlatformFonts::getCodeFont(size);

    auto f = mc != nullptr ? mc->getFontByName(name, size) : juce::Font(PlatformFonts::resolveFamilyName(name), size, juce::Font::plain);
    // Only asked-for styles touch the font: a loaded typeface keeps its own face otherwise.
    if (style.containsIgnoreCase("Bold"))
        f.setBold(true);

    if (style.containsIgnoreCase("Italic"))
        f.setItalic(true);

    return f;
}

//==============================================================================
juce::Component* ScriptCreatedComponentWrapper::findPopupHost() const
{
    return component != nullptr ? component->findParentComponentOfClass<FloatingTile>() : nullptr;
}

void ScriptCreatedComponentWrapper::showValuePopup()
{
    auto* host = findPopupHost();

    if (host == nullptr)
        return;

    valuePopup.reset();
    valuePopupHandler.stopTimer();
    valuePopup = std::make_unique<ValuePopup>(*this);
    host->addAndMakeVisible(*valuePopup);

    if (auto* mc = scriptComponent != nullptr ? scriptComponent->getController() : nullptr)
        valuePopup->setFont(mc->getFontByName("Default", 14.0f).withHeight(14.0f));

    valuePopup->setAlwaysOnTop(true);
    updatePopupPosition();
}

void ScriptCreatedComponentWrapper::updatePopupPosition()
{
    if (valuePopup == nullptr || component == nullptr)
        return;

    auto* host = findPopupHost();

    if (host == nullptr)
        return;

    const auto bounds = host->getLocalArea(component.get(), component->getLocalBounds());
    const auto topLeft = getValuePopupPosition(bounds);
    valuePopup->setBounds(topLeft.x, topLeft.y, valuePopup->getWidth(), valuePopup->getHeight());
}

void ScriptCreatedComponentWrapper::ValuePopupHandler::timerCallback()
{
    auto* widget = parent.getComponent();

    if (widget == nullptr)
        return;

    if (auto* popup = parent.valuePopup.get())
    {
        if (popup->isShowing())
            fadeOut(*popup, popupHidingDelayMs);

        popup->setVisible(false);

        if (auto* host = parent.findPopupHost())
        {
            host->removeChildComponent(popup);
            parent.valuePopup.reset();
            stopTimer();
        }

        return;
    }

    stopTimer();
}

//==============================================================================
void ScriptCreatedComponentWrapper::onZLevelChange(int newLevel)
{
    juce::Component::SafePointer<juce::Component> widget(component.get());

    juce::MessageManager::callAsync([widget, newLevel] {
        auto* c = widget.getComponent();

        if (c == nullptr)
            return;

        c->setAlwaysOnTop(newLevel == 3);

        if (newLevel == 2)
            c->toFront(false);
        else if (newLevel == 0)
            c->toBack();
    });
}

void ScriptCreatedComponentWrapper::repaintRequested()
{
    handOverModulationData(component.get(), scriptComponent.get());

    if (component != nullptr)
        component->repaint();
}

void ScriptCreatedComponentWrapper::onFocusRelease()
{
    if (! hasFocus)
        return;

    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        focused->giveAwayKeyboardFocus();
}

void ScriptCreatedComponentWrapper::onFocusRequest()
{
    if (component != nullptr)
        component->grabKeyboardFocus();
}

void ScriptCreatedComponentWrapper::globalFocusChanged(juce::Component* focused)
{
    const bool now = component != nullptr && focused == component.get();

    if (now != hasFocus)
    {
        hasFocus = now;

        if (scriptComponent != nullptr)
            scriptComponent->sendFocusChange(now);
    }
}

bool ScriptCreatedComponentWrapper::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    return scriptComponent != nullptr && scriptComponent->createKeyEventObject(toKeyEvent(key));
}

ScriptingApi::Content::ScriptComponent::KeyEvent ScriptCreatedComponentWrapper::toKeyEvent(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return { key.getTextCharacter(), key.getKeyCode(), key.getTextDescription(),
             mods.isShiftDown(), mods.isCommandDown(), mods.isAltDown() };
}

void ScriptCreatedComponentWrapper::dataSourceReplaced(ComplexDataUIBase*, ComplexDataUIBase*)
{
    SafeAsyncCall::call(this, [](ScriptCreatedComponentWrapper& w) { w.updateComplexDataConnection(); });
}

void ScriptCreatedComponentWrapper::fade(bool shouldBeVisible, int milliseconds)
{
    if (component == nullptr)
        return;

    component->repaint();

    if (shouldBeVisible)
    {
        juce::Desktop::getInstance().getAnimator().fadeIn(component.get(), milliseconds);
        return;
    }

    if (component->isShowing() && milliseconds > 0)
        fadeOut(*component, milliseconds);

    component->setVisible(false);
}
} // namespace mivo
