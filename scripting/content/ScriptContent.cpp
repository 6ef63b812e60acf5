#include "scripting/content/ScriptContent.h"

#include "scripting/content/ContentHelpers.h"
#include "scripting/content/ContentIds.h"
#include "scripting/content/ContentServices.h"
#include "controller/MainController.h"
#include "controller/automation/MacroControlBroadcaster.h"
#include "modules/core/Processor.h"
#include "scripting/api/ScriptValueConverters.h"
#include "scripting/components/ComplexDataComponents.h"
#include "scripting/components/DefaultComponentSize.h"
#include "scripting/components/ScriptFloatingTileComponent.h"
#include "scripting/components/ScriptImage.h"
#include "scripting/components/ScriptPanel.h"
#include "scripting/components/ScriptViewport.h"
#include "scripting/components/ScriptWebViewComponent.h"
#include "scripting/components/ValueControls.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "toolkit/valuetree/ValueTreeConverters.h"
#include "scripting/interpreter/nodes/NumberAccess.h"
#include "toolkit/identifiers/IdentifierTable.h"
#include "toolkit/lookandfeel/DeviceTypes.h"
#include "toolkit/identifiers/StaticIdentifier.h"
#include "toolkit/text/CheckedText.h"
#include "toolkit/text/RegexHelpers.h"

#include <atomic>
#include <cstring>
#include <typeinfo>

namespace mivo::ScriptingApi
{
using juce::Identifier;
using juce::var;

namespace
{
Content* contentOf(const var::NativeFunctionArgs& a)
{
    return dynamic_cast<Content*>(a.thisObject.getObject());
}

var arg(const var::NativeFunctionArgs& a, int i)
{
    return i < a.numArguments ? a.arguments[i] : var::undefined();
}

// Scripts name the same components again and again (add, then get, in every instance).
Identifier nameArg(const var::NativeFunctionArgs& a)
{
    return IdentifierTable::get(arg(a, 0).toString());
}

/** The name argument as an identifier. A script sets the properties of the component it has just
    made, whose name it gives as a text of its own: the newest component's name is compared first,
    as the pool's search for an identifier hashes the text under a lock. */
Identifier newestOrNamed(const Content& c, const var::NativeFunctionArgs& a)
{
    if (a.numArguments > 0 && c.getNumComponents() > 0)
    {
        const auto& newest = c.getComponentAtIndex(c.getNumComponents() - 1)->getName();

        if (const auto* text = NumberAccess::readText(a.arguments[0]))
        {
            // The component's own name (getId()) is the pooled text itself.
            const auto* chars = text->getCharPointer().getAddress();
            const auto* name = newest.getCharPointer().getAddress();

            if (newest.isValid() && (chars == name || std::strcmp(chars, name) == 0))
                return newest;
        }
    }

    return nameArg(a);
}

template <class T>
var addFromScript(const var::NativeFunctionArgs& a, bool positionAlwaysGiven)
{
    auto* c = contentOf(a);

    if (c == nullptr)
        return {};

    const bool hasPosition = positionAlwaysGiven || a.numArguments != 1;
    const int x = hasPosition ? (int) arg(a, 1) : 0;
    const int y = hasPosition ? (int) arg(a, 2) : 0;
    return var(c->addComponent<T>(nameArg(a), x, y));
}

/** Compared by bytes, which the UTF-8 form makes the same as comparing the characters. */
bool sameText(const juce::String& text, const juce::String& key) noexcept
{
    const auto* a = text.getCharPointer().getAddress();
    const auto* b = key.getCharPointer().getAddress();
    return a == b || std::strcmp(a, b) == 0;
}

/** Whether the child's "id" reads as the text. A text is read where it stands: a restore asks
    for every control, and a copy would change the text's reference count twice. */
bool hasId(const juce::ValueTree& child, const juce::String& key)
{
    const auto* v = child.getPropertyPointer(ContentIds::id);

    if (v == nullptr)
        return key.isEmpty();

    if (const auto* text = NumberAccess::readText(*v))
        return sameText(*text, key);

    return sameText(v->toString(), key);
}

// The children of a state tree by their "id", the first one of each id. A state usually lists the
// saved components in their own order: while every lookup finds its child at the next position
// (component names are unique, so no earlier child can carry the same id), no index is built.
struct ChildrenById
{
    explicit ChildrenById(const juce::ValueTree& tree) : parent(tree), numChildren(tree.getNumChildren()) {}

    /** The child where the next state usually stands; invalid once the order broke. */
    juce::ValueTree guessNext() const { return inOrder && next < numChildren ? parent.getChild(next) : juce::ValueTree(); }

    /** True when the guess is the state of that id, and the next guess moves on; after a wrong
        guess every lookup goes through the index. */
    bool confirm(const juce::ValueTree& guess, const juce::String& key)
    {
        if (inOrder && guess.isValid() && hasId(guess, key))
        {
            ++next;
            return true;
        }

        inOrder = false;
        return false;
    }

    /** The child with that id by the index, or an invalid tree when there is none. */
    juce::ValueTree findIndexed(const juce::String& key)
    {
        if (indices == nullptr)
        {
            indices = std::make_unique<juce::HashMap<juce::String, int>>();

            for (int i = 0; i < numChildren; ++i)
            {
                const auto childId = parent.getChild(i).getProperty(ContentIds::id).toString();

                if (! indices->contains(childId))
                    indices->set(childId, i);
            }
        }

        return indices->contains(key) ? parent.getChild((*indices)[key]) : juce::ValueTree();
    }

    juce::ValueTree find(const juce::Identifier& name)
    {
        auto guess = guessNext();
        return confirm(guess, name.toString()) ? guess : findIndexed(name.toString());
    }

    juce::ValueTree parent;
    const int numChildren;
    // Made at the first lookup out of order: a state in order needs none.
    std::unique_ptr<juce::HashMap<juce::String, int>> indices;
    int next = 0;
    bool inOrder = true;
};

/** Whether the calling thread is one of the controller's audio threads, as the components ask. */
bool isAudioThread(const ProcessorWithScriptingContent* p)
{
    auto* mc = p != nullptr ? p->getContentController() : nullptr;
    return mc != nullptr && mc->getKillStateHandler().isAudioThread();
}

/** Whether a property stands and reads as a text that is not empty; a text is read in place. */
bool hasText(const juce::var* v)
{
    if (v == nullptr)
        return false;

    if (const auto* text = NumberAccess::readText(*v))
        return text->isNotEmpty();

    return v->toString().isNotEmpty();
}

/** A component as a restore left it: whether it is saved in presets, whether the tree holds a
    state for it and the stored value as its control callback gets it: a number in `number`,
    anything else (a label's text, an object) in the list of stored values at `storedIndex`. */
struct RestoredState
{
    Content::ScriptComponent* component = nullptr;
    bool saveInPreset = false;
    bool found = false;
    bool isLabel = false;
    bool isNumber = false;
    bool changeMessageOwed = false;
    int storedIndex = -1;
    double number = 0.0;
};

/** The states of one restore, in component order, and the values that are not numbers. */
struct RestoredStates
{
    std::vector<RestoredState> states;
    juce::Array<var> stored;
};

/** The component takes its state, or its default when the tree holds none (an invalid child); a
    state with an empty "type" leaves the component as it is. With values, the stored value is
    kept for the control callback. */
void restoreState(Content::ScriptComponent& c, RestoredState& s, juce::Array<var>& stored, const juce::ValueTree& child,
                  bool withValues, bool onAudioThread)
{
    if (! child.isValid())
    {
        c.restoreDefaultValue();
        return;
    }

    // The value controls restore a number by setting it (a slider its range as well); none of
    // them keeps a text.
    const auto& type = typeid(c);
    const bool isSlider = type == typeid(Content::ScriptSlider);
    const bool isValueControl = isSlider || type == typeid(Content::ScriptButton) || type == typeid(Content::ScriptComboBox);

    s.found = true;
    s.isLabel = ! isValueControl && c.hasTextValue();
    const auto* v = child.getPropertyPointer(ContentIds::value);

    // What the conversion gives for anything but a text, without a var on the way: a number is
    // converted once for the component and its callback, a plain one read straight from the var.
    PlainNumber plain;
    const bool isPlainNumber = v != nullptr && NumberAccess::read(*v, plain);
    const bool storedAsNumber = isPlainNumber || v == nullptr || ! v->isString();

    if (storedAsNumber)
    {
        s.isNumber = ! s.isLabel;
        s.number = (double) ScriptValueHelpers::sanitizeFloat(isPlainNumber ? plain.asDouble() : (v != nullptr ? (double) *v : 0.0));
    }

    if (withValues && ! s.isNumber)
    {
        s.storedIndex = stored.size();
        stored.add(Content::convertStoredValue(v != nullptr ? *v : var(), s.isLabel));
    }

    if (! hasText(child.getPropertyPointer(ContentIds::type)))
        return;

    if (! storedAsNumber)
    {
        // An object is parsed again for the component, which keeps its own copy apart from the
        // callback's.
        c.restoreFromValueTree(child);
        return;
    }

    // A value control's number is set at once, the thread asked once for the restore; the
    // other types restore their own way.
    if (isSlider)
    {
        auto& slider = static_cast<Content::ScriptSlider&>(c);
        s.changeMessageOwed = slider.setNumberLeavingMessage(s.number, onAudioThread);

        // Its type, id and value all stand here: a state of three properties holds no range.
        slider.restoreRange(child, v != nullptr && child.getNumProperties() == 3);
    }
    else if (isValueControl)
        s.changeMessageOwed = c.setNumberLeavingMessage(s.number, onAudioThread);
    else
        c.restoreFromState(child, s.number);
}

/** Every saved component takes its state as it is found (see restoreState()). */
RestoredStates restoreSavedStates(const juce::ReferenceCountedArray<Content::ScriptComponent>& components,
                                  const juce::ValueTree& tree, bool withValues, bool onAudioThread)
{
    ChildrenById children(tree);
    RestoredStates restored;
    restored.states.resize((size_t) components.size());
    bool anyMessageOwed = false;

    for (int i = 0; i < components.size(); ++i)
    {
        auto* c = components.getObjectPointerUnchecked(i);
        auto& s = restored.states[(size_t) i];
        s.component = c;
        s.saveInPreset = c->getRestoreFlags().saveInPreset;

        if (! s.saveInPreset)
            continue;

        // The state in its usual place is used where it stands, without a copy of the tree.
        const auto& key = c->getName().toString();
        auto child = children.guessNext();

        if (! children.confirm(child, key))
            child = children.findIndexed(key);

        restoreState(*c, s, restored.stored, child, withValues, onAudioThread);

        anyMessageOwed = anyMessageOwed || s.changeMessageOwed;
    }

    // The change messages of the numbers set above, after one fence for all of them: a message
    // still on its way is then sure to read the new value, and needs no second one.
    if (anyMessageOwed)
    {
        // The values are atomics, so the thread sanitizer, which follows no fences, has no race
        // to miss here.
        std::atomic_thread_fence(std::memory_order_seq_cst);

        for (const auto& s : restored.states)
            if (s.changeMessageOwed)
                s.component->sendChangeMessageUnlessPending();
    }

    return restored;
}

void setExistingPosition(Content::ScriptComponent& c, int x, int y)
{
    c.setScriptObjectProperty(Content::ScriptComponent::Properties::x, x, false);
    c.setScriptObjectProperty(Content::ScriptComponent::Properties::y, y, false);
}
} // namespace

//==============================================================================
Content::Content(ProcessorWithScriptingContent* p)
    : ScriptingObject(p != nullptr ? p->getContentScriptOwner() : nullptr),
      processor(p)
{
    if (auto* mc = p != nullptr ? p->getContentController() : nullptr)
        sharedDispatcher = mc->getGlobalUIUpdater();

    contentPropertyData = p != nullptr ? p->getContentPropertiesForDevice() : juce::ValueTree();

    if (! contentPropertyData.isValid())
        contentPropertyData = juce::ValueTree("ContentProperties");

    nodeIndex.setTree(contentPropertyData);
    registerScriptFunctions();
}

Content::~Content()
{
    updateWatcher.reset();
    releaseScriptReferences();
    openPopups.clear();
    clearComponents();
    contentPropertyData = juce::ValueTree();
    nodeIndex.setTree({});
    masterReference.clear();
    rebuildBroadcaster.cancelPendingUpdate();
}

const juce::Array<Identifier>& Content::getNumericPropertyIds()
{
    static const juce::Array<Identifier> ids { "x", "y", "width", "height", "min", "max", "stepSize", "middlePosition",
                                               "defaultValue", "numStrips", "scaleFactor", "mouseSensitivity",
                                               "radioGroup", "fontSize", "FontSize", "sliderAmount", "alpha", "offset",
                                               "scale", "borderSize", "borderRadius" };
    return ids;
}

UpdateDispatcher& Content::getUpdateDispatcher()
{
    if (auto* d = sharedDispatcher.get())
        return *d;

    // No controller, or it is going: the listeners of this content still need one that lives.
    const std::lock_guard<std::mutex> sl(ownDispatcherLock);

    if (ownDispatcher == nullptr)
        ownDispatcher = std::make_unique<UpdateDispatcher>(processor != nullptr ? processor->getContentController() : nullptr);

    return *ownDispatcher;
}

void Content::logError(const juce::String& message) const
{
    reportScriptError(message);
}

//==============================================================================
template <class T>
T* Content::addComponent(const Identifier& componentName, int x, int y)
{
    if (! allowObjectConstruction)
    {
        logError("Tried to add a component after onInit()");
        return nullptr;
    }

    if (auto* existing = getComponentWithName(componentName))
    {
        setExistingPosition(*existing, x, y);
        return dynamic_cast<T*>(existing);
    }

    // The new node joins the tree once the constructor has written its properties, unless a
    // node of that name stands there already: the component then takes that one, as it would
    // find it first, and the new node goes in at once as before, with the position alone.
    const bool buildApart = contentPropertyData.isValid() && ! getValueTreeForComponent(componentName).isValid();

    // A node built apart holds its position and size (ScriptComponent::numBuiltApartProperties),
    // in the order of the properties a component then writes itself.
    juce::ValueTree node = buildApart
                               ? juce::ValueTree(MIVO_STATIC_ID("Component"), { { MIVO_STATIC_ID("type"), T::getStaticObjectName().toString() },
                                                                                { ContentIds::id, componentName.toString() },
                                                                                { MIVO_STATIC_ID("x"), x },
                                                                                { MIVO_STATIC_ID("y"), y },
                                                                                { MIVO_STATIC_ID("width"), DefaultComponentSize<T>::width },
                                                                                { MIVO_STATIC_ID("height"), DefaultComponentSize<T>::height } })
                               : juce::ValueTree(MIVO_STATIC_ID("Component"), { { MIVO_STATIC_ID("type"), T::getStaticObjectName().toString() },
                                                                                { ContentIds::id, componentName.toString() },
                                                                                { MIVO_STATIC_ID("x"), x },
                                                                                { MIVO_STATIC_ID("y"), y } });

    if (buildApart)
    {
        nodeUnderConstruction = node;
        nameUnderConstruction = componentName;
    }
    else if (contentPropertyData.isValid())
        contentPropertyData.appendChild(node, nullptr);

    T* c = nullptr;

    // A panel finds its position in its node.
    if constexpr (std::is_same_v<T, ScriptPanel>)
        c = new T(processor, this, componentName);
    else
        c = new T(processor, this, componentName, x, y);

    if (buildApart)
    {
        nodeUnderConstruction = {};
        nameUnderConstruction = {};
        contentPropertyData.appendChild(node, nullptr);
    }

    if (c != nullptr)
        c->nodeJoinedContent();

    components.add(c);
    indexComponentName(components.size() - 1);

    if (processor != nullptr)
    {
        const auto saved = processor->getSavedControlValue(componentName);

        if (! saved.isUndefined())
            components.getLast()->setValue(saved);
    }

    return c;
}

template Content::ScriptSlider* Content::addComponent<Content::ScriptSlider>(const Identifier&, int, int);
template Content::ScriptButton* Content::addComponent<Content::ScriptButton>(const Identifier&, int, int);
template Content::ScriptComboBox* Content::addComponent<Content::ScriptComboBox>(const Identifier&, int, int);
template Content::ScriptLabel* Content::addComponent<Content::ScriptLabel>(const Identifier&, int, int);
template Content::ScriptTable* Content::addComponent<Content::ScriptTable>(const Identifier&, int, int);
template Content::ScriptImage* Content::addComponent<Content::ScriptImage>(const Identifier&, int, int);
template Content::ScriptedViewport* Content::addComponent<Content::ScriptedViewport>(const Identifier&, int, int);
template Content::ScriptPanel* Content::addComponent<Content::ScriptPanel>(const Identifier&, int, int);
template Content::ScriptAudioWaveform* Content::addComponent<Content::ScriptAudioWaveform>(const Identifier&, int, int);
template Content::ScriptSliderPack* Content::addComponent<Content::ScriptSliderPack>(const Identifier&, int, int);
template Content::ScriptFloatingTile* Content::addComponent<Content::ScriptFloatingTile>(const Identifier&, int, int);
template Content::ScriptWebView* Content::addComponent<Content::ScriptWebView>(const Identifier&, int, int);

void Content::indexComponentName(int index)
{
    // A later component of a name that exists is never the one a lookup finds.
    const auto& name = components.getObjectPointerUnchecked(index)->getName();

    if (componentNames.find(name) < 0)
        componentNames.set(name, index);
    else
        hasRepeatedNames = true;
}

Content::ScriptComponent* Content::getComponentWithName(const Identifier& componentName) const
{
    const int index = getComponentIndex(componentName);
    return index >= 0 ? components.getObjectPointerUnchecked(index) : nullptr;
}

int Content::getComponentIndex(const Identifier& componentName) const
{
    return componentNames.find(componentName);
}

Content::ScriptComponent* Content::getComponentAtIndex(int index) const
{
    return components.getObjectPointer(index);
}

var Content::getAllComponents(const juce::String& regex) const
{
    juce::Array<var> list;

    for (auto* c : components)
        if (regex == ".*" || matchesRegex(regex, c->getName().toString()))
            list.add(var(c));

    return list;
}

//==============================================================================
void Content::beginInitialization()
{
    // The interface script makes itself the front interface again in every onInit.
    frontInterface = false;
    allowObjectConstruction = true;
    updateWatcher.reset();
    getServices().clearVisualGuides();
}

void Content::endInitialization()
{
    allowObjectConstruction = false;
    initialised = true;
    updateWatcher = std::make_unique<ValueTreeUpdateWatcher>(contentPropertyData, this);
}

void Content::clearComponents()
{
    components.clear();
    componentNames.clear();
    hasRepeatedNames = false;
    callbackArguments.clear();
}

const var& Content::keepCallbackArgument(int index)
{
    auto* c = components.getObjectPointerUnchecked(index);

    if ((size_t) index >= callbackArguments.size())
        callbackArguments.resize((size_t) components.size());

    auto& a = callbackArguments[(size_t) index];
    a = { c, var(c) };
    return a.asVar;
}

void Content::releaseScriptReferences()
{
    initialised = false;

    for (auto* c : components)
    {
        c->dropScriptLinks();
        c->stopPendingWork();

        if (auto* panel = dynamic_cast<ScriptPanel*>(c))
            panel->getDataObject()->clear();
    }
}

void Content::addPanelPopup(ScriptPanel* panel, bool closeOthers)
{
    if (closeOthers)
    {
        for (auto& p : openPopups)
            if (p.get() != panel)
                if (auto* other = dynamic_cast<ScriptPanel*>(p.get()))
                    other->closeAsPopup();

        openPopups.clear();
    }

    openPopups.add(panel);
}

void Content::setPanelTimersSuspended(bool shouldBeSuspended)
{
    std::function<void(ScriptPanel&)> suspend = [&](ScriptPanel& p) {
        p.setSuspended(shouldBeSuspended);

        for (int i = 0; i < p.getNumChildPanels(); ++i)
            suspend(*p.getChildPanel(i));
    };

    for (auto* c : components)
        if (auto* panel = dynamic_cast<ScriptPanel*>(c))
            suspend(*panel);
}

void Content::setWidth(int newWidth)
{
    if (! allowObjectConstruction)
        logError("the width can't be changed after onInit()");
    else if (newWidth > maxWidth)
        logError("Go easy on the width! (1280px is enough)");
    else
        width = newWidth;
}

void Content::setHeight(int newHeight)
{
    if (! allowObjectConstruction)
        logError("the height can't be changed after onInit()");
    else if (newHeight > maxHeight)
        logError("Go easy on the height! (" + juce::String(maxHeight) + "px is enough)");
    else
        height = newHeight;
}

void Content::addRebuildListener(RebuildListener* l)
{
    for (auto& r : rebuildListeners)
        if (r.get() == l)
            return;

    rebuildListeners.add(l);
}

void Content::removeRebuildListener(RebuildListener* l)
{
    rebuildListeners.removeAllInstancesOf(l);
}

void Content::sendRebuildMessage()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm != nullptr && mm->isThisTheMessageThread())
        rebuildBroadcaster.handleAsyncUpdate();
    else
        rebuildBroadcaster.triggerAsyncUpdate();
}

void Content::sendRebuildStateMessage(bool rebuilding)
{
    auto deliver = [rebuilding](Content& c) {
        for (int i = 0; i < c.rebuildListeners.size(); ++i)
        {
            if (auto* l = c.rebuildListeners[i].get())
                l->contentRebuildStateChanged(rebuilding);
            else
                c.rebuildListeners.remove(i--);
        }
    };

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm != nullptr && mm->isThisTheMessageThread())
        deliver(*this);
    else if (mm != nullptr)
        SafeAsyncCall::call(this, deliver);
}

bool Content::sendDragAction(int action, ScriptComponent* source, const juce::var& data)
{
    bool handled = false;

    for (auto& r : rebuildListeners)
        if (auto* l = r.get())
            handled = l->performDragAction(action, source, data) || handled;

    return handled;
}

void Content::removePanelPopup(ScriptPanel* panel)
{
    for (int i = openPopups.size(); --i >= 0;)
        if (openPopups[i].get() == panel)
            openPopups.remove(i);
}

void Content::AsyncRebuildMessageBroadcaster::handleAsyncUpdate()
{
    auto& listeners = parent.rebuildListeners;

    for (int i = 0; i < listeners.size(); ++i)
    {
        if (auto* l = listeners[i].get())
            l->contentWasRebuilt();
        else
            listeners.remove(i--);
    }
}

//==============================================================================
juce::ValueTree Content::getValueTreeForComponent(const Identifier& componentName) const
{
    return nodeIndex.find(componentName.toString());
}

juce::ValueTree Content::getNodeForNewComponent(const Identifier& componentName, bool& isNew) const
{
    isNew = nodeUnderConstruction.isValid() && componentName == nameUnderConstruction;
    return isNew ? nodeUnderConstruction : getValueTreeForComponent(componentName);
}

juce::ValueTree Content::getValueTreeForComponentId(const juce::String& id) const
{
    return nodeIndex.find(id);
}

bool Content::forEach(juce::ValueTree tree, const std::function<bool(juce::ValueTree&)>& visitor)
{
    if (! visitor(tree))
        return false;

    for (auto child : tree)
        if (! forEach(child, visitor))
            return false;

    return true;
}

Content::ScriptComponent* Content::createComponentFromValueTree(const juce::ValueTree& node)
{
    const Identifier type(node[ContentIds::type].toString().isEmpty() ? juce::String("_") : node[ContentIds::type].toString());
    const auto idText = node[ContentIds::id].toString();
    const Identifier componentName = idText.isEmpty() ? Identifier() : Identifier(idText);
    const int x = (int) node[ContentIds::x];
    const int y = (int) node[ContentIds::y];

    if (type == ScriptSlider::getStaticObjectName())
        return new ScriptSlider(processor, this, componentName, x, y, (int) node[ContentIds::width], (int) node[ContentIds::height]);
    if (type == ScriptButton::getStaticObjectName())
        return new ScriptButton(processor, this, componentName, x, y);
    if (type == ScriptLabel::getStaticObjectName())
        return new ScriptLabel(processor, this, componentName, x, y);
    if (type == ScriptComboBox::getStaticObjectName())
        return new ScriptComboBox(processor, this, componentName, x, y);
    if (type == ScriptTable::getStaticObjectName())
        return new ScriptTable(processor, this, componentName, x, y);
    if (type == ScriptSliderPack::getStaticObjectName())
        return new ScriptSliderPack(processor, this, componentName, x, y);
    if (type == ScriptImage::getStaticObjectName())
        return new ScriptImage(processor, this, componentName, x, y);
    if (type == ScriptPanel::getStaticObjectName())
        return new ScriptPanel(processor, this, componentName);
    if (type == ScriptedViewport::getStaticObjectName())
        return new ScriptedViewport(processor, this, componentName, x, y);
    if (type == ScriptAudioWaveform::getStaticObjectName())
        return new ScriptAudioWaveform(processor, this, componentName, x, y);
    if (type == ScriptWebView::getStaticObjectName())
        return new ScriptWebView(processor, this, componentName, x, y);
    if (type == ScriptFloatingTile::getStaticObjectName())
        return new ScriptFloatingTile(processor, this, componentName, x, y);

    return nullptr;
}

void Content::addComponentsFromValueTree(const juce::ValueTree& node)
{
    if (node.hasType(MIVO_STATIC_ID("Component")))
    {
        ScriptComponent::Ptr c = createComponentFromValueTree(node);

        if (c == nullptr)
            return;

        auto* o = new juce::DynamicObject();
        var properties(o);
        o->setProperty("parentComponent", node.getParent()[ContentIds::id].toString());

        for (int i = 0; i < node.getNumProperties(); ++i)
            o->setProperty(node.getPropertyName(i), node.getProperty(node.getPropertyName(i)));

        components.add(c.get());
        indexComponentName(components.size() - 1);

        try
        {
            c->applyPropertyObject(properties);
        }
        catch (const juce::String& message)
        {
            logError(message);
            return;
        }
    }

    for (auto child : node)
        addComponentsFromValueTree(child);
}

void Content::rebuildComponentsFromPropertyTree()
{
    if (isRebuilding)
        return;

    const juce::ScopedValueSetter<bool> svs(isRebuilding, true);
    sendRebuildStateMessage(true);

    const auto saved = exportAsValueTree();
    releaseScriptReferences();
    clearComponents();
    openPopups.clear();
    components.ensureStorageAllocated(contentPropertyData.getNumChildren());

    // The nodes get the components anew: take a copy so creation does not walk a changing tree.
    addComponentsFromValueTree(contentPropertyData);
    restoreFromValueTree(saved);
    sendRebuildMessage();
    sendRebuildStateMessage(false);
}

juce::String Content::setContentPropertyTree(juce::ValueTree newTree, bool rebuild)
{
    updateWatcher.reset();
    contentPropertyData = newTree;
    nodeIndex.setTree(contentPropertyData);
    updateWatcher = std::make_unique<ValueTreeUpdateWatcher>(contentPropertyData, this);

    releaseScriptReferences();
    clearComponents();
    openPopups.clear();

    if (rebuild)
        rebuildComponentsFromPropertyTree();

    return {};
}

void Content::setComponentTreeFromJSON(const Identifier& componentName, const var& json, juce::UndoManager* um)
{
    auto node = getValueTreeForComponent(componentName);
    auto parentNode = node.getParent();

    if (! parentNode.isValid())
        return;

    const int index = parentNode.indexOf(node);
    parentNode.removeChild(node, um);

    auto converted = ValueTreeConverters::convertJSONToComponentTree(juce::Array<var> { json });
    auto newNode = converted.getChild(0);

    if (newNode.isValid())
    {
        converted.removeChild(newNode, nullptr);
        parentNode.addChild(newNode, index, um);
    }
}

void Content::setPropertiesFromJSON(const Identifier& componentName, const var& json)
{
    if (componentName.isNull())
        return;

    // Names are unique unless a property tree repeated one: then every component of it takes them.
    if (! hasRepeatedNames)
    {
        if (auto* c = getComponentWithName(componentName))
            c->applyPropertyObject(json);

        return;
    }

    for (auto* c : components)
        if (c->getName() == componentName)
            c->applyPropertyObject(json);
}

void Content::sanitizeNumericProperties(juce::ValueTree tree)
{
    const auto& ids = getNumericPropertyIds();
    juce::NamedValueSet values;
    bool changed = false;

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto id = tree.getPropertyName(i);
        auto v = tree.getProperty(id);

        if (ids.contains(id))
        {
            const juce::var number((double) ScriptValueHelpers::sanitizeFloat((double) v));
            // The tree's own comparison calls 1e-40 and 0 equal; compare type and bits instead.
            changed = changed || ! v.isDouble() || (double) v != (double) number;
            v = number;
        }

        values.set(id, v);
    }

    if (changed)
    {
        // Set again in the same order, so that "type", "id", "x" and "y" stay first.
        tree.removeAllProperties(nullptr);

        for (const auto& nv : values)
            tree.setProperty(nv.name, nv.value, nullptr);
    }

    for (auto child : tree)
        sanitizeNumericProperties(child);
}

//==============================================================================
juce::ValueTree Content::exportAsValueTree() const
{
    juce::ValueTree v(MIVO_STATIC_ID("Content"));

    for (auto* c : components)
        if ((bool) c->getScriptObjectProperty(ScriptComponent::Properties::saveInPreset))
            v.addChild(c->exportAsValueTree(), -1, nullptr);

    return v;
}

void Content::restoreFromValueTree(const juce::ValueTree& v)
{
    restoreSavedStates(components, v, false, isAudioThread(processor));
}

var Content::convertStoredValue(const var& value, bool keepText)
{
    if (value.isString())
    {
        const auto t = value.toString();

        if (t.startsWith("JSON"))
        {
            var parsed;

            // Stored values come from presets and states: through the checked parser, never JUCE's alone.
            if (CheckedText::parseJson(t.fromFirstOccurrenceOf("JSON", false, false), parsed).wasOk())
                return parsed;

            return {};
        }

        if (keepText)
            return t;
    }

    return (double) ScriptValueHelpers::sanitizeFloat((double) value);
}

void Content::restoreControlValues(const juce::ValueTree& tree)
{
    // The widgets refresh once for the whole restore, not once per control, and the callbacks
    // that run at once share one hold of the script lock.
    ProcessorWithScriptingContent::ScopedChangeBatch batch(processor);
    ProcessorWithScriptingContent::ScopedCallbackBatch callbacks(processor);

    // One lookup per component serves both passes.
    const auto restored = restoreSavedStates(components, tree, true, isAudioThread(processor));
    const auto& saved = restored.states;

    juce::StringArray macroOptions;
    std::unique_ptr<ChildrenById> lateLookup;
    auto* contentProcessor = processor != nullptr ? processor->getContentProcessor() : nullptr;
    auto* contentController = processor != nullptr ? processor->getContentController() : nullptr;
    bool valueSet = false;

    // Decided once: whether the callbacks run here and now. A number for a control that only
    // the script's callback hears of then goes straight to it.
    const auto batched = processor != nullptr ? processor->getBatchedCallbacks() : ProcessorWithScriptingContent::BatchedCallbacks();

    for (int i = 0; i < components.size(); ++i)
    {
        auto* raw = components.getObjectPointerUnchecked(i);
        const auto flags = raw->getRestoreFlags();

        // A control callback may have changed what follows (a component's "saveInPreset", the
        // list itself): the first pass's result serves only the component it was made for.
        if (! flags.saveInPreset)
            continue;

        const RestoredState* known = i < (int) saved.size() && saved[(size_t) i].component == raw && saved[(size_t) i].saveInPreset
                                         ? &saved[(size_t) i]
                                         : nullptr;

        if (batched.runAtOnce && known != nullptr && known->found && known->isNumber && flags.radioGroup == 0
            && ! flags.isPluginParameter && ! flags.hasMacroControl && raw->takesOnlyTheControlCallback())
        {
            // The value set again, as the control path does, if a callback before moved it; a
            // number still in place had its change message sent when the first pass stored it.
            if (! raw->holdsUnheardNumber(known->number))
                raw->setValue(known->number);

            processor->runBatchedControlCallback(batched, getCallbackArgument(i), known->number);
            valueSet = true;
            continue;
        }

        ScriptComponent::Ptr c = raw;
        bool isLabel = false;
        bool isNumber = false;
        double number = 0.0;
        var v;

        if (known != nullptr && known->found)
        {
            isLabel = known->isLabel;
            isNumber = known->isNumber;
            number = known->number;

            if (! isNumber)
                v = restored.stored[known->storedIndex];
        }
        else
        {
            juce::ValueTree lateChild;

            if (known == nullptr)
            {
                if (lateLookup == nullptr)
                    lateLookup = std::make_unique<ChildrenById>(tree);

                lateChild = lateLookup->find(c->getName());
            }

            isLabel = c->hasTextValue();

            if (lateChild.isValid())
                v = convertStoredValue(lateChild[ContentIds::value], isLabel);
            else
            {
                c->restoreDefaultValue();
                v = c->getValue();
            }
        }

        if (processor != nullptr)
        {
            if (isNumber)
            {
                processor->setControlValue(i, (float) number);
                valueSet = true;
            }
            else if (isLabel || v.isObject() || v.isArray())
                processor->controlCallback(c.get(), v);
            else
            {
                processor->setControlValue(i, (float) (double) v);
                valueSet = true;
            }
        }

        // Only a component whose "macroControl" was set can name a macro.
        if (! c->getRestoreFlags().hasMacroControl || contentController == nullptr)
            continue;

        if (macroOptions.isEmpty())
            macroOptions = c->getOptionsFor(ContentIds::macroControl);

        const int k = macroOptions.indexOf(c->getScriptObjectProperty(ScriptComponent::Properties::macroControl).toString());

        if (k >= 1)
        {
            const float lo = (float) c->getScriptObjectProperty(ScriptComponent::Properties::min);
            const float hi = (float) c->getScriptObjectProperty(ScriptComponent::Properties::max);

            // A range without width cannot be normalised: the macro keeps its value.
            if (hi > lo)
            {
                const float normalised = juce::jlimit(0.0f, 1.0f, ((float) (double) c->getValue() - lo) / (hi - lo));

                if (auto* macros = contentController->getMacroChain())
                    macros->setMacroValue(k - 1, normalised * 127.0f, juce::sendNotification);
            }
        }
    }

    // The module's own listeners hear of the new values once.
    if (valueSet && contentProcessor != nullptr)
        contentProcessor->postUpdate();
}

//==============================================================================
juce::File Content::getPresetFile(const juce::String& fileName) const
{
    if (juce::File::isAbsolutePath(fileName))
        return juce::File(fileName);

    if (processor == nullptr)
        return {};

    const auto root = processor->getUserPresetFolder();

    if (root == juce::File() || fileName.isEmpty())
        return {};

    const auto target = root.getChildFile(fileName);

    // A relative name may reach sub-folders but never leave the preset folder.
    if (! target.isAChildOf(root) || fileName.contains("..") || fileName.containsChar('\\'))
        return {};

    return target;
}

bool Content::storeAllControlsAsPreset(const juce::String& fileName)
{
    const auto target = getPresetFile(fileName);

    if (target == juce::File())
    {
        logError(fileName + " is not a valid preset name");
        return false;
    }

    auto state = exportAsValueTree();
    const auto processorId = processor != nullptr && processor->getContentProcessor() != nullptr
                                 ? processor->getContentProcessor()->getId()
                                 : juce::String();
    state.setProperty("Processor", processorId, nullptr);

    juce::XmlElement::TextFormat format;
    format.newLineChars = "\n";

    if (! target.existsAsFile())
    {
        if (target.isDirectory())
            return false;

        juce::ValueTree preset("Preset");
        preset.addChild(state, -1, nullptr);
        target.getParentDirectory().createDirectory();
        return target.replaceWithText(preset.createXml()->toString(format), false, false, "\n");
    }

    auto xml = CheckedText::parseXmlFile(target);

    if (xml == nullptr || ! xml->hasTagName("Preset"))
    {
        logError(target.getFullPathName() + " is not a valid .xml file");
        return false;
    }

    auto preset = juce::ValueTree::fromXml(*xml);
    bool replaced = false;

    for (auto child : preset)
    {
        if (child[ContentIds::processor].toString() == processorId)
        {
            child.copyPropertiesAndChildrenFrom(state, nullptr);
            replaced = true;
            break;
        }
    }

    if (! replaced)
        preset.addChild(state, -1, nullptr);

    juce::TemporaryFile temp(target);

    if (! temp.getFile().replaceWithText(preset.createXml()->toString(format).removeCharacters("\r"), false, false, "\n"))
        return false;

    return temp.overwriteTargetFileWithTemporary();
}

void Content::restoreAllControlsFromPreset(const juce::String& fileName)
{
    juce::ValueTree found;

    if (processor != nullptr)
    {
        const auto collection = processor->getPresetCollection();
        const auto processorId = processor->getContentProcessor() != nullptr ? processor->getContentProcessor()->getId() : juce::String();

        for (auto preset : collection)
        {
            if (preset[ContentIds::fileName].toString() != fileName)
                continue;

            for (auto child : preset)
            {
                if (child[ContentIds::processor].toString() == processorId)
                {
                    found = child;
                    break;
                }
            }
        }
    }

    if (! found.isValid())
        logError("Preset ID not found");

    restoreControlValues(found);
}

//==============================================================================
void Content::registerScriptFunctions()
{
    // Every content has the same functions: they are made once, and each content takes a copy
    // of the whole set at once (one function at a time would search the set and grow it again).
    static const juce::NamedValueSet functions = [] {
        const juce::DynamicObject::Ptr model(new juce::DynamicObject());
        addScriptFunctions(*model);
        return model->getProperties();
    }();

    auto& properties = getProperties();

    if (properties.isEmpty())
        properties = functions;
    else
        for (const auto& f : functions)
            properties.set(f.name, f.value);
}

void Content::addScriptFunctions(juce::DynamicObject& target)
{
    using Args = const var::NativeFunctionArgs&;

    target.setMethod(MIVO_STATIC_ID("addButton"), [](Args a) { return addFromScript<ScriptButton>(a, false); });
    target.setMethod(MIVO_STATIC_ID("addKnob"), [](Args a) { return addFromScript<ScriptSlider>(a, false); });
    target.setMethod(MIVO_STATIC_ID("addLabel"), [](Args a) { return addFromScript<ScriptLabel>(a, false); });
    target.setMethod(MIVO_STATIC_ID("addComboBox"), [](Args a) { return addFromScript<ScriptComboBox>(a, false); });
    target.setMethod(MIVO_STATIC_ID("addTable"), [](Args a) { return addFromScript<ScriptTable>(a, false); });
    target.setMethod(MIVO_STATIC_ID("addImage"), [](Args a) { return addFromScript<ScriptImage>(a, false); });
    target.setMethod(MIVO_STATIC_ID("addViewport"), [](Args a) { return addFromScript<ScriptedViewport>(a, false); });
    target.setMethod(MIVO_STATIC_ID("addPanel"), [](Args a) { return addFromScript<ScriptPanel>(a, false); });
    target.setMethod(MIVO_STATIC_ID("addAudioWaveform"), [](Args a) { return addFromScript<ScriptAudioWaveform>(a, false); });
    target.setMethod(MIVO_STATIC_ID("addSliderPack"), [](Args a) { return addFromScript<ScriptSliderPack>(a, false); });
    target.setMethod(MIVO_STATIC_ID("addFloatingTile"), [](Args a) { return addFromScript<ScriptFloatingTile>(a, true); });
    target.setMethod(MIVO_STATIC_ID("addWebView"), [](Args a) { return addFromScript<ScriptWebView>(a, true); });

    target.setMethod(MIVO_STATIC_ID("setContentTooltip"), [](Args a) -> var {
        if (auto* c = contentOf(a))
            c->tooltip = arg(a, 0).toString();
        return {};
    });
    target.setMethod(MIVO_STATIC_ID("setToolbarProperties"), [](Args) -> var { return {}; });
    target.setMethod(MIVO_STATIC_ID("setHeight"), [](Args a) -> var {
        if (auto* c = contentOf(a))
            c->setHeight((int) arg(a, 0));
        return {};
    });
    target.setMethod(MIVO_STATIC_ID("setWidth"), [](Args a) -> var {
        if (auto* c = contentOf(a))
            c->setWidth((int) arg(a, 0));
        return {};
    });
    // No size limit applies to the front interface.
    static const auto makeFront = [](Content& c, int newWidth, int newHeight) {
        c.width = newWidth;
        c.height = newHeight;
        c.frontInterface = true;

        if (c.processor != nullptr)
            c.processor->makeFrontInterface();
    };

    target.setMethod(MIVO_STATIC_ID("makeFrontInterface"), [](Args a) -> var {
        if (auto* c = contentOf(a))
            makeFront(*c, (int) arg(a, 0), (int) arg(a, 1));
        return {};
    });
    target.setMethod(MIVO_STATIC_ID("makeFullScreenInterface"), [](Args a) -> var {
        if (auto* c = contentOf(a))
        {
            const auto size = getDefaultInterfaceSize();
            makeFront(*c, size.getWidth(), size.getHeight());
        }
        return {};
    });
    target.setMethod(MIVO_STATIC_ID("setName"), [](Args a) -> var {
        if (auto* c = contentOf(a))
            c->name = arg(a, 0).toString();
        return {};
    });
    target.setMethod(MIVO_STATIC_ID("getComponent"), [](Args a) -> var {
        auto* c = contentOf(a);

        if (c == nullptr || a.numArguments != 1)
            return {};

        if (auto* sc = c->getComponentWithName(nameArg(a)))
            return var(sc);

        c->logError("Component with name " + arg(a, 0).toString() + " wasn't found.");
        return {};
    });
    target.setMethod(MIVO_STATIC_ID("getAllComponents"), [](Args a) -> var {
        auto* c = contentOf(a);
        return c != nullptr && a.numArguments == 1 ? c->getAllComponents(arg(a, 0).toString()) : var();
    });
    target.setMethod(MIVO_STATIC_ID("setPropertiesFromJSON"), [](Args a) -> var {
        if (auto* c = contentOf(a))
            c->setPropertiesFromJSON(newestOrNamed(*c, a), arg(a, 1));
        return {};
    });
    target.setMethod(MIVO_STATIC_ID("setValuePopupData"), [](Args a) -> var {
        if (auto* c = contentOf(a))
            c->valuePopupData = arg(a, 0);
        return {};
    });
    target.setMethod(MIVO_STATIC_ID("storeAllControlsAsPreset"), [](Args a) -> var {
        if (auto* c = contentOf(a))
            c->storeAllControlsAsPreset(arg(a, 0).toString());
        return {};
    });
    target.setMethod(MIVO_STATIC_ID("restoreAllControlsFromPreset"), [](Args a) -> var {
        if (auto* c = contentOf(a))
            c->restoreAllControlsFromPreset(arg(a, 0).toString());
        return {};
    });
    target.setMethod(MIVO_STATIC_ID("setUseHighResolutionForPanels"), [](Args a) -> var {
        if (auto* c = contentOf(a))
            c->useHighResolution = (bool) arg(a, 0);
        return {};
    });
    // Registered with a component's arguments; on the container it changes nothing.
    target.setMethod(MIVO_STATIC_ID("setColour"), [](Args a) -> var {
        if (auto* sc = dynamic_cast<ScriptComponent*>(a.thisObject.getObject()))
            sc->setColour((int) arg(a, 0), (int) ContentHelpers::colourFromVar(arg(a, 1)));
        return {};
    });
    target.setMethod(MIVO_STATIC_ID("clear"), [](Args a) -> var {
        if (auto* c = contentOf(a))
            c->clear();
        return {};
    });
    target.setMethod(MIVO_STATIC_ID("isCtrlDown"), [](Args) -> var { return ContentServices::isCtrlDown(); });

    ContentServices::registerFunctions(target);

    // The views answer for a drag a script started: the first view that has one.
    target.setMethod(MIVO_STATIC_ID("getComponentUnderDrag"), [](Args a) -> var {
        if (auto* c = contentOf(a))
        {
            for (auto& r : c->rebuildListeners)
            {
                var answer(new juce::DynamicObject());

                if (auto* l = r.get(); l != nullptr && l->performDragAction(RebuildListener::QueryDragTarget, nullptr, answer))
                    return answer["target"].toString();
            }
        }
        return juce::String();
    });
    target.setMethod(MIVO_STATIC_ID("refreshDragImage"), [](Args a) -> var {
        if (auto* c = contentOf(a))
            for (auto& r : c->rebuildListeners)
                if (auto* l = r.get(); l != nullptr && l->performDragAction(RebuildListener::RepaintDrag, nullptr, {}))
                    return true;
        return false;
    });
}
} // namespace mivo::ScriptingApi
