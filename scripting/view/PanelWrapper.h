#pragma once

#include "scripting/components/ScriptPanel.h"
#include "scripting/view/ScriptCreatedComponentWrapper.h"
#include "ui/widgets/MouseCallbackComponent.h"

namespace mivo
{
class BorderPanel;
}

namespace mivo::ScriptCreatedComponentWrappers
{
/** The wrapper of a script panel: a border panel that replays the panel's recorded drawing (or
    plays its animation, or draws the default box), sends the widget's mouse and file-drop events
    to the script, writes dragged positions back into "x" and "y", mirrors the child panels as
    child widgets and follows the panel's mouse cursor. */
class PanelWrapper : public ScriptCreatedComponentWrapper,
                     public MouseCallbackComponent::Listener,
                     public MouseCallbackComponent::RectangleConstrainer::Listener,
                     public ScriptingApi::Content::ScriptComponent::SubComponentListener,
                     public ScriptingApi::Content::ScriptPanel::AnimationListener
{
public:
    using ScriptPanel = ScriptingApi::Content::ScriptPanel;

    /** A panel of the content's list. */
    PanelWrapper(ScriptContentComponent& content, int index);

    /** A child panel, shown inside its parent's widget. */
    PanelWrapper(ScriptContentComponent& content, ScriptPanel* childPanel);

    ~PanelWrapper() override;

    void updateComponent(int propertyIndex, const juce::var& newValue) override;
    void updateComponent() override;
    bool isAppliedInInitialPass(int propertyIndex) const override;
    void updateValue(const juce::var& newValue) override;

    void mouseCallback(const juce::var& eventObject) override;
    void fileDropCallback(const juce::var& dropObject) override;
    void boundsChanged(juce::Rectangle<int>& newBounds) override;
    void onSubComponentAdd(ScriptComponent* c) override;
    void onSubComponentRemove(ScriptComponent* c) override;
    void animationChanged() override;
    void paintRoutineChanged() override;

    BorderPanel* getBorderPanel() const;
    ScriptPanel* getPanel() const;
    int getNumChildWrappers() const noexcept { return childPanelWrappers.size(); }
    PanelWrapper* getChildWrapper(int i) const { return childPanelWrappers[i]; }

    /** The cursor a panel's record stands for: the standard one, or the path icon drawn white-on
        -colour at 32 x 32 with its hot spot. */

private:
    void initPanel();
    void addChildWrapper(ScriptPanel* child);
    void updateLook();
    void updateRange();
    void updateReplay();

    juce::OwnedArray<PanelWrapper> childPanelWrappers;

    // Found once: every property update asks for both.
    ScriptPanel* const panelComponent = dynamic_cast<ScriptPanel*>(getScriptComponent());
    BorderPanel* borderPanel = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE(PanelWrapper)
};
} // namespace mivo::ScriptCreatedComponentWrappers
