#pragma once

#include "scripting/components/ScriptComponent.h"

namespace mivo::ScriptingApi
{
/** The free-form component: a rectangle with a script value of any kind, a "data" object for
    the script's own use, a timer whose ticks reach a script function, child panels made at run
    time and a popup state. The on-screen side reads the drawing and mouse properties.
*/
class Content::ScriptPanel : public Content::ScriptComponent,
                             public SuspendableTimer
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptPanel>;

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
        static const juce::Identifier typeName("ScriptPanel");
        return typeName;
    }

    /** A panel of the content; its position is already in its node. */
    ScriptPanel(ProcessorWithScriptingContent* p, Content* c, const juce::Identifier& name);

    /** A child panel: no name, no node in the content's tree. */
    explicit ScriptPanel(ScriptPanel* parentPanel);

    ~ScriptPanel() override;

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }

    juce::StringArray getOptionsFor(const juce::Identifier& id) override;
    void restoreDefaultValue() override;
    bool canBeHostParameter() const override { return true; }
    void deactivateTypeProperties() override;
    bool isEffectivelyVisible(bool checkParents) const override;
    void dropScriptLinks() override;
    void stopPendingWork() override { stopTimer(); }

    /** The mouse callback levels of "allowCallbacks", in order. */
    static juce::StringArray getCallbackLevelNames();

    // Timer ---------------------------------------------------------------------------------

    void setTimerCallback(const juce::var& function);

    /** An interval of 0 or less stops the timer: JUCE would run it every millisecond, and -1
        is the stopped marker that resuming reads. */
    void startScriptTimer(int milliseconds);
    void timerCallback() override;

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
    void initPanel();

    juce::DynamicObject::Ptr dataObject { new juce::DynamicObject() };
    std::unique_ptr<WeakCallbackHolder> timerFunction;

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
