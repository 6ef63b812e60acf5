#pragma once

#include "modules/core/Processor.h"
#include "scripting/interpreter/core/ScriptingObject.h"

namespace mivo
{
class Chain;
class JavascriptProcessor;
class Modulator;

/** Changes the module tree for scripts: adds modules to the chains of one module and removes
    modules again, never under a playing voice. Insertions off the scripting thread and every
    removal go through the controller's kill-voices mechanism. Failures that must stop the
    script are thrown as texts. */
class ModuleHandler
{
public:
    ModuleHandler(Processor* parentModule, JavascriptProcessor* scriptProcessor);

    /** The child of that id, or a new module of the type inserted before index (appended when
        the index is out of range). Throws "Module with type ... could not be generated.". */
    Processor* createModuleInChain(Chain* chain, const juce::String& type, const juce::String& id, int index);

    /** Hands the module to the controller's asynchronous removal; true, also for null. Throws
        on the audio thread. */
    bool removeModule(Processor* p);

    /** A receiver for a modulator of a global modulator container, connected to it. Throws when
        the modulator is no global one or the receiver cannot be made or connected. */
    Modulator* addConnectedGlobalModulator(Chain* chain, Modulator* globalModulator, const juce::String& name,
                                           bool connectAsStatic);

    /** The "ScriptParameters" constant: component name -> index for script modules, else {}. */
    static void addScriptParametersConstant(ApiClass& object, Processor* module);

    /** On a worker thread: waits (bounded) until the voices are off. */
    static void killVoicesAndExtendTimeOut(JavascriptProcessor* p);

private:
    /** A module made for a chain whose insertion may still wait for the voices to stop: the same
        id asked again before it is in the chain gets this module, not a second one. */
    struct PendingInsertion
    {
        juce::WeakReference<Processor> chain;
        juce::String id;
        juce::WeakReference<Processor> module;
    };

    Processor* findPending(Processor* chain, const juce::String& id);

    juce::WeakReference<Processor> parent;
    juce::WeakReference<JavascriptProcessor> scriptProcessor;
    juce::Array<PendingInsertion> pending;
};

namespace ScriptingObjects
{
/** What every module handle shares: a weak reference to one module that never re-targets, the
    module's id as name, the attribute constants, and the neutral answers once the module is gone.

    A handle takes no lock of its own: each call goes straight to the module on the calling
    thread. Attribute indices outside the module's range are refused here, so no module ever
    sees an index it did not publish.
*/
class ModuleHandleBase : public ConstScriptingObject
{
public:
    enum class Constants
    {
        None,                   // no constants at all
        Attributes,             // one per attribute
        ScriptParametersAndAttributes // "ScriptParameters", then one per attribute
    };

    /** nameWithoutModule names a handle that has no module; a literal, made a text only then, as
        a script asks for handles of modules that exist. */
    ModuleHandleBase(ScriptEngineOwner* owner, Processor* module, Constants constants, const char* nameWithoutModule,
                     int numOwnConstants = 0);

    Processor* getModule() const noexcept { return module.get(); }

    bool objectExists() const override { return module != nullptr; }
    bool objectDeleted() const override { return module == nullptr; }
    juce::Identifier getInstanceName() const override;

    /** The debugger shows the module's id ("Invalid" once it is gone) and the handle's kind. */
    juce::String getNameText() const override { return getInstanceName().toString(); }
    juce::String getDataTypeText() const override { return getObjectName().toString(); }

    /** The alive check of the handles: true at once while the module exists, else the report of
        checkObjectIsAlive() and false. */
    bool checkAlive() const { return module != nullptr || checkObjectIsAlive(); }

    /** The module handler of the handles with chain operations (null for the others). */
    virtual ModuleHandler* getModuleHandler() { return nullptr; }

    /** The output peak of the module's last block (left or right), 0 once it is gone. */
    float getOutputLevel(bool leftChannel) const;

    /** The script processor that made the handle, as a JavascriptProcessor (null when none). */
    JavascriptProcessor* getOwnerScriptProcessor() const;

    /** Whether the index names one of the module's attributes (reported when not). */
    static bool checkAttributeIndex(const Processor* p, int index);

    // The shared operations (alive check first, neutral answers without module) -------------

    juce::String getId() const;
    void setAttribute(int index, float value);
    float getAttribute(int index) const;
    juce::String getAttributeId(int index) const;
    int getAttributeIndex(const juce::String& id) const;
    int getNumAttributes() const;
    void setBypassed(bool shouldBeBypassed);
    bool isBypassed() const;
    juce::String exportState() const;

    /** Restores the module from a state text; text that decodes to no tree changes nothing. */
    void restoreState(const juce::String& state);
    juce::String exportScriptControls() const;
    void restoreScriptControls(const juce::String& state);

    /** Index syntax of the assignable handles: write sets the attribute, read is always 1,
        the index of a name is the attribute of that identifier (-1 when none). */
    void assignAttribute(int index, const juce::var& value);
    int findAttributeIndexFromExpression(const juce::var& indexExpression) const;

protected:
    static int countConstants(Processor* module, Constants c);

    const juce::WeakReference<Processor> module;
};

/** The shared native wrappers, registered by each handle in its own order. */
struct SharedModuleWrappers
{
    static ModuleHandleBase& h(ApiClass* o) { return *static_cast<ModuleHandleBase*>(static_cast<ConstScriptingObject*>(o)); }

    static juce::var getId(ApiClass* o);
    static juce::var setAttribute(ApiClass* o, juce::var index, juce::var value);
    static juce::var getAttribute(ApiClass* o, juce::var index);
    static juce::var getAttributeId(ApiClass* o, juce::var index);
    static juce::var getAttributeIndex(ApiClass* o, juce::var id);
    static juce::var getNumAttributes(ApiClass* o);
    static juce::var setBypassed(ApiClass* o, juce::var shouldBeBypassed);
    static juce::var isBypassed(ApiClass* o);
    static juce::var exportState(ApiClass* o);
    static juce::var restoreState(ApiClass* o, juce::var state);
    static juce::var exportScriptControls(ApiClass* o);
    static juce::var restoreScriptControls(ApiClass* o, juce::var state);
    static juce::var getCurrentLevel(ApiClass* o, juce::var leftChannel);

    /** Registers, in this order, the four chain operations of the effect, sound generator and
        modulator handles: addModulator, getModulatorChain, addGlobalModulator and
        addStaticGlobalModulator. They reach a modulation chain of the module by child index. */
    static void registerChainOperations(ModuleHandleBase& handle);

    static juce::var getModulatorChain(ApiClass* o, juce::var chainIndex);
    static juce::var addModulator(ApiClass* o, juce::var chainIndex, juce::var typeName, juce::var id);
    static juce::var addGlobalModulator(ApiClass* o, juce::var chainIndex, juce::var globalMod, juce::var id);
    static juce::var addStaticGlobalModulator(ApiClass* o, juce::var chainIndex, juce::var globalMod, juce::var id);

private:
    static juce::var addReceiver(ApiClass* o, const juce::var& chainIndex, const juce::var& globalMod, const juce::var& id, bool asStatic);
};
} // namespace ScriptingObjects
} // namespace mivo
