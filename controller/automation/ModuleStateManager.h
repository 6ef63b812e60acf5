#pragma once

#include "controller/ControlledObject.h"
#include "controller/presets/UserPresetStateManager.h"

#include <juce_data_structures/juce_data_structures.h>

namespace mivo
{
class Processor;
class CustomAutomationAccess;

/** Keeps the modules whose full state travels in user presets (the "Modules" child).

    Only registered modules are saved and only registered modules are restored: a preset that
    names any other module id leaves that module alone, so a shared preset file cannot replace
    the state (or the code) of a module the interface never offered.
*/
class ModuleStateManager : public UserPresetStateManager,
                           public ControlledObject
{
public:
    struct StoredModuleData : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<StoredModuleData>;

        /** description: the module id, or an object with "ID", "RemovedProperties" and
            "RemovedChildElements". The excluded values are captured now. */
        StoredModuleData(const juce::var& description, Processor* module);

        void stripValueTree(juce::ValueTree& state) const;
        void restoreValueTree(juce::ValueTree& state) const;

        /** Whether strip and restore change a state at all (false: nothing is excluded). */
        bool changesStates() const noexcept;

        juce::String id;
        juce::WeakReference<Processor> processor;
        juce::NamedValueSet removedProperties;
        juce::Array<juce::ValueTree> removedChildren;

        JUCE_DECLARE_WEAK_REFERENCEABLE(StoredModuleData)
    };

    /** access may be null: then the custom data model counts as not in use. */
    explicit ModuleStateManager(MainController* mc, CustomAutomationAccess* access = nullptr);
    ~ModuleStateManager() override;

    juce::Identifier getStateId() const override;
    void resetState() override {}
    juce::ValueTree exportAsValueTree() const override;

    /** A registered module that is in the tree now. */
    struct FoundModule
    {
        Processor* processor;
        const StoredModuleData* data;
    };

    /** The registered modules found in the tree, in the order exportAsValueTree holds them (it
        holds no child for a module that is not there, and is invalid when none is registered). */
    juce::Array<FoundModule> findRegisteredModules() const;

    /** One child of exportAsValueTree: the module's state without its editor states and
        without what its registration leaves out. A writer can write and drop one before it
        makes the next. */
    static juce::ValueTree exportModuleState(const FoundModule& module);
    void restoreFromValueTree(const juce::ValueTree& modules) override;

    /** Adds a module (replacing an earlier entry with the same id, which moves to the end).
        An empty id clears the list. Fails for an id that names no module. */
    juce::Result registerModule(const juce::var& description);

    /** Registers by id each module the list names that is not registered yet, in the list's order,
        as registerModule would one id after the other (an empty id clears the list; an id that
        names no module is passed over), with one walk of the module tree for all of them. */
    void registerUnregisteredModules(const juce::StringArray& ids);
    void clear()
    {
        modules.clear();
        listChanged();
    }

    int getNumModules() const noexcept { return modules.size(); }
    StoredModuleData* getModule(int index) const { return modules[index].get(); }
    StoredModuleData* getModuleWithId(const juce::String& id) const;

    void setCustomAutomationAccess(CustomAutomationAccess* a) noexcept { customAutomation = a; }

private:
    Processor* findProcessor(const juce::String& id) const;

    /** Forgets the modules last found: the list of registered modules changed. */
    void listChanged();

    /** Keeps what a walk found for the whole list, when no module tree changed during it. */
    void rememberFound(const juce::Array<FoundModule>& found, uint64_t generationBefore) const;

    CustomAutomationAccess* customAutomation = nullptr;
    juce::ReferenceCountedArray<StoredModuleData> modules;

    // The registered modules last found in the tree, with the count of module tree changes
    // (Processor::getTreeGeneration) and of list changes they hold for: a state is written
    // after every change a host asks for, and the tree rarely changes in between.
    mutable juce::SpinLock foundLock;
    mutable juce::Array<FoundModule> lastFound;
    mutable uint64_t lastFoundGeneration = 0;
    mutable uint64_t lastFoundListVersion = 0;
    mutable bool hasLastFound = false;
    uint64_t listVersion = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE(ModuleStateManager)
};
} // namespace mivo
