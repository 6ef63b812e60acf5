/*
 * Lets a script add, look up, configure and remove modules of the module tree. A script call
 * enters through a static wrapper that unpacks its variants; the method turns the build index into
 * a module with getModule and, in create and clearChildren, finds the chain with getChain. create
 * and getExisting append to buildList, whose weak references read null once a module is deleted,
 * so older indexes keep their meaning. get combines a type test with a factory from a process-wide
 * registry, which has to be filled before get can answer a handle.
 */
#include "scripting/objects/ScriptModuleBuilder.h"

#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "modules/core/Chain.h"
#include "modules/core/EffectProcessor.h"
#include "modules/core/FactoryType.h"
#include "modules/core/MidiProcessor.h"
#include "modules/core/ProcessorWithExternalData.h"
#include "modules/modulators/Modulators.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "sampler/module/ModulatorSampler.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "scripting/processor/JavascriptProcessor.h"
#include "toolkit/FloatSanitizers.h"

#include <map>
#include <mutex>
#include <optional>

namespace mivo::ScriptingObjects
{
namespace
{
struct InterfaceType
{
    const char* name;
    std::function<bool(Processor*)> test;
};

/** The interface types in the order get compares them; the first name that matches and whose
    test passes decides. */
const std::vector<InterfaceType>& getTypeTable()
{
    // Built once at first use and constant afterwards, so it can be walked without a lock.
    static const std::vector<InterfaceType> table {
        { "MidiProcessor", [](Processor* p) { return dynamic_cast<MidiProcessor*>(p) != nullptr; } },
        { "Modulator", [](Processor* p) { return dynamic_cast<Modulator*>(p) != nullptr; } },
        { "ChildSynth", [](Processor* p) { return dynamic_cast<ModulatorSynth*>(p) != nullptr; } },
        { "Effect", [](Processor* p) { return dynamic_cast<EffectProcessor*>(p) != nullptr; } },
        { "AudioSampleProcessor", [](Processor*) { return true; } },
        { "SliderPackProcessor", [](Processor* p) { return dynamic_cast<ProcessorWithExternalData*>(p) != nullptr; } },
        { "TableProcessor", [](Processor* p) { return dynamic_cast<ProcessorWithExternalData*>(p) != nullptr; } },
        { "Sampler", [](Processor* p) { return dynamic_cast<ModulatorSampler*>(p) != nullptr; } },
        { "MidiPlayer", [](Processor* p) { return p->getType() == juce::Identifier("MidiPlayer"); } },
        { "RoutingMatrix", [](Processor*) { return true; } },
        { "SlotFX", [](Processor* p) { return dynamic_cast<EffectProcessor*>(p) != nullptr; } },
    };

    return table;
}

struct FactoryRegistry
{
    std::mutex lock;
    std::map<juce::String, ScriptBuilder::HandleFactory> factories;
};

// A function-local static is made on first use, so a factory can be registered from a static
// initialiser of another source file, whatever the initialisation order.
FactoryRegistry& getRegistry()
{
    static FactoryRegistry r;
    return r;
}

/** One property per type the factory offers, named by the type without blanks. */
juce::var typesOf(FactoryType& f)
{
    f.setConstrainer(nullptr);
    auto* o = new juce::DynamicObject();

    // The key loses its blanks so that a script can write it after a dot; the value stays the
    // unchanged type name. Of two types that differ only in blanks, the later one would win.
    for (const auto& e : f.getAllowedTypes())
        o->setProperty(e.type.toString().removeCharacters(" \t"), e.type.toString());

    return juce::var(o);
}

} // namespace

void ScriptBuilder::registerHandleFactory(const juce::String& interfaceType, HandleFactory f)
{
    auto& r = getRegistry();
    std::lock_guard<std::mutex> sl(r.lock);
    // A second registration under the same name replaces the first. The name is not compared with
    // the type table, and get cannot reach a factory whose name is missing there.
    r.factories[interfaceType] = std::move(f);
}

void ScriptBuilder::unregisterHandleFactory(const juce::String& interfaceType)
{
    auto& r = getRegistry();
    std::lock_guard<std::mutex> sl(r.lock);
    r.factories.erase(interfaceType);
}

juce::StringArray ScriptBuilder::getInterfaceTypes()
{
    juce::StringArray names;

    for (const auto& t : getTypeTable())
        names.add(t.name);

    return names;
}

//==============================================================================
struct ScriptBuilder::Wrapper
{
    static ScriptBuilder& self(ApiClass* o) { return *static_cast<ScriptBuilder*>(o); }

    static juce::var clear(ApiClass* o) { self(o).clear(); return juce::var::undefined(); }

    static juce::var create(ApiClass* o, juce::var type, juce::var id, juce::var parent, juce::var chain)
    {
        // An undefined variant converts to 0, so a call without a usable parent or chain addresses
        // the root and its first child.
        return self(o).create(type.toString(), id.toString(), (int) parent, (int) chain);
    }

    static juce::var get(ApiClass* o, juce::var index, juce::var type) { return self(o).get((int) index, type.toString()); }
    static juce::var getExisting(ApiClass* o, juce::var id) { return self(o).getExisting(id.toString()); }
    static juce::var setAttributes(ApiClass* o, juce::var index, juce::var values) { self(o).setAttributes((int) index, values); return juce::var::undefined(); }
    static juce::var flush(ApiClass* o) { self(o).flush(); return juce::var::undefined(); }
    static juce::var clearChildren(ApiClass* o, juce::var index, juce::var chain) { self(o).clearChildren((int) index, (int) chain); return juce::var::undefined(); }

    static juce::var connectToScript(ApiClass* o, juce::var index, juce::var reference)
    {
        self(o).connectToScript((int) index, reference.toString());
        return juce::var::undefined();
    }
};

// The 6 matches the constants added below, four type lists, InterfaceTypes and ChainIndexes, and
// has to grow with them.
ScriptBuilder::ScriptBuilder(ScriptEngineOwner* owner, MainController* m)
    : ConstScriptingObject(owner, 6), mc(m)
{
    auto* root = mc != nullptr ? mc->getMainSynthChain() : nullptr;
    // Added even when it is null, so that index 0 stays reserved for the root and the first module
    // a script creates gets index 1.
    buildList.add(root);

    if (root != nullptr)
    {
        MidiProcessorFactoryType midi(root);
        ModulatorChainFactoryType modulators(256, 0, root);
        ModulatorSynthChainFactoryType synths(root->getVoiceAmount(), root);
        EffectProcessorChainFactoryType effects(root->getVoiceAmount(), root);

        addConstant("MidiProcessors", typesOf(midi));
        addConstant("Modulators", typesOf(modulators));
        addConstant("SoundGenerators", typesOf(synths));
        addConstant("Effects", typesOf(effects));
    }
    else
    {
        for (auto* n : { "MidiProcessors", "Modulators", "SoundGenerators", "Effects" })
            addConstant(n, juce::var(new juce::DynamicObject()));
    }

    auto* interfaceTypes = new juce::DynamicObject();

    for (const auto& t : getTypeTable())
        interfaceTypes->setProperty(t.name, t.name);

    addConstant("InterfaceTypes", juce::var(interfaceTypes));

    auto* chains = new juce::DynamicObject();
    // getChain tests for this value and then uses the parent itself. The other values go to
    // getChildProcessor, so they have to match the order of a module's child chains.
    chains->setProperty("Direct", -1);
    chains->setProperty("Midi", 0);
    chains->setProperty("Gain", 1);
    chains->setProperty("Pitch", 2);
    chains->setProperty("FX", 3);
    chains->setProperty("GlobalMod", 1); // the container's modulators are its gain chain
    addConstant("ChainIndexes", juce::var(chains));

    addFunction0("clear", Wrapper::clear);
    addFunction4("create", Wrapper::create);
    addFunction2("get", Wrapper::get);
    addFunction1("getExisting", Wrapper::getExisting);
    addFunction2("setAttributes", Wrapper::setAttributes);
    addFunction0("flush", Wrapper::flush);
    addFunction2("clearChildren", Wrapper::clearChildren);
    addFunction2("connectToScript", Wrapper::connectToScript);
}

Processor* ScriptBuilder::getModule(int buildIndex) const
{
    // The range is tested before the entry is touched. With three entries, -1 and 3 both give
    // null, and so does an index whose module was deleted.
    return juce::isPositiveAndBelow(buildIndex, buildList.size()) ? buildList.getReference(buildIndex).get() : nullptr;
}

bool ScriptBuilder::isInitialising() const
{
    auto* content = dynamic_cast<ProcessorWithScriptingContent*>(getScriptProcessor());
    return content != nullptr && content->isObjectCreationAllowed();
}

// Answers the parent for -1 and otherwise its child at chainIndex, but only if that is a Chain; a
// null child gives null too. The parent must not be null, which both callers check first.
Processor* ScriptBuilder::getChain(Processor* parent, int chainIndex) const
{
    auto* target = chainIndex == -1 ? parent : parent->getChildProcessor(chainIndex);
    return dynamic_cast<Chain*>(target) != nullptr ? target : nullptr;
}

int ScriptBuilder::create(const juce::String& type, const juce::String& id, int parentIndex, int chainIndex)
{
    if (! isInitialising())
    {
        reportScriptError("You can't use this method after the onInit callback!");
        return -1;
    }

    auto* parent = getModule(parentIndex);

    if (parent == nullptr)
    {
        reportScriptError("Couldn't find parent module with index " + juce::String(parentIndex));
        return -1;
    }

    // An existing module is listed again without comparing its type or looking at chainIndex. If
    // the list has three entries, the answer is 3, although the same module may also be entry 1.
    if (auto* existing = Processor::findProcessorWithId(parent, id))
    {
        buildList.add(existing);
        return buildList.size() - 1;
    }

    auto* chainModule = getChain(parent, chainIndex);
    auto* chain = dynamic_cast<Chain*>(chainModule);
    auto* factory = chain != nullptr ? chain->getFactoryType() : nullptr;
    const auto typeId = juce::Identifier::isValidIdentifier(type) ? juce::Identifier(type) : juce::Identifier();
    // Each test guards the next one. A missing chain, a text that is no valid identifier and a
    // type the chain refuses all give -1 and so meet in the one error below.
    const int typeIndex = factory != nullptr && typeId.isValid() && factory->allowType(typeId) ? factory->getProcessorTypeIndex(typeId) : -1;
    auto* p = typeIndex >= 0 ? factory->createProcessor(typeIndex, id) : nullptr;

    if (p == nullptr)
    {
        reportScriptError("Couldn't create module with ID " + type);
        return -1;
    }

    chain->getHandler()->add(p, nullptr);
    p->setId(id);
    buildList.add(p);
    return buildList.size() - 1;
}

juce::var ScriptBuilder::get(int buildIndex, const juce::String& interfaceType) const
{
    auto* p = getModule(buildIndex);

    if (p == nullptr)
        return juce::var::undefined();

    for (const auto& t : getTypeTable())
    {
        if (interfaceType != t.name || ! t.test(p))
            continue;

        // The factory is copied under the lock and called after its release: the mutex is not
        // recursive, so a factory that registers or unregisters another one would otherwise
        // deadlock.
        HandleFactory f;

        {
            auto& r = getRegistry();
            std::lock_guard<std::mutex> sl(r.lock);

            if (auto it = r.factories.find(interfaceType); it != r.factories.end())
                f = it->second;
        }

        return f ? f(getScriptProcessor(), p) : juce::var::undefined();
    }

    return juce::var::undefined();
}

// Looks through the list before the tree, so a module that is already listed keeps its index and
// nothing is appended. With root, A and A again in the list, the id of A answers 1.
int ScriptBuilder::getExisting(const juce::String& id)
{
    for (int i = 0; i < buildList.size(); ++i)
    {
        if (auto* p = buildList.getReference(i).get(); p != nullptr && p->getId() == id)
        {
            for (int j = 0; j <= i; ++j)
                if (buildList.getReference(j).get() == p)
                    return j;
        }
    }

    auto* root = mc != nullptr ? mc->getMainSynthChain() : nullptr;
    auto* p = root != nullptr ? Processor::findProcessorWithId(root, id) : nullptr;

    if (p == nullptr)
        reportScriptError("Can't find processor with ID " + id);

    buildList.add(p);
    return buildList.size() - 1;
}

void ScriptBuilder::setAttributes(int buildIndex, const juce::var& values)
{
    auto* p = getModule(buildIndex);
    auto* o = values.getDynamicObject();

    if (p == nullptr || o == nullptr)
        return;

    for (const auto& property : o->getProperties())
    {
        const int index = p->getParameterIndexForIdentifier(property.name);

        if (! juce::isPositiveAndBelow(index, p->getNumParameters()))
        {
            reportScriptError("Can't find attribute " + property.name.toString());
            // Leaves the loop but not the method, so that the attributes already set still get the
            // postUpdate below.
            break;
        }

        auto v = (float) (double) property.value;
        p->setInternalAttribute(index, FloatSanitizers::sanitizeSingle(v));
    }

    p->postUpdate();
}

// Announces the deletion and then takes p out of its parent chain; callers must not use p
// afterwards. If the parent is no Chain, only the message is sent.
void ScriptBuilder::removeModule(Processor* p)
{
    auto* chain = dynamic_cast<Chain*>(p->getParentProcessorLink());

    {
        // Views see the module go while the tree is still whole. An instance built in the
        // background has no views yet, and its host may hold the message thread meanwhile.
        std::optional<juce::MessageManagerLock> mm;

        if (mc == nullptr || ! mc->isBuildingInBackground())
            mm.emplace();

        p->sendDeleteMessage();
    }

    // The message lock ended with the block above, so it is not held while the chain removes the
    // module.
    if (chain != nullptr)
        chain->getHandler()->remove(p, true);
}

void ScriptBuilder::clearChildren(int buildIndex, int chainIndex)
{
    auto* p = getModule(buildIndex);

    if (p == nullptr)
    {
        reportScriptError("Can't find parent module with index " + juce::String(buildIndex));
        return;
    }

    auto* chain = dynamic_cast<Chain*>(getChain(p, chainIndex));

    if (chain == nullptr)
    {
        reportScriptError("Illegal chain index for the module " + p->getId());
        return;
    }

    // Takes the first entry each time, since a removal moves the rest forward; an index that
    // counted up would skip every second module.
    while (chain->getHandler()->getNumProcessors() > 0)
        removeModule(chain->getHandler()->getProcessor(0));
}

void ScriptBuilder::connectToScript(int buildIndex, const juce::String& reference)
{
    // The cast gives null for an empty entry and for a module that is no JavascriptProcessor; both
    // are ignored without an error.
    if (auto* p = dynamic_cast<JavascriptProcessor*>(getModule(buildIndex)))
        p->loadExternalScript(reference, true);
}

// Walks the root's children: the first numInternalChains are chains that stay and lose their
// contents, those behind them are removed as a whole. Does nothing without a controller or on the
// sample loading thread.
void ScriptBuilder::clear()
{
    if (mc == nullptr || mc->getKillStateHandler().getCurrentThreadType() == MainController::KillStateHandler::SampleLoadingThread)
        return;

    auto* root = mc->getMainSynthChain();
    auto* self = dynamic_cast<Processor*>(getScriptProcessor());

    for (int i = 0; i < root->getNumChildProcessors(); ++i)
    {
        auto* child = root->getChildProcessor(i);

        if (i < ModulatorSynth::numInternalChains)
        {
            auto* chain = dynamic_cast<Chain*>(child);

            if (chain == nullptr)
                continue;

            for (int j = 0; j < chain->getHandler()->getNumProcessors(); ++j)
            {
                auto* m = chain->getHandler()->getProcessor(j);

                if (m != self)
                {
                    removeModule(m);
                    // The next module moved into slot j, so the loop has to look there again. With
                    // A, self, B: A goes, j returns to 0, self is passed at 0 and B goes at 1.
                    --j;
                }
            }
        }
        else if (child != nullptr)
        {
            // A generator that holds the calling script stays: removing it would delete the caller.
            if (self != nullptr && Processor::findProcessorWithId(child, self->getId()) == self)
                continue;

            removeModule(child);
            --i;
        }
    }
}

// create, clearChildren and clear do not call this themselves, so a script calls it once after its
// last change.
void ScriptBuilder::flush()
{
    flushed = true;

    if (mc == nullptr)
        return;

    auto* root = mc->getMainSynthChain();
    root->sendChildListChangeMessage();
    mc->sendProcessorChangeMessage(root, 5);
}
} // namespace mivo::ScriptingObjects
