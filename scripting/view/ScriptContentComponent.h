#pragma once

#include "controller/services/UpdateDispatcher.h"
#include "modules/core/Processor.h"
#include "scripting/content/ScreenshotListener.h"
#include "scripting/content/ScriptContent.h"
#include "scripting/view/ValuePopup.h"
#include "toolkit/mixins/EngineMixins.h"
#include "toolkit/notifications/SafeChangeBroadcaster.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace mivo
{
class ProcessorWithScriptingContent;

/** The on-screen host of one script processor's interface: one wrapper per script component in
    the content's order, each widget inside the widget of its parent component, kept in step with
    the components' properties (one listener on the content's property tree routes every change to
    the wrapper of its component). Rebuilds when the content is rebuilt or its script recompiled,
    shows "Rebuilding..." meanwhile, hosts the overlay of modal popup panels, renders screenshots
    and shows the script's text inputs. Message thread only.
*/
class ScriptContentComponent : public juce::Component,
                               public SafeChangeListener,
                               public GlobalScriptCompileListener,
                               public ScriptingApi::Content::RebuildListener,
                               public Processor::DeleteListener,
                               public ScreenshotListener,
                               public juce::DragAndDropContainer,
                               public juce::DragAndDropTarget
{
public:
    using Content = ScriptingApi::Content;
    using ScriptComponent = Content::ScriptComponent;

    static constexpr juce::uint32 backgroundColour = 0xff252525;
    static constexpr juce::uint32 rebuildDimColour = 0xcc000000;
    static constexpr juce::uint32 modalOverlayColour = 0x99000000;

    /** Covers the content while a panel is shown modally; a click on it dismisses the panel. */
    class ModalOverlay : public juce::Component
    {
    public:
        explicit ModalOverlay(ScriptContentComponent& p);

        void show(ScriptCreatedComponentWrapper* panelWrapper);
        void dismiss();

        void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(modalOverlayColour)); }
        void mouseDown(const juce::MouseEvent&) override { dismiss(); }

        ScriptComponent* getCurrentPopup() const { return currentPopup.get(); }
        juce::Component* getCurrentPopupWidget() const { return currentPopupWidget.getComponent(); }

    private:
        juce::WeakReference<ScriptComponent> currentPopup;
        juce::Component::SafePointer<juce::Component> currentPopupWidget;
        ScriptContentComponent& parent;
    };

    /** Moves rebuild requests from any thread to the message thread, keeping only the last. */
    class ContentRebuildNotifier : public juce::AsyncUpdater, private juce::Timer
    {
    public:
        explicit ContentRebuildNotifier(ScriptContentComponent& p) : parent(p) {}
        ~ContentRebuildNotifier() override
        {
            cancelPendingUpdate();
            stopTimer();
        }

        void notify(Content* content);
        void handleAsyncUpdate() override;

        /** A rebuild the script lock refused is tried again after a short wait. */
        void retryLater(Content* content);
        void stopTimer() { juce::Timer::stopTimer(); }

        bool isRebuilding() const noexcept { return rebuilding; }
        void setRebuilding(bool r) noexcept { rebuilding = r; }

    private:
        void timerCallback() override;

        juce::WeakReference<Content> pendingContent;
        ScriptContentComponent& parent;
        bool rebuilding = false;
    };

    /** Keyboard focus never moves between widgets by traversal. */
    class SimpleTraverser : public juce::ComponentTraverser
    {
    public:
        explicit SimpleTraverser(juce::Component& p) : parent(p) {}
        juce::Component* getDefaultComponent(juce::Component*) override;
        juce::Component* getNextComponent(juce::Component*) override { return nullptr; }
        juce::Component* getPreviousComponent(juce::Component*) override { return nullptr; }
        std::vector<juce::Component*> getAllComponents(juce::Component*) override { return {}; }

    private:
        juce::Component& parent;
    };

    explicit ScriptContentComponent(ProcessorWithScriptingContent* processor);
    ~ScriptContentComponent() override;

    // Wrappers ----------------------------------------------------------------------------------

    /** Builds every wrapper anew from the content (nothing for a null content). */
    /** Builds the wrappers while the script lock is free, else a little later. */
    void rebuildWrappers(Content* content);
    void clearWrappers();

    void refreshComponent(int index);
    void refreshAllComponents();

    void updateWidgetVisibility(ScriptCreatedComponentWrapper& wrapper);
    void updateWidgetParent(ScriptCreatedComponentWrapper& wrapper);
    void updateWidgetBounds(ScriptCreatedComponentWrapper& wrapper);

    int getNumWrappers() const noexcept { return componentWrappers.size(); }
    ScriptCreatedComponentWrapper* getWrapper(int index) const { return componentWrappers[index]; }

    ScriptComponent* findScriptComponentForWidget(juce::Component* widget) const;
    juce::Component* getWidgetForScriptComponent(ScriptComponent* component) const;

    /** The content component's parent hears the mouse events of every widget. */
    void addParentMouseListenerToWidgets();

    /** Shows the panel of the wrapper modally over the overlay, or dismisses the modal panel. */
    void setModalPopup(ScriptCreatedComponentWrapper* panelWrapper, bool shouldShow);
    ModalOverlay& getModalOverlay() noexcept { return modalOverlay; }

    ScriptCreatedComponentWrapper::ValuePopup::Properties::Ptr getValuePopupProperties() const { return valuePopupProperties; }

    Content* getContent() const { return contentData.get(); }
    /** The script processor, or null once it is gone. */
    ProcessorWithScriptingContent* getScriptProcessor() const noexcept { return processorRef.get() != nullptr ? processor : nullptr; }
    bool isRebuilding() const noexcept { return rebuildNotifier.isRebuilding(); }
    Content::TextInputDataBase* getCurrentTextInput() const noexcept { return currentTextInput.get(); }

    /** Counts wrapper rebuilds (each creates every wrapper anew). */
    int getNumRebuilds() const noexcept { return numRebuilds; }

    /** Renders the area to a PNG file: written to a temporary file that replaces the target only
        when the whole image was written. The result says why nothing was replaced. */
    juce::Result writeScreenshot(const juce::File& target, juce::Rectangle<float> area);

    // juce::Component ---------------------------------------------------------------------------

    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress&) override { return false; }
    void resized() override;

    // Listener faces ----------------------------------------------------------------------------

    void changeListenerCallback(SafeChangeBroadcaster* b) override;
    void scriptWasCompiled(JavascriptProcessor* p) override;

    void contentWasRebuilt() override;
    void contentRebuildStateChanged(bool isRebuilding) override;
    bool performDragAction(int action, ScriptComponent* source, const juce::var& data) override;

    /** Hands a coalesced property change to the wrapper of the component whose tree changed. */
    void routePropertyChange(juce::ValueTree& tree, const juce::Identifier& property);

    void processorDeleted(Processor* p) override;
    void childListChanged(bool) override {}

    void makeScreenshot(const juce::File& target, juce::Rectangle<float> area) override;
    void visualGuidesChanged() override;

    class ComponentDragInfo;

    /** A script-started drag while it lasts (see performDragAction), else null. */
    ComponentDragInfo* getCurrentDragInfo() const noexcept { return currentDragInfo.get(); }

    bool isInterestedInDragSource(const SourceDetails&) override;
    void itemDropped(const SourceDetails&) override;
    void dragOperationEnded(const juce::DragAndDropTarget::SourceDetails&) override;

private:
    friend class ContentRebuildNotifier;

    MainController* getControllerForLocks() const;

    /** Watches the property tree of the content shown, with that content's dispatcher. */
    struct PropertyRouter : public AsyncValueTreePropertyListener
    {
        PropertyRouter(ScriptContentComponent& v, Content& content);
        void handleAsyncPropertyChange(juce::ValueTree& tree, const juce::Identifier& property) override;
        bool isWatching(const UpdateDispatcher& d) const noexcept { return dispatcher.get() == &d; }
        ScriptContentComponent& view;
    };

    /** The view's listener on the z-level, focus, repaint and fade requests of the component in
        one slot of the content's list. It stays while that component does, through rebuilds,
        and hands each request to the wrapper in its slot while that wrapper shows the component. */
    struct ComponentRequestListener : public ScriptComponent::ZLevelListener
    {
        ComponentRequestListener(ScriptContentComponent& v, int s) : view(v), slot(s) {}
        ~ComponentRequestListener() override { stop(); }

        void listenTo(ScriptComponent* c);
        void stop();
        ScriptComponent* getComponent() const { return component.get(); }
        ScriptCreatedComponentWrapper* getWrapper() const;

        void onZLevelChange(int newLevel) override;
        void onFocusRelease() override;
        void onFocusRequest() override;

        /** Runs f with the wrapper of the slot on the message thread: at once there, else later
            if the slot still shows the same component then. */
        void withWrapperOnMessageThread(std::function<void(ScriptCreatedComponentWrapper&)> f);

        ScriptContentComponent& view;
        const int slot;
        juce::WeakReference<ScriptComponent> component;
    };

    /** One request listener per component of the content, made only for new components. */
    void listenToComponentRequests(Content& content);

    /** The values a wrapper shows from its processor attribute (and a two-value slider's range). */
    void refreshValues(int index);

    /** Listens to the content's tree unless it already does (a recompile may make both anew). */
    void watchContentProperties(Content& content);

    void showTextInput(Content::TextInputDataBase::Ptr input);

    /** The first widget of that component name, or null. */
    juce::Component* findWidget(const juce::String& componentName) const;
    void checkMacroConnections();
    Processor* getProcessor() const { return processorRef.get(); }

    Content::TextInputDataBase::Ptr currentTextInput;
    ModalOverlay modalOverlay { *this };
    ContentRebuildNotifier rebuildNotifier { *this };
    juce::WeakReference<Content> contentData;
    ProcessorWithScriptingContent* processor;
    juce::WeakReference<Processor> processorRef;
    juce::OwnedArray<ScriptCreatedComponentWrapper> componentWrappers;
    std::unique_ptr<PropertyRouter> propertyRouter;
    juce::OwnedArray<ComponentRequestListener> requestListeners;
    int lastRoutedIndex = 0;
    ScriptCreatedComponentWrapper::ValuePopup::Properties::Ptr valuePopupProperties;
    int numRebuilds = 0;
    std::unique_ptr<ComponentDragInfo> currentDragInfo;

    JUCE_DECLARE_WEAK_REFERENCEABLE(ScriptContentComponent)
    JUCE_DECLARE_NON_COPYABLE(ScriptContentComponent)
};
} // namespace mivo
