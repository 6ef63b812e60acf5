#include "scripting/components/ScriptPanel.h"

#include "scripting/api/ScriptValueConverters.h"
#include "scripting/content/ProcessorWithScriptingContent.h"

namespace mivo::ScriptingApi
{
using juce::Identifier;
using juce::var;

Content::ScriptPanel::ScriptPanel(ProcessorWithScriptingContent* p, Content* c, const Identifier& name)
    : ScriptComponent(p, c, name, 1)
{
    initPanel();
}

Content::ScriptPanel::ScriptPanel(ScriptPanel* parentPanel)
    : ScriptComponent(parentPanel->getParentContent()->getProcessorWithContent(), parentPanel->getParentContent(), {}, 1),
      parentRef(parentPanel),
      attached(false)
{
    initPanel();
}

Content::ScriptPanel::~ScriptPanel()
{
    // The children go with this panel and must not notify it while it is half destroyed.
    masterReference.clear();

    if (auto* p = parentRef.get())
        p->sendSubComponentChange(this, false);

    closeTimer();
    timerFunction.reset();
    childPanels.clear();
}

void Content::ScriptPanel::initPanel()
{
    for (auto id : { "borderSize", "borderRadius", "opaque", "allowDragging", "allowCallbacks", "popupMenuItems",
                     "popupOnRightClick", "popupMenuAlign", "selectedPopupIndex", "stepSize", "enableMidiLearn",
                     "holdIsRightClick", "isPopupPanel", "bufferToImage" })
        addPropertyId(id);

    setDefaultValue(borderSize, 2.0);
    setDefaultValue(borderRadius, 6.0);
    setDefaultValue(opaque, false);
    setDefaultValue(allowDragging, 0);
    setDefaultValue(allowCallbacks, "No Callbacks");
    setDefaultValue(popupMenuItems, "");
    setDefaultValue(popupOnRightClick, true);
    setDefaultValue(popupMenuAlign, false);
    setDefaultValue(selectedPopupIndex, -1);
    setDefaultValue(stepSize, 0.0);
    setDefaultValue(enableMidiLearn, false);
    setDefaultValue(holdIsRightClick, true);
    setDefaultValue(isPopupPanel, false);
    setDefaultValue(bufferToImage, false);

    setDefaultPosition(4, 5, 100, 50);
    setDefaultValue(ScriptComponent::saveInPreset, false);
    setDefaultValue(ScriptComponent::isPluginParameter, false);
    setDefaultValue(ScriptComponent::textColour, (juce::int64) 0x23FFFFFF);
    setDefaultValue(ScriptComponent::itemColour, (juce::int64) 0x30000000);
    setDefaultValue(ScriptComponent::itemColour2, (juce::int64) 0x30000000);

    deactivateTypeProperties();
    writePositionIntoTree();

    addConstant("data", var(dataObject.get()));

    addFunction1("setTimerCallback", [](ApiClass* a, var f) -> var { componentOf<ScriptPanel>(a)->setTimerCallback(f); return var::undefined(); });
    addFunction1("startTimer", [](ApiClass* a, var ms) -> var { componentOf<ScriptPanel>(a)->startScriptTimer((int) ms); return var::undefined(); });
    addFunction0("stopTimer", [](ApiClass* a) -> var { componentOf<ScriptPanel>(a)->stopTimer(); return var::undefined(); });
    addFunction1("setDraggingBounds", [](ApiClass* a, var area) -> var { componentOf<ScriptPanel>(a)->setDraggingBounds(area); return var::undefined(); });
    addFunction2("setPopupData", [](ApiClass* a, var data, var position) -> var {
        componentOf<ScriptPanel>(a)->setPopupData(data, position);
        return var::undefined();
    });
    addFunction1("showAsPopup", [](ApiClass* a, var closeOthers) -> var { componentOf<ScriptPanel>(a)->showAsPopup((bool) closeOthers); return var::undefined(); });
    addFunction0("closeAsPopup", [](ApiClass* a) -> var { componentOf<ScriptPanel>(a)->closeAsPopup(); return var::undefined(); });
    addFunction1("setIsModalPopup", [](ApiClass* a, var m) -> var { componentOf<ScriptPanel>(a)->setIsModalPopup((bool) m); return var::undefined(); });
    addFunction0("isVisibleAsPopup", [](ApiClass* a) -> var { return componentOf<ScriptPanel>(a)->isShownAsPopup(); });
    addFunction0("addChildPanel", [](ApiClass* a) -> var { return var(componentOf<ScriptPanel>(a)->addChildPanel()); });
    addFunction0("removeFromParent", [](ApiClass* a) -> var { return componentOf<ScriptPanel>(a)->removeFromParent(); });
    addFunction0("getChildPanelList", [](ApiClass* a) -> var {
        juce::Array<var> list;

        for (int i = 0; i < componentOf<ScriptPanel>(a)->getNumChildPanels(); ++i)
            list.add(var(componentOf<ScriptPanel>(a)->getChildPanel(i)));

        return list;
    });
    addFunction0("getParentPanel", [](ApiClass* a) -> var {
        if (auto* p = componentOf<ScriptPanel>(a)->getParentPanel())
            return var(p);

        return var::undefined();
    });
}

juce::StringArray Content::ScriptPanel::getCallbackLevelNames()
{
    return { "No Callbacks", "Context Menu", "Clicks Only", "Clicks & Hover", "Clicks, Hover & Dragging", "All Callbacks" };
}

juce::StringArray Content::ScriptPanel::getOptionsFor(const Identifier& id)
{
    if (id == getIdFor(allowCallbacks))
        return getCallbackLevelNames();

    return ScriptComponent::getOptionsFor(id);
}

void Content::ScriptPanel::restoreDefaultValue()
{
    setValue((double) ScriptValueHelpers::sanitizeFloat((double) getScriptObjectProperty(ScriptComponent::defaultValue)));
}

void Content::ScriptPanel::deactivateTypeProperties()
{
    ScriptComponent::deactivateTypeProperties();
    deactivate("linkedTo");
}

bool Content::ScriptPanel::isEffectivelyVisible(bool checkParents) const
{
    if (! ScriptComponent::isEffectivelyVisible(checkParents))
        return false;

    return (bool) getScriptObjectProperty(isPopupPanel) ? popupShown : true;
}

void Content::ScriptPanel::dropScriptLinks()
{
    ScriptComponent::dropScriptLinks();
    timerFunction.reset();
    stopTimer();

    // Child panels are in no component list: the content reaches them only through here.
    for (auto* child : childPanels)
        child->dropScriptLinks();
}

//==============================================================================
void Content::ScriptPanel::setTimerCallback(const var& function)
{
    timerFunction = std::make_unique<WeakCallbackHolder>(getScriptProcessor(), this, function, 0);
    timerFunction->setThisObject(this);
    timerFunction->keepCallableAlive();
}

void Content::ScriptPanel::startScriptTimer(int milliseconds)
{
    if (milliseconds <= 0)
        stopTimer();
    else
        startTimer(milliseconds);
}

void Content::ScriptPanel::timerCallback()
{
    auto* p = getParentContent()->getProcessorWithContent();

    if (p == nullptr || p->getContentController() == nullptr || timerFunction == nullptr || ! timerFunction->isArmed())
        return;

    timerFunction->call(nullptr, 0);
}

//==============================================================================
void Content::ScriptPanel::showAsPopup(bool closeOtherPopups)
{
    popupShown = true;
    getParentContent()->addPanelPopup(this, closeOtherPopups);
    sendValueChangeMessage();
}

void Content::ScriptPanel::closeAsPopup()
{
    popupShown = false;
    sendValueChangeMessage();
}

void Content::ScriptPanel::setPopupData(const var& data, const var& position)
{
    popupDataValue = data;

    auto r = juce::Result::ok();
    popupArea = ScriptValueHelpers::varToIntRectangle(position, &r);

    if (r.failed())
    {
        popupArea = {};
        throw r.getErrorMessage();
    }
}

juce::Rectangle<int> Content::ScriptPanel::getDragArea() const
{
    return dragArea.isArray() ? ScriptValueHelpers::varToIntRectangle(dragArea) : juce::Rectangle<int>();
}

juce::StringArray Content::ScriptPanel::splitMenuItems(const juce::String& text)
{
    juce::StringArray items;
    items.addTokens(text, "\n", "");
    items.removeEmptyStrings(true);
    return items;
}

juce::StringArray Content::ScriptPanel::splitPopupMenuItems() const
{
    return splitMenuItems(getScriptObjectProperty(popupMenuItems).toString());
}

//==============================================================================
Content::ScriptPanel* Content::ScriptPanel::addChildPanel()
{
    auto* child = childPanels.add(new ScriptPanel(this));
    sendSubComponentChange(child, true);
    child->attached = true;
    return child;
}

bool Content::ScriptPanel::removeFromParent()
{
    auto* p = parentRef.get();

    if (p == nullptr || ! p->childPanels.contains(this))
        return false;

    // The parent's list may hold the last reference.
    Ptr keepAlive(this);
    p->sendSubComponentChange(this, false);
    p->childPanels.removeObject(this);
    parentRef = nullptr;
    return true;
}
} // namespace mivo::ScriptingApi
