#include "dsp_network/core/ProjectDll.h"

#include "controller/files/FrontendHandler.h"
#include "dsp_network/core/NodeFlagRegistry.h"
#include "dsp_network/core/ProcessData.h"

namespace scriptnode::dll
{
namespace
{
/** A node of a project library inside an opaque node: the library's object behind its callbacks.
    The callbacks come in through `pending` because opaque nodes build their objects themselves. */
struct LibraryNodeObject
{
    static inline thread_local const MivoProjectNodeCallbacks* pending = nullptr;

    LibraryNodeObject()
    {
        if (pending != nullptr)
            callbacks = *pending;
    }

    ~LibraryNodeObject()
    {
        if (callbacks.destroy != nullptr)
            callbacks.destroy (callbacks.object);
    }

    void prepare (PrepareSpecs ps)
    {
        if (callbacks.prepare != nullptr)
            callbacks.prepare (callbacks.object, ps.sampleRate, ps.blockSize, ps.numChannels);
    }

    void reset()
    {
        if (callbacks.reset != nullptr)
            callbacks.reset (callbacks.object);
    }

    void process (ProcessDataDyn& d)
    {
        if (callbacks.process != nullptr)
            callbacks.process (callbacks.object, d.getRawDataPointers(), d.getNumChannels(), d.getNumSamples());
    }

    MivoProjectNodeCallbacks callbacks {};
};

bool allSet (const MivoProjectNodeCallbacks& c)
{
    return c.prepare != nullptr && c.reset != nullptr && c.process != nullptr && c.destroy != nullptr;
}
} // namespace

const char* const ProjectDll::entryPointNames[numEntryPoints] = {
    "mivo_getDllVersion", "mivo_getNumNodes", "mivo_getNodeId", "mivo_initNode", "mivo_getNumDataObjects", "mivo_getNodeFlag",
    "mivo_getNodeTag", "mivo_getError", "mivo_clearError", "mivo_isExternalNode", "mivo_setHook"
};

ProjectDll::ProjectDll (const juce::File& dllFolder, const juce::String& fileName)
{
    static const juce::String allowed ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-.");
    auto name = fileName.endsWith (".so") ? fileName : fileName + ".so";

    // A name is a file name, never a path: nothing outside the folder is ever opened.
    if (fileName.isEmpty() || ! name.containsOnly (allowed) || name.startsWith (".") || dllFolder == juce::File())
    {
        errorMessage = "Project libraries load only from the dll folder: " + fileName.quoted();
        return;
    }

    file = dllFolder.getChildFile (name);

    if (! dllFolder.isDirectory() || ! file.getLinkedTarget().isAChildOf (dllFolder.getLinkedTarget()))
    {
        errorMessage = "Project libraries load only from the dll folder: " + fileName.quoted();
        return;
    }

    if (! file.existsAsFile())
    {
        errorMessage = "The project library " + name + " does not exist";
        return;
    }

    library = std::make_unique<juce::DynamicLibrary>();

    if (! library->open (file.getFullPathName()))
    {
        library = nullptr;
        errorMessage = "The project library " + name + " could not be loaded";
        return;
    }

    void* found[numEntryPoints] {};

    for (int i = 0; i < numEntryPoints; ++i)
    {
        found[i] = library->getFunction (entryPointNames[i]);

        if (found[i] == nullptr)
        {
            errorMessage = "The project library " + name + " lacks the entry point " + juce::String (entryPointNames[i]);
            library = nullptr;
            return;
        }
    }

    EntryPoints e;
    e.getDllVersion = (MivoGetDllVersion) found[0];
    e.getNumNodes = (MivoGetNumNodes) found[1];
    e.getNodeId = (MivoGetNodeId) found[2];
    e.initNode = (MivoInitNode) found[3];
    e.getNumDataObjects = (MivoGetNumDataObjects) found[4];
    e.getNodeFlag = (MivoGetNodeFlag) found[5];
    e.getNodeTag = (MivoGetNodeTag) found[6];
    e.getError = (MivoGetError) found[7];
    e.clearError = (MivoClearError) found[8];
    e.isExternalNode = (MivoIsExternalNode) found[9];
    e.setHook = (MivoSetHook) found[10];

    const int version = e.getDllVersion();

    if (version != interfaceVersion)
    {
        errorMessage = "The project library " + name + " has interface version " + juce::String (version) + ", expected "
                       + juce::String (interfaceVersion);
        library = nullptr;
        return;
    }

    entryPoints = e;
}

juce::File ProjectDll::getProductLibraryFolder()
{
    return mivo::FrontendHandler::getAppDataDirectory().getChildFile ("dll");
}

ProjectDll::~ProjectDll()
{
    entryPoints = {};
    library = nullptr;
}

//==============================================================================
DynamicLibraryHostFactory::DynamicLibraryHostFactory (ProjectDll::Ptr library) : projectDll (std::move (library)) {}

int DynamicLibraryHostFactory::getNumNodes() const
{
    if (auto* e = usable())
        return juce::jmax (0, e->getNumNodes());

    return 0;
}

juce::String DynamicLibraryHostFactory::getNodeId (int index) const
{
    auto* e = usable();

    if (e == nullptr || ! juce::isPositiveAndBelow (index, getNumNodes()))
        return {};

    char buffer[256] {};
    e->getNodeId (index, buffer, (int) sizeof (buffer));
    buffer[sizeof (buffer) - 1] = 0;
    return juce::String::fromUTF8 (buffer);
}

bool DynamicLibraryHostFactory::initOpaqueNode (OpaqueNode* n, int index, bool polyphonicIfPossible)
{
    auto* e = usable();

    if (e == nullptr || n == nullptr || ! juce::isPositiveAndBelow (index, getNumNodes()))
        return false;

    MivoProjectNodeCallbacks callbacks {};

    if (e->initNode (index, polyphonicIfPossible ? 1 : 0, &callbacks) == 0 || ! allSet (callbacks))
        return false;

    LibraryNodeObject::pending = &callbacks;
    n->create<LibraryNodeObject>();
    LibraryNodeObject::pending = nullptr;

    n->canBePolyphonic = callbacks.canBePolyphonic != 0;

    for (int t = 0; t < OpaqueNode::NumDataTypes; ++t)
        n->setNumDataObjects (t, getNumDataObjects (index, t));

    if (n->canBePolyphonic)
        if (const auto id = getNodeId (index); id.isNotEmpty())
            NodeFlagRegistry::addNodeId (juce::Identifier (id), NodeFlagRegistry::Flags::IsPolyphonic);

    return true;
}

int DynamicLibraryHostFactory::getNumDataObjects (int index, int dataType) const
{
    auto* e = usable();

    if (e == nullptr || ! juce::isPositiveAndBelow (index, getNumNodes()) || ! juce::isPositiveAndBelow (dataType, OpaqueNode::NumDataTypes))
        return 0;

    return juce::jmax (0, e->getNumDataObjects (index, dataType));
}

bool DynamicLibraryHostFactory::isModulationNode (int index) const
{
    auto* e = usable();
    return e != nullptr && juce::isPositiveAndBelow (index, getNumNodes()) && e->getNodeFlag (index) != 0;
}

int DynamicLibraryHostFactory::getNodeTag (int index) const
{
    auto* e = usable();
    return e != nullptr && juce::isPositiveAndBelow (index, getNumNodes()) ? e->getNodeTag (index) : -1;
}

Error DynamicLibraryHostFactory::getError() const
{
    Error err;

    if (auto* e = usable())
    {
        int code = 0, expected = 0, actual = 0;
        e->getError (&code, &expected, &actual);
        err.error = (uint32_t) code;
        err.expected = expected;
        err.actual = actual;
    }

    return err;
}

void DynamicLibraryHostFactory::clearError()
{
    if (auto* e = usable())
        e->clearError();
}

bool DynamicLibraryHostFactory::isExternalNode (int index) const
{
    auto* e = usable();
    return e != nullptr && juce::isPositiveAndBelow (index, getNumNodes()) && e->isExternalNode (index) != 0;
}

void DynamicLibraryHostFactory::setHook (int value)
{
    if (auto* e = usable())
        e->setHook (value);
}
} // namespace scriptnode::dll
