/*
 * Turns the networks of a compiled library into node types. The constructor gets the library from
 * the registered creator and lists an entry for each network with an id. Creating a node goes from
 * ProjectNodeCreator through the network back to this factory, which looks up the index and builds
 * the node. The same lookup lets a network run its compiled counterpart. The creator is
 * process-wide and guarded by a mutex, while each factory owns its library object.
 */
#include "dsp_network/holder/FrontendHostFactory.h"

#include "dsp_network/connections/ModulationSourceNode.h"
#include "dsp_network/holder/EmbeddedNetworkNodes.h"
#include "dsp_network/network/DspNetwork.h"
#include "toolkit/valuetree/ValueTreeConverters.h"
#include "toolkit/identifiers/IdentifierTable.h"

#include <mutex>

namespace mivo
{
namespace
{
/** Compiled nodes with data slots show the editors of their slots. */
scriptnode::editors::ExtraEditor getCompiledNodeEditor (scriptnode::WrapperNode* node)
{
    if (node->getDataHolder() == nullptr)
        return {};

    return { &scriptnode::editors::Slot<scriptnode::editors::DataHolder>::factory, "scriptnode::OpaqueNodeDataHolder::Editor", true };
}

// The registered creator with its mutex, built on first use so that registering works even during
// the static initialisation of another source file.
struct CreatorSlot
{
    std::mutex lock;
    FrontendHostFactory::StaticFactoryCreator creator;

    static CreatorSlot& get()
    {
        static CreatorSlot s;
        return s;
    }
};

const juce::Identifier projectId = IdentifierTable::get("project");
} // namespace

struct ProjectNodeCreator
{
    /** Every "project" entry shares this creator: the factory path names the compiled network. */
    static scriptnode::NodeBase* create (scriptnode::DspNetwork* n, juce::ValueTree d)
    {
        if (n == nullptr)
            return nullptr;

        auto* f = dynamic_cast<FrontendHostFactory*> (n->getFactory (projectId));

        if (f == nullptr)
            return nullptr;

        // "project.reverb" becomes "reverb"; only the first dot splits. A path without a dot gives
        // an empty id, which getIndexOf() rejects.
        const auto id = d[scriptnode::GraphIds::FactoryPath].toString().fromFirstOccurrenceOf (".", false, false);
        const int index = f->getIndexOf (id);

        return index >= 0 ? f->createNodeForIndex (n, d, index) : nullptr;
    }
};

FrontendHostFactory::FrontendHostFactory (scriptnode::DspNetwork* network) : scriptnode::NodeFactory (network)
{
    StaticFactoryCreator c;

    {
        // Only the copy is made under the lock: the mutex is not recursive, so a creator that
        // registers another one would deadlock if called here.
        auto& slot = CreatorSlot::get();
        std::lock_guard<std::mutex> sl (slot.lock);
        c = slot.creator;
    }

    if (c)
        compiledFactory = c();

    // Also covers a creator that returns null, so the other methods use compiledFactory without a
    // check.
    if (compiledFactory == nullptr)
        compiledFactory = std::make_unique<scriptnode::dll::StaticLibraryHostFactory>();

    for (int i = 0; i < compiledFactory->getNumNodes(); ++i)
    {
        const auto id = compiledFactory->getNodeId (i);

        if (id.isNotEmpty())
            addItem ({ &ProjectNodeCreator::create, juce::Identifier (id) }, false);
    }
}

FrontendHostFactory::~FrontendHostFactory()
{
    compiledFactory.reset();
}

juce::Identifier FrontendHostFactory::getId() const
{
    return projectId;
}

// Affects only factories constructed afterwards; existing ones keep the library they got.
void FrontendHostFactory::setStaticFactoryCreator (StaticFactoryCreator c)
{
    auto& slot = CreatorSlot::get();
    std::lock_guard<std::mutex> sl (slot.lock);
    slot.creator = std::move (c);
}

bool FrontendHostFactory::hasStaticFactoryCreator()
{
    auto& slot = CreatorSlot::get();
    std::lock_guard<std::mutex> sl (slot.lock);
    return slot.creator != nullptr;
}

int FrontendHostFactory::getIndexOf (const juce::String& networkId) const
{
    if (networkId.isEmpty())
        return -1;

    // Searches the library, not the node list: entries without an id are left out of that list, so
    // its positions can differ. Of duplicate ids the first wins.
    for (int i = 0; i < compiledFactory->getNumNodes(); ++i)
        if (compiledFactory->getNodeId (i) == networkId)
            return i;

    return -1;
}

bool FrontendHostFactory::initCompiledReplacement (scriptnode::DspNetwork& network)
{
    const int index = getIndexOf (network.getValueTree()[scriptnode::GraphIds::ID].toString());

    if (index < 0)
        return false;

    auto* factory = compiledFactory.get();
    const bool poly = network.isPolyphonic();
    auto& h = network.getProjectNodeHolder();

    // The lambda holds a raw pointer to the library, so it must not run after this factory is
    // gone. A failed init returns before the replacement is switched on.
    if (! h.init ([factory, index, poly] (scriptnode::OpaqueNode& o) { return factory->initOpaqueNode (&o, index, poly); }))
        return false;

    h.setEnabled (true);
    return true;
}

scriptnode::NodeBase* FrontendHostFactory::createNodeForIndex (scriptnode::DspNetwork* n, juce::ValueTree d, int index) const
{
    using namespace scriptnode;

    const bool poly = n->isPolyphonic();
    const auto entry = compiledFactory->getEntryCopy (index);

    // A network offered as data runs interpreted inside its node.
    if (entry.networkData.isNotEmpty())
    {
        // If the result is not a Network tree, the embedding functions refuse it and return null.
        auto networkTree = mivo::ValueTreeConverters::convertBase64ToValueTree (entry.networkData);

        if (entry.isModNode)
            return createEmbeddedNetworkModNode (n, d, networkTree, true);

        return createEmbeddedNetworkNode (n, d, networkTree, false);
    }

    // The same steps as for the plain node below, plus initSource() at the end; the embedded
    // variant above calls that itself.
    if (compiledFactory->isModulationNode (index))
    {
        auto* node = new InterpretedModNode (n, d);
        compiledFactory->initOpaqueNode (&node->obj, index, poly);
        node->obj.initialise (node);
        node->setupDataHolder (node->obj);
        node->setExtraEditor (getCompiledNodeEditor (node));
        node->setupParameters();
        node->initSource();
        return node;
    }

    auto* node = new InterpretedNode (n, d);
    compiledFactory->initOpaqueNode (&node->obj, index, poly);
    node->obj.initialise (node);
    node->setupDataHolder (node->obj);
    // getCompiledNodeEditor() asks the node for its data holder, so setupDataHolder() comes first.
    node->setExtraEditor (getCompiledNodeEditor (node));
    node->setupParameters();
    return node;
}
} // namespace mivo
