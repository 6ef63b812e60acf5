/*
 * Gives scripts handles on modules and lets them add, connect and remove modules. A script call
 * enters through a wrapper that converts its var arguments and forwards them to the handle; chain
 * operations go on to the handle's ModuleHandler. That passes insertion and removal to the async
 * module handler, so a new module may not be in its chain yet when the script gets it, and the
 * pending list bridges that time. Handles hold their module weakly and give a neutral answer once
 * it is gone. ModuleHandler signals failures by throwing strings, the handles by reporting script
 * errors.
 */
#include "scripting/objects/ModuleHandlesCommon.h"

#include "controller/KillStateHandler.h"
#include "controller/ModuleHandlers.h"
#include "modules/core/Chain.h"
#include "modules/core/FactoryType.h"
#include "modules/core/ProcessorHelpers.h"
#include "modules/modulators/GlobalModulators.h"
#include "modules/modulators/ModulatorChain.h"
#include "modules/synths/GlobalModulatorContainer.h"
#include "scripting/components/ScriptComponent.h"
#include "toolkit/identifiers/IdentifierTable.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "scripting/objects/ModuleHandlesModulators.h"
#include "scripting/processor/JavascriptProcessor.h"
#include "toolkit/ClassCastCache.h"

namespace mivo
{
using KSH = MainController::KillStateHandler;

// ModuleHandler -----------------------------------------------------------------------------

ModuleHandler::ModuleHandler(Processor* parentModule, JavascriptProcessor* sp) : parent(parentModule), scriptProcessor(sp)
{
}

// Waits only on the worker thread and with an active kill state handler; in all other cases, also
// without a script processor, the caller goes on at once.
void ModuleHandler::killVoicesAndExtendTimeOut(JavascriptProcessor* p)
{
    auto* module = p != nullptr ? p->asProcessor() : nullptr;
    auto* mc = module != nullptr ? module->getMainController() : nullptr;

    if (mc == nullptr)
        return;

    auto& ksh = mc->getKillStateHandler();

    // Only a worker may wait: the message thread would hold up the audio it waits for.
    if (ksh.isActive() && ksh.isOnWorkerThread())
        ksh.waitForSilence();
}

// Finds a module that was created for the chain but may still wait for its insertion. Entries
// whose chain or module has been deleted are dropped first, so the loop deals with living modules
// only.
Processor* ModuleHandler::findPending(Processor* chain, const juce::String& id)
{
    pending.removeIf([](const PendingInsertion& p) { return p.chain == nullptr || p.module == nullptr; });

    for (const auto& p : pending)
        if (p.chain == chain && p.id == id)
            return p.module.get();

    return nullptr;
}

// Makes a module unless the chain has, or is about to get, one with this id: a script that asks
// again gets the existing module, whatever type it names. Null means there is no usable chain; an
// unknown type throws.
Processor* ModuleHandler::createModuleInChain(Chain* chain, const juce::String& type, const juce::String& id, int index)
{
    auto* chainModule = dynamic_cast<Processor*>(chain);

    if (chain == nullptr || chainModule == nullptr || chain->getHandler() == nullptr)
        return nullptr;

    auto* handler = chain->getHandler();

    for (int i = 0; i < handler->getNumProcessors(); ++i)
        if (auto* p = handler->getProcessor(i); p != nullptr && p->getId() == id)
            return p;

    if (auto* p = findPending(chainModule, id))
        return p;

    auto* mc = chainModule->getMainController();
    // The ticket lives until the method returns, so it spans the wait, the creation and the
    // hand-over.
    SuspendHelpers::ScopedTicket ticket(mc);
    killVoicesAndExtendTimeOut(scriptProcessor.get());

    auto* factory = chain->getFactoryType();
    // A juce::Identifier must not be made from an empty string, so an empty type is looked up as
    // an underscore.
    const int typeIndex = factory != nullptr ? factory->getProcessorTypeIndex(juce::Identifier(type.isEmpty() ? "_" : type)) : -1;
    Processor* newModule = typeIndex >= 0 ? factory->createProcessor(typeIndex, id) : nullptr;

    if (newModule == nullptr)
        throw juce::String("Module with type " + type + " could not be generated.");

    juce::WeakReference<Processor> weakChain(chainModule);

    // May run after this method has returned, so it holds the chain weakly and reads the index
    // against the chain as it is then. With 2 modules, index 1 gives the second one as sibling,
    // while -1 or 2 gives null.
    auto insert = [weakChain, index](Processor* p) {
        auto* c = dynamic_cast<Chain*>(weakChain.get());

        if (c == nullptr)
        {
            // With no chain left to own it, the module is freed here.
            delete p;
            return SafeFunctionCall::OK;
        }

        auto* h = c->getHandler();
        Processor* sibling = juce::isPositiveAndBelow(index, h->getNumProcessors()) ? h->getProcessor(index) : nullptr;
        h->add(p, sibling);
        weakChain->sendChildListChangeMessage();
        return SafeFunctionCall::OK;
    };

    juce::WeakReference<Processor> weakModule(newModule);

    if (mc != nullptr)
        mc->getAsyncModuleHandler().addProcessorSafely(newModule, insert);
    else
        insert(newModule);

    // The weak reference has to be tested first, as the insertion may already have deleted the
    // module. No parent link means it still waits; the entry lets a second call with the same id
    // find it instead of making another.
    if (weakModule != nullptr && newModule->getParentProcessorLink() == nullptr)
        pending.add({ weakChain, id, weakModule });

    return newModule;
}

// Null counts as removed. True doesn't tell whether the module has left its chain, since the
// outcome of the removal function goes to the async handler and is not read here.
bool ModuleHandler::removeModule(Processor* p)
{
    if (p == nullptr)
        return true;

    auto* mc = p->getMainController();

    if (mc != nullptr && mc->getKillStateHandler().isAudioThread())
        throw juce::String("Effects can't be removed from the audio thread!");

    auto remove = [](Processor* module) {
        if (auto* c = dynamic_cast<Chain*>(module->getParentProcessorLink()))
        {
            c->getHandler()->remove(module, false);
            return SafeFunctionCall::OK;
        }

        return SafeFunctionCall::nullPointerCall;
    };

    if (mc != nullptr)
        mc->getAsyncModuleHandler().removeProcessorSafely(p, remove);

    return true;
}

// Checks the source completely before creating anything, so a wrong source adds no module. The
// static option matters for time variant modulators only: a voice start modulator ignores it, and
// other kinds such as envelopes are refused. A receiver that already has this name is reused and
// connected to the given source.
Modulator* ModuleHandler::addConnectedGlobalModulator(Chain* chain, Modulator* globalModulator, const juce::String& name,
                                                      bool connectAsStatic)
{
    if (globalModulator == nullptr)
        throw juce::String("Global Modulator does not exist");

    auto* container = dynamic_cast<GlobalModulatorContainer*>(globalModulator->findParentProcessor(true));

    if (container == nullptr)
        throw juce::String("The modulator you passed in is not a global modulator. You must specify a modulator in a Global Modulator Container");

    juce::String typeName;

    if (dynamic_cast<VoiceStartModulator*>(globalModulator) != nullptr)
        typeName = "GlobalVoiceStartModulator";
    else if (dynamic_cast<TimeVariantModulator*>(globalModulator) != nullptr)
        typeName = connectAsStatic ? "GlobalStaticTimeVariantModulator" : "GlobalTimeVariantModulator";
    else
        throw juce::String("Not a global modulator");

    auto* receiver = createModuleInChain(chain, typeName, name, -1);

    if (auto* gm = dynamic_cast<GlobalModulator*>(receiver))
    {
        gm->connectToGlobalModulator(container->getId() + ":" + globalModulator->getId());

        // The receiver's state after the call, not the call's answer, decides whether the
        // connection holds.
        if (! gm->isConnected())
            throw juce::String("Can't connect to global modulator");

        return dynamic_cast<Modulator*>(receiver);
    }

    throw juce::String("Global modulator can't be created");
}

// Maps each component name to its index; of two equal names the later index wins. A module without
// scripting content gets an empty object, so the constant exists either way and countConstants can
// count on it.
void ModuleHandler::addScriptParametersConstant(ApiClass& object, Processor* module)
{
    auto* parameters = new juce::DynamicObject();

    // Every module handle asks: a cast through the module classes' many bases, once per class.
    if (auto* sp = castRemembered<ProcessorWithScriptingContent>(module))
        if (auto* content = sp->getScriptingContent())
            for (int i = 0; i < content->getNumComponents(); ++i)
                if (auto* c = content->getComponent(i))
                    parameters->setProperty(c->getName(), i);

    object.addConstant("ScriptParameters", juce::var(parameters));
}

namespace ScriptingObjects
{
// ModuleHandleBase ----------------------------------------------------------------------------

int ModuleHandleBase::countConstants(Processor* m, Constants c)
{
    // The base class is told the number of constants up front, so this has to match what the
    // constructor adds: one per attribute and one for ScriptParameters. A module with 5 attributes
    // gives 5 or 6.
    const int numAttributes = m != nullptr ? m->getNumParameters() : 0;

    switch (c)
    {
        case Constants::None: return 0;
        case Constants::Attributes: return numAttributes;
        case Constants::ScriptParametersAndAttributes: return numAttributes + 1;
    }

    return 0;
}

// The base is initialised before the module member, so the count is taken from the argument.
// numOwnConstants makes room for constants that a derived class adds after this constructor. A
// null module leaves a handle without attribute constants.
ModuleHandleBase::ModuleHandleBase(ScriptEngineOwner* owner, Processor* m, Constants c, const char* nameWithoutModule,
                                   int numOwnConstants)
    : ConstScriptingObject(owner, countConstants(m, c) + numOwnConstants), module(m)
{
    if (m != nullptr)
        name = m->getId();
    else if (nameWithoutModule != nullptr)
        name = nameWithoutModule;

    if (m == nullptr || c == Constants::None)
        return;

    if (c == Constants::ScriptParametersAndAttributes)
        ModuleHandler::addScriptParametersConstant(*this, m);

    // Each attribute name becomes a constant holding its index, the number that setAttribute and
    // getAttribute take.
    for (int i = 0; i < m->getNumParameters(); ++i)
        addNamedConstant(m->getIdentifierForParameterIndex(i), i);
}

juce::Identifier ModuleHandleBase::getInstanceName() const
{
    if (auto* m = module.get())
        return m->getIDAsIdentifier();

    return "Invalid";
}

JavascriptProcessor* ModuleHandleBase::getOwnerScriptProcessor() const
{
    return dynamic_cast<JavascriptProcessor*>(getScriptProcessor());
}

float ModuleHandleBase::getOutputLevel(bool leftChannel) const
{
    if (! checkAlive())
        return 0.0f;

    const auto values = module->getDisplayValues();
    return leftChannel ? values.outL : values.outR;
}

// The valid range ends one below the number of parameters: with 4 of them, 3 passes, while 4 and
// -1 are reported.
bool ModuleHandleBase::checkAttributeIndex(const Processor* p, int index)
{
    if (p != nullptr && juce::isPositiveAndBelow(index, p->getNumParameters()))
        return true;

    reportScriptError("Attribute index " + juce::String(index) + " is out of range");
    return false;
}

juce::String ModuleHandleBase::getId() const
{
    return checkAlive() ? module->getId() : juce::String();
}

void ModuleHandleBase::setAttribute(int index, float value)
{
    if (checkAlive() && checkAttributeIndex(module, index))
        module->setAttribute(index, value, juce::sendNotification);
}

float ModuleHandleBase::getAttribute(int index) const
{
    if (checkAlive() && checkAttributeIndex(module, index))
        return module->getAttribute(index);

    return 0.0f;
}

juce::String ModuleHandleBase::getAttributeId(int index) const
{
    if (checkAlive() && checkAttributeIndex(module, index))
        return module->getIdentifierForParameterIndex(index).toString();

    return {};
}

int ModuleHandleBase::getAttributeIndex(const juce::String& id) const
{
    if (checkAlive() && id.isNotEmpty())
        return module->getParameterIndexForIdentifier(IdentifierTable::get(id));

    return -1;
}

int ModuleHandleBase::getNumAttributes() const
{
    return checkAlive() ? module->getNumParameters() : 0;
}

void ModuleHandleBase::setBypassed(bool shouldBeBypassed)
{
    if (! checkAlive())
        return;

    module->setBypassed(shouldBeBypassed, juce::sendNotification);
    module->sendChangeMessage();
}

bool ModuleHandleBase::isBypassed() const
{
    return checkAlive() && module->isBypassed();
}

juce::String ModuleHandleBase::exportState() const
{
    return checkAlive() ? ProcessorHelpers::exportStateAsBase64(module, false) : juce::String();
}

// A module that is gone is passed over without a report. The text is decoded once just to test it,
// so unreadable input is reported before the module is touched; a failure while restoring is
// reported with its own message.
void ModuleHandleBase::restoreState(const juce::String& state)
{
    auto* m = module.get();

    if (m == nullptr)
        return;

    if (! ProcessorHelpers::createValueTreeFromBase64(state).isValid())
    {
        reportScriptError("Can't load module state");
        return;
    }

    if (auto r = ProcessorHelpers::restoreStateFromBase64(m, state, false); r.failed())
        reportScriptError(r.getErrorMessage());
}

juce::String ModuleHandleBase::exportScriptControls() const
{
    auto* sp = dynamic_cast<ProcessorWithScriptingContent*>(module.get());

    if (sp == nullptr)
        reportScriptError("exportScriptControls can only be used on Script Processors");

    // Repeats the test for sp, so nothing is read through a null pointer if the report above
    // returns.
    if (! checkAlive() || sp == nullptr || sp->getScriptingContent() == nullptr)
        return {};

    return ProcessorHelpers::valueTreeToBase64(sp->getScriptingContent()->exportAsValueTree());
}

void ModuleHandleBase::restoreScriptControls(const juce::String& state)
{
    auto* sp = dynamic_cast<ProcessorWithScriptingContent*>(module.get());

    if (sp == nullptr)
        reportScriptError("restoreScriptControls can only be used on Script Processors");

    if (! checkAlive() || sp == nullptr || sp->getScriptingContent() == nullptr)
        return;

    // Text that gives no valid tree leaves the controls as they are, without a report.
    const auto tree = ProcessorHelpers::createValueTreeFromBase64(state);

    if (tree.isValid())
        sp->getScriptingContent()->restoreControlValues(tree);
}

void ModuleHandleBase::assignAttribute(int index, const juce::var& value)
{
    if (auto* m = module.get(); m != nullptr && checkAttributeIndex(m, index))
        m->setAttribute(index, (float) (double) value, juce::sendNotification);
}

// Compares the text with the attribute names exactly, case included. A number is turned into text
// too, so 3 matches only an attribute named 3 and otherwise gives -1.
int ModuleHandleBase::findAttributeIndexFromExpression(const juce::var& indexExpression) const
{
    auto* m = module.get();
    const auto text = indexExpression.toString();

    if (m == nullptr || text.isEmpty())
        return -1;

    for (int i = 0; i < m->getNumParameters(); ++i)
        if (m->getIdentifierForParameterIndex(i).toString() == text)
            return i;

    return -1;
}

// SharedModuleWrappers --------------------------------------------------------------------------

juce::var SharedModuleWrappers::getId(ApiClass* o) { return h(o).getId(); }

// The value goes through double to float, as var offers no direct conversion to float. Wrappers of
// methods without a result answer undefined.
juce::var SharedModuleWrappers::setAttribute(ApiClass* o, juce::var index, juce::var value)
{
    h(o).setAttribute((int) index, (float) (double) value);
    return juce::var::undefined();
}

juce::var SharedModuleWrappers::getAttribute(ApiClass* o, juce::var index) { return h(o).getAttribute((int) index); }
juce::var SharedModuleWrappers::getAttributeId(ApiClass* o, juce::var index) { return h(o).getAttributeId((int) index); }
juce::var SharedModuleWrappers::getAttributeIndex(ApiClass* o, juce::var id) { return h(o).getAttributeIndex(id.toString()); }
juce::var SharedModuleWrappers::getNumAttributes(ApiClass* o) { return h(o).getNumAttributes(); }

juce::var SharedModuleWrappers::setBypassed(ApiClass* o, juce::var shouldBeBypassed)
{
    h(o).setBypassed((bool) shouldBeBypassed);
    return juce::var::undefined();
}

juce::var SharedModuleWrappers::isBypassed(ApiClass* o) { return h(o).isBypassed(); }
juce::var SharedModuleWrappers::exportState(ApiClass* o) { return h(o).exportState(); }

juce::var SharedModuleWrappers::restoreState(ApiClass* o, juce::var state)
{
    h(o).restoreState(state.toString());
    return juce::var::undefined();
}

juce::var SharedModuleWrappers::exportScriptControls(ApiClass* o) { return h(o).exportScriptControls(); }

juce::var SharedModuleWrappers::restoreScriptControls(ApiClass* o, juce::var state)
{
    h(o).restoreScriptControls(state.toString());
    return juce::var::undefined();
}

juce::var SharedModuleWrappers::getCurrentLevel(ApiClass* o, juce::var leftChannel) { return h(o).getOutputLevel((bool) leftChannel); }

// Chain operations ------------------------------------------------------------------------------

namespace common_handles
{
/** The modulation chain at the child index of the module; null after the report. */
ModulatorChain* chainAtOrReport(Processor* m, const juce::var& chainIndex)
{
    auto* chain = dynamic_cast<ModulatorChain*>(m->getChildProcessor((int) chainIndex));

    if (chain == nullptr)
        reportScriptError("Modulator Chain with index " + chainIndex.toString() + " does not exist");

    return chain;
}
} // namespace common_handles

void SharedModuleWrappers::registerChainOperations(ModuleHandleBase& handle)
{
    // The digit is the number of script arguments, not counting the handle that comes first, and
    // has to match the wrapper's parameters.
    handle.addFunction3("addModulator", addModulator);
    handle.addFunction1("getModulatorChain", getModulatorChain);
    handle.addFunction3("addGlobalModulator", addGlobalModulator);
    handle.addFunction3("addStaticGlobalModulator", addStaticGlobalModulator);
}

juce::var SharedModuleWrappers::getModulatorChain(ApiClass* o, juce::var chainIndex)
{
    auto* m = h(o).getModule();

    if (m == nullptr)
        return {};

    // Casts to Modulator, the type the new handle takes, where the add functions ask for a
    // ModulatorChain.
    auto* chain = dynamic_cast<Modulator*>(m->getChildProcessor((int) chainIndex));

    if (chain == nullptr)
        reportScriptError("Modulator Chain with index " + chainIndex.toString() + " does not exist");

    return juce::var(new ScriptingModulator(h(o).getScriptProcessor(), chain));
}

juce::var SharedModuleWrappers::addModulator(ApiClass* o, juce::var chainIndex, juce::var typeName, juce::var id)
{
    auto* m = h(o).getModule();
    auto* handler = h(o).getModuleHandler();
    // chainAtOrReport uses the module without a null test, so it may only be called once the
    // module is known to be there.
    auto* chain = m != nullptr && handler != nullptr ? common_handles::chainAtOrReport(m, chainIndex) : nullptr;

    if (chain == nullptr)
        return {};

    // The module may still be waiting for its insertion, or may have had this id before the call.
    // An unknown type leaves as a thrown string.
    if (auto* p = handler->createModuleInChain(chain, typeName.toString(), id.toString(), -1))
        return juce::var(new ScriptingModulator(h(o).getScriptProcessor(), dynamic_cast<Modulator*>(p)));

    return {};
}

juce::var SharedModuleWrappers::addGlobalModulator(ApiClass* o, juce::var chainIndex, juce::var globalMod, juce::var id)
{
    return addReceiver(o, chainIndex, globalMod, id, false);
}

juce::var SharedModuleWrappers::addStaticGlobalModulator(ApiClass* o, juce::var chainIndex, juce::var globalMod, juce::var id)
{
    return addReceiver(o, chainIndex, globalMod, id, true);
}

// An argument that is no ScriptingModulator handle gives an empty var without a report. A handle
// whose module is gone passes null on, and addConnectedGlobalModulator throws for it.
juce::var SharedModuleWrappers::addReceiver(ApiClass* o, const juce::var& chainIndex, const juce::var& globalMod, const juce::var& id, bool asStatic)
{
    auto* m = h(o).getModule();
    auto* handler = h(o).getModuleHandler();
    auto* source = dynamic_cast<ScriptingModulator*>(globalMod.getObject());

    if (m == nullptr || handler == nullptr || source == nullptr)
        return {};

    auto* chain = common_handles::chainAtOrReport(m, chainIndex);

    if (chain == nullptr)
        return {};

    if (auto* receiver = handler->addConnectedGlobalModulator(chain, dynamic_cast<Modulator*>(source->getModule()), id.toString(), asStatic))
        return juce::var(new ScriptingModulator(h(o).getScriptProcessor(), receiver));

    return {};
}
} // namespace ScriptingObjects
} // namespace mivo
