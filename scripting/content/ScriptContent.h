#pragma once

#include "controller/services/UpdateDispatcher.h"
#include "scripting/content/ComponentNodeIndex.h"
#include "scripting/content/ValueTreeUpdateWatcher.h"
#include "scripting/interpreter/core/ScriptingObject.h"
#include "scripting/interpreter/data/NameIndex.h"
#include "toolkit/mixins/EngineMixins.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

namespace juce
{
class Component;
}

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace mivo
{
class ProcessorWithScriptingContent;

namespace ScriptingApi
{
class ContentServices;

/** The script interface container: the components an interface script creates in onInit, their
    "ContentProperties" tree, the interface size, and the "Content" state of the component values
    in presets. Scripts reach it as the global object "Content".

    Components are created and the size changed only while the creation flag is set (onInit).
    The container takes no lock: its list changes only during initialisation and rebuilds, which
    the processor runs with the voices suspended.
*/
class Content : public ScriptingObject,
                public juce::DynamicObject,
                public RestorableObject,
                public ValueTreeUpdateWatcher::Listener
{
public:
    class ScriptComponent;
    class ScriptSlider;
    class ScriptButton;
    class ScriptComboBox;
    class ScriptLabel;
    class ScriptPanel;
    class ComplexDataScriptComponent;
    class ScriptTable;
    class ScriptSliderPack;
    class ScriptAudioWaveform;
    class ScriptImage;
    class ScriptedViewport;
    class ScriptWebView;
    class ScriptFloatingTile;

    using Ptr = juce::ReferenceCountedObjectPtr<Content>;

    static constexpr int maxWidth = 1280;
    static constexpr int maxHeight = 800;

    /** A view of the content: told on the message thread when the components were rebuilt,
        when a rebuild starts and ends, and asked to take part in drags that scripts start. */
    class RebuildListener
    {
    public:
        /** The drag actions a script asks of its view. */
        enum DragAction
        {
            StartDrag = 0,
            RepaintDrag = 2,
            QueryDragTarget = 3
        };

        virtual ~RebuildListener() { masterReference.clear(); }
        virtual void contentWasRebuilt() = 0;
        virtual void contentRebuildStateChanged(bool isRebuilding) { juce::ignoreUnused(isRebuilding); }

        /** True when the view handled the action. */
        virtual bool performDragAction(int action, ScriptComponent* source, const juce::var& data)
        {
            juce::ignoreUnused(action, source, data);
            return false;
        }

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(RebuildListener)
    };

    /** A script's request for text from the user, shown by the view over the widget of the
        component it names ("parentComponent"), or over the whole interface. */
    class TextInputDataBase : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<TextInputDataBase>;

        explicit TextInputDataBase(const juce::String& parentComponentId) : parentId(parentComponentId) {}
        ~TextInputDataBase() override = default;

        /** Message thread; the view calls it once with the widget that hosts the editor. */
        virtual void show(juce::Component* host) = 0;

        const juce::String& getParentId() const noexcept { return parentId; }
        bool wasShown() const noexcept { return shown; }
        bool isDone() const noexcept { return done; }

        /** The view marks the request before it shows it, so that a second announcement of the
            same request shows nothing. */
        void markShown() noexcept { shown = true; }

    protected:
        juce::String parentId;
        bool shown = false;
        bool done = false;
    };

    explicit Content(ProcessorWithScriptingContent* processor);
    ~Content() override;

    // Components ----------------------------------------------------------------------------

    /** The one way components are made during onInit; a name that exists moves that component
        and hands it back (null when it is of another type). */
    template <class T>
    T* addComponent(const juce::Identifier& name, int x, int y);

    ScriptComponent* getComponentWithName(const juce::Identifier& name) const;
    int getComponentIndex(const juce::Identifier& name) const;
    ScriptComponent* getComponentAtIndex(int index) const;
    ScriptComponent* getComponent(int index) const { return getComponentAtIndex(index); }
    int getNumComponents() const noexcept { return components.size(); }

    // Initialisation ------------------------------------------------------------------------

    void beginInitialization();
    void endInitialization();
    void releaseScriptReferences();

    bool isCreationAllowed() const noexcept { return allowObjectConstruction; }
    bool isInitialised() const noexcept { return initialised; }

    int getContentWidth() const noexcept { return width; }
    int getContentHeight() const noexcept { return height; }
    void setWidth(int newWidth);
    void setHeight(int newHeight);

    /** Set by "makeFrontInterface" during onInit: this content is the instrument's interface. */
    bool isFrontInterface() const noexcept { return frontInterface; }

    const juce::String& getContentName() const noexcept { return name; }
    void setName(const juce::String& newName) { name = newName; }

    /** The colour the module editor shows the content's area in. */
    juce::Colour getContentColour() const noexcept { return colour; }
    void setColour(juce::Colour newColour) noexcept { colour = newColour; }
    const juce::String& getContentTooltip() const noexcept { return tooltip; }

    /** Records a panel shown as a popup; closing the others first empties the list. */
    void addPanelPopup(ScriptPanel* panel, bool closeOthers);
    int getNumOpenPopups() const noexcept { return openPopups.size(); }

    /** Suspends or resumes the timers of the panels (child panels included). */
    void setPanelTimersSuspended(bool shouldBeSuspended);

    void addRebuildListener(RebuildListener* l);
    void removeRebuildListener(RebuildListener* l);

    /** The panels shown as popups, in the order they were opened. */
    const juce::Array<juce::ReferenceCountedObjectPtr<ScriptComponent>>& getOpenPopups() const noexcept { return openPopups; }

    /** Forgets the panel as an open popup. */
    void removePanelPopup(ScriptPanel* panel);

    /** The script's style object of the value popups ("setValuePopupData"). */
    const juce::var& getValuePopupData() const noexcept { return valuePopupData; }

    /** Asks the views to take part in a drag; true when one of them handled it. */
    bool sendDragAction(int action, ScriptComponent* source, const juce::var& data);

    // Property tree -------------------------------------------------------------------------

    juce::ValueTree getContentProperties() const { return contentPropertyData; }

    /** The "Component" node whose "id" is the name: depth first from the root, first match. */
    juce::ValueTree getValueTreeForComponent(const juce::Identifier& name) const;

    /** See ComponentNodeIndex::getRestoreFlagChanges. */
    juce::uint32 getRestoreFlagChanges() const noexcept { return nodeIndex.getRestoreFlagChanges(); }

    /** The same for a name given as text, without making an identifier of it. */
    juce::ValueTree getValueTreeForComponentId(const juce::String& id) const;

    /** The node a new component of that name takes: the one addComponent() builds for it, which
        joins the tree once the component is made (then isNew is set), else the tree's own. */
    juce::ValueTree getNodeForNewComponent(const juce::Identifier& name, bool& isNew) const;

    /** Puts a component's node under another parent node of the property tree (its
        "parentComponent"), at the end of its children. */
    void moveComponentNode(const juce::ValueTree& node, const juce::ValueTree& newParent) { nodeIndex.moveNode(node, newParent); }

    ScriptComponent* createComponentFromValueTree(const juce::ValueTree& node);
    void addComponentsFromValueTree(const juce::ValueTree& node);

    /** Creates the components again from the tree, keeping their values. */
    void rebuildComponentsFromPropertyTree();

    juce::String setContentPropertyTree(juce::ValueTree newTree, bool rebuild);
    void setComponentTreeFromJSON(const juce::Identifier& componentName, const juce::var& json, juce::UndoManager* um);
    void setPropertiesFromJSON(const juce::Identifier& componentName, const juce::var& json);

    /** Numeric properties become doubles in single precision; non-normal values become 0. */
    static void sanitizeNumericProperties(juce::ValueTree tree);

    /** Depth-first visit; a visitor answering false skips the node's children and ends the walk false. */
    static bool forEach(juce::ValueTree tree, const std::function<bool(juce::ValueTree&)>& visitor);

    static const juce::Array<juce::Identifier>& getNumericPropertyIds();

    ValueTreeUpdateWatcher* getUpdateWatcher() const noexcept { return updateWatcher.get(); }

    // Control values --------------------------------------------------------------------------

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

    /** Restores the values, runs one control callback per saved component and updates macros. */
    void restoreControlValues(const juce::ValueTree& tree);

    /** A stored "value": "JSON..." parsed, a label's text kept, anything else a sanitised float. */
    static juce::var convertStoredValue(const juce::var& value, bool keepText);

    /** Writes the content's state into a "Preset" XML file; relative names stay inside the
        product's user-preset folder. False when nothing was written. */
    bool storeAllControlsAsPreset(const juce::String& fileName);
    void restoreAllControlsFromPreset(const juce::String& fileName);

    /** The file a preset name stands for; invalid for a name that would leave the folder. */
    juce::File getPresetFile(const juce::String& fileName) const;

    // Script reach ----------------------------------------------------------------------------

    ProcessorWithScriptingContent* getProcessorWithContent() const noexcept { return processor; }
    /** The controller's dispatcher while it lives: an instance runs one queue and timer for its
        widgets and modules, not one more per content. A content without one makes its own. */
    UpdateDispatcher& getUpdateDispatcher();

    /** The texts of calls the script made wrongly; they are formed and go nowhere else. */
    void logError(const juce::String& message) const;

    void onTreeStructureChange() override {}

    juce::var getAllComponents(const juce::String& regex) const;

    /** Guides, screenshots, text input, desktop queries, delayed calls and drawing factories. */
    ContentServices& getServices();

private:
    friend class ScriptComponent;

    void registerScriptFunctions();
    static void addScriptFunctions(juce::DynamicObject& target);
    void sendRebuildMessage();
    void sendRebuildStateMessage(bool rebuilding);

    ProcessorWithScriptingContent* processor;
    juce::WeakReference<UpdateDispatcher> sharedDispatcher;
    std::unique_ptr<UpdateDispatcher> ownDispatcher;
    std::mutex ownDispatcherLock;
    bool isRebuilding = false;
    bool initialised = false;
    juce::Array<juce::WeakReference<RebuildListener>> rebuildListeners;
    juce::var valuePopupData;
    bool useHighResolution = false;
    juce::ValueTree contentPropertyData;
    ComponentNodeIndex nodeIndex;
    // The node addComponent() fills while the component is made, and its name: a node outside
    // the tree has no listeners to tell of each property the constructor writes.
    juce::ValueTree nodeUnderConstruction;
    juce::Identifier nameUnderConstruction;
    std::unique_ptr<ValueTreeUpdateWatcher> updateWatcher;
    bool allowObjectConstruction = true;
    bool frontInterface = false;
    int width = 600;
    int height = 50;
    juce::Colour colour { 0xff777777 };
    juce::ReferenceCountedArray<ScriptComponent> components;

    /** Each name's first component: every new component asks for its name. */
    NameIndex componentNames;
    bool hasRepeatedNames = false; // two components share a name
    void indexComponentName(int index);
    juce::Array<juce::ReferenceCountedObjectPtr<ScriptComponent>> openPopups;
    juce::String name, tooltip;
    std::shared_ptr<ContentServices> services;

    struct AsyncRebuildMessageBroadcaster : public juce::AsyncUpdater
    {
        explicit AsyncRebuildMessageBroadcaster(Content& c) : parent(c) {}
        void handleAsyncUpdate() override;
        Content& parent;
    };

    AsyncRebuildMessageBroadcaster rebuildBroadcaster { *this };

    /** The component as the argument of its control callback: a var made for every callback of
        a restore would change the component's reference count twice. */
    const juce::var& getCallbackArgument(int index)
    {
        const auto i = (size_t) index;

        if (i < callbackArguments.size() && callbackArguments[i].component == components.getObjectPointerUnchecked(index))
            return callbackArguments[i].asVar;

        return keepCallbackArgument(index);
    }

    const juce::var& keepCallbackArgument(int index);

    /** Empties the component list together with the arguments kept for it. */
    void clearComponents();

    // By component index, made at a restore's first callback and kept until the list changes;
    // the pointer tells whether an entry still stands for the component at its index.
    struct CallbackArgument
    {
        ScriptComponent* component = nullptr;
        juce::var asVar;
    };
    std::vector<CallbackArgument> callbackArguments;

    JUCE_DECLARE_WEAK_REFERENCEABLE(Content)
};
} // namespace ScriptingApi
} // namespace mivo
