/*
 * Reports changes to the channel routing of modules to a broadcaster. attach() resolves and checks
 * the module IDs, then the source creates one MatrixListener per module, which registers for
 * change messages and sends the module's ID with a script object for its matrix. Initial calls and
 * live changes share getArgs(), so they have the same form. Registration goes through the message
 * thread and may outlive its listener, hence the weak references.
 */
#include "scripting/broadcaster/sources/RoutingMatrixListener.h"

#include "modules/core/RoutableProcessor.h"
#include "scripting/broadcaster/BroadcasterTargetBase.h"
#include "scripting/broadcaster/sources/SourceHelpers.h"
#include "scripting/objects/ModuleHandlesEffects.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo::ScriptingObjects
{
namespace
{
// Null stands both for a missing module and for one that cannot be routed, so callers need a
// single check.
RoutableProcessor::MatrixData* matrixDataOf(Processor* p)
{
    auto* r = dynamic_cast<RoutableProcessor*>(p);
    return r != nullptr ? &r->getMatrix() : nullptr;
}
} // namespace

ScriptBroadcaster::RoutingMatrixListener::MatrixListener::MatrixListener(ScriptBroadcaster& b, Processor* p)
    : broadcaster(&b), module(p), moduleId(p->getId()), matrix(new ScriptRoutingMatrix(b.getScriptProcessor(), p))
{
    // The call may run after the listener or the module has been deleted. Weak references let it
    // detect either case and do nothing; a captured this or p would dangle.
    const juce::WeakReference<MatrixListener> self(this);
    const juce::WeakReference<Processor> weakModule(p);

    SourceHelpers::callOnMessageThread([self, weakModule] {
        if (auto* m = matrixDataOf(weakModule.get()); m != nullptr && self != nullptr)
            m->addChangeListener(self.get());
    });
}

ScriptBroadcaster::RoutingMatrixListener::MatrixListener::~MatrixListener()
{
    // Drops this listener's reference to the script object before the rest is torn down.
    matrix = juce::var();

    // Off the message thread the matrix's pooled list is left alone: it holds the listener weakly.
    if (auto* m = matrixDataOf(module.get()); m != nullptr && juce::MessageManager::existsAndIsCurrentThread())
        m->removeChangeListener(this);

    // Sets outstanding weak references to null while the object is still intact, so a registration
    // that has yet to run finds no listener.
    masterReference.clear();
}

juce::Array<juce::var> ScriptBroadcaster::RoutingMatrixListener::MatrixListener::getArgs() const
{
    auto* p = module.get();
    // The ID is read anew on each call; the one stored at construction is the fallback once the
    // module is gone.
    return { p != nullptr ? juce::var(p->getId()) : moduleId, matrix };
}

void ScriptBroadcaster::RoutingMatrixListener::MatrixListener::changeListenerCallback(SafeChangeBroadcaster*)
{
    auto* b = broadcaster.get();

    // A renamed module reports its new ID.
    if (b != nullptr && module.get() != nullptr)
        b->sendAsyncMessage(juce::var(getArgs()));
}

//==============================================================================
ScriptBroadcaster::RoutingMatrixListener::RoutingMatrixListener(ScriptBroadcaster* b, const juce::Array<Processor*>& modules,
                                                                 const juce::var& metadata)
    : ListenerBase(metadata)
{
    for (auto* p : modules)
        matrixListeners.push_back(std::make_unique<MatrixListener>(*b, p));
}

ScriptBroadcaster::RoutingMatrixListener::~RoutingMatrixListener() = default;

void ScriptBroadcaster::RoutingMatrixListener::attach(ScriptBroadcaster& b, const juce::var& moduleIds, const juce::var& metadata)
{
    if (b.getNumArguments() != 2)
    {
        reportScriptError("If you want to attach a broadcaster to a routing matrix, it needs two parameters (processorId, matrix)");
        return;
    }

    // The source is created only after the whole list has passed, so a bad ID in second place
    // leaves the first module without a listener.
    juce::Array<Processor*> modules;

    for (auto& id : SourceHelpers::toList(moduleIds))
    {
        auto* p = SourceHelpers::findModule(b, id.toString());

        // Covers an unknown ID as well, because matrixDataOf() also returns null for a null
        // module.
        if (matrixDataOf(p) == nullptr)
        {
            reportScriptError("the modules must have a routing matrix");
            return;
        }

        modules.add(p);
    }

    b.addSource(std::make_shared<RoutingMatrixListener>(&b, modules, metadata));
    // Several modules share this broadcaster. With the queue off only the newest message is
    // delivered, so a change on one module could displace that of another.
    b.setEnableQueue(true);
}

juce::Identifier ScriptBroadcaster::RoutingMatrixListener::getItemId() const
{
    static const juce::Identifier id = mivo::IdentifierTable::get("RoutingMatrix");
    return id;
}

juce::Array<juce::var> ScriptBroadcaster::RoutingMatrixListener::getItemObjects() const
{
    juce::Array<juce::var> list;

    for (auto& l : matrixListeners)
        list.add(l->getMatrix());

    return list;
}

juce::Array<juce::var> ScriptBroadcaster::RoutingMatrixListener::getInitialArgs(int index) const
{
    // Valid indexes run from 0 to the number of modules minus one: with two modules, 2 and -1 both
    // give an empty list.
    if (! juce::isPositiveAndBelow(index, (int) matrixListeners.size()))
        return {};

    return matrixListeners[(size_t) index]->getArgs();
}

juce::Result ScriptBroadcaster::RoutingMatrixListener::callItem(TargetBase* target)
{
    // The target is called once per module in attach order. The first failure ends the loop and is
    // returned, so later modules are not reported to that target.
    for (auto& l : matrixListeners)
        if (auto r = target->callSync(l->getArgs()); r.failed())
            return r;

    return juce::Result::ok();
}
} // namespace mivo::ScriptingObjects
